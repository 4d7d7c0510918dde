#!/usr/bin/python3
"""The web page's figures, measured in headless Chromium (run by hand,
after scripts/web-build.sh):

    /usr/bin/python3 bench/web_page.py [build-web/site] [--runs N] [--shots FOLDER]

- the site's size: each file as served and gzipped;
- the time from navigation to the main menu on 127.0.0.1 (the moment the
  menu's picture reached the canvas, by performance.now()), first visit and
  reloads;
- the display and choice phases at 60, 240 and 1000 wpm measured with
  performance.now() in the page against their specified lengths. Display:
  from the sentence on the page to the end of the phase's last wait (the
  time the boxes then take to be drawn is given apart), specified as
  (T - i0 + 1) x 4 ms with T = round(letters / 6 / wpm x 15000) and
  i0 = round(0.10810811 T), plus the length of the foreground sounds made
  meanwhile. Choice: from the boxes on the page to the phase's last step T
  (its bar's last click), (T - i0) x 4 ms, T from the four boxes' letters
  and 15700;
- the phases as the canvas shows them: the display phase from the
  animation frame that paints the sentence to the one that paints the
  boxes, the choice phase from the boxes' paint to the red bar's (nothing
  chosen), specified as (T - i0 + 1) x 4 ms and the sounds' length;
- the page's processor time during each round, from the key that starts it
  to the penalty click (DevTools TaskDuration over the time between).
Each speed is played --runs times (3 unless told), and each figure is
given as min / median / max. With --shots, screenshots of the main menu and
of a round."""
import gzip
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Chromium, Site  # noqa: E402

MENU = "CHOOSE ACTION BY PRESSING A NUMBER"

HOOKS = """(() => {
  if (window.rsBenchHooked) return;
  window.rsBenchHooked = true;
  window.rsTexts = []; window.rsTones = [];
  let text = Module.rsScreenText;
  Object.defineProperty(Module, 'rsScreenText', { configurable: true,
    get() { return text; },
    set(v) {
      text = v; window.rsTexts.push([performance.now(), v]);
      if (!window.rsBoxesAt && (v.split('\\n')[8] || '').substr(2, 1).trim()) window.rsBoxesAt = performance.now();
    } });
  const tone = Module.rsTone;
  Module.rsTone = (f, s, fg) => {
    window.rsTones.push([performance.now(), f, s, fg]);
    // The penalty click of sentence n: 100 n + 600 Hz (the bar's: 100 n + 1300).
    if (window.rsBoxesAt && f >= 700 && f < 1300) window.rsPenaltyAt = window.rsPenaltyAt || performance.now();
    tone(f, s, fg);
  };
})()"""


RESET = ("window.rsTexts = []; window.rsTones = []; window.rsBoxesAt = 0; window.rsPenaltyAt = 0; "
         "Module.rsWaitEnds = []")


def rows(text):
    return text.split("\n")


def round_half_away(x):
    return int(x + 0.5) if x >= 0 else -int(-x + 0.5)


def steps(letters, wpm, per_minute):
    import struct
    f = lambda v: struct.unpack("f", struct.pack("f", v))[0]  # noqa: E731
    return round_half_away(f(f(f(letters / 6.0) / wpm) * per_minute))


def first_step(t):
    return round_half_away(t * 0.10810811)


def cpu_seconds(c):
    metrics = {m["name"]: m["value"] for m in c.call("Performance.getMetrics")["metrics"]}
    return metrics.get("TaskDuration", 0.0)


def wait_text(c, text, timeout=120):
    c.wait_for("(Module.rsScreenText || '').includes(%r)" % text, timeout, what=repr(text))


def set_speed(c, target):
    """From the main menu, through the speed menu, to `target` wpm."""
    def current():
        c.type_text("5")
        wait_text(c, "CURRENT WPM:")
        line = [r for r in rows(c.evaluate("Module.rsScreenText")) if "CURRENT WPM:" in r][0]
        return int(line.split("CURRENT WPM:")[1].split()[0])
    plan = {60: "12", 240: "1222", 1000: "11112"}[target]  # from 10: triple, double
    while current() > 10:
        c.type_text("5")
        wait_text(c, MENU)
    c.type_text("3")
    wait_text(c, MENU)
    for choice in plan:
        c.type_text("5")
        wait_text(c, "CURRENT WPM:")
        c.type_text(choice)
        wait_text(c, MENU)


