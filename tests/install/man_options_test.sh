#!/usr/bin/env bash
# Every option a program prints in its --help must be documented in its manual page: as the
# programs gain options, this keeps the pages from falling behind.
#   man_options_test.sh PROGRAM MANPAGE [OPTION...]
# The OPTIONs are checked as well, whether or not --help prints them (those the page must
# document in any case). A program whose --help does not succeed without a display (the window
# program before it had options of its own) is checked for those OPTIONs only.
set -euo pipefail
program=$1
page=$2
shift 2
failures=0

# The page as a reader sees it, without hyphenation or adjustment, so that an option is never
# split across two lines.
# Only its OPTIONS section counts: a synopsis or an example names an option without saying what
# it does.
text=$(MANWIDTH=200 MAN_KEEP_FORMATTING='' man --nh --nj -P cat -l "$page" 2>/dev/null | col -b |
  awk '/^[A-Z]/ { in_options = ($0 == "OPTIONS") } in_options')
[ -n "$text" ] || { echo "FAIL: $page has no OPTIONS section" >&2; exit 1; }

options=("$@")
if help=$(env -u DISPLAY timeout 10 "$program" --help 2>/dev/null); then
  mapfile -t printed < <(grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' <<<"$help" |
    sed -E 's/^[^-]*//' | sort -u)
  [ ${#printed[@]} -gt 0 ] || { echo "FAIL: $program --help names no option" >&2; exit 1; }
  options+=("${printed[@]}")
else
  echo "note: $program --help does not succeed without a display; checking the given options only"
fi
[ ${#options[@]} -gt 0 ] || { echo "FAIL: no option to check" >&2; exit 1; }

for option in "${options[@]}"; do
  # The option as a word of its own: not the start of a longer option (--mesh in --mesh-every).
  if ! grep -qE -- "(^|[^[:alnum:]-])${option}([^[:alnum:]-]|\$)" <<<"$text"; then
    echo "FAIL: $option (from $program) is not in the OPTIONS of $page" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "$page documents ${options[*]}"
