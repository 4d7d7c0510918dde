#!/usr/bin/python3
"""The web page in a class, end to end: the real readsprint-server on
127.0.0.1 serves the page built with emscripten, and two browsers (two
Chromium profiles: two devices) play into one class. One joins through the
class's address /c/CODE, the other types the code into the page's form
(after a wrong one, whose line from the server the page shows as text).
Both games reach the class's log and both scores its table. The server is
stopped during the second device's game: the game finished while it is
down waits in the browser, the page's line says so, and once the server is
back the game arrives in the log, once; a score that waits survives the
browser's end and arrives when the page is opened again. A device that
joined once plays into the class at the next visit to / without a
question; "Change class" forgets the code. Waits are generous and nothing
here measures time."""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Chromium  # noqa: E402

MENU = "CHOOSE ACTION BY PRESSING A NUMBER"
PLAY_AGAIN = "CHOOSE WHAT YOU WANT TO DO NOW..."
STATUS = "document.getElementById('status').textContent"
ASKING = "document.getElementById('ask').style.display === 'flex'"
BAR_CLASS = "document.getElementById('in-class').hidden ? '' : document.getElementById('class-name').textContent"
CODE_KEPT = "localStorage.getItem('readsprint-class-code')"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def screen(page):
    return (page.evaluate("Module.rsScreenText || ''") or "").split("\n")


def wait_text(page, text, timeout=60):
    page.wait_for("(Module.rsScreenText || '').includes(%r)" % text, timeout, what=repr(text))


def space(page):
    page.key(" ", "Space", text=" ", vk=32)


