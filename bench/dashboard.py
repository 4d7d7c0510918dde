#!/usr/bin/python3
"""The class overview of the teachers' pages, measured (run by hand, after a build):

    /usr/bin/python3 bench/dashboard.py [--build build] [--requests 20] [--big-classes 40]

Starts the real readsprint-server on 127.0.0.1 over a scratch data folder,
fills it through the devices' interface with scripts/class-seed.py, logs a
teacher in and times GET /teacher/class/CODE (the overview), each request
on a connection of its own as a browser's click would be:
- a class of 30 children with about 6,000 games, alone on the server;
- the same class while the server holds 40 classes and about 200,000 games.
Each figure as min / median / max of the requests, in milliseconds; the
target is at most 100 ms."""
import argparse
import http.client
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = os.path.join(HERE, "..", "scripts", "class-seed.py")
TEACHER, PASSWORD = "Ms Bench", "bench-password-2026"


def spread(values):
    return "%.1f / %.1f / %.1f ms" % (min(values), statistics.median(values), max(values))


class Server:
    def __init__(self, binary, data):
        self.process = subprocess.Popen([binary, "--listen", "127.0.0.1:0", "--data", data], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"serving http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.stop()
            raise RuntimeError("the server did not start: %r" % line)
        self.port = int(match.group(1))
        self.address = "http://127.0.0.1:%d" % self.port

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def seed(server, binary, data, classes, children, weeks, per_day, first_seed, name):
    out = subprocess.run([sys.executable, SEED, "--server", server.address, "--data", data, "--binary", binary,
                          "--teacher", TEACHER, "--password", PASSWORD, "--classes", str(classes),
                          "--children", str(children), "--weeks", str(weeks), "--games-per-day", str(per_day),
                          "--seed", str(first_seed), "--class-name", name, "--parallel", "8"],
                         check=True, capture_output=True, text=True, timeout=3600).stdout
    return [line.split("  ") for line in out.splitlines() if line.strip()]


def log_in(server):
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
    body = urllib.parse.urlencode({"name": TEACHER, "password": PASSWORD, "next": "/teacher"})
    connection.request("POST", "/teacher/login", body=body,
                       headers={"Content-Type": "application/x-www-form-urlencoded"})
    response = connection.getresponse()
    response.read()
    connection.close()
    cookie = response.getheader("Set-Cookie") or ""
    match = re.search(r"rs_session=([^;]+)", cookie)
    if response.status != 303 or not match:
        raise RuntimeError("login: %d %s" % (response.status, cookie))
    return "rs_session=" + match.group(1)


def time_overview(server, cookie, code, requests):
    times = []
    for _ in range(requests):
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
        start = time.perf_counter()
        connection.request("GET", "/teacher/class/%s" % code, headers={"Cookie": cookie})
        response = connection.getresponse()
        body = response.read()
        times.append((time.perf_counter() - start) * 1000)
        connection.close()
        if response.status != 200 or b"Grade " not in body:
            raise RuntimeError("GET /teacher/class/%s: %d" % (code, response.status))
    return times, len(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--requests", type=int, default=20)
    parser.add_argument("--big-classes", type=int, default=40)
    args = parser.parse_args()
    binary = os.path.join(args.build, "readsprint-server")
    work = tempfile.mkdtemp(prefix="rs-dashboard-bench-")
    server = None
    try:
        server = Server(binary, work)
        # 30 children, 24 weeks of school days, two games a day: about 6,000 games.
        started = time.time()
        [(code, name, games)] = seed(server, binary, work, 1, 30, 24, 2, 1, "Bench class")
        print("a class of 30 children, %s games (seeded in %.0f s)" % (games, time.time() - started))
        cookie = log_in(server)
        times, size = time_overview(server, cookie, code, args.requests)
        print("  overview: %s (%d requests, page %.0f kB)" % (spread(times), len(times), size / 1000))
        sys.stdout.flush()

        # 39 more classes of about 5,000 games each.
        started = time.time()
        more = seed(server, binary, work, args.big_classes - 1, 30, 20, 2, 2, "Other class")
        total = int(games) + sum(int(g) for _, _, g in more)
        print("the server holds %d classes, %d games (seeded in %.0f s)" %
              (len(more) + 1, total, time.time() - started))
        times, size = time_overview(server, cookie, code, args.requests)
        print("  overview of the first class: %s" % spread(times))
    finally:
        if server is not None:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    start = time.time()
    main()
    print("(%.0f s in all)" % (time.time() - start))
