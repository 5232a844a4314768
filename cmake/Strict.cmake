# Our own code builds with strict warnings; third-party headers come in as system headers.
function(tocsinet_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wno-unused-parameter)
  # GCC 12's -Wrestrict misfires at -O3 on std::string assignments inside libstdc++ (GCC bug
  # 105329, fixed in 13); without this a Release build on Debian 12 stops on it.
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()

# One library per folder, its sources gathered from the folder's tree so that adding a file
# needs no edit here. A folder's main/ holds programs, not library code.
function(tocsinet_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder}
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^main/")
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/${folder}/)
  add_library(${name} STATIC ${sources})
  tocsinet_strict(${name})
endfunction()
