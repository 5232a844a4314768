#!/bin/sh
# The start-up wrappers as a BBS runs them: the node's folder, door.env, which door binary
# and which door folder, from the checkout and from an installed layout. The door binary is
# a stand-in that reports its folder, its RA folder and the settings it was given.
#
#   wrappers_test.sh SOURCE_DIR
set -u
source_dir=$1
wrappers=$source_dir/examples/wrappers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
expect() {  # expect NAME WANTED GOT
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  wanted: %s\n  got:    %s\n' "$1" "$2" "$3"
  fi
}

# The stand-in door: what it was started with, one NAME=VALUE a line.
fake_door() {
  cat > "$1" <<'EOF'
#!/bin/sh
{
  echo "bin=$0"
  echo "cwd=$(pwd)"
  echo "drop=$1"
  echo "RA=$RA"
  echo "LINE=${TOCSINET_LINE:-}"
  echo "CONSOLE_TERM=${TOCSINET_CONSOLE_TERM:-}"
  echo "COMSPEC=${COMSPEC:-}"
  echo "PATH=$PATH"
  echo "dorinfo=$(tr -d '\r' < "$RA/DORINFO1.DEF" 2>/dev/null | sed -n 7,8p | tr '\n' '|')"
  echo "pagestat=$(cat "$RA/PAGESTAT.RA" 2>/dev/null)"
} > "$REPORT"
EOF
  chmod +x "$1"
}
report() { sed -n "s/^$1=//p" "$REPORT"; }
export REPORT="$work/report"

# A DOOR.SYS as a BBS writes it: the name on line 10, the location on 11, the node on 4.
door_sys() {
  mkdir -p "$1"
  i=1
  : > "$1/door.sys"
  while [ $i -le 52 ]; do
    case $i in
      4) value=3 ;; 10) value="JOHN SMITH" ;; 11) value="Springfield" ;; 15) value=100 ;;
      19) value=60 ;; *) value=0 ;;
    esac
    printf '%s\r\n' "$value" >> "$1/door.sys"
    i=$((i + 1))
  done
}

# --- A given RA (WWIV's temp folder): its dorinfo1.def and the door folder's PAGESTAT.RA
# are in nodes/N, and RA names that folder.
door=$work/door
mkdir -p "$door" "$work/wwiv/temp1"
fake_door "$work/fake-tocsinet"
printf 'BBS\r\nSYSOP\r\n\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nTHE HANDLE\r\n\r\nHere\r\n1\r\n50\r\n60\r\n-1\r\n' \
  > "$work/wwiv/temp1/dorinfo1.def"
door_sys "$work/wwiv/temp1"
echo 1 > "$door/PAGESTAT.RA"
cp "$wrappers/tocsinet-door" "$door/"
(cd / && TOCSINET_BIN=$work/fake-tocsinet "$door/tocsinet-door" "RA=$work/wwiv/temp1" \
  "$work/wwiv/temp1/door.sys" 1)
expect "given RA: RA is the node's folder" "$door/nodes/1" "$(report RA)"
expect "given RA: its DORINFO1.DEF is copied" "THE HANDLE||" "$(report dorinfo)"
expect "given RA: the door folder's PAGESTAT.RA is copied" "1" "$(report pagestat)"
expect "given RA: the door runs in the door folder" "$door" "$(report cwd)"
expect "COMSPEC defaults to /bin/sh" "/bin/sh" "$(report COMSPEC)"
rm "$door/PAGESTAT.RA"
(cd / && TOCSINET_BIN=$work/fake-tocsinet "$door/tocsinet-door" "RA=$work/wwiv/temp1" \
  "$work/wwiv/temp1/door.sys" 1)
expect "no PAGESTAT.RA in the door folder: none in the node's" "" "$(report pagestat)"

# --- No RA: DORINFO1.DEF made from DOOR.SYS, the node from its line 4.
door_sys "$work/sbbs/node3"
(cd / && TOCSINET_BIN=$work/fake-tocsinet "$door/tocsinet-door" "$work/sbbs/node3/DOOR.SYS")
expect "DOOR.SYS: found in any case, node from line 4" "$door/nodes/3" "$(report RA)"
expect "DOOR.SYS: the name split over lines 7 and 8" "JOHN|SMITH|" "$(report dorinfo)"

# --- door.env: settings as data; a command-line word wins; other names are left out.
cat > "$door/door.env" <<'EOF'
# settings for this door
TOCSINET_LINE=telnet
TOCSINET_CONSOLE_TERM=$(touch PWNED)`touch PWNED2` ; touch PWNED3
PATH=/nowhere
COMSPEC=/bin/dash
EOF
printf 'RA=%s\r\n' "$work/wwiv/temp1" >> "$door/door.env"
(cd "$work" && TOCSINET_LINE=stdio TOCSINET_BIN=$work/fake-tocsinet "$door/tocsinet-door" \
  COMSPEC=/bin/bash "$work/sbbs/node3/door.sys")
expect "door.env: over the BBS's environment" "telnet" "$(report LINE)"
expect "door.env: a value is taken as it stands" \
  '$(touch PWNED)`touch PWNED2` ; touch PWNED3' "$(report CONSOLE_TERM)"
expect "door.env: nothing in it is run" "" "$(ls "$work" "$door" / | grep PWNED)"
expect "door.env: a word on the command line wins" "/bin/bash" "$(report COMSPEC)"
expect "door.env: with CR LF line ends, RA names the given folder" "THE HANDLE||" "$(report dorinfo)"
expect "door.env: PATH is no setting" "$PATH" "$(report PATH)"
rm "$door/door.env"

# --- Installed: the door beside the wrapper wins over PATH; a link in the door folder
# makes that folder the door's; the wrapper started from the bin folder uses the working
# directory; the BBS-specific wrapper finds tocsinet-door in its prefix's bin folder.
prefix=$work/usr
mkdir -p "$prefix/bin" "$prefix/share/tocsinet" "$work/path" "$work/opt"
cp "$wrappers/tocsinet-door" "$prefix/bin/"
cp "$wrappers/tocsinet-mystic" "$prefix/share/tocsinet/"
fake_door "$prefix/bin/tocsinet"
fake_door "$work/path/tocsinet"
ln -s "$prefix/bin/tocsinet-door" "$work/opt/tocsinet-door"
(cd / && PATH=$work/path:$PATH "$work/opt/tocsinet-door" "$work/sbbs/node3/door.sys")
expect "installed: the tocsinet beside the wrapper" "$prefix/bin/tocsinet" "$(report bin)"
expect "installed: a link's folder is the door folder" "$work/opt" "$(report cwd)"
(cd "$work/sbbs" && PATH=$work/path:$PATH "$prefix/bin/tocsinet-door" "$work/sbbs/node3/door.sys")
expect "installed, run from bin: the working directory is the door folder" "$work/sbbs" "$(report cwd)"
mkdir -p "$work/mystic/temp2"
door_sys "$work/mystic/temp2"
ln -s "$prefix/share/tocsinet/tocsinet-mystic" "$work/opt/tocsinet-mystic"
(cd / && PATH=$work/path:$PATH MYSTIC_DIR=$work/mystic "$work/opt/tocsinet-mystic" 2)
expect "mystic: the tocsinet of its own prefix" "$prefix/bin/tocsinet" "$(report bin)"
expect "mystic: the node's temp folder" "$work/mystic/temp2/door.sys" "$(report drop)"
expect "mystic: its link's folder is the door folder" "$work/opt/nodes/2" "$(report RA)"
expect "mystic: stdio" "stdio" "$(report LINE)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
