#!/bin/sh
# Makes the README's pictures with the programs themselves: every example
# scene rendered by raytracing-render, and a screenshot of the window after
# Render on a private X server (Xvfb, xdotool and ImageMagick's import).
# Usage: docs/make_pictures.sh BIN_DIR (from the top of the source tree)
set -eu
. "$(dirname "$0")/../tests/x_display.sh"

bin=$(realpath "$1")
out=$(realpath docs)/pictures
mkdir -p "$out"

render() {  # scene folder, picture name
    (cd "$1" && "$bin/raytracing-render" "$out/$2.png")
}
render examples example
for scene in examples/*/; do
    render "$scene" "$(basename "$scene")"
done
for scene in spheres60 spheres1000; do
    render "bench/$scene" "$scene"
done

work=$(mktemp -d)
server=
window_program=
cleanup() {
    [ -z "$window_program" ] || kill "$window_program" 2>/dev/null || true
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_x_server "$work" || { echo "Xvfb did not start" >&2; exit 1; }
open_window "$bin/raytracing" examples "$work/window.log" ||
    { echo "the window did not open" >&2; exit 1; }

# The picture's last traced pixel, (663, 559), turns from the start grey once
# the pass has ended; the example scene leaves the background colour there.
last_pixel() {
    import -window "$window" -crop "1x1+663+$((menu_height + 559))" "$work/pixel.png"
    convert "$work/pixel.png" -format '%[hex:p{0,0}]' info: | cut -c1-6
}
click_render
for _ in $(seq 300); do
    [ "$(last_pixel)" = 4C4C4C ] && break
    sleep 0.2
done
[ "$(last_pixel)" = 4C4C4C ] || { echo "the window did not finish its pass" >&2; exit 1; }
xdotool mousemove --window "$window" 400 300  # the pointer off the button
sleep 1
import -window "$window" -define png:exclude-chunks=date,time "$out/window.png"
echo "pictures written to $out"
