// Serves the browser build (a directory of static files) on a loopback address and prints it.
//
//   node scripts/serve-web.mjs [DIR=build-web] [PORT=8080]
//
// PORT 0 picks a free one; a port that is taken falls back to a free one. Only files inside DIR
// are served (no listings, nothing above it, no link out of it), with the types browsers need
// (application/wasm for streaming compilation) and no caching, so a rebuild shows on reload.
// The browser test imports serve() from here.
import { createServer } from 'node:http';
import { createReadStream, promises as fs } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.rfreplay': 'application/octet-stream',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// Resolves once listening; the promise holds { server, url }.
export async function serve(dir, port = 0, host = '127.0.0.1') {
  const root = path.resolve(dir);
  const realRoot = await fs.realpath(root);
  const server = createServer(async (req, res) => {
    const fail = (code, text) => {
      res.writeHead(code, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end(text + '\n');
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') return fail(405, 'method not allowed');
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      return fail(400, 'bad path');
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.resolve(root, '.' + rel);
    if (file !== root && !file.startsWith(root + path.sep)) return fail(403, 'outside the site');
    let stat, real;
    try {
      // A link inside the site may point anywhere: only what it resolves to inside is served.
      real = await fs.realpath(file);
      stat = await fs.stat(real);
    } catch {
      return fail(404, 'not found');
    }
    if (!real.startsWith(realRoot + path.sep)) return fail(403, 'outside the site');
    if (!stat.isFile()) return fail(404, 'not found');
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': stat.size,
      'Cache-Control': 'no-store',
    });
    if (req.method === 'HEAD') return res.end();
    createReadStream(real).pipe(res);
  });
  return new Promise((resolve, reject) => {
    const listen = (p) => {
      server.once('error', (e) => {
        if (e.code === 'EADDRINUSE' && p !== 0) return listen(0);
        reject(e);
      });
      server.listen(p, host, () => {
        const { port: actual } = server.address();
        resolve({ server, url: `http://${host}:${actual}/` });
      });
    };
    listen(port);
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] || 'build-web';
  const port = Number(process.argv[3] ?? 8080);
  try {
    await fs.access(path.join(dir, 'index.html'));
  } catch {
    console.error(`serve-web: ${dir}/index.html not found: run make web first`);
    process.exit(1);
  }
  const { url } = await serve(dir, port);
  console.log(`Rockfall in the browser: ${url}  (Ctrl+C stops)`);
}
