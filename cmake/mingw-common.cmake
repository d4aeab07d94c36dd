# SPDX-License-Identifier: GPL-2.0-or-later
# MinGW-w64 cross build. The "-posix" compilers carry std::thread and
# std::mutex, which GoogleTest needs; every program is linked statically so
# that it runs under Wine or on Windows with no MinGW DLL beside it.
set(CMAKE_C_COMPILER ${KE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KE_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test programs run under Wine through a wrapper that checks their summary.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
