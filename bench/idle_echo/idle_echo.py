#!/usr/bin/env python3
"""The key wait's cost: processor time while a door waits, and the echo of a typed key.

Runs a door on a pseudo-terminal as a Linux BBS would, then
  1. measures the processor time the door uses in IDLE seconds of waiting for a key
     (from /proc/PID/schedstat, in nanoseconds) and how often it wakes;
  2. types KEYS characters, one at a time with a short random gap so that each one finds the
     door asleep in its wait, and times each from the write until its echo is back;
     a backspace after each keeps the input field from filling up.

Doors:
  --door PATH --mode line   idle_echo_door: a remote session on standard input and output
                            sitting in the line input (the caller's keys, the caller's echo)
  --door PATH --mode chat   the same door in the sysop's chat with the caller
  --binary PATH             the real tocsinet in a local session with no TOCSINET.CFG: the
                            configuration dialogue's line input, typed at the sysop's console;
                            the echo is the console's redraw (time to its first byte)
  --console                 with --door: give the door a second pseudo-terminal as the sysop's
                            console, so that the local screen's redraws are in the figures

Prints one line per figure; exits 1 when a target is missed (--check).
"""

import argparse
import os
import random
import shutil
import select
import statistics
import subprocess
import sys
import tempfile
import threading
import time

IDLE_TARGET_PERCENT = 0.5
ECHO_TARGET_MS = 0.5


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def wakeups(pid):
    total = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


def drain(fd, quiet_s, limit_s=10.0):
    """Reads until nothing has come for quiet_s seconds; answers what was read."""
    data = b""
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], quiet_s)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


def drain_forever(fd, stop):
    while not stop.is_set():
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                if not os.read(fd, 65536):
                    return
            except OSError:
                return


def wait_for(fd, wanted, start, timeout_s=2.0):
    """Reads until wanted has arrived (or, with wanted None, until any byte has); answers
    the seconds since start, or None."""
    seen = b""
    while True:
        left = timeout_s - (time.perf_counter() - start)
        if left <= 0:
            return None
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            return None
        chunk = os.read(fd, 65536)
        if not chunk:
            return None
        seen += chunk
        if wanted is None or wanted in seen:
            return time.perf_counter() - start


def percentile(values, p):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(p / 100.0 * len(ordered) + 0.5)) - 1))
    return ordered[index]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--door", help="the idle_echo_door harness")
    parser.add_argument("--mode", choices=["line", "chat"], default="line")
    parser.add_argument("--binary", help="the tocsinet binary (local configuration dialogue)")
    parser.add_argument("--console", action="store_true", help="give the harness a sysop console")
    parser.add_argument("--idle", type=float, default=10.0, help="seconds of idle measuring")
    parser.add_argument("--keys", type=int, default=300, help="keys typed for the echo")
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    args = parser.parse_args()
    if bool(args.door) == bool(args.binary):
        parser.error("give one of --door and --binary")

    master, slave = os.openpty()
    env = dict(os.environ, TOCSINET_SOUND="none", TOCSINET_LINE="stdio")
    console_master = None
    folder = tempfile.mkdtemp(prefix="tocsinet-bench-")
    if args.door:
        command = [os.path.abspath(args.door), args.mode]
        label = f"door {args.mode}"
        if args.console:
            console_master, console_slave = os.openpty()
            env["TOCSINET_CONSOLE"] = os.ttyname(console_slave)
            env["TOCSINET_CONSOLE_TERM"] = "xterm-256color"
            label += " with console"
        else:
            env["TOCSINET_CONSOLE"] = "none"
    else:
        command = [os.path.abspath(args.binary)]
        label = "tocsinet configuration dialogue (local console)"
        # A line setting would make the session remote: the dialogue is a local one.
        env.pop("TOCSINET_LINE")
        env["TOCSINET_CONSOLE"] = "auto"
        env["TERM"] = "xterm-256color"
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                               env=env, cwd=folder, start_new_session=True)
    os.close(slave)
    stop = threading.Event()
    drainer = None
    if console_master is not None:
        drainer = threading.Thread(target=drain_forever, args=(console_master, stop), daemon=True)
        drainer.start()

    try:
        drain(master, 0.5)
        if process.poll() is not None:
            print(f"{label}: the door ended at start-up (status {process.returncode})")
            return 2

        used_before, woken_before = cpu_ns(process.pid), wakeups(process.pid)
        start = time.monotonic()
        # Whatever the door writes while idle is read, so that it never blocks on a full pty.
        while (left := args.idle - (time.monotonic() - start)) > 0:
            drain(master, left, limit_s=left)
        elapsed = time.monotonic() - start
        used = cpu_ns(process.pid) - used_before
        woken = wakeups(process.pid) - woken_before
        idle_percent = used / (elapsed * 1e9) * 100.0

        echo = []
        lost = 0
        for i in range(args.keys):
            time.sleep(random.uniform(0.005, 0.02))
            key = bytes([ord("a") + i % 26])
            written = time.perf_counter()
            os.write(master, key)
            took = wait_for(master, None if args.binary else key, written)
            if took is None:
                lost += 1
            else:
                echo.append(took)
            os.write(master, b"\x7f" if args.binary else b"\x08")
            wait_for(master, None if args.binary else b"\x08 \x08", time.perf_counter())
            drain(master, 0.002, limit_s=0.05)

        print(f"{label}: idle {idle_percent:.3f} % of one core over {elapsed:.1f} s "
              f"({used / 1e6:.1f} ms, {woken / elapsed:.1f} wake-ups/s)")
        if echo:
            median = statistics.median(echo) * 1000
            p99 = percentile(echo, 99) * 1000
            print(f"{label}: echo over {len(echo)} keys: median {median:.3f} ms, "
                  f"90th {percentile(echo, 90) * 1000:.3f} ms, "
                  f"99th percentile {p99:.3f} ms, max {max(echo) * 1000:.3f} ms"
                  + (f", {lost} without echo" if lost else ""))
        else:
            median = p99 = float("inf")
            print(f"{label}: no key came back ({lost} lost)")
        missed = idle_percent >= IDLE_TARGET_PERCENT or median >= ECHO_TARGET_MS or lost
        return 1 if (args.check and missed) else 0
    finally:
        stop.set()
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
        os.close(master)
        if console_master is not None:
            os.close(console_master)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
