#!/usr/bin/python3
"""The teachers' pages end to end in headless Chromium: the real
readsprint-server on 127.0.0.1 over a scratch database, a teacher added
with --add-teacher, a class of theirs filled with real games (the game on
the virtual clock playing through its own class client, class_device).
The teacher logs in, sees the children in the overview, opens a child's
page, removes an entry from the class's high-score table, uploads a phrase
bank with an error and reads the checker's report (nothing goes live),
uploads a good one and sees the next game use it, and logs out (the pages
then ask for the login again). Waits are generous and nothing here
measures time."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Chromium  # noqa: E402
from class_page_test import Server  # noqa: E402

TEACHER = "Ms Rivera"
PASSWORD = "correct horse battery"
TEXT = "document.body ? document.body.innerText : ''"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(args, stdin=None):
    done = subprocess.run(args, input=stdin, capture_output=True, timeout=120)
    check(done.returncode == 0, "%s failed: %s" % (" ".join(args), done.stderr.decode(errors="replace")))
    return done.stdout.decode(errors="replace")


def status_of(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as answer:
            return answer.status
    except urllib.error.HTTPError as e:
        return e.code


class Teacher:
    """The teacher's browser."""

    def __init__(self, base, shots):
        self.base = base
        self.shots = shots
        self.browser = Chromium()

    def close(self):
        self.browser.close()
        self.browser.remove_profile()

    def go(self, path):
        self.browser.navigate(self.base + path)
        self.settle()

    def settle(self):
        self.browser.wait_for("document.readyState === 'complete'", 30, what="the page to load")

    def text(self):
        return self.browser.evaluate(TEXT) or ""

    def status(self):
        """The HTTP status of the page shown (from the browser's own record)."""
        return self.browser.evaluate(
            "performance.getEntriesByType('navigation')[0].responseStatus")

    def submit(self, form_selector, fields=None, button=None):
        """Fills `fields` of the form and presses its (first or named) button,
        then waits for the next page."""
        marker = "rs-%d" % time.monotonic_ns()
        self.browser.evaluate("document.documentElement.dataset.before = %r" % marker)
        fill = ""
        for name, value in (fields or {}).items():
            fill += "f.querySelector('[name=%s]').value = %r;" % (name, value)
        found = self.browser.evaluate(
            "(() => { const f = document.querySelector(%r); if (!f) return false; %s"
            " const b = %s; b.click(); return true; })()"
            % (form_selector, fill,
               ("f.querySelector(%r)" % button) if button else
               "f.querySelector('button, input[type=submit]')"))
        check(found, "no form %s on %s" % (form_selector, self.text()[:400]))
        self.browser.wait_for("document.documentElement.dataset.before !== %r && document.readyState === 'complete'"
                              % marker, 60, what="the page after " + form_selector)

    def upload(self, files):
        """Puts `files` into the content page's file field and sends the form."""
        document = self.browser.call("DOM.getDocument")["root"]["nodeId"]
        field = self.browser.call("DOM.querySelector", nodeId=document,
                                  selector="form[enctype='multipart/form-data'] input[type=file]")["nodeId"]
        check(field, "no file field on the content page")
        self.browser.call("DOM.setFileInputFiles", nodeId=field, files=files)
        self.submit("form[enctype='multipart/form-data']")

    def shot(self, name):
        if self.shots:
            self.browser.screenshot(os.path.join(self.shots, name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--device", required=True)
    parser.add_argument("--shots", default="")
    options = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="rs-dashboard-")
    data = os.path.join(scratch, "data")
    site = os.path.join(scratch, "site")
    os.makedirs(site)
    with open(os.path.join(site, "index.html"), "w") as f:
        f.write("<!doctype html><title>Read Sprint</title>\n")
    if options.shots:
        os.makedirs(options.shots, exist_ok=True)
    server = teacher = None
    try:
        run([options.server, "--data", data, "--add-teacher", TEACHER], stdin=(PASSWORD + "\n").encode())
        made = run([options.server, "--data", data, "--new-class", "4B", "--teacher", TEACHER])
        code = re.search(r"Class code: (\w+)", made).group(1)
        server = Server(options.server, data, site)
        base = server.url.rstrip("/")
        where = "127.0.0.1:%d" % server.port

        # Real games: three children of grade 3, one who misses many.
        for name, games, wrong in (("ANN", 3, 1), ("BEN", 2, 0), ("CARA", 2, 9)):
            out = run([options.device, where, code, name, "3", str(games), str(wrong)])
            check("games: %d" % games in out and "waiting: 0" in out, "the games of %s: %s" % (name, out))

        # Nothing without a session.
        for path in ("/teacher", "/teacher/class/" + code, "/teacher/class/%s/PROGRESS.CSV" % code,
                     "/teacher/class/%s/report.html" % code, "/teacher/class/%s/table" % code):
            check(status_of(base + path) in (401, 403), path + " answered without a session")

        teacher = Teacher(base, options.shots)
        teacher.go("/teacher/class/" + code)
        check(teacher.status() == 401, "the overview without a login: %s" % teacher.status())
        teacher.submit("form[action='/teacher/login']", {"name": TEACHER, "password": "wrong password"})
        check(teacher.status() == 401, "a wrong password let the teacher in")
        teacher.submit("form[action='/teacher/login']", {"name": TEACHER, "password": PASSWORD})
        text = teacher.text()
        check(teacher.status() == 200 and all(n in text for n in ("ANN", "BEN", "CARA")),
              "the overview after the login: " + text[:600])
        teacher.shot("overview.png")

        # A child's page: the chart and every game.
        href = teacher.browser.evaluate(
            "[...document.querySelectorAll('a')].find(a => a.textContent.trim() === 'CARA').getAttribute('href')")
        teacher.go(href)
        check("CARA" in teacher.text() and teacher.browser.evaluate("document.querySelectorAll('svg').length") >= 1,
              "the child's page: " + teacher.text()[:600])
        teacher.shot("child.png")

        # The class's table: one of ANN's entries removed.
        teacher.go("/teacher/class/%s/table" % code)
        names = "[...document.querySelectorAll('table.entries td.name')].filter(td => td.textContent === 'ANN').length"
        before = teacher.browser.evaluate(names)
        check(before >= 1, "ANN is not on the class's table: " + teacher.text()[:800])
        teacher.browser.evaluate(
            "document.querySelectorAll('form[action$=\"/table/remove\"]').forEach(f => {"
            " if (f.querySelector('[name=name]') && f.querySelector('[name=name]').value === 'ANN'"
            "     && !document.documentElement.dataset.marked) {"
            "   f.id = 'remove-ann'; document.documentElement.dataset.marked = 'yes'; } })")
        teacher.submit("#remove-ann")
        check(teacher.browser.evaluate(names) == before - 1, "the entry was not removed: " + teacher.text()[:800])

        # Content: a broken bank is refused with the checker's report.
        grade3 = open(os.path.join(options.source, "data", "GRADE3.DAT"), "rb").read()
        broken = os.path.join(scratch, "broken", "GRADE3.DAT")
        os.makedirs(os.path.dirname(broken))
        with open(broken, "wb") as f:
            f.write(b"\r\n".join(grade3.split(b"\r\n")[:-6]) + b"\r\n")
        teacher.go("/teacher/class/%s/content" % code)
        teacher.upload([broken])
        report = teacher.text()
        check("GRADE3.DAT" in report and re.search(r"error", report, re.I), "no report of the error: " + report[:800])
        teacher.shot("upload-report.png")
        served = urllib.request.urlopen(base + "/api/class/%s/file/GRADE3.DAT" % code, timeout=10).read()
        check(served == grade3, "a broken bank went live")

        # A good bank: grade 6's sentences for grade 3; the next game uses them.
        good = os.path.join(scratch, "good")
        os.makedirs(good)
        shutil.copy(os.path.join(options.source, "data", "GRADE6.DAT"), os.path.join(good, "GRADE3.DAT"))
        shutil.copy(os.path.join(options.source, "data", "MAST6.DAT"), os.path.join(good, "MAST3.DAT"))
        teacher.go("/teacher/class/%s/content" % code)
        teacher.upload([os.path.join(good, "GRADE3.DAT"), os.path.join(good, "MAST3.DAT")])
        check(not re.search(r"\b[1-9]\d* errors?\b", teacher.text()), "the good bank: " + teacher.text()[:800])
        grade6 = open(os.path.join(options.source, "data", "GRADE6.DAT"), "rb").read().decode("ascii")
        phrases6 = set(p for p in grade6.replace("\r", "").split("\n") if p and not p.isdigit())
        out = run([options.device, where, code, "DAN", "3", "1"])
        shown = [line[len("shown: "):] for line in out.splitlines() if line.startswith("shown: ")]
        check(shown and all(any(p in s for p in phrases6) for s in shown),
              "the game did not use the class's bank: %s" % shown[:3])

        # Logging out ends the session.
        teacher.go("/teacher")
        teacher.submit("form[action='/teacher/logout']")
        teacher.go("/teacher/class/" + code)
        check(teacher.status() == 401, "the overview after logging out: %s" % teacher.status())
        print("dashboard end to end: passed")
        return 0
    finally:
        if teacher:
            teacher.close()
        if server:
            server.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
