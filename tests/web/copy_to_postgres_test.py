#!/usr/bin/python3
"""A school moved from SQLite to PostgreSQL with --copy-to, end to end.

The real readsprint-server on 127.0.0.1 over a SQLite folder is filled by
scripts/class-seed.py through the devices' interface: 30 classes playing
a school year (40 weeks, each child on one school day a week), three of
them a teacher's, the others another teacher's. The teacher logs in
through the login form; the test keeps the teacher's pages of her classes
(her list of classes, each overview, every page the overview links to:
sorted overviews, every child's page, the downloads and the progress
report, the high-score tables, content and settings), PROGRESS.CSV, and
every class's --log and --missed and the --classes and --teachers lists.
The server stops; `--data DIR --copy-to URL` copies the folder into a
fresh PostgreSQL (scripts/pgtemp.py); the server starts on `--database
URL`, the teacher logs in again with the same password and every page and
list is the same, byte for byte once the session's form token is put
aside. A second --copy-to into the database, now holding classes, fails
with exit status 1 and one line, and the database is as it was. Then the
school goes on: a new teacher, a new class and new games take the ids
after the copied ones.

    copy_to_postgres_test.py --source SOURCE_DIR --server readsprint-server
        [--weeks 40] [--children 25] [--keep FOLDER]

Nothing here measures time."""
import argparse
import difflib
import html
import http.client
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from pgtemp import PostgresCluster, bin_dir  # noqa: E402

