# What both mingw-w64 toolchain files share; they set CMAKE_SYSTEM_PROCESSOR
# (i686, x86_64) and include this.
#
# The -posix compilers: with GCC 12 only their thread model gives std::mutex
# and std::this_thread (the simulated board locks each call and sleeps for the
# bus latency). Their thread library (winpthreads) is linked statically like
# the C and C++ runtimes (see VORLO_WINDOWS_STATIC_RUNTIME below), so the files
# still import system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)
set(VORLO_MINGW_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${VORLO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORLO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORLO_MINGW_TRIPLE}-windres)

# Headers and libraries from the mingw-w64 sysroot only; programs (python3,
# ninja) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VORLO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C runtime, libgcc, libstdc++ and winpthreads go into each file, so that
# vorlo-host.exe and qoGPIBlink.dll run on a Windows PC that has none of
# mingw's DLLs.
set(VORLO_WINDOWS_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${VORLO_WINDOWS_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${VORLO_WINDOWS_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${VORLO_WINDOWS_STATIC_RUNTIME}")
