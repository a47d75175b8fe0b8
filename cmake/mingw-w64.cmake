# Toolchain for 64-bit Windows with Debian's MinGW-w64 cross compiler. The cross build
# compiles against MinGW's own Windows and Direct3D 8 headers; the Linux stand-ins under
# platform/ are never on its include path.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KW_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix thread model gives the C++ standard library std::thread and std::mutex; the
# win32 model of this compiler version lacks them.
find_program(KW_MINGW_CXX NAMES ${KW_MINGW_TRIPLE}-g++-posix ${KW_MINGW_TRIPLE}-g++ REQUIRED)
find_program(KW_MINGW_CC NAMES ${KW_MINGW_TRIPLE}-gcc-posix ${KW_MINGW_TRIPLE}-gcc REQUIRED)
find_program(KW_MINGW_DLLTOOL NAMES ${KW_MINGW_TRIPLE}-dlltool REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KW_MINGW_TRIPLE}-windres)
set(CMAKE_C_COMPILER ${KW_MINGW_CC})
set(CMAKE_CXX_COMPILER ${KW_MINGW_CXX})

set(CMAKE_FIND_ROOT_PATH /usr/${KW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and libraries carry their own copy of the compiler's runtime, so they run on a
# Windows machine without MinGW's DLLs next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A DLL exports its own functions only, never the runtime's it carries (which would clash
# with the copy in each program or DLL that links it).
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "-static -Wl,--exclude-libs,libgcc.a:libgcc_eh.a:libstdc++.a:libwinpthread.a")
