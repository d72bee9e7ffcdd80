// The viewer page's side: fetches the file named by ?src=, hands it to the
// worker and draws what comes back; body's data-state tells tests and scripts when it is done.

const message = document.getElementById('message');

function finish(state, text) {
    message.textContent = text;
    document.body.dataset.state = state;
}

function decodeInWorker(bytes) {
    return new Promise((resolve, reject) => {
        const worker = new Worker(new URL('worker.js', import.meta.url), { type: 'module' });
        worker.onmessage = ({ data }) => {
            worker.terminate();
            if (data.error !== undefined) reject(new Error(data.error));
            else resolve(data);
        };
        worker.onerror = (event) => {
            worker.terminate();
            reject(new Error(event.message || 'the decoder could not start'));
        };
        worker.postMessage(bytes, [bytes.buffer]);
    });
}

async function show() {
    const src = new URLSearchParams(location.search).get('src');
    if (!src) throw new Error('no file: give its address as ?src=name.qvz');
    const response = await fetch(src);
    if (!response.ok) throw new Error(`${src}: HTTP ${response.status}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    const started = performance.now();
    const picture = await decodeInWorker(bytes);
    const milliseconds = performance.now() - started;  // with the worker's start and the module's loading
    const canvas = document.querySelector('canvas');
    canvas.width = picture.width;
    canvas.height = picture.height;
    canvas.getContext('2d').putImageData(new ImageData(picture.rgba, picture.width, picture.height), 0, 0);
    document.body.dataset.totalMs = milliseconds.toFixed(1);
    document.body.dataset.decodeMs = picture.decodeMs.toFixed(1);
    document.title = `${src} (${picture.width} x ${picture.height})`;
    finish('ready', `${src}: ${picture.width} x ${picture.height}, decoded in ${picture.decodeMs.toFixed(0)} ms ` +
        `(${milliseconds.toFixed(0)} ms with the worker's start)`);
}

show().catch((error) => finish('error', error.message));
