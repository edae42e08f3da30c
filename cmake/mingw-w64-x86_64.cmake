# Cross-builds for 64-bit Windows with Debian's MinGW-w64, in its POSIX thread model (the one with
# std::thread and std::mutex). The libraries come from scripts/build-windows's cache folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOVANEL_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVANEL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVANEL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVANEL_MINGW_HOST}-windres)

if(NOT TOVANEL_WINDOWS_PREFIX)
  if(DEFINED ENV{TOVANEL_WINDOWS_CACHE})
    set(tovanel_cache "$ENV{TOVANEL_WINDOWS_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(tovanel_cache "$ENV{XDG_CACHE_HOME}/tovanel-windows")
  else()
    set(tovanel_cache "$ENV{HOME}/.cache/tovanel-windows")
  endif()
  set(TOVANEL_WINDOWS_PREFIX "${tovanel_cache}/${TOVANEL_MINGW_HOST}" CACHE PATH
    "The Windows libraries built by scripts/build-windows")
endif()
# The compiler checks run in their own projects: they need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOVANEL_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${TOVANEL_WINDOWS_PREFIX}" /usr/${TOVANEL_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only, and the compiler's own runtime linked in: a program needs no DLL beside it.
# (Windows' platform files put the DLLs' import libraries first again: the searches name the archives.)
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Programs run under wine in a prefix of their own, quietly; the test discovery and ctest use it.
find_program(TOVANEL_WINE wine)
if(TOVANEL_WINE)
  get_filename_component(tovanel_wine_prefix "${TOVANEL_WINDOWS_PREFIX}/../wine" ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${tovanel_wine_prefix} WINEDEBUG=-all ${TOVANEL_WINE})
endif()
