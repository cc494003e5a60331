#!/bin/bash
# Builds the fuzz targets with clang into <build-dir> and runs each for <seconds> on a copy of
# the seed corpus. Exits 77 (skipped) when clang or its libFuzzer runtime is not installed.
#
#   fuzz/run.sh <build-dir> [seconds]
set -u
build=${1:?usage: run.sh <build-dir> [seconds]}
seconds=${2:-20}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

clang=$(command -v clang++ || true)
if [ -z "$clang" ]; then
    echo "fuzz: clang++ is not installed; skipped"
    exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! "$clang" -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
    echo "fuzz: clang's libFuzzer runtime is not installed; skipped"
    exit 77
fi

# Most of this test's time is compiling the target; a compiler cache makes every build after the
# first one nearly free.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clang" "${launcher[@]}" >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --parallel "$(nproc)" || exit 1

for target in "$build"/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$build/corpus-$name
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp "$here"/corpus/* "$corpus"/
    echo "fuzz: running $name for $seconds s"
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/$name-" "$corpus" ||
        { echo "fuzz: $name found a failure (input saved under $build/$name-*)"; exit 1; }
done
