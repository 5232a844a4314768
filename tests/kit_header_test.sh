#!/bin/sh
# <tocsinet/kit.h> as a door's compiler meets it: with its own folder alone on the include
# path it compiles under C++20 with every warning an error (so it names nothing of the
# kit's insides), and under an older standard it stops with a line saying what it needs.
#   kit_header_test.sh COMPILER INCLUDE_DIR
set -eu
compiler=$1 include=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <tocsinet/kit.h>\nint main() { return tocsinet::kDisplayPlain; }\n' >"$work/door.cpp"
if ! "$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$include" -c "$work/door.cpp" -o "$work/door.o" 2>"$work/c++20.err"; then
  echo "kit.h does not compile alone under C++20:" >&2
  cat "$work/c++20.err" >&2
  exit 1
fi
if "$compiler" -std=c++17 -I"$include" -c "$work/door.cpp" -o "$work/door17.o" 2>"$work/c++17.err"; then
  echo "kit.h compiled under C++17: it must say it needs C++20" >&2
  exit 1
fi
grep -q 'needs C++20' "$work/c++17.err" || { echo "kit.h under C++17 did not say why:" >&2; cat "$work/c++17.err" >&2; exit 1; }
echo "kit.h: alone under C++20; C++17 told it needs C++20"
