#!/usr/bin/env python3
"""A throw-away PostgreSQL for the tests and benchmarks.

    with PostgresCluster() as pg:            # tcp=True: also on 127.0.0.1
        subprocess.run(["psql", pg.url, "-c", "select 1"])

A fresh cluster in a scratch folder under /tmp (initdb), its server
listening on a Unix socket in that folder (and, when asked, on a free port
of 127.0.0.1), and a database `readsprint` owned by the superuser
`readsprint`, reached without a password. Leaving the `with` block (or
close()) ends the server and removes the folder.

PostgreSQL refuses to run as root: under root, initdb, postgres and createdb
run as the user nobody, who owns the folder; root reaches the socket all
the same. Every program is started through setpriv with a parent-death
signal, so a test killed before it could clean up leaves no server running.

Run as a program, it starts a cluster, prints its URLs and keeps it until
Ctrl-C or SIGTERM:  python3 scripts/pgtemp.py [--tcp]
"""

import argparse
import glob
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

USER = "readsprint"
DATABASE = "readsprint"
PROGRAMS = ("initdb", "postgres", "createdb")


class PostgresError(RuntimeError):
    """The cluster did not come up; the message ends with its log."""


def bin_dir():
    """The folder with initdb, postgres and createdb: Debian's newest
    /usr/lib/postgresql/N/bin, or else the one on PATH; None when none."""

    def has_all(folder):
        return all(os.access(os.path.join(folder, p), os.X_OK) for p in PROGRAMS)

    versions = []
    for folder in glob.glob("/usr/lib/postgresql/*/bin"):
        version = os.path.basename(os.path.dirname(folder))
        if version.isdigit() and has_all(folder):
            versions.append((int(version), folder))
    if versions:
        return max(versions)[1]
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        if folder and has_all(folder):
            return folder
    return None


def why():
    """Why no cluster can be made here, or "" when one can."""
    if bin_dir() is None:
        return ("PostgreSQL's programs initdb, postgres and createdb were found neither in "
                "/usr/lib/postgresql/*/bin nor on PATH: install the Debian package postgresql "
                "(scripts/setup.sh does)")
    if shutil.which("setpriv") is None:
        return "setpriv was not found: install the Debian package util-linux"
    return ""


