#!/usr/bin/env bash
# Another project builds on the installed solver and geometry, as a user of quellform-dev does:
# the component dev is installed into a temporary DESTDIR and prefix, and a small consumer
# (consumer/: a shared library that starts the peanut, runs flow commands and gives its area,
# and a program that prints it) is built against that tree
#   1. through the CMake package (find_package(Quellform), Quellform::geometry, Quellform::solver),
#   2. through pkg-config (quellform-geometry, which requires quellform-solver), by hand,
# and run. Both must print the area the batch tool's table gives after as many commands, digit
# for digit: the installed headers and libraries are those of the programs.
#   consumer_test.sh BUILD_DIR SOURCE_DIR FLOW_TOOL CXX [SANITIZERS]
# SANITIZERS: the build's -fsanitize= list, if any; the consumer is built with it too, since the
# installed libraries then call the sanitizers' runtime.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
flow_tool=$3
cxx=$4
sanitize=()
if [ -n "${5:-}" ]; then
  sanitize=(-fsanitize="$5" -fno-omit-frame-pointer)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/qf-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=/opt/quellform-consumer
dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" --component dev > "$work/install.log"
root=$dest$prefix
consumer=$source_dir/tests/install/consumer
commands=100

# The area column of the tool's table at the last command.
table=$("$flow_tool" --c3 0.3 --c5 0.1 --steps $commands)
column=$(head -n 1 <<<"$table" | tr ',' '\n' | grep -nx area | cut -d: -f1)
[ -n "$column" ] || { echo "FAIL: the tool's table has no area column" >&2; exit 1; }
expected=$(tail -n 1 <<<"$table" | cut -d, -f"$column")

check_output() {  # how, output
  local area accepted equator
  area=$(sed -n 's/^area //p' <<<"$2")
  accepted=$(sed -n 's/^accepted //p' <<<"$2")
  equator=$(sed -n 's/^equator //p' <<<"$2")
  [ "$area" = "$expected" ] ||
    fail "$1: the consumer's area after $commands commands is '$area', the tool's $expected"
  [ "$accepted" = "$commands" ] ||
    fail "$1: $accepted of the peanut's first $commands commands accepted, not all"
  awk -v r="$equator" 'BEGIN { exit !(r > 0 && r < 7) }' ||
    fail "$1: the equator's radius '$equator' is not within the surface's scale (0, 7)"
}

# ---- 1. The CMake package.
if cmake -S "$consumer" -B "$work/cmake-build" -DCMAKE_CXX_COMPILER="$cxx" \
     -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$root" \
     -DCMAKE_CXX_FLAGS="${sanitize[*]}" -DCMAKE_SHARED_LINKER_FLAGS="${sanitize[*]}" \
     -DCMAKE_EXE_LINKER_FLAGS="${sanitize[*]}" > "$work/cmake.log" 2>&1 &&
   cmake --build "$work/cmake-build" > "$work/cmake-build.log" 2>&1; then
  check_output "CMake package" "$("$work/cmake-build/peanut_area_main" $commands)"
  grep -q "^Quellform_DIR:PATH=$root/" "$work/cmake-build/CMakeCache.txt" ||
    fail "find_package(Quellform) found another package than the one installed: \
$(grep '^Quellform_DIR' "$work/cmake-build/CMakeCache.txt")"
else
  cat "$work/cmake.log" "$work/cmake-build.log" >&2 2>/dev/null || true
  fail "the consumer does not build through find_package(Quellform)"
fi

# ---- 2. pkg-config, the shared library compiled position-independent by hand.
PKG_CONFIG_PATH=$(find "$root" -type d -name pkgconfig | head -n 1)
export PKG_CONFIG_PATH
[ -f "$PKG_CONFIG_PATH/quellform-solver.pc" ] || fail "no quellform-solver.pc installed"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(pkg-config --modversion quellform-solver)" = "$version" ] ||
  fail "pkg-config gives quellform-solver $(pkg-config --modversion quellform-solver), not $version"
mkdir -p "$work/pc-build"
flags=()
if words=$(pkg-config --cflags --libs quellform-geometry); then
  read -r -a flags <<<"$words"
fi
if [ ${#flags[@]} -gt 0 ] &&
   "$cxx" -std=c++20 "${sanitize[@]}" -fPIC -shared -o "$work/pc-build/libpeanut_area.so" \
     "$consumer/peanut_area.cpp" "${flags[@]}" 2> "$work/pc.log" &&
   "$cxx" -std=c++20 "${sanitize[@]}" -o "$work/pc-build/peanut_area_main" "$consumer/main.cpp" \
     -L"$work/pc-build" -lpeanut_area -Wl,-rpath,"$work/pc-build" 2>> "$work/pc.log"; then
  check_output "pkg-config" "$("$work/pc-build/peanut_area_main" $commands)"
else
  cat "$work/pc.log" >&2
  fail "the consumer does not build through pkg-config (quellform-geometry: ${flags[*]:-none})"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the installed solver and geometry: built on through CMake and pkg-config, the same area"
