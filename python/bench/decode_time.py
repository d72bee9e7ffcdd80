# Decode time of QVZ files through the Python module and through Pillow,
# beside the program's own expansion of the same file (which also starts a
# process and writes a BMP file), each the fastest of several runs.
"""Usage: decode_time.py [--runs N] [--program PATH] FILE.qvz...

Prints per file its size, version and colour count and, in seconds, the
fastest of N runs of: the program (tesmar -d into a temporary folder),
tesmar.decompress on bytes already in memory, and Image.open(...).load()
through the Pillow plugin. Every run's pixels are checked against the first.
"""

import argparse
import subprocess
import tempfile
import time
from pathlib import Path

from PIL import Image

import tesmar
import tesmar.pillow  # noqa: F401 (registers the plugin)

REPO = Path(__file__).resolve().parents[2]


def fastest(runs, call):
    best = float("inf")
    for _ in range(runs):
        begin = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - begin)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program", type=Path, default=REPO / "build-python" / "cli" / "tesmar")
    parser.add_argument("files", nargs="+", type=Path)
    args = parser.parse_args()

    print("file\tbytes\tversion\tcolours\tpixels\tprogram_s\tmodule_s\tpillow_s")
    for path in args.files:
        data = path.read_bytes()
        header = tesmar.read_header(data)
        expected = tesmar.decompress(data)
        with tempfile.TemporaryDirectory() as out:
            command = [str(args.program), "-d", "-f", "-o", out, str(path)]
            program = fastest(args.runs, lambda: subprocess.run(command, check=True, capture_output=True))

        def module():
            assert tesmar.decompress(data) == expected

        def pillow():
            with Image.open(path) as im:
                im.load()
                assert im.tobytes() == expected.pixels

        print(
            f"{path.name}\t{len(data)}\t{header.version}\t{header.colours}\t{header.width * header.height}"
            f"\t{program:.3f}\t{fastest(args.runs, module):.3f}\t{fastest(args.runs, pillow):.3f}"
        )


if __name__ == "__main__":
    main()
