#!/bin/bash
# Builds the fuzz targets with clang, writes their seed corpora and runs every
# target for a bounded time, all at once. A crash, sanitizer report,
# leak, per-input timeout or memory breach fails the run; the input that
# caused it is left under BUILD_DIR/fuzz-run/artifacts/<target>/ (keep it in
# fuzz/regressions/<target>/ once fixed).
#
# usage: fuzz/run_ci.sh [SECONDS_PER_TARGET [WORKERS_PER_TARGET [BUILD_DIR]]]
#   defaults: 60 seconds, 1 worker, build-fuzz in the checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
workers=${2:-1}
build=${3:-$root/build-fuzz}
data=$root/tests/data
targets=(qvz_decoder bmp_reader round_trip png_reader gif_reader format2_decoder format2_round_trip picture_frames
    format21_decoder format21_round_trip picture_round_trip)

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESMAR_FUZZ=ON -DTESMAR_TESTS=OFF -DTESMAR_BENCH=OFF -DTESMAR_WERROR=ON > /dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_seeds "${targets[@]/#/fuzz_}"

run=$build/fuzz-run
rm -rf "$run/seeds" "$run/artifacts"
"$build/fuzz/fuzz_seeds" "$data/corpus/images" "$run/seeds"
mkdir -p "$run/seeds/bmp_reader"
cp "$data"/corpus/bmpsuite/*/*.bmp "$run/seeds/bmp_reader/"
for image in xshisen_tile freeciv_chiefs frozenbubble_highlight; do
    cp "$data/corpus/images/$image.bmp" "$run/seeds/bmp_reader/"
done
cp "$data"/corpus/originals/*.png "$run/seeds/png_reader/"
cp "$data"/corpus/originals/*.gif "$run/seeds/gif_reader/"
mkdir -p "$run/seeds/picture_frames"
cp "$data"/corpus/originals/*.png "$data"/corpus/originals/*.gif "$run/seeds/picture_frames/"
# A second copy, since an animation of the originals is among animated/ too.
cp "$data"/corpus/animated/*.gif "$run/seeds/picture_frames/"
cp -r "$run/seeds/picture_frames" "$run/seeds/format21_round_trip"

# Limits: a decoding of the largest input the targets afford needs a few MB,
# so one allocation above 64 MB, a process above 1 GB (sanitizer quarantine
# included) or one input taking 5 s is a finding.
limits=(-timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=64)
declare -A maxLength=([qvz_decoder]=4096 [bmp_reader]=65536 [round_trip]=4096 [png_reader]=65536 [gif_reader]=65536
    [format2_decoder]=4096 [format2_round_trip]=4096 [picture_frames]=65536 [format21_decoder]=4096
    [format21_round_trip]=4096 [picture_round_trip]=4096)
fork=()
if [ "$workers" -gt 1 ]; then fork=(-fork="$workers"); fi

pids=()
for target in "${targets[@]}"; do
    corpus=$run/corpus/$target
    mkdir -p "$corpus" "$run/artifacts/$target" "$run/seeds/$target"
    # Kept crashers are seeds too, so the fuzzer starts from every known fault.
    if compgen -G "$root/fuzz/regressions/$target/*" > /dev/null; then
        cp "$root/fuzz/regressions/$target/"* "$run/seeds/$target/"
    fi
    "$build/fuzz/fuzz_$target" "${limits[@]}" "${fork[@]}" -max_len="${maxLength[$target]}" \
        -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$run/artifacts/$target/" \
        "$corpus" "$run/seeds/$target" > "$run/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
    summary=$(grep -E '^#[0-9]+' "$run/$target.log" | tail -1 || true)
    echo "fuzz_$target: $result ${summary:-(no summary)}"
    if [ "$result" = FAILED ]; then tail -40 "$run/$target.log"; fi
done
exit $status
