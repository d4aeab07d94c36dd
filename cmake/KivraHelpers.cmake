# SPDX-License-Identifier: GPL-2.0-or-later
# ke_platform_sources(<out-var> <base>...)
# Each portable unit "name" may have a platform file beside it, "name_win32.cpp"
# or "name_posix.cpp"; this picks the one for the platform being built.
function(ke_platform_sources out)
  set(files)
  foreach(base IN LISTS ARGN)
    list(APPEND files "${CMAKE_CURRENT_SOURCE_DIR}/${base}_${KE_PLATFORM}.cpp")
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# ke_add_test(<name> SOURCES <file>... LIBS <target>...)
# One test program. On Linux every GoogleTest case becomes a CTest test; the
# Windows programs run whole under Wine (through CMAKE_CROSSCOMPILING_EMULATOR,
# a wrapper that also insists on the GoogleTest success summary, because a
# program that crashed under Wine may still exit with 0).
function(ke_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ke_gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "KE_REQUIRE_GTEST_SUMMARY=1" LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# ke_add_program_resources(<target> [WITH_TOOLS | WITH_STANDINS])
# Gives a Windows program its resources: the texts and the default
# configuration, and WITH_TOOLS the tool table as well (WITH_STANDINS: the
# stand-ins of tests/standins in the place of the six outside tools). The
# tables are the lists tools/CMakeLists.txt and tests/standins set
# (KE_WINDOWS_TOOL_FILES, KE_WINDOWS_STANDIN_FILES and the like). POSIX
# programs get the same data through ke_sys, and find the tools beside
# themselves.
function(ke_add_program_resources target)
  cmake_parse_arguments(R "WITH_TOOLS;WITH_STANDINS" "" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  target_include_directories(${target} PRIVATE "${CMAKE_BINARY_DIR}/generated")
  get_property(rc GLOBAL PROPERTY KE_RESOURCES_RC)
  if(R_WITH_TOOLS OR R_WITH_STANDINS)
    set(kind tools)
    set(tool_files "${KE_WINDOWS_TOOL_FILES}")
    set(tool_targets "${KE_WINDOWS_TOOL_TARGETS}")
    if(R_WITH_STANDINS)
      set(kind standins)
      set(tool_files "${KE_WINDOWS_STANDIN_FILES}")
      set(tool_targets "${KE_WINDOWS_STANDIN_TARGETS}")
    endif()
    if(NOT tool_files)
      message(WARNING "${target}: the tools are not defined; it carries no tool table")
    else()
      set(rc "${CMAKE_BINARY_DIR}/generated/resources_with_${kind}.rc")
      # The script changes when a tool does: compile it again then.
      set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${tool_files}")
      add_dependencies(${target} ${tool_targets})
    endif()
  endif()
  target_sources(${target} PRIVATE "${rc}")
endfunction()

# ke_write_tool_resources(<kind> <file>...)
# The resource script resources_with_<kind>.rc: everything
# ke_add_program_resources gives, and the files of a tool table as resources
# numbered in their order from 106 on (kFirstToolResource in
# pipeline/tools.h), each file carried once. Called once the tools are
# defined.
function(ke_write_tool_resources kind)
  if(NOT WIN32)
    return()
  endif()
  set(lines "// Made by the build; do not edit.\n#include \"resources.rc\"\n\nLANGUAGE 0x00, 0x00\n")
  # A file the table names twice is carried once: the later number holds a
  # KE_SAME_AS resource with the first one's number (sys/module.h).
  set(id 106)
  set(carried)
  foreach(file IN LISTS ARGN)
    list(FIND ARGN "${file}" first)
    math(EXPR first_id "106 + ${first}")
    if(first_id LESS id)
      string(APPEND lines "${id} KE_SAME_AS { ${first_id} }\n")
    else()
      string(APPEND lines "${id} RT_RCDATA \"${file}\"\n")
    endif()
    math(EXPR id "${id} + 1")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/generated/resources_with_${kind}.rc" CONTENT "${lines}")
endfunction()
