// The viewer's worker: decodes one QVZ file off the page's thread and sends
// back every frame's pixels and duration (and the decode's own time), or the failure's text.
import { decode, init } from './tesmar-decode.js';

self.onmessage = async ({ data: bytes }) => {
    try {
        await init();
        const started = performance.now();
        const { width, height, frames } = await decode(bytes);
        const decodeMs = performance.now() - started;
        self.postMessage({ width, height, frames, decodeMs }, frames.map(({ rgba }) => rgba.buffer));
    } catch (error) {
        self.postMessage({ error: error.message });
    }
};
