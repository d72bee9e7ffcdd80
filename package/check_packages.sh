#!/bin/bash
# Checks the .deb packages cpack -G DEB made in BUILD_DIR: lintian finds no
# error, they install into this system (apt-get resolves their dependencies),
# and what they installed works there: the program, its manual page, the
# library through pkg-config and, when packaged, the loader through the
# system's own gdk-pixbuf, MIME database, thumbnailer and file(1).
# Run as root; it leaves the packages installed.
#
#   package/check_packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check_packages.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(tesmar VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

debs=()
for package in tesmar libtesmar-dev tesmar-pixbuf-loader; do
    deb=$build/${package}_${version}_${arch}.deb
    if [ -f "$deb" ]; then
        debs+=("$deb")
    elif [ "$package" != tesmar-pixbuf-loader ]; then
        echo "FAIL: no $deb" >&2
        exit 1
    fi
done
for deb in "${debs[@]}"; do
    printf '%s: %s bytes\n' "${deb##*/}" "$(stat -c %s "$deb")"
done

echo "== lintian (errors fail; warnings and notes are listed)"
lintian --display-info --pedantic --fail-on error "${debs[@]}"

echo "== install"
DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall "${debs[@]}" > "$work/apt.log" || { cat "$work/apt.log"; exit 1; }

echo "== what the packages installed"
[ "$(tesmar --version)" = "tesmar $version" ] || { echo "FAIL: tesmar --version says '$(tesmar --version)'" >&2; exit 1; }
echo "tesmar --version: $(tesmar --version)"
[ "$(man -w tesmar)" = /usr/share/man/man1/tesmar.1.gz ] || { echo "FAIL: man -w tesmar: $(man -w tesmar)" >&2; exit 1; }
for package in tesmar libtesmar-dev; do
    [ -f "/usr/share/doc/$package/copyright" ] && [ -f "/usr/share/doc/$package/changelog.gz" ] \
        || { echo "FAIL: /usr/share/doc/$package lacks copyright or changelog.gz" >&2; exit 1; }
done
# The README's library example, built against the installed package alone.
sed -n '/^```cpp$/,/^```$/p' "$source_dir/README.md" | sed '1d;$d' > "$work/example.cpp"
c++ -std=c++20 "$work/example.cpp" $(pkg-config --cflags --libs --static tesmar) -o "$work/example"
"$work/example" "$source_dir/samples/sample.bmp"

if [ -f "$build/tesmar-pixbuf-loader_${version}_${arch}.deb" ]; then
    # The system's gdk-pixbuf: the package's triggers have updated the
    # loaders cache and the MIME database.
    tesmar -f --format=2.0 -o "$work" "$source_dir/tests/data/corpus/originals/warmux_head.png" 2> /dev/null
    tesmar -f -o "$work" "$source_dir/tests/data/corpus/images/xshisen_tile.bmp" 2> /dev/null
    grep -q libpixbufloader-qvz.so "$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)" \
        || { echo "FAIL: the system's loaders cache does not list the loader" >&2; exit 1; }
    checker=$build/desktop/tests/tesmar_pixbuf_check
    if [ -x "$checker" ]; then
        "$checker" pixels "$source_dir/tests/data/corpus/originals/warmux_head.png" "$work/warmux_head.qvz"
        [ "$("$checker" type "$work/xshisen_tile.qvz")" = image/x-qvz ] || { echo "FAIL: MIME type" >&2; exit 1; }
    fi
    gdk-pixbuf-thumbnailer -s 128 "$work/warmux_head.qvz" "$work/thumbnail.png"
    [ "$(file -b "$work/thumbnail.png")" = "PNG image data, 128 x 95, 8-bit/color RGBA, non-interlaced" ] \
        || { echo "FAIL: thumbnail: $(file -b "$work/thumbnail.png")" >&2; exit 1; }
    line=$(file -b -m /usr/share/file/magic/qvz:/usr/share/misc/magic "$work/xshisen_tile.qvz")
    [ "$line" = "QVZ image data, version 1.1, 40 x 56, 16 colours" ] || { echo "FAIL: file: $line" >&2; exit 1; }
    echo "loader: pixels, MIME type, thumbnail and file(1) line as expected"
fi
echo "packages: OK"
