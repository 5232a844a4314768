#!/bin/sh
# The door as it is installed loads the C library and nothing else: every further library
# costs each waiting door its relocated and written pages, and a routine of the maths library
# or zlib called from one corner of the door would load it for all of them.
#
#   door_libraries_test.sh PROGRAM...
set -u
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v -e '^libc\.so\.' -e '^ld-linux' )
  if [ -n "$needed" ]; then
    echo "$program loads more than the C library: $needed"
    status=1
  fi
done
[ $status = 0 ] && echo "only the C library: $*"
exit $status
