#!/usr/bin/env python3
"""The memory a door adds to a board: 32 real doors waiting for a key at once, their
proportional set sizes summed.

Owns: starting the doors (each a remote session on a pseudo-terminal, in a room folder of its
own, held in the configuration dialogue's key wait with its console on a second
pseudo-terminal), waiting until every one is asleep in that wait, and reading each one's
/proc/PID/smaps_rollup and /proc/PID/smaps.
Does not own: the door's code (the build's binary is run as it is).

Pss is the memory a process would give back by leaving: its own pages whole, each shared page
divided among the processes that map it. With 32 doors the program's own code and the C
library are shared 32 ways (and by every other program on the machine for the C library), so
what is left is what each door writes: its relocated tables, its heap, its stacks. The split:

  private dirty  pages only this door has written (Private_Dirty)
  anon           pages of no file: heap, stacks, the zero-filled data, written copies (Anonymous)
  relro          the tables relocated at start and made read-only after (the written copies in
                 the read-only mappings of the program and its libraries)
  data           the program's and the libraries' written data and zero-filled data
  heap           the C library's heap ([heap] and any other malloc arena)
  stacks         the main stack and any thread's
  program code   the Pss of the program's own pages that nobody wrote (code, constants)
  library code   likewise of the shared libraries' (the C library, the loader)

Usage: bench/door_pss.py [--build DIR] [--doors N] [--binary PATH] [--headless] [--maps]
"""

import argparse
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

from bench_doors import end_program, write_door_sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PROMPT = b"--> "


