// SPDX-License-Identifier: MIT
// Serves the page and the module on this machine only, with the two headers
// that isolate it from other origins, without which a browser gives the page
// no SharedArrayBuffer and the module's clock thread no shared memory:
//   node serve.mjs [DIRECTORY [PORT]]
// DIRECTORY defaults to the folder of this script, PORT to 8018 (0 picks a
// free one). Prints the address it serves.
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {dirname, extname, join, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const root = resolve(process.argv[2] || dirname(fileURLToPath(import.meta.url)));
const port = Number(process.argv[3] || 8018);
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
};

const server = createServer(async (request, response) => {
  const headers = {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cache-Control': 'no-store',
  };
  try {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = join(root, path.endsWith('/') ? path + 'index.html' : path);
    if ((request.method !== 'GET' && request.method !== 'HEAD') ||
        !file.startsWith(root + sep) || !(extname(file) in types)) {
      throw new Error('not served');
    }
    const body = await readFile(file);
    headers['Content-Type'] = types[extname(file)];
    response.writeHead(200, headers).end(request.method === 'GET' ? body : '');
  } catch {
    response.writeHead(404, headers).end();
  }
});

server.on('error', (error) => {
  console.error(`serve: ${error.message}`);
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
