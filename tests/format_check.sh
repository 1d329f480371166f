#!/bin/sh
# Fails, naming each file, where a C++ source differs from the checked-in .clang-format.
# Usage: format_check.sh SOURCE_DIR
set -u
cd "$1" || exit 2
if ! command -v clang-format >/dev/null 2>&1; then
    echo "format check: clang-format is not installed" >&2
    exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files '*.cpp' '*.h')
else
    files=$(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
status=0
for file in $files; do
    if ! clang-format --style=file "$file" | cmp -s - "$file"; then
        echo "not formatted: $file (clang-format -i $file)"
        status=1
    fi
done
exit $status
