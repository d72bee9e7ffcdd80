// The viewer page's side: fetches the file named by ?src=, hands it to the
// worker and draws what comes back, playing an animation by its frames'
// durations; body's data-state tells tests and scripts when the first frame is drawn.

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
    const context = canvas.getContext('2d');
    const images = picture.frames.map(({ rgba }) => new ImageData(rgba, picture.width, picture.height));
    // data-frame: the index of the frame on the canvas, for tests and scripts.
    const draw = (k) => {
        context.putImageData(images[k], 0, 0);
        document.body.dataset.frame = String(k);
    };
    draw(0);
    document.body.dataset.frames = String(images.length);
    document.body.dataset.totalMs = milliseconds.toFixed(1);
    document.body.dataset.decodeMs = picture.decodeMs.toFixed(1);
    document.title = `${src} (${picture.width} x ${picture.height})`;
    const frames = images.length > 1 ? `, ${images.length} frames` : '';
    finish('ready', `${src}: ${picture.width} x ${picture.height}${frames}, decoded in ${picture.decodeMs.toFixed(0)} ms ` +
        `(${milliseconds.toFixed(0)} ms with the worker's start)`);
    if (images.length > 1) play(draw, picture.frames.map(({ duration }) => duration));
}

// Shows the frames one after the other, over and over. Delays of 10 ms or
// less are shown for 100 ms, as browsers show such GIF frames.
function play(draw, durations) {
    let k = 0;
    const step = () => {
        k = (k + 1) % durations.length;
        draw(k);
        setTimeout(step, shownFor(durations[k]));
    };
    setTimeout(step, shownFor(durations[0]));
}

function shownFor(duration) {
    return duration > 10 ? duration : 100;
}

show().catch((error) => finish('error', error.message));
