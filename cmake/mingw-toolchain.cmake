# Cross build for Windows with the Debian mingw-w64 compilers (posix thread
# variant: the win32 variant has no std::thread). KELTO_WINDOWS_ARCH selects
# the target: x86_64 (default) or i686.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
#         -DKELTO_WINDOWS_ARCH=i686
#
# The programs are linked statically, so that each .exe imports only
# KERNEL32 and msvcrt; tests and tools run through wine.
set(KELTO_WINDOWS_ARCH "x86_64" CACHE STRING "Windows target: x86_64 or i686")
set_property(CACHE KELTO_WINDOWS_ARCH PROPERTY STRINGS x86_64 i686)
if(NOT KELTO_WINDOWS_ARCH MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "KELTO_WINDOWS_ARCH must be x86_64 or i686, not ${KELTO_WINDOWS_ARCH}")
endif()
# Try-compile projects see the same choice.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELTO_WINDOWS_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KELTO_WINDOWS_ARCH})
set(triplet ${KELTO_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# wine runs both kinds of .exe (the i686 ones need the wine32 package).
find_program(KELTO_WINE NAMES wine NO_CMAKE_FIND_ROOT_PATH)
if(KELTO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELTO_WINE})
endif()
