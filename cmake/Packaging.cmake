# Installs the manual pages and the bash completion and describes the Debian package:
# `cpack -G DEB` in a build directory makes zephran_<version>_<arch>.deb with /usr/bin/zephran,
# the English and the Russian manual page, the completion, and the copyright and changelog files
# Debian asks for.

# Debian's form of the version: "5.0 beta 2" is 5.0~beta2, which sorts before 5.0.
string(REPLACE " " "" ZEPHRAN_STAGE_WORD "${ZEPHRAN_VERSION_STAGE}")
set(ZEPHRAN_DEBIAN_VERSION "${PROJECT_VERSION}~${ZEPHRAN_STAGE_WORD}")
# The package's revision of that version: the package is ${ZEPHRAN_DEBIAN_VERSION}-1.
set(ZEPHRAN_DEBIAN_REVISION 1)
set(ZEPHRAN_MAINTAINER "ZEPHRAN developers <zephran@packages.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

# Debian ships manual pages and changelogs compressed with gzip -9n: no name and no time stamp
# in the header, so the same sources always give the same package.
find_program(ZEPHRAN_GZIP gzip)
set(ZEPHRAN_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)

# Compresses `source` to `output` at build time; with no gzip about, `output` is a plain copy
# (for a man that reads uncompressed pages only; the package always has gzip).
function(zephran_compressed source output)
  if(ZEPHRAN_GZIP)
    add_custom_command(OUTPUT ${output}
      COMMAND ${ZEPHRAN_GZIP} -9nc ${source} > ${output}
      DEPENDS ${source} VERBATIM)
  else()
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
      DEPENDS ${source} VERBATIM)
  endif()
endfunction()

if(ZEPHRAN_GZIP)
  set(ZEPHRAN_GZ_SUFFIX .gz)
endif()

# Manual pages, with the version filled in: English under man1, Russian (UTF-8) under ru/man1.
# The uncompressed pages stay in the build tree for `man -l build/man/man1/zephran.1`.
configure_file(${PROJECT_SOURCE_DIR}/docs/man/zephran.1 ${PROJECT_BINARY_DIR}/man/man1/zephran.1
  @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/man/ru/zephran.1
  ${PROJECT_BINARY_DIR}/man/ru/man1/zephran.1 @ONLY)
set(ZEPHRAN_MAN_EN ${ZEPHRAN_PACKAGING_DIR}/man/man1/zephran.1${ZEPHRAN_GZ_SUFFIX})
set(ZEPHRAN_MAN_RU ${ZEPHRAN_PACKAGING_DIR}/man/ru/man1/zephran.1${ZEPHRAN_GZ_SUFFIX})
file(MAKE_DIRECTORY ${ZEPHRAN_PACKAGING_DIR}/man/man1 ${ZEPHRAN_PACKAGING_DIR}/man/ru/man1)
zephran_compressed(${PROJECT_BINARY_DIR}/man/man1/zephran.1 ${ZEPHRAN_MAN_EN})
zephran_compressed(${PROJECT_BINARY_DIR}/man/ru/man1/zephran.1 ${ZEPHRAN_MAN_RU})

