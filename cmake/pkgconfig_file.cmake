# Install step: writes voice_cy_caradel.pc (packaging/voice_cy_caradel.pc.in)
# for the prefix this install goes to. The install code before it sets
# _pc_prefix, _pc_dirs (the libdir, includedir and datadir, relative to the
# prefix or absolute), _pc_out, module and version.
set(prefix "${_pc_prefix}")
foreach(_name libdir includedir datadir)
  list(POP_FRONT _pc_dirs _dir)
  if(IS_ABSOLUTE "${_dir}")
    set(${_name} "${_dir}")
  else()
    set(${_name} "\${prefix}/${_dir}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/voice_cy_caradel.pc.in ${_pc_out} @ONLY)
