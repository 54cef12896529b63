// Part of rockfall.js (--pre-js): the game's data directory in the page, kept in IndexedDB.
//
// The directory is mounted before main and filled from IndexedDB; after every write that puts
// a file in place there (the atomic saves rename a finished temporary file; other writers close
// theirs), the directory is written back to IndexedDB, one sync at a time. Where IndexedDB is
// refused (some private windows) or missing (Node.js), the game plays on in memory and the page
// is told once (Module.onRockfallStorage(false, why)).
//
// Under Node.js (rockfall-node.cjs) the caller's working directory is mounted at /host and is
// the game's: relative paths given on the command line (a --replay file) reach the host's files.

var ROCKFALL_DATA_DIR = '/rockfall';

var rockfallOnNode = typeof process === 'object' && typeof require === 'function' &&
                     typeof window !== 'object';
// Under Node.js the command line is the game's (emscripten takes Module.arguments over it).
Module['arguments'] = ['--data-dir', ROCKFALL_DATA_DIR].concat(
    rockfallOnNode ? process.argv.slice(2) : (Module['arguments'] || []));
Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function rockfallMountData() {
  FS.mkdir(ROCKFALL_DATA_DIR);
  if (rockfallOnNode) {
    FS.mkdir('/host');
    FS.mount(NODEFS, { root: globalThis.rockfallHostDir || process.cwd() }, '/host');
    FS.chdir('/host');
    return;  // Node.js: the data directory stays in memory
  }
  var told = false;
  function storage(persistent, why) {
    if (told) return;
    told = true;
    Module['rockfallPersistent'] = persistent;
    if (!persistent) err('rockfall: progress will not be kept: ' + why);
    if (Module['onRockfallStorage']) Module['onRockfallStorage'](persistent, why);
  }
  try {
    if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('no IndexedDB');
    FS.mount(IDBFS, {}, ROCKFALL_DATA_DIR);
  } catch (e) {
    storage(false, String(e && e.message || e));
    return;
  }
  addRunDependency('rockfall-data');
  FS.syncfs(true, function (e) {
    if (e) {
      // The store cannot be read: play on in memory, writing nothing back.
      FS.unmount(ROCKFALL_DATA_DIR);
      storage(false, String(e && e.message || e));
    } else {
      storage(true, '');
      watchWrites();
    }
    removeRunDependency('rockfall-data');
  });

  // One sync at a time, started after the JavaScript turn that wrote: a save writes its
  // temporary file and renames it within one call, so the sync never sees it half done. A sync
  // that fails (a file went away while it ran) is tried again a little later.
  var syncing = false, queued = false, failures = 0;
  function writeBack() {
    if (queued) return;
    queued = true;
    setTimeout(startSync, 0);
  }
  function startSync() {
    queued = false;
    if (syncing) {
      writeBackAfter = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function (e) {
      syncing = false;
      if (e) {
        if (++failures <= 3) {
          setTimeout(writeBack, 250 * failures);
          return;
        }
        err('rockfall: cannot write the saved data to IndexedDB: ' + (e.message || e));
      }
      failures = 0;
      if (Module['onRockfallSynced']) Module['onRockfallSynced'](!e);
      if (writeBackAfter) {
        writeBackAfter = false;
        writeBack();
      }
    });
  }
  var writeBackAfter = false;
  Module['rockfallWriteBack'] = writeBack;

  function inData(path) {
    return typeof path === 'string' &&
           (path === ROCKFALL_DATA_DIR || path.indexOf(ROCKFALL_DATA_DIR + '/') === 0);
  }
  function watchWrites() {
    var rename = FS.rename, close = FS.close, unlink = FS.unlink;
    FS.rename = function (from, to) {
      var r = rename.apply(this, arguments);
      if (inData(FS.absolutePath ? FS.absolutePath(to) : to)) writeBack();
      return r;
    };
    FS.unlink = function (path) {
      var r = unlink.apply(this, arguments);
      if (inData(FS.absolutePath ? FS.absolutePath(path) : path)) writeBack();
      return r;
    };
    FS.close = function (stream) {
      var wrote = stream && (stream.flags & 3) !== 0 && inData(stream.path);
      var r = close.apply(this, arguments);
      if (wrote) writeBack();
      return r;
    };
  }
});
