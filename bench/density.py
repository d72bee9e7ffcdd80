"""The measuring half of bench/density.sh (see there): runs tesmar on every
file, checks every round trip and prints the two tables and the ratios.

usage: density.py BUILD_DIR SIZES_TSV TIMES_TSV CORPUS_DIR ORIGINALS_DIR
  SIZES_TSV  paq8px's sizes per image (file, pixels, paq8px_9A, paq8px_9LA)
  TIMES_TSV  paq8px -9A's seconds per image with tesmar 1.1's in the same run
             (file, paq8px_s, tesmar_1.1_s); may be SIZES_TSV
  ORIGINALS_DIR  "": no PNG and GIF table
"""
import csv
import math
import os
import subprocess
import sys
import tempfile
import time

build, sizes_table, times_table, corpus, originals = sys.argv[1:6]
tesmar = os.path.join(build, "tesmar")
same = os.path.join(build, "bench", "same_picture")
versions = ["2.0", "2.1"]


def read_table(path):
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return {row["file"]: row for row in csv.DictReader(f, delimiter="\t")}


density = read_table(sizes_table)
paq_times = read_table(times_table)


def run(args):
    start = time.monotonic()
    done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return time.monotonic() - start, done.returncode, done.stderr.decode("latin-1")


def code(path, version, work):
    """(bytes, compress seconds, expand seconds) of path in version, the round trip checked."""
    out = os.path.join(work, version)
    os.makedirs(out, exist_ok=True)
    stem = os.path.splitext(os.path.basename(path))[0]
    # --strip: the anchors keep no metadata either (2.1 would keep a PNG's
    # text chunks and a GIF's comments), so the sizes compare pixel coding.
    took, rc, err = run([tesmar, "-f", "--strip", "--format=" + version, "-o", out, path])
    if rc != 0:
        return None, err.strip().splitlines()[-1] if err.strip() else "failed"
    qvz = os.path.join(out, stem + ".qvz")
    back = os.path.join(out, "back")
    os.makedirs(back, exist_ok=True)
    # A GIF comes back as a GIF, since a PNG cannot hold its frames.
    kind = "gif" if path.lower().endswith(".gif") else "png"
    expand, rc, _ = run([tesmar, "-d", "--" + kind, "-f", "-o", back, qvz])
    if rc != 0 or subprocess.run([same, path, os.path.join(back, stem + "." + kind)]).returncode != 0:
        print("ROUND TRIP FAILED: %s in %s" % (path, version), file=sys.stderr)
        sys.exit(1)
    return (os.path.getsize(qvz), took, expand), None


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


