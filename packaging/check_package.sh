#!/bin/sh
# Checks a built Debian package: its fields and dependencies, that it holds
# every file an installation needs with the right modes, stripped binaries,
# valid desktop entry, metadata and manual pages; then lintian's verdict.
# Usage: check_package.sh raytracing_VERSION_ARCH.deb
set -eu

deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = raytracing ] || fail "package name is '$(field Package)'"
[ "$(field Section)" = graphics ] || fail "section is '$(field Section)'"
# Worked out from the binaries, plus the display plugins Qt loads at run time.
for dependency in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 zlib1g qt6-qpa-plugins; do
    field Depends | tr ',' '\n' | grep -q "^ *$dependency\( \|$\)" ||
        fail "Depends lacks $dependency: $(field Depends)"
done

# Mode, owner and path of each entry, as "MODE PATH".
dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' >"$work/contents"
expect() {  # mode path
    grep -qx -- "$1 root/root ./usr/$2" "$work/contents" || fail "no $1 entry usr/$2"
}
while read -r mode path; do
    expect "$mode" "$path"
done <<'EOF'
-rwxr-xr-x bin/raytracing
-rwxr-xr-x bin/raytracing-render
-rwxr-xr-x libexec/raytracing/raytracing-launcher
-rw-r--r-- share/applications/raytracing.desktop
-rw-r--r-- share/metainfo/org.example.raytracing.metainfo.xml
-rw-r--r-- share/icons/hicolor/scalable/apps/raytracing.svg
-rw-r--r-- share/man/man1/raytracing.1.gz
-rw-r--r-- share/man/man1/raytracing-render.1.gz
-rw-r--r-- share/doc/raytracing/copyright
-rw-r--r-- share/doc/raytracing/changelog.gz
-rw-r--r-- share/raytracing/examples/objekt.gra
-rw-r--r-- share/raytracing/examples/svetlo.sve
EOF
for size in 16 22 24 32 48 64 128 256; do
    expect -rw-r--r-- "share/icons/hicolor/${size}x$size/apps/raytracing.png"
done
for scene in spheres60 spheres1000 reflections coloured-lights shadows; do
    expect -rw-r--r-- "share/raytracing/examples/$scene/objekt.gra"
    expect -rw-r--r-- "share/raytracing/examples/$scene/svetlo.sve"
done
grep -v '^d' "$work/contents" | grep -v ' root/root ' && fail "entries not owned by root"
grep '^d' "$work/contents" | grep -v '^drwxr-xr-x ' && fail "directories not 0755"

dpkg-deb --extract "$deb" "$work/root"
usr=$work/root/usr
for program in raytracing raytracing-render; do
    file "$usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
    readelf --dynamic "$usr/bin/$program" | grep -q 'R.*PATH' && fail "$program has a run path"
done
for size in 16 22 24 32 48 64 128 256; do
    file "$usr/share/icons/hicolor/${size}x$size/apps/raytracing.png" |
        grep -q "PNG image data, $size x $size," || fail "the ${size}x$size icon has another size"
done

entry=$usr/share/applications/raytracing.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Exec=/usr/libexec/raytracing/raytracing-launcher' "$entry" ||
    fail "the desktop entry does not start the installed launcher: $(grep '^Exec' "$entry")"
grep -q '^Comment=.*raytracing-scenes' "$entry" || fail "the Comment does not name the scene folder"
appstreamcli validate --no-net "$usr/share/metainfo/org.example.raytracing.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo"
for page in "$usr"/share/man/man1/*.1.gz; do
    gzip --test "$page" || fail "$page is not gzip'd"
    # man's own warnings (groff's) go to standard error: none may show.
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err" >"$work/man.out" ||
        fail "man cannot render $page"
    [ -s "$work/man.err" ] && fail "man warns about $page: $(cat "$work/man.err")"
    grep -q '^NAME' "$work/man.out" || fail "$page has no NAME section"
done

# Errors and warnings fail; what lintian only reports as information is shown.
lintian --fail-on error,warning --info "$deb" || fail "lintian reports errors or warnings"

if [ "$failures" -ne 0 ]; then
    echo "$deb: $failures checks failed"
    exit 1
fi
echo "$deb: package checked"
