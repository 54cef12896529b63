// The page around the game: it downloads the module with a loading bar, keeps the canvas at
// 16:9 in the window (sharp at the device pixel ratio: SDL sizes the drawing buffer), turns the
// URL's parameters into the game's command line, starts sound on the first tap or key (browsers
// hold it until then) and stops it while the page is hidden, asks for a turned phone, offers
// full screen, saves when the page goes away, and opens the best run in a tab of its own.
//
// URL parameters: ?autoplay=1 (the game plays itself), ?seed=N, ?mute=1, ?fps=30|60,
// ?replay=URL (watch a recording made by the desktop game or by this page).
(function () {
  'use strict';

  var params = new URLSearchParams(location.search);
  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var loadingFill = document.getElementById('loading-fill');
  var loadingText = document.getElementById('loading-text');
  var notice = document.getElementById('notice');
  var fullscreenButton = document.getElementById('fullscreen');
  var REPLAY_FILE = '/watch.rfreplay';

  function showNotice(text, seconds) {
    notice.textContent = text;
    notice.hidden = false;
    clearTimeout(showNotice.timer);
    if (seconds) showNotice.timer = setTimeout(function () { notice.hidden = true; }, seconds * 1000);
  }

  function fail(text) {
    loading.classList.remove('done');
    loading.classList.add('failed');
    loadingText.textContent = text;
    console.error('rockfall: ' + text);
  }

  // --- the command line -----------------------------------------------------------------------
  function on(name) {
    var v = params.get(name);
    return v !== null && v !== '0' && v !== 'false';
  }
  var args = [];
  var problems = [];
  if (on('autoplay')) args.push('--autoplay');
  if (on('mute')) args.push('--mute');
  if (params.has('seed')) {
    if (/^[0-9]{1,19}$/.test(params.get('seed'))) args.push('--seed', params.get('seed'));
    else problems.push('seed must be a whole number');
  }
  if (params.has('fps')) {
    if (params.get('fps') === '30' || params.get('fps') === '60') args.push('--fps', params.get('fps'));
    else problems.push('fps must be 30 or 60');
  }
  var replayUrl = params.get('replay');
  if (replayUrl) args.push('--replay', REPLAY_FILE);
  if (problems.length) showNotice('Ignored: ' + problems.join('; ') + '.', 8);

  // --- the canvas: 16:9, letterboxed by the black page ---------------------------------------
  var portraitPhone = false;
  var touchDevice = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
  function layout() {
    var w = window.innerWidth, h = window.innerHeight;
    var cw = w, ch = Math.floor(w * 9 / 16);
    if (ch > h) {
      ch = h;
      cw = Math.floor(h * 16 / 9);
    }
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    var portrait = touchDevice && h > w;
    if (portrait !== portraitPhone) {
      portraitPhone = portrait;
      document.body.classList.toggle('portrait-phone', portrait);
      // Covered by the overlay, the game is as good as in the background: a run pauses.
      if (window.Module && Module.calledRun && Module._rockfall_page_covered)
        Module._rockfall_page_covered(portrait ? 1 : 0);
    }
  }
  // Registered before the module's own handler, so SDL reads the new size.
  window.addEventListener('resize', layout);
  layout();

  // No long-press menu, and no page gestures on the game.
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  document.addEventListener('gesturestart', function (e) { e.preventDefault(); });
  document.addEventListener('touchmove', function (e) { e.preventDefault(); }, { passive: false });

  // --- sound: held until the first tap or key, stopped while hidden ---------------------------
  var audioContexts = [];
  var soundUnlocked = false;
  var BaseAudioContext = window.AudioContext || window.webkitAudioContext;
  if (BaseAudioContext) {
    // Emscripten's OpenAL makes its own context; the page keeps hold of it this way.
    var Tracked = function () {
      var ctx = new (Function.prototype.bind.apply(BaseAudioContext, [null].concat([].slice.call(arguments))))();
      audioContexts.push(ctx);
      if (!soundUnlocked || document.hidden) ctx.suspend();
      return ctx;
    };
    Tracked.prototype = BaseAudioContext.prototype;
    window.AudioContext = Tracked;
    if (window.webkitAudioContext) window.webkitAudioContext = Tracked;
  }
  function setSound(running) {
    audioContexts.forEach(function (ctx) {
      if (ctx.state === 'closed') return;
      (running ? ctx.resume() : ctx.suspend()).catch(function () {});
    });
  }
  function unlockSound() {
    if (soundUnlocked) return;
    soundUnlocked = true;
    if (!document.hidden) setSound(true);
  }
  // Read-outs for the browser test.
  window.rockfallPage = {
    audioStates: function () { return audioContexts.map(function (ctx) { return ctx.state; }); },
  };
  ['pointerdown', 'touchstart', 'keydown', 'mousedown'].forEach(function (type) {
    window.addEventListener(type, unlockSound, { capture: true, passive: true });
  });

  // Hidden or closed: what the game has not written yet is written, and kept where a page that
  // goes away can still write (data_sync.js).
  function save() {
    if (!window.Module || !Module.calledRun || !Module._rockfall_flush) return;
    Module._rockfall_flush();
    if (Module.rockfallStashData) Module.rockfallStashData();
  }
  // Leaving the window pauses a run, as on the desktop.
  window.addEventListener('blur', function () {
    if (window.Module && Module.calledRun && Module._rockfall_page_focused) Module._rockfall_page_focused(0);
  });
  window.addEventListener('focus', function () {
    if (window.Module && Module.calledRun && Module._rockfall_page_focused) Module._rockfall_page_focused(1);
  });
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) {
      setSound(false);
      save();
    } else if (soundUnlocked) {
      setSound(true);
    }
  });
  window.addEventListener('pagehide', save);

  // --- full screen ------------------------------------------------------------------------------
  var root = document.documentElement;
  var requestFullscreen = root.requestFullscreen || root.webkitRequestFullscreen;
  if (requestFullscreen) {
    fullscreenButton.hidden = false;
    fullscreenButton.addEventListener('click', function () {
      if (document.fullscreenElement || document.webkitFullscreenElement) {
        (document.exitFullscreen || document.webkitExitFullscreen).call(document);
        return;
      }
      var p = requestFullscreen.call(root, { navigationUI: 'hide' });
      if (p && p.then) {
        p.then(function () {
          if (screen.orientation && screen.orientation.lock)
            screen.orientation.lock('landscape').catch(function () {});
        }).catch(function () {});
      }
      canvas.focus();
    });
  }

  // --- the module ----------------------------------------------------------------------------
  function download(url, onProgress) {
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ': ' + response.status + ' ' + response.statusText);
      var total = Number(response.headers.get('Content-Length')) || 0;
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (b) { onProgress(b.byteLength, b.byteLength); return b; });
      }
      var reader = response.body.getReader(), chunks = [], got = 0;
      function pump() {
        return reader.read().then(function (step) {
          if (step.done) {
            var all = new Uint8Array(got), at = 0;
            chunks.forEach(function (c) { all.set(c, at); at += c.length; });
            return all.buffer;
          }
          chunks.push(step.value);
          got += step.value.length;
          onProgress(got, total);
          return pump();
        });
      }
      return pump();
    });
  }

  var progress = {};
  var DOWNLOADS = 2;  // rockfall.wasm and rockfall.data
  function showProgress(name, got, total) {
    progress[name] = { got: got, total: Math.max(total, got) };
    var sumGot = 0, sumTotal = 0;
    Object.keys(progress).forEach(function (k) { sumGot += progress[k].got; sumTotal += progress[k].total; });
    // Until both sizes are known, the one known would fill the bar alone.
    var known = Object.keys(progress).length === DOWNLOADS;
    var fraction = known && sumTotal ? sumGot / sumTotal : 0;
    loadingFill.style.width = Math.round(fraction * 100) + '%';
    loadingText.textContent = 'Loading… ' + (sumGot / 1048576).toFixed(1) + ' MB';
  }

  var replayBytes = null;
  window.Module = {
    canvas: canvas,
    arguments: args,
    print: function (text) { console.log(text); },
    printErr: function (text) {
      // The game's own warnings and errors carry their level; the rest is information.
      if (/^\[(error|critical)\]/.test(text)) console.error(text);
      else if (/^\[warning\]/.test(text)) console.warn(text);
      else console.log(text);
    },
    preRun: [function () {
      if (replayBytes) FS.writeFile(REPLAY_FILE, replayBytes);
    }],
    onRockfallReady: function () {
      loading.classList.add('done');
      document.body.classList.add('playing');
      // A page opened upright has been covered all along: the game hears of it now.
      if (portraitPhone && Module._rockfall_page_covered) Module._rockfall_page_covered(1);
      canvas.focus();
    },
    onRockfallEnded: function (code) {
      if (replayUrl) showNotice(code === 0 ? 'The replay has ended.' : 'The replay could not be played to its end (see the console).');
      else if (code !== 0) showNotice('The game stopped (code ' + code + ').');
    },
    onRockfallStorage: function (persistent) {
      if (!persistent) showNotice('This browser keeps no saved data for this page: progress will not be kept.', 10);
    },
    rockfallWatchReplay: function (path) {
      var bytes;
      try {
        bytes = FS.readFile(path);
      } catch (e) {
        return false;
      }
      var url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      var tab = window.open(location.pathname + '?replay=' + encodeURIComponent(url), '_blank');
      if (!tab) {
        showNotice('Allow pop-ups for this page to watch the best run.', 6);
        return false;
      }
      return true;
    },
    onAbort: function (what) { fail('The game stopped: ' + what); },
  };

  var downloads = [
    download('rockfall.wasm', function (g, t) { showProgress('wasm', g, t); }),
    download('rockfall.data', function (g, t) { showProgress('data', g, t); }),
  ];
  if (replayUrl) {
    downloads.push(fetch(replayUrl).then(function (r) {
      if (!r.ok) throw new Error('the replay ' + replayUrl + ': ' + r.status);
      return r.arrayBuffer();
    }));
  }
  Promise.all(downloads).then(function (files) {
    Module.wasmBinary = files[0];
    var data = files[1];
    Module.getPreloadedPackage = function () { var d = data; data = null; return d; };
    if (replayUrl) replayBytes = new Uint8Array(files[2]);
    loadingText.textContent = 'Starting…';
    var script = document.createElement('script');
    script.src = 'rockfall.js';
    script.onerror = function () { fail('Cannot load rockfall.js.'); };
    document.body.appendChild(script);
  }).catch(function (e) {
    fail('Cannot load the game: ' + (e && e.message || e));
  });
})();
