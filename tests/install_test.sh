#!/bin/sh
# Installs the build to a fresh prefix in the home folder of a user who is not
# root, checks the installed files, then starts the desktop entry's command on
# Qt's offscreen platform: the first start copies the examples to
# ~/raytracing-scenes and opens the window there, and a later start, or a
# folder of that name the user made, is left as it is.
# As root, the test runs as a system user it creates and removes again.
# Usage: install_test.sh BUILD_DIR
set -eu

build=$(realpath "$1")
skip=77  # tells CTest the test was skipped
work=$(mktemp -d)
user=
created_manifest=
window=

cleanup() {
    [ -z "$window" ] || kill "$window" 2>/dev/null || true
    [ -z "$created_manifest" ] || rm -f "$created_manifest"
    [ -z "$user" ] || userdel "$user" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

if [ "$(id -u)" -eq 0 ]; then
    for tool in useradd userdel setpriv; do
        command -v "$tool" >/dev/null 2>&1 ||
            { echo "SKIP: running as root without $tool to make a user to install as"; exit $skip; }
    done
    user=rt-install-$$
    useradd --system --user-group --no-create-home --home-dir "$work/home" \
        --shell /usr/sbin/nologin "$user" || { user=; fail "cannot create a user to install as"; }
    chmod 755 "$work"
    as_user="setpriv --reuid=$user --regid=$user --clear-groups"
    # A checkout in a folder only root may enter (mktemp -d makes one) cannot be
    # installed from by anyone else; that says nothing about the install.
    source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
    for needed in "$build/cmake_install.cmake" "$source/CMakeLists.txt"; do
        $as_user test -r "$needed" ||
            { echo "SKIP: $needed is not readable by other users, so no user but root can install from this checkout"; exit $skip; }
    done
    # cmake --install records what it installed in the build folder; that
    # record is the one thing there the user needs to write.
    manifest=$build/install_manifest.txt
    if [ ! -e "$manifest" ]; then
        : >"$manifest"
        created_manifest=$manifest
    fi
    chown "$user" "$manifest"
else
    as_user=
fi
owner=$($as_user id -un)

# $1: name of a home folder of the user under $work, made empty.
make_home() {
    mkdir -m 700 "$work/$1" "$work/$1-runtime"
    [ -z "$user" ] || chown "$user:$user" "$work/$1" "$work/$1-runtime"
}
make_home home
prefix=$work/home/.local
$as_user env -u DESTDIR cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install to $prefix failed as $owner"; }

for file in bin/raytracing bin/raytracing-render libexec/raytracing/raytracing-launcher; do
    [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
done
for file in share/applications/raytracing.desktop share/icons/hicolor/scalable/apps/raytracing.svg \
    share/icons/hicolor/16x16/apps/raytracing.png share/icons/hicolor/256x256/apps/raytracing.png \
    share/metainfo/org.example.raytracing.metainfo.xml share/man/man1/raytracing.1.gz \
    share/man/man1/raytracing-render.1.gz share/doc/raytracing/copyright \
    share/raytracing/examples/objekt.gra share/raytracing/examples/spheres1000/objekt.gra \
    share/raytracing/examples/shadows/svetlo.sve; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
strangers=$(find "$prefix" ! -user "$owner")
[ -z "$strangers" ] || fail "installed files not owned by $owner: $strangers"

command=$(sed -n 's/^Exec=//p' "$prefix/share/applications/raytracing.desktop")
[ "$command" = "$prefix/libexec/raytracing/raytracing-launcher" ] ||
    fail "the desktop entry runs '$command'"
examples=$prefix/share/raytracing/examples
program=$(realpath "$prefix/bin/raytracing")

# Starts the desktop entry's command with HOME=$work/$1; expects the window
# to run in $work/$1/raytracing-scenes, then ends it.
start_window() {
    home=$work/$1
    $as_user env HOME="$home" XDG_RUNTIME_DIR="$home-runtime" QT_QPA_PLATFORM=offscreen \
        "$command" >"$work/window.log" 2>&1 &
    window=$!
    for _ in $(seq 200); do
        [ "$(readlink "/proc/$window/exe" 2>/dev/null)" = "$program" ] && break
        kill -0 "$window" 2>/dev/null || { cat "$work/window.log"; fail "the launcher ended"; }
        sleep 0.1
    done
    [ "$(readlink "/proc/$window/exe")" = "$program" ] || fail "the window did not start"
    sleep 1  # the window is up, not just started
    kill -0 "$window" 2>/dev/null || { cat "$work/window.log"; fail "the window ended by itself"; }
    folder=$(readlink "/proc/$window/cwd")
    kill "$window"
    wait "$window" 2>/dev/null || true
    window=
    [ "$folder" = "$home/raytracing-scenes" ] || fail "the window ran in $folder"
}

# First start: the examples, sub-folders too, become the user's own.
start_window home
scenes=$work/home/raytracing-scenes
diff -r "$examples" "$scenes" || fail "the scene folder differs from the examples"
strangers=$(find "$scenes" ! -user "$owner" -o ! -perm -u+w)
[ -z "$strangers" ] || fail "not the user's to edit: $strangers"
leftovers=$(find "$work/home" -maxdepth 1 -name '.raytracing-scenes*')
[ -z "$leftovers" ] || fail "the copy left $leftovers"

# Later starts leave the user's edits alone, a removed file included.
$as_user sh -c "echo 'an edit' >>'$scenes/objekt.gra' && rm '$scenes/shadows/svetlo.sve'"
cp "$scenes/objekt.gra" "$work/edited.gra"
start_window home
cmp -s "$scenes/objekt.gra" "$work/edited.gra" || fail "the second start changed objekt.gra"
[ ! -e "$scenes/shadows/svetlo.sve" ] || fail "the second start put back a removed file"

# A folder of that name the user made is used as it is, even empty.
make_home own
$as_user mkdir "$work/own/raytracing-scenes"
start_window own
[ -z "$(ls -A "$work/own/raytracing-scenes")" ] || fail "files were copied into the user's folder"

# A file of that name is neither replaced nor opened as a folder.
make_home blocked
$as_user sh -c "echo mine >'$work/blocked/raytracing-scenes'"
status=0
$as_user env HOME="$work/blocked" QT_QPA_PLATFORM=offscreen "$command" \
    >"$work/blocked.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "with a file in the way the launcher exits with $status"
grep -q 'raytracing-scenes is not a folder' "$work/blocked.log" ||
    fail "no message about the file in the way: $(cat "$work/blocked.log")"
[ "$(cat "$work/blocked/raytracing-scenes")" = mine ] || fail "the file in the way was changed"

echo "PASS"
