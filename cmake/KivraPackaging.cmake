# SPDX-License-Identifier: GPL-2.0-or-later
# What a user installs: the manual pages, the shell completions, the licence
# and copyright files, and the packages CPack makes from the install rules:
#   Linux (linux-release): a Debian package, `cmake --build ... --target package`
#   Windows (windows-x86): a zip of the two programs, a read-me, the licences
#                          and the SHA-256 sums of everything in it
set(KE_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")

set(CPACK_PACKAGE_NAME kivra-encoder)
set(CPACK_PACKAGE_VENDOR "The Kivra Encoder developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch video encoder for lossless clips")
set(CPACK_PACKAGE_CONTACT "Kivra Encoder developers <maintainers@kivra-encoder.org>")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/COPYING")
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
  # Manual pages, from their scdoc sources, compressed as Debian wants them.
  find_program(KE_SCDOC scdoc)
  if(KE_SCDOC)
    set(pages)
    foreach(program kivra-encoder kivra-encoder-cli kivra-encoder-slurm)
      set(source "${KE_PACKAGING_DIR}/man/${program}.1.scd")
      set(page "${CMAKE_BINARY_DIR}/man/${program}.1.gz")
      add_custom_command(OUTPUT "${page}"
        COMMAND sh -c "\"$1\" < \"$2\" | gzip -9n > \"$3\"" sh "${KE_SCDOC}" "${source}" "${page}"
        DEPENDS "${source}" VERBATIM)
      list(APPEND pages "${page}")
    endforeach()
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/man")
    add_custom_target(ke_man_pages ALL DEPENDS ${pages})
    install(FILES ${pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  else()
    message(STATUS "scdoc not found: no manual pages (scripts/setup installs it)")
  endif()

  install(FILES "${KE_PACKAGING_DIR}/completions/kivra-encoder-cli"
                "${KE_PACKAGING_DIR}/completions/kivra-encoder-slurm"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")

  set(doc "${CMAKE_INSTALL_DATADIR}/doc/kivra-encoder")
  install(FILES "${KE_PACKAGING_DIR}/debian/copyright" DESTINATION "${doc}")
  set(changelog "${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
  add_custom_command(OUTPUT "${changelog}"
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh "${KE_PACKAGING_DIR}/debian/changelog" "${changelog}"
    DEPENDS "${KE_PACKAGING_DIR}/debian/changelog" VERBATIM)
  add_custom_target(ke_changelog ALL DEPENDS "${changelog}")
  install(FILES "${changelog}" DESTINATION "${doc}")

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  # The dependencies are what dpkg-shlibdeps finds the programs need.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # kivra-encoder-slurm runs over Slurm's client programs; the window plays
  # its sound through whichever player is there.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "slurm-client, pulseaudio-utils | alsa-utils")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  set(CPACK_PACKAGE_DESCRIPTION
"Kivra Encoder encodes lossless clips (AVI files and AviSynth scripts) to MP4
files with H.264 video and AAC sound, in batches: every clip with every chosen
preset becomes a task in a queue, and each result is put beside its clip.
.
This package holds the queue window (kivra-encoder), the command-line program
(kivra-encoder-cli, with several tasks at once), the front-end for Slurm
clusters (kivra-encoder-slurm) and the tool set the programs run, linked
statically with x264 and a minimal FFmpeg.")
  # CPack puts the summary first as the synopsis line; this is the rest.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  # The tools link a minimal FFmpeg statically on purpose (docs/packaging.md).
  install(FILES "${KE_PACKAGING_DIR}/debian/lintian-overrides"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME kivra-encoder)
else()
  # The zip a user downloads: the 32-bit programs at its top with a read-me,
  # the licences and the SHA-256 sums of every other file in it.
  string(TIMESTAMP ke_year "%Y" UTC)
  configure_file("${KE_PACKAGING_DIR}/windows/README.txt.in" "${CMAKE_BINARY_DIR}/packaging/README.txt" @ONLY NEWLINE_STYLE CRLF)
  # Texts as they stand, with Windows' line ends.
  foreach(pair "${CMAKE_SOURCE_DIR}/COPYING|COPYING.txt" "${KE_PACKAGING_DIR}/windows/THIRD-PARTY.txt|THIRD-PARTY.txt")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ "${from}" text)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/packaging/${to}" CONTENT "${text}" @ONLY NEWLINE_STYLE CRLF)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${from}")
  endforeach()
  install(FILES "${CMAKE_BINARY_DIR}/packaging/README.txt" "${CMAKE_BINARY_DIR}/packaging/COPYING.txt"
                "${CMAKE_BINARY_DIR}/packaging/THIRD-PARTY.txt" DESTINATION .)
  # Last of the install rules: the sums of what the others put there.
  install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB files RELATIVE "${root}" "${root}/*")
    list(REMOVE_ITEM files SHA256SUMS.txt)
    list(SORT files)
    set(sums "")
    foreach(name IN LISTS files)
      if(NOT IS_DIRECTORY "${root}/${name}")
        file(SHA256 "${root}/${name}" sum)
        string(APPEND sums "${sum} *${name}\r\n")
      endif()
    endforeach()
    file(WRITE "${root}/SHA256SUMS.txt" "${sums}")
  ]])
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME "kivra-encoder-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Only the programs and their papers: nothing else a build installs.
  set(CPACK_STRIP_FILES OFF)
endif()
include(CPack)
