#!/usr/bin/env bash
# `cmake --install` of a build tree into a scratch DESTDIR puts exactly the listed files under the
# prefix, and they fit together the way a desktop looks them up: the entry's program and icon are
# installed, and the metainfo launches that entry.
# Usage: install_tree_test.sh <build-dir> <installed_files.txt>
set -euo pipefail
build="$1"
expected="$2"
stage="$(mktemp -d "${TMPDIR:-/tmp}/dorvan-install-XXXXXX")"
trap 'rm -rf "$stage"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
[ "$(ls -A "$stage")" = usr ] || fail "files installed outside the prefix: $(ls -A "$stage")"
root="$stage/usr"

installed="$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"
diff <(echo "$installed") "$expected" >&2 ||
  fail "the installed files (<) differ from $expected (>)"

app_id=com.dorvan.desktop
entry="$root/share/applications/$app_id.desktop"
metainfo="$root/share/metainfo/$app_id.metainfo.xml"
# A key of the entry's main group (actions have their own).
entry_value() { sed -n "/^\[Desktop Entry\]/,/^\[/s/^$1=//p" "$entry"; }

# The entry's and each action's.
while read -r exec_line; do
  program="${exec_line%% *}"
  [ -x "$root/bin/$program" ] || fail "Exec=$program is not an installed program"
done < <(sed -n 's/^Exec=//p' "$entry")

icon="$(entry_value Icon)"
for size in 16 22 24 32 48 64 128 256 512; do
  [ -f "$root/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] ||
    fail "Icon=$icon has no ${size}x${size} hicolor image"
done

launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
[ "$launchable" = "$app_id.desktop" ] || fail "metainfo launches '$launchable'"
component_id="$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")"
[ "$component_id" = "$app_id" ] || fail "metainfo id is '$component_id'"

# Checks the installed tree as software centres read it, entry and metainfo together.
appstreamcli validate-tree --no-net "$root" >&2 || fail "appstreamcli validate-tree"
echo "installed tree OK: $(echo "$installed" | wc -l) files"
