#!/usr/bin/env bash
# Makes the desktop icon from the program's own picture of a flowed shape (docs/images/surface.png,
# written by scripts/screenshots.sh): a square around the surface, the black background made
# transparent by a flood fill from the corners (it stops at the surface's outline, so the dark
# shading of the surface itself stays opaque), scaled to the sizes of the hicolor theme.
#   packaging/make-icons.sh     writes packaging/icons/quellform-SIZE.png (needs ImageMagick)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source_picture=$here/docs/images/surface.png
out=$here/packaging/icons
mkdir -p "$out"
# The surface lies within x 230..570, y 90..745 of the 800 x 800 picture.
for size in 48 128 256; do
  convert "$source_picture" -crop 680x680+60+78 +repage -alpha set -fuzz 4% -fill none \
    -draw "color 0,0 floodfill" -draw "color 679,0 floodfill" -draw "color 0,679 floodfill" \
    -draw "color 679,679 floodfill" -filter Lanczos -resize "${size}x${size}" -strip \
    -define png:exclude-chunks=date,time "$out/quellform-$size.png"
done
