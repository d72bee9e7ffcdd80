#!/usr/bin/python3
"""Makes the web tests' files: the corpus pictures compressed by the native
program in 1.0, 1.1, 2.0 and 2.1, and each source's frames as RGBA as Pillow shows them.

Usage: make_fixtures.py TESMAR OUT_DIR [SOURCE...]   (default sources: tests/data/corpus;
a larger run may name any BMP, PNG and GIF files)

Pillow (Debian python3-pil) is the independent reader: the expected pixels
never pass through tesmar's own code. OUT_DIR gets NAME.V.qvz, NAME.rgba
(per frame width x height x 4 bytes, top row first, one frame after the
other), manifest.json listing them with each frame's duration in ms,
damaged.qvz (a file cut short) and huge.2.1.qvz (frames that shown need
more memory than the decoder can have).
"""
import collections
import concurrent.futures
import json
import pathlib
import struct
import subprocess
import sys
import tempfile

from PIL import Image

VERSIONS = ("1.0", "1.1", "2.0", "2.1")
ROOT = pathlib.Path(__file__).resolve().parents[2]
DEFAULT_SOURCES = [
    *sorted((ROOT / "tests/data/corpus/images").glob("*.bmp")),
    *sorted((ROOT / "tests/data/corpus/originals").glob("*.png")),
    *sorted((ROOT / "tests/data/corpus/originals").glob("*.gif")),
    *sorted((ROOT / "tests/data/corpus/animated").glob("*.gif")),
]


def reference_frames(path):
    """Every frame of the file as RGBA, as Pillow shows it (seek, then
    convert): alpha from the palette's transparency or the file's alpha
    channel (255 where it has none); and each frame's duration in ms."""
    with Image.open(path) as picture:
        frames, durations = [], []
        for k in range(getattr(picture, "n_frames", 1)):
            picture.seek(k)
            frames.append(frame_rgba(picture))
            durations.append(picture.info.get("duration", 0))
        return picture.width, picture.height, frames, durations


def frame_rgba(picture):
    if picture.mode == "P" and picture.getextrema()[1] >= len(picture.getpalette()) // 3:
        # Pillow shows such an index as grey, tesmar (as the file's
        # reader) as black: no agreed pixels to compare with.
        raise ValueError("an index beyond the palette")
    if picture.mode == "1" and "transparency" in picture.info:
        # Pillow 9.4 drops the transparent grey value of a 1-bit file when
        # converting; apply it here (the value is a sample, 0 or 1).
        grey = picture.convert("L")
        key = 255 * picture.info["transparency"]
        rgba = grey.convert("RGBA")
        rgba.putalpha(grey.point(lambda value: 0 if value == key else 255))
        return rgba.tobytes()
    return picture.convert("RGBA").tobytes()


def gif_of_dots(width, height, frames):
    """A GIF file of a width x height screen (two colours) and frames
    one-pixel images along its top row, each after a graphic control."""
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + bytes([0, 0, 0, 255, 255, 255]))
    for k in range(frames):
        data += bytes([0x21, 0xF9, 4, 0, 10, 0, 0, 0])
        data += b"," + struct.pack("<HHHHB", k % width, 0, 1, 1, 0)
        # LZW of one pixel 0 at code size 2: clear (4), 0, end (5) in 3-bit codes.
        data += bytes([2, 2, 0x44, 0x01, 0])
    return bytes(data + b";")


def shown(path):
    """The path relative to the clone where it lies inside it."""
    return str(path.relative_to(ROOT)) if path.is_relative_to(ROOT) else str(path)


def fixture_names(sources):
    """Each source's name for its files: its stem, led by its folder's name
    where another source has the same stem."""
    stems = collections.Counter(source.stem for source in sources)
    return {source: source.stem if stems[source.stem] == 1 else f"{source.parent.name}_{source.stem}"
            for source in sources}


def compress(tesmar, source, name, version, out_dir):
    """The QVZ file of source in version, or the program's message when it refuses the file."""
    with tempfile.TemporaryDirectory(dir=out_dir) as scratch:
        run = subprocess.run([tesmar, f"--format={version}", "--threads=1", "-f", "-o", scratch, str(source)],
                             capture_output=True)
        written = list(pathlib.Path(scratch).glob("*.qvz"))
        if run.returncode != 0 or len(written) != 1:
            return None, run.stderr.decode("latin-1").strip().splitlines()[-1:]
        target = out_dir / f"{name}.{version}.qvz"
        written[0].replace(target)
        return target.name, None


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tesmar = str(pathlib.Path(sys.argv[1]).resolve())
    out_dir = pathlib.Path(sys.argv[2]).resolve()
    sources = [pathlib.Path(name).resolve() for name in sys.argv[3:]] or DEFAULT_SOURCES
    out_dir.mkdir(parents=True, exist_ok=True)
    names = fixture_names(sources)

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        jobs = {(source, version): pool.submit(compress, tesmar, source, names[source], version, out_dir)
                for source in sources for version in VERSIONS}
        pictures, refused, unread = [], [], []
        for source in sources:
            results = {version: jobs[source, version].result() for version in VERSIONS}
            problems = {version: problem for version, (_, problem) in results.items() if problem is not None}
            if problems:
                refused.append({"source": shown(source), "message": " ".join(problems["2.0"] or [])
                                if "2.0" in problems else str(problems)})
                continue
            try:
                width, height, frames, durations = reference_frames(source)
            except (OSError, ValueError) as error:
                # Some odd files that tesmar reads Pillow refuses or reads
                # otherwise: no independent pixels to hold the decoder to.
                unread.append({"source": shown(source), "message": str(error)})
                continue
            (out_dir / f"{names[source]}.rgba").write_bytes(b"".join(frames))
            pictures.append({
                "name": names[source],
                "source": shown(source),
                "width": width,
                "height": height,
                "rgba": f"{names[source]}.rgba",
                "durations": durations,
                "qvz": {version: name for version, (name, _) in results.items()},
            })
    # The browser's error case: the smallest 2.0 file cut in half, so the
    # data ends inside the pixels ("invalid QVZ file.", code 3).
    smallest = min((out_dir / picture["qvz"]["2.0"] for picture in pictures), key=lambda file: file.stat().st_size)
    whole = smallest.read_bytes()
    (out_dir / "damaged.qvz").write_bytes(whole[:len(whole) // 2])
    # A picture whose frames, shown, are more than 32-bit WebAssembly can
    # hold (200 one-pixel frames on a 4095 x 4095 canvas: 13 GB of RGBA).
    with tempfile.TemporaryDirectory(dir=out_dir) as scratch:
        huge = pathlib.Path(scratch) / "huge.gif"
        huge.write_bytes(gif_of_dots(4095, 4095, 200))
        _, problem = compress(tesmar, huge, "huge", "2.1", out_dir)
        if problem is not None:
            sys.exit(f"the program refused the many-frame picture: {problem}")
    (out_dir / "manifest.json").write_text(json.dumps({"pictures": pictures, "refused": refused, "unread": unread}, indent=1) + "\n")
    print(f"{len(pictures)} pictures in {len(VERSIONS)} versions written to {out_dir}; "
          f"{len(refused)} refused by tesmar: {', '.join(entry['source'] for entry in refused) or 'none'}; "
          f"{len(unread)} without Pillow's pixels to compare: {', '.join(entry['source'] for entry in unread) or 'none'}")


if __name__ == "__main__":
    main()
