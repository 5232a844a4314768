"""What the room's browser tests share: doors on pseudo-terminals in one room folder, a room
client of the test's own that keeps a door's cells, and the checks' record.

Both tests are run as SCRIPT BUILD_DIR SOURCE_DIR; the paths here come from those.
"""
import os
import pty
import re
import struct
import subprocess
import sys
import threading
import time
import shutil
import socket

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
DOOR = os.path.join(BUILD, "alert", "tocsinet")
SYSOP = os.path.join(BUILD, "sysop", "tocsinet-sysop")
PAGES = os.path.join(SOURCE, "web", "page")

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(done, seconds=60):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        value = done()
        if value:
            return value
        time.sleep(0.05)
    return done()


def three_doors(top, room):
    """Nodes 1 to 3 in the room, each waiting at its prompt with its socket in place."""
    doors = [Door(top, room, node, name) for node, name in ((1, "ANNA ALLEN"), (2, "BOB BROWN"), (3, "CARLA CRUZ"))]
    for door in doors:
        check(wait_for(lambda: door.saw("--> ") and os.path.exists(door.socket)), "door %d is in the room" % door.node)
    return doors


def start_web_room(room):
    """tocsinet-sysop --web on a free loopback port: the process, and the port and token it printed
    (None for both when it printed no address)."""
    sysop = subprocess.Popen([SYSOP, "--web", "127.0.0.1:0"], env=clean_environment({"TOCSINET_ROOM": room,
                             "TOCSINET_WEB_PAGES": PAGES}), stdout=subprocess.PIPE, text=True)
    line = sysop.stdout.readline()
    found = re.search(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})", line)
    if not check(found is not None, "the address and the token are printed: " + line.strip()):
        return sysop, None, None
    return sysop, int(found.group(1)), found.group(2)


def end_room(sysop, doors, top):
    """The server asked to end as systemd would, then the doors and the test's folder."""
    if sysop is not None:
        sysop.terminate()
        try:
            check(sysop.wait(60) == 0, "SIGTERM ends the server cleanly (status %s)" % sysop.returncode)
        except subprocess.TimeoutExpired:
            sysop.kill()
            check(False, "SIGTERM ends the server")
    for door in doors:
        door.end()
    shutil.rmtree(top, ignore_errors=True)


# The page's table as cells' texts, row by row: the terminal table's columns and the state.
TABLE_ROWS_SCRIPT = ("return [...document.querySelectorAll('#room-table tbody tr')]"
                     ".map(r => [...r.cells].slice(0, 7).map(c => c.textContent))")


def check_table_lists_as_list_does(table_rows, room, browser_name):
    """The page's table (table_rows() reads it) shows the three doors with --list's columns."""
    listed = subprocess.run([SYSOP, "--list"], env=clean_environment({"TOCSINET_ROOM": room}),
                            capture_output=True, text=True, timeout=60).stdout.splitlines()[1:]
    expected = [fields.split("\t")[:6] for fields in listed]
    rows = wait_for(lambda: (lambda r: r if len(r) == 3 and all(row[1] for row in r) else None)(table_rows()))
    check(rows is not None and [row[:6] for row in rows] == expected,
          "%s's table lists the three doors as --list does: %s / %s" % (browser_name, rows, expected))


def cp437_glyphs():
    """The glyphs as the door's own table gives them (platform/cp437.h)."""
    text = open(os.path.join(SOURCE, "platform", "cp437.h"), encoding="utf-8").read()
    start = re.search(r"kGlyphs\[256\][^=]*=\s*\{", text).end()
    body = text[start:text.index("};", start)]
    glyphs = [g.encode().decode("unicode_escape") if "\\" in g else g
              for g in re.findall(r'"((?:[^"\\]|\\.)*)"', body)]
    assert len(glyphs) == 256
    return glyphs


GLYPHS = cp437_glyphs()


def door_sys(node, name, level):
    lines = [""] * 36
    lines[0], lines[1], lines[3], lines[9], lines[14], lines[18], lines[19] = (
        "COM1:", "38400", str(node), name, level, "60", "GR")
    return "".join(line + "\r\n" for line in lines)


def clean_environment(extra):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("TOCSINET_")}
    environment.update(extra)
    return environment


class Door:
    """A door on a node, its caller's line a pseudo-terminal read all the time."""

    def __init__(self, top, room, node, name, files=None, settings=None):
        self.node = node
        self.folder = os.path.join(top, "node%d" % node)
        os.mkdir(self.folder)
        for file_name, text in (files or {}).items():
            with open(os.path.join(self.folder, file_name), "w", newline="") as f:
                f.write(text)
        with open(os.path.join(self.folder, "DOOR.SYS"), "w", newline="") as f:
            f.write(door_sys(node, name, str(10 * node)))
        self.master, slave = pty.openpty()
        # Its local console: the configuration dialogue holds the door there, as a door
        # waiting for its sysop.
        self.console, console_slave = pty.openpty()
        environment = clean_environment({
            "TOCSINET_LINE": "stdio", "TOCSINET_CONSOLE": os.ttyname(console_slave), "TOCSINET_SOUND": "none",
            "TOCSINET_LOG": os.path.join(self.folder, "door.log"), "TOCSINET_ROOM": room})
        environment.update(settings or {})
        self.process = subprocess.Popen([DOOR, "DOOR.SYS"], cwd=self.folder, stdin=slave, stdout=slave,
                                        stderr=subprocess.DEVNULL, env=environment)
        os.close(slave)
        self.received = b""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._drain, args=(self.console, console_slave), daemon=True).start()
        self.socket = os.path.join(room, "node-%d.sock" % node)

    def _drain(self, master, slave):
        while True:
            try:
                if not os.read(master, 4096):
                    return
            except OSError:
                return

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.received += data

    def saw(self, text):
        with self.lock:
            return text.encode("cp437") in self.received

    def type(self, text):
        os.write(self.master, text.encode("cp437"))

    def asleep(self):
        try:
            with open("/proc/%d/stat" % self.process.pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "S"
        except OSError:
            return False

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class Watcher:
    """A room client of the test's own: the door's cells, state and tones from its frames."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.setblocking(False)
        self.buffer = b""
        self.cells = bytearray(4000)
        self.screen_known = False
        self.state = None
        self.tones = []

    def read(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                break
            except OSError:
                break
            if not data:
                break
            self.buffer += data
        while len(self.buffer) >= 4:
            kind, _, length = self.buffer[0], self.buffer[1], struct.unpack(">H", self.buffer[2:4])[0]
            if len(self.buffer) < 4 + length:
                break
            payload, self.buffer = self.buffer[4:4 + length], self.buffer[4 + length:]
            if kind == 3:
                self.state = payload[0]
            elif kind == 4:
                self.cells[:] = payload[2:4002]
                self.screen_known = True
            elif kind == 5:
                at = 2
                while at < len(payload):
                    cell, count = struct.unpack(">HH", payload[at:at + 4])
                    at += 4
                    self.cells[cell * 2:(cell + count) * 2] = payload[at:at + count * 2]
                    at += count * 2
            elif kind == 6:
                self.tones.append(struct.unpack(">HH", payload[:4]))

    def text(self):
        self.read()
        return "\n".join("".join(GLYPHS[self.cells[(r * 80 + c) * 2]] for c in range(80)) for r in range(25))
