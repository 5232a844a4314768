#!/usr/bin/env python3
"""A node's console at rest: how often tocsinet-console and the door it shows wake, and
their processor time, beside a door that drives a console terminal named by path.

Owns: a room folder of its own, doors on pseudo-terminals (the example kit door, waiting for
its caller's answer, as a remote session with no console of its own, or with a console named
by path), tocsinet-console on a pseudo-terminal that is its controlling terminal, and
reading each process's wake-ups (/proc/PID/status: context switches) and processor time
(/proc/PID/schedstat).
Does not own: the programs' code (the build's binaries are run as they are).

  1. tocsinet-console waiting, with no door on its node;
  2. a door with nobody watching and no console;
  3. the door shown by tocsinet-console (the door, the console);
  4. a door driving a console named by path (TOCSINET_CONSOLE=/dev/pts/N), the older way.

Usage: bench/console_idle.py [--build DIR] [--seconds S]   (a build with the tests: the kit door)
"""

import argparse
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from bench_doors import cpu_seconds, write_door_sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# A wake is counted as the key wait's harness counts it: every context switch.
sys.path.insert(0, os.path.join(HERE, "idle_echo"))
from idle_echo import wakeups as wakes  # noqa: E402


class Reader:
    """Reads a pseudo-terminal's master without end, as a window would."""

    def __init__(self, fd):
        self.fd = fd
        self.stop = False
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while not self.stop:
            if select.select([self.fd], [], [], 0.2)[0]:
                try:
                    os.read(self.fd, 65536)
                except OSError:
                    return


def start_door(build, room, folder, node, extra):
    os.makedirs(folder)
    write_door_sys(folder, node)
    line, slave = pty.openpty()
    env = {k: v for k, v in os.environ.items() if not k.startswith("TOCSINET_")}
    env.update(TOCSINET_LINE="stdio", TOCSINET_SOUND="none", TOCSINET_LOG="none", TOCSINET_ROOM=room, **extra)
    door = subprocess.Popen([os.path.join(build, "tests", "oneliners_door"), "DOOR.SYS"], cwd=folder, stdin=slave,
                            stdout=slave, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    os.close(slave)
    Reader(line)
    return door


def start_console(build, room, node):
    pid, master = pty.fork()
    if pid == 0:
        os.execve(os.path.join(build, "sysop", "tocsinet-console"), ["tocsinet-console", str(node)],
                  dict(os.environ, TOCSINET_ROOM=room, TOCSINET_SOUND="none", TERM="xterm-256color"))
    Reader(master)
    return pid


def measure(pids, seconds):
    before = [(wakes(p), cpu_seconds(p)) for p in pids]
    time.sleep(seconds)
    return [(wakes(p) - w, cpu_seconds(p) - c) for p, (w, c) in zip(pids, before)]


def show(label, figures, seconds):
    text = ", ".join(f"{w / seconds:.2f} wakes/s {c / seconds * 1000:.3f} ms/s" for w, c in figures)
    print(f"{label:52} {text}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=20)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="tocsinet-console-idle-")
    room = os.path.join(work, "room")
    os.mkdir(room, 0o770)
    processes = []
    try:
        console = start_console(build, room, 1)
        time.sleep(2)
        show("1. tocsinet-console, no door on its node", measure([console], args.seconds), args.seconds)

        lone = start_door(build, room, os.path.join(work, "d2"), 2, {})
        processes.append(lone)
        time.sleep(2)
        show("2. a door, nobody watching, no console", measure([lone.pid], args.seconds), args.seconds)

        shown = start_door(build, room, os.path.join(work, "d1"), 1, {})
        processes.append(shown)
        time.sleep(2)
        show("3. the door shown by tocsinet-console; the console", measure([shown.pid, console], args.seconds),
             args.seconds)

        terminal, terminal_slave = pty.openpty()
        Reader(terminal)
        by_path = start_door(build, room, os.path.join(work, "d3"), 3, {"TOCSINET_CONSOLE": os.ttyname(terminal_slave)})
        processes.append(by_path)
        time.sleep(2)
        show("4. a door driving a console named by path", measure([by_path.pid], args.seconds), args.seconds)
        os.kill(console, 15)
        os.waitpid(console, 0)
    finally:
        for p in processes:
            p.kill()
            p.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
