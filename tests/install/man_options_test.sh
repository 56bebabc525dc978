#!/usr/bin/env bash
# Every option a program prints in its --help must be documented in its manual page, under
# OPTIONS, and shown in its SYNOPSIS (a one-letter alias such as -h only under OPTIONS): as the
# programs gain options, this keeps the pages from falling behind. The --help itself has no
# two empty lines in a row.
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
# Only its OPTIONS section documents: a synopsis or an example names an option without saying
# what it does.
rendered=$(MANWIDTH=200 MAN_KEEP_FORMATTING='' man --nh --nj -P cat -l "$page" 2>/dev/null | col -b)
section() { awk -v name="$1" '/^[A-Z]/ { inside = ($0 == name) } inside' <<<"$rendered"; }
text=$(section OPTIONS)
[ -n "$text" ] || { echo "FAIL: $page has no OPTIONS section" >&2; exit 1; }
synopsis=$(section SYNOPSIS)
[ -n "$synopsis" ] || { echo "FAIL: $page has no SYNOPSIS section" >&2; exit 1; }

options=("$@")
if help=$(env -u DISPLAY timeout 10 "$program" --help 2>/dev/null); then
  # A word that starts with one or two hyphens and a letter, not inside a word, and not a file
  # name's ending ("-end.png").
  mapfile -t printed < <(grep -oP '(?<![[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*+(?!\.[[:alnum:]])' \
    <<<"$help" | sort -u)
  [ ${#printed[@]} -gt 0 ] || { echo "FAIL: $program --help names no option" >&2; exit 1; }
  options+=("${printed[@]}")
  doubled=$(awk 'NR > 1 && previous == "" && $0 == "" { print NR } { previous = $0 }' <<<"$help")
  if [ -n "$doubled" ]; then
    echo "FAIL: $program --help has two empty lines in a row, ending at line(s) $doubled" >&2
    failures=$((failures + 1))
  fi
else
  echo "note: $program --help does not succeed without a display; checking the given options only"
fi
[ ${#options[@]} -gt 0 ] || { echo "FAIL: no option to check" >&2; exit 1; }

for option in "${options[@]}"; do
  # The option as a word of its own: not the start of a longer option (--mesh in --mesh-every).
  word="(^|[^[:alnum:]-])${option}([^[:alnum:]-]|\$)"
  if ! grep -qE -- "$word" <<<"$text"; then
    echo "FAIL: $option (from $program) is not in the OPTIONS of $page" >&2
    failures=$((failures + 1))
  fi
  if [[ ! $option =~ ^-[[:alnum:]]$ ]] && ! grep -qE -- "$word" <<<"$synopsis"; then
    echo "FAIL: $option (from $program) is not in the SYNOPSIS of $page" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "$page documents ${options[*]}"
