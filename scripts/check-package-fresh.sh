#!/usr/bin/env bash
# Installs a built package on a bare Debian 12 system, as a player's fresh machine gets it: a
# minimal bookworm root (mmdebstrap, from the system's Debian mirror), `apt-get install` of the
# .deb with the dependencies it names, the game started from another directory headless and by
# the desktop entry's Exec line (SDL's screenless driver), then `apt-get remove`, after which
# no file of the package may be left. Needs root and the network; not part of `make test`.
#
# scripts/check-package-fresh.sh build/rockfall_<version>_<arch>.deb
set -euo pipefail
[[ $# -eq 1 && -f $1 ]] || { echo "usage: $0 PACKAGE.deb" >&2; exit 2; }
deb=$(realpath "$1")
[[ $(id -u) -eq 0 ]] || { echo "check-package-fresh: needs root (a chroot and a mount)" >&2; exit 2; }
command -v mmdebstrap >/dev/null ||
  { echo "check-package-fresh: needs mmdebstrap (apt-get install mmdebstrap)" >&2; exit 2; }

root=$(mktemp -d "${TMPDIR:-/tmp}/rockfall-fresh-XXXXXX")
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  # Never delete through a mount into the real system.
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "check-package-fresh: something is still mounted under $root; left in place" >&2
    return
  fi
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# in_root COMMAND...: as a player in the fresh system, from a directory of their own.
in_root() {
  chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/home/player \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive bash -c 'cd "$HOME/elsewhere" && "$@"' - "$@"
}

echo "check-package-fresh: a bare bookworm system in $root"
mmdebstrap --quiet --variant=apt --mode=root bookworm "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mkdir -p "$root/home/player/elsewhere"
cp "$deb" "$root/tmp/"
name=$(basename "$deb")

in_root apt-get update -qq
in_root apt-get install -y -qq "/tmp/$name" >"$root/tmp/install.log" 2>&1 ||
  { cat "$root/tmp/install.log" >&2; fail "apt-get install ./$name"; }
package=$(dpkg-deb --field "$deb" Package)
version=$(dpkg-deb --field "$deb" Version)
files=$(in_root dpkg -L "$package")

[[ $(in_root rockfall --version) == "rockfall $version" ]] || fail "rockfall --version"
in_root rockfall --headless --frames 60 >"$root/tmp/headless.log" 2>&1 ||
  { cat "$root/tmp/headless.log" >&2; fail "rockfall --headless --frames 60"; }
grep -q "assets in /usr/share/games/rockfall$" "$root/tmp/headless.log" ||
  fail "the installed game did not use its installed assets"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/rockfall.desktop")
read -r -a exec_words <<<"$exec_line"
in_root env SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null "${exec_words[@]}" --frames 60 \
  >"$root/tmp/window.log" 2>&1 || { cat "$root/tmp/window.log" >&2; fail "the Exec line: $exec_line"; }
grep -q "ran 60 frames in the window" "$root/tmp/window.log" || fail "the Exec line ran no window"

in_root apt-get remove -y -qq "$package" >"$root/tmp/remove.log" 2>&1 ||
  { cat "$root/tmp/remove.log" >&2; fail "apt-get remove $package"; }
[[ -z $(in_root dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null) ]] ||
  fail "dpkg still knows $package after its removal"
left=$(while read -r f; do if [[ -f $root$f || -L $root$f ]]; then echo "$f"; fi; done <<<"$files")
left+=$(find "$root" -xdev \( -path "$root/proc" -o -path "$root/tmp" -o -path "$root/home" \) \
  -prune -o -iname "*$package*" -print | sed "s|^$root||")
[[ -z $left ]] || fail "left behind after apt-get remove: $left"
echo "check-package-fresh: ok ($name installed, played headless and in a window, removed)"
