#!/usr/bin/env python3
"""Rates of unfair questions in a folder of phrase banks.

Over every sentence the game can draw (every group, every noun including the
child's name phrase with the name SAM, every verb, every place) and every
look-alike of it, this prints per grade the share of questions in which

  (a) a look-alike is true as well: its phrase means the same as the shown
      one, follows from the shown sentence, or holds or is held in it;
  (b) a look-alike's phrase is a group's setting, which every sentence of
      the group makes true;
  (c) the place phrase of the shown sentence or of a look-alike does not
      start like a place or time phrase;

and each remaining case (groups numbered from 1 in file order). A question has one look-alike of each kind, drawn
from the other phrases of that kind in the group.

    scripts/content_rates.py [FOLDER]              # default: data/
    scripts/content_rates.py --git main            # the files on a branch
    scripts/content_rates.py --spache WORDLIST     # also a Spache grade, grades 1-3
    scripts/content_rates.py --strict              # exit status 1 unless every rate is 0

The Spache figure uses the checker's formula and word rules (0.141 words per
sentence + 0.086 percent unfamiliar words + 0.839, over the different
sentences, the name not counted) with the word list given, one word a line or
the `spache` npm package's index.js.
"""
import argparse
import itertools
import os
import re
import subprocess
import sys

NAME = "SAM"
# The name phrase of some groups, by grade and group counted from 0 as the
# loader does (grade 1's fifth group is "SAM AND I").
NAME_SUFFIX = {(1, 4): " AND I", (3, 3): "'S HOUSE", (4, 1): "'S SCHOOLMATE", (6, 4): "'S PAPER"}

# Phrases that mean the same: shown one, the other in a box is true as well.
SAME = [
    ("SWIMS SLOWLY", "PADDLES ALONG"),
    ("DRAWS", "PAINTS"),
    ("AFTER BREAKFAST", "IN THE MORNING"),
    ("AT NOON", "AFTER LUNCH"),
    ("AT NOON", "JUST BEFORE NOON"),
    ("AT MIDDAY", "AT NOON"),
    ("ON SATURDAY", "ON THE WEEKEND"),
    ("MY MOM", "MY MOTHER"),
    ("MY DAD", "MY FATHER"),
    ("BUILDS A SANDCASTLE", "BUILDS A SAND CASTLE"),
    ("COLLECTS PRETTY SHELLS", "PICKS UP PRETTY SHELLS"),
    ("LOOKS FOR SHELLS", "PICKS UP PRETTY SHELLS"),
    ("ON A WARM DAY", "ON A HOT DAY"),
    ("ON A SUNNY DAY", "IN THE HOT SUN"),
    ("BEFORE DINNER", "BEFORE SUPPER"),
    ("AFTER DINNER", "AFTER SUPPER"),
    ("WAVES AT THE OTTERS", "WATCHES THE OTTERS"),
    ("EARLY IN THE MORNING", "IN THE MORNING"),
    ("AFTER SCHOOL", "AFTER LUNCH"),
    ("AFTER SCHOOL", "BEFORE DINNER"),
    ("IN THE MORNING", "BEFORE SUPPER"),
    ("EARLY IN THE MORNING", "BEFORE SUNSET"),
    ("EVERY HOUR FOR A WEEK", "EVERY DAY AT NOON"),
]
# (shown phrase, look-alike phrase): the shown sentence makes the other true.
IMPLIED = [
    ("LOOKS AT THE STARS", "AFTER SUNSET"),
    ("LOOKS AT THE STARS", "BY THE CAMPFIRE"),
    ("LOOKS AT THE STARS", "ON A COLD NIGHT"),
    ("LOOKS AT THE STARS", "BEFORE BEDTIME"),
    ("HIGH ABOVE THE OCEAN", "BEFORE THE PLANE LANDS"),
    ("HIGH ABOVE THE OCEAN", "DURING THE LONG FLIGHT"),
    ("BEFORE THE PLANE LANDS", "DURING THE LONG FLIGHT"),
    ("TOASTS A MARSHMALLOW", "BY THE CAMPFIRE"),
    ("COUNTS SHOOTING STARS", "UNTIL LATE AT NIGHT"),
    ("COUNTS SHOOTING STARS", "ON A CLEAR COLD NIGHT"),
    ("SEARCHES FOR A COMET", "ON A CLEAR COLD NIGHT"),
    ("WATCHES THE PLANET MARS", "ON A CLEAR COLD NIGHT"),
    ("DRAWS THE FULL MOON", "ON A CLEAR COLD NIGHT"),
    ("EATS A CHEESE SANDWICH", "DURING THE LONG FLIGHT"),
    ("FASTENS THE SEAT BELT", "BEFORE THE PLANE LANDS"),
    ("SINGS WITH THE TODDLERS", "WITH A BIG SMILE"),
    ("FLIES A KITE", "ON A WINDY DAY"),
    ("FLIES A BIG KITE", "ON A WINDY AFTERNOON"),
    ("SWIMS TEN LAPS", "BEFORE THE POOL CLOSES"),
    ("TOASTS A MARSHMALLOW", "AFTER SUNSET"),
    ("AT THE CITY TOURNAMENT", "IN THE VERY LAST ROUND"),
    ("AT THE REGIONAL FINALS", "DURING THE FINAL RACE"),
    ("AT THE REGIONAL FINALS", "AT THE CITY STADIUM"),
    ("DURING THE FINAL RACE", "AT THE REGIONAL FINALS"),
]
# Per grade, the phrases that every sentence of their group makes true: the
# group's setting (a zoo visit with the class, a train ride, a dig).
SETTINGS = {
    2: ["ON A CLASS TRIP", "ON A VISIT"],
    3: ["AT STORY TIME", "ON THE BIKE PATH"],
    4: ["AT THE ANIMAL SHELTER", "IN THE SCHOOL GARDEN", "ON THE WAY TO THE TOP", "DURING THE LONG FLIGHT",
        "AT THE FARM NEXT DOOR"],
    5: ["IN THE SCHOOL HALL", "ON THE MOUNTAIN TRAIN", "DURING THE LONG JOURNEY", "AT THE TOURNAMENT"],
    6: ["AT THE EDGE OF THE DIG", "BY THE DORMANT VOLCANO", "AT THE COUNCIL MEETING", "DURING THE DEBATE",
        "DURING A GUIDED WALK"],
}
# The first words of a place or time phrase.
PLACE_STARTS = {
    "IN", "ON", "AT", "BY", "UNDER", "NEAR", "AFTER", "BEFORE", "BEHIND", "BESIDE", "ABOVE", "BELOW", "OVER",
    "ACROSS", "ALONG", "AROUND", "INSIDE", "OUTSIDE", "NEXT", "TO", "FROM", "DURING", "UNTIL", "WHILE", "WHEN",
    "AS", "ONCE", "EARLY", "LATE", "EVERY", "JUST", "SOON", "HIGH", "DOWN", "UP", "INTO", "THROUGH", "BETWEEN",
    "AMONG", "OFF", "PAST", "TOWARD", "ONLY", "LAST", "THIS", "ALL", "ABROAD", "ATOP", "WITHIN", "OPPOSITE",
}