def measure_round(c, cpu0, wall0):
    # A light look twice a second, so that the page's processor time is the
    # round's own.
    deadline = time.time() + 300
    while not c.evaluate("window.rsPenaltyAt"):
        if time.time() > deadline:
            raise AssertionError("no penalty click")
        time.sleep(0.5)
    cpu = (cpu_seconds(c) - cpu0) / (time.time() - wall0)
    texts = c.evaluate("window.rsTexts")
    tones = c.evaluate("window.rsTones")
    # Display: from the sentence with its keep-going prompt to the boxes.
    shown = next((t for t in texts if "KEEP GOING" in t[1] and rows(t[1])[4].strip()), None)
    if shown is None:
        raise AssertionError("no sentence seen: %s" % "\n----\n".join(t[1] for t in texts[:6]))
    sentence_rows = rows(shown[1])
    sentence = " ".join(" ".join(sentence_rows[r] for r in range(4, 8)).split())
    status = [r for r in sentence_rows if "WPM:" in r][0]
    screen_wpm = int(status.split("WPM:")[1].split()[0])
    boxes_at = next(t for t in texts if t[0] > shown[0] and rows(t[1])[8][2:3].strip())
    boxes = [" ".join((rows(boxes_at[1])[r] + " " + rows(boxes_at[1])[r + 1]).split()) for r in (8, 11, 14, 17)]
    penalty = next(t for t in tones if t[0] > boxes_at[0] and t[1] < 1300 and t[1] >= 700)
    t_display = steps(len(sentence), screen_wpm, 15000.0)
    t_choice = steps(sum(len(b) for b in boxes), screen_wpm, 15700.0)
    # Foreground sounds (the bar's clicks among them) hold the steps back
    # by their length, natively as here.
    def held(start, end):
        return 1000.0 * sum(t[2] for t in tones if t[3] and start <= t[0] < end)
    display_spec = (t_display - first_step(t_display) + 1) * 4.0 + held(shown[0], boxes_at[0])
    # The choice phase to its last step T, where the bar's last click sounds
    # (the penalty bar's first click comes a few steps into its own phase).
    last_click = max(t[0] for t in tones if boxes_at[0] <= t[0] < penalty[0] and t[1] >= 1300)
    choice_spec = (t_choice - first_step(t_choice)) * 4.0 + held(boxes_at[0], last_click)
    # The display phase ends when its last wait does (the page notes when
    # each of the program's waits ends); the boxes come after they are drawn.
    waits = c.evaluate("Module.rsWaitEnds")
    display_end = max(w for w in waits if shown[0] <= w <= boxes_at[0])
    display = display_end - shown[0]
    drawing = boxes_at[0] - display_end
    choice = last_click - boxes_at[0]
    # The display phase on the canvas: from the paint that first shows the
    # sentence to the one that shows the boxes.
    paints = c.evaluate("window.readSprintPaints")
    painted = lambda t: next((p for p in paints if p >= t), None)  # noqa: E731
    canvas_display = canvas_choice = None
    if painted(shown[0]) is not None and painted(boxes_at[0]) is not None:
        canvas_display = painted(boxes_at[0]) - painted(shown[0])
    # The choice phase ends, nothing chosen, in the red bar's picture.
    red = next((t for t in texts if t[0] > boxes_at[0] and "WPM PENALTY" in t[1]), None)
    choice_whole_spec = None
    if red is not None and painted(boxes_at[0]) is not None and painted(red[0]) is not None:
        canvas_choice = painted(red[0]) - painted(boxes_at[0])
        choice_whole_spec = (t_choice - first_step(t_choice) + 1) * 4.0 + held(boxes_at[0], red[0])
    if os.environ.get("RS_BENCH_DEBUG"):
        inside = [t for t in tones if boxes_at[0] <= t[0] < penalty[0]]
        dc = [x[0] for x in tones if shown[0] - 50 <= x[0] < boxes_at[0] and x[1] >= 1300]
        print("display click gaps", [round(b - a, 1) for a, b in zip(dc, dc[1:])], "T", t_display)
    # The same phases from their bar's first click to its last, which needs
    # no screen change: (T - ceil(5 T / 37)) x 4 ms.
    def span(start, end, t):
        clicks = [x[0] for x in tones if start <= x[0] < end and x[1] >= 1300]
        first = -(-5 * t // 37)
        return clicks[-1] - clicks[0], (t - first) * 4.0
    d_span, d_spec = span(shown[0] - 50, boxes_at[0], t_display)
    c_span, c_spec = span(boxes_at[0], penalty[0], t_choice)
    print("%5d wpm  bar's first to last click: display %9.1f ms of %9.1f (ratio %.5f)   choice %9.1f ms of %9.1f "
          "(ratio %.5f)" % (screen_wpm, d_span, d_spec, d_span / d_spec, c_span, c_spec, c_span / c_spec))
    print("%5d wpm  display %9.1f ms of %9.1f (ratio %.5f)   choice %9.1f ms of %9.1f (ratio %.5f)   "
          "page CPU %.1f %%   boxes drawn in %.1f ms" % (screen_wpm, display, display_spec, display / display_spec,
                                                       choice, choice_spec, choice / choice_spec, 100 * cpu, drawing))
    figures = {"display, by the program's waits": display / display_spec,
               "choice, boxes to the bar's last click": choice / choice_spec,
               "display, bar's first to last click": d_span / d_spec,
               "choice, bar's first to last click": c_span / c_spec,
               "page CPU during the round, %": 100 * cpu}
    if canvas_display is not None:
        print("%5d wpm  display on the canvas, sentence's paint to the boxes' paint %9.1f ms of %9.1f (ratio %.5f)" %
              (screen_wpm, canvas_display, display_spec, canvas_display / display_spec))
        figures["display on the canvas"] = canvas_display / display_spec
    if canvas_choice is not None:
        print("%5d wpm  choice on the canvas, boxes' paint to the red bar's paint %9.1f ms of %9.1f (ratio %.5f)" %
              (screen_wpm, canvas_choice, choice_whole_spec, canvas_choice / choice_whole_spec))
        figures["choice on the canvas"] = canvas_choice / choice_whole_spec
    return screen_wpm, figures


def min_median_max(values, form):
    values = sorted(values)
    n = len(values)
    median = values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2
    return " / ".join(form % v for v in (values[0], median, values[-1]))


def main():
    args = sys.argv[1:]
    shots = None
    runs = 3
    if "--runs" in args:
        runs = max(1, int(args[args.index("--runs") + 1]))
        del args[args.index("--runs"):args.index("--runs") + 2]
    if "--shots" in args:
        shots = args[args.index("--shots") + 1]
        del args[args.index("--shots"):args.index("--shots") + 2]
    site_folder = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build-web", "site")

    print("Site size (bytes as served / gzipped -9):")
    total = total_gz = 0
    for name in ("readsprint.wasm", "readsprint.js", "readsprint.data", "index.html", "readsprint.svg"):
        data = open(os.path.join(site_folder, name), "rb").read()
        gz = len(gzip.compress(data, 9))
        total += len(data)
        total_gz += gz
        print("  %-16s %8d  %8d" % (name, len(data), gz))
    print("  %-16s %8d  %8d" % ("together", total, total_gz))

    site = Site(site_folder)
    c = Chromium()
    try:
        c.call("Performance.enable")
        times = []
        for visit in range(5):
            if visit == 0:
                c.navigate(site.url)
            else:
                c.call("Page.reload", ignoreCache=visit < 3)
                time.sleep(0.3)
            wait_text(c, MENU)
            time.sleep(0.3)
            times.append(c.evaluate("readSprintPaints.find(t => t >= Module.rsScreenTextAt)"))
        # When the menu's picture reached the canvas, by performance.now()
        # from the navigation's start.
        print("Navigation to main menu: %s ms (first visit; two reloads without the cache; two with it)" %
              ", ".join("%.0f" % t for t in times))
        if shots:
            time.sleep(1)
            c.screenshot(os.path.join(shots, "web-menu.png"))
        c.evaluate(HOOKS)
        signed_in = False
        results = {}
        for wpm in [w for _ in range(runs) for w in (60, 240, 1000)]:
            set_speed(c, wpm)
            # The menus' frames queue their sweeps in the background; a round
            # begun with the queue full would wait for room for its clicks.
            # Start each round with the sound played out, as a clean run.
            c.wait_for("Module.rsSoundLeft() <= 0", 120, "the menus' sounds to end")
            if not signed_in:
                c.type_text("3")
                wait_text(c, "WHAT IS YOUR FIRST NAME?")
                c.key("B", "KeyB", text="B", modifiers=4, vk=66)
                c.type_text("en")
                c.enter()
                wait_text(c, "WHAT GRADE ARE YOU IN?")
                c.evaluate(RESET)
                cpu0, wall0 = cpu_seconds(c), time.time()
                c.type_text("3")
                signed_in = True
            else:
                c.evaluate(RESET)
                cpu0, wall0 = cpu_seconds(c), time.time()
                c.type_text("4")
            if shots and wpm == 60:
                c.wait_for("(Module.rsScreenText || '').split('\\n')[8][2] !== ' '", 120)
                time.sleep(3)
                c.screenshot(os.path.join(shots, "web-round.png"))
            if wpm == 60:
                shots = None  # the screenshots are of the first run
            _, figures = measure_round(c, cpu0, wall0)
            for name, value in figures.items():
                results.setdefault((wpm, name), []).append(value)
            c.key("a", "KeyA", modifiers=2, vk=65)  # Ctrl-A: the main menu
            wait_text(c, MENU)
        print("\nOver %d runs, min / median / max (phases: measured / specified length):" % runs)
        for (wpm, name), values in sorted(results.items()):
            print("  %5d wpm  %-40s %s" % (wpm, name, min_median_max(values, "%.5f" if "CPU" not in name else "%.2f")))
    finally:
        c.close()
        c.remove_profile()
        site.close()


if __name__ == "__main__":
    main()
