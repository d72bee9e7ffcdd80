// The decode() module in Node: every test file's frames against Pillow's
// reading of its source, the input forms it takes, and the library's failures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { cases, firstDifference, fixtureBytes, siteDir, transparentTolerance } from './fixtures.mjs';

const { decode, QvzError } = await import(path.join(siteDir, 'tesmar-decode.js'));

test('every corpus picture decodes to its source frames', async (t) => {
    assert.ok(cases.length >= 30, `only ${cases.length} cases: were the fixtures made?`);
    assert.ok(cases.some((c) => c.durations.length > 1), 'no animation among the cases');
    for (const c of cases) {
        await t.test(c.name, async () => {
            const picture = await decode(fixtureBytes(c.file));
            assert.equal(picture.width, c.width);
            assert.equal(picture.height, c.height);
            assert.ok(picture.rgba instanceof Uint8ClampedArray);
            assert.equal(picture.frames[0].rgba, picture.rgba);
            assert.deepEqual(picture.frames.map(({ duration }) => duration), c.durations);
            picture.frames.forEach(({ rgba }, k) => {
                const difference = firstDifference(rgba, c.frame(k), c.width, transparentTolerance);
                assert.equal(difference, null, `frame ${k}: ${difference}`);
            });
        });
    }
});

test('input as Buffer, Uint8Array view inside a larger buffer, or ArrayBuffer', async (t) => {
    const file = fixtureBytes('freeciv_chiefs.2.0.qvz');
    const expected = (await decode(file)).rgba;
    const padded = new Uint8Array(file.length + 7);
    padded.set(file, 3);
    const forms = {
        'view at offset 3': padded.subarray(3, 3 + file.length),
        'ArrayBuffer': Uint8Array.from(file).buffer,
    };
    for (const [name, bytes] of Object.entries(forms)) {
        await t.test(name, async () => assert.deepEqual((await decode(bytes)).rgba, expected));
    }
});

// Damaged copies of real files, with the program's message and exit code for
// each (tesmar -d prints the same for the same bytes).
function withByte(file, at, value) {
    const bytes = Uint8Array.from(fixtureBytes(file));
    bytes[at] = value;
    return bytes;
}
const failures = [
    { name: 'empty', bytes: () => new Uint8Array(0), message: 'invalid QVZ file.\n', exitCode: 2 },
    { name: 'a GIF file', bytes: () => new TextEncoder().encode('GIF89a\x01\x00\x01\x00'), message: 'invalid QVZ file.\n', exitCode: 2 },
    { name: '2.0 file cut after 5000 bytes', bytes: () => fixtureBytes('angband_tiles.2.0.qvz').subarray(0, 5000),
      message: 'invalid QVZ file.\n', exitCode: 3 },
    { name: '1.1 file cut after its header', bytes: () => fixtureBytes('xshisen_tile.1.1.qvz').subarray(0, 6),
      message: 'invalid QVZ file.\n', exitCode: 3 },
    { name: '1.1 file with the version bits all set', bytes: () => withByte('xshisen_tile.1.1.qvz', 5, 0xff),
      message: 'no support QVZ format.\n', exitCode: 9 },
    { name: '1.1 file with a damaged weight table', bytes: () => withByte('xshisen_tile.1.1.qvz', 6, 0x00),
      message: 'invalid QVZ file.\n', exitCode: 9 },
    { name: '200 frames shown on a 4095 x 4095 canvas (13 GB)', bytes: () => fixtureBytes('huge.2.1.qvz'),
      message: 'out of memory.\n', exitCode: 4 },
];

test('damaged and foreign files fail with the library\'s message and code', async (t) => {
    for (const f of failures) {
        await t.test(f.name, async () => {
            await assert.rejects(decode(f.bytes()), (error) => {
                assert.ok(error instanceof QvzError);
                assert.equal(error.message, f.message);
                assert.equal(error.exitCode, f.exitCode);
                return true;
            });
        });
    }
    // A failure leaves the decoder usable.
    const after = await decode(fixtureBytes('xshisen_tile.1.1.qvz'));
    assert.equal(after.width * after.height * 4, after.rgba.length);
});
