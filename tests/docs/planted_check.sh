#!/usr/bin/env bash
# check_docs.py finds what it is there to find: run on a copy of tests/docs/planted-site (outside
# any git checkout, so that the copy's files themselves are compared), it must report the missing
# page, the missing heading, an opening without the two commands, the page no link reaches, the runnable page no test runs, the failing
# block with its page and line, and the block that wrote into the checkout; and it must not report
# the good link, the link inside code, the good block or the unmarked one.
#   planted_check.sh CHECK_DOCS_PY PLANTED_SITE
set -euo pipefail
check=$1
site=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$site" "$work/site"

failures=0
expect() {  # expect OUTPUT_FILE PATTERN WHAT
  grep -qF -- "$2" "$1" || { echo "not reported: $3 (expected: $2)" >&2; failures=$((failures + 1)); }
}
refuse() {  # refuse OUTPUT_FILE PATTERN WHAT
  ! grep -qF -- "$2" "$1" || { echo "wrongly reported: $3" >&2; failures=$((failures + 1)); }
}

status=0
python3 "$check" links "$work/site" --runnable-pages README.md >"$work/links.out" || status=$?
[ "$status" -eq 1 ] || { echo "the link check ended with $status, not 1" >&2; failures=$((failures + 1)); }
expect "$work/links.out" "README.md:10: the link docs/missing.md names no file" "a missing page"
expect "$work/links.out" "README.md:11: the link docs/good.md#no-such-heading: docs/good.md has no heading #no-such-heading" "a missing heading"
expect "$work/links.out" "docs/orphan.md: no chain of links leads to it from README.md" "an unreachable page"
expect "$work/links.out" "docs/orphan.md: has runnable blocks, but no test runs them" "a runnable page without a test"
expect "$work/links.out" "README.md: its first code block does not give scripts/run.sh" "an opening without the run command"
expect "$work/links.out" "README.md: scripts/test.sh is not an executable file of the checkout" "an opening naming a missing script"
refuse "$work/links.out" "a-heading-with-code" "the good link"
refuse "$work/links.out" "in-code.md" "the link in code"
refuse "$work/links.out" "docs/good.md: no chain" "the reachable page"

status=0
python3 "$check" commands "$work/site" "$work/site/tools" --only README.md >"$work/commands.out" || status=$?
[ "$status" -eq 1 ] || { echo "the command check ended with $status, not 1" >&2; failures=$((failures + 1)); }
expect "$work/commands.out" "README.md:15: ran" "the good block (as run)"
expect "$work/commands.out" "README.md:19: the runnable block ended with status 1" "the failing block"
expect "$work/commands.out" "this block fails" "the failing block's output"
expect "$work/commands.out" "the runnable blocks changed the checkout" "a block that wrote into the checkout"
expect "$work/commands.out" "written-into-the-checkout.gif" "the file written into the checkout"
refuse "$work/commands.out" "the line after false: 42" "a block run past its failure"
refuse "$work/commands.out" "not marked runnable" "the unmarked block"

if [ "$failures" -gt 0 ]; then
  echo "--- links:" >&2; cat "$work/links.out" >&2
  echo "--- commands:" >&2; cat "$work/commands.out" >&2
  exit 1
fi
echo "the planted faults: all reported"
