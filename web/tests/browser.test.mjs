// The viewer page in a real headless Chromium (Debian's, driven by
// playwright-core): every test file drawn into the canvas against Pillow's
// reading of its source, an animation playing on, and a damaged file shown
// as an error.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { launchChromium } from './chromium.mjs';
import { cases, firstDifference, fixturesDir, siteDir } from './fixtures.mjs';
import { serve } from './static_server.mjs';

let browser = null;
let cannotStart = null;
let web = null;

before(async () => {
    web = await serve({ '/site/': siteDir, '/fixtures/': fixturesDir });
    try {
        browser = await launchChromium();
    } catch (error) {
        cannotStart = `chromium cannot start: ${error.message.split('\n')[0]}`;
        console.error(`\n${'!'.repeat(72)}\n!! BROWSER TESTS SKIPPED: ${cannotStart}\n${'!'.repeat(72)}\n`);
    }
});

after(async () => {
    await browser?.close();
    web?.server.close();
});

// Opens the viewer on src; returns { state, message, width, height, frame,
// rgba } with the first canvas's pixels as getImageData gives them and the
// index of the frame they show (read together: an animation plays on).
// laterFrame: wait until the page has drawn a frame after the first.
async function view(page, src, laterFrame = false) {
    await page.goto(`${web.origin}/site/index.html?src=${encodeURIComponent(src)}`);
    await page.waitForFunction(() => document.body.dataset.state !== 'loading', null, { timeout: 60000 });
    if (laterFrame) await page.waitForFunction(() => Number(document.body.dataset.frame) > 0, null, { timeout: 10000 });
    const shown = await page.evaluate(() => {
        const canvas = document.querySelector('canvas');
        const out = { state: document.body.dataset.state, message: document.getElementById('message').textContent,
            width: canvas.width, height: canvas.height, frame: Number(document.body.dataset.frame), rgba: '' };
        if (out.state === 'ready') {
            const bytes = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            // base64 in pieces: a string crosses to the test far faster than an array.
            const parts = [];
            for (let at = 0; at < bytes.length; at += 0x8000) {
                parts.push(String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000)));
            }
            out.rgba = btoa(parts.join(''));
        }
        return out;
    });
    return { ...shown, rgba: Buffer.from(shown.rgba, 'base64') };
}

// A 2D canvas keeps colours premultiplied by alpha: where alpha is 0 the
// colour is gone, and a translucent colour comes back rounded to a step of
// about 255 / alpha. Opaque pixels must be exact.
function canvasTolerance([, , , alpha]) {
    if (alpha === 255) return [0, 0, 0, 0];
    if (alpha === 0) return [255, 255, 255, 0];
    const step = Math.ceil(255 / alpha);
    return [step, step, step, 0];
}

test('the viewer draws every corpus picture with its source pixels', async (t) => {
    if (cannotStart) return t.skip(cannotStart);
    const page = await browser.newPage();
    for (const c of cases) {
        await t.test(c.name, async () => {
            const shown = await view(page, `/fixtures/${c.file}`);
            assert.equal(shown.state, 'ready', shown.message);
            assert.deepEqual([shown.width, shown.height], [c.width, c.height]);
            assert.equal(firstDifference(shown.rgba, c.frame(shown.frame), c.width, canvasTolerance), null);
        });
    }
    await page.close();
});

test('the viewer plays an animation: a later frame is drawn with its source pixels', async (t) => {
    if (cannotStart) return t.skip(cannotStart);
    const animations = cases.filter((c) => c.durations.length > 1 && c.name.endsWith(' as 2.1'));
    assert.ok(animations.length > 0, 'no animation among the cases');
    const page = await browser.newPage();
    for (const c of animations) {
        await t.test(c.name, async () => {
            const shown = await view(page, `/fixtures/${c.file}`, true);
            assert.equal(shown.state, 'ready', shown.message);
            assert.ok(shown.frame > 0 && shown.frame < c.durations.length, `frame ${shown.frame}`);
            assert.equal(firstDifference(shown.rgba, c.frame(shown.frame), c.width, canvasTolerance), null);
        });
    }
    await page.close();
});

test('a damaged or missing file sets state error with the message shown', async (t) => {
    if (cannotStart) return t.skip(cannotStart);
    const page = await browser.newPage();
    const errors = [
        { src: '/fixtures/damaged.qvz', shows: 'invalid QVZ file.' },
        { src: '/fixtures/no-such-file.qvz', shows: 'HTTP 404' },
    ];
    for (const e of errors) {
        await t.test(e.src, async () => {
            const shown = await view(page, e.src);
            assert.equal(shown.state, 'error');
            assert.match(shown.message, new RegExp(e.shows.replace('.', '\\.')));
        });
    }
    await page.close();
});
