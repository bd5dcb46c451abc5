# Cross-compiling for 64-bit Windows with Debian's mingw-w64, posix thread
# model (the win32 model has no std::thread or std::mutex). Used by
# tools/windows/build.sh:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DQUORVANEL_OPENMPT_PREFIX=<prefix printed by tools/windows/setup.sh>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_AR ${mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# The Windows libraries: the compiler's own, and libopenmpt from the setup.
set(QUORVANEL_OPENMPT_PREFIX "" CACHE PATH "libopenmpt built for Windows by tools/windows/setup.sh")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${QUORVANEL_OPENMPT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config finds only the Windows libraries, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${QUORVANEL_OPENMPT_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# One .exe that needs no DLL beside it: the C and C++ runtimes and winpthread
# linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under wine when the build has to run one.
find_program(QUORVANEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QUORVANEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANEL_WINE})
endif()
