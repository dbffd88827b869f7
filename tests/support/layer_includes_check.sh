#!/usr/bin/env bash
# Every layer of the engine may use only its own folder and the folders below
# it. Each layer compiles against an include root that holds only those
# folders (CMakeLists.txt), but an include spelled with ".." crosses the wall
# all the same: "../engine/startup.h" is found beside the including file, and
# "core/../engine/menus.h" climbs out of the root through its link. So this
# looks at what the compiler really opened: the headers the build recorded for
# every object of every layer library must lie in a folder that the layer's
# include root holds.
#
# usage: layer_includes_check.sh BUILD_DIR SOURCE_DIR (after the build)
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
roots="$build/layer_includes"
[ -d "$roots" ] || { echo "no include roots in $roots: configure and build first" >&2; exit 1; }

# The folders each layer may use: the entries of its include root.
layers=()
allowed=""
for root in "$roots"/*/; do
    layer=$(basename "$root")
    layers+=("$layer")
    for entry in "$root"*; do allowed+="$layer $(basename "$entry")"$'\n'; done
done

# "layer<TAB>object<TAB>header" for the headers of every layer object and of
# the program's main(), which the engine layer compiles. Ninja keeps each
# header as the compiler named it: relative to the build folder or not, with
# any ".." already taken out of the words (not followed through the links).
pairs=$(ninja -C "$build" -t deps | awk -v layers=" ${layers[*]} " '
    /^[^ ]/ {
        object = ""
        layer = ""
        if (match($0, /^CMakeFiles\/qorvel_[a-z]+\.dir\//)) layer = substr($0, 19, RLENGTH - 23)
        if ($0 ~ /^CMakeFiles\/qorvel\.dir\/engine\//) layer = "engine"
        if (layer != "" && index(layers, " " layer " ")) object = layer "\t" substr($1, 1, length($1) - 1)
        next
    }
    object != "" && NF { print object "\t" $1 }')
[ -n "$pairs" ] || { echo "the build recorded no headers for the layer libraries: build first" >&2; exit 1; }

# Each header as an absolute path in words, and followed through the links to
# the file it is.
headers=$(cut -f3 <<<"$pairs" | sort -u)
spelled=$(cd "$build" && xargs -d '\n' realpath -m -s -- <<<"$headers")
files=$(cd "$build" && xargs -d '\n' realpath -m -- <<<"$headers")
named=$(paste <(echo "$headers") <(echo "$spelled") <(echo "$files"))

# The folder each header comes from: the entry of an include root it was found
# through, else the source folder it lies in (found beside the including file).
# Headers of the system and of the build are no layer's.
report=$(awk -F '\t' -v roots="$roots/" -v build="$build/" -v source="$source/" '
    FILENAME == ARGV[1] { split($0, w, " "); may[w[1] " " w[2]] = 1; next }
    FILENAME == ARGV[2] {
        file = ""
        if (index($2, roots) == 1) {
            file = substr($2, length(roots) + 1)
            sub(/^[^\/]*\//, "", file)
        } else if (index($3, source) == 1 && index($3, build) != 1) {
            file = substr($3, length(source) + 1)
        }
        fileOf[$1] = file
        next
    }
    {
        folder = fileOf[$3]
        sub(/\/.*/, "", folder)
        if (folder != "" && !(($1 " " folder) in may))
            print $2 ": the " $1 " layer includes " fileOf[$3] " (as " $3 ")"
    }
' <(echo -n "$allowed") <(echo "$named") <(echo "$pairs"))
if [ -n "$report" ]; then
    echo "$report"
    echo "includes that reach outside their layer's folders: $(wc -l <<<"$report")" >&2
    exit 1
fi
echo "every include of the ${#layers[@]} layers stays in its layer's folders"
