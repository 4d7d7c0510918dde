"""Headless Chromium driven through the DevTools protocol (Debian's
python3-websocket), and the site served on 127.0.0.1, for the web page's
test and benchmark. Nothing here uses the network beyond 127.0.0.1."""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

import websocket


class Site:
    """build-web/site served on 127.0.0.1 at a free port."""

    def __init__(self, folder):
        handler = functools.partial(Quiet, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class Page:
    """One page (tab) of the browser, driven through its DevTools socket."""

    def connect(self, socket_url):
        self.ws = websocket.create_connection(socket_url, timeout=120, suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.call("Page.enable")
        self.call("Runtime.enable")

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == my_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise RuntimeError("page script failed: %s" % json.dumps(result["exceptionDetails"])[:500])
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60, what=None):
        """Waits (generously) until `expression` is truthy in the page."""
        deadline = time.time() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except RuntimeError:  # the page is still loading
                value = None
            if value:
                return value
            if time.time() > deadline:
                raise AssertionError("timed out waiting for " + (what or expression))
            time.sleep(0.1)

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def key(self, key, code=None, text=None, modifiers=0, vk=0):
        """A key press as the keyboard gives it (modifiers: 1 Alt, 2 Ctrl, 4 Shift)."""
        down = {"type": "keyDown", "key": key, "code": code or key,
                "modifiers": modifiers, "windowsVirtualKeyCode": vk}
        if text is not None:
            down["text"] = text
            down["unmodifiedText"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code or key,
                  modifiers=modifiers, windowsVirtualKeyCode=vk)

    def type_text(self, text):
        for ch in text:
            code = ("Key" + ch.upper()) if ch.isalpha() else ("Digit" + ch) if ch.isdigit() else ""
            self.key(ch, code, text=ch, vk=ord(ch.upper()))

    def enter(self):
        self.key("Enter", "Enter", text="\r", vk=13)

    def bring_to_front(self):
        self.call("Page.bringToFront")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


class Tab(Page):
    """Another tab of a Chromium, opened at `url` in front of the others."""

    def __init__(self, browser, url):
        self.browser = browser
        self.target = browser.call("Target.createTarget", url=url)["targetId"]
        self.connect("ws://127.0.0.1:%s/devtools/page/%s" % (browser.port, self.target))

    def close(self):
        try:
            self.ws.close()
        finally:
            self.browser.call("Target.closeTarget", targetId=self.target)


class Chromium(Page):
    """One headless Chromium with the profile `profile` (made when None).
    With `sound_at_once` false it holds a page's sound back until the first
    key or click, as browsers do by default."""

    def __init__(self, profile=None, sound_at_once=True):
        self.own_profile = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="rs-chromium-")
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        args = ["chromium", "--headless=new", "--remote-debugging-port=0",
                "--user-data-dir=" + self.profile, "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--autoplay-policy=" + ("no-user-gesture-required" if sound_at_once
                                         else "document-user-activation-required"),
                "--window-size=1300,900",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while not os.path.exists(port_file) or len(open(port_file).read().split()) < 2:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("Chromium did not start")
            time.sleep(0.1)
        port = open(port_file).read().split()[0]
        deadline = time.time() + 30
        while True:
            try:
                targets = json.loads(urlopen("http://127.0.0.1:%s/json/list" % port))
                page = [t for t in targets if t["type"] == "page"][0]
                break
            except Exception:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)
        self.port = port
        self.connect(page["webSocketDebuggerUrl"])

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.ws.close()
        except Exception:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def remove_profile(self):
        if self.own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)


def urlopen(url):
    import urllib.request
    with urllib.request.urlopen(url, timeout=10) as response:
        return response.read().decode()
