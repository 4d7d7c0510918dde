#!/usr/bin/env python3
"""Fills a running class server with made-up classes, to look at and to measure the teachers' pages.

    scripts/class-seed.py --server http://127.0.0.1:8080 --data DIR --binary build/readsprint-server
        [--teacher NAME] [--password PASS] [--classes 1] [--children 25] [--weeks 6]
        [--games-per-day 1] [--days-per-week 5] [--grades 3,4] [--today 2026-12-17] [--seed 1]
        [--parallel 8]

Makes the teacher (readsprint-server --add-teacher NAME, the password on its
standard input; a teacher that is there already is kept) and the classes
(--new-class NAME --teacher NAME), then sends each class's games through the
server's device interface, as the game does: POST /api/class/CODE/log with a
game id of its own and one line of the game log, then POST
/api/class/CODE/missed with the same id and the game's lines of MISSED.CSV
(sentences from the shipped grade files). The children play on school
days (Monday to Friday, or on fewer days of each week, each child on days
of their own) of the last weeks up to today; most of them get
better, two struggle (low comprehension), one gets slower over the last
games and one has not played for a week. Prints a line per class:
CODE NAME GAMES. Standard library only.
"""
import argparse
import datetime
import http.client
import os
import queue
import random
import re
import subprocess
import sys
import threading
import time
import urllib.parse

NAMES = [
    "Anna", "Ben", "Clara", "David", "Emma", "Felix", "Greta", "Hugo", "Ida", "Jonas", "Karla", "Leon",
    "Mia", "Noah", "Olivia", "Paul", "Quinn", "Rosa", "Samuel", "Tara", "Umar", "Vera", "Will", "Xenia",
    "Yusuf", "Zoe", "Aisha", "Bruno", "Chloe", "Dario", "Elif", "Finn", "Hanna", "Ivan", "Jana", "Kofi",
]
# Names with the letters the game keeps in code page 437 and logs as UTF-8.
ACCENTED = ["L\u00e9a", "J\u00e4nis", "Ren\u00e9e", "Bj\u00f6rn", "Nu\u00f1o", "Zo\u00eb", "J\u00fcrgen", "No\u00e9"]


def fail(message):
    sys.stderr.write("class-seed: %s\n" % message)
    sys.exit(1)


def run_server(binary, data, args, stdin=None):
    result = subprocess.run([binary, "--data", data] + args, input=stdin, capture_output=True, text=True,
                            timeout=60, check=False)
    return result.returncode, result.stdout, result.stderr


def make_teacher(options):
    status, out, err = run_server(options.binary, options.data, ["--teachers"])
    if status == 0 and any(line.split("  ")[0] == options.teacher for line in out.splitlines()):
        return  # there already
    status, out, err = run_server(options.binary, options.data, ["--add-teacher", options.teacher],
                                  stdin=options.password + "\n")
    if status != 0:
        fail("--add-teacher %s: %s" % (options.teacher, (err or out).strip()))


def make_class(options, name):
    status, out, err = run_server(options.binary, options.data, ["--new-class", name, "--teacher", options.teacher])
    match = re.search(r"Class code: ([0-9A-Z]{8})", out)
    if status != 0 or not match:
        fail("--new-class %s: %s" % (name, (err or out).strip()))
    return match.group(1)


def school_days(today, weeks):
    first = today - datetime.timedelta(days=7 * weeks - 1)
    day = first
    while day <= today:
        if day.weekday() < 5:
            yield day
        day += datetime.timedelta(days=1)


class Child:
    """A made-up child: where they start and how they go on."""

    def __init__(self, name, grade, kind, rng):
        self.name, self.grade, self.kind = name, grade, kind
        self.speed = rng.uniform(45, 110) + 10 * (grade - 3)
        self.gain = rng.uniform(0.5, 1.2)  # words per minute a school day
        self.comprehension = rng.uniform(0.65, 0.85)
        self.learns = 0.0008  # comprehension a school day
        if kind == "struggles":
            self.comprehension = rng.uniform(0.35, 0.48)
            self.gain = rng.uniform(-0.1, 0.3)
            self.learns = 0.0
        self.session_minute = rng.randrange(8 * 60 + 15, 14 * 60)


def csv_field(text):
    return '"%s"' % text.replace('"', '""') if any(c in text for c in ',"\r\n') else text