# The files Debian wants in /usr/share/doc/zephran. The changelog entry is made from the
# version.
set(ZEPHRAN_CHANGELOG ${ZEPHRAN_PACKAGING_DIR}/changelog)
# The day of the build (or of SOURCE_DATE_EPOCH), so that rebuilds on one day are identical.
string(TIMESTAMP ZEPHRAN_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
file(WRITE ${ZEPHRAN_CHANGELOG}
  "zephran (${ZEPHRAN_DEBIAN_VERSION}-${ZEPHRAN_DEBIAN_REVISION}) unstable; urgency=medium\n\n"
  "  * Release ${ZEPHRAN_DEBIAN_VERSION}.\n\n"
  " -- ${ZEPHRAN_MAINTAINER}  ${ZEPHRAN_CHANGELOG_DATE}\n")
zephran_compressed(${ZEPHRAN_CHANGELOG} ${ZEPHRAN_CHANGELOG}.out)

# The copyright file names the holder from LICENSE and quotes LICENSE whole, as the license
# text of its one paragraph (each line indented by one space, empty lines written as ".").
set(ZEPHRAN_COPYRIGHT ${ZEPHRAN_PACKAGING_DIR}/copyright)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ZEPHRAN_LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT ZEPHRAN_LICENSE_TEXT MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line")
endif()
set(ZEPHRAN_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(STRIP "${ZEPHRAN_LICENSE_TEXT}" ZEPHRAN_LICENSE_TEXT)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" ZEPHRAN_LICENSE_TEXT "${ZEPHRAN_LICENSE_TEXT}")
string(REPLACE "\n" "\n " ZEPHRAN_LICENSE_TEXT "${ZEPHRAN_LICENSE_TEXT}")
file(WRITE ${ZEPHRAN_COPYRIGHT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: zephran\n\n"
  "Files: *\n"
  "Copyright: ${ZEPHRAN_COPYRIGHT_HOLDER}\n"
  "License: Expat\n"
  " ${ZEPHRAN_LICENSE_TEXT}\n")

add_custom_target(zephran_package_files ALL
  DEPENDS ${ZEPHRAN_MAN_EN} ${ZEPHRAN_MAN_RU} ${ZEPHRAN_CHANGELOG}.out)

install(FILES ${ZEPHRAN_MAN_EN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZEPHRAN_MAN_RU} DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
install(FILES ${ZEPHRAN_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/bash-completion/zephran
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# Files only the Debian package has: `cmake --install` leaves them out, the package build
# installs them as a component of their own (CPACK_INSTALL_CMAKE_PROJECTS below).
install(FILES ${PROJECT_SOURCE_DIR}/tools/lintian/zephran
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${ZEPHRAN_CHANGELOG}.out DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME changelog.Debian${ZEPHRAN_GZ_SUFFIX} COMPONENT debian EXCLUDE_FROM_ALL)

# A stripped install (`cmake --install --strip`, and every cpack run) also drops the .comment
# and .note sections of the program, as Debian's dh_strip does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zephran\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zephran)
set(CPACK_PACKAGE_VENDOR "The ZEPHRAN authors")
set(CPACK_PACKAGE_CONTACT "${ZEPHRAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "find music modules and sound files inside other files and save them")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "ZEPHRAN searches arbitrary files, such as game and demo data files, archives\n"
    "and executables, for music modules and sound files stored inside them.\n"
    "Without switches: Scream Tracker 2 songs (STM), Scream Tracker 3 modules\n"
    "(S3M), ProTracker family modules (MOD), MultiTracker modules (MTM), RIFF\n"
    "wave files (WAV), standard MIDI files (MID), Creative Voice files (VOC) and\n"
    "extended modules (XM). On request also: Impulse Tracker modules (IT),\n"
    "AIFF, AIFF-C and IFF 8SVX sounds (AIFF), Sun/NeXT audio (AU), Ogg streams\n"
    "(OGG), FLAC streams (FLAC), MPEG audio (MP3), WavPack (WV) and the rarer\n"
    "ProTracker variants (MODX).\n"
    "\n"
    "It measures each find from its header, reports its kind, title, size and\n"
    "offset, asks whether to save it, and copies it out into a file of its own.\n"
    "Answers can come from a pipe, so whole trees can be scanned in batch.\n"
    "It also names the packer of DOS executables. Its messages are in Russian.")
set(CPACK_DEBIAN_PACKAGE_VERSION "${ZEPHRAN_DEBIAN_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZEPHRAN_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEPHRAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Everything a plain install installs, then the Debian-only files.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};zephran;ALL;/" "${PROJECT_BINARY_DIR};zephran;debian;/")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
