# Cross-builds zephran.exe for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# variant, which std::thread needs):
#   cmake -S . -B build-win64 --toolchain cmake/mingw-w64-x86_64.cmake
# The C and C++ runtimes and the thread library are linked in, so the .exe runs on its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEPHRAN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEPHRAN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEPHRAN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEPHRAN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEPHRAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# zlib from Debian's libz-mingw-w64-dev, linked in as well.
set(ZLIB_USE_STATIC_LIBS ON)

# Programs built for the target run under Wine (gtest_discover_tests lists the tests so).
find_program(ZEPHRAN_WINE NAMES wine wine64)
if(ZEPHRAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEPHRAN_WINE})
endif()

# GCC keeps the Windows stack 16-byte aligned only, so a 32-byte AVX2 value spilled to it would
# be moved with an aligned instruction and fault; the assembler makes those moves unaligned.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
