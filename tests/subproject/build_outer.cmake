# SPDX-License-Identifier: MIT
# Configures and builds the outer project, then runs its program.  Only the
# program's target is built: the library and what it links, not the tools.
file(REMOVE_RECURSE ${OUTER_BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${OUTER_SOURCE} -B ${OUTER_BINARY} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DZEMRO_TREE=${ZEMRO_TREE} -DZEMRO_SANITIZE=${SANITIZE}
  RESULT_VARIABLE configured TIMEOUT 240)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the outer project did not configure: ${configured}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${OUTER_BINARY} --target outer_program -j 4
  RESULT_VARIABLE built TIMEOUT 300)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the outer project did not build: ${built}")
endif()
execute_process(COMMAND ${OUTER_BINARY}/outer_program RESULT_VARIABLE ran OUTPUT_VARIABLE out TIMEOUT 30)
message(STATUS "${out}")
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the outer program failed: ${ran}")
endif()
