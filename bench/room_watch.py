#!/usr/bin/env python3
"""How soon a watcher of the sysop's room sees what happens at a door: a change of the door's
screen outside a shell, and what reaches a watcher while the door runs the sysop's shell for
another room client.

Owns: real doors, each in a room folder of its own, its line and its console on
pseudo-terminals of their own: the kit's line input on the caller's line (the benchmarks'
idle_echo_door, in the room) and tocsinet (a remote session held in its configuration
dialogue, SHELL=/bin/sh); room clients of its own that speak the frames themselves, so that
each frame's arrival is timed where it is read, with no drawing in between; and timing each
update from its cause (a byte's write, a connect) to the frame's receipt. Everything runs
on one thread and one clock (CLOCK_MONOTONIC), over the room's Unix sockets.
Does not own: the doors' code (the build's binaries are run as they are).

  1. outside a shell: a caller's key drawn by the kit's line input (beside the same key's
     echo to the caller), and a key typed at tocsinet's console drawn in its dialogue's
     input field: a letter, then a backspace, in turn, from the key's write to the Cells
     frame's receipt by an attached watcher; keys spaced 60 to 140 ms apart, so that the
     room's coalescing of updates (at most one each 34 ms) holds none of them back;
  2. tocsinet during a shell of 20 s (a room client's Alt-J, the shell relayed to it, a
     second watcher attached once it has begun): the door's screen cannot change then (the
     door is inside the shell's wait; the caller's bytes and the console's keys are not
     drawn), so what does reach a watcher is timed instead: a watcher attached meanwhile
     (connect to the Screen frame), its key (to the door's Notice that keys are dropped),
     the shell's echo to its own client (ShellInput to ShellOutput); the frames the second
     watcher received, by type, with caller's bytes and console keys sent meanwhile; then
     from the shell's exit to the watcher's State (on-line) and its first Cells (the door's
     screen drawn again).

Without a build of the benchmarks (no idle_echo_door), the caller's key is left out.

Usage: bench/room_watch.py [--build DIR] [--keys N] [--shell-seconds S] [--line-door PATH] [--json FILE]
"""

import argparse
import json
import os
import pty
import random
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

from bench_doors import end_program, write_door_sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

HELLO, SESSION, STATE, SCREEN, CELLS, TONE, REFUSED = 1, 2, 3, 4, 5, 6, 7
SHELL_BEGAN, SHELL_OUTPUT, SHELL_ENDED, NOTICE = 8, 9, 10, 11
KEY, SHELL_INPUT, WINDOW_SIZE = 16, 17, 18
NAMES = {HELLO: "Hello", SESSION: "Session", STATE: "State", SCREEN: "Screen", CELLS: "Cells", TONE: "Tone",
         REFUSED: "Refused", SHELL_BEGAN: "ShellBegan", SHELL_OUTPUT: "ShellOutput", SHELL_ENDED: "ShellEnded",
         NOTICE: "Notice"}
ON_LINE, SHELL = 0, 2
ALT_J, LETTER_A = 0x2400, 0x1E61


def frame(kind, payload=b""):
    return struct.pack(">BBH", kind, 0, len(payload)) + payload


def window_size(rows, columns, term):
    return frame(WINDOW_SIZE, struct.pack(">HH", rows, columns) + bytes([len(term)]) + term.encode())


