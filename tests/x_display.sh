# Sourced by the scripts that drive the real window on a private X server.
# The caller's cleanup kills $server and $window_program when they are set.

# Starts Xvfb on a free display and exports DISPLAY; $1 is a scratch folder.
# -displayfd picks the number and reports it once the server is ready.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
    server=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    [ -s "$1/display" ] || return 1
    DISPLAY=:$(cat "$1/display")
    export DISPLAY
}

# Starts program $1 in folder $2, its output to $3, and finds its window: sets
# window_program, window and menu_height (the picture's top in the window).
open_window() {
    (cd "$2" && exec env QT_QPA_PLATFORM=xcb "$1") >"$3" 2>&1 &
    window_program=$!
    windows=$(timeout 20 xdotool search --sync --pid "$window_program" --name '^Ray tracing$') ||
        return 1
    window=$(echo "$windows" | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")" || return 1
    menu_height=$((HEIGHT - 581))
}

# A click in the middle of the "Render" button.
click_render() {
    xdotool mousemove --window "$window" $((667 + 29 + 37)) $((menu_height + 504 + 12)) click 1
}
