# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, as
# Qt 6 needs them). Used for the tool chain's Qt and curl and for the program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SIGILLA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SIGILLA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SIGILLA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SIGILLA_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SIGILLA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# BOTH: the cross-built Qt and curl live outside the MinGW root.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
