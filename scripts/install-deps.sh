#!/usr/bin/env bash
# Installs the Debian packages the build needs; silent when all are present.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config
  libbox2d-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev fonts-dejavu-core
  libopenal-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # Installing and packaging: the man page, the validators of the desktop files, and what
  # CPack's Debian generator runs (dpkg-shlibdeps, file).
  help2man desktop-file-utils appstream dpkg-dev file
  # rockfall-server and the game's online backend; postgresql for the tests' own database
  libcpp-httplib-dev libsqlite3-dev libpqxx-dev libssl-dev libcurl4-openssl-dev postgresql
)
# Only for `make fuzz` (libFuzzer ships with clang's runtime libraries).
if [[ "${ROCKFALL_DEPS_FUZZ:-}" == "1" ]]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi
# Only for `make web` and its browser test: emscripten, dpkg-source for the libraries' source
# packages (scripts/build-web-deps.sh), and chromium. Node.js and npm come with emscripten
# unless another Node.js (with its own npm) is already on the PATH.
if [[ "${ROCKFALL_DEPS_WEB:-}" == "1" ]]; then
  packages+=(emscripten dpkg-dev chromium fonts-dejavu-core)
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian system; install these yourself: ${packages[*]}" >&2
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  # A removed package can still be known to dpkg ("deinstall ok config-files"), so the
  # status must say installed, not merely exist.
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "installed" ]]; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
