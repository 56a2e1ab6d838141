# Shared build settings and the helpers every module and test uses.

add_library(kestrow_warnings INTERFACE)
if(MSVC)
  # Sources are UTF-8; standard conformance as GCC and Clang hold us to.
  target_compile_options(kestrow_warnings INTERFACE /W4 /permissive- /utf-8 /Zc:__cplusplus)
else()
  target_compile_options(kestrow_warnings INTERFACE -Wall -Wextra -Wpedantic)
endif()
# GCC 12 reports overlaps that cannot happen inside std::string's operator+ once
# it inlines at -O3 (GCC bug 105651); the warning is worthless there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kestrow_warnings INTERFACE -Wno-restrict)
endif()
# Windows: the UTF-16 API everywhere, no min/max macros, Windows 7 and later;
# windows.h without the old winsock.h, so winsock2.h may come in any order.
if(WIN32)
  add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601
                          WINVER=0x0601)
endif()
if(KESTROW_WERROR)
  target_compile_options(kestrow_warnings INTERFACE $<IF:$<BOOL:${MSVC}>,/WX,-Werror>)
endif()

# kestrow_module(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Defines the static library kestrow_<name> (alias kestrow::<name>); headers are
# included as "<name>/header.h" from src/.
function(kestrow_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(kestrow_${name} STATIC ${ARG_SOURCES})
  add_library(kestrow::${name} ALIAS kestrow_${name})
  target_include_directories(kestrow_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kestrow_${name} PUBLIC ${ARG_DEPS} PRIVATE kestrow_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# kestrow_test(<name> [WINDOWS] SOURCES ... [POSIX_ONLY ...] [WIN32_ONLY ...] [DEPS ...]
#              [LABELS ...] [RESOURCE_LOCK ...])
# A GoogleTest executable whose cases are registered with CTest one by one.
# RESOURCE_LOCK names what its cases must not share with another test running
# at the same time (CTest runs no two holders of one name together).
# POSIX_ONLY sources test the POSIX stand-ins (permission bits, signals,
# rlimits, /proc, iconv) and are left out of the Windows build; WIN32_ONLY
# sources are what only Windows has (window handles, the desktop's requests).
# WINDOWS: the cases show windows; on Windows (one desktop, where showing a
# window activates it) they run one at a time.
function(kestrow_test name)
  cmake_parse_arguments(ARG "WINDOWS" "" "SOURCES;POSIX_ONLY;WIN32_ONLY;DEPS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(WIN32)
    list(APPEND ARG_SOURCES ${ARG_WIN32_ONLY})
  else()
    list(APPEND ARG_SOURCES ${ARG_POSIX_ONLY})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                        kestrow_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(props TIMEOUT 600)
  set(locks ${ARG_RESOURCE_LOCK})
  if(ARG_WINDOWS AND WIN32)
    list(APPEND locks desktop)
    # Static Qt: the platform plugin is linked in, from the target's own folder.
    if(COMMAND kestrow_qt_static_plugins)
      kestrow_qt_static_plugins(${name})
    endif()
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  list(LENGTH locks lock_count)
  if(lock_count GREATER 1)
    # The discovered tests' properties pass through a generated script that
    # would split a list: one lock per program.
    message(FATAL_ERROR "kestrow_test(${name}): one resource lock at most, not ${locks}")
  elseif(lock_count EQUAL 1)
    list(APPEND props RESOURCE_LOCK ${locks})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
endfunction()

include(KestrowVersion)

# Adds every direct subfolder of the current source folder that has a CMakeLists.txt.
function(kestrow_add_subdirectories)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS dirs)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
