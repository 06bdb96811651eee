# Copies the Python package and the libraries into <work>/build (python/automationpy and lib,
# as the build tree lays them out), plants a libautomation.so.0 that leaves a marker in <work>,
# and imports the package from the copy: the planted library must not be loaded.
file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
file(COPY ${PACKAGE_DIR} DESTINATION ${build}/python)
file(COPY ${LIBRARY_DIR} DESTINATION ${build})
set(marker ${WORK_DIR}/planted-library-loaded)

# Runs Python code against the copy; rc, out and err in the caller's scope.
macro(run_python code)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${build}/python
                          TM_PLANTED_MARKER=${marker} PYTHONDONTWRITEBYTECODE=1
                          ${PYTHON} -c "${code}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
endmacro()

# The planted library leaves its marker when it is loaded.
run_python("import ctypes; ctypes.CDLL('${PLANTED}')")
if(NOT rc EQUAL 0 OR NOT EXISTS ${marker})
  message(FATAL_ERROR "the planted library left no marker when loaded (${rc}): ${err}")
endif()
file(REMOVE ${marker})

file(COPY_FILE ${PLANTED} ${WORK_DIR}/libautomation.so.0)
run_python("import automationpy; automationpy.Dispatch('Telvane.Connect')")
if(EXISTS ${marker})
  message(FATAL_ERROR "import automationpy loaded ${WORK_DIR}/libautomation.so.0, planted above "
                      "the build tree")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "import automationpy from the copy failed (${rc}):\n${out}\n${err}")
endif()
