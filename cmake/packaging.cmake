# What cmake --install puts down and the Debian package caradel that CPack
# makes of it (cpack -G DEB in the build directory, or the package target).
# Included from the top after every target it installs exists.
#
#   bin/caradel                          the command-line tool
#   bin/caradel-serve                    caradel with the HTTP server, which
#                                        caradel serve runs
#   lib/libvoice_cy_caradel.so           the plug-in (GNUInstallDirs' libdir)
#   include/voice_cy_caradel.h           the one header of a host
#   lib/pkgconfig/voice_cy_caradel.pc    its flags, module and voice paths
#   share/caradel/voice/                 the voice: the shipped one when the
#                                        build makes it (CARADEL_VOICE), else
#                                        the development voice
#   share/man/man1/caradel.1             from the program's own help
#   share/speech-dispatcher/modules/caradel.conf  when the source has it
#   share/doc/caradel/                   copyright, NOTICE, the voice's provenance
include(GNUInstallDirs)

# ---- where the installed program finds its plug-in and voice ------------------
# caradel searches relative to its own directory (engine/plugin_loader.cpp),
# so the install moves as a whole: the build tells the engine the places the
# rules below use.
set(CARADEL_INSTALL_VOICEDIR ${CMAKE_INSTALL_DATADIR}/caradel/voice)
file(RELATIVE_PATH _caradel_rel_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH _caradel_rel_voice ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/caradel/voice)
target_compile_definitions(caradel_engine PRIVATE
  CARADEL_INSTALLED_LIBDIR="${_caradel_rel_lib}"
  CARADEL_INSTALLED_VOICEDIR="${_caradel_rel_voice}")

# ---- the program, the plug-in and the header ------------------------------------
install(TARGETS caradel caradel-serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS voice_cy_caradel LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/voice_cy_caradel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# ---- pkg-config -------------------------------------------------------------------
# Written when installing, for the prefix of that install: cmake --install
# --prefix and CPack's /usr both differ from the configured one.
install(CODE "
  set(_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(_pc_dirs \"${CMAKE_INSTALL_LIBDIR};${CMAKE_INSTALL_INCLUDEDIR};${CMAKE_INSTALL_DATADIR}\")
  set(_pc_out \"${CMAKE_BINARY_DIR}/packaging/voice_cy_caradel.pc\")
  set(module \"$<TARGET_FILE_NAME:voice_cy_caradel>\")
  set(version \"${PROJECT_VERSION}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/pkgconfig_file.cmake)
install(FILES ${CMAKE_BINARY_DIR}/packaging/voice_cy_caradel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- the voice ----------------------------------------------------------------------
if(CARADEL_VOICE)
  set(_caradel_voice ${CMAKE_BINARY_DIR}/voice)
  install(FILES ${CMAKE_BINARY_DIR}/voicebuild/provenance.txt
          DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME voice-provenance.txt)
  message(STATUS "install: the shipped voice (build/voice) into ${CARADEL_INSTALL_VOICEDIR}")
elseif(CARADEL_DEVVOICE)
  set(_caradel_voice ${CARADEL_DEVVOICE_DIR})
  message(STATUS "install: the development voice (CARADEL_VOICE is OFF) into ${CARADEL_INSTALL_VOICEDIR}")
else()
  message(WARNING "CARADEL_VOICE and CARADEL_DEVVOICE are OFF: no voice is installed")
endif()
if(DEFINED _caradel_voice)
  install(DIRECTORY ${_caradel_voice}/ DESTINATION ${CARADEL_INSTALL_VOICEDIR})
endif()

# ---- the man page ---------------------------------------------------------------------
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/man/caradel.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/caradel_man.sh $<TARGET_FILE:caradel> ${PROJECT_VERSION}
          ${_caradel_rel_lib} ${_caradel_rel_voice} ${CMAKE_BINARY_DIR}/man/caradel.1
  DEPENDS caradel ${CMAKE_SOURCE_DIR}/tools/caradel_man.sh
  COMMENT "Writing the man page caradel.1 from caradel's help"
  VERBATIM)
add_custom_target(caradel_man ALL DEPENDS ${CMAKE_BINARY_DIR}/man/caradel.1)
install(FILES ${CMAKE_BINARY_DIR}/man/caradel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# ---- speech-dispatcher ------------------------------------------------------------------
# The module's configuration as data: an administrator links or copies it
# into speech-dispatcher's modules directory under /etc to enable it. The
# glob notices the file when it appears after configuring.
set(CARADEL_SPEECHD_DIR ${CMAKE_INSTALL_DATADIR}/speech-dispatcher/modules CACHE STRING
    "where the speech-dispatcher module configuration caradel.conf is installed")
file(GLOB _caradel_speechd CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/speech-dispatcher/caradel.conf)
if(_caradel_speechd)
  install(FILES ${_caradel_speechd} DESTINATION ${CARADEL_SPEECHD_DIR})
endif()

# ---- documents ------------------------------------------------------------------------------
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_SOURCE_DIR}/NOTICE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- the Debian package -------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME caradel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the voice_cy_caradel developers")
set(CPACK_PACKAGE_CONTACT "voice_cy_caradel maintainers <maintainers@users.noreply.c-seed-2d282954.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Welsh male voice (Caradel) for speech engines, with the caradel tool")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE Apache-2.0)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# caradel.conf serves its generic module.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS speech-dispatcher)
# The summary above is the first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "libvoice_cy_caradel.so is a plug-in that gives a host speech engine one male
Welsh voice, Caradel (cy-GB): Welsh text analysis (numbers, money, times and
their mutations), pronunciation, durations, tones and a diphone unit
database. The caradel command speaks Welsh text into WAV, FLAC or Ogg Vorbis
files or a WAV stream, and shows how the voice analyses and pronounces it.
The package holds the plug-in, its C header and pkg-config file, the
caradel command with its man page, the voice's data and a speech-dispatcher
module configuration. Licence: Apache-2.0.")
# The libraries' packages, found by dpkg-shlibdeps (dpkg-dev) from the
# program and the plug-in; the list below serves where it is missing.
find_program(CARADEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CARADEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libsndfile1, libsoxr0, libsoundtouch1, libpugixml1v5, libcpp-httplib0.11")
endif()
include(CPack)
