#!/usr/bin/env python3
"""tocsinet-sysop before a door that never stops sending: how long Q and SIGTERM take to end
it, and the processor time it uses meanwhile, beside the same program over a quiet room.

Owns: a fake door of its own (a forked process speaking the room's frames on node-7.sock:
its greeting, then alarms started and stopped, the longest and highest tone there is and a
changed cell, as fast as the socket takes them), tocsinet-sysop on a pseudo-terminal of its
own, and timing each end from the key's write (or the signal) to the process's exit.
Does not own: the sysop's program's code (the build's binary is run as it is).

  1. the table over the streaming door, ended by Q and by SIGTERM (median and slowest of N);
  2. attached to the streaming door (its screen drawn, its tones played into a log), ended by
     Ctrl-] then Q, timed from the Q;
  3. the peer: the table over an empty room, ended by Q;
  4. tocsinet-sysop's processor time over a few seconds of the stream.

Usage: bench/room_quit.py [--build DIR] [--runs N]
"""

import argparse
import os
import pty
import select
import shutil
import signal
import socket
import statistics
import struct
import sys
import tempfile
import time

from bench_doors import cpu_seconds

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

HELLO, SESSION, STATE, SCREEN, CELLS, TONE = 1, 2, 3, 4, 5, 6
ON_LINE, ALARM = 0, 3


def frame(kind, payload):
    return struct.pack(">BBH", kind, 0, len(payload)) + payload


def text(value):
    data = value.encode("latin-1")[:255]
    return bytes([len(data)]) + data


def greeting(node):
    start = int(time.time())
    session = struct.pack(">III", start >> 32, start & 0xFFFFFFFF, 60) + text("FLOOD FAKER") + text("99") + text("")
    screen = bytes([0, 0]) + b"F\x07L\x07O\x07O\x07D\x07" + b" \x07" * 1995
    return (frame(HELLO, b"TSRM\x01" + text(node)) + frame(SESSION, session) + frame(STATE, bytes([ON_LINE])) +
            frame(SCREEN, screen))


def stream_burst(turn):
    burst = b""
    for _ in range(64):
        burst += frame(STATE, bytes([ALARM])) + frame(TONE, struct.pack(">HH", 65535, 65535)) + frame(STATE, bytes([ON_LINE]))
    cell = 80 + turn % 1600
    burst += frame(CELLS, bytes([1, turn % 80]) + struct.pack(">HH", cell, 1) + bytes([ord("a") + turn % 26, 7]))
    return burst


def fake_door(path):
    """Forks the streaming door; answers its process id."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)
    pid = os.fork()
    if pid == 0:
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        try:
            while True:
                client, _ = listener.accept()
                try:
                    client.sendall(greeting("7"))
                    turn = 0
                    while True:
                        client.sendall(stream_burst(turn))
                        turn += 1
                except OSError:
                    pass
                client.close()
        finally:
            os._exit(0)
    listener.close()
    return pid


class Sysop:
    """tocsinet-sysop on a pseudo-terminal of its own, its output read and kept."""

    def __init__(self, build, room, args, sound):
        self.terminal, slave = pty.openpty()
        env = dict(os.environ, TOCSINET_ROOM=room, TOCSINET_SOUND=sound, TOCSINET_LOG="none", TERM="xterm-256color")
        self.pid = os.fork()
        if self.pid == 0:
            os.setsid()
            os.chdir(os.path.dirname(room))
            os.close(self.terminal)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.execve(os.path.join(build, "sysop", "tocsinet-sysop"),
                      ["tocsinet-sysop"] + args, env)
        os.close(slave)
        os.set_blocking(self.terminal, False)
        self.seen = b""
        self.bells = 0
        self.pidfd = os.pidfd_open(self.pid)

    def drain(self, wait=0.0):
        ready, _, _ = select.select([self.terminal], [], [], wait)
        if ready:
            try:
                while True:
                    data = os.read(self.terminal, 65536)
                    if not data:
                        break
                    self.bells += data.count(b"\a")
                    self.seen = (self.seen + data)[-200000:]
            except (BlockingIOError, OSError):
                pass

    def wait_for(self, text, seconds=30):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.drain(0.05)
            if text in self.seen:
                return True
        return False

    def end_time(self, start, seconds=30):
        """Seconds from start until the process has exited (its pidfd readable), reading its
        terminal meanwhile so that it is never held by a full one."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.pidfd, self.terminal], [], [], 1)
            if self.pidfd in ready:
                took = time.monotonic() - start
                os.waitpid(self.pid, 0)
                os.close(self.pidfd)
                os.close(self.terminal)
                return took
            self.drain()
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return float("inf")


def timed_ends(build, room, runs, args, shown, leave, sound="bell"):
    took = []
    for _ in range(runs):
        sysop = Sysop(build, room, args, sound)
        if not sysop.wait_for(shown):
            raise SystemExit(f"tocsinet-sysop never showed {shown!r}")
        # A moment of the stream first, so that its socket and the tones' queue are full.
        end = time.monotonic() + 0.3
        while time.monotonic() < end:
            sysop.drain(0.05)
        took.append(leave(sysop))
    return took


def quit_by_key(sysop):
    start = time.monotonic()
    os.write(sysop.terminal, b"q")
    return sysop.end_time(start)


def quit_by_signal(sysop):
    start = time.monotonic()
    os.kill(sysop.pid, signal.SIGTERM)
    return sysop.end_time(start)


def quit_attached(sysop):
    os.write(sysop.terminal, b"\x1d")
    sysop.wait_for(b"NODE")
    return quit_by_key(sysop)


def show(label, took):
    ms = [t * 1000 for t in took]
    print(f"  {label:62s} median {statistics.median(ms):7.1f} ms, slowest {max(ms):7.1f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--seconds", type=float, default=5)
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="tocsinet-quit-bench-")
    room = os.path.join(work, "room")
    quiet = os.path.join(work, "quiet")
    os.mkdir(room, 0o770)
    os.mkdir(quiet, 0o770)
    door = fake_door(os.path.join(room, "node-7.sock"))
    try:
        print(f"tocsinet-sysop's end, from Q's write (or SIGTERM) to its exit, {options.runs} runs each")
        show("table over a door streaming alarms and tones, Q", timed_ends(options.build, room, options.runs, [],
                                                                           b"FLOOD FAKER", quit_by_key))
        show("table over a door streaming alarms and tones, SIGTERM",
             timed_ends(options.build, room, options.runs, [], b"FLOOD FAKER", quit_by_signal))
        log = os.path.join(work, "tones.log")
        show("attached to it, tones played (log:), Ctrl-] then Q",
             timed_ends(options.build, room, options.runs, ["7"], b"FLOOD", quit_attached, "log:" + log))
        show("peer: table over an empty room, Q",
             timed_ends(options.build, quiet, options.runs, [], b"No door is in the room", quit_by_key))
        sysop = Sysop(options.build, room, [], "bell")
        sysop.wait_for(b"FLOOD FAKER")
        sysop.bells = 0
        before = cpu_seconds(sysop.pid)
        end = time.monotonic() + options.seconds
        while time.monotonic() < end:
            sysop.drain(0.05)
        used = cpu_seconds(sysop.pid) - before
        print(f"  the table over the stream, {options.seconds:g} s: {100 * used / options.seconds:.1f} % of a core, "
              f"{sysop.bells} bells")
        quit_by_key(sysop)
    finally:
        os.kill(door, signal.SIGKILL)
        os.waitpid(door, 0)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
