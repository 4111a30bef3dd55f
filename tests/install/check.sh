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

installed=$(cmake --install "$build" --prefix "$work/prefix")

# The Python module, when the build has it: installing says where it went,
# and from there python3 imports it in another folder.
pydir=$(printf '%s\n' "$installed" | sed -n 's/^-- The Python module zemble is in \([^:]*\):.*/\1/p')
if [ -n "$(find "$work/prefix" -name 'zemble*.so')" ]; then
  [ -n "$pydir" ] || { echo "install did not say where the Python module went"; exit 1; }
  got=$(cd "$work" && PYTHONPATH="$pydir" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
    'import zemble; print(zemble.read_ascii("Inputs: 0:Qbit\nQGate[\"H\"](0)\nOutputs: 0:Qbit\n").total_gates())')
  [ "$got" = 1 ] || { echo "the installed Python module printed: $got"; exit 1; }
  case "$(cd "$work" && PYTHONPATH="$pydir" /usr/bin/python3 -c 'import zemble; print(zemble.__file__)')" in
    "$work/prefix/"*) ;;
    *) echo "python3 imported a zemble module from outside the prefix"; exit 1 ;;
  esac
fi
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
echo "installed zemble works through find_package and pkg-config${pydir:+, and python3 imports it from $pydir}"
