#!/bin/bash
# The desktop tests, headless, one case per CTest test: the loader, MIME
# entry, thumbnailer entry and magic as built (and as installed), seen only
# through gdk-pixbuf, gdk-pixbuf-thumbnailer and file(1) with a private loaders
# cache and MIME database in $WORK.
#
# desktop_test.sh setup|pixels|animations|thumbnail|magic|failures|install|memcheck
# Environment (set by desktop/tests/CMakeLists.txt): TESMAR, LOADER, CHECKER,
# SOURCE_DIR, BUILD_DIR, WORK, MIME_XML, THUMBNAILER_FILE, MAGIC_FILE,
# QUERY_LOADERS, SYSTEM_LOADERS; CORPUS (default $SOURCE_DIR/tests/data/corpus;
# CORPUS=../shared/corpus for the larger run).
set -euo pipefail

corpus=${CORPUS:-$SOURCE_DIR/tests/data/corpus}
# Every BMP, PNG and GIF file of the corpus, as paths relative to it; the
# compressed files keep the corpus's folders ($WORK/qvz/VERSION/images/...).
mapfile -t sources < <(cd "$corpus" && find . -type f \( -name '*.bmp' -o -name '*.png' -o -name '*.gif' \) | sed 's|^\./||' | sort)
versions=(1.0 1.1 2.0 2.1)
# A small animation made for these tests (tests/data/README.md).
fixture=$SOURCE_DIR/tests/data/animation/timing_disposal.gif
# Sources that gdk-pixbuf's own BMP loader refuses (oversize palette, a
# 16-byte OS/2 header) or reads otherwise (it ignores the pixel offset of
# pal8offs): their reference is the PNG the program expands from the 1.1 file.
misread_by_gdk_pixbuf=" bmpsuite/b/badpalettesize.bmp bmpsuite/q/pal8oversizepal.bmp bmpsuite/q/pal8os2v2-16.bmp bmpsuite/q/pal8offs.bmp "

# gdk-pixbuf, GIO and the thumbnailer see only the private cache and MIME
# database: the MIME entry under test and the system's base types (PNG, GIF,
# BMP), never an installed copy of the entry.
private_environment() {
    export GDK_PIXBUF_MODULE_FILE=$WORK/loaders.cache
    export XDG_DATA_HOME=$WORK/data-home
    export XDG_DATA_DIRS=$WORK/share
    export XDG_CACHE_HOME=$WORK/cache-home
}

