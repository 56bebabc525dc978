#!/usr/bin/env bash
# The installation and the Debian package, as a user gets them:
#   1. `cmake --install` into a temporary DESTDIR and prefix puts exactly the expected files there
#      and nothing outside the prefix; the installed programs and scripts run;
#   2. the desktop entry passes desktop-file-validate and names an installed program and icon;
#      the icons are PNGs of their sizes;
#   3. the manual pages render without a single warning (man --warnings);
#   4. the licence is in share/doc/quellform/copyright in Debian's machine-readable form, with
#      the holder and the text of LICENSE; the changelog's latest entry is this version;
#   5. `cpack -G DEB` builds the two packages: quellform, with the programs' files under /usr, the
#      control fields wanted, and a Depends that names the Debian package of every shared
#      library the programs load; quellform-dev, with the solver's and the geometry's headers,
#      static libraries, CMake package and pkg-config modules (consumer_test.sh builds on them);
#      lintian, where installed, finds no error, warning or hardening tag in either.
#   install_test.sh BUILD_DIR SOURCE_DIR SPDX_LICENSE
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
spdx=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qf-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=/opt/quellform-test
dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" > "$work/install.log"

# ---- 1. The file list, and nothing beside it: the programs' (component runtime) and the
# libraries' (component dev, every header of solver/ and geometry/).
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" |
  tr '[:upper:]' '[:lower:]')
expected_dev="$( (cd "$source_dir" && find base solver geometry -name '*.h' |
    sed 's|^|include/quellform/|'
  echo "$libdir/cmake/Quellform/QuellformConfig.cmake
$libdir/cmake/Quellform/QuellformConfigVersion.cmake
$libdir/cmake/Quellform/QuellformTargets-${build_type:-noconfig}.cmake
$libdir/cmake/Quellform/QuellformTargets.cmake
$libdir/libquellform_base.a
$libdir/libquellform_geometry.a
$libdir/libquellform_solver.a
$libdir/pkgconfig/quellform-geometry.pc
$libdir/pkgconfig/quellform-solver.pc
share/doc/quellform-dev/changelog.gz
share/doc/quellform-dev/copyright") | LC_ALL=C sort)"
expected_runtime="bin/quellform
bin/quellform-flow
share/applications/quellform.desktop
share/doc/quellform/CHANGELOG.md
share/doc/quellform/README.md
share/doc/quellform/changelog.gz
share/doc/quellform/copyright
$(cd "$source_dir" && find docs -type f | sed 's|^|share/doc/quellform/|' | LC_ALL=C sort)
share/icons/hicolor/128x128/apps/quellform.png
share/icons/hicolor/256x256/apps/quellform.png
share/icons/hicolor/48x48/apps/quellform.png
share/man/man1/quellform-flow.1.gz
share/man/man1/quellform.1.gz
share/quellform/atlas.sbatch
share/quellform/join-shards.sh
share/quellform/with-xvfb.sh"
# The Python module, where the build made one.
module=$(cd "$build/python/module" 2>/dev/null && ls quellform*.so 2>/dev/null || true)
if [ -n "$module" ]; then
  expected_runtime=$(printf '%s\nlib/python3/dist-packages/%s\n' "$expected_runtime" "$module" |
    LC_ALL=C sort)
