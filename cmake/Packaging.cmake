# The Debian package: `cpack -G DEB` in a Release build (scripts/package.sh)
# makes dist/callbacksetup_<version>_<arch>.deb with the three programs in
# /usr/bin, their manual pages, menu entries and icons, the copyright file
# and the changelog.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake)

set(CALLBACKSETUP_PACKAGE_MAINTAINER "CallbackSetup developers <callbacksetup@example.com>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

# The version lives in project(); the changelog's newest entry must be that version.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md newest_heading REGEX "^## " LIMIT_COUNT 1)
if(NOT newest_heading MATCHES "^## ${PROJECT_VERSION} ")
  message(FATAL_ERROR "CHANGELOG.md begins with '${newest_heading}', "
                      "not with version ${PROJECT_VERSION} of project()")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# Debian wants the changelog and the manual pages compressed at the highest
# level and without a time stamp (gzip -9n), so builds of the same source
# give the same package.
set(debian_doc ${CMAKE_CURRENT_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${debian_doc})
write_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${debian_doc}/changelog
                       callbacksetup "${CALLBACKSETUP_PACKAGE_MAINTAINER}")
execute_process(COMMAND gzip -9nf ${debian_doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${debian_doc}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/callbacksetup)
# The installers' guide as one page, where the site window's 帮助 finds it.
find_program(CALLBACKSETUP_CMARK_GFM cmark-gfm)
find_package(Python3 COMPONENTS Interpreter)
if(CALLBACKSETUP_CMARK_GFM AND Python3_Interpreter_FOUND)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/guide-zh-CN.md)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/render-guide.py
                          ${PROJECT_SOURCE_DIR}/docs/guide-zh-CN.md ${debian_doc}/guide-zh-CN.html
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${debian_doc}/guide-zh-CN.html DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/callbacksetup)
else()
  message(STATUS "cmark-gfm or python3 missing: the package goes without the guide's page")
endif()
foreach(page CallbackSetup.1 CallbackSetupSite.1 callbacksetup-cli.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page})
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/man/${page}
                  OUTPUT_FILE ${debian_doc}/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${debian_doc}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME callbacksetup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CALLBACKSETUP_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The windows' texts are Chinese and name these faces first (app/TForm1Layout.cpp).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "callback addresses of face-recognition access terminals")
# CPack puts the summary first and indents every line of the long description;
# an empty line becomes the paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sends the callback-URL settings (heartbeat, task, photo, event, QR-code,
recognition and portrait-capture callbacks, and the password) to
face-recognition access terminals on a local network over HTTP.

CallbackSetup is the window for one terminal, CallbackSetupSite the window
for a whole building, and callbacksetup-cli the command line for a list of
terminals: find them, send the settings, retry the ones that failed, and
check that the callbacks arrive.")
include(CPack)
