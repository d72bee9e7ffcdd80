// The viewer's worker: decodes one QVZ file off the page's thread and sends
// back its first frame's pixels (and the decode's own time), or the failure's text.
import { decode, init } from './tesmar-decode.js';

self.onmessage = async ({ data: bytes }) => {
    try {
        await init();
        const started = performance.now();
        const { width, height, rgba } = await decode(bytes);
        const decodeMs = performance.now() - started;
        self.postMessage({ width, height, rgba, decodeMs }, [rgba.buffer]);
    } catch (error) {
        self.postMessage({ error: error.message });
    }
};
