# tm_add_full_disk_test(<name> SIZE <size> COMMAND <command> [args...]): a test that runs the
# command with TM_FULL_DISK_DIR naming a small tmpfs it can fill (on_full_disk.sh); skipped
# where the machine cannot mount one. Tests that read TM_FULL_DISK_DIR skip themselves without it.
function(tm_add_full_disk_test name)
  cmake_parse_arguments(F "" "SIZE" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/common/on_full_disk.sh ${F_SIZE}
                                ${F_COMMAND})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