def phrase_groups(grade):
    """The shipped grade file's groups, as its MAST file counts them:
    (nouns, verbs, places)."""
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    try:
        phrases = [p for p in open(os.path.join(data, "GRADE%d.DAT" % grade), encoding="ascii").read()
                   .replace("\r", "").split("\n") if p]
        counts = [c for c in open(os.path.join(data, "MAST%d.DAT" % grade), encoding="ascii").read()
                  .replace("\r", "").split("\n") if c][1:]
    except OSError:
        return []
    groups, at = [], 0
    for line in counts:
        n, v, p = (int(x) for x in line.split(","))
        groups.append((phrases[at:at + n], phrases[at + n:at + n + v], phrases[at + n + v:at + n + v + p]))
        at += n + v + p
    return [g for g in groups if all(len(kind) >= 2 for kind in g)]


def missed_lines(child, stamp, speed, correct, rng):
    """The game's lines of MISSED.CSV: the sentences not answered right, and
    the game's playing time."""
    groups = phrase_groups(child.grade)
    seconds = int(round(15 * (8 * 60.0 / speed + rng.uniform(3, 5))))
    head = "%s,%s,%d,OFF,%d," % (stamp, csv_field(child.name), child.grade, seconds)
    if correct == 15 or not groups:
        return head + ",,\r\n"
    wrong = sorted(rng.sample(range(1, 16), 15 - correct))
    lines = ""
    for number in wrong:
        nouns, verbs, places = rng.choice(groups)
        parts = [rng.choice(nouns), rng.choice(verbs), rng.choice(places)]
        shown = " ".join(parts) + "."
        chosen = ""
        if rng.random() < 0.75:  # a look-alike chosen; else the time ran out
            k = rng.randrange(3)
            others = [p for p in (nouns, verbs, places)[k] if p != parts[k]]
            parts[k] = rng.choice(others)
            chosen = " ".join(parts) + "."
        lines += head + "%d,%s,%s\r\n" % (number, csv_field(shown), csv_field(chosen))
    return lines


def game_line(child, when, offset, rng, day_index, days, falling_games, day_noise, game_of_day):
    # The day's form, and a little warming up from one game to the next.
    speed = child.speed + child.gain * day_index + day_noise + 1.5 * game_of_day
    if child.kind == "falling" and falling_games is not None:
        speed = child.speed + child.gain * (days - 10) - 7 * falling_games
    speed = max(10, min(1000, int(round(speed))))
    correct = sum(1 for _ in range(15) if rng.random() < min(0.97, child.comprehension + day_index * child.learns))
    start = 60
    end = max(10, min(1000, int(speed * rng.uniform(1.0, 1.25))))
    tenths = correct * 1000 // 15
    score = correct * speed * 3 + rng.randrange(0, 200)
    stamp = when.strftime("%Y-%m-%dT%H:%M:%S") + offset
    line = "%s,%s,%d,15,%d,%d.%d,%d,%d,%d,%d\r\n" % (stamp, child.name, child.grade, correct, tenths // 10,
                                                    tenths % 10, start, end, speed, score)
    return line, missed_lines(child, stamp, speed, correct, rng)


