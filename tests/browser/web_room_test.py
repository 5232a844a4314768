#!/usr/bin/env python3
"""The room in a browser, end to end: three doors (and later a fourth that alarms) in one room
folder, tocsinet-sysop --web serving it, and Debian's chromium driving the page headless.

Usage: web_room_test.py BUILD_DIR SOURCE_DIR [SCREENSHOT.png]

Exits 77 (skipped) when chromium, chromium-driver or python3-selenium is missing.
"""
import http.client
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

from room_fixture import (PAGES, SYSOP, TABLE_ROWS_SCRIPT, Door, Watcher, check, check_table_lists_as_list_does,
                          clean_environment, end_room, failures, start_web_room, three_doors, wait_for)

SCREENSHOT = sys.argv[3] if len(sys.argv) > 3 else ""

try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.chrome.service import Service
except ImportError:
    print("SKIP: python3-selenium is not installed (scripts/setup-debian installs it)")
    sys.exit(77)
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("SKIP: chromium or chromium-driver is not installed (scripts/setup-debian installs them)")
    sys.exit(77)


def http_get(port, path, cookie=None, host=None, tls=False):
    if tls:
        import ssl
        connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=30, context=ssl._create_unverified_context())
    else:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    headers = {"Cookie": cookie} if cookie else {}
    if host:
        headers["Host"] = host
    connection.request("GET", path, headers=headers)
    response = connection.getresponse()
    body = response.read().decode("utf-8", "replace")
    return response.status, dict((k.lower(), v) for k, v in response.getheaders()), body


def websocket_status(port, cookie, origin):
    """The status line the server answers a WebSocket handshake with."""
    connection = socket.create_connection(("127.0.0.1", port), timeout=30)
    request = ("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Protocol: tocsinet-room\r\n" % port)
    if cookie:
        request += "Cookie: %s\r\n" % cookie
    if origin:
        request += "Origin: %s\r\n" % origin
    connection.sendall((request + "\r\n").encode())
    answer = b""
    try:
        while b"\r\n" not in answer:
            data = connection.recv(4096)
            if not data:
                break
            answer += data
    except OSError:
        pass
    connection.close()
    return answer.split(b"\r\n", 1)[0].decode("latin-1")


