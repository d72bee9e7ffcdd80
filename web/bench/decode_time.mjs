// Times the decoding of one QVZ file: the native program (tesmar -d), the
// decode() module in Node and the viewer's worker in headless Chromium.
// Usage: node web/bench/decode_time.mjs FILE.qvz [RUNS] (after the README's web command)
// Prints the shortest and the median of RUNS runs (default 5) of each, and
// the first: WebAssembly starts in a baseline compiler and moves hot code to
// the optimising one as it runs, so Node's later calls on the same module
// are faster, while each page load in the browser starts afresh.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../tests/chromium.mjs';
import { serve } from '../tests/static_server.mjs';

const root = path.resolve(fileURLToPath(import.meta.url), '../../..');
const buildDir = path.resolve(root, process.env.TESMAR_WEB_BUILD ?? 'build-web');
const tesmar = path.resolve(root, process.env.TESMAR ?? 'build/tesmar');
const [file, runsText = '5'] = process.argv.slice(2);
if (!file) {
    console.error('usage: node web/bench/decode_time.mjs FILE.qvz [RUNS]');
    process.exit(2);
}
const runs = Number(runsText);
const summary = (ms) => {
    const sorted = [...ms].sort((a, b) => a - b);
    return `shortest ${sorted[0].toFixed(0)} ms, median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms, ` +
        `first ${ms[0].toFixed(0)} ms`;
};

// Native: the whole process, BMP written to a scratch folder.
const scratch = mkdtempSync(path.join(tmpdir(), 'tesmar-bench-'));
const native = [];
for (let k = 0; k < runs; ++k) {
    const started = performance.now();
    const run = spawnSync(tesmar, ['-d', '-f', '-o', scratch, file]);
    native.push(performance.now() - started);
    if (run.status !== 0) throw new Error(`tesmar -d failed: ${run.stderr}`);
}
rmSync(scratch, { recursive: true });
console.log(`native tesmar -d (whole process): ${summary(native)}`);

// Node: decode() alone, module loaded beforehand.
const { decode, init } = await import(path.join(buildDir, 'site', 'tesmar-decode.js'));
await init();
const bytes = readFileSync(file);
const node = [];
for (let k = 0; k < runs; ++k) {
    const started = performance.now();
    await decode(bytes);
    node.push(performance.now() - started);
}
console.log(`Node ${process.version} decode(): ${summary(node)}`);

// Chromium: the worker's decode() time, as the page records it.
const siteDir = path.join(buildDir, 'site');
const web = await serve({ '/site/': siteDir, '/file/': path.dirname(path.resolve(file)) });
const browser = await launchChromium();
const page = await browser.newPage();
const inBrowser = [];
const total = [];
for (let k = 0; k < runs; ++k) {
    await page.goto(`${web.origin}/site/index.html?src=/file/${encodeURIComponent(path.basename(file))}`);
    await page.waitForFunction(() => document.body.dataset.state !== 'loading', null, { timeout: 120000 });
    const data = await page.evaluate(() => ({ ...document.body.dataset }));
    if (data.state !== 'ready') throw new Error(`viewer: ${data.state}`);
    inBrowser.push(Number(data.decodeMs));
    total.push(Number(data.totalMs));
}
console.log(`Chromium ${browser.version()} worker decode(): ${summary(inBrowser)}; ` +
    `with the worker's start and the module's loading: ${summary(total)}`);
await browser.close();
web.server.close();
