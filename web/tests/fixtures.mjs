// Where the web tests find the built site and the files make_fixtures.py
// wrote, and how they compare pixels; shared by the Node and browser tests.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const root = path.resolve(fileURLToPath(import.meta.url), '../../..');
// TESMAR_WEB_BUILD: the emcmake build folder (default build-web in the clone's root).
export const buildDir = path.resolve(root, process.env.TESMAR_WEB_BUILD ?? 'build-web');
export const siteDir = path.join(buildDir, 'site');
export const fixturesDir = path.join(buildDir, 'fixtures');

const manifest = JSON.parse(readFileSync(path.join(fixturesDir, 'manifest.json'), 'utf8'));

// One case per picture and format version asked of the program: the .qvz
// file's name, each frame's expected RGBA (frame(k), k below durations.length)
// and duration in milliseconds.
export const cases = manifest.pictures.flatMap((picture) =>
    Object.entries(picture.qvz).map(([version, file]) => ({
        name: `${picture.source} as ${version}`,
        file,
        width: picture.width,
        height: picture.height,
        durations: picture.durations,
        frame: (k) => {
            const bytes = picture.width * picture.height * 4;
            return readFileSync(path.join(fixturesDir, picture.rgba)).subarray(k * bytes, (k + 1) * bytes);
        },
    })));

// Where a pixel is transparent its colour is not compared: the decoder gives
// transparent black there, Pillow the palette entry's colour.
export function transparentTolerance([, , , alpha]) {
    return alpha === 0 ? [255, 255, 255, 0] : [0, 0, 0, 0];
}

export function fixtureBytes(file) {
    return readFileSync(path.join(fixturesDir, file));
}

// The first pixel where actual differs from expected beyond what tolerance
// (a function of the expected pixel's 4 bytes) allows for each channel, as
// text; null when none does.
export function firstDifference(actual, expected, width, tolerance = () => [0, 0, 0, 0]) {
    if (actual.length !== expected.length) return `${actual.length} bytes, expected ${expected.length}`;
    for (let at = 0; at < expected.length; at += 4) {
        const want = expected.subarray(at, at + 4);
        const allowed = tolerance(want);
        for (let c = 0; c < 4; ++c) {
            if (Math.abs(actual[at + c] - want[c]) > allowed[c]) {
                const pixel = at / 4;
                return `pixel (${pixel % width}, ${Math.floor(pixel / width)}): ` +
                    `[${Array.from(actual.subarray(at, at + 4))}], expected [${Array.from(want)}]`;
            }
        }
    }
    return null;
}
