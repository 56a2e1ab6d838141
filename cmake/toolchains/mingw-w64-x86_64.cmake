# Cross-build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model,
# which std::thread and std::jthread need with GCC 12).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTROW_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KESTROW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTROW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTROW_MINGW_TRIPLE}-windres)

# Libraries cross-built by scripts/build-mingw-deps; nothing from the host.
if(NOT KESTROW_MINGW_DEPS)
  set(KESTROW_MINGW_DEPS "$ENV{KESTROW_MINGW_DEPS}")
endif()
if(NOT KESTROW_MINGW_DEPS)
  set(KESTROW_MINGW_DEPS "${CMAKE_CURRENT_LIST_DIR}/../../build/mingw-deps/prefix")
endif()
get_filename_component(KESTROW_MINGW_DEPS "${KESTROW_MINGW_DEPS}" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/${KESTROW_MINGW_TRIPLE} ${KESTROW_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${KESTROW_MINGW_DEPS})

# pkg-config sees only the cross-built libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${KESTROW_MINGW_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Static runtime: the programs run from any folder without the compiler's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine.
find_program(KESTROW_WINE_PROGRAM NAMES wine64 wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROW_WINE_PROGRAM})
