# Joins the fuzz targets to a build configured with clang (the "linux-fuzz"
# preset names this file as CMAKE_PROJECT_INCLUDE). The libraries they test do
# not exist yet when project() includes this file, so the targets are defined
# once the top folder has been read.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT WIN32 AND CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  # EVAL fixes the path now: a deferred call reads its variables only when it runs.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL include [[${CMAKE_CURRENT_LIST_DIR}/targets.cmake]])")
endif()
