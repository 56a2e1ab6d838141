# Fails unless EXE imports only DLLs every Windows has in its system folder:
# the launcher must run as one file, without Qt, compiler or library DLLs
# beside it. Run with -DEXE=... -DOBJDUMP=...
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${EXE}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(system_dlls advapi32 authz bcrypt comctl32 comdlg32 crypt32 d3d9 d3d11 dnsapi dwmapi dxgi gdi32
    imm32 iphlpapi kernel32 mpr msvcrt netapi32 normaliz ntdll ole32 oleaut32 secur32 setupapi
    shcore shell32 shlwapi user32 userenv uxtheme version winmm winspool.drv wldap32 ws2_32
    wtsapi32)
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "DLL Name: *" "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  string(REGEX REPLACE "\\.dll$" "" lower "${lower}")
  list(APPEND names ${name})
  if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${EXE} imports ${name}, which is not a Windows system DLL")
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "no import table found in ${EXE}")
endif()
# The version record and the icon are resources of the file itself.
if(NOT dump MATCHES "The \\.rsrc Resource Directory section")
  message(FATAL_ERROR "${EXE} has no resources (version record, icon)")
endif()
list(JOIN names " " joined)
message(STATUS "imports: ${joined}")
