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
      restorePending();
      watchWrites();
    }
    removeRunDependency('rockfall-data');
  });

  // A page going away (a reload, a closed tab) cannot finish a sync: IndexedDB answers only
  // after this JavaScript turn, and none follows. What the data directory holds then is also
  // kept in localStorage, which writes at once; the next start puts it back over what
  // IndexedDB had, and the next sync that began after it makes it unneeded. Only small files
  // go there (the preferences, consent, the game service's files): a best-run recording set in
  // the last moment may be lost.
  var PENDING = 'rockfall-pending-data';
  var PENDING_MAX_FILE = 256 * 1024, PENDING_MAX_ALL = 1024 * 1024;
  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  function fromBase64(text) {
    var raw = atob(text), bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  function stashPending() {
    try {
      var files = {}, total = 0;
      (function walk(dir) {
        FS.readdir(dir).forEach(function (name) {
          if (name === '.' || name === '..') return;
          var path = dir + '/' + name, st = FS.stat(path);
          if (FS.isDir(st.mode)) return walk(path);
          if (!FS.isFile(st.mode) || st.size > PENDING_MAX_FILE || total + st.size > PENDING_MAX_ALL) return;
          total += st.size;
          files[path] = toBase64(FS.readFile(path));
        });
      })(ROCKFALL_DATA_DIR);
      localStorage.setItem(PENDING, JSON.stringify({ time: Date.now(), files: files }));
    } catch (e) {
      err('rockfall: cannot keep the data in localStorage as the page goes: ' + (e.message || e));
    }
  }
  function readPending() {
    try {
      return JSON.parse(localStorage.getItem(PENDING) || 'null');
    } catch (e) {
      return null;
    }
  }
  function restorePending() {
    var pending = readPending();
    if (!pending || typeof pending.files !== 'object') return;
    Object.keys(pending.files).forEach(function (path) {
      if (!inData(path) || path.indexOf('/../') >= 0) return;
      try {
        FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
        FS.writeFile(path, fromBase64(String(pending.files[path])));
      } catch (e) {
        err('rockfall: cannot put back ' + path + ': ' + (e.message || e));
      }
    });
    writeBack();
  }
  function dropPendingOlderThan(time) {
    var pending = readPending();
    if (pending && !(pending.time > time)) {
      try { localStorage.removeItem(PENDING); } catch (e) {}
    }
  }
  Module['rockfallStashData'] = stashPending;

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
    var began = Date.now();
    FS.syncfs(false, function (e) {
      syncing = false;
      if (!e) dropPendingOlderThan(began);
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
