# Cross-builds for 64-bit Windows with Debian's MinGW-w64, the variant
# whose C++ runtime has std::thread (posix threads). Windows' own libraries
# and what cmake/windows-deps.sh built (HUECAP_WINDOWS_DEPS) are searched
# for the target; programs are the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT HUECAP_WINDOWS_DEPS AND DEFINED ENV{HUECAP_WINDOWS_DEPS})
  set(HUECAP_WINDOWS_DEPS "$ENV{HUECAP_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${HUECAP_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
