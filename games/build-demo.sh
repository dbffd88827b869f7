#!/usr/bin/env bash
# Lays out the demo game from its sources: the images and sounds drawn by
# qv-demo-assets, the scripts compiled by qv-qbc, and a copy of the engine.
#   packed (default): everything in "data.qpf" beside "qorvel", the way a
#                     shipped game sits;
#   loose:            the same files loose beside "qorvel", with the compiler
#                     stand-in as "system/DEZir/DEZir.exe", the way a game in
#                     development sits.
# usage: games/build-demo.sh BUILD_DIR OUT_DIR [packed|loose]
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
layout=${3:-packed}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
case "$layout" in packed|loose) ;; *) echo "unknown layout: $layout" >&2; exit 2 ;; esac

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ "$layout" = packed ]; then data="$out/.data"; else data="$out"; fi
mkdir -p "$data"
"$build/qv-demo-assets" "$data"
# Movies are read from the disk only: the movie folder stays beside the pack.
[ "$layout" = packed ] && mv "$data/movie" "$out/movie"
"$build/qv-qbc" "$source_dir/games/demo/demo.txt" "$data/qvbin"
cp "$build/qorvel" "$out/qorvel"
if [ "$layout" = packed ]; then
  "$build/qv-pack" create "$out/data.qpf" "$data"
  rm -rf "$data"
else
  mkdir -p "$out/system/DEZir"
  cp "$build/qv-compiler-standin" "$out/system/DEZir/DEZir.exe"
fi
