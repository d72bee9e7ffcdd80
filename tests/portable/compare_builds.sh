#!/bin/bash
# Proves that QVZ files are portable: builds tesmar in several ways (gcc and
# clang at -O0 and -O3, aarch64 and i686 cross builds run under qemu-user),
# compresses corpus images with each (format 1.1, with -c 1.0, with
# --format=2.0 2.0), expands the results (and, with -n, through the general
# decoder), and requires the same bytes everywhere: 1.x QVZ files and reports
# equal to the reference vectors, 2.0 files and reports equal to the first
# build's (2.0 has no vectors yet), expanded BMPs equal across builds and
# versions.
#
# usage: tests/portable/compare_builds.sh [-b BUILD,BUILD,...] [IMAGE ...]
#   builds: gcc-O0 gcc-O3 clang-O0 clang-O3 aarch64 i686 (default: all)
#   images: names in the corpus's images/ folder without .bmp (default: all)
# Environment: TESMAR_DATA, the folder of corpus/images and vectors (default:
# tests/data in the checkout),
# TESMAR_BUILD_ROOT (default: the checkout; builds go to build-cross-<name>).
# Prerequisites (Debian 12; install as root): the build's own (libpng-dev,
# libgif-dev), clang, qemu-user and, for the cross builds,
# their compilers and the target's libraries from Debian multiarch:
#   dpkg --add-architecture arm64; dpkg --add-architecture i386; apt-get update
#   apt-get install g++-aarch64-linux-gnu libpng-dev:arm64 libgif-dev:arm64 zlib1g-dev:arm64
#   apt-get install g++-i686-linux-gnu libpng-dev:i386 libgif-dev:i386 zlib1g-dev:i386
# (a target's -dev packages must have the version of the native ones: apt-get
# upgrades those with them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
data=${TESMAR_DATA:-$root/tests/data}
buildRoot=${TESMAR_BUILD_ROOT:-$root}

builds=(gcc-O0 gcc-O3 clang-O0 clang-O3 aarch64 i686)
if [ "${1:-}" = "-b" ]; then IFS=, read -r -a builds <<< "$2"; shift 2; fi
images=("$@")
if [ ${#images[@]} -eq 0 ]; then
    for file in "$data"/corpus/images/*.bmp; do images+=("$(basename "$file" .bmp)"); done
fi

configure() {  # name -> the cmake arguments of that build, in $arguments
    arguments=(-DTESMAR_TESTS=OFF -DTESMAR_BENCH=OFF)
    case $1 in
        gcc-O0) arguments+=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug) ;;
        gcc-O3) arguments+=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release) ;;
        clang-O0) arguments+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug) ;;
        clang-O3) arguments+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release) ;;
        aarch64 | i686) arguments+=(--toolchain "$here/$1.cmake" -DCMAKE_BUILD_TYPE=Release) ;;
        *) echo "unknown build $1" >&2; return 1 ;;
    esac
}

runner() {  # name -> the command that runs a binary of that build
    case $1 in
        aarch64) echo qemu-aarch64 ;;
        i686) echo qemu-i386 ;;
        *) echo ;;
    esac
}

# Compresses and expands every image with one build; results go to $2.
exercise() {
    local name=$1 out=$2 binary=$buildRoot/build-cross-$1/tesmar run
    run=$(runner "$name")
    for image in "${images[@]}"; do
        for variant in "${variants[@]}"; do
            local work=$out/$variant/$image option=()
            [ "$variant" = c ] && option=(-c)
            [ "$variant" = f20 ] && option=(--format=2.0)
            mkdir -p "$work"
            cp "$data/corpus/images/$image.bmp" "$work/"
            (
                cd "$work"
                $run "$binary" "${option[@]}" "$image.bmp" 2> compress.stderr || echo "exit $?" >> compress.stderr
                rm "$image.bmp"
                $run "$binary" -d "$image.qvz" 2> expand.stderr || echo "exit $?" >> expand.stderr
                mkdir general-only
                $run "$binary" -d -n -o general-only "$image.qvz" 2> /dev/null || true
            )
        done
    done
}

variants=(default c f20)
results=$buildRoot/build-cross-results
rm -rf "$results"
mkdir -p "$results"
pids=()
for name in "${builds[@]}"; do
    (
        configure "$name"
        log=$results/$name.build.log
        cache=$buildRoot/build-cross-$name/CMakeCache.txt
        # A build directory made from another checkout cannot be reused.
        if [ -f "$cache" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$cache"; then
            rm -rf "$buildRoot/build-cross-$name"
        fi
        cmake -S "$root" -B "$buildRoot/build-cross-$name" "${arguments[@]}" > "$log" 2>&1 &&
            cmake --build "$buildRoot/build-cross-$name" -j4 --target tesmar >> "$log" 2>&1 ||
            { echo "$name: build failed (see $log)"; exit 1; }
        exercise "$name" "$results/$name"
    ) &
    pids+=($!)
done
built=0
for pid in "${pids[@]}"; do wait "$pid" || built=1; done
[ $built -eq 0 ] || exit 1

failures=0
reference=${builds[0]}
for name in "${builds[@]}"; do
    for variant in "${variants[@]}"; do
        for image in "${images[@]}"; do
            work=$results/$name/$variant/$image
            vector=$data/vectors/$variant/$image
            qvz=$vector.qvz report=$vector.compress.stderr expansion=$vector.expand.stderr
            if [ "$variant" = f20 ]; then
                first=$results/$reference/$variant/$image
                qvz=$first/$image.qvz report=$first/compress.stderr expansion=$first/expand.stderr
            fi
            problems=()
            cmp -s "$work/$image.qvz" "$qvz" || problems+=(QVZ)
            cmp -s "$work/compress.stderr" "$report" || problems+=(report)
            cmp -s "$work/expand.stderr" "$expansion" || problems+=(expansion-report)
            cmp -s "$work/$image.bmp" "$work/general-only/$image.bmp" || problems+=(general-only-BMP)
            cmp -s "$work/$image.bmp" "$results/$reference/$variant/$image/$image.bmp" || problems+=("BMP-vs-$reference")
            cmp -s "$work/$image.bmp" "$results/$name/default/$image/$image.bmp" || problems+=(BMP-vs-1.1)
            if [ ${#problems[@]} -eq 0 ]; then
                echo "ok   $name $variant $image"
            else
                echo "DIFF $name $variant $image: ${problems[*]}"
                failures=$((failures + 1))
            fi
        done
    done
done
echo "$failures differences"
[ $failures -eq 0 ]
