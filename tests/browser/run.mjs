// The browser build's test: Debian's chromium, driven by playwright-core, loads the page from a
// loopback server and plays it as a person would, by touch.
//
//   node tests/browser/run.mjs [--site build-web] [--out DIR] [--only NAME] [--native build/rockfall]
//
// Exits 77 (ctest: skipped) when the site has not been built (`make web`). Screenshots and the
// figures (figures.json: start time, frame costs) go to --out. The chromium binary is
// ROCKFALL_CHROMIUM, else `chromium` on the PATH.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const opts = { site: path.join(repo, 'build-web'), out: path.join(repo, 'build', 'browser-test'), only: '',
               native: '' };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in opts) || process.argv[i + 1] === undefined) {
    console.error(`usage: run.mjs [--site DIR] [--out DIR] [--only NAME] [--native EXE] (not ${process.argv[i]})`);
    process.exit(2);
  }
  opts[key] = key === 'only' ? process.argv[i + 1] : path.resolve(process.argv[i + 1]);
  // --native: the desktop game, whose recording the page then plays back.
}

if (!existsSync(path.join(opts.site, 'index.html')) || !existsSync(path.join(opts.site, 'rockfall.wasm'))) {
  console.log(`browser test: skipped, no browser build in ${opts.site} (make web)`);
  process.exit(77);
}
let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.error('browser test: playwright-core is not installed: run `make test-web-deps`');
  process.exit(1);
}
function findChromium() {
  if (process.env.ROCKFALL_CHROMIUM) return process.env.ROCKFALL_CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    console.error('browser test: chromium not found (install Debian\'s chromium, or set ROCKFALL_CHROMIUM)');
    process.exit(1);
  }
}
const { serve } = await import(path.join(repo, 'scripts/serve-web.mjs'));

mkdirSync(opts.out, { recursive: true });
const figures = {};
const { server, url: site } = await serve(opts.site, 0);
const browser = await chromium.launch({
  executablePath: findChromium(),
  headless: true,
  // The sandbox needs a user that is not root; Playwright then passes --no-sandbox.
  chromiumSandbox: process.getuid ? process.getuid() !== 0 : true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

// --- helpers ---------------------------------------------------------------------------------

const LANDSCAPE = { viewport: { width: 1280, height: 720 }, hasTouch: true };
const PHONE = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };

// A page whose console errors and uncaught exceptions are collected.
async function open(context, query = '') {
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (e) => page.errors.push(String(e)));
  const started = Date.now();
  await page.goto(site + query);
  await page.waitForFunction(() => document.getElementById('loading').classList.contains('done') ||
                                   document.getElementById('loading').classList.contains('failed'),
                             null, { timeout: 60000 });
  const failed = await page.evaluate(() => document.getElementById('loading').classList.contains('failed'));
  if (failed) throw new Error('the page failed to load: ' + await page.textContent('#loading-text'));
  page.openedMs = Date.now() - started;
  return page;
}

const status = (page) => page.evaluate(() => JSON.parse(Module.ccall('rockfall_status', 'string', [], [])));

