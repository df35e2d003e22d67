// The page's side of the show's imports (src/platform/web/page.hpp), handed on to the
// page's script (page.js).
mergeInto(LibraryManager.library, {
  vespera_page_clock_ms: function () {
    return vesperaPage.clock();
  },
  vespera_page_next_frame__deps: ['$Asyncify'],
  vespera_page_next_frame: function () {
    Asyncify.handleSleep(function (wakeUp) {
      vesperaPage.sleep(wakeUp);
    });
  },
  vespera_page_picture: function (rgba, width, height) {
    vesperaPage.picture(rgba, width, height);
  },
  vespera_page_checkpoint: function (kind, scene, poll) {
    vesperaPage.checkpoint(kind, scene, poll);
  },
  vespera_page_final_text: function (utf8, size) {
    vesperaPage.finalText(UTF8ToString(utf8, size));
  },
  vespera_page_said: function (utf8, size) {
    vesperaPage.said(UTF8ToString(utf8, size));
  },
  vespera_page_error_text: function (utf8, size) {
    vesperaPage.errorText(UTF8ToString(utf8, size));
  },
});
