# The Windows build's packages, made by `cpack` in the build folder: tamblewick-<version>-win64.zip, which
# unpacks to one folder holding the two programs (which need nothing but system DLLs), the README and the
# licence; and tamblewick-<version>-win64-setup.exe, which installs the same four files for the current user
# (NSIS.template.in says what it writes and why).
# Included from the top-level CMakeLists.txt before the programs' folders, so that their install(TARGETS)
# rules put the programs at the top of that folder rather than in bin/.
set(CMAKE_INSTALL_BINDIR .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP NSIS64)
set(CPACK_PACKAGE_NAME tamblewick)
set(CPACK_PACKAGE_VENDOR "The Tamblewick project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read the source of a web page over plain HTTP")
set(CPACK_PACKAGE_FILE_NAME tamblewick-${PROJECT_VERSION}-win64)
# CPackWindowsOptions.cmake adds "-setup" to the setup program's name and keeps the ZIP's top folder.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackWindowsOptions.cmake)
# The programs without their debug information (x86_64-w64-mingw32-strip).
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# The setup program: our own NSIS.template.in (in this folder) in place of CPack's.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
# One name everywhere: the folder, the Start menu shortcut, the Uninstall key and "Apps & features". The
# key has no version in it, so that a newer setup updates the installed copy instead of adding a second one.
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tamblewick)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tamblewick)
set(CPACK_NSIS_PACKAGE_NAME Tamblewick)
set(CPACK_NSIS_DISPLAY_NAME Tamblewick)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/packaging/icons/tamblewick.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/packaging/icons/tamblewick.ico)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The setup program's version information, as tamblewick.exe's (cmake/WindowsVersion.cmake).
set(CPACK_TAMBLEWICK_VERSION_QUAD ${TAMBLEWICK_VERSION_QUAD})
set(CPACK_TAMBLEWICK_COPYRIGHT ${TAMBLEWICK_COPYRIGHT})
include(CPack)
