# The web build (the "web" preset, emscripten): the same core in WebAssembly, the page
# and its tests. Nothing native is built there.

# The web host, and the page's program: vespera.js and vespera.wasm. The show yields
# to the page only through vespera_page_next_frame (Asyncify's one import).
add_library(vespera_web STATIC src/platform/web/page.cpp src/platform/web/web_host.cpp)
target_link_libraries(vespera_web PUBLIC vespera_core vespera_speaker vespera_real_time_pace vespera_picture
                                  PRIVATE vespera_warnings)
set(page_dir "${CMAKE_CURRENT_SOURCE_DIR}/web")
add_executable(vespera_page src/web_main.cpp)
# The page's script in its parts, ahead of the runtime; page.js, which starts them, last;
# whole.js after the runtime, the mark that vespera.js came whole.
set(page_scripts drawing.js sound.js volume.js input.js scenes.js page.js)
list(TRANSFORM page_scripts PREPEND "${page_dir}/")
list(TRANSFORM page_scripts PREPEND "--pre-js=" OUTPUT_VARIABLE page_pre_js)
set_target_properties(vespera_page PROPERTIES OUTPUT_NAME vespera
                      LINK_DEPENDS "${page_scripts};${page_dir}/library.js;${page_dir}/whole.js")
target_link_libraries(vespera_page PRIVATE vespera_web vespera_driver vespera_screen_lines vespera_warnings)
target_link_options(vespera_page PRIVATE
  -sENVIRONMENT=web -sFILESYSTEM=0 -sMALLOC=emmalloc -sDYNAMIC_EXECUTION=0 -sTEXTDECODER=2
  -sASYNCIFY -sASYNCIFY_IMPORTS=[vespera_page_next_frame] -sASYNCIFY_STACK_SIZE=65536
  "-sEXPORTED_FUNCTIONS=[_web_run,_web_set_speed,_web_script_key,_web_key_count,_web_key_code,_web_key,_web_audio,_web_sound_lost,_web_music_ticks,_web_polls,_web_fit,_web_capture,_web_scene_count,_web_scene_name,_web_scene_number,_web_scene_label,_web_scene_starts,_web_set_start,_web_current_scene,_web_go_to_scene,_web_runs_begun]"
  -sEXPORTED_RUNTIME_METHODS=[ccall,UTF8ToString]
  "--js-library=${page_dir}/library.js" ${page_pre_js} "--post-js=${page_dir}/whole.js")
# The site: build-web/site/, what a static web server serves.
set(site_dir "${CMAKE_CURRENT_BINARY_DIR}/site")
add_custom_command(
  OUTPUT "${site_dir}/index.html" "${site_dir}/sw.js" "${site_dir}/vespera.js" "${site_dir}/vespera.wasm"
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${page_dir} -DBUILD_DIR=${CMAKE_CURRENT_BINARY_DIR} -DSITE_DIR=${site_dir}
          -P "${CMAKE_CURRENT_SOURCE_DIR}/tools/web_site.cmake"
  DEPENDS vespera_page "${CMAKE_CURRENT_SOURCE_DIR}/tools/web_site.cmake" "${page_dir}/index.html"
          "${page_dir}/sw.js" "${page_dir}/manifest.webmanifest" "${page_dir}/icon.svg" "${page_dir}/virtual.js"
          "${page_dir}/speaker.js"
  COMMENT "Putting the site together in ${site_dir}")
add_custom_target(vespera_site ALL DEPENDS "${site_dir}/index.html")

if(VESPERA_TESTS)
  # The native build whose screens and stills the web build must repeat.
  set(VESPERA_NATIVE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/build" CACHE PATH
      "The native build (vespera_exactness, vespera-render) the web build is compared with")
  add_test(NAME WasmExactness.SameScreensAsTheNativeBuild
           COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/web/exactness.sh" "${VESPERA_NATIVE_DIR}/vespera_exactness"
                   "$<TARGET_FILE:vespera_exactness>")
  # The page in Debian's headless Chromium, driven by puppeteer-core (npm ci in tests/web).
  add_test(NAME WebPage.InHeadlessChromium
           COMMAND node --test "${CMAKE_CURRENT_SOURCE_DIR}/tests/web/page.test.mjs")
  set_tests_properties(WebPage.InHeadlessChromium PROPERTIES TIMEOUT 300
                       ENVIRONMENT "VESPERA_SITE=${site_dir};VESPERA_NATIVE_DIR=${VESPERA_NATIVE_DIR}")
  # The same two files in Firefox ESR and in WebKit (MiniBrowser under WebKitWebDriver and
  # Xvfb), but for what each cannot do here (each such test says why it is skipped there).
  foreach(name_file_browser "InHeadlessFirefox;page;firefox" "TravelInHeadlessFirefox;travel;firefox"
                            "InWebKit;page;webkit" "TravelInWebKit;travel;webkit")
    list(GET name_file_browser 0 name)
    list(GET name_file_browser 1 file)
    list(GET name_file_browser 2 browser)
    add_test(NAME WebPage.${name} COMMAND node --test "${CMAKE_CURRENT_SOURCE_DIR}/tests/web/${file}.test.mjs")
    set_tests_properties(WebPage.${name} PROPERTIES TIMEOUT 300 ENVIRONMENT
                         "VESPERA_BROWSER=${browser};VESPERA_SITE=${site_dir};VESPERA_NATIVE_DIR=${VESPERA_NATIVE_DIR}")
  endforeach()
  # The exactness captures, the keyboard alone and the screen reader's text in each engine:
  # Chromium, Firefox ESR (puppeteer-core) and WebKit (WebKitWebDriver under Xvfb).
  foreach(engine chromium firefox webkit)
    add_test(NAME WebPage.In3Engines.${engine}
             COMMAND node --test "${CMAKE_CURRENT_SOURCE_DIR}/tests/web/engines.test.mjs")
    set_tests_properties(WebPage.In3Engines.${engine} PROPERTIES TIMEOUT 300 ENVIRONMENT
                         "VESPERA_ENGINE=${engine};VESPERA_SITE=${site_dir};VESPERA_NATIVE_DIR=${VESPERA_NATIVE_DIR}")
  endforeach()
  # ?start=SCENE, the scene keys, the scene list and the address.
  add_test(NAME WebPage.TravelInHeadlessChromium
           COMMAND node --test "${CMAKE_CURRENT_SOURCE_DIR}/tests/web/travel.test.mjs")
  set_tests_properties(WebPage.TravelInHeadlessChromium PROPERTIES TIMEOUT 300
                       ENVIRONMENT "VESPERA_SITE=${site_dir};VESPERA_NATIVE_DIR=${VESPERA_NATIVE_DIR}")
  # ?start=NAME's answer, over made-up names, in node without a browser.
  add_test(NAME WebPage.StartNamesRefusedInOneLine COMMAND node --test "${CMAKE_CURRENT_SOURCE_DIR}/tests/web/start_echo.test.mjs")
endif()
