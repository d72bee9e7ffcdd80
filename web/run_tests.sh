#!/bin/bash
# Builds the native program and the WebAssembly decoder, makes the test files
# (the corpus compressed by the program in 1.0, 1.1, 2.0 and 2.1, Pillow's pixels
# of each source) and runs the web tests: decode() in Node, the viewer page in
# headless Chromium. Installs what a fresh machine lacks (as root: Debian's
# packages; playwright-core from npm into web/node_modules).
#
# Usage: web/run_tests.sh [SOURCE...]   (default: the corpus in tests/data/corpus)
# The browser tests are skipped, saying so, only where chromium cannot start.
set -euo pipefail
cd "$(dirname "$0")/.."

# libpng and giflib for the native program that makes the test files;
# emscripten builds the decoder; Pillow is the independent reader of the
# sources; chromium runs the page; npm fetches playwright-core.
packages=()
[ -f /usr/include/png.h ] || packages+=(libpng-dev)
[ -f /usr/include/gif_lib.h ] || packages+=(libgif-dev)
command -v em++ >/dev/null || packages+=(emscripten)
command -v chromium >/dev/null || packages+=(chromium)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || packages+=(python3-pil)
command -v npm >/dev/null || packages+=(npm)
if [ ${#packages[@]} -gt 0 ]; then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j4 --target tesmar
emcmake cmake -S web -B build-web
cmake --build build-web -j4
/usr/bin/python3 web/tests/make_fixtures.py build/tesmar build-web/fixtures "$@"
npm ci --prefix web --no-audit --no-fund
npm test --prefix web
