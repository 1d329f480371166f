#!/bin/sh
# Draws the 32 x 32 application icon: a red sphere lit from the upper left.
set -e
cd "$(dirname "$0")"
convert -size 32x32 -define gradient:center=11,10 -define gradient:radii=24,24 \
    radial-gradient:'#ffe4d8-#4a0606' \
    \( -size 32x32 xc:black -fill white -draw 'circle 15.5,15.5 15.5,1' \) \
    -alpha off -compose CopyOpacity -composite \
    -define png:exclude-chunks=date,time -strip PNG32:raytracing.png