def available():
    return why() == ""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PostgresCluster:
    """A running throw-away cluster (see the module's text)."""

    def __init__(self, tcp=False):
        reason = why()
        if reason:
            raise PostgresError(reason)
        self._bin = bin_dir()
        self._tcp = tcp
        self._proc = None
        self.folder = tempfile.mkdtemp(prefix="rs-pg-", dir="/tmp")
        self._as = []
        try:
            if os.geteuid() == 0:
                try:
                    nobody = pwd.getpwnam("nobody")
                    uid, gid = nobody.pw_uid, nobody.pw_gid
                except KeyError:
                    uid, gid = 65534, 65534
                os.chown(self.folder, uid, gid)
                self._as = [f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]
            self._run([os.path.join(self._bin, "initdb"), "-D", self._data, "-U", USER, "-E", "UTF8",
                       "--locale=C", "--auth=trust", "-N"], 60, "initdb")
            # The free port may be taken again before the server binds it.
            for _ in range(3):
                self.port = free_port() if tcp else 5432
                try:
                    self.start()
                    break
                except PostgresError:
                    if not tcp:
                        raise
            else:
                raise PostgresError(f"postgres found no free port of 127.0.0.1: {self._log_tail()}")
            self._run([os.path.join(self._bin, "createdb"), "-h", self.folder, "-p", str(self.port),
                       "-U", USER, DATABASE], 30, "createdb")
        except BaseException:
            self.close()
            raise

    @property
    def _data(self):
        return os.path.join(self.folder, "data")

    @property
    def url(self):
        """The database's libpq URI over the Unix socket."""
        return f"postgresql://{USER}@/{DATABASE}?host={self.folder}&port={self.port}"

    @property
    def tcp_url(self):
        """Its URI over 127.0.0.1, or None when the cluster has no TCP port."""
        return f"postgresql://{USER}@127.0.0.1:{self.port}/{DATABASE}" if self._tcp else None

    @property
    def pid(self):
        return self._proc.pid if self.running else None

    @property
    def running(self):
        return self._proc is not None and self._proc.poll() is None

    def log(self):
        """What the server and the programs before it wrote."""
        try:
            with open(os.path.join(self.folder, "log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def _log_tail(self):
        log = self.log()
        return ("..." + log[-2000:] if len(log) > 2000 else log) or "(nothing in its log)"

    def _popen(self, args):
        env = {k: v for k, v in os.environ.items() if not k.startswith("PG") and k != "LC_ALL"}
        env["LC_ALL"] = "C"
        # Its own process group: a Ctrl-C typed at the tests reaches the
        # tests, which stop the server themselves.
        with open(os.path.join(self.folder, "log"), "ab") as log:
            return subprocess.Popen(["setpriv", *self._as, "--pdeathsig", "INT", "--", *args],
                                    cwd=self.folder, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, process_group=0)

    def _run(self, args, seconds, what):
        proc = self._popen(args)
        try:
            status = proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise PostgresError(f"{what} did not end within {seconds} s: {self._log_tail()}") from None
        if status != 0:
            raise PostgresError(f"{what} failed: {self._log_tail()}")

    def _ready(self):
        try:
            with open(os.path.join(self._data, "postmaster.pid"), encoding="ascii", errors="replace") as f:
                lines = f.read().split("\n")
        except OSError:
            return False
        return len(lines) >= 8 and lines[0] == str(self._proc.pid) and lines[7].startswith("ready")

    def start(self):
        """Starts the server (again, on the same folder and port) and waits
        until it takes connections."""
        if self.running:
            return
        self._proc = self._popen([
            os.path.join(self._bin, "postgres"), "-D", self._data,
            "-c", f"port={self.port}",
            "-c", "listen_addresses=" + ("127.0.0.1" if self._tcp else ""),
            "-c", f"unix_socket_directories={self.folder}",
            "-c", "shared_buffers=32MB", "-c", "max_connections=200"])
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                self._proc.wait(timeout=0.025)
                self._proc = None
                raise PostgresError(f"postgres ended while starting: {self._log_tail()}")
            except subprocess.TimeoutExpired:
                pass
            if self._ready():
                return
        self._end(signal.SIGQUIT)
        raise PostgresError(f"postgres did not take connections within 30 s: {self._log_tail()}")

    def _end(self, sig, seconds=5):
        """Sends `sig` and waits; SIGKILL when that takes too long."""
        if self._proc is None:
            return
        try:
            self._proc.send_signal(sig)
            self._proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            self._proc.wait()
        self._proc = None

    def stop(self):
        """Fast shutdown (open connections end), immediate when that takes
        too long; waits until the server has ended."""
        if not self.running:
            self._proc = None
            return
        self._proc.send_signal(signal.SIGINT)
        try:
            self._proc.wait(timeout=15)
            self._proc = None
        except subprocess.TimeoutExpired:
            self._end(signal.SIGQUIT)

    def restart(self):
        self.stop()
        self.start()

    def close(self):
        """Ends the server at once (its data go with the folder) and removes
        the folder."""
        if self.running:
            self._end(signal.SIGQUIT)
        self._proc = None
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            if getattr(self, "folder", None):
                self.close()
        except Exception:  # the interpreter is ending
            pass


def main():
    parser = argparse.ArgumentParser(description="Starts a throw-away PostgreSQL, prints its URLs and keeps "
                                                 "it until Ctrl-C or SIGTERM.")
    parser.add_argument("--tcp", action="store_true", help="also listen on a free port of 127.0.0.1")
    options = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    # Wakes the wait below when the server ends by itself.
    signal.signal(signal.SIGCHLD, lambda *_: None)
    try:
        with PostgresCluster(tcp=options.tcp) as pg:
            print(pg.url, flush=True)
            if pg.tcp_url:
                print(pg.tcp_url, flush=True)
            print(f"pgtemp.py: running in {pg.folder}; Ctrl-C or SIGTERM ends it", file=sys.stderr, flush=True)
            while pg.running:
                signal.pause()
    except PostgresError as e:
        print(f"pgtemp.py: {e}", file=sys.stderr)
        return 1
    except (KeyboardInterrupt, SystemExit):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
