# SPDX-License-Identifier: GPL-2.0-or-later
# Third-party code comes from Debian's packages, never from this repository.

# pugixml, wide-character mode. Debian's prebuilt library lacks that mode, so
# every build compiles the source that scripts/setup fetched from Debian's
# source package into KE_DEPS_DIR.
file(GLOB KE_PUGIXML_DIRS LIST_DIRECTORIES true "${KE_DEPS_DIR}/pugixml-*/src")
list(SORT KE_PUGIXML_DIRS)
list(POP_BACK KE_PUGIXML_DIRS KE_PUGIXML_SRC)
if(NOT KE_PUGIXML_SRC OR NOT EXISTS "${KE_PUGIXML_SRC}/pugixml.cpp")
  message(FATAL_ERROR "pugixml source not found under ${KE_DEPS_DIR}: run scripts/setup")
endif()
add_library(ke_pugixml STATIC "${KE_PUGIXML_SRC}/pugixml.cpp")
target_include_directories(ke_pugixml SYSTEM PUBLIC "${KE_PUGIXML_SRC}")
target_compile_definitions(ke_pugixml PUBLIC PUGIXML_WCHAR_MODE)

# GoogleTest: Debian's library on Linux, built from /usr/src/googletest for MinGW.
if(KE_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    add_library(ke_gtest_main INTERFACE)
    target_link_libraries(ke_gtest_main INTERFACE gtest_main gtest)
  else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_library(ke_gtest_main INTERFACE)
    target_link_libraries(ke_gtest_main INTERFACE GTest::gtest_main GTest::gtest)
  endif()
endif()
