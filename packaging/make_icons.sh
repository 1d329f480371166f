#!/bin/sh
# Renders the application icon from raytracing.svg in the usual theme sizes.
# The PNGs are checked in, so that building needs no SVG renderer; run this
# (it needs rsvg-convert from librsvg2-bin) after changing the drawing.
set -eu
cd "$(dirname "$0")"
mkdir -p icons
for size in 16 22 24 32 48 64 128 256; do
    out=icons/raytracing-$size.png
    # The window's own icon, built into the program, is the 32-pixel one.
    [ "$size" -eq 32 ] && out=raytracing.png
    rsvg-convert --width "$size" --height "$size" raytracing.svg --output "$out"
done
