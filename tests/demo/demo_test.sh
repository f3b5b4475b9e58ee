#!/usr/bin/env bash
# Runs scripts/demo without a display against a built tree, without building anything, and checks
# what it leaves: three complete PNG pictures of plausible size that are not blank, a print preview
# that differs from the window, and a tray menu picture tall enough for every entry it printed.
# Usage: demo_test.sh <source dir> <build dir>
set -euo pipefail
source_dir="$1"
build="$2"
out="$(mktemp -d "${TMPDIR:-/tmp}/dorvan-demo-test-XXXXXX")"
trap 'rm -rf "$out"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

status=0
CI=true DORVAN_DEMO_BUILD_DIR="$build" DORVAN_DEMO_OUT="$out" \
  "$source_dir/scripts/demo" --no-build >"$out/demo.log" || status=$?
cat "$out/demo.log"
[ "$status" -eq 0 ] || fail "scripts/demo exited with status $status"

# Prints "<width> <height>" from the PNG's header, or fails unless the file starts with the PNG
# signature and an IHDR chunk and ends with the IEND chunk (so it was not cut short).
png_size() {
  local head tail
  head="$(od -An -tx1 -v -N24 "$1" | tr -d ' \n')"
  tail="$(tail -c12 "$1" | od -An -tx1 -v | tr -d ' \n')"
  [ "${head:0:16}" = 89504e470d0a1a0a ] || { echo "$1: no PNG signature" >&2; return 1; }
  [ "${head:16:16}" = 0000000d49484452 ] || { echo "$1: no IHDR chunk first" >&2; return 1; }
  [ "$tail" = 0000000049454e44ae426082 ] || { echo "$1: does not end with IEND" >&2; return 1; }
  echo "$((16#${head:32:8})) $((16#${head:40:8}))"
}

# Checks the picture's size against bounds and that it has more than a handful of colours, which
# a blank or black grab would not.
check_picture() {
  local file="$out/$1" min_w="$2" min_h="$3" max_w="$4" max_h="$5" size w h colours
  [ -f "$file" ] || fail "$1 was not written"
  size="$(png_size "$file")" || fail "$1 is not a complete PNG"
  read -r w h <<<"$size"
  ((w >= min_w && h >= min_h && w <= max_w && h <= max_h)) ||
    fail "$1 is ${w}x${h}, expected between ${min_w}x${min_h} and ${max_w}x${max_h}"
  colours="$(identify -format '%k' "$file")"
  ((colours >= 32)) || fail "$1 has only $colours colours"
  echo "$1: ${w}x${h}, $colours colours"
}

# The window on the demo's 1920x1080 screen.
check_picture dorvan-window.png 800 500 1920 1080
check_picture dorvan-print-preview.png 800 500 1920 1080
cmp -s "$out/dorvan-window.png" "$out/dorvan-print-preview.png" &&
  fail "the print preview picture is the same as the window's"

# The entries the demo printed under "tray menu", two spaces in: a menu row is 40 px high and a
# separator 15 px, so the picture is at least that tall.
entries="$(sed -n '/^tray menu /,/^screenshot (tray menu)/p' "$out/demo.log" | grep '^  ' || true)"
separators="$(grep -c '^  ────────$' <<<"$entries" || true)"
labels="$(($(grep -c . <<<"$entries" || true) - separators))"
((labels > 0)) || fail "the demo printed no tray menu labels"
check_picture dorvan-tray-menu.png 422 $((40 * labels + 15 * separators)) 1920 4000
