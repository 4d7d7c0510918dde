#!/usr/bin/env python3
"""scripts/pgtemp.py, the Python tests' throw-away PostgreSQL, spoken to with
psql: over its socket and 127.0.0.1, across a restart, gone after close;
and run as a program until SIGTERM."""
import os
import signal
import subprocess
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import pgtemp  # noqa: E402


def psql(url, sql):
    """psql's status and its answer (or error) for one statement."""
    run = subprocess.run([os.path.join(pgtemp.bin_dir(), "psql"), "-X", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                          url, "-c", sql], capture_output=True, text=True, timeout=30)
    return run.returncode, (run.stdout if run.returncode == 0 else run.stderr).strip()


def process_exists(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


class PostgresClusterTest(unittest.TestCase):
    def setUp(self):
        # Missing PostgreSQL fails the test: it is installed wherever the tests run.
        self.assertTrue(pgtemp.available(), pgtemp.why())

    def test_rows_outlive_a_restart_and_nothing_is_left_after_close(self):
        with pgtemp.PostgresCluster(tcp=True) as pg:
            self.assertEqual(psql(pg.url, "CREATE TABLE games AS SELECT 'Zoë'::text AS name"), (0, "SELECT 1"))
            self.assertEqual(psql(pg.tcp_url, "SELECT host(inet_server_addr()) || ' ' || name || ' ' || "
                                              "current_setting('server_encoding') FROM games"),
                             (0, "127.0.0.1 Zoë UTF8"))
            pg.restart()
            self.assertTrue(pg.running)
            self.assertEqual(psql(pg.url, "SELECT name FROM games"), (0, "Zoë"))
            pg.stop()
            self.assertFalse(pg.running)
            self.assertNotEqual(psql(pg.url, "SELECT 1")[0], 0)
            pg.start()
            self.assertEqual(psql(pg.url, "SELECT count(*) FROM games"), (0, "1"))
            folder, pid = pg.folder, pg.pid
        self.assertFalse(os.path.exists(folder))
        self.assertFalse(process_exists(pid))

    def test_socket_only_unless_asked(self):
        with pgtemp.PostgresCluster() as pg:
            self.assertIsNone(pg.tcp_url)
            self.assertEqual(psql(pg.url, "SHOW listen_addresses"), (0, ""))

    def test_as_a_program_it_prints_its_urls_and_ends_on_sigterm(self):
        proc = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "pgtemp.py"), "--tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            urls = [proc.stdout.readline().strip(), proc.stdout.readline().strip()]
            self.assertTrue(urls[1].startswith("postgresql://readsprint@127.0.0.1:"), urls)
            for url in urls:
                self.assertEqual(psql(url, "SELECT current_database()"), (0, "readsprint"))
            folder = urls[0].split("host=")[1].split("&")[0]
            self.assertTrue(os.path.isdir(folder))
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=30), 0, proc.stderr.read())
            self.assertFalse(os.path.exists(folder))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main()
