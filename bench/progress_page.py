#!/usr/bin/python3
"""The progress report of a school, measured (run by hand, after a build):

    /usr/bin/python3 bench/progress_page.py [--build build] [--runs 3]
        [--games 200000,1000000] [--html-games 200000,1000000]

For each number of games a made-up log of 1000 children is written by
build/bench/progress_report --school, then:
- the terminal report (readsprint --progress FOLDER, 100 columns), its
  time and peak memory as /usr/bin/time -v gives them;
- the web page (--progress FOLDER --html FILE): the time to write it, its
  size, and in headless Chromium (tests/web/browser.py) its number of
  elements and the time to open it: the load event's end and the first
  paint, from the navigation's start, in a new tab each run.
Each figure as min / median / max of the runs."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Chromium, Tab  # noqa: E402


def spread(values, unit="", digits=2):
    fmt = "%%.%df%s" % (digits, unit)
    return " / ".join(fmt % v for v in (min(values), statistics.median(values), max(values)))


def timed(command, env=None):
    """(seconds, peak kB) of one run of `command` under /usr/bin/time -v."""
    result = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, env=env, check=False)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (command, result.stderr[-2000:]))
    elapsed = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", result.stderr)
    hours, minutes, seconds = elapsed.groups()
    wall = int(hours or 0) * 3600 + int(minutes) * 60 + float(seconds)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1))
    return wall, peak


OPENED = """(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  if (document.readyState !== 'complete' || !nav || nav.loadEventEnd <= 0) return null;
  const paint = performance.getEntriesByType('paint').find(p => p.name === 'first-paint');
  return {load: nav.loadEventEnd, paint: paint ? paint.startTime : -1,
          elements: document.getElementsByTagName('*').length};
})()"""


def open_in_chromium(browser, url):
    tab = Tab(browser, url)
    try:
        return tab.wait_for(OPENED, timeout=600, what="the page's load event")
    finally:
        tab.close()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--games", default="200000,1000000")
    parser.add_argument("--html-games", default="200000,1000000")
    args = parser.parse_args()
    readsprint = os.path.join(args.build, "readsprint")
    writer = os.path.join(args.build, "bench", "progress_report")
    html_games = {int(n) for n in args.html_games.split(",") if n}
    env = dict(os.environ, COLUMNS="100")

    work = tempfile.mkdtemp(prefix="rs-progress-page-")
    browser = None
    try:
        for games in [int(n) for n in args.games.split(",") if n]:
            folder = os.path.join(work, "school-%d" % games)
            subprocess.run([writer, "--school", folder, str(games)], check=True, stdout=subprocess.DEVNULL)
            size = os.path.getsize(os.path.join(folder, "PROGRESS.CSV"))
            print("%d games, 1000 children, log %.1f MB" % (games, size / 1e6))
            text = [timed([readsprint, "--progress", folder], env) for _ in range(args.runs)]
            print("  text report:        %s s, peak %s MB" %
                  (spread([t for t, _ in text]), spread([k / 1024 for _, k in text], digits=1)))
            if games not in html_games:
                continue
            page = os.path.join(folder, "report.html")
            made = [timed([readsprint, "--progress", folder, "--html", page], env) for _ in range(args.runs)]
            print("  web page written:   %s s, peak %s MB; %.1f MB" %
                  (spread([t for t, _ in made]), spread([k / 1024 for _, k in made], digits=1),
                   os.path.getsize(page) / 1e6))
            if browser is None:
                browser = Chromium()
            opened = [open_in_chromium(browser, "file://" + page) for _ in range(args.runs)]
            print("  elements:           %d" % opened[0]["elements"])
            print("  opened in Chromium: load event %s s, first paint %s s" %
                  (spread([o["load"] / 1000 for o in opened]), spread([o["paint"] / 1000 for o in opened])))
            sys.stdout.flush()
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        if browser is not None:
            browser.close()
            browser.remove_profile()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    start = time.time()
    main()
    print("(%.0f s in all)" % (time.time() - start))
