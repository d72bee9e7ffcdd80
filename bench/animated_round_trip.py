#!/usr/bin/python3
"""Round trips of real animated GIF files through the program, held to
Pillow's reading of the source: each file is compressed, expanded with plain
-d (a GIF) and with -d --png (an APNG), and

- every frame composited as RGBA (Pillow's own compositing; pixels of alpha
  0 count as equal whatever their colour), each frame's delay, the loop count
  and the disposal (read from the graphic control extensions, since Pillow
  misreads a disposal of 0 after another) are those of the source, in the
  GIF and in the APNG;
- the GIF's frames as stored (rectangle, transparent index, colour table as
  Pillow reads them) are the source's.

Pillow fills a GIF frame's background disposal with the background colour
when the file has no transparent index, where browsers and APNG clear to
transparent; frames that differ from the APNG only there are counted apart,
not as failures, and so are files Pillow composites with a misread disposal.

Sizes beside gifsicle -O3 and gif2webp -min_size (Debian's packages,
installed when missing; their versions are printed), and tesmar's total.

usage: bench/animated_round_trip.py [BUILD_DIR [FOLDER...]]
  BUILD_DIR  Release build to use or create (default: build-bench)
  FOLDER     folders of GIF files (default: tests/data/corpus/animated and
             tests/data/corpus/animated-debian)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def install_missing():
    pairs = ["gifsicle:gifsicle", "gif2webp:webp"]
    missing = " ".join(pairs)
    subprocess.run(["bash", "-c", f". {ROOT}/bench/install_missing.sh && install_missing {missing}"], check=True)
    try:
        import PIL  # noqa: F401
    except ImportError:
        sys.exit("Pillow is missing: apt-get install python3-pil, then run with /usr/bin/python3")


def build(folder):
    log = os.path.join(folder, "round-trip-build.log")
    os.makedirs(folder, exist_ok=True)
    with open(log, "w") as out:
        for command in (["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release"],
                        ["cmake", "--build", folder, "-j4", "--target", "tesmar"]):
            if subprocess.run(command, stdout=out, stderr=subprocess.STDOUT).returncode != 0:
                sys.exit(open(log).read())
    return os.path.join(folder, "tesmar")


def shown(image):
    """Every frame as Pillow composites it, RGBA, alpha-0 pixels made equal;
    with each frame's duration, and the loop count (None: no loop)."""
    frames, durations = [], []
    for k in range(getattr(image, "n_frames", 1)):
        image.seek(k)
        durations.append(round(image.info.get("duration", 0)))
        rgba = image.convert("RGBA")
        frames.append(bytes(b for p in rgba.getdata() for b in (p if p[3] else (0, 0, 0, 0))))
    return frames, durations, image.info.get("loop")


def stored_gif(image):
    """Each GIF frame as stored, as Pillow reads it before decoding it."""
    frames = []
    for k in range(image.n_frames):
        image.seek(k)
        palette = image._frame_palette.palette if image._frame_palette else b""
        frames.append((image.tile[0][1], image._frame_transparency, image.disposal_method, bytes(palette)))
    return frames


def apng_disposals(image):
    out = []
    for k in range(image.n_frames):
        image.seek(k)
        out.append(image.dispose_op)
    return out


def gif_disposals(data):
    """Each frame's disposal from its graphic control extension (0 without
    one), read from the blocks directly: Pillow 9.4 keeps the disposal of the
    frame before when a frame's is 0."""
    def skip_sub_blocks(i):
        while data[i]:
            i += data[i] + 1
        return i + 1

    i, out, pending = 13, [], 0
    if data[10] & 0x80:
        i += 3 << ((data[10] & 7) + 1)
    while i < len(data):
        if data[i] == 0x21:
            if data[i + 1] == 0xF9:
                pending = (data[i + 3] >> 2) & 7
            i = skip_sub_blocks(i + 2)
        elif data[i] == 0x2C:
            out.append(pending)
            pending, flags = 0, data[i + 9]
            i += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
            i = skip_sub_blocks(i + 1)
        else:
            break
    return out


def pillow_disposals(image):
    out = []
    for k in range(image.n_frames):
        image.seek(k)
        out.append(image.disposal_method)
    return out


def background_only(apng_frames, gif_frames):
    """Whether the frames differ only in pixels transparent in the APNG and
    opaque in Pillow's GIF: a background disposal Pillow filled with the
    background colour."""
    for a, b in zip(apng_frames, gif_frames):
        for i in range(0, len(a), 4):
            if a[i:i + 4] != b[i:i + 4] and (a[i + 3] != 0 or b[i + 3] != 255):
                return False
    return True


def version(command):
    try:
        result = subprocess.run(command, capture_output=True, text=True)
        return (result.stdout or result.stderr).strip().splitlines()[0]
    except OSError:
        return "not installed"


