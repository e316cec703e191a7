# Cross-compiling for 64-bit Windows with the distribution's mingw-w64 (the
# POSIX-threads flavour, which std::thread needs). Libraries built for the
# target by scripts/setup_windows_deps.sh live in .deps/mingw64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

get_filename_component(veld_mingw_prefix "${CMAKE_CURRENT_LIST_DIR}/../.deps/mingw64" ABSOLUTE)
set(VELD_MINGW_PREFIX "${veld_mingw_prefix}" CACHE PATH "Target libraries for the Windows build")
# Our own prefix first, so its static libraries win over anything the
# distribution's mingw-w64 packages put under /usr/${triple}.
set(CMAKE_FIND_ROOT_PATH "${VELD_MINGW_PREFIX}" /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg_check_modules runs the build machine's pkg-config; without this it would
# hand back the Linux .pc files from /usr/lib.
set(ENV{PKG_CONFIG_LIBDIR} "${VELD_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Tests and tools run through wine, their output through files (see the
# script).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine_run.sh" CACHE STRING "")