class Door:
    """tocsinet in a remote session, its line and console on pseudo-terminals, read and thrown
    away so that neither fills."""

    def __init__(self, argv, work, room):
        self.room = room
        write_door_sys(work, 1)
        self.line, line_slave = pty.openpty()
        self.console, console_slave = pty.openpty()
        env = {k: v for k, v in os.environ.items() if not k.startswith("TOCSINET_") and k != "COMSPEC"}
        env.update(TOCSINET_LINE="stdio", TOCSINET_CONSOLE=os.ttyname(console_slave), TOCSINET_SOUND="none",
                   TOCSINET_LOG="none", TOCSINET_ROOM=room, SHELL="/bin/sh")
        self.process = subprocess.Popen(argv, cwd=work, stdin=line_slave, stdout=line_slave,
                                        stderr=subprocess.DEVNULL, env=env)
        os.close(line_slave)
        os.close(console_slave)
        os.set_blocking(self.line, False)
        os.set_blocking(self.console, False)
        self.socket = None
        self.echoed = []  # times the caller's line was read with something on it

    def join(self, turn):
        """Waits until the door's socket is in the room (the one socket of its folder)."""
        end = time.monotonic() + 30
        while self.socket is None:
            names = [n for n in os.listdir(self.room) if n.startswith("node-") and n.endswith(".sock")]
            if names:
                self.socket = os.path.join(self.room, names[0])
            elif time.monotonic() > end or self.process.poll() is not None:
                raise SystemExit(f"{self.process.args[0]} never joined the room")
            else:
                turn(0.05)

    def fds(self):
        return [self.line, self.console]

    def drain(self, fd):
        now = time.monotonic()
        try:
            while os.read(fd, 65536):
                if fd == self.line:
                    self.echoed.append(now)
        except (BlockingIOError, OSError):
            pass

    def stop(self):
        end_program(self.process, self.fds())


class Client:
    """A room client: its frames read as they come, each with the time it was read."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connected_at = time.monotonic()
        self.sock.connect(path)
        self.sock.setblocking(False)
        self.buffer = b""
        self.frames = []  # (time read, type, payload), taken by whoever waits for them
        self.log = []  # (time read, type) of every frame, kept
        self.gone = False

    def fileno(self):
        return self.sock.fileno()

    def read(self):
        now = time.monotonic()
        try:
            data = self.sock.recv(1 << 16)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self.gone = True
            return
        self.buffer += data
        while len(self.buffer) >= 4:
            kind, _, length = struct.unpack(">BBH", self.buffer[:4])
            if len(self.buffer) < 4 + length:
                break
            self.frames.append((now, kind, self.buffer[4:4 + length]))
            self.log.append((now, kind))
            self.buffer = self.buffer[4 + length:]

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        self.sock.close()


class Room:
    """The one loop: the door's terminals drained, every client read."""

    def __init__(self, door):
        self.door = door
        self.clients = []

    def connect(self):
        client = Client(self.door.socket)
        self.clients.append(client)
        return client

    def drop(self, client):
        self.clients.remove(client)
        client.close()

    def turn(self, timeout):
        ready, _, _ = select.select(self.door.fds() + [c for c in self.clients if not c.gone], [], [], max(timeout, 0))
        for item in ready:
            if isinstance(item, Client):
                item.read()
            else:
                self.door.drain(item)

    def wait_for(self, client, wanted, seconds=10.0):
        """The first frame from now on that wanted(type, payload) takes: its time read, and
        its payload; None on a timeout. Frames before it stay in client.frames."""
        end = time.monotonic() + seconds
        while True:
            for i, (at, kind, payload) in enumerate(client.frames):
                if wanted(kind, payload):
                    del client.frames[:i + 1]
                    return at, payload
            left = end - time.monotonic()
            if left <= 0 or client.gone:
                return None
            self.turn(left)

    def pass_time(self, seconds):
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            self.turn(left)


def of_type(*kinds):
    return lambda kind, payload: kind in kinds


def greeted(room, client):
    return room.wait_for(client, of_type(SCREEN)) is not None


def ms_summary(delays):
    if not delays:
        return "none measured"
    ms = sorted(d * 1000 for d in delays)
    return f"median {statistics.median(ms):7.2f} ms, worst {ms[-1]:7.2f} ms ({len(ms)})"


