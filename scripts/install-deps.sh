#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages that the given job needs and that are missing.
#   scripts/install-deps.sh run      build and run the program
#   scripts/install-deps.sh package  the same, and make the Debian package (cpack -G DEB)
#   scripts/install-deps.sh test     build and run the whole test suite (with the browser build's)
#   scripts/install-deps.sh web      build the browser build (scripts/web.sh)
# Runs apt-get as root (directly when already root, otherwise through sudo).
set -euo pipefail

job=${1:-run}
build=(build-essential cmake pkg-config freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri
       libegl-dev libgles-dev libcairo2-dev libfontconfig-dev fonts-dejavu-core libx11-dev
       libcli11-dev zlib1g-dev)
# The browser build: Debian's emscripten (with its node modules) and the overlay's font file,
# which the site carries; for its tests, a headless Chromium driven by Selenium.
web=(emscripten nodejs python3 fonts-dejavu-core)
case "$job" in
  run) wanted=("${build[@]}") ;;
  web) wanted=("${web[@]}") ;;
  # dpkg-shlibdeps (in dpkg-dev) computes the package's Depends; CPack finds the programs to
  # give it with file.
  package) wanted=("${build[@]}" dpkg-dev file) ;;
  test) wanted=("${build[@]}" libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool
                x11-utils imagemagick clang libclang-rt-14-dev python3 nlohmann-json3-dev
                x11-xserver-utils gnuplot-nox ffmpeg clang-tidy desktop-file-utils man-db openbox
                dpkg-dev file locales lintian "${web[@]}" chromium chromium-driver
                python3-selenium firefox-esr python3-numpy python3-pandas pybind11-dev
                python3-dev) ;;
  *) echo "usage: $0 run|package|test|web" >&2; exit 2 ;;
esac

# The test of the Slurm recipe also joins the shards under a locale whose decimal separator is a
# comma; it is generated once if missing.
add_german_locale() {
  [ "$job" = test ] || return 0
  locale -a 2>/dev/null | grep -ix 'de_DE.utf-\?8' >/dev/null && return 0
  echo "generating the locale de_DE.UTF-8" >&2
  "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  add_german_locale
  exit 0
fi

echo "installing: ${missing[*]}" >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "${missing[@]}"
add_german_locale
