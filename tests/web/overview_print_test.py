#!/usr/bin/python3
"""The class overview of 30 children in headless Chromium: printed to PDF on
A4 it takes one page, and on a phone 375 px wide the page itself does not
scroll sideways (the table scrolls inside its box). The real
readsprint-server on 127.0.0.1 over a scratch database, filled through the
devices' interface by scripts/class-seed.py; the teacher logs in through the
login form. Nothing here measures time.

    overview_print_test.py --source SOURCE_DIR --server readsprint-server [--keep FOLDER]"""
import argparse
import base64
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Chromium  # noqa: E402

TEACHER = "Ms Print"
PASSWORD = "a page for every class"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def pages_of(pdf):
    return len(re.findall(rb"/Type\s*/Page[^s]", pdf))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--keep", default="", help="a folder for the PDF and the phone's screenshot")
    options = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="rs-overview-print-")
    data = os.path.join(scratch, "data")
    os.makedirs(data)
    server = browser = None
    try:
        out_path = os.path.join(scratch, "server.out")
        with open(out_path, "wb") as out:
            server = subprocess.Popen([options.server, "--listen", "127.0.0.1:0", "--data", data],
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        while not re.search(r"serving http://127\.0\.0\.1:\d+/", open(out_path).read()):
            check(server.poll() is None and time.time() < deadline, "the server did not start")
            time.sleep(0.1)
        url = re.search(r"serving (http://127\.0\.0\.1:\d+)/", open(out_path).read()).group(1)

        seeded = subprocess.run(
            [sys.executable, os.path.join(options.source, "scripts", "class-seed.py"), "--server", url,
             "--data", data, "--binary", options.server, "--teacher", TEACHER, "--password", PASSWORD,
             "--children", "30", "--weeks", "3", "--class-name", "4B", "--today", "2026-12-17", "--parallel", "4"],
            capture_output=True, text=True, timeout=600)
        check(seeded.returncode == 0, "class-seed.py: " + seeded.stderr)
        code = seeded.stdout.split()[0]

        browser = Chromium()
        browser.navigate(url + "/teacher/class/" + code)
        browser.wait_for("document.readyState === 'complete' && document.querySelector('form')", 30,
                         what="the login page")
        browser.evaluate("(() => { const f = document.querySelector('form');"
                         " f.querySelector('[name=name]').value = %r;"
                         " f.querySelector('[name=password]').value = %r;"
                         " f.querySelector('button, input[type=submit]').click(); })()" % (TEACHER, PASSWORD))
        browser.wait_for("document.readyState === 'complete' && document.querySelectorAll('table.overview').length",
                         30, what="the overview after the login")
        rows = browser.evaluate("document.querySelectorAll('table.overview tbody tr').length")
        check(rows == 30, "the overview has %s rows, not 30" % rows)

        pdf = base64.b64decode(browser.call("Page.printToPDF", paperWidth=8.27, paperHeight=11.69,
                                            preferCSSPageSize=True)["data"])
        if options.keep:
            os.makedirs(options.keep, exist_ok=True)
            with open(os.path.join(options.keep, "overview.pdf"), "wb") as f:
                f.write(pdf)
        check(pages_of(pdf) == 1, "the overview of 30 children prints on %d A4 pages" % pages_of(pdf))

        browser.call("Emulation.setDeviceMetricsOverride", width=375, height=800, deviceScaleFactor=1, mobile=True)
        browser.wait_for("document.documentElement.clientWidth === 375", 10, what="the phone's width")
        page_width = browser.evaluate("document.documentElement.scrollWidth")
        check(page_width <= 376, "on a phone the page is %s px wide" % page_width)
        inside = browser.evaluate("[...document.querySelectorAll('.scroll')].some(b => b.scrollWidth > b.clientWidth)")
        check(inside, "on a phone the table neither fits nor scrolls inside its box")
        if options.keep:
            browser.screenshot(os.path.join(options.keep, "phone.png"))
        print("overview printed on one A4 page, and fits a phone: passed")
        return 0
    finally:
        if browser:
            browser.close()
            browser.remove_profile()
        if server and server.poll() is None:
            server.send_signal(signal.SIGTERM)
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
