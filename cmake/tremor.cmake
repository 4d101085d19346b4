# The Tremor integer Vorbis decoder and the libogg bit reader it calls, as
# renamed static copies: every global symbol gets the prefix cdxv_tremor_, so
# a program that also links the float libvorbis (the database builder, the
# round-trip tests) never holds two definitions of one Vorbis symbol.
#
# Defines the interface target caradel_tremor: link it to get the renamed
# archives and the directory of the generated cdxv_tremor_names.h, which is
# included before <tremor/ivorbiscodec.h>.

find_library(CARADEL_TREMOR_ARCHIVE NAMES libvorbisidec.a REQUIRED)
find_library(CARADEL_OGG_ARCHIVE NAMES libogg.a REQUIRED)
find_path(CARADEL_TREMOR_INCLUDE_DIR tremor/ivorbiscodec.h REQUIRED)
if(NOT CMAKE_NM OR NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "nm and objcopy are needed to rename Tremor's symbols")
endif()

set(_tremor_dir ${CMAKE_BINARY_DIR}/tremor)
set(_tremor_outputs
  ${_tremor_dir}/libcdxv_tremor.a
  ${_tremor_dir}/libcdxv_ogg.a
  ${_tremor_dir}/cdxv_tremor_names.h)
add_custom_command(
  OUTPUT ${_tremor_outputs}
  COMMAND ${CMAKE_COMMAND}
    -DNM=${CMAKE_NM}
    -DOBJCOPY=${CMAKE_OBJCOPY}
    -DPREFIX=cdxv_tremor_
    -DOUT_DIR=${_tremor_dir}
    -DINPUTS=${CARADEL_TREMOR_ARCHIVE}|${CARADEL_OGG_ARCHIVE}
    -DOUTPUTS=libcdxv_tremor.a|libcdxv_ogg.a
    -DHEADER=cdxv_tremor_names.h
    -P ${CMAKE_CURRENT_LIST_DIR}/tremor_rename.cmake
  DEPENDS ${CARADEL_TREMOR_ARCHIVE} ${CARADEL_OGG_ARCHIVE}
          ${CMAKE_CURRENT_LIST_DIR}/tremor_rename.cmake
  COMMENT "Renaming Tremor and libogg symbols"
  VERBATIM)
add_custom_target(caradel_tremor_rename DEPENDS ${_tremor_outputs})

add_library(caradel_tremor INTERFACE)
target_include_directories(caradel_tremor INTERFACE ${_tremor_dir} ${CARADEL_TREMOR_INCLUDE_DIR})
# ORDER: Tremor first, then the libogg it calls.
target_link_libraries(caradel_tremor INTERFACE
  ${_tremor_dir}/libcdxv_tremor.a ${_tremor_dir}/libcdxv_ogg.a)
add_dependencies(caradel_tremor caradel_tremor_rename)
