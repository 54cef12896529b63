// Runs the browser build under Node.js, headless: checks a recording made by either build,
// plays the bot, measures (node build-web/rockfall-node.cjs --headless --replay run.rfreplay).
// Relative paths on the command line are the caller's; the module's files lie beside this one.
'use strict';
globalThis.rockfallHostDir = process.cwd();
// The file package (rockfall.data) is read relative to the working directory.
process.chdir(__dirname);
// Emscripten 3.1 fetch()es the .wasm by its path wherever fetch exists, which Node's refuses;
// without it, the module reads the file.
delete globalThis.fetch;
require('./rockfall.js');
