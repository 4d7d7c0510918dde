#!/usr/bin/python3
"""What the web page costs while nobody plays: Chromium's whole process
tree (browser, renderer, GPU and utility processes) at the game's main
menu, beside a small HTML game at its start screen (the T-Rex runner of
npm's t-rex-runner package, fetched into build/peers/ with npm pack), in
the same run, and an empty page (what Chromium itself costs): each page in
a headless Chromium of its own, in turn, --runs times, each measured for
--seconds after it has settled.

    /usr/bin/python3 bench/web_idle.py [--site build/web/site] [--runs 3] [--seconds 15]

Prints min / median / max of the percent of one core, and the ratio of the
two pages' medians."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from browser import Chromium, Site  # noqa: E402

MENU = "CHOOSE ACTION BY PRESSING A NUMBER"
TICK = os.sysconf("SC_CLK_TCK")


def tree_ticks(root):
    """utime + stime of `root` and every process under it."""
    children = {}
    stats = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        pid = int(entry)
        children.setdefault(int(fields[1]), []).append(pid)
        stats[pid] = int(fields[11]) + int(fields[12])
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += stats.get(pid, 0)
        todo.extend(children.get(pid, []))
    return total


def peer_site(build):
    folder = os.path.join(build, "peers", "t-rex")
    if not os.path.exists(os.path.join(folder, "runner.js")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["npm", "pack", "--silent", "--pack-destination", folder, "t-rex-runner@1.0.6"],
                       check=True, stdout=subprocess.DEVNULL)
        archive = [f for f in os.listdir(folder) if f.endswith(".tgz")][0]
        subprocess.run(["tar", "xzf", archive, "--strip-components=2", "package/dist/runner.js"], cwd=folder,
                       check=True)
    with open(os.path.join(folder, "empty.html"), "w") as page:
        page.write("<!doctype html><html><body></body></html>")
    with open(os.path.join(folder, "index.html"), "w") as page:
        page.write("<!doctype html><html><body><div id=\"container\"></div>"
                   "<script src=\"runner.js\"></script><script>initRunner('#container');</script></body></html>")
    return folder


def measure(url, ready, seconds):
    browser = Chromium()
    try:
        browser.navigate(url)
        browser.wait_for(ready, 60)
        time.sleep(3)  # settled: the page's start-up work done
        before, start = tree_ticks(browser.process.pid), time.time()
        time.sleep(seconds)
        used = tree_ticks(browser.process.pid) - before
        return 100.0 * used / TICK / (time.time() - start)
    finally:
        browser.close()
        browser.remove_profile()


def figures(values):
    values = sorted(values)
    return "%6.2f %6.2f %6.2f" % (values[0], statistics.median(values), values[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", default=os.path.join(HERE, "..", "build", "web", "site"))
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=15)
    args = parser.parse_args()
    game_site = Site(args.site)
    peer = Site(peer_site(args.build))
    game_ready = "(Module.rsScreenText || '').includes(%r)" % MENU
    peer_ready = "!!document.querySelector('.runner-canvas')"
    game, other, empty = [], [], []
    try:
        for _ in range(args.runs):
            game.append(measure(game_site.url, game_ready, args.seconds))
            other.append(measure(peer.url, peer_ready, args.seconds))
            empty.append(measure(peer.url + "empty.html", "true", args.seconds))
    finally:
        game_site.close()
        peer.close()
    print("Chromium's process tree at rest, %% of one core, min / median / max of %d runs of %.0f s:" %
          (args.runs, args.seconds))
    print("  the game's main menu      %s" % figures(game))
    print("  T-Rex runner, start screen %s" % figures(other))
    print("  an empty page              %s" % figures(empty))
    print("  ratio of the medians, the game to the T-Rex runner %6.2f" % (statistics.median(game) / max(statistics.median(other), 1e-9)))


if __name__ == "__main__":
    main()
