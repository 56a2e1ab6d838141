# The static Qt of the Windows build (scripts/build-mingw-qt), found beside the
# cross-built libraries; its code generators (moc, rcc, uic) are the host's
# own Qt tools of the same version.
set(KESTROW_MINGW_QT "" CACHE PATH "Install prefix of the cross-built static Qt")
set(KESTROW_QT_HOST_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH
    "CMake folder of the host's Qt tools")
if(NOT KESTROW_MINGW_QT)
  message(FATAL_ERROR "KESTROW_BUILD_GUI on Windows needs KESTROW_MINGW_QT "
                      "(scripts/build-mingw-qt builds it; scripts/test windows links it)")
endif()
get_filename_component(_kestrow_qt "${KESTROW_MINGW_QT}" REALPATH)
if(NOT EXISTS "${_kestrow_qt}/lib/cmake/Qt6/Qt6Config.cmake")
  message(FATAL_ERROR "No Qt 6 in ${KESTROW_MINGW_QT}: run scripts/build-mingw-qt")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${_kestrow_qt}")
list(APPEND CMAKE_PREFIX_PATH "${_kestrow_qt}")
set(QT_HOST_PATH "/usr" CACHE PATH "Host Qt for the code generators")
set(QT_HOST_PATH_CMAKE_DIR "${KESTROW_QT_HOST_CMAKE_DIR}" CACHE PATH "")

# kestrow_qt_static_plugins(<target>): the plugins a static Qt program must
# link itself: the Windows platform plugin (the only one that shows windows
# here; Qt's offscreen platform needs FreeType, which this Qt leaves out).
function(kestrow_qt_static_plugins target)
  qt_import_plugins(${target} INCLUDE Qt6::QWindowsIntegrationPlugin)
endfunction()
