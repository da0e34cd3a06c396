# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model:
# the win32 model of GCC 12 has no std::thread).
#
# Qt: the folder of a Qt 6 built for mingw-w64, from the cache variable or the
# environment variable CALLBACKSETUP_QT_MINGW; scripts/test-windows.sh unpacks
# one into the build folder and points the variable at it. moc, rcc and uic
# come from the host's Qt 6 of the same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CALLBACKSETUP_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CALLBACKSETUP_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CALLBACKSETUP_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CALLBACKSETUP_MINGW_TRIPLET}-windres)

if(NOT CALLBACKSETUP_QT_MINGW AND DEFINED ENV{CALLBACKSETUP_QT_MINGW})
  set(CALLBACKSETUP_QT_MINGW "$ENV{CALLBACKSETUP_QT_MINGW}")
endif()
if(NOT CALLBACKSETUP_QT_MINGW OR NOT EXISTS "${CALLBACKSETUP_QT_MINGW}/lib/cmake/Qt6")
  message(FATAL_ERROR "CALLBACKSETUP_QT_MINGW must name the folder of a Qt 6 for mingw-w64 "
                      "(the one holding lib/cmake/Qt6); got '${CALLBACKSETUP_QT_MINGW}'")
endif()
# Kept for later runs of CMake; try-compile projects read it from the environment.
set(CALLBACKSETUP_QT_MINGW "${CALLBACKSETUP_QT_MINGW}" CACHE PATH "Qt 6 for mingw-w64")
set(ENV{CALLBACKSETUP_QT_MINGW} "${CALLBACKSETUP_QT_MINGW}")

set(CMAKE_FIND_ROOT_PATH /usr/${CALLBACKSETUP_MINGW_TRIPLET} "${CALLBACKSETUP_QT_MINGW}")
set(CMAKE_PREFIX_PATH "${CALLBACKSETUP_QT_MINGW}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QT_HOST_PATH /usr CACHE PATH "Prefix of the host Qt 6 that supplies moc, rcc and uic")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
    "CMake package folder of the host Qt 6")

# Release at -O2: next to -O3 it compiles faster, and the tool is not compute-bound.
set(CMAKE_C_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
