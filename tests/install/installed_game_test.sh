#!/usr/bin/env bash
# Installs the build tree into a temporary ~/.local and meets the installed game as a player's
# desktop would: every file where the desktop looks for it, valid desktop files, and the game
# started from another directory, by its path and by the desktop entry's Exec line, with
# nothing pointing it at the source tree, keeping its data apart from its assets.
#
# installed_game_test.sh BUILD_DIR SOURCE_DIR VERSION APP_ID "ICON SIZES"
set -euo pipefail
build=$1 source=$2 version=$3 app_id=$4 icon_sizes=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/rockfall-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
home=$work/home
prefix=$home/.local
# run LOG COMMAND...: runs it from a directory of its own in the player's home, showing its
# output when it fails.
run() {
  local log=$1
  shift
  mkdir -p "$work/elsewhere"
  local rc=0
  (cd "$work/elsewhere" && env -u ROCKFALL_ASSETS -u XDG_DATA_HOME HOME="$home" "$@") \
    >"$log" 2>&1 || rc=$?
  if [[ $rc -ne 0 ]]; then
    cat "$log" >&2
    fail "exit code $rc from: $*"
  fi
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"

desktop=$prefix/share/applications/rockfall.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
man=$prefix/share/man/man6/rockfall.6.gz
for f in "$prefix/bin/rockfall" "$desktop" "$metainfo" "$man" \
         "$prefix/share/icons/hicolor/scalable/apps/rockfall.svg"; do
  [[ -f $f ]] || fail "not installed: ${f#"$prefix"/}"
done
[[ -x $prefix/bin/rockfall ]] || fail "bin/rockfall is not executable"

for size in $icon_sizes; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/rockfall.png
  [[ -f $png ]] || fail "no ${size}x${size} icon"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [[ $w == "$size" && $h == "$size" ]] || fail "the ${size}x${size} icon is ${w}x${h}"
done

desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate $metainfo"; }
newest=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
[[ $newest == "$version" ]] ||
  fail "the newest release in the metainfo is '$newest', not $version: add its release notes"

gzip -t "$man" || fail "the man page is not a valid gzip file"
zcat "$man" | grep -q "^\.TH ROCKFALL \"6\" .*\"rockfall $version\"" ||
  fail "the man page's title does not name rockfall $version"
zcat "$man" | grep -qF -- '\-\-headless' || fail "the man page does not list --headless"

run "$work/version.log" "$prefix/bin/rockfall" --version
[[ $(cat "$work/version.log") == "rockfall $version" ]] ||
  fail "--version printed '$(cat "$work/version.log")', not 'rockfall $version'"

run "$work/headless.log" "$prefix/bin/rockfall" --headless --frames 60
grep -q "assets in $prefix/share/games/rockfall\$" "$work/headless.log" ||
  { cat "$work/headless.log" >&2; fail "the installed game did not use its installed assets"; }
grep -q "ran 60 frames" "$work/headless.log" || fail "the installed game did not run 60 frames"

# The desktop menu runs the Exec line through PATH.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ $exec_line != *%* ]] || fail "Exec takes field codes the game does not understand: $exec_line"
read -r -a exec_words <<<"$exec_line"
run "$work/exec.log" PATH="$prefix/bin:$PATH" "${exec_words[@]}" --headless --frames 60
# And as the menu starts it, with a window (SDL's screenless driver, OpenAL's silent one).
run "$work/window.log" PATH="$prefix/bin:$PATH" SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null \
  "${exec_words[@]}" --frames 60

# The game copied away from its assets refuses to start, and says where it looked.
mkdir -p "$work/alone"
cp "$prefix/bin/rockfall" "$work/alone/"
rc=0
(cd "$work/alone" && env -u ROCKFALL_ASSETS HOME="$home" ./rockfall --headless --frames 5) \
  >"$work/alone.log" 2>&1 || rc=$?
[[ $rc -eq 1 ]] || { cat "$work/alone.log" >&2; fail "without its assets the game exited with $rc, not 1"; }
grep -q "assets are not in /" "$work/alone.log" ||
  { cat "$work/alone.log" >&2; fail "without its assets the game did not say where it looked"; }

# The player's data went to ~/.local/share/rockfall, and the assets are still exactly the
# source tree's (a recording names their digest).
[[ -f $home/.local/share/rockfall/prefs.json ]] || fail "no prefs.json in ~/.local/share/rockfall"
diff -r "$source/assets" "$prefix/share/games/rockfall" >"$work/assets.diff" ||
  { cat "$work/assets.diff" >&2; fail "the installed assets differ from the source tree's"; }

echo "installed game: ok ($prefix)"
