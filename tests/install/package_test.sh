#!/usr/bin/env bash
# Builds the Debian package from the build tree (CPack, no rebuild) and checks what a machine
# installing it gets: its name and fields, a dependency for every shared library the game
# loads and for the font, and the files under /usr, with the binary stripped. Prints the
# package's contents.
#
# package_test.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
build=$1 version=$2 app_id=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/rockfall-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb=$work/rockfall_${version}_${arch}.deb
[[ -f $deb ]] || { ls "$work" >&2; fail "no rockfall_${version}_${arch}.deb"; }

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == rockfall ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == games ]] || fail "Section: $(field Section)"
depends=$(field Depends)
echo "Depends: $depends"
# Package names alone, one a line: "libc6 (>= 2.34), fonts-dejavu-core" -> libc6, fonts-dejavu-core.
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/^ *//; s/ *$//')
grep -qx fonts-dejavu-core <<<"$names" || fail "no dependency on fonts-dejavu-core (the UI font)"

contents=$work/contents.txt
dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$contents"
echo "Contents of $(basename "$deb"):"
cat "$contents"
for f in /usr/bin/rockfall /usr/share/games/rockfall/levels.json \
         /usr/share/games/rockfall/art/app_icon.svg \
         /usr/share/applications/rockfall.desktop "/usr/share/metainfo/$app_id.metainfo.xml" \
         /usr/share/icons/hicolor/48x48/apps/rockfall.png \
         /usr/share/icons/hicolor/scalable/apps/rockfall.svg /usr/share/man/man6/rockfall.6.gz \
         /usr/share/doc/rockfall/copyright /usr/share/doc/rockfall/changelog.gz; do
  grep -qx "$f" "$contents" || fail "the package lacks $f"
done
outside=$(grep -v -e '^/$' -e '^/usr/' "$contents" || true)
[[ -z $outside ]] || fail "files outside /usr: $outside"
# The game alone: no test or benchmark program.
[[ $(grep -c '^/usr/bin/.' "$contents") -eq 1 ]] || fail "more than the game in /usr/bin"

dpkg-deb --extract "$deb" "$work/root"
exe=$work/root/usr/bin/rockfall
zcat "$work/root/usr/share/doc/rockfall/changelog.gz" >"$work/changelog"
[[ $(dpkg-parsechangelog -l "$work/changelog" -S Version) == "$version" ]] ||
  fail "the newest changelog entry is not $version: $(head -1 "$work/changelog")"
! readelf -S "$exe" | grep -q '\.debug_info' || fail "the packaged game is not stripped"
# Every shared library the game loads must come from a package it depends on (by name, or by a
# name that package provides: libspdlog1.10 provides libspdlog1.10-fmt9).
for soname in $(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  owners=$({ dpkg -S "*/$soname" 2>/dev/null || true; } | cut -d: -f1 | tr ',' '\n' |
    sed 's/^ *//' | sort -u)
  [[ -n $owners ]] || fail "no installed package holds $soname"
  provided=$(for p in $owners; do dpkg-query -W -f='${Provides}\n' "$p" 2>/dev/null || true; done |
    tr ',' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep . || true)
  grep -qxF -f <(printf '%s\n' $owners $provided) <<<"$names" ||
    fail "$soname comes from $(echo $owners), which the package does not depend on"
done

echo "package: ok ($(basename "$deb"), $(stat -c %s "$deb") bytes)"