def main():
    args = sys.argv[1:]
    build_dir = os.path.realpath(args.pop(0) if args else os.path.join(ROOT, "build-bench"))
    folders = args or [os.path.join(ROOT, "tests/data/corpus/animated"),
                       os.path.join(ROOT, "tests/data/corpus/animated-debian")]
    install_missing()
    from PIL import Image
    tesmar = build(build_dir)
    work = tempfile.mkdtemp()
    failures, background_frames, misread = [], 0, []
    totals = {"gif": 0, "gifsicle": 0, "gif2webp": 0, "tesmar": 0, "seconds": 0.0}
    print(f"{'file':44} {'frames':>6} {'gif':>7} {'gifsicle':>8} {'gif2webp':>8} {'tesmar':>7} {'t_s':>6}")
    files = sorted(os.path.join(f, n) for f in folders for n in os.listdir(f) if n.endswith(".gif"))
    for path in files:
        name = os.path.basename(path)
        stem = name[:-4]
        for sub in ("qvz", "gif", "png"):
            os.makedirs(os.path.join(work, sub), exist_ok=True)
        start = time.monotonic()
        run = subprocess.run([tesmar, "-f", "-o", os.path.join(work, "qvz"), path], capture_output=True)
        seconds = time.monotonic() - start
        qvz = os.path.join(work, "qvz", stem + ".qvz")
        if run.returncode != 0:
            failures.append(f"{name}: compression failed: {run.stderr.decode(errors='replace')}")
            continue
        expansions = [subprocess.run([tesmar, "-d", "-f", "-o", os.path.join(work, "gif"), qvz], capture_output=True),
                      subprocess.run([tesmar, "-d", "--png", "-f", "-o", os.path.join(work, "png"), qvz],
                                     capture_output=True)]
        if any(e.returncode != 0 for e in expansions):
            failures.append(f"{name}: expansion failed: " + " ".join(e.stderr.decode(errors="replace")
                                                                     for e in expansions))
            continue
        source, gif = Image.open(path), Image.open(os.path.join(work, "gif", name))
        apng = Image.open(os.path.join(work, "png", stem + ".png"))
        want = shown(source)
        if shown(gif) != want:
            failures.append(f"{name}: the GIF is shown differently")
        if stored_gif(gif) != stored_gif(source):
            failures.append(f"{name}: the GIF's frames as stored differ")
        got = shown(apng)
        # APNG counts plays: GIF's loop count, or one play without a loop extension.
        if got[1] != want[1] or got[2] != (1 if want[2] is None else want[2]):
            failures.append(f"{name}: the APNG's delays or loop differ")
        disposals = gif_disposals(open(path, "rb").read())
        if gif_disposals(open(os.path.join(work, "gif", name), "rb").read()) != disposals:
            failures.append(f"{name}: the GIF's disposal differs")
        expected = [{2: 1, 3: 2}.get(d, 0) for d in disposals]
        expected[0] = 1 if expected[0] == 2 else expected[0]  # Pillow reads a first "previous" as background
        if apng_disposals(apng) != expected:
            failures.append(f"{name}: the APNG's disposal differs")
        if got[0] != want[0]:
            if pillow_disposals(source) != disposals:
                misread.append(name)
            elif background_only(got[0], want[0]):
                background_frames += sum(a != b for a, b in zip(got[0], want[0]))
            else:
                failures.append(f"{name}: the APNG is shown differently")
        sizes = {"gif": os.path.getsize(path), "tesmar": os.path.getsize(qvz)}
        out = os.path.join(work, "tool")
        subprocess.run(["gifsicle", "-O3", path, "-o", out], check=True, stderr=subprocess.DEVNULL)
        sizes["gifsicle"] = os.path.getsize(out)
        subprocess.run(["gif2webp", "-min_size", "-quiet", path, "-o", out], check=True)
        sizes["gif2webp"] = os.path.getsize(out)
        for key in sizes:
            totals[key] += sizes[key]
        totals["seconds"] += seconds
        print(f"{name:44} {source.n_frames:6} {sizes['gif']:7} {sizes['gifsicle']:8} {sizes['gif2webp']:8} "
              f"{sizes['tesmar']:7} {seconds:6.2f}")
    shutil.rmtree(work)
    print(f"{'total (' + str(len(files)) + ' files)':44} {'':6} {totals['gif']:7} {totals['gifsicle']:8} "
          f"{totals['gif2webp']:8} {totals['tesmar']:7} {totals['seconds']:6.2f}")
    if totals["gifsicle"]:
        print(f"tesmar / gifsicle -O3: {totals['tesmar'] / totals['gifsicle']:.3f}, "
              f"tesmar / gif2webp: {totals['tesmar'] / totals['gif2webp']:.3f}")
    print(f"gifsicle: {version(['gifsicle', '--version'])}; gif2webp: {version(['gif2webp', '-version'])}")
    if background_frames:
        print(f"{background_frames} frames differ from the APNG only where Pillow fills a background disposal "
              "with an opaque colour (browsers and APNG clear it)")
    if misread:
        print(f"{len(misread)} files whose frames Pillow composites with a misread disposal (a frame of "
              f"disposal 0 after one of another), so their APNG is not held to Pillow's GIF: {' '.join(misread)}")
    for failure in failures:
        print(failure)
    print(f"{len(files) - len(set(f.split(':')[0] for f in failures))} passed, "
          f"{len(set(f.split(':')[0] for f in failures))} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