class RawWebSocket:
    """The room's WebSocket spoken by hand, as a hostile page would."""

    def __init__(self, port, cookie):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        request = ("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Protocol: tocsinet-room\r\nCookie: %s\r\nOrigin: http://127.0.0.1:%d\r\n\r\n"
                   % (port, cookie, port))
        self.sock.sendall(request.encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += self.sock.recv(4096)
        self.status = answer.split(b" ", 2)[1]

    def send(self, payload):
        mask = b"\x01\x02\x03\x04"
        data = payload.encode() if isinstance(payload, str) else payload
        header = bytes([0x81])
        if len(data) < 126:
            header += bytes([0x80 | len(data)])
        else:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def closed(self):
        """Whether the server has closed the connection (reading what it sent meanwhile)."""
        self.sock.settimeout(30)
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    return True
                if b"\x88" in data[:1]:
                    return True
        except OSError:
            return True


def tls_checks(top, room):
    """With a certificate and key the room is served over TLS, and its cookie is Secure."""
    if not shutil.which("openssl"):
        print("skip TLS: no openssl to make a certificate")
        return
    cert, key = os.path.join(top, "cert.pem"), os.path.join(top, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=localhost"], check=True, capture_output=True, timeout=120)
    settings = {"TOCSINET_ROOM": room, "TOCSINET_WEB_PAGES": PAGES, "TOCSINET_WEB_CERT": cert}
    half = subprocess.run([SYSOP, "--web", "127.0.0.1:0"], env=clean_environment(settings), capture_output=True,
                          text=True, timeout=60)
    check(half.returncode == 1 and "TOCSINET_WEB_KEY" in half.stderr, "a certificate without its key is refused")
    settings["TOCSINET_WEB_KEY"] = key
    server = subprocess.Popen([SYSOP, "--web", "127.0.0.1:0"], env=clean_environment(settings), stdout=subprocess.PIPE,
                              text=True)
    try:
        found = re.search(r"https://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})", server.stdout.readline())
        if not check(found is not None, "with TLS the address printed is https"):
            return
        port, token = int(found.group(1)), found.group(2)
        status, _, body = http_get(port, "/", tls=True)
        check(status == 401 and "room.js" not in body, "over TLS too, no page without the token")
        status, headers, _ = http_get(port, "/?token=" + token, tls=True)
        cookie = headers.get("set-cookie", "")
        check(status == 303 and "; Secure" in cookie and "HttpOnly" in cookie, "over TLS the cookie is Secure: " + cookie)
        status, _, body = http_get(port, "/", cookie.split(";", 1)[0], tls=True)
        check(status == 200 and "room.js" in body, "and opens the page")
    finally:
        server.terminate()
        check(server.wait(60) == 0, "the TLS server ends cleanly on SIGTERM")


def browser(top):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.path.join(top, "chromium"),
                 "--autoplay-policy=no-user-gesture-required", "--window-size=1100,900"):
        options.add_argument(flag)
    # Chromium's sandbox cannot run as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(executable_path=DRIVER, log_path=os.path.join(top, "chromedriver.log"))
    return webdriver.Chrome(options=options, service=service)


def phone_overflow(driver, selector):
    """The elements of selector, and the page itself, that reach outside the viewport's width or
    are covered at their centre (so a tap would not reach them)."""
    return driver.execute_script("""
        const width = document.documentElement.clientWidth, out = [];
        if (document.documentElement.scrollWidth > width) out.push('page ' + document.documentElement.scrollWidth);
        for (const e of document.querySelectorAll(arguments[0])) {
          const r = e.getBoundingClientRect(), name = e.id || e.title || e.tagName;
          if (r.width === 0 || r.height === 0) { out.push(name + ' hidden'); continue; }
          if (r.left < 0 || r.right > width) out.push(name + ' ' + r.left + '..' + r.right);
          if (e.tagName === 'BUTTON' || e.tagName === 'INPUT') {
            e.scrollIntoView({block: 'center'});
            const s = e.getBoundingClientRect(), top = document.elementFromPoint(s.left + s.width / 2, s.top + s.height / 2);
            if (top !== e && !e.contains(top)) out.push(name + ' covered');
          }
        }
        return out;""", selector)


def events(driver, kind):
    return driver.execute_script("return window.__tocsinetEvents.filter(e => e.type === arguments[0])", kind)


def main():
    top = tempfile.mkdtemp(prefix="tocsinet-web-")
    room = os.path.join(top, "room")
    os.mkdir(room, 0o700)
    doors, sysop, driver = [], None, None
    try:
        doors = three_doors(top, room)

        # Off loopback without TLS: refused, saying how.
        refused = subprocess.run([SYSOP, "--web", "0.0.0.0:0"], env=clean_environment({"TOCSINET_ROOM": room,
                                 "TOCSINET_WEB_PAGES": PAGES}), capture_output=True, text=True, timeout=60)
        check(refused.returncode == 1 and "ssh" in refused.stderr and "TOCSINET_WEB_CERT" in refused.stderr,
              "a non-loopback address without TLS is refused, naming the ssh tunnel and TLS: " + refused.stderr.strip())

        sysop, port, token = start_web_room(room)
        if token is None:
            return
        base = "http://127.0.0.1:%d" % port

        # Without the token nothing of the room: a login page, never a caller's name.
        for path in ("/", "/?token=" + "0" * 64, "/?token=", "/room.js", "/vga8x16.bin", "/../../etc/passwd"):
            status, _, body = http_get(port, path)
            check(status in (401, 403, 404) and "Anna" not in body and "ANNA" not in body and "room.js" not in body,
                  "without the token %s gets no node data (%d)" % (path, status))
        status, headers, _ = http_get(port, "/?token=" + token)
        cookie_header = headers.get("set-cookie", "")
        check(status == 303 and headers.get("location") == "/", "the token opens a session and leaves the address")
        check("HttpOnly" in cookie_header and "SameSite=Strict" in cookie_header, "the cookie: " + cookie_header)
        cookie = cookie_header.split(";", 1)[0]
        status, _, body = http_get(port, "/", cookie)
        check(status == 200 and "room.js" in body, "the cookie gets the page")
        check(websocket_status(port, None, base).split(" ")[1:2] != ["101"], "no WebSocket without the cookie")
        check(websocket_status(port, cookie, "http://evil.example").split(" ")[1:2] != ["101"],
              "no WebSocket from another origin")
        check(websocket_status(port, cookie, base).split(" ")[1:2] == ["101"], "the page's own origin opens the room")
        # A site whose name was pointed at 127.0.0.1 reaches nothing, cookie or not.
        status, _, body = http_get(port, "/", cookie, host="evil.example:%d" % port)
        check(status != 200 and "room.js" not in body, "a loopback server answers no other host name (%d)" % status)
        tls_checks(top, room)

        # A page's nonsense changes nothing and reaches no door; a message too long for one
        # of the page's is the end of that page, and the server goes on.
        hostile = RawWebSocket(port, cookie)
        check(hostile.status == b"101", "the hand-made page is let in")
        for message in ("key 11776", "attach 2", "key 0", "key 65536", "key -1", "key 11776x", "key ",
                        "attach ../../etc", "key 11776", "\x00\xff", "attach", "detach", "key 11776"):
            hostile.send(message)
        hostile.send("x" * 1000)
        check(hostile.closed(), "a message longer than any of the page's ends that page")
        # The well-formed Alt-Cs came before any attach, or after one to no node: no door had one.
        for door in doors:
            check(not door.saw("Sysop Chat Mode Entered"), "node %d saw no chat from the nonsense" % door.node)
        status, _, body = http_get(port, "/", cookie)
        check(status == 200, "the server goes on")

        driver = browser(top)
        driver.execute_cdp_cmd("Browser.grantPermissions", {"origin": base, "permissions": ["notifications"]})
        driver.get(base + "/?token=" + token)
        check(driver.current_url == base + "/", "the browser is sent on without the token in its address")

        def table_rows():
            return driver.execute_script(TABLE_ROWS_SCRIPT)

        # The table lists the three, with the terminal table's columns as --list gives them.
        check_table_lists_as_list_does(table_rows, room, "chromium")

        # Attach: node 2's screen, cell for cell, in the page's text.
        watcher = Watcher(doors[1].socket)
        check(wait_for(lambda: (watcher.read(), watcher.screen_known)[1]), "the test's own client has node 2's screen")
        driver.find_element(By.CSS_SELECTOR, "#room-table tr[data-node='2'] button.attach").click()

        def page_text():
            return driver.execute_script("return document.getElementById('screen-text').textContent")

        check(wait_for(lambda: page_text() == watcher.text() and "Bob Brown" in page_text()),
              "attached, the page holds node 2's 25 rows exactly as its cells:\n" + page_text())
        check(wait_for(lambda: events(driver, "font") and events(driver, "font")[0]["bytes"] == 4096),
              "the VGA glyphs are the page's own file")
        # The canvas shows the cells pixel for pixel: each glyph of the VGA font in its cell's
        # colours (blinking cells and the cursor's cell aside: they change as the page runs).
        glyph_bits = open(os.path.join(PAGES, "vga8x16.bin"), "rb").read()
        palette = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
                   (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
                   (255, 85, 255), (255, 255, 85), (255, 255, 255)]
        drawn = driver.execute_script(
            "const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 400).data;"
            "const out = new Array(640 * 400);"
            "for (let i = 0; i < out.length; ++i) out[i] = (d[i * 4] << 16) | (d[i * 4 + 1] << 8) | d[i * 4 + 2];"
            "return out;")
        cursor = driver.execute_script("return window.__tocsinetCursor ? window.__tocsinetCursor() : null")
        wrong, compared = [], 0
        for row in range(25):
            for column in range(80):
                code, attribute = watcher.cells[(row * 80 + column) * 2], watcher.cells[(row * 80 + column) * 2 + 1]
                if attribute & 0x80 or [row, column] == cursor:
                    continue
                compared += 1
                fg, bg = palette[attribute & 15], palette[(attribute >> 4) & 7]
                for y in range(16):
                    bits = glyph_bits[code * 16 + y]
                    for x in range(8):
                        r, g, b = fg if bits & (0x80 >> x) else bg
                        if drawn[(row * 16 + y) * 640 + column * 8 + x] != (r << 16) | (g << 8) | b:
                            wrong.append((row, column))
                            break
                    else:
                        continue
                    break
        check(compared > 1900 and not wrong, "the canvas draws %d cells in the VGA glyphs and colours (wrong: %s)"
              % (compared, wrong[:10]))
        if SCREENSHOT:
            driver.find_element(By.ID, "screen").screenshot(SCREENSHOT)

        # Alt-C typed in the page is the sysop's chat on node 2; keys go both ways.
        screen = driver.find_element(By.ID, "screen")
        ActionChains(driver).key_down(Keys.ALT).send_keys("c").key_up(Keys.ALT).perform()
        check(wait_for(lambda: doors[1].saw("Sysop Chat Mode Entered")), "Alt-C in the page starts the chat on node 2")
        check(wait_for(lambda: (watcher.read(), watcher.state == 1)[1]), "node 2's state is chat")
        check(not doors[0].saw("Sysop Chat Mode Entered") and not doors[2].saw("Sysop Chat Mode Entered"),
              "the other nodes' callers see no chat")
        check(wait_for(doors[1].asleep), "the chat waits for keys")
        screen.send_keys("hello caller")
        check(wait_for(lambda: doors[1].saw("hello caller")), "what the sysop types in the page reaches the caller")
        doors[1].type("hi sysop")
        check(wait_for(lambda: "hi sysop" in page_text()), "what the caller types shows in the page")

        # A hostile caller's escapes are cells on the page, never markup.
        doors[1].type("<img src=x onerror=alert(1)>\x1b[2J")
        check(wait_for(lambda: "<img src=x" in page_text()), "the caller's markup is text on the page")
        check(not driver.find_elements(By.CSS_SELECTOR, "#screen-text img"), "and no element")

        # A phone's buttons are the sysop's keys: Hang up is Alt-H, and node 2's call ends.
        driver.find_element(By.CSS_SELECTOR, ".sysop-key[title='Alt-H']").click()
        check(wait_for(lambda: doors[1].process.poll() is not None), "the Hang up button hangs up node 2's caller")
        check(doors[0].process.poll() is None and doors[2].process.poll() is None, "and only node 2's")
        driver.find_element(By.ID, "back").click()
        # An idle room is looked at again only for its folder's changes, and for an ended door
        # until its row has been shown as ended: node 2's row goes, the others stay.
        check(wait_for(lambda: [row[0] for row in table_rows()] == ["1", "3"]),
              "node 2's row is shown as ended, then goes: %s" % table_rows())

        # A door whose caller is on the alert list: a long list ahead of the caller's entry
        # holds the door until the page and the test's client have connected to it.
        alert_list = "".join("SOMEONE NUMBER %d,\r\n" % i for i in range(400000)) + "ALL\r\n"
        files = {"TOCSINET.CFG": "Tocsinet Version 1.10 Configuration File\r\n;\r\nINTERNAL\r\n",
                 "ALERT.LST": alert_list, "PAGESTAT.RA": "\0",
                 "DORINFO1.DEF": "MY BBS\r\nSYSOP\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nERIN\r\nEAGER\r\n"
                                 "Springfield\r\n1\r\n100\r\n60\r\n"}
        alarming = Door(top, room, 7, "ERIN EAGER", files, {"TOCSINET_CONSOLE": "none", "RA": os.path.join(top, "node7")})
        doors.append(alarming)
        until = time.monotonic() + 60
        while not os.path.exists(alarming.socket) and time.monotonic() < until:
            pass
        alarming.process.send_signal(signal.SIGSTOP)
        tones = Watcher(alarming.socket)
        check(wait_for(lambda: any(row[0] == "7" for row in table_rows())), "the page lists node 7 as it joins")
        alarming.process.send_signal(signal.SIGCONT)
        check(wait_for(lambda: alarming.process.poll() is not None, 120) and alarming.saw("Alerting The Sysop"),
              "node 7's door alerts the sysop and ends")
        wait_for(lambda: (tones.read(), len(tones.tones) >= 30)[1])
        notices = wait_for(lambda: events(driver, "notification"))
        check(bool(notices) and notices[0]["node"] == "7" and notices[0]["caller"].upper() == "ERIN EAGER" and notices[0]["shown"],
              "a notification names node 7 and its caller: %s" % notices)
        played = wait_for(lambda: (lambda t: t if len(t) >= len(tones.tones) else None)(events(driver, "tone")))
        check(played is not None and [(t["hertz"], t["ticks"]) for t in played] == [tuple(t) for t in tones.tones]
              and len(tones.tones) == 30 and all(t["played"] and t["audio"] == "running" for t in played),
              "the page plays the door's %d tones at its frequencies and lengths" % len(tones.tones))
        flashing = [e for e in events(driver, "table") if "7" in e["alarming"]]
        check(bool(flashing) and all(e["animation"] == "flash" for e in flashing), "node 7's row flashes while it alarms")
        check(driver.find_element(By.ID, "alarm-mark").is_displayed(), "the alarm stays marked until seen")
        driver.find_element(By.ID, "alarm-seen").click()
        check(not driver.find_element(By.ID, "alarm-mark").is_displayed(), "and goes once seen")

        # A phone's screen: 390 x 844 CSS pixels, touch. The table, the screen scaled to the
        # width and the sysop's buttons all within it, nothing to scroll sideways to.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        check(wait_for(lambda: driver.execute_script("return document.documentElement.clientWidth") == 390),
              "the page is phone-wide")
        check(wait_for(lambda: any(row[0] == "1" for row in table_rows())), "the phone's table has node 1")
        outside = phone_overflow(driver, "#room-table, #room-table tr, #room-table button.attach")
        check(not outside, "the table is within the phone's width, nothing to scroll sideways: %s" % outside)
        driver.find_element(By.CSS_SELECTOR, "#room-table tr[data-node='1'] button.attach").click()
        check(wait_for(lambda: "Anna Allen" in page_text()), "attached on the phone, node 1's screen is there")
        outside = phone_overflow(driver, "#screen, #back, .sysop-key, #phone-keys")
        check(not outside, "the screen, the sysop's buttons and the keys' field fit the phone: %s" % outside)
        width = driver.execute_script("return document.getElementById('screen').getBoundingClientRect().width")
        # 80 columns of 8 pixels scaled to the width: at 390 a cell is 4.6 CSS pixels, 14 device pixels.
        check(width >= 370, "the screen is scaled to the phone's width (%.0f of 390 CSS pixels)" % width)
        driver.find_element(By.CSS_SELECTOR, ".sysop-key[title='Alt-C']").click()
        check(wait_for(lambda: doors[0].saw("Sysop Chat Mode Entered")), "the phone's Chat button starts node 1's chat")
        check(wait_for(doors[0].asleep), "the chat waits for keys")
        driver.find_element(By.ID, "phone-keys").send_keys("from a phone")
        check(wait_for(lambda: doors[0].saw("from a phone")), "what is typed in the phone's field reaches the caller")
    finally:
        if driver is not None:
            driver.quit()
        end_room(sysop, doors, top)
    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)


main()
