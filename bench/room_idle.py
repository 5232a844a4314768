#!/usr/bin/env python3
"""The sysop's room at rest: what a waiting door costs with and without watchers, and what
tocsinet-sysop's live table costs with 64 doors in the room.

Owns: starting doors in a room folder of its own (each a remote session on a pseudo-terminal,
held in the configuration dialogue, its console on a second one), the sysop's program on a
pseudo-terminal of its own, and reading each process's processor time from /proc/PID/schedstat.
Does not own: the door's or the sysop's program's code (the build's binaries are run as they
are).

  1. one door waiting, without the room (TOCSINET_ROOM=none), in the room with nobody
     watching, and in the room with tocsinet-sysop attached to it;
  2. 64 doors in one room and tocsinet-sysop's table watching them all: the table's
     processor time, and the doors' (mean, and the busiest).

Usage: bench/room_idle.py [--build DIR] [--seconds S] [--doors N]
"""

import argparse
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import time

from bench_doors import cpu_seconds, end_program, write_door_sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class Door:
    def __init__(self, build, room, node, folder):
        self.folder = os.path.join(folder, f"door{node}")
        os.makedirs(self.folder)
        write_door_sys(self.folder, node)
        self.line, line_slave = pty.openpty()
        self.console, console_slave = pty.openpty()
        env = dict(os.environ, TOCSINET_LINE="stdio", TOCSINET_CONSOLE=os.ttyname(console_slave),
                   TOCSINET_SOUND="none", TOCSINET_LOG="none", TOCSINET_ROOM=room)
        self.process = subprocess.Popen([os.path.join(build, "alert", "tocsinet"), "DOOR.SYS"], cwd=self.folder,
                                        stdin=line_slave, stdout=line_slave, stderr=subprocess.DEVNULL, env=env)
        os.close(line_slave)
        os.close(console_slave)
        os.set_blocking(self.line, False)
        os.set_blocking(self.console, False)

    def drain(self):
        drain((self.line, self.console))

    def stop(self):
        end_program(self.process, (self.line, self.console))


class Sysop:
    """tocsinet-sysop on a pseudo-terminal of its own, its output read and thrown away."""

    def __init__(self, build, room, args):
        self.terminal, slave = pty.openpty()
        env = dict(os.environ, TOCSINET_ROOM=room, TOCSINET_SOUND="none", TERM="xterm-256color")
        self.process = subprocess.Popen([os.path.join(build, "sysop", "tocsinet-sysop")] + args, stdin=slave,
                                        stdout=slave, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        os.close(slave)
        os.set_blocking(self.terminal, False)

    def drain(self):
        drain((self.terminal,))

    def stop(self):
        end_program(self.process, (self.terminal,))


def drain(fds):
    for fd in fds:
        try:
            while os.read(fd, 65536):
                pass
        except (BlockingIOError, OSError):
            pass


def measure(processes, drains, seconds):
    """Processor seconds each process used over the given wall-clock seconds."""
    before = [cpu_seconds(p.pid) for p in processes]
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for drain in drains:
            drain()
        time.sleep(0.05)
    return [cpu_seconds(p.pid) - b for p, b in zip(processes, before)]


def settle(drains, seconds=1.5):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for drain in drains:
            drain()
        time.sleep(0.05)


def percent(used, seconds):
    return f"{100.0 * used / seconds:.4f} % ({1000.0 * used / seconds:.3f} ms/s)"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--doors", type=int, default=64)
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)  # the doors run in folders of their own
    work = tempfile.mkdtemp(prefix="tocsinet-room-bench-")
    room = os.path.join(work, "room")
    os.mkdir(room, 0o770)
    try:
        print(f"idle processor time over {options.seconds:g} s (time on a processor, from /proc/PID/schedstat)")
        for label, setting, watch in (("door without the room", "none", False),
                                      ("door in the room, nobody watching", room, False),
                                      ("door in the room, tocsinet-sysop attached", room, True)):
            door = Door(options.build, setting, 1, os.path.join(work, label.replace(" ", "_").replace(",", "")))
            drains = [door.drain]
            sysop = None
            settle(drains)
            if watch:
                sysop = Sysop(options.build, room, ["1"])
                drains.append(sysop.drain)
                settle(drains)
            used = measure([door.process] + ([sysop.process] if sysop else []), drains, options.seconds)
            line = f"  {label:45s} door {percent(used[0], options.seconds)}"
            if sysop:
                line += f", tocsinet-sysop {percent(used[1], options.seconds)}"
            print(line)
            if sysop:
                sysop.stop()
            door.stop()

        doors = [Door(options.build, room, node, os.path.join(work, "many")) for node in range(1, options.doors + 1)]
        drains = [d.drain for d in doors]
        settle(drains, 3)
        alone = measure([d.process for d in doors], drains, options.seconds)
        table = Sysop(options.build, room, [])
        drains.append(table.drain)
        settle(drains, 3)
        used = measure([table.process] + [d.process for d in doors], drains, options.seconds)
        print(f"  {options.doors} doors in the room, nobody watching:      door mean "
              f"{percent(sum(alone) / len(alone), options.seconds)}, busiest {percent(max(alone), options.seconds)}")
        print(f"  {options.doors} doors in the room, tocsinet-sysop's table: table {percent(used[0], options.seconds)}, "
              f"door mean {percent(sum(used[1:]) / len(doors), options.seconds)}, busiest "
              f"{percent(max(used[1:]), options.seconds)}")
        table.stop()
        for door in doors:
            door.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
