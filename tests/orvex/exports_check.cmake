# Fails unless the library's dynamic symbol table defines exactly the entry points named in
# EXPECTED (demangled, ';'-separated): the engine's internals must stay inside it.
execute_process(COMMAND ${NM} -D --defined-only --demangle --format=posix ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(found)
foreach(line ${lines})
  # "<name> <type> <value> [<size>]": the name is everything before the type letter.
  if(line MATCHES "^(.+) [A-Za-z] [0-9a-f]+( [0-9a-f]+)?$")
    list(APPEND found "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT found)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports\n  ${found}\nbut should export only\n  ${expected}")
endif()