def read_folder(folder, git_ref):
    def read(name):
        if git_ref:
            return subprocess.run(["git", "show", f"{git_ref}:{folder}/{name}"], check=True,
                                  capture_output=True).stdout.decode("cp437")
        with open(os.path.join(folder, name), "rb") as f:
            return f.read().decode("cp437")
    return read


def items(text):
    text = text.split("\x1a")[0]
    out = []
    for line in text.replace("\r\n", "\n").split("\n"):
        if line == "":
            continue
        if line.startswith('"') and line.endswith('"'):
            out.append(line[1:-1])
        else:
            out.extend(p.strip() for p in line.split(","))
    return out


def load_grade(read, grade):
    mast = [int(x) for x in items(read(f"MAST{grade}.DAT"))]
    phrases = items(read(f"GRADE{grade}.DAT"))
    groups, i = [], 0
    for g in range(mast[0]):
        n, v, p = mast[1 + 3 * g: 4 + 3 * g]
        name = NAME + NAME_SUFFIX.get((grade, g), "")
        groups.append(([name] + phrases[i:i + n], phrases[i + n:i + n + v], phrases[i + n + v:i + n + v + p]))
        i += n + v + p
    return groups


def holds(outer, inner):
    big, small = outer.split(), inner.split()
    it = iter(big)
    return all(w in it for w in small)


def also_true(sentence, kind, shown, other):
    if frozenset((shown, other)) in SAME_SET:
        return True
    if any((s, other) in IMPLIED_SET for s in sentence):
        return True
    return holds(shown, other) or holds(other, shown)


SAME_SET = {frozenset(p) for p in SAME}
IMPLIED_SET = set(IMPLIED)


