#!/bin/sh
# The example BBS as the README runs it, on an 80 x 25 terminal (tmux): the door shows the
# demo caller on its screen and names the same caller on the status line.
#
#   demo_test.sh SOURCE_DIR BINARY_DIR
set -u
source_dir=$1
binary_dir=$2
socket=tocsinet-demo-test-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null' EXIT

tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "TOCSINET_BIN=$binary_dir/alert/tocsinet TOCSINET_SOUND=none TOCSINET_LOG=none $source_dir/examples/demo/run-demo; sleep 60"
screen=""
i=0
# The blacklist warning comes last, after the caller's lines; a generous bound for a busy
# machine.
while [ $i -lt 150 ]; do
  screen=$(tmux -L "$socket" capture-pane -p)
  case $screen in *"Blacklisted User On-Line"*) break ;; esac
  sleep 0.2
  i=$((i + 1))
done
status_row=$(printf '%s\n' "$screen" | sed -n 25p)
passed=0
failed=0
case $screen in
  *"DEMO CALLER"*) passed=$((passed + 1)) ;;
  *) echo "FAIL the screen shows no DEMO CALLER"; failed=$((failed + 1)) ;;
esac
case $status_row in
  *"Demo Caller"*) passed=$((passed + 1)) ;;
  *) echo "FAIL the status line does not name the caller: $status_row"; failed=$((failed + 1)) ;;
esac
[ "$failed" -eq 0 ] || printf '%s\n' "$screen"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
