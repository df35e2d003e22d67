// The last lines of vespera.js (emscripten's --post-js): index.html takes their mark as
// the script having come whole; one cut short never gets here.
vesperaPage.whole = true;
