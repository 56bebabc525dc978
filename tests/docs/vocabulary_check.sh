#!/usr/bin/env bash
# Runs check_vocabulary.py on the tables as flow_vocabulary prints them and the tool's --help.
#   vocabulary_check.sh HERE FLOW_VOCABULARY QUELLFORM_FLOW MANPAGE BATCH_TOOL_MD RESEARCH_MD
set -euo pipefail
here=$1 dump=$2 tool=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$dump" >"$work/vocabulary"
"$tool" --help >"$work/--help"
cd "$work"
python3 "$here/check_vocabulary.py" vocabulary --help "$@"
