#!/usr/bin/env python3
"""A caller's flood: the processor time the door spends per MB/s of caller's bytes it absorbs.

Runs the real tocsinet in a remote session (DOOR.SYS on COM1:, the caller's line a socket
handed over with TOCSINET_LINE=socket:FD or telnet:FD, the sysop's console a
pseudo-terminal), waits until it stands in the configuration dialogue (no TOCSINET.CFG),
then sends MB megabytes of keys as fast as the door takes them, reading whatever it sends
back. The door's processor time (/proc/PID/stat, user and system) over the flood, divided by
the megabytes, is the share of one core the door needs per MB/s absorbed.

With --door PATH (bench/idle_echo/idle_echo_door) the flood goes into the kit's line input
instead, on the same kind of socket, an Enter now and then so that it keeps taking lines.

Usage: bench/line_flood.py [--binary PATH | --door PATH] [--mb N] [--telnet] [--check]
Prints one line per figure; with --check exits 1 when the figure is above the target.
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

# The idle and echo benchmark's reader of what a door sends, shared rather than copied.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "idle_echo"))
from idle_echo import drain_forever  # noqa: E402

TARGET_PERCENT_PER_MBS = 5.0
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def door_sys():
    lines = [""] * 36
    lines[0] = "COM1:"
    lines[1] = "38400"
    lines[9] = "FLOOD CALLER"
    lines[14] = "100"
    lines[18] = "60"
    lines[19] = "GR"
    return "".join(line + "\r\n" for line in lines)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def main():
    parser = argparse.ArgumentParser()
    default = os.path.join(ROOT, "build-bench", "alert", "tocsinet")
    if not os.path.exists(default):
        default = os.path.join(ROOT, "build", "alert", "tocsinet")
    parser.add_argument("--binary", default=default)
    parser.add_argument("--door", help="idle_echo_door: flood the kit's line input instead of the dialogue")
    parser.add_argument("--mb", type=float, default=10.0)
    parser.add_argument("--telnet", action="store_true")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="tocsinet-flood-")
    with open(os.path.join(folder, "DOOR.SYS"), "w", newline="") as f:
        f.write(door_sys())
    caller, door_end = socket.socketpair()
    console_master, console_slave = pty.openpty()
    env = {k: v for k, v in os.environ.items() if not k.startswith("TOCSINET_")}
    env.update({
        "TOCSINET_LINE": ("telnet:" if args.telnet else "socket:") + str(door_end.fileno()),
        "TOCSINET_CONSOLE": os.ttyname(console_slave),
        "TOCSINET_SOUND": "none",
        "TOCSINET_LOG": "none",
        "TOCSINET_ROOM": "none",
    })
    command = [os.path.abspath(args.door), "line"] if args.door else [args.binary, "DOOR.SYS"]
    prompt = b"> " if args.door else b"--> "
    door = subprocess.Popen(command, cwd=folder, env=env, pass_fds=(door_end.fileno(),),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    door_end.close()
    stop = threading.Event()
    console_reader = threading.Thread(target=drain_forever, args=(console_master, stop), daemon=True)
    console_reader.start()

    # The dialogue's prompt reaches the caller: the door now waits, reading the caller's keys.
    seen = b""
    deadline = time.monotonic() + 30
    while prompt not in seen and time.monotonic() < deadline:
        ready, _, _ = select.select([caller], [], [], 0.1)
        if ready:
            seen += caller.recv(65536)
    if prompt not in seen:
        print("flood: the door never reached its dialogue", file=sys.stderr)
        door.kill()
        return 1
    caller_reader = threading.Thread(target=drain_forever, args=(caller.fileno(), stop), daemon=True)
    caller_reader.start()

    # Keys a caller could type: letters and blanks, no byte 255, no CR pairs.
    if args.door:
        # A line input takes a line of 70 at most: an Enter every 60 keys ends each.
        block = bytes((ord("a") + i % 26) if i % 60 else 13 for i in range(1, 65537))
    else:
        block = bytes((ord("a") + i % 26) if i % 7 else 32 for i in range(65536))
    total = int(args.mb * 1000 * 1000)
    before = cpu_seconds(door.pid)
    start = time.monotonic()
    sent = 0
    while sent < total:
        sent += caller.send(block[: min(len(block), total - sent)])
    # What the kernel still holds for the door is taken before the clock stops.
    while struct.unpack("i", fcntl.ioctl(caller.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0] > 0:
        time.sleep(0.001)
    elapsed = time.monotonic() - start
    used = cpu_seconds(door.pid) - before
    stop.set()
    door.kill()
    door.wait()
    shutil.rmtree(folder, ignore_errors=True)

    mb = total / 1e6
    rate = mb / elapsed
    share = used / elapsed * 100
    per_rate = share / rate
    kind = ("telnet" if args.telnet else "socket") + (", line input" if args.door else "")
    print(f"flood ({kind}): {mb:.0f} MB in {elapsed:.2f} s = {rate:.1f} MB/s absorbed")
    print(f"flood ({kind}): door processor time {used:.2f} s = {share:.0f} % of one core")
    print(f"flood ({kind}): {per_rate:.2f} % of one core per MB/s (target under {TARGET_PERCENT_PER_MBS:g} %)")
    if args.check and per_rate >= TARGET_PERCENT_PER_MBS:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
