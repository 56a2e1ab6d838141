# Debian packages (`cmake --build --preset release --target package`): the
# service and terminal tools in one, the windowed launcher in another, each
# with the libraries it links against declared by dpkg-shlibdeps.
if(WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
include(GNUInstallDirs)

set(kestrow_tools kestrow-publish kestrow-serve kestrow-updater)
foreach(tool IN LISTS kestrow_tools)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
set(CPACK_COMPONENTS_ALL tools)
if(TARGET kestrow-launcher)
  install(TARGETS kestrow-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT launcher)
  list(APPEND CPACK_COMPONENTS_ALL launcher)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrow)
set(CPACK_PACKAGE_VENDOR "Kestrow Launcher developers")
set(CPACK_PACKAGE_CONTACT "Kestrow Launcher developers <kestrow@localhost>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Launcher and updater for an online game's client")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # name_version_arch.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kestrow-tools)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "kestrow-publish writes what a game service serves, kestrow-serve serves a\n directory for tests, kestrow-updater updates a game directory without a window.")
set(CPACK_DEBIAN_LAUNCHER_PACKAGE_NAME kestrow-launcher)
set(CPACK_DEBIAN_LAUNCHER_DESCRIPTION
    "The windowed launcher and updater of a game's client directory (Qt 6).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
