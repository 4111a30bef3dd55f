#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs a small
# program against it twice: through find_package(zemble) and through
# pkg-config. Usage: check.sh BUILD_DIR CXX
set -euo pipefail
build=$1
cxx=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
expected='    1: "H, arity 1"'

cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
out=$("$work/cmake/consumer")
[ "$(printf '%s\n' "$out" | head -n 1)" = "$expected" ] || { echo "find_package build printed: $out"; exit 1; }

pcdir=$(dirname "$(find "$work/prefix" -name zemble.pc)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs zemble)
# shellcheck disable=SC2086
"$cxx" "$here/consumer.cpp" $flags -o "$work/pc-consumer"
out=$("$work/pc-consumer")
[ "$(printf '%s\n' "$out" | head -n 1)" = "$expected" ] || { echo "pkg-config build printed: $out"; exit 1; }
echo "installed zemble works through find_package and pkg-config"