with tempfile.TemporaryDirectory() as work:
    print("BMP images of %s (paq8px figures from %s)" % (corpus, sizes_table))
    print("%-28s %9s %8s %8s %8s %8s %7s %7s %8s %8s" %
          ("file", "pixels", "v2.0", "v2.1", "paq9A", "paq9LA", "2.0/pb", "2.1/pb", "c2.1_s", "d2.1_s"))
    rows = []
    for name in sorted(os.listdir(corpus)):
        if not name.lower().endswith(".bmp"):
            continue
        path = os.path.join(corpus, name)
        results = {v: code(path, v, work)[0] for v in versions}
        anchor = density.get(name)
        paq_a = int(anchor["paq8px_9A"]) if anchor else 0
        paq_la = int(anchor["paq8px_9LA"]) if anchor else 0
        best = min(paq_a, paq_la)
        pixels = int(anchor["pixels"]) if anchor else 0
        rows.append((name, results, best, paq_times.get(name)))
        ratio = lambda v: "%.3f" % (results[v][0] / best) if best else "-"
        print("%-28s %9s %8d %8d %8s %8s %7s %7s %8.2f %8.2f" %
              (name, pixels or "-", results["2.0"][0], results["2.1"][0], paq_a or "-", paq_la or "-",
               ratio("2.0"), ratio("2.1"), results["2.1"][1], results["2.1"][2]))
    with_anchor = [r for r in rows if r[2]]
    if with_anchor:
        largest = max(with_anchor, key=lambda r: r[2])
        print()
        print("%-44s %8s %8s %8s" % ("target", "2.0", "2.1", "aim"))
        print("%-44s %8d %8d %8d" % ("total bytes (paq8px per-image best last)",
                                     sum(r[1]["2.0"][0] for r in with_anchor), sum(r[1]["2.1"][0] for r in with_anchor),
                                     sum(r[2] for r in with_anchor)))
        for label, subset, aim in (("total / per-image best of paq8px", with_anchor, "0.95"),
                                   ("total without the largest image", [r for r in with_anchor if r is not largest],
                                    "0.97")):
            best_total = sum(r[2] for r in subset)
            print("%-44s %8.3f %8.3f %8s" % (label, sum(r[1]["2.0"][0] for r in subset) / best_total,
                                             sum(r[1]["2.1"][0] for r in subset) / best_total, aim))
        print("%-44s %8.3f %8.3f %8s" % ("geometric mean of per-image ratios",
                                         geomean([r[1]["2.0"][0] / r[2] for r in with_anchor]),
                                         geomean([r[1]["2.1"][0] / r[2] for r in with_anchor]), "0.93"))
        over = lambda v: sum(1 for r in with_anchor if r[1][v][0] >= 1.03 * r[2] + 2000)
        print("%-44s %8d %8d %8s" % ("images >= 2,000 bytes above 1.03x", over("2.0"), over("2.1"), "0"))
        timed = [r for r in with_anchor if r[3]]
        if timed:
            # paq8px's seconds come from another run: scaled by tesmar 1.1's
            # time there (the same table) against its time here.
            here = sum(run([tesmar, "-f", "-o", work, os.path.join(corpus, r[0])])[0] for r in timed)
            there = sum(float(r[3]["tesmar_1.1_s"]) for r in timed)
            paq_s = sum(float(r[3]["paq8px_s"]) for r in timed) * here / there
            for v in versions:
                print("%-44s %8s %8s %8s" % ("compression time / paq8px -9A (%s)" % v, "", "%.3f" %
                                             (sum(r[1][v][1] for r in timed) / paq_s), "0.1"))
        for v in versions:
            print("%-44s %8.3f" % ("expansion / compression time (%s)" % v,
                                   sum(r[1][v][2] for r in rows) / sum(r[1][v][1] for r in rows)))

    if not originals:
        sys.exit(0)
    print()
    print("PNG and GIF files")
    print("%-28s %8s %8s %8s %8s" % ("file", "v2.0", "v2.1", "cwebp", "cjxl"))
    totals = {"2.0": 0, "2.1": 0, "cwebp": 0, "cjxl": 0}
    for name in sorted(os.listdir(originals)):
        if not name.lower().endswith((".png", ".gif")):
            continue
        path = os.path.join(originals, name)
        results = {}
        refused = None
        for v in versions:
            results[v], refused = code(path, v, work)
        if refused:
            print("%-28s refused: %s" % (name, refused))
            continue
        stem = os.path.join(work, "anchor")
        # cwebp and cjxl read PNG; a GIF goes through tesmar's own PNG output.
        # They would read an animation's first frame alone, so animations
        # (an APNG's acTL chunk) stay out of the totals.
        source = path
        if not name.lower().endswith(".png"):
            pngs = os.path.join(work, "anchor-png")
            os.makedirs(pngs, exist_ok=True)
            base = os.path.splitext(name)[0]
            expanded = run([tesmar, "-d", "--png", "-f", "-o", pngs, os.path.join(work, "2.1", base + ".qvz")])[1]
            source = os.path.join(pngs, base + ".png") if expanded == 0 else None
        if source:
            with open(source, "rb") as png:
                if b"acTL" in png.read():
                    source = None
        webp = jxl = None
        if source and subprocess.run(["cwebp", "-quiet", "-lossless", "-z", "9", "-exact", source, "-o",
                                      stem + ".webp"], stderr=subprocess.DEVNULL).returncode == 0:
            webp = os.path.getsize(stem + ".webp")
        if source and subprocess.run(["cjxl", "-d", "0", "-e", "9", "--quiet", source, stem + ".jxl"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            jxl = os.path.getsize(stem + ".jxl")
        print("%-28s %8d %8d %8s %8s" % (name, results["2.0"][0], results["2.1"][0], webp or "-", jxl or "-"))
        if webp and jxl:
            for v in versions:
                totals[v] += results[v][0]
            totals["cwebp"] += webp
            totals["cjxl"] += jxl
    print("%-28s %8d %8d %8d %8d" % ("total (both anchors)", totals["2.0"], totals["2.1"], totals["cwebp"],
                                     totals["cjxl"]))
    if totals["cwebp"] and totals["cjxl"]:
        for v in versions:
            print("%-44s %8.3f %8.3f   aim 0.58" % ("%s total / cwebp, / cjxl" % v, totals[v] / totals["cwebp"],
                                                   totals[v] / totals["cjxl"]))
