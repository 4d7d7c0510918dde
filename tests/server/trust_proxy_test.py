#!/usr/bin/python3
"""The brake on wrong class codes behind a proxy: the real readsprint-server
on 127.0.0.1, asked as nginx asks it, with the client's address appended to
X-Forwarded-For. With --trust-proxy each client is braked on its own (the
header's last entry counts: what the proxy appended, not what a client
wrote before it); without it the header is nothing to the server and every
client behind the proxy shares one brake. A right code always works.

    trust_proxy_test.py --server readsprint-server"""
import argparse
import http.client
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WRONG = "ZZZZZZZZ"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Server:
    def __init__(self, binary, data, more):
        self.out = os.path.join(data, "server-%d.out" % time.monotonic_ns())
        with open(self.out, "wb") as f:
            self.process = subprocess.Popen([binary, "--listen", "127.0.0.1:0", "--data", data] + more,
                                            stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while True:
            found = re.search(r"serving http://127\.0\.0\.1:(\d+)/", open(self.out).read())
            if found:
                self.port = int(found.group(1))
                return
            check(self.process.poll() is None, "the server ended: " + open(self.out).read())
            check(time.monotonic() < deadline, "the server did not start")
            time.sleep(0.05)

    def status(self, code, forwarded=()):
        """GET /api/class/CODE with an X-Forwarded-For header for each of
        `forwarded`."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.putrequest("GET", "/api/class/" + code)
            for value in forwarded:
                connection.putheader("X-Forwarded-For", value)
            connection.endheaders()
            answer = connection.getresponse()
            answer.read()
            return answer.status
        finally:
            connection.close()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    binary = parser.parse_args().server
    scratch = tempfile.mkdtemp(prefix="rs-trust-proxy-")
    server = None
    try:
        made = subprocess.run([binary, "--data", scratch, "--new-class", "4T"], capture_output=True, text=True,
                              timeout=60)
        check(made.returncode == 0, made.stderr)
        code = re.search(r"Class code: (\w+)", made.stdout).group(1)

        server = Server(binary, scratch, ["--trust-proxy"])
        for _ in range(5):
            check(server.status(WRONG, ["10.0.0.1"]) == 404, "a first wrong code")
        # (headers sent, the answer): the last entry of the last header is
        # the client; anything else in them is not.
        cases = [
            (["10.0.0.1"], 429),
            (["10.0.0.2"], 404),
            (["192.0.2.7, 10.0.0.1"], 429),
            (["10.0.0.1, 10.0.0.3"], 404),
            (["10.0.0.1,10.0.0.1 , 10.0.0.4 "], 404),
            (["10.0.0.4", "10.0.0.1"], 429),
            (["10.0.0.1", "10.0.0.5"], 404),
            (["2001:db8::1"], 404),
            ([code], 404),  # not an address: the connection's, 127.0.0.1, not braked yet
            ([], 404),
        ]
        for forwarded, expected in cases:
            got = server.status(WRONG, forwarded)
            check(got == expected, "X-Forwarded-For %r: %d, not %d" % (forwarded, got, expected))
        check(server.status(code, ["10.0.0.1"]) == 200, "a right code from a braked client")
        server.stop()

        # Without the option, the header is not looked at: every client
        # behind the proxy is 127.0.0.1, one brake for all.
        server = Server(binary, scratch, [])
        for i in range(5):
            check(server.status(WRONG, ["10.0.1.%d" % i]) == 404, "a first wrong code")
        check(server.status(WRONG, ["10.0.1.99"]) == 429, "another client behind the proxy was not braked")
        check(server.status(code, ["10.0.1.99"]) == 200, "a right code while braked")
        server.stop()
        server = None

        refused = subprocess.run([binary, "--data", scratch, "--classes", "--trust-proxy"], capture_output=True,
                                 text=True, timeout=60)
        check(refused.returncode == 2 and refused.stderr.count("\n") == 1 and refused.stdout == "",
              "--trust-proxy with --classes: %d %r" % (refused.returncode, refused.stderr))
        print("trust proxy: passed")
        return 0
    finally:
        if server:
            server.process.kill()
            server.process.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
