// Part of rockfall.js (--js-library): the calls the game makes into the page, through the
// Module hooks the page sets (platform/web/page/rockfall-page.js). A missing hook is a no-op, so
// the module also runs without the page (under Node.js).
mergeInto(LibraryManager.library, {
  rockfall_page_ready: function () {
    if (Module['onRockfallReady']) Module['onRockfallReady']();
  },
  rockfall_page_ended: function (code) {
    if (Module['onRockfallEnded']) Module['onRockfallEnded'](code);
  },
  rockfall_page_watch_replay: function (path) {
    return Module['rockfallWatchReplay'] ? (Module['rockfallWatchReplay'](UTF8ToString(path)) ? 1 : 0)
                                         : 0;
  },
});
