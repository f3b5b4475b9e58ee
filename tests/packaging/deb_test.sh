#!/usr/bin/env bash
# Builds the Debian package the way a release is built (Release, no test hooks) and inspects it:
# name, control fields, dependencies found from the linked libraries, the file list, the program
# inside it, and lintian's verdict when lintian is installed.
# Usage: deb_test.sh <source-dir> <work-dir> <version> <installed_files.txt>
set -euo pipefail
src="$1"
build="$2"
version="$3"
expected="$4"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The work dir is kept between runs, so only the first run builds from scratch.
# Warnings are errors here too: this is the one optimised tree the suite builds, where gcc warns of
# what it finds only at -O2.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORVAN_TEST_HOOKS=OFF \
  -DDORVAN_BUILD_TESTS=OFF -DDORVAN_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null || {
  cmake --build "$build" -j1 2>&1 | grep -E -B2 -A8 'error|warning' | head -60 >&2
  fail "the release build failed"
}
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$build/dorvan-desktop_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$build"/*.deb 2>/dev/null)"

dpkg-deb -I "$deb" >&2
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dorvan-desktop ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=" $(field Depends | sed 's/([^)]*)//g; s/[,|]/ /g') "
for package in libc6 libstdc++6 libglib2.0-0 libgtk-3-0 libwebkit2gtk-4.1-0 \
  libayatana-appindicator3-1 hunspell-tr hunspell-en-us; do
  [[ "$depends" == *" $package "* ]] || fail "Depends lacks $package: $(field Depends)"
done

# Data paths, without directories, relative to /usr.
listed="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)"
diff <(echo "$listed") <(sed 's|^|./usr/|' "$expected") >&2 ||
  fail "the package's files (<) differ from $expected (>)"

program="$(mktemp "${TMPDIR:-/tmp}/dorvan-deb-bin-XXXXXX")"
trap 'rm -f "$program"' EXIT
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/dorvan-desktop >"$program"
! grep -q DORVAN_TEST_ "$program" || fail "the packaged program has the test hooks built in"
! readelf -S "$program" | grep -q '\.symtab' || fail "the packaged program is not stripped"
# Built hardened: relocations read-only and bound at start, checked libc calls, stack protection.
# The listings are read whole first: grep -q stopping early would break the pipe under pipefail.
headers="$(readelf -lW "$program")"
dynamic="$(readelf -dW "$program")"
symbols="$(readelf --dyn-syms -W "$program")"
grep -q GNU_RELRO <<<"$headers" || fail "the packaged program has no read-only relocations"
grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "the packaged program binds lazily"
checked="$(grep -Eo '__[a-z0-9_]+_chk' <<<"$symbols" || true)"
grep -qv '^__stack_chk$' <<<"$checked" ||
  fail "the packaged program calls no checked libc functions (not fortified)"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "the packaged program has no stack protection"

if command -v lintian >/dev/null; then
  # Errors fail the test; warnings and notes are printed for the reader.
  lintian --fail-on error --display-info "$deb" >&2 || fail "lintian reports errors"
else
  echo "lintian not installed: skipped" >&2
fi
echo "package OK: $deb"
