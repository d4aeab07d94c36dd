add_executable(probe_timer "${CMAKE_CURRENT_LIST_DIR}/probe_timer.cpp")
target_link_libraries(probe_timer PRIVATE ke_intake)
