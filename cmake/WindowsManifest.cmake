# The application manifests of the Windows build's two programs, written into the build tree from
# cmake/program.manifest.in: TAMBLEWICK_WINDOW_MANIFEST (tamblewick.exe's, which the window tests carry as
# well, so that they run with the same controls, version and resolution handling) and
# TAMBLEWICK_FETCH_MANIFEST (tamblewick-fetch.exe's). Each program's .rc embeds its file as resource 1 of type
# RT_MANIFEST.
function(tamblewick_write_manifest output file_name name description)
  set(TAMBLEWICK_MANIFEST_FILE_NAME ${file_name})
  set(TAMBLEWICK_MANIFEST_NAME ${name})
  set(TAMBLEWICK_MANIFEST_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.manifest.in ${output} @ONLY)
endfunction()

set(TAMBLEWICK_WINDOW_MANIFEST ${CMAKE_BINARY_DIR}/manifests/tamblewick.exe.manifest)
set(TAMBLEWICK_FETCH_MANIFEST ${CMAKE_BINARY_DIR}/manifests/tamblewick-fetch.exe.manifest)
tamblewick_write_manifest(${TAMBLEWICK_WINDOW_MANIFEST} tamblewick.exe org.example.tamblewick "Tamblewick")
tamblewick_write_manifest(${TAMBLEWICK_FETCH_MANIFEST} tamblewick-fetch.exe org.example.tamblewick-fetch
                          "Tamblewick's fetch engine on the command line")
