#!/usr/bin/env python3
"""How quickly the game starts, beside a small terminal game (nsnake, from
Debian's package of that name), measured from outside both programs:

  version  from the start of `readsprint --version` to its exit, and
           likewise `nsnake --version`;
  menu     from the start of the game in a pseudo-terminal of 80 x 30 to
           the moment its menu's last line has been written to the
           terminal (the game's "6----END THE GAME", nsnake's "Quit");
  libraries  the shared libraries each has mapped at its menu;
  at rest  the processor time of every thread of each, at its menu, over
           --rest seconds (from /proc/PID/task/*/schedstat), as % of a core.

The two run in turn, A B A B ..., so that a change in the machine's speed
falls on both; each figure is min / median / max of --runs runs, and the
ratio is taken pair by pair.

  python3 bench/start_up.py [--build build] [--runs 11] [--peer /usr/games/nsnake] [--preload LIBS] [--rest SECONDS]

--preload loads LIBS (LD_PRELOAD, for the game only) at the game's start,
as a program linked with them would: "libSDL2-2.0.so.0 libX11.so.6
libcpp-httplib.so.0.11" shows the start-up with the window's and the
network's libraries linked in.
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time


def timed_exit(argv, env=None):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, env=env)
    return time.perf_counter() - start


def libraries(pid):
    names = set()
    try:
        with open(f"/proc/{pid}/maps") as maps:
            for line in maps:
                path = line.split()[-1] if len(line.split()) >= 6 else ""
                if ".so" in os.path.basename(path):
                    names.add(os.path.basename(path))
    except OSError:
        pass
    return names


def cpu_nanos(pid):
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
    except OSError:
        pass
    return total


def drain(fd, seconds):
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        ready, _, _ = select.select([fd], [], [], max(0, end - time.perf_counter()))
        if ready:
            try:
                if not os.read(fd, 65536):
                    return
            except OSError:
                return


def timed_menu(argv, marker, env, cwd, rest=0.0):
    """Seconds from the start to the marker on the terminal, the libraries
    mapped then, and the % of a core used at the menu over `rest` seconds."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 80, 0, 0))
    seen = b""
    found = None
    limit = start + 20
    while found is None and time.perf_counter() < limit:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen = seen[-4096:] + chunk
        if marker in seen:
            found = time.perf_counter() - start
    mapped = libraries(pid)
    used = None
    if rest > 0 and found is not None:
        drain(fd, 1.0)  # settled
        before, start_rest = cpu_nanos(pid), time.perf_counter()
        drain(fd, rest)
        used = 100.0 * (cpu_nanos(pid) - before) / 1e9 / (time.perf_counter() - start_rest)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    if found is None:
        sys.exit(f"start_up: {argv[0]} never showed {marker!r}")
    return found, mapped, used


def line(name, values, scale=1000.0, unit="ms"):
    values = sorted(values)
    return f"  {name:<34} {values[0]*scale:8.2f} {statistics.median(values)*scale:8.2f} {values[-1]*scale:8.2f} {unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--peer", default="/usr/games/nsnake")
    parser.add_argument("--preload", default="")
    parser.add_argument("--rest", type=float, default=5.0)
    args = parser.parse_args()
    game = os.path.abspath(os.path.join(args.build, "readsprint"))
    if not os.path.exists(args.peer):
        sys.exit(f"start_up: the peer {args.peer} is missing (apt-get install nsnake)")
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    home = os.path.abspath(os.path.join(args.build, "start_up_home"))
    os.makedirs(home, exist_ok=True)
    env["HOME"] = home
    game_env = dict(env, LD_PRELOAD=args.preload) if args.preload else env
    for argv in ([game, "--version"], [args.peer, "--version"]):
        timed_exit(argv, game_env)  # warm the page cache
    version = {"game": [], "peer": [], "ratio": []}
    menu = {"game": [], "peer": [], "ratio": []}
    mapped = {}
    rest = {"game": [], "peer": []}
    for _ in range(args.runs):
        a = timed_exit([game, "--version"], game_env)
        b = timed_exit([args.peer, "--version"], env)
        version["game"].append(a)
        version["peer"].append(b)
        version["ratio"].append(a / b)
        a, mapped["game"], used = timed_menu([game, "--terminal"], b"6----END THE GAME", game_env, home, args.rest)
        rest["game"].append(used)
        b, mapped["peer"], used = timed_menu([args.peer], b"Quit", env, home, args.rest)
        rest["peer"].append(used)
        menu["game"].append(a)
        menu["peer"].append(b)
        menu["ratio"].append(a / b)
    peer = os.path.basename(args.peer)
    print(f"readsprint beside {peer}, {args.runs} runs each in turn: min / median / max" +
          (f" (the game with {args.preload} preloaded)" if args.preload else ""))
    print("--version, start to exit:")
    print(line("readsprint", version["game"]))
    print(line(peer, version["peer"]))
    print(line("ratio", version["ratio"], 1.0, "x"))
    print("the menu on a terminal, start to its last line:")
    print(line("readsprint", menu["game"]))
    print(line(peer, menu["peer"]))
    print(line("ratio", menu["ratio"], 1.0, "x"))
    if args.rest > 0:
        print(f"at the menu, % of a core over {args.rest:.0f} s:")
        print(line("readsprint", rest["game"], 1.0, "%"))
        print(line(peer, rest["peer"], 1.0, "%"))
    for who in ("game", "peer"):
        names = sorted(mapped[who])
        print(f"libraries mapped at the menu, {('readsprint' if who == 'game' else peer)}: {len(names)}: {' '.join(names)}")


if __name__ == "__main__":
    main()
