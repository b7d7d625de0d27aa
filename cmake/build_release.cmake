# Builds the release preset's tree (configured on first use), so that the end-to-end tests of
# the windows tree run the very exe that ships. Run with cmake -DSOURCE_DIR=... -DBINARY_DIR=...
# -P build_release.cmake.
if(NOT EXISTS "${BINARY_DIR}/build.ninja")
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset release WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_QUIET RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configuring the release preset failed")
  endif()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build --preset release WORKING_DIRECTORY "${SOURCE_DIR}"
                RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the release preset failed")
endif()