def rates(groups, grade):
    """Share of questions of each rate and the cases, as sets of texts."""
    settings = set(SETTINGS.get(grade, []))
    share = {"a": 0.0, "b": 0.0, "c": 0.0}
    cases = {"a": set(), "b": set(), "c": set()}
    for g, kinds in enumerate(groups):
        total = len(kinds[0]) * len(kinds[1]) * len(kinds[2])
        for sentence in itertools.product(*kinds):
            clean = {"a": 1.0, "b": 1.0, "c": 1.0}
            for k in range(3):
                others = [o for o in kinds[k] if o != sentence[k]]
                if not others:
                    continue
                flagged = {"a": 0, "b": 0, "c": 0}
                for o in others:
                    if also_true(sentence, k, sentence[k], o):
                        flagged["a"] += 1
                        cases["a"].add(f"G{g + 1} shown {sentence[k]} / box {o}")
                    if o in settings:
                        flagged["b"] += 1
                        cases["b"].add(f"G{g + 1} {o}")
                    if k == 2 and o.split()[0] not in PLACE_STARTS:
                        flagged["c"] += 1
                        cases["c"].add(f"G{g + 1} {o}")
                for r in clean:
                    clean[r] *= 1 - flagged[r] / len(others)
            if sentence[2].split()[0] not in PLACE_STARTS:
                clean["c"] = 0.0
                cases["c"].add(f"G{g + 1} {sentence[2]}")
            for r in share:
                share[r] += (1 - clean[r]) / total / len(groups)
    return share, cases


def spache_words(path):
    text = open(path, encoding="utf-8").read()
    if "export" in text:
        return {m.upper() for m in re.findall(r"^\s*['\"](.+?)['\"],?\s*$", text, re.M)}
    return {w.strip().upper() for w in text.split() if w.strip()}


def familiar(word, listed):
    word = word.rstrip(".,!?")
    if len(word) > 2 and word.endswith("'S"):
        word = word[:-2]
    ends = lambda e: len(word) > len(e) + 1 and word.endswith(e)
    stem_ok = lambda s: s in listed or s + "E" in listed or (len(s) >= 2 and s[-1] == s[-2] and s[:-1] in listed)
    return (not word or word in listed or (ends("IES") and word[:-3] + "Y" in listed)
            or (ends("ES") and word[:-2] in listed) or (ends("S") and word[:-1] in listed)
            or (ends("ED") and stem_ok(word[:-2])) or (ends("ING") and stem_ok(word[:-3])))


def spache(groups, listed):
    sentences = sorted({" ".join(s) + "." for kinds in groups for s in itertools.product(*kinds)})
    words = unfamiliar = 0
    strange = set()
    for s in sentences:
        for w in s.split():
            if not any(c.isalpha() for c in w):
                continue
            words += 1
            bare = w.rstrip(".")
            if bare.endswith("'S"):
                bare = bare[:-2]
            if bare != NAME and not familiar(w, listed):
                unfamiliar += 1
                strange.add(bare)
    grade = 0.141 * words / len(sentences) + 0.086 * 100 * unfamiliar / words + 0.839
    return grade, sorted(strange)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("folder", nargs="?", default="data")
    ap.add_argument("--git", metavar="REF", help="read the folder's files from this git commit or branch")
    ap.add_argument("--spache", metavar="WORDLIST", help="also the Spache grade of grades 1-3 with this list")
    ap.add_argument("--quiet", action="store_true", help="the rates only, not the cases")
    ap.add_argument("--strict", action="store_true", help="exit with status 1 when a rate is not 0")
    args = ap.parse_args()
    read = read_folder(args.folder, args.git)
    listed = spache_words(args.spache) if args.spache else None
    failed = False
    print("Grade  (a) look-alike also true  (b) setting as look-alike  (c) misplaced place phrase"
          + ("  Spache" if listed else ""))
    details = []
    for grade in range(1, 7):
        try:
            groups = load_grade(read, grade)
        except (OSError, ValueError, IndexError, subprocess.CalledProcessError) as e:
            print(f"{grade:5d}  cannot be read: {e}", file=sys.stderr)
            failed = True
            continue
        share, cases = rates(groups, grade)
        if args.strict and any(share.values()):
            failed = True
        line = f"{grade:5d}  {100 * share['a']:24.1f}%  {100 * share['b']:24.1f}%  {100 * share['c']:25.1f}%"
        if listed and grade <= 3:
            grade_figure, strange = spache(groups, listed)
            line += f"  {grade_figure:6.2f}"
            details.append(f"grade {grade} words not on the list: {' '.join(strange)}")
        print(line)
        for r, title in (("a", "also true"), ("b", "setting"), ("c", "misplaced")):
            for c in sorted(cases[r]):
                details.append(f"grade {grade} {title}: {c}")
    if not args.quiet:
        for d in details:
            print(d)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
