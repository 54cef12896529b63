#!/usr/bin/env bash
# Builds the libraries of the browser build for WebAssembly, from Debian's source packages of
# the versions the desktop build links: Box2D, SDL2, SDL2_image (stb PNG and nanosvg SVG only),
# FreeType (no zlib, bzip2, png, harfbuzz or brotli) and SDL2_ttf. The header-only libraries
# (nlohmann/json, spdlog, fmt, CLI11) are copied from the installed -dev packages.
#
# The result is a prefix under the user's cache directory keyed by the versions, printed on the
# last line of the output; a second run finds it and returns at once. The sources come from a
# private apt source list (deb-src lines for the suites and mirrors of the machine's own apt
# sources) with its own lists directory, so the machine's apt configuration is never touched.
#
# Usage: scripts/build-web-deps.sh   (prints the prefix; ROCKFALL_WEB_DEPS_JOBS caps the jobs)
set -euo pipefail

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}  # emscripten's tools need Debian's node-acorn
jobs=${ROCKFALL_WEB_DEPS_JOBS:-$(nproc 2>/dev/null || echo 2)}
(( jobs > 8 )) && jobs=8

# Bump when a build recipe below changes: a new key, a fresh prefix.
recipe=1
# The desktop's -dev package of each source package, whose installed version is the one built.
sources=(box2d:libbox2d-dev libsdl2:libsdl2-dev libsdl2-image:libsdl2-image-dev
         freetype:libfreetype-dev libsdl2-ttf:libsdl2-ttf-dev)
headers=(nlohmann-json3-dev:nlohmann libspdlog-dev:spdlog libfmt-dev:fmt libcli11-dev:CLI)

step="start"
package="-"
fail() {
  echo "build-web-deps: $package: $step failed${1:+: $1}" >&2
  exit 1
}
trap 'fail "see the output above"' ERR

for tool in emcc emcmake dpkg-query dpkg-source apt-get cmake; do
  command -v "$tool" >/dev/null || { step="looking for $tool"; fail "not installed (make web-deps)"; }
done

# Source package name and version of each library, as installed for the desktop build.
declare -A version
for entry in "${sources[@]}"; do
  src=${entry%%:*} dev=${entry#*:}
  package=$src step="reading the installed version of $dev"
  v=$(dpkg-query -W -f='${db:Status-Status} ${source:Version}' "$dev" 2>/dev/null || true)
  [[ $v == installed\ * ]] || fail "$dev is not installed (scripts/install-deps.sh)"
  version[$src]=${v#installed }
done
package="-"

emcc_version=$(emcc -dumpversion)
key=$(
  { echo "recipe $recipe emcc $emcc_version"
    for entry in "${sources[@]}"; do echo "${entry%%:*} ${version[${entry%%:*}]}"; done
    for entry in "${headers[@]}"; do dpkg-query -W -f='${Package} ${Version}\n' "${entry%%:*}"; done
  } | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/rockfall/web-deps
prefix=$cache/$key
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/src" "$prefix"

# --- the sources ------------------------------------------------------------------------------
step="writing the private source list"
# deb-src lines for the machine's own Debian sources: one-line .list files and deb822 .sources.
{
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?/deb-src \1/p' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk 'function flush() { if (types ~ /(^| )deb( |$)/ && uris != "")
                              { n = split(suites, s, " ");
                                for (i = 1; i <= n; i++)
                                  print "deb-src " (key != "" ? "[signed-by=" key "] " : "") uris " " s[i] " " comps }
                            types = uris = suites = comps = key = "" }
         /^[[:space:]]*$/ { flush(); next }
         /^[[:space:]]*#/ { next }
         { field = tolower($1); sub(/:$/, "", field); $1 = ""; sub(/^ /, "")
           if (field == "types") types = $0; else if (field == "uris") uris = $0
           else if (field == "suites") suites = $0; else if (field == "components") comps = $0
           else if (field == "signed-by") key = $0 }
         END { flush() }' "$f"
  done
} >"$work/apt/sources.list"
[[ -s $work/apt/sources.list ]] || fail "no deb lines in /etc/apt/sources.list{,.d}"
mkdir -p "$work/apt/sources.list.d"
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list"
          -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
          -o "Dir::State::Lists=$work/apt/lists"
          -o "Dir::Cache=$work/apt" -o "Dir::Cache::archives=$work/apt/archives"
          -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")

step="apt-get update (private source lists)"
apt-get "${apt_opts[@]}" -qq update

for entry in "${sources[@]}"; do
  package=${entry%%:*}
  step="apt-get source ${package}=${version[$package]}"
  (cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only \
     "$package=${version[$package]}")
  step="unpacking ${package} ${version[$package]}"
  dsc=$(ls "$work/src/${package}_"*.dsc)
  dpkg-source --no-check -x "$dsc" "$work/src/$package" >/dev/null
done
package="-"

# --- the builds -------------------------------------------------------------------------------
# emcmake cmake for each, as static libraries installed into the prefix.
build() {
  local name=$1; shift
  package=$name step="configuring $name"
  emcmake cmake -S "$work/src/$name" -B "$work/build/$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/build-$name.log" 2>&1 ||
    { tail -30 "$work/build-$name.log" >&2; fail "log: $work/build-$name.log"; }
  step="building $name"
  cmake --build "$work/build/$name" -j"$jobs" >>"$work/build-$name.log" 2>&1 ||
    { tail -30 "$work/build-$name.log" >&2; fail "log: $work/build-$name.log"; }
  step="installing $name"
  cmake --install "$work/build/$name" >>"$work/build-$name.log" 2>&1 ||
    { tail -30 "$work/build-$name.log" >&2; fail "log: $work/build-$name.log"; }
  echo "build-web-deps: $name ${version[$name]} built" >&2
}

build box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
build libsdl2-image -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF \
  -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
  -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
  -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF

# --- the header-only libraries --------------------------------------------------------------------
for entry in "${headers[@]}"; do
  package=${entry%%:*} dir=${entry#*:} step="copying the headers of $package"
  [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
    fail "not installed (scripts/install-deps.sh)"
  cp -R "/usr/include/$dir" "$prefix/include/"
done
package="-"

step="finishing"
{ echo "recipe $recipe emcc $emcc_version"
  for entry in "${sources[@]}"; do echo "${entry%%:*} ${version[${entry%%:*}]}"; done
} >"$prefix/versions.txt"
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
