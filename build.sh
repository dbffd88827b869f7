#!/usr/bin/env bash
# ./build.sh demo  - install what is missing, build, run the demo game in a window
# ./build.sh test  - install what is missing, build, run every test (normal and sanitizer builds)
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-demo}
jobs=$(nproc)

tools/install-deps.sh

configure() { # build-dir extra-cmake-args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}
configure_and_build() { # build-dir extra-cmake-args...
  configure "$@"
  cmake --build "$1" -j "$jobs"
}
# Line tables only (-g1): a failure's backtrace and a sanitizer's report
# still name files and lines, and both builds compile in about half the
# time full debug information takes. The demo and the tests share these
# settings, so one command after the other builds nothing twice.
normal_build=(build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

case "$mode" in
  test)
    # Every test passes on its first try, also on a busy machine: a second
    # try would hide races. Each test program also runs once whole with its
    # tests shuffled (the *.AllInOneProcessShuffled tests; the engine program
    # in four parts, engine.InOneProcessShuffled.*).
    configure_and_build "${normal_build[@]}"
    ctest --test-dir build --output-on-failure -j "$jobs"
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
      -DQORVEL_SANITIZE=ON -DQORVEL_BENCH=OFF
    # The sanitizers' options come with each test (tests/CMakeLists.txt).
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    ;;
  demo)
    # Only what the demo runs: the engine and the tools that lay out its
    # folder (games/build-demo.sh), not the test programs and benches.
    configure "${normal_build[@]}"
    cmake --build build -j "$jobs" --target qorvel qv-demo-assets qv-qbc qv-pack
    exec games/run-demo.sh build
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
