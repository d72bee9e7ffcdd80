// A tiny static file server on 127.0.0.1 for the browser tests: each URL
// prefix maps to one folder; nothing outside those folders is served.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
};

// folders: { '/site/': '/abs/dir', ... }. Resolves to { server, origin }.
export function serve(folders) {
    const server = createServer(async (request, response) => {
        const url = new URL(request.url, 'http://localhost');
        const prefix = Object.keys(folders).find((p) => url.pathname.startsWith(p));
        const file = prefix && path.join(folders[prefix], decodeURIComponent(url.pathname.slice(prefix.length)));
        if (!file || !file.startsWith(folders[prefix] + path.sep)) {
            response.writeHead(404).end();
            return;
        }
        try {
            const body = await readFile(file);
            response.writeHead(200, {
                'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
                'Cache-Control': 'no-store',
            }).end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
    });
}
