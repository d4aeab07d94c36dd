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

# ke_add_program_resources(<target>)
# Gives a Windows program its resources (texts, default configuration, tools);
# POSIX programs get the same data through ke_sys.
function(ke_add_program_resources target)
  if(WIN32)
    get_property(rc GLOBAL PROPERTY KE_RESOURCES_RC)
    target_sources(${target} PRIVATE "${rc}")
    target_include_directories(${target} PRIVATE "${CMAKE_BINARY_DIR}/generated")
  endif()
endfunction()