class Door:
    def __init__(self, binary, room, node, folder, console):
        self.folder = os.path.join(folder, f"door{node}")
        os.makedirs(self.folder)
        write_door_sys(self.folder, node)
        self.line, line_slave = pty.openpty()
        env = {k: v for k, v in os.environ.items() if not k.startswith("TOCSINET_")}
        env.update(TOCSINET_LINE="stdio", TOCSINET_SOUND="none", TOCSINET_LOG="none", TOCSINET_ROOM=room)
        self.console = None
        if console:
            self.console, console_slave = pty.openpty()
            env["TOCSINET_CONSOLE"] = os.ttyname(console_slave)
        else:
            env["TOCSINET_CONSOLE"] = "none"
        self.process = subprocess.Popen([binary, "DOOR.SYS"], cwd=self.folder, stdin=line_slave,
                                        stdout=line_slave, stderr=subprocess.DEVNULL, env=env)
        os.close(line_slave)
        if console:
            os.close(console_slave)
        self.seen = b""

    def fds(self):
        return [fd for fd in (self.line, self.console) if fd is not None]

    def read(self, fd):
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            chunk = b""
        if fd == self.line:
            self.seen = (self.seen + chunk)[-256:]
        return chunk

    def asleep(self):
        """In its key wait: the prompt drawn, the process sleeping in the kernel's poll."""
        if PROMPT not in self.seen and self.console is not None:  # the caller sees the dialogue too
            return False
        try:
            with open(f"/proc/{self.process.pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open(f"/proc/{self.process.pid}/wchan") as f:
                wchan = f.read()
        except OSError:
            return False
        return state == "S" and "poll" in wchan

    def stop(self):
        end_program(self.process, self.fds())


def pump(doors, seconds):
    """Reads every door's terminals for a while, as a BBS and a sysop's window would."""
    by_fd = {fd: door for door in doors for fd in door.fds()}
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select(list(by_fd), [], [], left)
        for fd in ready:
            if not by_fd[fd].read(fd):
                del by_fd[fd]


def wait_asleep(doors, timeout=60.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        pump(doors, 0.05)
        if all(door.asleep() for door in doors):
            # Asleep twice over a moment apart: the last redraw is out and nothing is pending.
            pump(doors, 0.3)
            if all(door.asleep() for door in doors):
                return True
    return False


def rollup(pid):
    figures = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            m = re.match(r"^(\w+):\s+(\d+) kB", line)
            if m:
                figures[m.group(1)] = int(m.group(2))
    return figures


def mappings(pid):
    """Each mapping of the process: (range, permissions, name, {field: kB})."""
    maps, current = [], None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            m = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$", line)
            if m:
                current = (int(m.group(1), 16), int(m.group(2), 16), m.group(3), m.group(4).strip(), {})
                maps.append(current)
                continue
            m = re.match(r"^(\w+):\s+(\d+) kB", line)
            if m and current:
                current[4][m.group(1)] = int(m.group(2))
    return maps


PARTS = ("relro", "data", "heap", "stacks", "other anon", "program code", "library code")


def split(pid):
    """The door's Pss by kind, in kB."""
    maps = mappings(pid)
    program = os.readlink(f"/proc/{pid}/exe")
    parts = dict.fromkeys(PARTS, 0)
    for i, (start, end, perms, name, f) in enumerate(maps):
        anon, pss = f.get("Anonymous", 0), f.get("Pss", 0)
        if name in ("[heap]",):
            parts["heap"] += pss
        elif name.startswith("[stack"):
            parts["stacks"] += pss
        elif name.startswith("/"):
            if perms.startswith("r--") and anon:
                parts["relro"] += anon
            elif perms.startswith("rw") :
                parts["data"] += anon
            parts["program code" if name == program else "library code"] += pss - anon
        elif name == "" and perms.startswith("rw"):
            before = maps[i - 1] if i else None
            if before and before[1] == start and before[2].startswith("---") and before[3] == "":
                # A mapping behind a guard page: a thread's stack, or a malloc arena's heap.
                size = (end - start) // 1024
                parts["stacks" if size <= 16384 and f.get("Rss", 0) < size else "heap"] += pss
            elif before and before[1] == start and before[3].startswith("/") and before[2].startswith("rw"):
                parts["data"] += pss  # a file's zero-filled data (.bss) after its written data
            else:
                parts["other anon"] += pss
        elif name == "" or name.startswith("[anon"):
            parts["other anon"] += pss
    return parts


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


class Floor:
    """The C floor (bench/c_floor.c) on a pseudo-terminal of its own, waiting in its read."""

    def __init__(self, binary):
        self.line, slave = pty.openpty()
        self.process = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
        os.close(slave)
        self.console = None
        self.seen = b""

    fds, read, stop = Door.fds, Door.read, Door.stop

    def asleep(self):
        try:
            with open(f"/proc/{self.process.pid}/wchan") as f:
                return bool(self.seen) and f.read() in ("n_tty_read", "wait_woken")
        except OSError:
            return False


def report(label, processes, show_maps):
    """Prints the processes' Pss per process and its split; answers the Pss per process."""
    totals = [rollup(p.process.pid) for p in processes]
    parts = [split(p.process.pid) for p in processes]
    count = len(processes)

    def mean(key, rows):
        return sum(row.get(key, 0) for row in rows) / count

    pss = mean("Pss", totals)
    print(f"{label}, {threads(processes[0].process.pid)} thread(s) each")
    print(f"  Pss per process       {pss:8.1f} KiB   (all {count}: {sum(t['Pss'] for t in totals)} KiB)")
    print(f"  private dirty         {mean('Private_Dirty', totals):8.1f} KiB")
    print(f"  anon                  {mean('Anonymous', totals):8.1f} KiB")
    for key in PARTS:
        print(f"  {key:20s}  {mean(key, parts):8.1f} KiB")
    if show_maps:
        for start, end, perms, name, f in mappings(processes[0].process.pid):
            if f.get("Rss"):
                print(f"    {start:x}-{end:x} {perms} {(end - start) // 1024:6d}K rss {f.get('Rss', 0):5d} "
                      f"pss {f.get('Pss', 0):5d} anon {f.get('Anonymous', 0):5d} {name}")
    return pss


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--binary", help="the door to run (default: BUILD/alert/tocsinet)")
    parser.add_argument("--doors", type=int, default=32)
    parser.add_argument("--headless", action="store_true",
                        help="no console: the door ends its session as a node without one must, so it is "
                             "measured in the pause before it ends")
    parser.add_argument("--floor", help="also the C floor (bench/c_floor), as many copies, each in its read")
    parser.add_argument("--maps", action="store_true", help="print the first process's mappings too")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary or os.path.join(options.build, "alert", "tocsinet"))
    work = tempfile.mkdtemp(prefix="tocsinet-pss-bench-")
    room = os.path.join(work, "room")
    os.mkdir(room, 0o770)
    doors = []
    try:
        doors = [Door(binary, room, node, work, not options.headless) for node in range(1, options.doors + 1)]
        if not wait_asleep(doors):
            print("door_pss: not every door reached its key wait", file=sys.stderr)
            return 1
        kind = "headless" if options.headless else "console on a pty"
        report(f"{len(doors)} doors waiting for a key ({kind}): {os.path.relpath(binary)}", doors, options.maps)
        for door in doors:
            door.stop()
        doors = []
        if options.floor:
            doors = [Floor(os.path.abspath(options.floor)) for _ in range(options.doors)]
            if not wait_asleep(doors):
                print("door_pss: not every copy of the C floor reached its read", file=sys.stderr)
                return 1
            report(f"{len(doors)} copies of the C floor waiting in read: {os.path.relpath(options.floor)}", doors,
                   options.maps)
        return 0
    finally:
        for door in doors:
            door.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