async function until(page, what, test, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const s = await status(page);
    if (test(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last status ${JSON.stringify(s)}`);
    await page.waitForTimeout(100);
  }
}

// The start menu is up: the game scene in its menu state, and its PLAY button there.
const MENU = 0, PLAYING = 1, PAUSE = 4;
async function untilMenu(page) {
  await until(page, 'the start menu', (s) => s.scene === 'demo' && s.state === MENU);
}

// Where a named button is on the page, or null while it is not shown.
async function buttonAt(page, name) {
  return page.evaluate((n) => {
    const p = JSON.parse(Module.ccall('rockfall_button', 'string', ['string'], [n]));
    if (p.x === undefined) return null;
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { x: r.left + p.x, y: r.top + p.y };
  }, name);
}

// Touches a button with a finger, waiting for it to be shown.
async function touch(page, name, seconds = 15) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const at = await buttonAt(page, name);
    if (at) return page.touchscreen.tap(at.x, at.y);
    if (Date.now() > end) throw new Error(`no ${name} on the screen`);
    await page.waitForTimeout(100);
  }
}

// The consent form comes first on a fresh install.
async function answerConsent(page) {
  await touch(page, 'ConsentAcceptButton');
  await page.waitForFunction(() => !JSON.parse(Module.ccall('rockfall_button', 'string', ['string'],
                                                            ['ConsentAcceptButton'])).x, null, { timeout: 10000 });
}

// Distinct colours in a screenshot of the canvas: a blank or one-colour canvas has one or two.
async function canvasColours(page, file) {
  const png = await page.locator('#canvas').screenshot({ path: file });
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 97) seen.add((d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | d[i + 2] >> 3);
    return seen.size;
  }, png.toString('base64'));
}

function check(ok, what) {
  if (!ok) throw new Error(what);
}

// --- the cases -----------------------------------------------------------------------------------

const cases = {
  // The start menu comes up on a canvas with something drawn on it.
  async 'start menu'() {
    const context = await browser.newContext(LANDSCAPE);
    const page = await open(context);
    const started = Date.now();
    await untilMenu(page);
    figures.startMenuMs = page.openedMs + (Date.now() - started);
    await answerConsent(page);
    await page.waitForTimeout(500);
    const colours = await canvasColours(page, path.join(opts.out, 'menu.png'));
    check(colours > 20, `the canvas looks blank (${colours} colours)`);
    check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    await context.close();
  },

  // PLAY touched, then twenty seconds of the bot's play with no console error; what it banked
  // (or spent) is still there after a reload right away.
  async 'autoplay and reload'() {
    const context = await browser.newContext(LANDSCAPE);
    const page = await open(context, '?autoplay=1&seed=5');
    await untilMenu(page);
    const menuGems = (await status(page)).gems;
    await page.evaluate(() => Module.ccall('rockfall_reset_stats', null, [], []));
    if (await buttonAt(page, 'ConsentAcceptButton')) await answerConsent(page);
    await touch(page, 'PlayButton');
    await until(page, 'a run', (s) => s.state === PLAYING, 10);
    await page.waitForTimeout(20000);
    const played = await status(page);
    figures.autoplay = {
      frames: played.frames, frameCostMeanMs: played.frameCostMeanMs,
      frameCostMaxMs: played.frameCostMaxMs, frameCostsOver50Ms: played.frameCostsOver50Ms,
      frameGapMaxMs: played.frameGapMaxMs, frameGapsOver50Ms: played.frameGapsOver50Ms,
    };
    check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    // A fresh install starts with gems: the reload must find what the run changed.
    check(played.gems !== menuGems || played.best > 0,
          `nothing banked or spent in the run, so the reload would prove nothing: ${JSON.stringify(played)}`);
    // Reloaded right after the next change of the wallet, before the game's own saves have
    // reached IndexedDB, as a player might close the tab.
    let before = await status(page);
    for (const end = Date.now() + 20000; Date.now() < end;) {
      const now = await status(page);
      if (now.gems !== before.gems) {
        before = now;
        break;
      }
      await page.waitForTimeout(20);
    }
    await page.reload();
    await page.waitForFunction(() => document.getElementById('loading').classList.contains('done'), null,
                               { timeout: 60000 });
    await untilMenu(page);
    const after = await status(page);
    check(after.gems === before.gems && after.best === before.best,
          `after the reload ${after.gems} gems and best ${after.best}, before ${before.gems} and ${before.best} (menu: ${menuGems})`);
    check(!(await buttonAt(page, 'ConsentAcceptButton')), 'the consent answer was not kept');
    await context.close();
  },

  // Leaving the window pauses the run.
  async 'window focus'() {
    const context = await browser.newContext(LANDSCAPE);
    const page = await open(context);
    await untilMenu(page);
    await answerConsent(page);
    await touch(page, 'PlayButton');
    await until(page, 'a run', (s) => s.state === PLAYING, 10);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await until(page, 'the run to pause', (s) => s.state === PAUSE, 5);
    check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    await context.close();
  },

  // A gamepad (the browser's Gamepad API, a standard-mapping pad stood in for here): Start
  // pauses the run.
  async 'gamepad'() {
    const context = await browser.newContext(LANDSCAPE);
    await context.addInitScript(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
      const pad = { id: 'Test Pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
                    timestamp: 0, axes: [0, 0, 0, 0], buttons };
      navigator.getGamepads = () => [pad];
      window.testPad = {
        connect() { const e = new Event('gamepadconnected'); e.gamepad = pad; window.dispatchEvent(e); },
        press(i, down) { buttons[i].pressed = down; buttons[i].value = down ? 1 : 0; pad.timestamp++; },
      };
    });
    const page = await open(context);
    await untilMenu(page);
    await page.evaluate(() => window.testPad.connect());
    await answerConsent(page);
    await touch(page, 'PlayButton');
    await until(page, 'a run', (s) => s.state === PLAYING, 10);
    await page.evaluate(() => window.testPad.press(9, true));  // Start
    await page.waitForTimeout(200);
    await page.evaluate(() => window.testPad.press(9, false));
    await until(page, 'the run to pause', (s) => s.state === PAUSE, 5);
    check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    await context.close();
  },

  // Sound runs after the first tap; hiding the page stops it and pauses the run.
  async 'sound and hiding'() {
    const context = await browser.newContext(LANDSCAPE);
    const page = await open(context);
    await untilMenu(page);
    await answerConsent(page);
    const states = () => page.evaluate(() => window.rockfallPage.audioStates());
    check((await states()).length > 0, 'no audio context');
    await touch(page, 'PlayButton');
    await until(page, 'a run', (s) => s.state === PLAYING, 10);
    await page.waitForFunction(() => window.rockfallPage.audioStates().every((s) => s === 'running'),
                               null, { timeout: 5000 }).catch(() => {});
    const running = await states();
    check(running.every((s) => s === 'running'), `sound after the first tap: ${running}`);
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await until(page, 'the run to pause', (s) => s.state === PAUSE, 5);
    await page.waitForFunction(() => window.rockfallPage.audioStates().every((s) => s !== 'running'),
                               null, { timeout: 5000 }).catch(() => {});
    const hidden = await states();
    check(hidden.every((s) => s !== 'running'), `sound while hidden: ${hidden}`);
    check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    await context.close();
  },

  // Where the browser refuses IndexedDB (as some private windows do), the game plays on and
  // says once that progress will not be kept.
  async 'no saved data'() {
    const context = await browser.newContext(LANDSCAPE);
    await context.addInitScript(() => {
      IDBFactory.prototype.open = () => { throw new DOMException('The operation is insecure.', 'SecurityError'); };
    });
    const page = await open(context);
    await untilMenu(page);
    check(await page.isVisible('#notice'), 'no notice that progress will not be kept');
    const text = await page.textContent('#notice');
    check(/progress will not be kept/.test(text), `the notice says: ${text}`);
    await answerConsent(page);
    await touch(page, 'PlayButton');
    await until(page, 'a run', (s) => s.state === PLAYING, 10);
    check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    await context.close();
  },

  // A recording made by the desktop game plays in the page (?replay=) into the recorded state.
  async 'desktop replay'() {
    if (!opts.native) return 'skipped (no --native)';
    const data = mkdtempSync(path.join(os.tmpdir(), 'rockfall-browser-test-'));
    const file = path.join(opts.out, 'desktop.rfreplay');
    try {
      execFileSync(opts.native, ['--headless', '--autoplay', '--seed', '5', '--frames', '300',
                                 '--record', file, '--data-dir', data], { stdio: 'pipe' });
    } finally {
      rmSync(data, { recursive: true, force: true });
    }
    const context = await browser.newContext(LANDSCAPE);
    await context.route('**/desktop.rfreplay', (route) => route.fulfill({ body: readFileSync(file) }));
    const page = await open(context, '?replay=desktop.rfreplay');
    await page.waitForFunction(() => !document.getElementById('notice').hidden, null, { timeout: 60000 });
    const text = await page.textContent('#notice');
    check(text === 'The replay has ended.', `the page says: ${text}`);
    check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    await context.close();
  },

  // The loopback server serves the site's files only: nothing above it, no link out of it.
  async 'server'() {
    const outside = mkdtempSync(path.join(os.tmpdir(), 'rockfall-outside-'));
    const dir = path.join(outside, 'site');
    mkdirSync(dir);
    try {
      writeFileSync(path.join(dir, 'index.html'), 'page');
      writeFileSync(path.join(outside, 'secret'), 'not the site');
      symlinkSync(path.join(outside, 'secret'), path.join(dir, 'out'));
      symlinkSync('index.html', path.join(dir, 'in'));
      const { server: s, url } = await serve(dir, 0);
      const get = async (p) => (await fetch(url.replace(/\/$/, '') + p)).status;
      try {
        const got = {};
        for (const p of ['/', '/in', '/out', '/../secret', '/%2e%2e/secret', '/..%2fsecret'])
          got[p] = await get(p);
        const want = { '/': 200, '/in': 200, '/out': 403, '/../secret': 404, '/%2e%2e/secret': 404,
                       '/..%2fsecret': 403 };
        check(JSON.stringify(got) === JSON.stringify(want), `answers ${JSON.stringify(got)}`);
      } finally {
        s.close();
      }
    } finally {
      rmSync(outside, { recursive: true, force: true });
    }
  },

  // A phone upright gets the overlay; turned, the game fills the width and plays.
  async 'phone'() {
    const context = await browser.newContext({ ...PHONE, viewport: { width: 390, height: 844 } });
    const page = await open(context);
    await untilMenu(page);
    check(await page.isVisible('#turn'), 'no "turn your phone" overlay in portrait');
    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForTimeout(300);
    check(!(await page.isVisible('#turn')), 'the overlay stays in landscape');
    const box = await page.locator('#canvas').boundingBox();
    check(Math.abs(box.width / box.height - 16 / 9) < 0.02 && box.height >= 389,
          `canvas ${box.width}x${box.height} is not 16:9 at the window's height`);
    const backing = await page.evaluate(() => { const c = document.getElementById('canvas'); return [c.width, c.height]; });
    check(backing[0] >= box.width * 2.9, `canvas drawn at ${backing} for ${box.width} points at 3x`);
    await answerConsent(page);
    await touch(page, 'PlayButton');
    await until(page, 'a run', (s) => s.state === PLAYING, 10);
    await page.waitForTimeout(1500);
    await page.screenshot({ path: path.join(opts.out, 'phone-landscape.png') });
    check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    await context.close();
  },
};

let passed = 0, failed = 0;
for (const [name, run] of Object.entries(cases)) {
  if (opts.only && !name.includes(opts.only)) continue;
  const t0 = Date.now();
  try {
    const note = await run();
    passed++;
    console.log(`ok   ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)${note ? ': ' + note : ''}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e && e.stack || e}`);
  }
}
await browser.close();
server.close();
writeFileSync(path.join(opts.out, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
console.log(`figures: ${JSON.stringify(figures)}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
