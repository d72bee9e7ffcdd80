// tesmar's QVZ decoder for JavaScript (an ES module for Node.js and browsers):
// decode(bytes) gives every frame of the picture as RGBA, through tesmar_decoder.wasm beside this file.

// Thrown for a stream the library refuses: message is the library's own
// text ("invalid QVZ file.\n"), exitCode the program's exit code for it.
export class QvzError extends Error {
    constructor(message, exitCode) {
        super(message);
        this.name = 'QvzError';
        this.exitCode = exitCode;
    }
}

// Only these two come from outside: the module grows its memory itself, and
// an abort (a fault of the decoder, never a damaged file) ends up in proc_exit.
const imports = {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: {
        proc_exit(code) {
            throw new WebAssembly.RuntimeError(`tesmar decoder aborted (${code})`);
        },
    },
};

const wasmUrl = new URL('tesmar_decoder.wasm', import.meta.url);
let instancePromise = null;

async function wasmModule(source) {
    if (source instanceof WebAssembly.Module) return source;
    if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return WebAssembly.compile(source);
    const url = source === undefined ? wasmUrl : new URL(source, import.meta.url);
    if (url.protocol === 'file:') {
        const { readFile } = await import('node:fs/promises');
        return WebAssembly.compile(await readFile(url));
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cannot load ${url}: HTTP ${response.status}`);
    return WebAssembly.compile(await response.arrayBuffer());
}

async function instantiate(source) {
    const instance = await WebAssembly.instantiate(await wasmModule(source), imports);
    instance.exports._initialize();
    return instance.exports;
}

// Loads the decoder once; later calls reuse it. source (optional): the .wasm
// as a URL or path relative to this file, its bytes, or a compiled
// WebAssembly.Module. decode() calls this itself when needed.
export function init(source) {
    if (instancePromise === null) {
        instancePromise = instantiate(source);
        instancePromise.catch(() => { instancePromise = null; });
    }
    return instancePromise;
}

// Decodes one QVZ stream (Uint8Array, ArrayBuffer or Node Buffer) of any
// version. Returns { width, height, rgba, frames }: frames lists every frame
// as a viewer shows it, in order, each { rgba, duration }: rgba a
// Uint8ClampedArray of width * height * 4 bytes (red, green, blue, alpha per
// pixel, not premultiplied, top row first; alpha 255 where the file has no
// transparency), ready for ImageData, the whole canvas after the frame is
// drawn (disposal "background" clears to transparent, as browsers do); duration
// the time it is shown in milliseconds as the file stores it (0 stays 0:
// a still picture, or a frame a viewer may stretch). rgba is frames[0].rgba.
// Fails with QvzError.
export async function decode(bytes) {
    const wasm = await init();
    const input = bytes instanceof ArrayBuffer ? new Uint8Array(bytes)
        : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let result = 0;
    try {
        // malloc(0) may give null; one byte keeps the pointer valid.
        const at = wasm.malloc(Math.max(input.length, 1)) >>> 0;
        if (at !== 0) {
            new Uint8Array(wasm.memory.buffer, at, input.length).set(input);
            result = wasm.tesmar_decode(at, input.length) >>> 0;
            wasm.free(at);
        }
        const exitCode = wasm.tesmar_result_exit_code(result);
        if (exitCode !== 0) {
            throw new QvzError(cString(wasm, wasm.tesmar_result_message(result) >>> 0), exitCode);
        }
        const width = wasm.tesmar_result_width(result);
        const height = wasm.tesmar_result_height(result);
        const frames = [];
        for (let k = 0; k < wasm.tesmar_result_frames(result); ++k) {
            const from = wasm.tesmar_result_rgba(result, k) >>> 0;
            // slice copies: the module's memory is reused and may be replaced when it grows.
            const rgba = new Uint8ClampedArray(wasm.memory.buffer.slice(from, from + width * height * 4));
            frames.push({ rgba, duration: wasm.tesmar_result_duration(result, k) });
        }
        return { width, height, rgba: frames[0].rgba, frames };
    } catch (error) {
        // A trap leaves the module's heap in an unknown state: start afresh next time.
        if (error instanceof WebAssembly.RuntimeError) instancePromise = null;
        throw error;
    } finally {
        if (result !== 0 && instancePromise !== null) wasm.tesmar_result_release(result);
    }
}

function cString(wasm, at) {
    const heap = new Uint8Array(wasm.memory.buffer);
    let end = at;
    while (heap[end] !== 0) ++end;
    return new TextDecoder().decode(heap.subarray(at, end));
}
