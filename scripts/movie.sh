#!/usr/bin/env bash
# Makes the movie of a flow of the README and docs/batch-tool.md, docs/images/peanut-flow.gif, with quellform-flow itself:
#   scripts/movie.sh [QUELLFORM-FLOW] [OUTPUT.gif]
# The peanut c3 = 0.3, c5 = 0.1 flows for 520 commands, to a small, nearly round sphere shortly
# before the flow breaks down: one frame every 5 commands (105 frames, the start and the end
# included) at 15 frames per second, 320x320 pixels, the surface turned 0.4 radian with its top
# towards the viewer and 0.3 radian about the vertical axis. No display is needed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=${1:-$here/build/release/tools/flow/quellform-flow}
output=${2:-$here/docs/images/peanut-flow.gif}

"$tool" --c3 0.3 --c5 0.1 --steps 520 --quiet \
  --movie "$output" --every 5 --fps 15 --size 320x320 --turn 0.4,0.3
echo "$output: $(stat -c %s "$output") bytes"
