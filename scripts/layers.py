#!/usr/bin/env python3
"""The program's folders in layers, and a check of its includes against them.

Every folder of the program's code has a layer. A file may include headers
of its own folder and of folders in lower layers, never of a folder in the
same or a higher layer: so the folders' include graph has no cycle, the game
cannot reach into a front end, and a front end cannot reach into another.
The README's layout table must name the same folders.

    scripts/layers.py [ROOT]          check ROOT (default: this checkout)
    scripts/layers.py --table [ROOT]  also print each folder's layer

Exits 1 and names every offending include (file, line, folder to folder).
"""
import os
import re
import sys

# Lowest first. Folders on one line share a layer and may not include each
# other.
LAYERS = [
    ["console"],            # screen, keyboard, sound, clock, random services
    ["content/files"],      # the text data files: items, numbers, file errors
    ["shell/screen"],       # game state, frame and panels, keyboard routines
    ["game/lines"],         # line wrapping
    ["highscores"],         # the high-score file and ranking, the folder lock
    ["content"],            # sign-in, name editor, phrase bank, help screens
    ["results"],            # end-of-game report, game log, progress report
    ["game"],               # the round, choices, judging, play-again menu
    ["shell"],              # start-up, main menu and way out, speed menu
    ["terminal", "window", "virtual", "classroom"],  # the front ends; a class server's client
    ["content/checker", "web", "console/tools"],  # tools and the web program
    ["server/store"],       # the class server's database
    ["server/dashboard"],   # the teachers' pages of the class server
    ["app", "server"],      # the native program: options, front end, sound; the class server
]

# Not part of the program: tests, benchmarks, fuzz targets, build trees.
SKIPPED = {"tests", "bench", "fuzz", "data", "packaging", "scripts", "cmake", ".git", ".ci"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def Rank(folder):
    for rank, names in enumerate(LAYERS):
        if folder in names:
            return rank
    return None


def SourceFiles(root):
    for path, dirs, files in os.walk(root):
        rel = os.path.relpath(path, root)
        top = rel.split(os.sep)[0]
        if top in SKIPPED or top.startswith("build") or top.startswith("fuzz-"):
            dirs[:] = []
            continue
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.normpath(os.path.join(rel, name))


def Check(root):
    faults = []
    edges = set()
    for rel in SourceFiles(root):
        folder = os.path.dirname(rel).replace(os.sep, "/")
        if folder == "":
            faults.append(f"{rel}: a source file outside every folder")
            continue
        if Rank(folder) is None:
            faults.append(f"{rel}: the folder {folder}/ has no layer in scripts/layers.py")
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = os.path.dirname(match.group(1))
                if target == folder or target == "":
                    continue
                if Rank(target) is None:
                    if os.path.isdir(os.path.join(root, target)):
                        faults.append(f"{rel}:{number}: includes {match.group(1)}, "
                                      f"whose folder {target}/ has no layer")
                    continue
                edges.add((folder, target))
                if Rank(target) >= Rank(folder):
                    kind = "the same layer" if Rank(target) == Rank(folder) else "a higher layer"
                    faults.append(f"{rel}:{number}: {folder}/ includes {match.group(1)} "
                                  f"from {kind} ({target}/)")
    return faults, edges


def ReadmeFolders(root):
    """The folders the README's layout table names."""
    path = os.path.join(root, "README.md")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find("## Layout")
    if start < 0:
        return None
    folders = set()
    for line in text[start:].splitlines()[1:]:
        if line.startswith("## "):
            break
        if line.startswith("|"):
            first = line.split("|")[1]
            folders.update(re.findall(r"`([^`]+)/`", first))
    return folders


def CheckReadme(root):
    named = ReadmeFolders(root)
    if named is None:
        return ["README.md: no \"## Layout\" section"]
    faults = []
    for names in LAYERS:
        for folder in names:
            if folder not in named:
                faults.append(f"README.md: the layout table does not name {folder}/")
    for folder in sorted(named):
        if not os.path.isdir(os.path.join(root, folder)):
            faults.append(f"README.md: the layout table names {folder}/, which does not exist")
    return faults


def main(argv):
    table = "--table" in argv
    args = [a for a in argv if a != "--table"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    faults, edges = Check(root)
    faults += CheckReadme(root)
    if table:
        for rank, names in enumerate(LAYERS):
            print(f"{rank:2}  " + ", ".join(n + "/" for n in names))
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"layers: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    print(f"layers: {len(edges)} links between folders, all downwards")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
