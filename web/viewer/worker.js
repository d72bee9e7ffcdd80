// The viewer's worker: decodes one QVZ file off the page's thread and sends
// back its first frame's pixels, or the failure's text.
import { decode } from './tesmar-decode.js';

self.onmessage = async ({ data: bytes }) => {
    try {
        const { width, height, rgba } = await decode(bytes);
        self.postMessage({ width, height, rgba }, [rgba.buffer]);
    } catch (error) {
        self.postMessage({ error: error.message });
    }
};
