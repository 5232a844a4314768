# Install and packaging: the programs, the wrappers, the man pages, the licence and the
# example BBS, and the .deb that CPack makes of them.
#
# Where the wrappers go: tocsinet-door and tocsinet-console are commands of their own, in
# the bin folder beside the door. The BBS-specific wrappers and the example noise maker go
# to share/tocsinet, not the documentation folder, which minimal and container images leave
# out. The documentation folder is named as the package is, not as the project.
set(CMAKE_INSTALL_DOCDIR share/doc/tocsinet CACHE PATH "Documentation (share/doc/tocsinet)")
include(GNUInstallDirs)

install(PROGRAMS examples/wrappers/tocsinet-door examples/wrappers/tocsinet-console
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS examples/wrappers/tocsinet-mystic examples/wrappers/tocsinet-talisman
                 examples/noise/notify-sysop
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
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})

# The changelog's first entry is the version packaged: the two must not drift apart.
file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tocsinet \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()

install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz packaging/copyright README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/demo/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/demo
        USE_SOURCE_PERMISSIONS)
# The README's pictures, so the installed README shows them too.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.png" PATTERN "*.md")

# The sysop's room: /run/tocsinet made at boot (2770, group tocsinet), the group made when
# the package is installed.
install(FILES packaging/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME tocsinet.conf)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tocsinet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tocsinet developers <devel@tocsinet.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that tells the sysop who is on line")
# The extended description, which CPack puts under the summary (lines of at most 80).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tocsinet is a door for Linux bulletin board systems (ENiGMA½, Synchronet,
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
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# cpack run from anywhere writes the package into the build folder, not where it stands.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};tocsinet;/")
include(CPack)
