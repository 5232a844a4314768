#!/usr/bin/python3
"""The room in a browser: how soon a door's screen change reaches the page, and what the server
and the page cost at rest and with a door changing.

Owns: starting doors in a room folder of its own (as room_idle.py does), tocsinet-sysop --web on
loopback, Debian's chromium driven headless through python3-selenium (as tests/browser does),
and reading each process's processor time, all of its threads, from /proc/PID/task/*/schedstat.
Does not own: the door's, the server's or the page's code (the build's binaries and web/page are
used as they are).

  1. latency: the page attached to node 1, the sysop's chat started from it (Alt-C), the
     caller's keys typed one at a time; from a key written to the caller's line to the page's
     text (#screen-text) holding the change (the page's own clock, performance.timeOrigin +
     performance.now(), against this script's time.time()): median and worst of N;
  2. 64 doors under one page: the server's processor time and the page's (chromium's renderer
     processes) with the page on the table and attached to node 1, each idle and with node 1's
     caller typing;
  3. the server at rest: no page open, and the page open with the doors idle (from 2).

Usage: bench/web_room.py [--build DIR] [--seconds S] [--doors N] [--keys N]
Needs chromium, chromium-driver and python3-selenium (scripts/setup-debian installs them).
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_doors import process_cpu_seconds
from room_idle import Door, settle

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
ALT_C = 0x2E00  # the PC's key code, as the page sends it


def start_server(build, room):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TOCSINET_")}
    env.update(TOCSINET_ROOM=room, TOCSINET_WEB_PAGES=os.path.join(ROOT, "web", "page"), TOCSINET_SOUND="none")
    server = subprocess.Popen([os.path.join(build, "sysop", "tocsinet-sysop"), "--web", "127.0.0.1:0"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    found = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]{64})", server.stdout.readline())
    if not found:
        server.kill()
        sys.exit("tocsinet-sysop --web printed no address")
    return server, found.group(1), found.group(2)


def start_browser(top):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.path.join(top, "chromium"),
                 "--window-size=1100,900"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(executable_path=shutil.which("chromedriver"), log_path=os.devnull)
    return webdriver.Chrome(options=options, service=service)


def renderers(root):
    """The chromium renderer processes under root (the chromedriver this script started)."""
    parents, commands = {}, {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                parents[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                commands[int(pid)] = f.read()
        except OSError:
            pass

    def under(pid):
        while pid > 1:
            if pid == root:
                return True
            pid = parents.get(pid, 0)
        return False

    # Chromium rewrites its processes' titles: the arguments are one string, not split by NULs.
    return [pid for pid, arguments in commands.items() if b"--type=renderer" in arguments and under(pid)]


def cpu(pids):
    total = 0.0
    for pid in pids:
        try:
            total += process_cpu_seconds(pid)
        except OSError:
            pass
    return total


def measure(server, pages, drains, seconds, typist=None):
    """Processor seconds of the server and of the page's renderers over the given seconds."""
    before = (cpu([server.pid]), cpu(pages))
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if typist:
            typist()
        for drain in drains:
            drain()
        time.sleep(0.1 if typist else 0.05)
    return cpu([server.pid]) - before[0], cpu(pages) - before[1]


def percent(used, seconds):
    return f"{100.0 * used / seconds:8.4f} % of a core"


