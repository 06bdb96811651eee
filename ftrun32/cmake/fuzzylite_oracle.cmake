# fuzzylite serves the tests as reference and the benchmark as baseline; it is
# never linked into the runtime itself. Defines ftrun32_fuzzylite_oracle when found.
include_guard(GLOBAL)
find_path(FUZZYLITE_INCLUDE_DIR fl/Headers.h)
find_library(FUZZYLITE_LIBRARY NAMES fuzzylite)
if(FUZZYLITE_INCLUDE_DIR AND FUZZYLITE_LIBRARY)
  add_library(ftrun32_fuzzylite_oracle INTERFACE IMPORTED GLOBAL)
  target_include_directories(ftrun32_fuzzylite_oracle SYSTEM INTERFACE ${FUZZYLITE_INCLUDE_DIR})
  target_link_libraries(ftrun32_fuzzylite_oracle INTERFACE ${FUZZYLITE_LIBRARY})
endif()