class Server:
    """readsprint-server serving `site` on 127.0.0.1 (a free port, or `port`)
    with the data folder `data`."""

    def __init__(self, binary, data, site, port=0):
        self.out = os.path.join(data, "server-%d.out" % time.monotonic_ns())
        with open(self.out, "wb") as out:
            self.process = subprocess.Popen(
                [binary, "--listen", "127.0.0.1:%d" % port, "--data", data, "--site", site],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        while True:
            found = re.search(r"serving (http://127\.0\.0\.1:(\d+))/", open(self.out).read())
            if found:
                self.url = found.group(1) + "/"
                self.port = int(found.group(2))
                return
            check(self.process.poll() is None, "the server ended: " + open(self.out).read())
            check(time.time() < deadline, "the server did not start")
            time.sleep(0.1)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def command(binary, data, *more):
    run = subprocess.run([binary, "--data", data] + list(more), capture_output=True, timeout=60)
    check(run.returncode == 0, "readsprint-server %s: %s" % (" ".join(more), run.stderr.decode(errors="replace")))
    return run.stdout.decode("latin-1")


def get(url):
    with urllib.request.urlopen(url, timeout=10) as response:
        return response.read().decode("latin-1")


def row(lines, r):
    """The 36 characters inside the frame on screen row `r` (counted from 1)."""
    line = lines[r - 1] if r - 1 < len(lines) else ""
    return line.ljust(40)[2:38]


def play_to_the_end(page, seconds=400):
    """From the first sentence of a game to the play-again menu, every
    answer right: each sentence read while it shows and found in its box."""
    read = None
    asked, given, given_at = None, None, 0.0
    deadline = time.time() + seconds
    while True:
        check(time.time() < deadline, "the game did not reach its end: %r" % screen(page))
        lines = screen(page)
        text = "\n".join(lines)
        if PLAY_AGAIN in text:
            return
        choices = row(lines, 9).strip() != ""
        shown, key = None, None
        if "PRESS SPACE BAR TO KEEP GOING" in text:
            if not choices and row(lines, 5).strip():
                read = (row(lines, 5), row(lines, 6))
            shown = ("answered " if choices else "reading ") + row(lines, 5) + row(lines, 6)
            key = " "
        elif choices and not row(lines, 5).strip() and "SCORE:" in text:
            boxes = [(row(lines, 9 + 3 * b), row(lines, 10 + 3 * b)) for b in range(4)]
            shown = "choices"
            key = str(boxes.index(read) + 1) if read in boxes else "1"
        if shown != asked:
            given = None
        asked = shown
        if key and (key != given or time.time() - given_at > 3):
            if key == " ":
                space(page)
            else:
                page.type_text(key)
            given, given_at = key, time.time()
        time.sleep(0.05)


def sign_in(page, name, grade="1"):
    """A new game for `name`, to its first sentence."""
    page.type_text("3")
    wait_text(page, "WHAT IS YOUR FIRST NAME?")
    page.type_text(name)
    page.enter()
    wait_text(page, "WHAT GRADE ARE YOU IN?")
    page.type_text(grade)
    wait_text(page, "SCORE:")


def leave(page):
    """Play-again choice 3: the score is offered to the table (its
    announcement until the space bar), and the program ends. What the
    announcement said."""
    page.type_text("3")
    said = ""
    deadline = time.time() + 60
    while not page.evaluate("window.readSprintFinished === true"):
        check(time.time() < deadline, "the game did not end: %r" % screen(page))
        text = "\n".join(screen(page))
        if "CONGRATULATIONS" in text:
            said = text
            space(page)
        time.sleep(0.3)
    return said


# The names of the records in the browser's store of the class's folder.
STORED_NAMES = r"""(async () => {
  const db = await new Promise((resolve, reject) => {
    const r = indexedDB.open(%s);
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
  try {
    return await new Promise((resolve, reject) => {
      const q = db.transaction(['FILE_DATA']).objectStore('FILE_DATA').getAllKeys();
      q.onsuccess = () => resolve(q.result.map(String));
      q.onerror = () => reject(q.error);
    });
  } finally {
    db.close();
  }
})()"""


def open_page(profile, url):
    page = Chromium(profile)
    page.navigate(url)
    page.wait_for("window.Module && (Module.rsScreenText || document.getElementById('ask').style.display)",
                  60, "the page's start")
    return page


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--native-build", required=True)
    parser.add_argument("--web-build", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--screenshots", help="a folder for pictures of the page in a class")
    args = parser.parse_args()

    env = dict(os.environ, RS_NATIVE_BUILD=args.native_build, RS_WEB_BUILD=args.web_build)
    subprocess.run(["bash", os.path.join(args.source, "scripts", "web-build.sh")], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    site = os.path.join(args.web_build, "site")
    scratch = tempfile.mkdtemp(prefix="rs-class-page-test-")
    data = os.path.join(scratch, "data")
    os.mkdir(data)
    made = command(args.server, data, "--new-class", "4B")
    code = re.search(r"Class code: ([0-9A-Z]{8})", made).group(1)
    folder = "/classes/" + code

    def picture(page, name):
        if args.screenshots:
            os.makedirs(args.screenshots, exist_ok=True)
            page.screenshot(os.path.join(args.screenshots, name))

    def log_count(name):
        return command(args.server, data, "--log", code).count("," + name + ",")

    server = Server(args.server, data, site)
    pages = []
    try:
        check(json.loads(get(server.url + "api/server"))["program"] == "readsprint-server", "not a class server")

        # The first device joins through the class's address: no question.
        ann = open_page(os.path.join(scratch, "ann"), server.url + "c/" + code)
        pages.append(ann)
        wait_text(ann, MENU)
        check(not ann.evaluate(ASKING), "the page asked for the code given in its address")
        check(ann.evaluate(BAR_CLASS) == "Class 4B", "the bar does not name the class: %r" % ann.evaluate(BAR_CLASS))
        check(ann.evaluate(CODE_KEPT) == code, "the code is not remembered")
        check(ann.evaluate("FS.cwd()") == folder, "the game does not play in the class's folder")
        check(not ann.evaluate("FS.analyzePath('/play').exists"), "the page's own play folder is used in a class")
        sign_in(ann, "ANN")
        picture(ann, "class-game.png")
        play_to_the_end(ann)
        check(log_count("ANN") == 1, "Ann's game is not in the class's log once")
        said = leave(ann)
        check("ANN" in said and "KEPT FOR LATER" not in said, "Ann's score was not entered: %r" % said)
        check(ann.evaluate(STATUS) == "", "a status line: %r" % ann.evaluate(STATUS))
        ann.close()
        pages.remove(ann)

        # The second device opens the server's page: the code is asked for.
        # A wrong code gets the server's line, as text; the right one typed
        # as a teacher may write it.
        ben = open_page(os.path.join(scratch, "ben"), server.url)
        pages.append(ben)
        ben.wait_for(ASKING, 30, "the question for the code")
        check(ben.evaluate("document.activeElement.id") == "code", "the code's field has no focus")
        ben.type_text("ZZZZZZZZ")
        ben.enter()
        ben.wait_for("document.getElementById('ask-why').textContent", 30, "the wrong code's line")
        why = ben.evaluate("[document.getElementById('ask-why').textContent,"
                           " document.getElementById('ask-why').children.length]")
        check(why == ["No class has this code.", 0], "the wrong code's line: %r" % why)
        check(ben.evaluate(CODE_KEPT) is None and ben.evaluate("!window.FS"), "a wrong code started the game")
        picture(ben, "class-code-asked.png")
        ben.evaluate("document.getElementById('code').value = ''")
        ben.type_text(code[:4].lower() + "-" + code[4:].lower())
        ben.enter()
        wait_text(ben, MENU)
        check(not ben.evaluate(ASKING), "the form stays over the game")
        check(ben.evaluate(CODE_KEPT) == code, "the typed code is not remembered as the server reads it")
        check(ben.evaluate(BAR_CLASS) == "Class 4B", "the bar does not name the class")

        # The server stops during Ben's game: the finished game waits in
        # the browser, and the page's line says so.
        sign_in(ben, "BEN")
        port = server.port
        server.stop()
        play_to_the_end(ben)
        ben.wait_for(STATUS + ".includes('wait')", 30, "the line on the waiting game")
        picture(ben, "class-game-waits.png")
        line = ben.evaluate(STATUS)
        check(line == "The class server cannot be reached: 1 game waits on this computer and is sent when it is back.",
              "the line while the game waits: %r" % line)
        check(ben.evaluate("document.getElementById('status').offsetHeight > 0"), "the status line is not shown")
        stored = ben.evaluate(STORED_NAMES % json.dumps(folder), await_promise=True)
        check(any(n.startswith(folder + "/GAME-") for n in stored), "the waiting game is not in IndexedDB: %r" % stored)

        # The server is back: the page sends the game while it waits at the
        # play-again menu, once, and the line goes.
        server = Server(args.server, data, site, port)
        ben.wait_for(STATUS + " === ''", 90, "the line gone once the game was sent")
        check(log_count("BEN") == 1, "Ben's game is not in the log once")
        stored = ben.evaluate(STORED_NAMES % json.dumps(folder), await_promise=True)
        check(not any("/GAME-" in n for n in stored), "the sent game is still kept: %r" % stored)

        # Down again when Ben leaves: his score waits, in the browser,
        # through the browser's end, and reaches the table when the page is
        # opened again (at /: the class is remembered).
        server.stop()
        said = leave(ben)
        check("KEPT FOR LATER" in said, "Ben's score was not kept for later: %r" % said)
        ben.wait_for(STATUS + ".includes('score')", 30, "the line on the waiting score")
        line = ben.evaluate(STATUS)
        check(line == "The class server cannot be reached: 1 score waits on this computer and is sent when it is back.",
              "the line while the score waits: %r" % line)
        ben.close()
        pages.remove(ben)
        server = Server(args.server, data, site, port)
        ben = open_page(os.path.join(scratch, "ben"), server.url)
        pages.append(ben)
        wait_text(ben, MENU)
        check(not ben.evaluate(ASKING), "the page asked again for a remembered class")
        check(ben.evaluate(STATUS) == "", "a line after the score was sent: %r" % ben.evaluate(STATUS))
        table = get(server.url + "api/class/%s/file/HIGH.DAT" % code)
        check(table.count("ANN\r\n") == 1 and table.count("BEN\r\n") == 1,
              "the class's table does not hold both scores once: %r" % table.split("\r\n")[:10])
        check(log_count("ANN") == 1 and log_count("BEN") == 1, "a game doubled in the log")

        # "Change class" forgets the code: the page asks again.
        ben.evaluate("document.getElementById('change-class').click()")
        ben.wait_for(ASKING, 30, "the question after Change class")
        check(ben.evaluate(CODE_KEPT) is None, "the code is still remembered")
        check(ben.evaluate("location.pathname") == "/", "Change class left the page elsewhere")
    finally:
        for page in pages:
            page.close()
        server.stop()
        for page in pages:
            page.remove_profile()
        shutil.rmtree(scratch, ignore_errors=True)
    print("class page test passed")


if __name__ == "__main__":
    main()
