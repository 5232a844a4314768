#!/usr/bin/env python3
"""The room in Firefox, end to end: three doors in one room folder, tocsinet-sysop --web serving
them, and Debian's firefox-esr driving the page headless through its own remote protocol
(Marionette), spoken here by a small client, as Debian ships no geckodriver.

Usage: web_room_firefox_test.py BUILD_DIR SOURCE_DIR

Exits 77 (skipped) when firefox-esr is missing.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile

from room_fixture import (TABLE_ROWS_SCRIPT, Watcher, check, check_table_lists_as_list_does, clean_environment,
                          end_room, failures, start_web_room, three_doors, wait_for)

FIREFOX = shutil.which("firefox-esr") or shutil.which("firefox")
if not FIREFOX:
    print("SKIP: firefox-esr is not installed (scripts/setup-debian installs it)")
    sys.exit(77)

# A profile that asks nothing of the network or the user. Port 0: Firefox takes a free port and
# writes it in the profile, so tests on a shared machine never meet on 2828.
PREFERENCES = {
    "marionette.port": 0,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "startup.homepage_welcome_url": "about:blank",
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "app.update.enabled": False,
    "app.update.auto": False,
    "app.normandy.enabled": False,
    "extensions.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "media.autoplay.default": 0,
    "dom.webnotifications.enabled": True,
}


class Marionette:
    """Firefox's remote protocol: each message is its JSON's length in bytes, a colon and the JSON;
    a command is [0, id, name, parameters], its answer [1, id, error, result]."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=120)
        self.buffer = b""
        self.id = 0
        self.hello = self._receive()

    def _receive(self):
        while b":" not in self.buffer:
            self._more()
        length, self.buffer = self.buffer.split(b":", 1)
        length = int(length)
        while len(self.buffer) < length:
            self._more()
        message, self.buffer = self.buffer[:length], self.buffer[length:]
        return json.loads(message)

    def _more(self):
        data = self.sock.recv(65536)
        if not data:
            raise ConnectionError("Firefox closed its remote protocol")
        self.buffer += data

    def command(self, name, parameters=None):
        self.id += 1
        message = json.dumps([0, self.id, name, parameters or {}]).encode()
        self.sock.sendall(b"%d:" % len(message) + message)
        while True:
            answer = self._receive()
            if answer[0] == 1 and answer[1] == self.id:
                break
        if answer[2]:
            raise RuntimeError("%s: %s" % (name, answer[2]))
        result = answer[3]
        return result.get("value") if isinstance(result, dict) and "value" in result else result

    def script(self, text, *arguments):
        return self.command("WebDriver:ExecuteScript", {"script": text, "args": list(arguments)})

    def element(self, selector):
        found = self.command("WebDriver:FindElement", {"using": "css selector", "value": selector})
        return next(iter(found.values())) if isinstance(found, dict) else found

    def click(self, selector):
        self.command("WebDriver:ElementClick", {"id": self.element(selector)})

    def keys(self, *steps):
        """Key presses as a keyboard makes them: steps of ("down"|"up", key)."""
        actions = [{"type": "key" + kind.capitalize(), "value": key} for kind, key in steps]
        self.command("WebDriver:PerformActions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.command("WebDriver:ReleaseActions")

    def type(self, text):
        self.keys(*[step for character in text for step in (("down", character), ("up", character))])


def start_firefox(top):
    profile = os.path.join(top, "firefox")
    os.mkdir(profile)
    with open(os.path.join(profile, "user.js"), "w") as f:
        for name, value in PREFERENCES.items():
            f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
    environment = clean_environment({"HOME": top, "MOZ_HEADLESS": "1", "MOZ_CRASHREPORTER_DISABLE": "1"})
    log = open(os.path.join(top, "firefox.log"), "w")
    process = subprocess.Popen([FIREFOX, "--headless", "--marionette", "--no-remote", "--profile", profile,
                                "about:blank"], env=environment, stdout=log, stderr=subprocess.STDOUT,
                               start_new_session=True)
    active = os.path.join(profile, "MarionetteActivePort")

    def port():
        try:
            with open(active) as f:
                text = f.read().strip()
            return int(text) if text else None
        except (OSError, ValueError):
            return None

    found = wait_for(lambda: port() or process.poll() is not None, 180)
    if process.poll() is not None or not found:
        return process, None
    return process, Marionette(port())


def end_firefox(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(60)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, 9)
            process.wait()


def main():
    top = tempfile.mkdtemp(prefix="tocsinet-firefox-")
    room = os.path.join(top, "room")
    os.mkdir(room, 0o700)
    doors, sysop, firefox = [], None, None
    try:
        doors = three_doors(top, room)
        sysop, port, token = start_web_room(room)
        if token is None:
            return
        base = "http://127.0.0.1:%d" % port

        firefox, browser = start_firefox(top)
        if not check(browser is not None, "Firefox starts headless with its remote protocol"):
            print(open(os.path.join(top, "firefox.log")).read())
            return
        check(browser.hello.get("applicationType") == "gecko", "it is Firefox: %s" % browser.hello)
        browser.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"pageLoadStrategy": "normal"}}})
        browser.command("WebDriver:SetTimeouts", {"script": 60000, "pageLoad": 120000, "implicit": 0})

        browser.command("WebDriver:Navigate", {"url": base + "/?token=" + token})
        check(browser.command("WebDriver:GetCurrentURL") == base + "/",
              "the token logs Firefox in and leaves the address")

        check_table_lists_as_list_does(lambda: browser.script(TABLE_ROWS_SCRIPT), room, "Firefox")

        watcher = Watcher(doors[1].socket)
        check(wait_for(lambda: (watcher.read(), watcher.screen_known)[1]), "the test's own client has node 2's screen")
        browser.click("#room-table tr[data-node='2'] button.attach")

        def page_text():
            return browser.script("return document.getElementById('screen-text').textContent")

        check(wait_for(lambda: page_text() == watcher.text() and "Bob Brown" in page_text()),
              "attached in Firefox, the page holds node 2's 25 rows exactly as its cells:\n" + page_text())
        check(wait_for(lambda: browser.script(
            "return window.__tocsinetEvents.some(e => e.type === 'font' && e.bytes === 4096)")),
              "Firefox has the page's VGA glyphs")
        # The canvas is drawn: the cell of a character the screen shows has its glyph's pixels.
        lit = browser.script(
            "const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 400).data;"
            "let lit = 0; for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) ++lit; return lit;")
        check(lit > 1000, "Firefox draws the screen on the canvas (%d pixels lit)" % lit)

        # Keys typed in Firefox are the PC's: Alt-C is the sysop's chat, then the text reaches the caller.
        browser.keys(("down", "\ue00a"), ("down", "c"), ("up", "c"), ("up", "\ue00a"))
        check(wait_for(lambda: doors[1].saw("Sysop Chat Mode Entered")), "Alt-C typed in Firefox starts node 2's chat")
        check(wait_for(doors[1].asleep), "the chat waits for keys")
        browser.type("hello from firefox")
        check(wait_for(lambda: doors[1].saw("hello from firefox")), "what is typed in Firefox reaches the caller")
        doors[1].type("hi firefox")
        check(wait_for(lambda: "hi firefox" in page_text()), "what the caller types shows in Firefox")
        check(not doors[0].saw("Sysop Chat Mode Entered") and not doors[2].saw("Sysop Chat Mode Entered"),
              "the other nodes' callers see no chat")
        browser.command("WebDriver:DeleteSession")
    finally:
        if firefox is not None:
            end_firefox(firefox)
        end_room(sysop, doors, top)
    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)


main()
