# Adds the benchmark helper programs to an optimised Linux build configured by
# bench/wav_extractor_probe (named there as CMAKE_PROJECT_INCLUDE; the
# libraries exist only once the top folder has been read, hence the deferral).
if(NOT WIN32 AND CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL include [[${CMAKE_CURRENT_LIST_DIR}/targets.cmake]])")
endif()