class Typist:
    """node 1's caller typing into the chat, a line of 40 letters and Enter, again and again."""

    def __init__(self, door):
        self.door, self.count = door, 0

    def __call__(self):
        self.count += 1
        os.write(self.door.line, b"\r" if self.enter_next(self.count) else bytes([ord("a") + self.count % 26]))

    def enter_next(self, count=None):
        return (self.count + 1 if count is None else count) % 41 == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--doors", type=int, default=64)
    parser.add_argument("--keys", type=int, default=200, help="keys timed for the latency")
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)
    try:
        import selenium  # noqa: F401
    except ImportError:
        sys.exit("needs python3-selenium (run with Debian's /usr/bin/python3)")
    if not shutil.which("chromium") or not shutil.which("chromedriver"):
        sys.exit("needs chromium and chromium-driver")
    from selenium.webdriver.common.by import By

    top = tempfile.mkdtemp(prefix="tocsinet-web-bench-")
    room = os.path.join(top, "room")
    os.mkdir(room, 0o700)
    doors, server, driver = [], None, None
    try:
        doors = [Door(options.build, room, node, top) for node in range(1, options.doors + 1)]
        drains = [d.drain for d in doors]
        until = time.monotonic() + 60
        while time.monotonic() < until and not all(os.path.exists(os.path.join(room, f"node-{d}.sock"))
                                                   for d in range(1, options.doors + 1)):
            settle(drains, 0.2)
        settle(drains, 3)
        server, base, token = start_server(options.build, room)
        settle(drains, 3)
        s = options.seconds
        rows = []
        used = measure(server, [], drains, s)
        rows.append((f"server, {options.doors} idle doors, no page open", used[0], None))

        driver = start_browser(top)
        driver.get(base + "/?token=" + token)
        text = lambda: driver.execute_script("return document.getElementById('screen-text').textContent")
        table_rows = lambda: driver.execute_script("return document.querySelectorAll('#room-table tbody tr').length")
        until = time.monotonic() + 60
        while time.monotonic() < until and table_rows() < options.doors:
            settle(drains, 0.2)
        pages = renderers(driver.service.process.pid)
        settle(drains, 3)
        used = measure(server, pages, drains, s)
        rows.append((f"page on the table, {options.doors} idle doors", used[0], used[1]))

        # Attached to node 1, the sysop's chat on: the caller's keys are echoed to its screen.
        driver.find_element(By.CSS_SELECTOR, "#room-table tr[data-node='1'] button.attach").click()
        until = time.monotonic() + 60
        while time.monotonic() < until and "Node 1" not in driver.find_element(By.ID, "attached-node").text:
            settle(drains, 0.1)
        driver.execute_script("window.__tocsinetEvents = window.__tocsinetEvents || [];")
        driver.execute_script("send(arguments[0])", f"key {ALT_C}")
        until = time.monotonic() + 60
        while time.monotonic() < until and "Chat Mode Entered" not in text():
            settle(drains, 0.1)
        settle(drains, 3)
        used = measure(server, pages, drains, s)
        rows.append((f"page attached to node 1 (chat), {options.doors} idle doors", used[0], used[1]))

        typist = Typist(doors[0])
        used = measure(server, pages, drains, s, typist)
        rows.append(("page attached to node 1, its caller typing ~10 keys/s", used[0], used[1]))

        # Latency: each text the page shows is stamped by the page's own clock as it is set.
        driver.execute_script("""
            window.__benchChanges = [];
            const node = document.getElementById('screen-text');
            new MutationObserver(() => window.__benchChanges.push(
                [performance.timeOrigin + performance.now(), node.textContent])).observe(node,
                {childList: true, characterData: true, subtree: true});""")
        latencies = []
        for _ in range(options.keys):
            if typist.enter_next():
                typist()  # untimed: Enter alone moves only the cursor, and the text stays as it was
            settle(drains, 0.05)
            before = text()
            driver.execute_script("window.__benchChanges = [];")
            written = time.time() * 1000
            typist()
            until = time.monotonic() + 10
            shown = None
            while shown is None and time.monotonic() < until:
                for at, now in driver.execute_script("return window.__benchChanges"):
                    if now != before:
                        shown = at
                        break
                drains[0]()
            if shown is None:
                sys.exit("a key typed never reached the page")
            latencies.append(shown - written)


        driver.find_element(By.ID, "back").click()
        settle(drains, 3)
        used = measure(server, pages, drains, s, typist)
        rows.append(("page on the table, node 1's caller typing ~10 keys/s", used[0], used[1]))

        driver.quit()
        driver = None
        settle(drains, 3)
        used = measure(server, [], drains, s)
        rows.append((f"server, {options.doors} idle doors, page closed again", used[0], None))

        latencies.sort()
        print(f"a door's screen change to the page's text (#screen-text), {len(latencies)} keys on loopback:")
        print(f"  median {statistics.median(latencies):.2f} ms, 90th {latencies[int(len(latencies) * 0.9)]:.2f} ms, "
              f"worst {latencies[-1]:.2f} ms, best {latencies[0]:.2f} ms")
        print(f"processor time over {s:g} s each (all threads, /proc/PID/task/*/schedstat; the page: chromium's "
              f"{len(pages)} renderer process(es)):")
        for label, server_used, page_used in rows:
            line = f"  {label:58s} server {percent(server_used, s)}"
            if page_used is not None:
                line += f", page {percent(page_used, s)}"
            print(line)
    finally:
        if driver is not None:
            driver.quit()
        if server is not None:
            server.terminate()
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()
        for door in doors:
            door.stop()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
