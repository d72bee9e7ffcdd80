#!/bin/bash
# Times the real-size cases of two builds side by side, one run each (large
# images take tens of seconds, so one run is what a comparison can afford;
# the machine's load is printed with every line), and prints the ratios of
# the new build to the old one:
#   stages   the stage seconds of one compression on one thread (model pass,
#            weight estimation, encoding pass, general decoding) and the
#            new build's estimation on 8 threads (bench/tools/stage_times)
#   whole    the program's compression (default options, verification
#            included) at each thread count: seconds and peak memory, and
#            each count's time against the old build's one thread
#   expand   the program's expansion (-d, and -d -n)
#   busy     the new build at 8 threads against 1 while every processor
#            runs a busy loop of other work
# Every file each build writes at each thread count must be the same bytes,
# and the script says so or fails.
#
# usage: bench/speed_versus.sh OLD_BUILD NEW_BUILD [IMAGE.bmp...]
#   OLD_BUILD, NEW_BUILD  Release build folders holding tesmar and
#     bench/stage_times (the old one, say, of the commit to compare with:
#     git worktree add ../old COMMIT && cmake -S ../old -B ../old/build ...)
#   IMAGE.bmp  default: a 4095 x 4095 map of the corpus' angband tiles
#     (bench/make_tile_map.py) and the generated 16-colour 4095 x 4095 image
#   TESMAR_THREADS  thread counts of the whole runs (default "1 2 4 8")
#   TESMAR_BUSY=0   leaves out the run with every processor busy
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
shift 2
for build in "$old" "$new"; do
  [ -x "$build/tesmar" ] && [ -x "$build/bench/stage_times" ] || { echo "$build: no tesmar or bench/stage_times" >&2; exit 2; }
done

work=$(mktemp -d)
busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

images=("$@")
if [ ${#images[@]} -eq 0 ]; then
  python3 "$root/bench/make_tile_map.py" "$root/tests/data/corpus/images/angband_tiles.bmp" 8 16 4095 4095 1 \
    "$work/tile_map_4095.bmp"
  "$new/bench/write_structured_bmp" 4095 4095 16 3 "$work/gen_4095x4095_16.bmp"
  images=("$work/tile_map_4095.bmp" "$work/gen_4095x4095_16.bmp")
fi
threads=${TESMAR_THREADS:-1 2 4 8}

load() { cut -d' ' -f1 /proc/loadavg; }
# seconds and peak MiB of a command, its output thrown away
timed() { /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
          awk '{ printf "%.2f %.0f\n", $1, $2 / 1024 }' "$work/time"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

for image in "${images[@]}"; do
  name=$(basename "$image" .bmp)
  echo "== $name"
  read -r om oe oc od nodes < <("$old/bench/stage_times" "$image")
  read -r nm ne nc nd _ < <("$new/bench/stage_times" "$image" 1)
  read -r _ ne8 _ _ _ < <("$new/bench/stage_times" "$image" 8)
  echo "stages (s, one thread; $nodes nodes)   old      new   new/old   (load $(load))"
  printf '  %-28s %7.2f %8.2f %7s\n' "model pass" "$om" "$nm" "$(ratio "$nm" "$om")" \
    "weight estimation" "$oe" "$ne" "$(ratio "$ne" "$oe")" "encoding pass" "$oc" "$nc" "$(ratio "$nc" "$oc")" \
    "general decoding" "$od" "$nd" "$(ratio "$nd" "$od")"
  printf '  %-28s %16.2f %7s\n' "weight estimation, 8 threads" "$ne8" "$(ratio "$ne8" "$oe")"

  echo "whole compression      old s  MiB    new s  MiB   new/old  new/old(1)   (load)"
  reference=
  base=
  for t in $threads; do
    for side in old new; do
      build=${!side}
      mkdir -p "$work/$side$t"
      read -r s m < <(timed "$build/tesmar" --threads="$t" -f -o "$work/$side$t" "$image")
      eval "${side}s=\$s ${side}m=\$m"
      file=$work/$side$t/$name.qvz
      if [ -z "$reference" ]; then reference=$file; else cmp -s "$reference" "$file" || { echo "$file differs" >&2; exit 1; }; fi
    done
    [ -n "$base" ] || base=$olds
    printf '  --threads=%-10s %7.2f %5s %8.2f %5s %7s %9s        (%s)\n' "$t" "$olds" "$oldm" "$news" "$newm" \
      "$(ratio "$news" "$olds")" "$(ratio "$news" "$base")" "$(load)"
  done

  echo "expansion              old s  MiB    new s  MiB   new/old"
  for option in "" "-n"; do
    for side in old new; do
      build=${!side}
      mkdir -p "$work/x$side"
      read -r s m < <(timed "$build/tesmar" -d $option -f -o "$work/x$side" "$reference")
      eval "${side}s=\$s ${side}m=\$m"
    done
    cmp -s "$work/xold/$name.bmp" "$work/xnew/$name.bmp" || { echo "expansions differ" >&2; exit 1; }
    printf '  %-20s %7.2f %5s %8.2f %5s %7s\n' "-d $option" "$olds" "$oldm" "$news" "$newm" "$(ratio "$news" "$olds")"
  done

  if [ "${TESMAR_BUSY:-1}" != 0 ]; then
    mkdir -p "$work/new1" "$work/new8"
    for _ in $(seq "$(nproc)"); do sh -c 'while :; do :; done' & busy+=($!); done
    read -r b1 _ < <(timed "$new/tesmar" --threads=1 -f -o "$work/new1" "$image")
    read -r b8 _ < <(timed "$new/tesmar" --threads=8 -f -o "$work/new8" "$image")
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    busy=()
    cmp -s "$work/new1/$name.qvz" "$reference" && cmp -s "$work/new8/$name.qvz" "$reference" ||
      { echo "busy runs differ" >&2; exit 1; }
    echo "every processor busy: new --threads=1 $b1 s, --threads=8 $b8 s: $(ratio "$b8" "$b1")"
  fi
  echo "every output identical"
done
