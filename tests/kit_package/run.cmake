# Installs the kit's two components from the build folder into a scratch prefix, as the
# packages hold them, and configures the version cases of CMakeLists.txt against it.
#   cmake -DBUILD=... -DWORK=... -DKIT_VERSION=... [-DTOOLCHAIN=...] -P run.cmake
file(REMOVE_RECURSE "${WORK}")
foreach(component kit kit-dev)
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/prefix"
                          --component ${component}
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "installing the ${component} component failed")
  endif()
endforeach()
# A cross build's kit (the i386 one) is found by a door built the same way.
set(toolchain)
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}" -B "${WORK}/consumer" ${toolchain}
                        -DKIT_PREFIX=${WORK}/prefix -DKIT_VERSION=${KIT_VERSION}
                RESULT_VARIABLE status)
file(REMOVE_RECURSE "${WORK}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the door's project did not find the kit it should, or found one it should not")
endif()
