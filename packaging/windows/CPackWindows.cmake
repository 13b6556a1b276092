# The Windows build's package: tamblewick-<version>-win64.zip, made by `cpack` in the build folder. It unpacks
# to one folder holding the two programs (which need nothing but system DLLs), the README and the licence.
# Included from the top-level CMakeLists.txt before the programs' folders, so that their install(TARGETS)
# rules put the programs at the top of that folder rather than in bin/.
set(CMAKE_INSTALL_BINDIR .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tamblewick)
set(CPACK_PACKAGE_VENDOR "The Tamblewick project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read the source of a web page over plain HTTP")
set(CPACK_PACKAGE_FILE_NAME tamblewick-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The programs without their debug information (x86_64-w64-mingw32-strip).
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