fi
expected=$(printf '%s\n%s\n' "$expected_runtime" "$expected_dev" | LC_ALL=C sort)
outside=$(find "$dest" -mindepth 1 \( -type f -o -type l \) -not -path "$dest$prefix/*")
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
installed=$(cd "$dest$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
  fail "the installed files differ from the list:"
  diff <(echo "$expected") <(echo "$installed") >&2 || true
fi
root=$dest$prefix

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$("$root/bin/quellform-flow" --version)" = "quellform-flow $version" ] ||
  fail "the installed quellform-flow --version does not say $version"
table=$("$root/bin/quellform-flow" --c3 0.3 --steps 2) || fail "the installed quellform-flow failed"
[ "$(wc -l <<<"$table")" -eq 4 ] || fail "the installed quellform-flow wrote no table: $table"
for script in atlas.sbatch join-shards.sh with-xvfb.sh; do
  [ -x "$root/share/quellform/$script" ] || fail "share/quellform/$script is not executable"
  bash -n "$root/share/quellform/$script" || fail "share/quellform/$script does not parse"
done
# The installed recipe's usage comment names the join script where it is installed.
grep -qF -- "$prefix/share/quellform/join-shards.sh" "$root/share/quellform/atlas.sbatch" ||
  fail "the installed atlas.sbatch does not name $prefix/share/quellform/join-shards.sh"
! grep -n 'scripts/' "$root/share/quellform/atlas.sbatch" ||
  fail "the installed atlas.sbatch names scripts/ of the source tree"
if [ -n "$module" ]; then
  PYTHONPATH=$root/lib/python3/dist-packages /usr/bin/python3 -c \
    'import quellform; assert quellform.Flow(c3=0.3).step().command == 1' ||
    fail "the installed Python module does not flow"
fi
for program in quellform quellform-flow; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"
done

# ---- 2. The desktop entry and its icon.
desktop=$root/share/applications/quellform.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate has remarks: $report"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/bin/$exec_name" ] || fail "the desktop entry runs '$exec_name', which is not installed"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
for size in 48 128 256; do
  icon=$root/share/icons/hicolor/${size}x$size/apps/$icon_name.png
  if [ ! -f "$icon" ]; then
    fail "no icon $icon_name at ${size}x$size"
    continue
  fi
  # A PNG: its signature, then the IHDR chunk with width and height as 32-bit big-endian numbers.
  signature=$(od -An -tx1 -N8 "$icon" | tr -d ' \n')
  [ "$signature" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  dimensions=$(od -An -tu1 -j16 -N8 "$icon" |
    awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  [ "$dimensions" = "${size}x$size" ] || fail "$icon is $dimensions, not ${size}x$size"
done

# ---- 3. The manual pages.
for page in quellform quellform-flow; do
  file=$root/share/man/man1/$page.1.gz
  gzip -t "$file" 2>/dev/null || fail "$page.1.gz is not gzipped"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) ||
    fail "man cannot render $page.1"
  [ -z "$warnings" ] || fail "man --warnings on $page.1: $warnings"
  rendered=$(MANWIDTH=80 man -P cat -l "$file" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$rendered" || fail "$page.1 has no section $section"
  done
  grep -q "quellform $version" <<<"$rendered" || fail "$page.1 does not give the version $version"
done

# ---- 4. The licence and the changelog.
copyright=$root/share/doc/quellform/copyright
# The header paragraph names the format; the files paragraph gives the holder of LICENSE and,
# as the continuation of its License field, the text of LICENSE below the copyright line
# (indented by a space, an empty line written as " .").
head -n 1 "$copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright does not start with the Format line of the machine-readable form"
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
[ -n "$holder" ] || fail "LICENSE has no line 'Copyright (c) YEAR HOLDER'"
files_paragraph=$(awk '/^Files:/ { on = 1 } on' "$copyright")
grep -qx 'Files: \*' <<<"$files_paragraph" || fail "copyright has no paragraph for Files: *"
grep -qxF "Copyright: $holder" <<<"$files_paragraph" || fail "copyright does not name '$holder'"
grep -qxF "License: $spdx" <<<"$files_paragraph" || fail "copyright does not give License: $spdx"
licence_text=$(sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '/./,$!d')
packaged_text=$(awk '/^License:/ { on = 1; next } on && /^ / { print; next } { on = 0 }' \
  <<<"$files_paragraph" | sed 's/^ //; s/^\.$//')
[ "$packaged_text" = "$licence_text" ] || {
  fail "the licence text in copyright differs from LICENSE:"
  diff <(echo "$licence_text") <(echo "$packaged_text") >&2 || true
}
changelog=$root/share/doc/quellform/changelog.gz
if gzip -dc "$changelog" >"$work/changelog" 2>/dev/null; then
  # Read as dpkg reads it: a malformed entry fails here.
  if latest=$(dpkg-parsechangelog -l "$work/changelog" -S Source 2>&1) &&
     latest="$latest $(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)"; then
    [ "$latest" = "quellform $version" ] ||
      fail "the changelog's latest entry is not quellform $version: $latest"
  else
    fail "dpkg-parsechangelog cannot read the changelog: $latest"
  fi
else
  fail "changelog.gz is missing or not gzipped"
fi

# ---- 5. The Debian packages.
cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
# What a distribution's checker says of a package, every tag shown (informational and pedantic
# ones included); an error, a warning or any hardening tag fails.
check_lintian() {
  if command -v lintian >/dev/null; then
    if tags=$(lintian --display-info --pedantic "$1" 2>"$work/lintian.err"); then
      [ -z "$tags" ] || echo "lintian: $tags"
      refused=$(grep -E '^(E|W): |: hardening-' <<<"$tags" || true)
      [ -z "$refused" ] || fail "lintian: $refused"
    else
      # lintian exits non-zero on tags of error level, and when it cannot run at all.
      fail "lintian: $tags $(cat "$work/lintian.err")"
    fi
  else
    echo "note: lintian is not installed; $(basename "$1") was not checked with it"
  fi
}
# The files of a package, under /usr, as a sorted list.
package_files() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./usr/||' | LC_ALL=C sort
}
deb=$(find "$work/package" -maxdepth 1 -name "quellform_${version}_*.deb")
if [ -z "$deb" ]; then
  fail "no quellform_${version}_*.deb"
else
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = quellform ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
  [ "$(field Section)" = science ] || fail "Section: $(field Section)"
  grep -qE '^[^<]+ <[^@>]+@[^>]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
  grep -qw ffmpeg <<<"$(field Recommends)" || fail "Recommends lacks ffmpeg: $(field Recommends)"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "Description has no long text"
  depends=$(field Depends)
  # The package names in Depends, alternatives included, without version constraints.
  depends_names=$(tr -s ',|' '\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g')
  # Every shared library the programs load comes from a package that Depends names (or, for a
  # library two packages provide, an alternative of it).
  for program in quellform quellform-flow; do
    for library in $(readelf -d "$root/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && !found { print $NF; found = 1 }')
      [ -n "$path" ] || { fail "$program needs $library, which is not installed"; continue; }
      owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null | awk -F: 'NR == 1 { print $1 }') ||
        owner=$(dpkg -S "$path" 2>/dev/null | awk -F: 'NR == 1 { print $1 }') || true
      [ -n "$owner" ] || { fail "no Debian package owns $path"; continue; }
      grep -qxF -- "$owner" <<<"$depends_names" ||
        fail "$program needs $library from $owner, which Depends lacks: $depends"
    done
  done
  # The programs' files of the installation, under /usr.
  packaged=$(package_files "$deb")
  [ "$packaged" = "$expected_runtime" ] || {
    fail "the package's files differ from the list:"
    diff <(echo "$expected_runtime") <(echo "$packaged") >&2 || true
  }
  check_lintian "$deb"
fi
dev_deb=$(find "$work/package" -maxdepth 1 -name "quellform-dev_${version}_*.deb")
if [ -z "$dev_deb" ]; then
  fail "no quellform-dev_${version}_*.deb"
else
  dev_field() { dpkg-deb -f "$dev_deb" "$1"; }
  [ "$(dev_field Package)" = quellform-dev ] || fail "quellform-dev: Package: $(dev_field Package)"
  [ "$(dev_field Version)" = "$version" ] || fail "quellform-dev: Version: $(dev_field Version)"
  [ "$(dev_field Section)" = libdevel ] || fail "quellform-dev: Section: $(dev_field Section)"
  [ "$(dev_field Description | wc -l)" -ge 3 ] || fail "quellform-dev: Description has no long text"
  packaged=$(package_files "$dev_deb")
  [ "$packaged" = "$expected_dev" ] || {
    fail "quellform-dev's files differ from the list:"
    diff <(echo "$expected_dev") <(echo "$packaged") >&2 || true
  }
  check_lintian "$dev_deb"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installation and package: all checks passed"
