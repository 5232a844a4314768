#!/bin/sh
# The manual pages as a reader gets them: each renders without a warning from groff, each
# page of ours that one names is there, the kit's overview names every page of the kit, and
# every page of the kit is installed, and every call the kit's public header declares is in one
# of the kit's pages.
#
#   sh tests/man_pages_test.sh SOURCE_DIR
set -u
source_dir=$1
man_dir=$source_dir/man
command -v groff >/dev/null 2>&1 || { echo "SKIP: no groff (scripts/setup-debian installs groff-base)"; exit 77; }
status=0
for page in "$man_dir"/*.[1-9]; do
  name=$(basename "$page")
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$name: groff warns: $warnings"
    status=1
  fi
  for named in $(grep -o 'tocsinet[a-z-]* ([1-9])' "$page" | sed 's/ (\([1-9]\))/.\1/' | sort -u); do
    [ -f "$man_dir/$named" ] || { echo "$name names $named, which is not in man/"; status=1; }
  done
done
for page in "$man_dir"/tocsinet-kit-*.3; do
  name=$(basename "$page" .3)
  grep -q "^\.BR $name (3)" "$man_dir/tocsinet-kit.3" || { echo "tocsinet-kit.3 does not name $name(3)"; status=1; }
done
for page in "$man_dir"/tocsinet-kit*.3; do
  name=$(basename "$page")
  grep -Eq "(^|[ (])$name([ )]|$)" "$source_dir/cmake/Packaging.cmake" ||
    { echo "$name is not installed (cmake/Packaging.cmake)"; status=1; }
done
# A door author finds every call of the public header in the kit's pages.
kit_pages=$(ls "$man_dir"/tocsinet-kit*.3)
calls=$(grep -hoE '^\s*(\[\[noreturn\]\]\s+)?(inline\s+)?[A-Za-z_][A-Za-z0-9_:<>, ]*[ *&]+[A-Z][A-Za-z0-9]*\(' \
          "$source_dir"/kit/include/tocsinet/*.h | sed -E 's/.*[ *&]([A-Z][A-Za-z0-9]*)\($/\1/' | sort -u)
[ -n "$calls" ] || { echo "no calls found in kit/include/tocsinet/"; status=1; }
for call in $calls; do
  # shellcheck disable=SC2086
  grep -qw "$call" $kit_pages || { echo "$call, a call of <tocsinet/kit.h>, is in no tocsinet-kit page"; status=1; }
done
[ "$status" -eq 0 ] && echo "man pages: all render, every page named is there and installed, every public call is told"
exit "$status"
