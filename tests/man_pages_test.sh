#!/bin/sh
# The manual pages as a reader gets them: each renders without a warning from groff, each
# page of ours that one names is there, the kit's overview names every page of the kit, and
# every page of the kit is installed.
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
[ "$status" -eq 0 ] && echo "man pages: all render, and every page named is there and installed"
exit "$status"
