#!/usr/bin/env bash
# Lays out a game folder the way a shipped game sits: the executable, the
# compiled scripts loose in "qvbin", and a pack holding the configuration file
# (which tells the engine the data is packed, so no script compiler is needed).
# usage: make_fixture_game.sh BUILD_DIR SOURCE.txt OUT_DIR
set -euo pipefail
build=$1 source=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
cp "$build/qorvel" "$out/qorvel"
"$build/qv-qbc" "$source" "$out/qvbin"
"$build/qv-pack" create --root "$out" "$out/data.qpf" "$out/qvbin/qvcfg.qbn"
