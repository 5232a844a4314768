#!/bin/sh
# The start-up wrappers as a BBS runs them: the node's folder, door.env, which door binary
# and which door folder, from the checkout and from an installed layout; the command lines
# a BBS cuts short or fills with odd paths; the README's WWIV command lines. The door
# binary is a stand-in that reports its folder, its RA folder, its arguments and the
# settings it was given.
#
#   wrappers_test.sh SOURCE_DIR [TOCSINET]     (TOCSINET: the real door, for the runs with it)
set -u
source_dir=$1
real_door=${2:-}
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

# The stand-in door: what it was started with, one NAME=VALUE a line. Asked to log a line
# of the wrapper's (--log LINE), it appends it to a TOCSINET_LOG file, stamped, as the door's
# log does, and runs no session.
fake_door() {
  cat > "$1" <<'EOF'
#!/bin/sh
for last; do :; done
case " $* " in
  *" --log "*)
    case ${TOCSINET_LOG:-} in */*) printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$last" >> "$TOCSINET_LOG" ;; esac
    exit 0 ;;
esac
{
  echo "bin=$0"
  echo "cwd=$(pwd)"
  echo "args=$*"
  echo "drop=$last"
  echo "RA=$RA"
  echo "LINE=${TOCSINET_LINE:-}"
  echo "CONSOLE_TERM=${TOCSINET_CONSOLE_TERM:-}"
  echo "ROOM=${TOCSINET_ROOM:-}"
  echo "COMSPEC=${COMSPEC:-}"
  echo "PATH=$PATH"
  echo "dorinfo=$(cat "$RA/DORINFO1.DEF" 2>/dev/null | tr -d '\r' | sed -n 7,8p | tr '\n' '|')"
  echo "pagestat=$(cat "$RA/PAGESTAT.RA" 2>/dev/null)"
} > "$REPORT"
EOF
  chmod +x "$1"
}
report() { sed -n "s/^$1=//p" "$REPORT" 2>/dev/null; }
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

# --- Drop-file paths the wrapper must not take for anything else: a relative path that
# looks like an assignment (awk would read the caller's line instead) or like an option.
# Each reaches the door as a full path, since the door runs in its own folder. Standard
# input stands for the caller's line: nothing may be read from it.
mkdir -p "$work/rel"
door_sys "$work/rel/n=1"
door_sys "$work/rel/-x"
i=1
: > "$work/caller-line"
while [ $i -le 52 ]; do echo "WHAT THE CALLER TYPED" >> "$work/caller-line"; i=$((i + 1)); done
for words in "n=1/DOOR.SYS" "-- -x/DOOR.SYS"; do
  rm -f "$REPORT"
  # shellcheck disable=SC2086 # the case's words
  (cd "$work/rel" && TOCSINET_BIN=$work/fake-tocsinet "$door/tocsinet-door" $words < "$work/caller-line")
  path=$work/rel/${words#-- }
  path=${path%DOOR.SYS}door.sys  # found in any case
  expect "relative $words: the door gets the full path and the node" "-N 3 -D $path" "$(report args)"
  expect "relative $words: the name is the drop file's, not the line's" "JOHN|SMITH|" "$(report dorinfo)"
done

# A drop file that is not there is not another file that matches its name as a wildcard.
rm -f "$REPORT"
(cd / && TOCSINET_BIN=$work/fake-tocsinet "$door/tocsinet-door" "$work/rel/n=1/D*.SYS")
expect "a * in the drop file's name is no wildcard" "-D $work/rel/n=1/D*.SYS" "$(report args)"

# --- The node the door is told: DOOR.SYS line 4, a DORINFOn.DEF's n, the NODE word; a drop
# file that names no node gives none (the door then finds its own).
printf 'BBS\r\nSYSOP\r\n\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nANN\r\nCALLER\r\nHere\r\n1\r\n50\r\n60\r\n-1\r\n' \
  > "$work/rel/DORINFO2.DEF"
printf 'ANN\r\n' > "$work/rel/CHAIN.TXT"
while read -r drop_name node_word wanted_node; do
  [ "$node_word" = - ] && node_word=""
  rm -f "$REPORT"
  # shellcheck disable=SC2086 # no word when the case gives none
  (cd / && TOCSINET_BIN=$work/fake-tocsinet "$door/tocsinet-door" "$work/rel/$drop_name" $node_word)
  option="-N $wanted_node "
  [ "$wanted_node" = none ] && option=""
  path=$work/rel/$drop_name
  [ "$drop_name" = n=1/DOOR.SYS ] && path=$work/rel/n=1/door.sys
  expect "node: $drop_name $node_word" "$option-D $path" "$(report args)"
done <<'CASES'
n=1/DOOR.SYS  -           3
DORINFO2.DEF  -           2
n=1/DOOR.SYS  7           7
CHAIN.TXT     -           none
CHAIN.TXT     1234567890  none
CASES

# --- --help: the wrappers' own usage, status 0, nothing made and no door run.
fresh=$work/fresh
mkdir -p "$fresh"
cp "$wrappers/tocsinet-door" "$wrappers/tocsinet-console-tty" "$fresh/"
one_line() { tr '\n' '|' | sed 's/|$//'; }
rm -f "$REPORT"
expect "tocsinet-door --help: its usage, status 0" \
  "usage: tocsinet-door [-e FILE.env] [SETTING=VALUE ...] DROPFILE [NODE]|       tocsinet-door --help|status 0" \
  "$( (cd "$fresh" && TOCSINET_BIN=$work/fake-tocsinet ./tocsinet-door --help; echo "status $?") | one_line)"
expect "tocsinet-console-tty --help: its usage, status 0" "usage: tocsinet-console-tty [NODE]|status 0" \
  "$( (cd "$fresh" && ./tocsinet-console-tty --help < /dev/null; echo "status $?") | one_line)"
expect "--help makes nothing and runs no door" "tocsinet-console-tty|tocsinet-door|no report" \
  "$(ls "$fresh" | one_line)|$([ -f "$REPORT" ] && echo report || echo no report)"

# --- A command line the BBS cut short or got wrong: the usage on standard error, status 2,
# no door run, nothing made, and a line in the log door.env names.
printf 'TOCSINET_LOG=%s\n' "$work/fresh.log" > "$fresh/door.env"
echo "TOCSINET_LINE=telnet" > "$fresh/door.txt"
while read -r words; do
  [ "$words" = - ] && words=""
  rm -f "$REPORT"
  # shellcheck disable=SC2086 # the case's words
  expect "usage error [$words]: usage and status 2" "usage: tocsinet-door|status 2" \
    "$( (cd "$fresh" && TOCSINET_BIN=$work/fake-tocsinet ./tocsinet-door $words 2>&1 >/dev/null; echo "status $?") |
        grep -e '^usage:' -e '^status' | cut -c1-20 | one_line)"
  expect "usage error [$words]: no door run" "no report" "$([ -f "$REPORT" ] && echo report || echo no report)"
done <<'CASES'
-
TOCSINET_LINE=stdio
-e
-x DOOR.SYS
-e ../fresh/door.env DOOR.SYS
-e /etc/passwd.env DOOR.SYS
-e .env DOOR.SYS
-e door.txt DOOR.SYS
-e nothere.env DOOR.SYS
CASES
expect "usage errors: one log line each" "9" "$(grep -c 'tocsinet-door: usage error: ' "$work/fresh.log")"
expect "usage error: the log says why" "1" \
  "$(grep -c -F "usage error: -e takes the name of a .env file in the door's folder (letters, digits, . _ -), not '../fresh/door.env'; the door did not run" "$work/fresh.log")"
escape=$(printf '\033')
expect "usage error: no escape of the word reaches standard error or the log" "-?[2J|-?[2J|0" \
  "$( (cd "$fresh" && ./tocsinet-door "-${escape}[2J" 2>&1 >/dev/null; ./tocsinet-console-tty "-${escape}[2J" 2>&1) |
      grep -o "'-.*'" | tr -d "'" | one_line)|$(grep -c "$escape" "$work/fresh.log")"
expect "usage errors make no node folder" "no nodes" "$([ -d "$fresh/nodes" ] && echo nodes || echo no nodes)"

# --- A value too long for any setting is left out with a log line, and the door still
# starts: exported, such a value made the door's environment too large to run it at all.
long=$(head -c 200000 /dev/zero | tr '\0' x)
{
  printf 'TOCSINET_LOG=%s\n' "$work/long.log"
  printf 'TOCSINET_CONSOLE_TERM=%s\n' "$long"
  printf 'TOCSINET_LINE=telnet\n'
} > "$fresh/door.env"
rm -f "$REPORT"
(cd / && TOCSINET_BIN=$work/fake-tocsinet "$fresh/tocsinet-door" "TOCSINET_ROOM=$(printf '%.100000s' "$long")" \
  "$work/sbbs/node3/door.sys")
expect "long values: the door runs with the rest" "telnet" "$(report LINE)"
expect "long values: left out" "|" "$(report CONSOLE_TERM)|$(report ROOM)"
expect "long values: a log line each" \
  "tocsinet-door: $fresh/door.env: the value of TOCSINET_CONSOLE_TERM is 200000 bytes, more than 4096: left out|tocsinet-door: the value of TOCSINET_ROOM on the command line is 100000 bytes, more than 4096: left out" \
  "$(cut -d' ' -f3- "$work/long.log" | sort | one_line)"

# A settings file may give 64 KiB of settings in all: 2 MiB of them left the door as
# unable to start as one too long.
i=0
{
  printf 'TOCSINET_LOG=%s\n' "$work/many.log"
  while [ $i -lt 600 ]; do printf 'TOCSINET_X%s=%.4000s\n' "$i" "$long"; i=$((i + 1)); done
  printf 'TOCSINET_LINE=telnet\n'
} > "$fresh/door.env"
rm -f "$REPORT"
(cd / && TOCSINET_BIN=$work/fake-tocsinet "$fresh/tocsinet-door" "$work/sbbs/node3/door.sys")
expect "many long values: the door runs" "bin=$work/fake-tocsinet" "$(grep '^bin=' "$REPORT" 2>/dev/null)"
expect "many long values: the log says where the file was cut" \
  "tocsinet-door: $fresh/door.env: more than 65536 bytes of settings: TOCSINET_X16 and the lines after it left out" \
  "$(cut -d' ' -f3- "$work/many.log")"

# A settings file of thousands of lines that are no settings: a few are named, the rest counted.
i=0
{
  printf 'TOCSINET_LOG=%s\n' "$work/bad-lines.log"
  while [ $i -lt 3000 ]; do printf 'NOT_A_SETTING_%s=1\n' "$i"; i=$((i + 1)); done
} > "$fresh/door.env"
rm -f "$REPORT"
(cd / && TOCSINET_BIN=$work/fake-tocsinet "$fresh/tocsinet-door" "$work/sbbs/node3/door.sys")
expect "many bad lines: the door runs" "bin=$work/fake-tocsinet" "$(grep '^bin=' "$REPORT" 2>/dev/null)"
expect "many bad lines: sixteen are named, the rest counted" \
  "16|tocsinet-door: 2984 more notes like these left unsaid" \
  "$(grep -c 'not a setting, left out: NOT_A_SETTING_' "$work/bad-lines.log")|$(tail -n 1 "$work/bad-lines.log" | cut -d' ' -f3-)"

# --- One folder, several BBS entries: -e names each entry's settings file; door.env is the
# one read without it; a word still wins; a settings file every user may write is not read.
printf 'TOCSINET_LINE=stdio\n' > "$fresh/door.env"
printf 'TOCSINET_LINE=telnet\nTOCSINET_ROOM=none\n' > "$fresh/socket.env"
while read -r words wanted; do
  words=$(printf '%s' "$words" | tr '|' ' ')
  [ "$words" = - ] && words=""
  rm -f "$REPORT"
  # shellcheck disable=SC2086 # the case's words
  (cd / && TOCSINET_BIN=$work/fake-tocsinet "$fresh/tocsinet-door" $words "$work/sbbs/node3/door.sys")
  expect "settings file [$words]" "$wanted" "$(report LINE),$(report ROOM)"
done <<'CASES'
-e|socket.env                             telnet,none
-esocket.env                              telnet,none
-e|socket.env|TOCSINET_LINE=tty:/dev/null tty:/dev/null,none
-                                         stdio,
CASES
chmod 0666 "$fresh/socket.env"
rm -f "$REPORT"
(cd / && TOCSINET_LOG=$work/env.log TOCSINET_BIN=$work/fake-tocsinet "$fresh/tocsinet-door" -e socket.env \
  "$work/sbbs/node3/door.sys")
expect "a settings file every user may write is not read" "," "$(report LINE),$(report ROOM)"
expect "... and the log says so" "1" "$(grep -c -F "$fresh/socket.env: writable by every user, not read" "$work/env.log")"

# --- The README's WWIV command lines. WWIV's ChainEdit keeps 78 characters and a line cut
# after % crashes its bbs, so each must fit in 77 for a door folder of up to 26
# characters; and each must work as it stands: dorinfo1.def found beside door.sys, the node
# read from door.sys, the line setting whole.
long_folder=/home/wwiv/doors/tocsinet1
expect "the long door folder is 26 characters" 26 "${#long_folder}"
commands=$(sed -n '/^### WWIV/,/^### [^W]/p' "$source_dir/README.md" |
  grep -o '`/opt/tocsinet/tocsinet-door[^`]*`' | tr -d '`' | sort -u)
expect "README: WWIV's four command lines are found" 4 "$(printf '%s\n' "$commands" | grep -c .)"
mkdir -p "$work/wwiv/temp4"
printf 'BBS\r\nSYSOP\r\n\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nTHE DUDE\r\n\r\nHere\r\n1\r\n50\r\n60\r\n-1\r\n' \
  > "$work/wwiv/temp4/dorinfo1.def"
door_sys "$work/wwiv/temp4"
while IFS= read -r command; do
  placed=$(printf '%s' "$command" | sed "s|^/opt/tocsinet|$long_folder|")
  expect "README WWIV line fits in 77 in a 26-character folder: $command" yes \
    "$([ "${#placed}" -le 77 ] && echo yes || echo "no: ${#placed}")"
  words=$(printf '%s' "$command" | sed -e "s|^/opt/tocsinet/tocsinet-door||" \
    -e "s|%R|$work/wwiv/temp4/door.sys|" -e 's|%H|7|' -e 's|%Z|2323|')
  rm -f "$REPORT"
  set -f
  # shellcheck disable=SC2086 # the command's words, as WWIV's shell splits them
  (cd / && TOCSINET_BIN=$work/fake-tocsinet "$door/tocsinet-door" $words)
  set +f
  expect "README WWIV line runs: $command" "-N 3 -D $work/wwiv/temp4/door.sys|THE DUDE||" \
    "$(report args)|$(report dorinfo)"
  expect "README WWIV line's line setting: $command" \
    "$(printf '%s' "$words" | sed -n 's/.*TOCSINET_LINE=\([^ ]*\).*/\1/p')" "$(report LINE)"
