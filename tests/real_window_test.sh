#!/bin/sh
# Drives the real window on a private X server: finds it, renders a one-sphere
# scene with a click on "Render", checks pixels of a screenshot of the picture,
# quits through the menu and expects exit code 0. Then destroys the window from
# outside, idle and during a pass, and expects the same end as a close.
# Usage: real_window_test.sh path/to/raytracing [lights of the slow pass, 20]
set -eu

program=$(realpath "$1")
slow_lights=${2:-20}
skip=77  # tells CTest the test was skipped
. "$(dirname "$0")/x_display.sh"

for tool in Xvfb xdotool import convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (make deps installs it)"
        exit $skip
    fi
done

work=$(mktemp -d)
server=
window_program=
cleanup() {
    [ -n "$window_program" ] && kill "$window_program" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log"
    exit 1
}

# Without a display the window cannot be shown: an error and exit code 1.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" \
    >/dev/null 2>"$work/nodisplay.log" || status=$?
[ "$status" -eq 1 ] || fail "without a display the exit code is $status, not 1"
[ -s "$work/nodisplay.log" ] || fail "without a display nothing was written to stderr"

start_x_server "$work" || fail "Xvfb did not start"

# Starts the program in folder $1 and finds its window.
start_window() {
    open_window "$program" "$1" "$work/program.log" || fail "no window named \"Ray tracing\""
}

# The program has ended, with exit code 0, once it is a zombie waiting for us (or gone).
expect_end() {  # why
    for _ in $(seq 1200); do
        state=$(cut -d' ' -f3 "/proc/$window_program/stat" 2>/dev/null || true)
        [ -z "$state" ] || [ "$state" = Z ] && break
        sleep 0.1
    done
    [ -z "$state" ] || [ "$state" = Z ] || fail "the program did not end after $1"
    status=0
    wait "$window_program" || status=$?
    window_program=
    [ "$status" -eq 0 ] || fail "exit code $status after $1"
}

still_running() {
    state=$(cut -d' ' -f3 "/proc/$window_program/stat" 2>/dev/null || true)
    [ -n "$state" ] && [ "$state" != Z ]
}

mkdir "$work/scene"
printf '1\nobjekt = gula\nstred = (0 0 0)\nfarba = (1 0 0)\nr = 100\n$\n' >"$work/scene/objekt.gra"
start_window "$work/scene"
[ "$X" -eq 112 ] && [ "$Y" -eq 84 ] || fail "window at $X,$Y, not centred at 112,84"
[ "$WIDTH" -eq 800 ] && [ "$menu_height" -gt 0 ] || fail "window is ${WIDTH}x$HEIGHT"

# Pixel (x, y) of the picture as RRGGBB, from a fresh screenshot of the picture.
shot() {
    import -window "$window" -crop "665x561+0+$menu_height" +repage "$work/picture.png"
}
pixel() {
    convert "$work/picture.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6
}
wait_for_pixel() {  # x y colour
    for _ in $(seq 300); do
        shot && [ "$(pixel "$1" "$2")" = "$3" ] && return 0
        sleep 0.2
    done
    fail "picture pixel ($1, $2) is $(pixel "$1" "$2"), not $3"
}
wait_for_change() {  # x y colour
    for _ in $(seq 300); do
        shot && [ "$(pixel "$1" "$2")" != "$3" ] && return 0
        sleep 0.05
    done
    fail "picture pixel ($1, $2) is still $3"
}

wait_for_pixel 0 0 4D4D4D
wait_for_pixel 663 559 4D4D4D

click_render
wait_for_pixel 663 559 4C4C4C  # the last traced pixel: the pass has ended

check() {  # x y colour why
    [ "$(pixel "$1" "$2")" = "$3" ] || fail "pixel ($1, $2) is $(pixel "$1" "$2"), not $3: $4"
}
check 0 0 4C4C4C "background"
check 200 100 4C4C4C "background"
check 664 0 4D4D4D "the last column is never traced"
check 664 1 FFFFFF "the progress line stays in the last column"
check 0 560 4D4D4D "the last row is never traced"
check 332 280 030303 "the sphere without lights is ambient only"
check 332 181 030303 "the sphere's top edge"
check 332 179 4C4C4C "just above the sphere"
echo "picture checked"

# File > Quit: the menu opens under "File"; Down selects its one item.
xdotool mousemove --window "$window" 15 $((menu_height / 2)) click 1
sleep 0.5
xdotool key Down Return
expect_end "File > Quit"
echo "quit checked"

# Another program destroys the window: the program ends as after a close.
start_window "$work/scene"
xdotool windowclose "$window"
expect_end "its idle window was destroyed"

# During a pass it ends after the pass, as Quit does: one sphere over the
# whole picture and many faint lights make a pass of a few seconds.
mkdir "$work/slow"
printf '1\nobjekt = gula\nstred = (0 0 -1000)\nfarba = (0.5 0.5 0.5)\nr = 1000\n$\n' \
    >"$work/slow/objekt.gra"
{
    echo "$slow_lights"
    for i in $(seq "$slow_lights"); do
        printf 'bod = (%d %d 500)\nfarba = (0.03 0.03 0.03)\n$\n' $((i * 36 - 400)) $((i % 5 * 60 - 120))
    done
} >"$work/slow/svetlo.sve"
start_window "$work/slow"
wait_for_pixel 663 559 4D4D4D
click_render
wait_for_change 0 0 4D4D4D
[ "$(pixel 663 559)" = 4D4D4D ] || fail "the pass ended before the window could be destroyed"
xdotool windowclose "$window"
sleep 0.2
still_running || fail "the program ended before its pass did"
expect_end "its window was destroyed during a pass"
echo "PASS"
