# The build type and the hardening flags of the build that ships.
#
# A build that names no type is a Release build: that is what `cmake --install` and the
# package install, and what a sysop building from the checkout expects to run. Release
# builds are hardened as Debian builds its packages: buffer-overflow checks of the C
# library's string and memory calls, stack protection, and the relocations read-only and
# resolved at start-up.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Debug, Release, RelWithDebInfo or MinSizeRel" FORCE)
endif()

# The sanitizers check memory their own way and leave the C library's checks out.
if(TOCSINET_SANITIZE OR TOCSINET_FUZZ)
  set(tocsinet_release 0)
else()
  set(tocsinet_release "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
endif()
# _FORTIFY_SOURCE is set anew, not added, in case the compiler defines it already.
add_compile_options(
  "$<${tocsinet_release}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
add_link_options("$<${tocsinet_release}:LINKER:-z,relro,-z,now>")

# Every install rule belongs to one component, so that the package's staging install (which
# names it) writes its own manifest and leaves install_manifest.txt to `cmake --install`.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME tocsinet)

# `cmake --install` installs the binaries stripped, as the package has them; a Debug build
# keeps its symbols. The rule runs before the folders' own, which install the binaries.
install(CODE [[
  if(NOT CMAKE_INSTALL_CONFIG_NAME STREQUAL "Debug")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])