done <<CASES
$commands
CASES

# --- With the real door: a DORINFOn.DEF caller's log lines carry the BBS's node, and a
# relative drop file is found from the door's own folder.
if [ -n "$real_door" ]; then
  mkdir -p "$work/real/door" "$work/real/bbs"
  cp "$wrappers/tocsinet-door" "$work/real/door/"
  printf 'INTERNAL\r\n' > "$work/real/door/TOCSINET.CFG"
  cp "$work/rel/DORINFO2.DEF" "$work/real/bbs/"
  (cd "$work/real/bbs" && TOCSINET_BIN=$real_door TOCSINET_LOG=$work/real/log TOCSINET_SOUND=none \
    TOCSINET_CONSOLE=none TOCSINET_ROOM=none "$work/real/door/tocsinet-door" DORINFO2.DEF \
    < /dev/null > /dev/null 2>&1)
  expect "real door: the log's start line names node 2 and the drop file" "1" \
    "$(grep -c -F "node 2: start: caller Ann Caller, level 50, location Here, drop file DORINFO*.DEF $work/real/bbs/DORINFO2.DEF" "$work/real/log")"
  expect "real door: every line is node 2's" "" "$(grep -v ' node 2: ' "$work/real/log")"

  # The wrapper's own lines are the door's log lines: stamped with the node, control bytes
  # as '?', and, as root, never written through a link the BBS's user planted as the
  # log's folder (the line goes to syslog, here none, so to the door folder's tocsinet.log).
  printf 'BAD\033[2J=1\n' > "$work/real/door/door.env"
  (cd "$work/real/bbs" && TOCSINET_BIN=$real_door TOCSINET_LOG=$work/real/log TOCSINET_SOUND=none \
    TOCSINET_CONSOLE=none TOCSINET_ROOM=none "$work/real/door/tocsinet-door" DORINFO2.DEF 2 \
    < /dev/null > /dev/null 2>&1)
  expect "real door: the wrapper's line is the door's, its escape shown as ?" "1" \
    "$(grep -c -F "node 2: tocsinet-door: $work/real/door/door.env: not a setting, left out: BAD?[2J" "$work/real/log")"
  # Without the node on the command line, the wrapper's lines name the drop file's, as the
  # door's do, not the process that wrote them.
  : > "$work/real/log"
  (cd "$work/real/bbs" && TOCSINET_BIN=$real_door TOCSINET_LOG=$work/real/log TOCSINET_SOUND=none \
    TOCSINET_CONSOLE=none TOCSINET_ROOM=none "$work/real/door/tocsinet-door" DORINFO2.DEF \
    < /dev/null > /dev/null 2>&1)
  expect "real door: the wrapper's line names the drop file's node" "1" \
    "$(grep -c -F "node 2: tocsinet-door: $work/real/door/door.env: not a setting, left out: BAD?[2J" "$work/real/log")"
  expect "real door: every line is node 2's, the wrapper's too" "" "$(grep -v ' node 2: ' "$work/real/log")"
  if [ "$(id -u)" = 0 ]; then
    mkdir -p "$work/real/elsewhere"
    ln -s "$work/real/elsewhere" "$work/real/logs"
    chown -h 65534:65534 "$work/real/logs"
    (cd "$work/real/bbs" && TOCSINET_BIN=$real_door TOCSINET_LOG=$work/real/logs/log \
      TOCSINET_SYSLOG_SOCKET=$work/real/no-syslog TOCSINET_SOUND=none TOCSINET_CONSOLE=none TOCSINET_ROOM=none \
      "$work/real/door/tocsinet-door" DORINFO2.DEF 2 < /dev/null > /dev/null 2>&1)
    expect "real door: nothing is written through a planted folder link" "" "$(ls "$work/real/elsewhere")"
    expect "real door: the wrapper's line goes to the door folder's log instead" "1" \
      "$(grep -c -F "node 2: tocsinet-door: $work/real/door/door.env: not a setting, left out: BAD?[2J" \
        "$work/real/door/tocsinet.log")"
  fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
