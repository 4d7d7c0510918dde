# The AppStream metainfo, made from its template. The project's public
# address is given by whoever publishes the package (RS_PROJECT_URL, say
# https://reading.example.org): the metainfo then names it as the home
# page, and the screenshots of packaging/screenshots (which the window's
# end-to-end test makes, in build/screenshots) as published under it, at
# ADDRESS/screenshots/. Without an address it names neither, and software
# centres show the game without pictures.
#
#   rs_write_metainfo(TEMPLATE OUTPUT URL)
# or as a script:
#   cmake -DTEMPLATE=... -DOUTPUT=... -DURL=... -P Metainfo.cmake
function(rs_write_metainfo template output url)
  set(RS_METAINFO_LINKS "")
  if(NOT url STREQUAL "")
    if(NOT url MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
      message(FATAL_ERROR "RS_PROJECT_URL must be a plain https:// address, not '${url}'")
    endif()
    string(REGEX REPLACE "/$" "" url "${url}")
    set(shots
        "menu.png|The main menu"
        "sentence.png|A sentence to read, shown for as long as the reading speed allows"
        "choices.png|The sentence to find again among four look-alikes")
    string(APPEND RS_METAINFO_LINKS "\n  <url type=\"homepage\">${url}</url>\n  <screenshots>")
    set(kind " type=\"default\"")
    foreach(shot IN LISTS shots)
      string(REPLACE "|" ";" parts "${shot}")
      list(GET parts 0 file)
      list(GET parts 1 caption)
      string(APPEND RS_METAINFO_LINKS "\n    <screenshot${kind}>\n      <caption>${caption}</caption>\n"
             "      <image type=\"source\" width=\"640\" height=\"400\">${url}/screenshots/${file}</image>\n"
             "    </screenshot>")
      set(kind "")
    endforeach()
    string(APPEND RS_METAINFO_LINKS "\n  </screenshots>")
  endif()
  configure_file("${template}" "${output}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  rs_write_metainfo("${TEMPLATE}" "${OUTPUT}" "${URL}")
endif()
