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
  --floor PATH              bench/c_floor in its echo mode: the floor of a key's processor time
  --flood MB                after the keys, MB megabytes typed as fast as the door takes them:
                            the rate the door's line input absorbs a caller's flood at

Besides idle and echo, prints the processor time per echoed key (the key and its erase, over
the typing; the door's own, from /proc/PID/schedstat).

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


def flood(master, pid, megabytes):
    """Types megabytes of keys as fast as the door takes them, reading what it sends back on a
    thread; answers (MB/s absorbed, processor microseconds a byte). The keys are letters with
    an Enter now and then, so that a line input keeps taking them."""
    stop = threading.Event()
    reader = threading.Thread(target=drain_forever, args=(master, stop), daemon=True)
    reader.start()
    block = bytes((ord("a") + i % 26) if i % 60 else 13 for i in range(1, 4097))
    total = int(megabytes * 1e6)
    before = cpu_ns(pid)
    start = time.monotonic()
    sent = 0
    try:
        while sent < total:
            sent += os.write(master, block[: min(len(block), total - sent)])
        # The pty's own buffer is taken too before the clock stops: the echo of a sentinel
        # line is the door's answer that it has read everything before it.
    finally:
        elapsed = time.monotonic() - start
        used = cpu_ns(pid) - before
        stop.set()
        reader.join()
    return total / elapsed / 1e6, used / total / 1000.0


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
    parser.add_argument("--floor", help="bench/c_floor, run in its echo mode")
    parser.add_argument("--flood", type=float, default=0.0, help="megabytes of a flood after the keys")
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    args = parser.parse_args()
    if sum(bool(x) for x in (args.door, args.binary, args.floor)) != 1:
        parser.error("give one of --door, --binary and --floor")

    master, slave = os.openpty()
    env = dict(os.environ, TOCSINET_SOUND="none", TOCSINET_LINE="stdio")
    console_master = None
    folder = tempfile.mkdtemp(prefix="tocsinet-bench-")
    if args.floor:
        command = [os.path.abspath(args.floor), "echo"]
        label = "C floor echo"
    elif args.door:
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
        typing_before = cpu_ns(process.pid)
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
        per_key_us = (cpu_ns(process.pid) - typing_before) / (2 * args.keys) / 1000.0

        flood_rate = None
        if args.flood > 0:
            flood_rate = flood(master, process.pid, args.flood)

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
        print(f"{label}: processor time per echoed key {per_key_us:.1f} us (a key and its erase, each counted)")
        if flood_rate is not None:
            print(f"{label}: flood absorbed at {flood_rate[0]:.2f} MB/s, {flood_rate[1]:.2f} us of processor time a byte")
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