def class_games(children, today, weeks, per_day, rng, offset, days_per_week=5):
    """Every game of a class, in the order they were played."""
    days = list(school_days(today, weeks))
    games = []
    last = len(days) - 1
    # The school days each child plays on; every day when it is all five.
    weekdays = {id(child): set(range(5)) if days_per_week >= 5 else set(rng.sample(range(5), days_per_week))
                for child in children}
    for index, day in enumerate(days):
        for child in children:
            if child.kind == "away" and (today - day).days < 8:
                continue
            if day.weekday() not in weekdays[id(child)] and not (child.kind == "falling" and index >= last - 2):
                continue
            if child.kind != "falling" and rng.random() < 0.15:
                continue  # ill, or a day without the game
            count = per_day
            day_noise = rng.gauss(0, 1.5)
            for k in range(count):
                falling = None
                if child.kind == "falling" and index >= last - 2:
                    falling = (index - (last - 2)) * count + k + 1
                minute = child.session_minute + 12 * k + rng.randrange(0, 5)
                when = datetime.datetime.combine(day, datetime.time(min(23, minute // 60), minute % 60,
                                                                     rng.randrange(60)))
                games.append((when, game_line(child, when, offset, rng, index, len(days), falling, day_noise, k)))
    games.sort(key=lambda g: g[0])
    return [line for _, line in games]


def make_children(count, grades, rng):
    names = NAMES[:]
    rng.shuffle(names)
    accented = ACCENTED[:]
    rng.shuffle(accented)
    chosen = accented[:max(1, min(3, count // 8))]
    chosen += names[:count - len(chosen)]
    while len(chosen) < count:  # more children than names: numbered
        chosen.append("%s%d" % (NAMES[len(chosen) % len(NAMES)], len(chosen)))
    kinds = ["struggles", "struggles", "falling", "away"] if count >= 8 else []
    children = []
    for i, name in enumerate(chosen):
        kind = kinds[i] if i < len(kinds) else "improves"
        children.append(Child(name[:10], grades[i % len(grades)], kind, rng))
    return children


def send_all(address, code, lines, parallel, prefix):
    """POSTs each line with its game id, `parallel` connections at a time."""
    url = urllib.parse.urlsplit(address)
    work = queue.Queue()
    for i, line in enumerate(lines):
        work.put((i, line))
    errors = []

    def sender():
        connection = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=30)
        while not errors:
            try:
                i, line = work.get_nowait()
            except queue.Empty:
                break
            line, missed = line
            posts = [("/api/class/%s/log" % code, line), ("/api/class/%s/missed" % code, missed)]
            for attempt in range(5):
                try:
                    while posts:
                        path, text = posts[0]
                        connection.request("POST", path, body=text.encode("utf-8"),
                                           headers={"X-Game-Id": "%s-%07d" % (prefix, i),
                                                    "Content-Type": "text/csv; charset=utf-8"})
                        response = connection.getresponse()
                        answer = response.read().decode("utf-8", "replace")
                        if response.status == 503:
                            time.sleep(1)
                            raise http.client.HTTPException("503")
                        if response.status not in (200, 201):
                            errors.append("%d %s for %r" % (response.status, answer.strip(), text))
                        posts.pop(0)
                    break
                except (OSError, http.client.HTTPException):
                    connection.close()
                    connection = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=30)
                    time.sleep(0.2 * (attempt + 1))
            else:
                errors.append("no answer for game %d" % i)
        connection.close()

    threads = [threading.Thread(target=sender) for _ in range(parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        fail("POST /api/class/%s/log: %s" % (code, errors[0]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--server", required=True, help="the running server, http://127.0.0.1:PORT")
    parser.add_argument("--data", required=True, help="the server's data folder")
    parser.add_argument("--binary", required=True, help="the readsprint-server program")
    parser.add_argument("--teacher", default="Ms Seed")
    parser.add_argument("--password", default="seed-password-2026")
    parser.add_argument("--classes", type=int, default=1)
    parser.add_argument("--children", type=int, default=25)
    parser.add_argument("--weeks", type=int, default=6)
    parser.add_argument("--games-per-day", type=int, default=1)
    parser.add_argument("--days-per-week", type=int, default=5,
                        help="the school days of each week a child plays on, 1 to 5")
    parser.add_argument("--grades", default="3,4", help="the children's grades, e.g. 3,4 or 2")
    parser.add_argument("--today", help="the last school day's date (default: today)")
    parser.add_argument("--class-name", default="Class", help="the classes' names start with this")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--parallel", type=int, default=8, help="connections sending at a time")
    options = parser.parse_args()
    try:
        grades = [int(g) for g in options.grades.split(",")]
    except ValueError:
        fail("--grades: numbers 1 to 6 with commas, e.g. 3,4")
    if not grades or any(g < 1 or g > 6 for g in grades):
        fail("--grades: numbers 1 to 6 with commas, e.g. 3,4")
    for option in ("classes", "children", "weeks", "games_per_day", "days_per_week", "parallel"):
        if getattr(options, option) < 1:
            fail("--%s must be 1 or more" % option.replace("_", "-"))
    if options.days_per_week > 5:
        fail("--days-per-week: 1 to 5")
    if options.children > 200:
        fail("--children: at most 200 in a class")
    today = datetime.date.today()
    if options.today:
        try:
            today = datetime.date.fromisoformat(options.today)
        except ValueError:
            fail("--today: a date like 2026-12-17")
    gmtoff = time.localtime().tm_gmtoff
    offset = "%s%02d:%02d" % ("-" if gmtoff < 0 else "+", abs(gmtoff) // 3600, abs(gmtoff) % 3600 // 60)

    rng = random.Random(options.seed)
    make_teacher(options)
    for k in range(options.classes):
        name = options.class_name if options.classes == 1 else "%s %d" % (options.class_name, k + 1)
        code = make_class(options, name)
        children = make_children(options.children, grades, rng)
        lines = class_games(children, today, options.weeks, options.games_per_day, rng, offset,
                            options.days_per_week)
        send_all(options.server, code, lines, options.parallel, "seed%d-%d" % (options.seed, k))
        print("%s  %s  %d" % (code, name, len(lines)), flush=True)


if __name__ == "__main__":
    main()
