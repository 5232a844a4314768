# Install and packaging: the programs, the wrappers, the man pages, the licence and the
# example BBS, and the .deb that CPack makes of them.
#
# Where the wrappers go: tocsinet-door is a command of its own, in the bin folder beside the
# door (and tocsinet-console, a program: sysop/). The BBS-specific wrappers, the older
# console-by-path script and the example noise maker go to share/tocsinet, not the
# documentation folder, which minimal and container images leave out. (The documentation
# folder's name is set in CMakeLists.txt.)
include(GNUInstallDirs)

install(PROGRAMS examples/wrappers/tocsinet-door DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS examples/wrappers/tocsinet-mystic examples/wrappers/tocsinet-talisman
                 examples/wrappers/tocsinet-console-tty examples/noise/notify-sysop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tocsinet)

# Man pages and the changelog are installed compressed, as Debian keeps them; gzip -n
# leaves out the time stamp, so the same page gives the same package on every build.
find_program(TOCSINET_GZIP gzip REQUIRED)
function(tocsinet_gzipped source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}.plain
    COMMAND ${TOCSINET_GZIP} -9nc ${output}.plain > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(compressed_files)
foreach(page tocsinet.1 tocsinet-view.1 tocsinet-door.1 tocsinet-console.1 tocsinet-sysop.1)
  tocsinet_gzipped(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND compressed_files ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
tocsinet_gzipped(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
list(APPEND compressed_files ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

# The changelog's first entry is the version packaged: the two must not drift apart.
file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tocsinet \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()

install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz packaging/copyright README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The kit's packages carry the same licence and changelog in folders named as they are.
# The shared kit's package is named after its SONAME (libtocsinet-kit.so.1), as Debian names
# a library's package, so that every release of one ABI upgrades the same package.
set(TOCSINET_KIT_PACKAGE libtocsinet-kit${TOCSINET_KIT_ABI})
foreach(kit_package kit:${TOCSINET_KIT_PACKAGE} kit-dev:libtocsinet-kit-dev)
  string(REPLACE ":" ";" kit_package ${kit_package})
  list(GET kit_package 0 kit_component)
  list(GET kit_package 1 kit_package_name)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${kit_package_name} COMPONENT ${kit_component})
endforeach()
# The kit's manual: the overview and a page for each group of calls.
foreach(page tocsinet-kit.3 tocsinet-kit-start.3 tocsinet-kit-output.3 tocsinet-kit-input.3 tocsinet-kit-files.3
             tocsinet-kit-time.3 tocsinet-kit-hooks.3 tocsinet-kit-log.3)
  tocsinet_gzipped(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT kit-dev)
  list(APPEND compressed_files ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
# A stripped install (the package's) leaves the static kit its symbols, which a door's link
# needs, and takes out only the debugging information.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:tocsinet_kit_static>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT kit-dev)
# The example doors on the kit go with what a door author builds with: their sources and the
# CMake project that builds them against the installed kit, and the booth's menu art.
install(FILES examples/kit-door/oneliners.cpp examples/kit-door/booth.cpp examples/kit-door/CMakeLists.txt
              examples/kit-door/BOOTH.ANS examples/kit-door/BOOTH.ASC
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libtocsinet-kit-dev/examples COMPONENT kit-dev)
install(DIRECTORY examples/demo/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/demo
        USE_SOURCE_PERMISSIONS)
# The README's pictures, so the installed README shows them too.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.png" PATTERN "*.md")

# The sysop's room: /run/tocsinet made at boot (2770, group tocsinet), the group made when
# the package is installed.
install(FILES packaging/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME tocsinet.conf)

add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tocsinet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tocsinet developers <devel@tocsinet.org>")
# Three packages, as Debian splits a program and its library: the door and its tools, the
# shared kit (named after its SONAME) and what a door author builds with. Each description's
# first line is its summary; the rest is the extended description (lines of at most 80).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tocsinet kit kit-dev)
set(CPACK_DEBIAN_TOCSINET_PACKAGE_NAME tocsinet)
set(CPACK_DEBIAN_KIT_PACKAGE_NAME ${TOCSINET_KIT_PACKAGE})
set(CPACK_DEBIAN_KIT-DEV_PACKAGE_NAME libtocsinet-kit-dev)
set(CPACK_COMPONENT_TOCSINET_DESCRIPTION "BBS door that tells the sysop who is on line
Tocsinet is a door for Linux bulletin board systems (ENiGMA½, Synchronet,
Mystic, WWIV, Talisman and others that write a drop file). Started for a
caller, it shows the caller's name, security level and location, sounds an
alarm at the sysop's console when the caller is on the alert list (another
one for the blacklist), and hands the caller back to the BBS.
.
It reads eight drop-file types, speaks ANSI and AVATAR to the caller over
standard I/O, a socket, telnet or a serial line, mirrors the caller's screen
on the sysop's console with a status line and the sysop's Alt keys, and
watches the time limit, the carrier and idle callers. tocsinet-sysop shows
every node in one terminal (locally, in tmux or over ssh): attach to one, chat
with its caller, and hear every alarm where the sysop is. tocsinet-view draws
ANSI and AVATAR art through the same screen emulator.")
# The door's package alone makes the tocsinet group.
set(CPACK_DEBIAN_TOCSINET_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_TOCSINET_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(kit_description "a caller session for BBS doors on Linux
The Tocsinet door kit gives a door the whole of a caller's session: the
drop file, ANSI and AVATAR output to the caller with a mirror on the sysop's
console and its status line, the sysop's Alt keys, chat and shell, line
input, the time limit, carrier and idle watch, and every kind of caller's
line (standard I/O, sockets, telnet, serial lines), the log and the sysop's
room.")
set(CPACK_COMPONENT_KIT_DESCRIPTION "BBS door kit: ${kit_description}
.
This package holds the shared library.")
set(CPACK_COMPONENT_KIT-DEV_DESCRIPTION "BBS door kit (development files): ${kit_description}
.
This package holds the headers, the static library, the pkg-config file,
the CMake package (find_package(TocsinetKit)) and the tocsinet-kit(3) page.")
set(CPACK_DEBIAN_KIT_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_KIT-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_KIT-DEV_PACKAGE_DEPENDS
    "${TOCSINET_KIT_PACKAGE} (= ${PROJECT_VERSION}), libtelnet-dev, zlib1g-dev")
# ALSA is opened by the door and the shared kit when a tone first needs it, so both name it.
set(CPACK_DEBIAN_TOCSINET_PACKAGE_RECOMMENDS ${CPACK_DEBIAN_PACKAGE_RECOMMENDS})
set(CPACK_DEBIAN_KIT_PACKAGE_RECOMMENDS ${CPACK_DEBIAN_PACKAGE_RECOMMENDS})
unset(CPACK_DEBIAN_PACKAGE_RECOMMENDS)

# The shared kit: its shlibs and symbols files and the ldconfig trigger are written here, not
# by CPack, whose own shlibs come with maintainer scripts that call ldconfig by hand (which
# dpkg's trigger does now). So the shared kit's Depends cannot come from CPack's
# dpkg-shlibdeps either: the packaging step runs dpkg-shlibdeps on it itself, and
# dpkg-gensymbols, which writes the symbols file from packaging/ and stops the packaging
# when the library's exports are not exactly those the file lists (cmake/KitDepends.cmake).
# A door built against the kit then depends on the release that brought the newest call it
# uses, not on the release it was built with.
set(CPACK_DEBIAN_KIT_PACKAGE_SHLIBDEPS OFF)
set(kit_control ${CMAKE_BINARY_DIR}/packaging/kit)
file(WRITE ${kit_control}/shlibs
     "libtocsinet-kit ${TOCSINET_KIT_ABI} ${TOCSINET_KIT_PACKAGE} (>= ${PROJECT_VERSION})\n")
file(WRITE ${kit_control}/triggers "activate-noawait ldconfig\n")
set(CPACK_TOCSINET_KIT_SYMBOLS ${CMAKE_SOURCE_DIR}/packaging/${TOCSINET_KIT_PACKAGE}.symbols)
set(CPACK_DEBIAN_KIT_PACKAGE_CONTROL_EXTRA ${kit_control}/shlibs ${kit_control}/symbols
    ${kit_control}/triggers)
set(CPACK_DEBIAN_KIT_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/KitDepends.cmake
     INPUT ${CMAKE_SOURCE_DIR}/cmake/KitDepends.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/KitDepends.cmake)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# cpack run from anywhere writes the package into the build folder, not where it stands.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