make_mime_database() {  # ENTRY: the private database of $WORK/share/mime
    mkdir -p "$WORK/share/mime/packages"
    cp /usr/share/mime/packages/freedesktop.org.xml "$1" "$WORK/share/mime/packages/"
    update-mime-database "$WORK/share/mime"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# A loaders cache of MODULE and the system's loaders, leaving out an
# installed QVZ loader (the package's), which would come first and be tested
# in place of MODULE.
make_loaders_cache() {  # MODULE CACHE
    local system=()
    for module in "$SYSTEM_LOADERS"/*.so; do
        [ "${module##*/}" = libpixbufloader-qvz.so ] || system+=("$module")
    done
    "$QUERY_LOADERS" "${system[@]}" "$1" > "$2"
    [ "$(grep -c 'libpixbufloader-qvz.so"$' "$2")" -eq 1 ] || fail "$2 does not list $1 once"
}

byte_at() { od -An -tu1 -j"$2" -N1 "$1" | tr -d ' '; }  # FILE OFFSET

patch() {  # FILE OFFSET VALUE: one byte replaced
    printf "\\$(printf %03o "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# DIR/cut-animation.qvz: an animation cut in half; DIR/damaged-animation.qvz:
# the same with its middle byte inverted.
damaged_animations() {  # DIR
    local animation=$WORK/qvz/2.1/animated/pidgin-themes_cz.qvz middle
    middle=$(($(stat -c %s "$animation") / 2))
    head -c "$middle" "$animation" > "$1/cut-animation.qvz"
    cp "$animation" "$1/damaged-animation.qvz"
    patch "$1/damaged-animation.qvz" "$middle" $(($(byte_at "$animation" "$middle") ^ 0xFF))
}

case_setup() {
    rm -rf "$WORK" && mkdir -p "$WORK/share/mime/packages" "$WORK/data-home" "$WORK/cache-home"
    # The system's loaders (BMP and GIF are modules) read the sources.
    make_loaders_cache "$LOADER" "$WORK/loaders.cache"
    grep -q '"image/x-qvz"' "$WORK/loaders.cache" || fail "gdk-pixbuf-query-loaders did not list image/x-qvz"
    make_mime_database "$MIME_XML"
    # Every source the program takes, in every version; the ones it refuses
    # (too many colours) are listed with its message. A file of several frames
    # is written in 2.1 whatever --format says, so its animation is kept once,
    # in 2.1's folder, and listed in $WORK/animations with the program's count
    # of its frames.
    local refused=0 made=0 animated=0
    : > "$WORK/animations"
    for version in "${versions[@]}"; do
        for source in "${sources[@]}"; do
            local out=$WORK/qvz/$version/${source%/*}
            mkdir -p "$out"
            if "$TESMAR" -f -1 --format="$version" -o "$out" "$corpus/$source" 2> "$WORK/tesmar.log"; then
                local frames
                frames=$(sed -n 's/^\([0-9]*\) frames$/\1/p' "$WORK/tesmar.log")
                if [ -z "$frames" ]; then
                    made=$((made + 1))
                elif [ "$version" = 2.1 ]; then
                    echo "$source $frames" >> "$WORK/animations"
                    animated=$((animated + 1))
                else
                    rm -f "$out/$(basename "${source%.*}").qvz"
                fi
            else
                [ "$version" = 1.0 ] && echo "refused by tesmar: $source: $(tail -n 1 "$WORK/tesmar.log")"
                refused=$((refused + 1))
            fi
        done
    done
    mkdir -p "$WORK/qvz/fixture"
    "$TESMAR" -f -1 -o "$WORK/qvz/fixture" "$fixture" 2> "$WORK/tesmar.log" ||
        fail "compressing $fixture: $(cat "$WORK/tesmar.log")"
    echo "$made files compressed, $animated animations, $refused refused"
    [ "$made" -gt 0 ] || fail "no file compressed"
    mkdir -p "$WORK/reference"
    for source in $misread_by_gdk_pixbuf; do
        local qvz=$WORK/qvz/1.1/${source%.*}.qvz
        [ -f "$qvz" ] || continue
        "$TESMAR" -d --png -f -o "$WORK/reference" "$qvz" 2> "$WORK/tesmar.log" || fail "expanding $qvz: $(cat "$WORK/tesmar.log")"
    done
}

# Every compressed file of one frame loads as its source reads through
# gdk-pixbuf's own loaders: the whole file, as a still animation, and
# incrementally (pixbuf_check pixels).
case_pixels() {
    private_environment
    local checked=0 failed=0 animations
    animations=" $(cut -d ' ' -f 1 "$WORK/animations" | tr '\n' ' ') "
    for version in "${versions[@]}"; do
        for source in "${sources[@]}"; do
            local qvz=$WORK/qvz/$version/${source%.*}.qvz reference=$corpus/$source
            [ -f "$qvz" ] || continue
            case $animations in *" $source "*) continue ;; esac
            case $misread_by_gdk_pixbuf in
                *" $source "*)
                    reference=$WORK/reference/${source##*/}
                    reference=${reference%.*}.png
                    ;;
            esac
            if "$CHECKER" pixels "$reference" "$qvz"; then
                checked=$((checked + 1))
            else
                echo "  ... $source in $version" >&2
                failed=$((failed + 1))
            fi
        done
    done
    echo "$checked files equal to their sources, $failed different"
    [ "$failed" -eq 0 ] && [ "$checked" -gt 0 ]
}

# Every animation plays as gdk-pixbuf's GIF loader plays its source
# (pixbuf_check animation): frame by frame at explicit times, the pixels and
# the time left equal. That loader shows a delay of 0 for 100 ms and any
# other below 20 ms for 20 ms, and plays a loop count of n n + 1 times; the
# QVZ loader does the same, so the delays compare equal. Beside each bundled
# file, what it plays as: frames a play (its image descriptors), one play's
# length and the plays; the larger corpus's other files only have to play
# alike.
case_animations() {
    private_environment
    declare -A expected
    while IFS='|' read -r source played; do
        expected[$source]=$played
    done <<'EOF'
animated/dokuwiki_throbber.gif|6 frames, 600 ms a play, for ever
animated/libjs-dojo-dojox_emoticonAngry.gif|11 frames, 3000 ms a play, for ever
animated/libjs-lightbox2_loading.gif|24 frames, 1680 ms a play, for ever
animated/php-horde-imp_reload.gif|60 frames, 1200 ms a play, for ever
animated/pidgin-themes_cz.gif|28 frames, 3360 ms a play, for ever
animated/pidgin-themes_yahoo_silent.gif|17 frames, 5110 ms a play, 4 plays
animated/wordpress_loader.gif|8 frames, 800 ms a play, for ever
animated/wordpress_wpspin_light.gif|12 frames, 840 ms a play, for ever
animated/xmahjongg_small.gif|45 frames, 4500 ms a play, for ever
animated/xmahjongg_thin.gif|51 frames, 5100 ms a play, for ever
originals/perl_anim.gif|4 frames, 1000 ms a play, for ever
originals/xmahjongg_thin.gif|51 frames, 5100 ms a play, for ever
EOF
    # The fixture: delays of 10 ms (shown for 20), 0 (100), 250 and 30 ms; a
    # local table whose second entry is transparent, then disposal previous;
    # a transparent index of the global table, then disposal background; no
    # loop extension.
    local checked=0 failed=0
    while read -r gif qvz frames want; do
        local played
        if ! played=$("$CHECKER" animation "$gif" "$qvz" "$frames"); then
            echo "  ... $gif" >&2
            failed=$((failed + 1))
        elif [ -n "$want" ] && [ "$played" != "$want" ]; then
            echo "$gif: plays as '$played', expected '$want'" >&2
            failed=$((failed + 1))
        else
            checked=$((checked + 1))
        fi
    done < <(
        while read -r source frames; do
            echo "$corpus/$source $WORK/qvz/2.1/${source%.*}.qvz $frames ${expected[$source]:-}"
        done < "$WORK/animations"
        echo "$fixture $WORK/qvz/fixture/timing_disposal.qvz 4 4 frames, 400 ms a play, 1 play"
    )
    echo "$checked animations play as their sources, $failed otherwise"
    [ "$failed" -eq 0 ] && [ "$checked" -gt 1 ]
}

# The built thumbnailer entry's own command line makes a PNG thumbnail of a
# QVZ file equal to the one gdk-pixbuf-thumbnailer makes of its source (of an
# animation, its first frame); the expected lines are file(1)'s view of the
# PNG written.
case_thumbnail() {
    private_environment
    local exec_line
    exec_line=$(sed -n 's/^Exec=//p' "$THUMBNAILER_FILE")
    [ -n "$exec_line" ] || fail "no Exec line in $THUMBNAILER_FILE"
    grep -qx 'MimeType=image/x-qvz;' "$THUMBNAILER_FILE" || fail "the entry does not name image/x-qvz"
    thumbnail() {  # INPUT SIZE OUTPUT, through the entry's command line
        local command=${exec_line//%s/$2}
        command=${command//%u/file://$1}
        command=${command//%o/$3}
        # The words of the Exec line hold no quotes or spaces of their own.
        $command
    }
    local failures=0
    while read -r file source size expected; do
        local out=$WORK/thumbnail-${file//\//-}.png reference=$WORK/thumbnail-source-$size-${source##*/}.png
        rm -f "$out"
        thumbnail "$WORK/qvz/$file" "$size" "$out" || { echo "thumbnailer failed on $file" >&2; failures=$((failures + 1)); continue; }
        thumbnail "$corpus/$source" "$size" "$reference"
        local got
        got=$(file -b "$out")
        [ "$got" = "$expected" ] || { echo "$file: '$got', expected '$expected'" >&2; failures=$((failures + 1)); }
        "$CHECKER" same "$reference" "$out" || { echo "  ... thumbnail of $file" >&2; failures=$((failures + 1)); }
    done <<'EOF'
1.1/images/angband_tiles.qvz images/angband_tiles.bmp 128 PNG image data, 68 x 128, 8-bit/color RGB, non-interlaced
1.0/images/freeciv_roads.qvz images/freeciv_roads.bmp 256 PNG image data, 256 x 148, 8-bit/color RGB, non-interlaced
2.0/originals/warmux_head.qvz originals/warmux_head.png 128 PNG image data, 128 x 95, 8-bit/color RGBA, non-interlaced
2.1/animated/pidgin-themes_cz.qvz animated/pidgin-themes_cz.gif 128 PNG image data, 128 x 80, 8-bit/color RGBA, non-interlaced
EOF
    [ "$failures" -eq 0 ]
}

# file -m with the magic alone: version, size and colours from the header;
# other files are not named QVZ.
case_magic() {
    local failures=0
    { printf Qv; head -c 8 /dev/zero; } > "$WORK/zero-size.qvz"
    # 40 x 56, marker 1, 1, 1, 1: a 2.x version later than 2.1.
    { printf 'Qv\x02\x80\x38\xf0'; head -c 8 /dev/zero; } > "$WORK/later-version.qvz"
    while read -r file expected; do
        local got
        got=$(file -b -m "$MAGIC_FILE" "$file")
        [ "$got" = "$expected" ] || { echo "$file: '$got', expected '$expected'" >&2; failures=$((failures + 1)); }
    done <<EOF
$WORK/qvz/1.0/images/angband_tiles.qvz QVZ image data, version 1.0, 512 x 960, 256 colours
$WORK/qvz/1.1/images/angband_tiles.qvz QVZ image data, version 1.1, 512 x 960, 256 colours
$WORK/qvz/2.0/images/angband_tiles.qvz QVZ image data, version 2.0, 512 x 960, 256 colours
$WORK/qvz/2.1/images/angband_tiles.qvz QVZ image data, version 2.1, 512 x 960, 256 colours
$WORK/qvz/1.0/images/xshisen_tile.qvz QVZ image data, version 1.0, 40 x 56, 16 colours
$WORK/qvz/1.1/images/xshisen_tile.qvz QVZ image data, version 1.1, 40 x 56, 16 colours
$WORK/qvz/2.0/images/xshisen_tile.qvz QVZ image data, version 2.0, 40 x 56, 16 colours
$WORK/qvz/2.1/images/xshisen_tile.qvz QVZ image data, version 2.1, 40 x 56, 16 colours
$WORK/qvz/1.0/images/freeciv_roads.qvz QVZ image data, version 1.0, 1017 x 586, 256 colours
$WORK/qvz/1.0/originals/warmux_head.qvz QVZ image data, version 2.0, 35 x 26, 256 colours
EOF
    # A zero side, an unknown version and a foreign file are not named QVZ
    # (what file(1) says instead is its own business).
    for file in "$WORK/zero-size.qvz" "$WORK/later-version.qvz" "$corpus/images/xshisen_tile.bmp"; do
        case $(file -b -m "$MAGIC_FILE" "$file") in
            QVZ*) echo "$file: named a QVZ image" >&2; failures=$((failures + 1)) ;;
        esac
    done
    local mime
    mime=$(file -b --mime-type -m "$MAGIC_FILE" "$WORK/qvz/1.1/images/xshisen_tile.qvz")
    [ "$mime" = image/x-qvz ] || { echo "mime type '$mime'" >&2; failures=$((failures + 1)); }
    [ "$failures" -eq 0 ]
}

# Damaged, cut and foreign files fail as corrupt images with the library's
# message; the MIME magic tells QVZ bytes from others without a name.
case_failures() {
    private_environment
    local base=$WORK/qvz/1.1/images/freeciv_chiefs.qvz dir=$WORK/damaged
    mkdir -p "$dir"
    head -c 40 "$base" > "$dir/cut.qvz"
    head -c 4 "$base" > "$dir/header-only.qvz"
    # Byte 5's marker bits made 1, 0, 1 (no version) and 1, 1, 1, 1 (kept for
    # a later 2.x); then a width of 0 (byte 2 and the high nibble of byte 3).
    local b3 b5
    b3=$(byte_at "$base" 3)
    b5=$(byte_at "$base" 5)
    cp "$base" "$dir/unknown-version.qvz" && patch "$dir/unknown-version.qvz" 5 $((b5 | 0x20))
    cp "$base" "$dir/later-version.qvz" && patch "$dir/later-version.qvz" 5 $((b5 | 0x70))
    cp "$base" "$dir/zero-width.qvz" && patch "$dir/zero-width.qvz" 2 0 && patch "$dir/zero-width.qvz" 3 $((b3 & 0x0F))
    cp "$corpus/images/xshisen_tile.bmp" "$dir/foreign.qvz"
    damaged_animations "$dir"
    local failures=0
    while IFS='|' read -r file message; do
        "$CHECKER" fails "$dir/$file" "$message" || failures=$((failures + 1))
    done <<'EOF'
cut.qvz|invalid QVZ file.
header-only.qvz|invalid QVZ file.
unknown-version.qvz|no support QVZ format.
later-version.qvz|no support QVZ format.
zero-width.qvz|invalid QVZ file.
foreign.qvz|invalid QVZ file.
cut-animation.qvz|invalid QVZ file.
damaged-animation.qvz|invalid QVZ file.
EOF
    while read -r file expected; do
        local got
        got=$("$CHECKER" type "$file")
        [ "$got" = "$expected" ] || { echo "$file: type '$got', expected '$expected'" >&2; failures=$((failures + 1)); }
    done <<EOF
$WORK/qvz/1.0/images/angband_tiles.qvz image/x-qvz
$WORK/qvz/1.1/images/xshisen_tile.qvz image/x-qvz
$WORK/qvz/2.0/originals/warmux_head.qvz image/x-qvz
$WORK/qvz/2.1/images/xshisen_tile.qvz image/x-qvz
$dir/foreign.qvz image/bmp
EOF
    [ "$failures" -eq 0 ]
}

# cmake --install --prefix puts the desktop component where gdk-pixbuf's
# pkg-config file says, under the given prefix, and the installed files work.
case_install() {
    local prefix=$WORK/prefix
    rm -rf "$prefix"
    cmake --install "$BUILD_DIR" --prefix "$prefix" --component desktop > /dev/null
    local moduledir system_prefix
    moduledir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
    system_prefix=$(pkg-config --variable=prefix gdk-pixbuf-2.0)
    local installed_module=$prefix/${moduledir#"$system_prefix"/}/libpixbufloader-qvz.so
    local failures=0
    for file in "$installed_module" "$prefix/share/mime/packages/tesmar-qvz.xml" \
                "$prefix/share/thumbnailers/tesmar-qvz.thumbnailer" "$prefix/share/file/magic/qvz"; do
        [ -f "$file" ] || { echo "not installed: $file" >&2; failures=$((failures + 1)); }
    done
    [ "$failures" -eq 0 ] || return 1
    # The installed module, MIME entry and magic alone, in a fresh environment.
    WORK=$prefix/run
    mkdir -p "$WORK/share/mime/packages" "$WORK/data-home" "$WORK/cache-home"
    make_loaders_cache "$installed_module" "$WORK/loaders.cache"
    make_mime_database "$prefix/share/mime/packages/tesmar-qvz.xml"
    private_environment
    "$CHECKER" pixels "$corpus/originals/warmux_head.png" "${WORK%/prefix/run}/qvz/2.0/originals/warmux_head.qvz"
    [ "$(file -b -m "$prefix/share/file/magic/qvz" "${WORK%/prefix/run}/qvz/1.1/images/xshisen_tile.qvz")" = \
      "QVZ image data, version 1.1, 40 x 56, 16 colours" ]
}

# The loader under valgrind's memcheck: animations played (the fixture, and
# a real one through many plays, each composited again from the start) and a
# damaged one refused, without an invalid access or a lost block. Skipped
# (77) where valgrind is missing.
case_memcheck() {
    command -v valgrind > /dev/null || { echo "valgrind is not installed: skipped"; exit 77; }
    private_environment
    local dir=$WORK/memcheck
    mkdir -p "$dir"
    damaged_animations "$dir"
    local memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full "--show-leak-kinds=definite,possible"
                    "--errors-for-leak-kinds=definite,possible")
    "${memcheck[@]}" "$CHECKER" animation "$fixture" "$WORK/qvz/fixture/timing_disposal.qvz" 4
    "${memcheck[@]}" "$CHECKER" animation "$corpus/animated/wordpress_loader.gif" \
        "$WORK/qvz/2.1/animated/wordpress_loader.qvz" 8
    "${memcheck[@]}" "$CHECKER" fails "$dir/damaged-animation.qvz" "invalid QVZ file."
}

"case_$1"
