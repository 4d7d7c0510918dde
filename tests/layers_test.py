#!/usr/bin/env python3
"""scripts/layers.py on the real tree and on small trees that break a rule."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SCRIPT = os.path.join(ROOT, "scripts", "layers.py")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import layers  # noqa: E402


def Tree(files):
    """A scratch tree with a README naming every layer's folder."""
    root = tempfile.mkdtemp()
    rows = "".join(f"| `{f}/` | x |\n" for names in layers.LAYERS for f in names)
    files = dict(files)
    files.setdefault("README.md", "# x\n\n## Layout\n\n| folder | what |\n|---|---|\n" + rows)
    for names in layers.LAYERS:
        for folder in names:
            os.makedirs(os.path.join(root, folder), exist_ok=True)
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)) or root, exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
    return root


def Run(root):
    result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return result.returncode, result.stderr


CASES = [
    # (what, files, expected status, a piece of the report)
    ("downward includes pass",
     {"game/Round.cpp": '#include "shell/screen/Frame.h"\n#include "console/Console.h"\n'}, 0, ""),
    ("the game into a front end",
     {"game/Round.cpp": '#include "terminal/NcursesTerminal.h"\n'}, 1,
     "game/Round.cpp:1: game/ includes terminal/NcursesTerminal.h from a higher layer"),
    ("a lower folder into a higher one",
     {"content/files/DataFiles.cpp": '#include <cstdio>\n#include "shell/screen/GameState.h"\n'}, 1,
     "content/files/DataFiles.cpp:2:"),
    ("one front end into another",
     {"window/SdlWindow.cpp": '#include "terminal/NcursesKeys.h"\n'}, 1, "from the same layer"),
    ("a folder with no layer",
     {"extras/Thing.cpp": '#include "console/Console.h"\n'}, 1, "extras/ has no layer"),
    ("a README that misses a folder",
     {"README.md": "## Layout\n\n| folder | what |\n|---|---|\n| `console/` | x |\n"}, 1,
     "does not name app/"),
    ("a README that names a folder that is gone",
     {"README.md": "## Layout\n\n" + "".join(f"| `{f}/` | x |\n" for n in layers.LAYERS for f in n)
      + "| `gone/` | x |\n"}, 1, "names gone/, which does not exist"),
]


def main():
    failures = 0
    status, report = Run(ROOT)
    if status != 0:
        print("FAIL the real tree:\n" + report)
        failures += 1
    for what, files, expected, piece in CASES:
        status, report = Run(Tree(files))
        if status != expected or piece not in report:
            print(f"FAIL {what}: status {status}, report:\n{report}")
            failures += 1
    total = len(CASES) + 1
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
