# The fixed version record (the VS_FIXEDFILEINFO layout) that every program of
# the project carries, filled from the project version. Linux builds carry it
# in an ELF section that the reader in src/platform finds by name; Windows
# builds carry a real VERSIONINFO resource, compiled from a generated .rc.

set(KESTROW_VERSION_SECTION ".kestrow_version")

function(_kestrow_version_word out high low)
  if(NOT high)
    set(high 0)
  endif()
  if(NOT low)
    set(low 0)
  endif()
  math(EXPR word "(${high} << 16) | ${low}" OUTPUT_FORMAT HEXADECIMAL)
  set(${out} ${word} PARENT_SCOPE)
endfunction()

# The VERSIONINFO resource of one Windows executable; extra_rc (optional) is
# appended (the launcher's icon).
function(_kestrow_add_version_resource target)
  set(name ${target})
  set(v ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK})
  set(file ${CMAKE_BINARY_DIR}/generated/${target}_version.rc)
  file(CONFIGURE OUTPUT ${file} CONTENT [[
// Generated from the project version @PROJECT_VERSION@; do not edit.
#include <winver.h>

VS_VERSION_INFO VERSIONINFO
  FILEVERSION @v@
  PRODUCTVERSION @v@
  FILEFLAGSMASK 0x3FL
  FILEFLAGS 0x0L
  FILEOS VOS_NT_WINDOWS32
  FILETYPE VFT_APP
  FILESUBTYPE VFT2_UNKNOWN
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "Kestrow"
      VALUE "FileDescription", "@name@"
      VALUE "FileVersion", "@PROJECT_VERSION@"
      VALUE "InternalName", "@name@"
      VALUE "OriginalFilename", "@name@.exe"
      VALUE "ProductName", "Kestrow Launcher"
      VALUE "ProductVersion", "@PROJECT_VERSION@"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
]] @ONLY)
  target_sources(${target} PRIVATE ${file})
endfunction()

# kestrow_add_version_record(<target>): adds the record to an executable.
function(kestrow_add_version_record target)
  if(WIN32)
    _kestrow_add_version_resource(${target})
    return()
  endif()
  _kestrow_version_word(ms "${PROJECT_VERSION_MAJOR}" "${PROJECT_VERSION_MINOR}")
  _kestrow_version_word(ls "${PROJECT_VERSION_PATCH}" "${PROJECT_VERSION_TWEAK}")
  set(file ${CMAKE_BINARY_DIR}/generated/kestrow_version_record.cpp)
  # Rewritten only when the content changes, so builds stay incremental.
  file(CONFIGURE OUTPUT ${file} CONTENT [[
// Generated from the project version @PROJECT_VERSION@; do not edit.
#include <cstdint>

// Signature, structure version, file version, product version, flags mask,
// flags, OS, type (application), subtype, date.
extern "C" const std::uint32_t kestrow_version_record[13]
    __attribute__((section("@KESTROW_VERSION_SECTION@"), used)) = {
        0xFEEF04BDu, 0x00010000u, @ms@u, @ls@u, @ms@u, @ls@u,
        0x3Fu, 0u, 0u, 1u, 0u, 0u, 0u};
]] @ONLY)
  target_sources(${target} PRIVATE ${file})
endfunction()

# kestrow_executable(<name> SOURCES ... [DEPS ...]): a program of the project,
# with the version record. Use it for every executable we ship.
function(kestrow_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kestrow_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  kestrow_add_version_record(${name})
endfunction()
