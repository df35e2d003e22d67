# cmake -DPAGE_DIR=... -DBUILD_DIR=... -DSITE_DIR=... -P web_site.cmake
# Puts the site together: the page's files, the program's .js and .wasm, and the service
# worker with a cache name made from the files, so that a new build replaces the old.
file(MAKE_DIRECTORY "${SITE_DIR}")
set(version_input "")
foreach(f index.html icon.svg manifest.webmanifest virtual.js speaker.js)
  configure_file("${PAGE_DIR}/${f}" "${SITE_DIR}/${f}" COPYONLY)
endforeach()
foreach(f vespera.js vespera.wasm)
  configure_file("${BUILD_DIR}/${f}" "${SITE_DIR}/${f}" COPYONLY)
endforeach()
foreach(f index.html icon.svg manifest.webmanifest virtual.js speaker.js vespera.js vespera.wasm)
  file(SHA256 "${SITE_DIR}/${f}" sum)
  string(APPEND version_input "${sum}")
endforeach()
string(SHA256 site_version "${version_input}")
string(SUBSTRING "${site_version}" 0 16 SITE_VERSION)
configure_file("${PAGE_DIR}/sw.js" "${SITE_DIR}/sw.js" @ONLY)
