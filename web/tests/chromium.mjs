// Starts the headless Chromium of the browser tests and the timing script:
// TESMAR_CHROMIUM names it, else the chromium found on PATH (Debian's),
// driven by playwright-core, which passes --no-sandbox itself.
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

function chromiumPath() {
    if (process.env.TESMAR_CHROMIUM) return process.env.TESMAR_CHROMIUM;
    for (const name of ['chromium', 'chromium-browser']) {
        try {
            return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
        } catch { /* not on PATH */ }
    }
    throw new Error('no chromium on PATH (Debian: apt-get install chromium)');
}

export function launchChromium() {
    // On a closed network Chromium's own connections would only be refused.
    return chromium.launch({
        executablePath: chromiumPath(),
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'],
    });
}
