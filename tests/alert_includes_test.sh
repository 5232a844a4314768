#!/bin/sh
# The alert program is a door like any other: its sources include <tocsinet/kit.h>, their own
# alert/ headers and the standard library, never the kit's insides (doorkit/, lowlevel/,
# platform/, terminal/, room/).
#   alert_includes_test.sh SOURCE_DIR
set -eu
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](doorkit|lowlevel|platform|terminal|room)/' "$1/alert" || true)
if [ -n "$found" ]; then
  echo "alert/ includes the kit's own headers; it may include <tocsinet/kit.h> only:" >&2
  echo "$found" >&2
  exit 1
fi
echo "alert/: the kit through <tocsinet/kit.h> only"
