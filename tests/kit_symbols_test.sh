#!/bin/sh
# The shared kit as built still exports every name of its package's symbols file, each under
# its version node: the package cannot be made otherwise, and a door built against the release
# the file records would not run on this one. Names added since are fine (scripts/update-kit-abi
# records them). The file is amd64's: other architectures spell some types otherwise.
#
#   kit_symbols_test.sh LIBRARY SYMBOLS-FILE VERSION
set -eu
library=$1 symbols=$2 version=$3
if ! readelf -h "$library" | grep -q 'Machine: *Advanced Micro Devices X86-64'; then
  echo "SKIP: the symbols file is amd64's; $library is not"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-gensymbols wants to stand in a source tree: an empty debian/control will do.
mkdir "$work/debian"
: >"$work/debian/control"
package=$(basename "$symbols" .symbols)
# dpkg-gensymbols counts a name as gone only when the version it is given is later than the
# name's, so it is given one just after this release.
if ! (cd "$work" && dpkg-gensymbols -p"$package" -v"$version+check" -e"$library" -I"$symbols" -O"$work/out" -c1); then
  echo "the shared kit no longer exports every name of $symbols (the lines with - above)"
  exit 1
fi
