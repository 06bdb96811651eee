# Binaries whose way to the libraries differs between the build tree and the install.
#
# tm_install_rewriting_rpath(<target> <LIBRARY|RUNTIME> <destination> <installed rpath>):
# installs the target and writes <installed rpath> over its build-tree one in place. The build
# entry ends in '/', padded with more to leave it room: the loader drops trailing slashes, and
# no name in the string table ends in one, so none shares the bytes rewritten. Nothing is
# relinked and no empty entry (which the loader reads as the current directory) appears.
# Call tm_pad_rewritten_rpaths(<target>...) once the targets' build RPATHs are final.
function(tm_install_rewriting_rpath target kind destination installed_rpath)
  install(TARGETS ${target} ${kind} DESTINATION ${destination})
  set_property(TARGET ${target} PROPERTY TM_INSTALLED_RPATH "${installed_rpath}")
  set(file "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>")
  install(CODE "file(RPATH_SET FILE \"${file}\" NEW_RPATH \"${installed_rpath}\")")
endfunction()

function(tm_pad_rewritten_rpaths)
  foreach(target ${ARGN})
    get_target_property(installed ${target} TM_INSTALLED_RPATH)
    if(NOT installed)
      continue()
    endif()
    get_target_property(rpath ${target} INSTALL_RPATH)
    string(LENGTH "${installed}" wanted)
    string(APPEND rpath "/")
    string(LENGTH "${rpath}" length)
    while(length LESS wanted)
      string(APPEND rpath "/")
      math(EXPR length "${length} + 1")
    endwhile()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
  endforeach()
endfunction()