TEACHER = "Ms M\u00f6ller"
PASSWORD = "a year of reading"
OTHER = "Mr Other"
OTHER_PASSWORD = "twenty seven classes"
MINE = 3
CLASSES = 30
TODAY = "2026-12-17"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Server:
    """readsprint-server on a free port of 127.0.0.1 over `where` (the
    arguments --data DIR or --database URL)."""

    def __init__(self, binary, where, out):
        self.out = out
        with open(out, "wb") as f:
            self.process = subprocess.Popen([binary, "--listen", "127.0.0.1:0"] + where, stdin=subprocess.DEVNULL,
                                            stdout=f, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while True:
            found = re.search(r"serving http://127\.0\.0\.1:(\d+)/ \((data|database) ", self.text())
            if found:
                self.port = int(found.group(1))
                self.first_line = self.text().split("\n")[0]
                return
            check(self.process.poll() is None, "the server ended: " + self.text())
            check(time.monotonic() < deadline, "the server did not start: " + self.text())
            time.sleep(0.1)

    def text(self):
        with open(self.out, encoding="utf-8", errors="replace") as f:
            return f.read()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise AssertionError("the server did not stop on SIGTERM")
        check(self.process.returncode == 0, "the server ended with %s: %s" % (self.process.returncode, self.text()))


def run(args, stdin=None, status=0):
    done = subprocess.run(args, input=stdin, capture_output=True, timeout=300)
    check(done.returncode == status, "%s ended with %d, not %d: %s" % (
        " ".join(args), done.returncode, status, done.stderr.decode(errors="replace")))
    return done


class Teacher:
    """A teacher's browser without the browser: a cookie and GETs."""

    def __init__(self, server):
        self.connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
        self.cookie = ""

    def request(self, method, path, body=None, headers=None):
        headers = dict(headers or {})
        if self.cookie:
            headers["Cookie"] = self.cookie
        self.connection.request(method, path, body=body, headers=headers)
        answer = self.connection.getresponse()
        return answer.status, answer.getheaders(), answer.read()

    def log_in(self, name, password):
        form = urllib.parse.urlencode({"name": name, "password": password}).encode()
        status, headers, body = self.request("POST", "/teacher/login", form,
                                             {"Content-Type": "application/x-www-form-urlencoded"})
        check(status == 303, "the login answered %d: %s" % (status, body[:300]))
        cookies = [v for k, v in headers if k.lower() == "set-cookie"]
        check(len(cookies) == 1, "the login set %r" % cookies)
        self.cookie = cookies[0].split(";")[0]

    def get(self, path):
        status, headers, body = self.request("GET", path)
        check(status == 200, "GET %s answered %d: %s" % (path, status, body[:300]))
        kind = [v for k, v in headers if k.lower() == "content-type"]
        return kind, body

    def close(self):
        self.connection.close()


# The form token of the session is the one part of a page that differs
# from one login to the next.
TOKEN = re.compile(rb'(name="token" value=")[0-9a-f]+(")')


def without_token(body):
    return TOKEN.sub(rb"\1TOKEN\2", body)


def links_of(page, prefix):
    """The GET addresses under `prefix` that `page` links to, in order."""
    found = []
    for href in re.findall(rb'href="([^"]*)"', page):
        href = html.unescape(href.decode("utf-8"))
        if (href == prefix or href.startswith(prefix + "/") or href.startswith(prefix + "?")) and href not in found:
            found.append(href)
    return found


def record(server, binary, where, codes, mine, children):
    """Every page, download and list the test compares: {what: bytes}."""
    seen = {}
    teacher = Teacher(server)
    try:
        status, _, _ = teacher.request("GET", "/teacher/class/" + mine[0])
        check(status == 401, "a class's overview without a login answered %d" % status)
        teacher.log_in(TEACHER, PASSWORD)
        kind, page = teacher.get("/teacher")
        seen["/teacher"] = (kind, without_token(page))
        for code in mine:
            check(("/teacher/class/" + code).encode() in page, "the teacher's list lacks class " + code)
        for code in mine:
            prefix = "/teacher/class/" + code
            kind, overview = teacher.get(prefix)
            seen[prefix] = (kind, without_token(overview))
            rows = overview.count(b'<a href="' + prefix.encode() + b"/child?")
            check(rows >= min(20, children), "the overview of %s shows %d children" % (code, rows))
            pages = links_of(overview, prefix) + [prefix + "/PROGRESS.CSV", prefix + "/report.html",
                                                  prefix + "/table", prefix + "/content", prefix + "/settings"]
            for path in pages:
                if path not in seen:
                    kind, body = teacher.get(path)
                    seen[path] = (kind, without_token(body))
        # Another teacher's class is not hers, on either database.
        other = next(c for c in codes if c not in mine)
        status, _, _ = teacher.request("GET", "/teacher/class/" + other)
        seen["another teacher's class"] = status
    finally:
        teacher.close()
    for code in codes:
        seen["--log " + code] = run([binary] + where + ["--log", code]).stdout
        seen["--missed " + code] = run([binary] + where + ["--missed", code]).stdout
    seen["--classes"] = run([binary] + where + ["--classes"]).stdout
    seen["--teachers"] = run([binary] + where + ["--teachers"]).stdout
    return seen


def compare(before, after):
    check(sorted(before) == sorted(after), "different pages: %s" % sorted(set(before) ^ set(after)))
    for what in before:
        if before[what] != after[what]:
            a, b = before[what], after[what]
            if isinstance(a, tuple):
                a, b = a[1], b[1]
            if isinstance(a, bytes):
                at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
                raise AssertionError("%s differs after the move at byte %d of %d/%d:\n  %r\n  %r" % (
                    what, at, len(a), len(b), a[max(0, at - 80):at + 80], b[max(0, at - 80):at + 80]))
            raise AssertionError("%s differs after the move: %r / %r" % (what, before[what], after[what]))


def dump(url):
    """Every row of the database, as pg_dump writes them (without the
    random key it makes for each dump: \\restrict KEY)."""
    done = run([os.path.join(bin_dir(), "pg_dump"), "--data-only", "--no-owner", url])
    return re.sub(rb"(?m)^\\(un)?restrict .*$", b"", done.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--weeks", type=int, default=40)
    parser.add_argument("--children", type=int, default=25)
    parser.add_argument("--keep", default="", help="a folder to keep the pages of both databases in")
    options = parser.parse_args()
    binary = options.server
    scratch = tempfile.mkdtemp(prefix="rs-copy-to-")
    data = os.path.join(scratch, "data")
    server = None
    try:
        sqlite = ["--data", data]
        server = Server(binary, sqlite, os.path.join(scratch, "sqlite.out"))
        seed = [sys.executable, os.path.join(options.source, "scripts", "class-seed.py"), "--server", server.url,
                "--data", data, "--binary", binary, "--children", str(options.children),
                "--weeks", str(options.weeks), "--days-per-week", "1", "--today", TODAY, "--parallel", "4"]
        codes, mine, games = [], [], 0
        for teacher, password, count, name, number in ((TEACHER, PASSWORD, MINE, "4", 1),
                                                      (OTHER, OTHER_PASSWORD, CLASSES - MINE, "Class", 2)):
            seeded = run(seed + ["--teacher", teacher, "--password", password, "--classes", str(count),
                                 "--class-name", name, "--seed", str(number)])
            lines = seeded.stdout.decode().split("\n")[:-1]
            check(len(lines) == count, "class-seed.py made %d classes: %s" % (len(lines), lines))
            codes += [line.split()[0] for line in lines]
            games += sum(int(line.split()[-1]) for line in lines)
            if teacher == TEACHER:
                mine = codes[:]
        print("seeded %d classes with %d games" % (len(codes), games), flush=True)

        # The pages on SQLite, kept; the day is noted, since the overview
        # counts the days since each child played.
        day = time.strftime("%Y-%m-%d")
        before = record(server, binary, sqlite, codes, mine, options.children)
        server.stop()
        server = None

        with PostgresCluster() as pg:
            copied = run([binary, "--data", data, "--copy-to", pg.url])
            check(copied.stdout.decode() == "Copied %d classes, 2 teachers and %d games into %s\n" % (
                CLASSES, games, pg.url), "--copy-to said %r" % copied.stdout)
            check(copied.stderr == b"", "--copy-to wrote %r" % copied.stderr)

            postgres = ["--database", pg.url]
            server = Server(binary, postgres, os.path.join(scratch, "postgres.out"))
            check(server.first_line.endswith("(database %s)" % pg.url), "the first line: " + server.first_line)
            after = record(server, binary, postgres, codes, mine, options.children)
            if time.strftime("%Y-%m-%d") != day:
                # Midnight passed: the SQLite pages are made again, for the
                # same day as the PostgreSQL ones.
                again = Server(binary, sqlite, os.path.join(scratch, "sqlite-again.out"))
                try:
                    before = record(again, binary, sqlite, codes, mine, options.children)
                finally:
                    again.stop()
            if options.keep:
                for name, seen in (("sqlite", before), ("postgresql", after)):
                    folder = os.path.join(options.keep, name)
                    os.makedirs(folder, exist_ok=True)
                    for what, value in seen.items():
                        body = value[1] if isinstance(value, tuple) else value
                        file = re.sub(r"[^A-Za-z0-9.-]+", "_", what).strip("_") or "teacher"
                        with open(os.path.join(folder, file), "wb") as f:
                            f.write(body if isinstance(body, bytes) else str(body).encode())
            check(after["another teacher's class"] == 403, "another teacher's class: %s" % after)
            compare(before, after)
            print("%d pages, downloads and lists the same on both databases" % len(before), flush=True)

            # A second copy into the database, which holds classes now:
            # refused in one line, nothing changed. Once from the same
            # folder, once from another folder of one new class.
            small = os.path.join(scratch, "small")
            run([binary, "--data", small, "--add-teacher", "Mr Small"], stdin=b"a small school\n")
            run([binary, "--data", small, "--new-class", "1A", "--teacher", "Mr Small"])
            rows = dump(pg.url)
            for folder in (data, small):
                refused = run([binary, "--data", folder, "--copy-to", pg.url], status=1)
                check(refused.stdout == b"", "a refused copy wrote %r" % refused.stdout)
                check(refused.stderr.decode() == "readsprint-server: %s holds classes or teachers already: copy into "
                      "an empty database\n" % pg.url, "a refused copy said %r" % refused.stderr)
            now = dump(pg.url)
            check(now == rows, "a refused copy changed the database:\n" + "\n".join(difflib.unified_diff(
                rows.decode(errors="replace").split("\n"), now.decode(errors="replace").split("\n"), lineterm="",
                n=1))[:3000])
            teacher = Teacher(server)
            try:
                teacher.log_in(TEACHER, PASSWORD)
                check(without_token(teacher.get("/teacher")[1]) == before["/teacher"][1],
                      "the teacher's classes after the refused copies")
                status, _, _ = teacher.request("GET", "/teacher/class/" + mine[0])
                check(status == 200, "an overview after the refused copies answered %d" % status)
            finally:
                teacher.close()
            listed = run([binary, "--database", pg.url, "--teachers"]).stdout
            check(b"Mr Small" not in listed, "the refused copy's teacher is there: %r" % listed)

            # The school goes on: a new teacher, a new class and a game
            # take the ids after the copied ones.
            run([binary, "--database", pg.url, "--add-teacher", "Ms New"], stdin=b"after the move\n")
            made = run([binary, "--database", pg.url, "--new-class", "5C", "--teacher", "Ms New"]).stdout.decode()
            new = re.search(r"Class code: (\w+)", made).group(1)
            gmtoff = time.localtime().tm_gmtoff
            line = "%sT10:00:00%s%02d:%02d,Newcomer,3,15,12,80.0,60,70,65,2000\r\n" % (
                TODAY, "-" if gmtoff < 0 else "+", abs(gmtoff) // 3600, abs(gmtoff) % 3600 // 60)
            for code in (new, mine[0]):
                connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
                connection.request("POST", "/api/class/%s/log" % code, body=line.encode(),
                                   headers={"X-Game-Id": "after-the-move", "Content-Type": "text/csv; charset=utf-8"})
                answer = connection.getresponse()
                check(answer.status in (200, 201), "a game after the move: %d %s" % (answer.status, answer.read()))
                connection.close()
                log = run([binary, "--database", pg.url, "--log", code]).stdout
                kept = before["--log " + code] if code in codes else log[:log.index(b"\r\n") + 2]
                check(log == kept + line.encode(), "the log of %s after a game: %r" % (code, log[-300:]))
            server.stop()
            server = None
        print("copy-to: passed")
        return 0
    finally:
        if server:
            server.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