def outside_shell(room, keys, fd, erase, caller_echo=False):
    """A key typed on fd (the console, or the caller's line) and drawn by the door: its write
    to the watcher's Cells; with caller_echo, to the caller's own echo on the line too."""
    watcher = room.connect()
    if not greeted(room, watcher):
        raise SystemExit("the watcher was never sent the door's screen")
    room.pass_time(0.5)
    delays, echoes, lost = [], [], 0
    for i in range(keys):
        room.pass_time(random.uniform(0.06, 0.14))
        watcher.frames.clear()
        room.door.echoed.clear()
        sent = time.monotonic()
        os.write(fd, b"a" if i % 2 == 0 else erase)
        got = room.wait_for(watcher, of_type(CELLS), 2.0)
        if got is None:
            lost += 1
        else:
            delays.append(got[0] - sent)
        if caller_echo:
            end = time.monotonic() + 2.0
            while not room.door.echoed and time.monotonic() < end:
                room.turn(end - time.monotonic())
            if room.door.echoed:
                echoes.append(room.door.echoed[0] - sent)
    room.drop(watcher)
    return delays, echoes, lost


def during_shell(room, seconds):
    sysop = room.connect()
    if not greeted(room, sysop):
        raise SystemExit("the shell's client was never sent the door's screen")
    sysop.send(window_size(25, 80, "xterm"))
    sysop.send(frame(KEY, struct.pack(">H", ALT_J)))
    if room.wait_for(sysop, of_type(SHELL_BEGAN)) is None:
        raise SystemExit("the door never began the shell for its client")
    # The interpreter's first prompt: the shell is up.
    if room.wait_for(sysop, lambda kind, payload: kind == SHELL_OUTPUT and (b"$" in payload or b"#" in payload)) is None:
        raise SystemExit("the shell never prompted")
    began = time.monotonic()
    watcher = room.connect()
    if not greeted(room, watcher):
        raise SystemExit("the watcher attached during the shell was never sent the door's screen")
    watcher.frames.clear()

    attach, notice, echo = [], [], []
    caller_bytes = console_keys = 0
    turn = 0
    while time.monotonic() - began < seconds:
        room.pass_time(random.uniform(0.06, 0.14))
        step = turn % 3
        turn += 1
        if step == 0:
            sent = time.monotonic()
            sysop.send(frame(SHELL_INPUT, b"x"))
            got = room.wait_for(sysop, lambda kind, payload: kind == SHELL_OUTPUT and b"x" in payload, 2.0)
            if got is not None:
                echo.append(got[0] - sent)
        elif step == 1:
            # What a door draws, if it drew anything now: a caller's byte and a console key.
            os.write(room.door.line, b"c")
            os.write(room.door.console, b"k")
            caller_bytes += 1
            console_keys += 1
        else:
            newcomer = room.connect()
            got = room.wait_for(newcomer, of_type(SCREEN), 2.0)
            if got is not None:
                attach.append(got[0] - newcomer.connected_at)
                sent = time.monotonic()
                newcomer.send(frame(KEY, struct.pack(">H", LETTER_A)))
                told = room.wait_for(newcomer, of_type(NOTICE), 2.0)
                if told is not None:
                    notice.append(told[0] - sent)
            room.drop(newcomer)
    room.pass_time(0.2)
    during = {}
    for _, kind, _ in watcher.frames:
        during[NAMES.get(kind, str(kind))] = during.get(NAMES.get(kind, str(kind)), 0) + 1
    watcher.frames.clear()
    length = time.monotonic() - began

    # The line is cleared of the echoed x's, then the shell left; the door draws its screen
    # again in more than one update, each after the last by the room's interval at least.
    sent = time.monotonic()
    sysop.send(frame(SHELL_INPUT, b"\x15exit\r"))
    ended = room.wait_for(sysop, of_type(SHELL_ENDED), 10)
    room.wait_for(watcher, lambda kind, payload: kind == STATE and payload[:1] == bytes([ON_LINE]), 10)
    room.pass_time(0.5)
    after = [(at - sent, kind) for at, kind in watcher.log if at >= sent]
    back = next((at for at, kind in after if kind == STATE), None)
    drawn = [at for at, kind in after if kind == CELLS]
    room.drop(watcher)
    room.drop(sysop)
    return {"length": length, "attach": attach, "notice": notice, "echo": echo, "during": during,
            "caller_bytes": caller_bytes, "console_keys": console_keys,
            "back": back, "drawn": drawn[0] if drawn else None, "redrawn": drawn[-1] if drawn else None,
            "updates": len(drawn), "ended": ended[0] - sent if ended else None}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--keys", type=int, default=300)
    parser.add_argument("--shell-seconds", type=float, default=20)
    parser.add_argument("--line-door", help="the kit's line input door (default: the build's idle_echo_door)")
    parser.add_argument("--json", help="also write the figures (seconds) to this file, for run-all")
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)
    tocsinet = [os.path.join(options.build, "alert", "tocsinet"), "DOOR.SYS"]
    line_door = options.line_door or os.path.join(options.build, "bench", "idle_echo", "idle_echo_door")
    figures = {}
    print("a watcher's view of a door, from each cause to the frame's receipt (Unix sockets, one machine)")
    if os.path.exists(line_door):
        work = tempfile.mkdtemp(prefix="tocsinet-watch-bench-")
        os.mkdir(os.path.join(work, "room"), 0o770)
        door = Door([line_door, "line", "room"], work, os.path.join(work, "room"))
        try:
            room = Room(door)
            door.join(room.turn)
            room.pass_time(1)
            delays, echoes, lost = outside_shell(room, options.keys, door.line, b"\x08", caller_echo=True)
            figures.update(caller_key=delays, caller_echo=echoes, caller_key_lost=lost)
            print(f"  the kit's line input: a caller's key drawn, to the watcher's Cells {ms_summary(delays)}"
                  + (f", {lost} never drawn" if lost else ""))
            print(f"    peer: the same key's echo to the caller, on the line             {ms_summary(echoes)}")
        finally:
            door.stop()
            shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"  (no {line_door}: the caller's key drawn is measured with a build of the benchmarks)")

    work = tempfile.mkdtemp(prefix="tocsinet-watch-bench-")
    os.mkdir(os.path.join(work, "room"), 0o770)
    door = Door(tocsinet, work, os.path.join(work, "room"))
    try:
        room = Room(door)
        door.join(room.turn)
        room.pass_time(1)
        delays, _, lost = outside_shell(room, options.keys, door.console, b"\x7f")
        figures.update(console_key=delays, console_key_lost=lost)
        print(f"  tocsinet's dialogue: a console key drawn, to the watcher's Cells   {ms_summary(delays)}"
              + (f", {lost} never drawn" if lost else ""))
        shell = during_shell(room, options.shell_seconds)
        figures["shell"] = shell
        print(f"  during a shell of {shell['length']:.1f} s relayed to another client:")
        print(f"    a watcher attached meanwhile, connect to its Screen              {ms_summary(shell['attach'])}")
        print(f"    its key, to the door's Notice that keys are dropped            {ms_summary(shell['notice'])}")
        print(f"    the shell's echo to its own client, ShellInput to ShellOutput   {ms_summary(shell['echo'])}")
        seen = ", ".join(f"{n} {name}" for name, n in sorted(shell["during"].items())) or "no frame at all"
        print(f"    the watcher attached through it received: {seen}")
        print(f"      ({shell['caller_bytes']} caller's bytes and {shell['console_keys']} console keys sent meanwhile; "
              f"the door draws nothing while its shell runs)")

        def after(value):
            return f"{value * 1000:7.2f} ms" if value is not None else "never"
        print(f"    the shell's exit, to its client's ShellEnded {after(shell['ended'])}, to the watcher's "
              f"State (on-line) {after(shell['back'])}, its first Cells {after(shell['drawn'])}, the last")
        print(f"      of the {shell['updates']} updates that draw the door's screen again {after(shell['redrawn'])}")
    finally:
        door.stop()
        shutil.rmtree(work, ignore_errors=True)
    if options.json:
        with open(options.json, "w") as f:
            json.dump(figures, f)


if __name__ == "__main__":
    sys.exit(main())
