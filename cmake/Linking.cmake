# How the programs are linked, for a quick start and a small footprint.
#
# A door is started for every caller and mostly waits; what it costs before its first byte
# is mostly the dynamic loader mapping and relocating shared libraries, and most of its
# resident memory is the pages those libraries touch. So the C++ run time, libgcc and the
# small libtelnet are linked into the program, and ALSA is not linked at all: the speaker
# opens libasound at the first tone on an ALSA device (host_speaker_alsa.cpp). What stays
# shared is the C library itself; zlib, which the kit's libraries keep (see below), is not
# loaded by the programs, whose telnet line never compresses.
#
# Sanitizer and fuzzer builds keep the ordinary shared linking: their run times expect it.

find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBTELNET REQUIRED IMPORTED_TARGET libtelnet)
# Only ALSA's headers are needed to build; its library is found at run time.
find_path(TOCSINET_ALSA_INCLUDE alsa/asoundlib.h REQUIRED)

if(TOCSINET_SANITIZE OR TOCSINET_FUZZ)
  set(TOCSINET_LEAN_LINK OFF)
else()
  set(TOCSINET_LEAN_LINK ON)
endif()

if(TOCSINET_LEAN_LINK)
  find_library(TOCSINET_TELNET_STATIC NAMES libtelnet.a HINTS ${LIBTELNET_LIBRARY_DIRS})
  # Each routine in a section of its own, so that the link keeps only what a program calls:
  # fewer pages of the program for the loader to map and the door to touch.
  add_compile_options(-ffunction-sections -fdata-sections)
  # No run-time type information: nothing asks a type its name or casts down at run time, and
  # each class's and each std::function's type records are relocated into a page every
  # waiting door writes. Exceptions still carry the types they are caught by.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
endif()

# The line's telnet library and the means of opening ALSA, for the host layer (target).
function(tocsinet_link_host_libraries target)
  target_include_directories(${target} SYSTEM PUBLIC ${TOCSINET_ALSA_INCLUDE} ${LIBTELNET_INCLUDE_DIRS})
  # zlib, which libtelnet uses, stays shared: it is on every Debian system already, and a
  # copy inside the programs would miss its security updates (Debian's policy on embedded
  # code copies; lintian refuses the package for it).
  if(TOCSINET_LEAN_LINK AND TOCSINET_TELNET_STATIC)
    target_link_libraries(${target} PUBLIC ${TOCSINET_TELNET_STATIC} z)
  else()
    target_link_libraries(${target} PUBLIC PkgConfig::LIBTELNET)
  endif()
  target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
endfunction()

# A program that is installed (or measured as one): its C++ run time and libgcc inside it,
# and libtelnet's compression calls answered by refusals (platform/telnet_without_compression.cpp)
# instead of zlib, which --as-needed then leaves out, with the C library's empty libdl: each
# library loaded costs every waiting door its relocated and written pages. The run time's
# demangler, there only for the message of an exception never caught, is left out likewise
# (platform/terminate_without_demangler.cpp), and so is its 72 KiB reserve for throwing when
# malloc has nothing left, which split every door's heap (platform/exceptions_without_pool.cpp).
function(tocsinet_lean_program target)
  if(TOCSINET_LEAN_LINK)
    # Relative relocations packed (DT_RELR, C library 2.36 and later): the loader walks a few
    # dozen words instead of 500 entries, and the program's first pages hold half as much.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections
                        -Wl,--as-needed -Wl,--wrap=__cxa_demangle -Wl,-z,pack-relative-relocs)
    target_link_libraries(${target} PRIVATE lean_program_parts)
  endif()
endfunction()

# The package's dependencies come from the libraries the programs link; ALSA is not among
# them, so the package names it: without it the door still runs, on the speaker or the bell.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2")

# Code a door runs once a session, or once in a while (its command line, drop file and
# settings, the log, the room's folder and trust, the speaker's devices, a child's start, the
# file writes) is built for size: at -O3 its string handling is inlined over and over, and
# every page of the program a door maps is part of what each waiting door costs a board.
# What runs for every byte or key (the screen emulator, the terminal's frames, the line, the
# loop, the key input, the status line) keeps the build's own optimisation. Call from the
# folder whose target holds the files; builds without optimisation are left as they are.
function(tocsinet_build_for_size)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "$<${tocsinet_release}:-Os>")
endfunction()
