#!/usr/bin/python3
"""The game in a web page, end to end: the site built with emscripten,
served on 127.0.0.1 and played in headless Chromium through the DevTools
protocol. The main menu's pixels against the pixel renderer's, the speed
menu, the sign-in up to the first sentence, its time standing still while
the page is hidden behind another tab, the count-up's notes heard
through a recording AudioWorklet, Ctrl-C's way out, the high score kept in
IndexedDB over a reload and over a restart of the browser, two tabs of the
game saving to one table without losing a score, the sound starting at
the first key where the browser holds it back, and a table stored by an
earlier version of the page loading, the game going on while the browser
refuses to store it, and the score stored once the browser stores again.
Waits are generous and nothing here measures time."""
import argparse
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Chromium, Site, Tab  # noqa: E402

MENU = "CHOOSE ACTION BY PRESSING A NUMBER"


def screen(c):
    return (c.evaluate("Module.rsScreenText || ''") or "").split("\n")


def wait_text(c, text, timeout=60):
    c.wait_for("(Module.rsScreenText || '').includes(%r)" % text, timeout, what=repr(text))


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def canvas_pixels(c):
    data = c.evaluate("""(() => {
        const cv = document.getElementById('screen');
        const px = cv.getContext('2d').getImageData(0, 0, 640, 400).data;
        let s = ''; for (let i = 0; i < px.length; i += 8192)
          s += String.fromCharCode.apply(null, px.subarray(i, i + 8192));
        return btoa(s); })()""")
    return base64.b64decode(data)


RECORDER = r"""(async () => {
  const a = window.readSprintAudio;
  const code = `class Recorder extends AudioWorkletProcessor {
    process(inputs) {
      const input = inputs[0];
      this.port.postMessage(input && input.length ? input[0].slice(0) : new Float32Array(128));
      return true;
    } }
    registerProcessor('rs-recorder', Recorder);`;
  const url = URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
  await a.context.audioWorklet.addModule(url);
  const node = new AudioWorkletNode(a.context, 'rs-recorder',
      {numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit'});
  window.rsRecorded = [];
  node.port.onmessage = e => window.rsRecorded.push(e.data);
  const mute = a.context.createGain();
  mute.gain.value = 0;
  a.output.connect(node);
  node.connect(mute).connect(a.context.destination);
  return [a.context.state, a.context.sampleRate, a.resting];
})()"""

RECORDED = """(() => {
  const parts = window.rsRecorded; window.rsRecorded = [];
  let n = 0; for (const p of parts) n += p.length;
  const all = new Float32Array(n); let at = 0;
  for (const p of parts) { all.set(p, at); at += p.length; }
  const bytes = new Uint8Array(all.buffer); let s = '';
  for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return btoa(s); })()"""


# When each screen text reached the page, each tone was asked for and the
# page was hidden or shown, by the page's clock.
TIMES = """(() => {
  const t = window.rsTimes = { texts: [], tones: [], visibility: [] };
  let text = Module.rsScreenText;
  Object.defineProperty(Module, 'rsScreenText', { configurable: true,
    get() { return text; }, set(v) { text = v; t.texts.push([performance.now(), v]); } });
  const tone = Module.rsTone;
  Module.rsTone = (f, s, fg) => { t.tones.push([performance.now(), f]); tone(f, s, fg); };
  document.addEventListener('visibilitychange', () => t.visibility.push([performance.now(), document.hidden]));
})()"""

HIDDEN_SECONDS = 5.0


def check_stood_still(times, sentence):
    """The sentence's display phase, hidden part way through: no step of it
    ran while hidden, and it showed for its whole length while visible."""
    shown = next(t for t, v in times["texts"] if sentence.split()[0] in v.split("\n")[4] and "KEEP GOING" in v)
    boxes = next(t for t, v in times["texts"] if t > shown and v.split("\n")[8][2:3].strip())
    hidden = [t for t, h in times["visibility"] if h]
    visible = [t for t, h in times["visibility"] if not h]
    check(len(hidden) == 1 and len(visible) == 1 and shown < hidden[0] < visible[0] < boxes,
          "the page was not hidden once during the sentence: %r" % times["visibility"])
    clicks = [t for t, f in times["tones"] if shown <= t < boxes and f >= 1300]
    during = [t for t in clicks if hidden[0] + 50 < t < visible[0] - 50]
    check(not during, "the bar went on while the page was hidden: %d clicks" % len(during))
    check(clicks and clicks[-1] > visible[0], "the bar did not go on once the page was shown again")
    # 60 words a minute, 15000 steps a minute, six letters a word; the bar
    # starts at the step a ninth or so of the way.
    steps = round(len(sentence) / 6.0 / 60.0 * 15000.0)
    length = (steps - round(steps * 0.10810811)) * 0.004
    seen = (boxes - shown - (visible[0] - hidden[0])) / 1000.0
    check(0.95 * length <= seen <= length + 1.5,
          "the sentence showed %.2f s while visible; its length is %.2f s" % (seen, length))


def sign_in(page, name, grade, before_grade=None, asked=False):
    """From the main menu (or the name's question, when `asked`), a new game
    for `name` in `grade`, up to its first sentence; the sentence."""
    if not asked:
        page.type_text("3")
    wait_text(page, "WHAT IS YOUR FIRST NAME?")
    page.key(name[0], "Key" + name[0], text=name[0], modifiers=4, vk=ord(name[0]))
    page.type_text(name[1:])
    page.enter()
    wait_text(page, "WHAT GRADE ARE YOU IN?")
    if before_grade:
        before_grade()
    page.type_text(grade)
    wait_text(page, "SCORE:")
    page.wait_for("(Module.rsScreenText || '').split('\\n')[4].trim() !== ''", 60, "the first sentence")
    shown = screen(page)
    sentence = " ".join((shown[4] + " " + shown[5]).split())
    check(sentence and "NAME" not in sentence and "?" not in sentence, "no sentence: %r" % shown)
    return sentence


def answer(page, sentence, before=None):
    """Waits for the boxes and chooses the one that holds `sentence`."""
    page.wait_for("(Module.rsScreenText || '').split('\\n')[8][2] !== ' '", 180, "the choice boxes")
    shown = screen(page)
    boxes = [" ".join((shown[r] + " " + shown[r + 1]).split()) for r in (8, 11, 14, 17)]
    check(sentence in boxes, "the sentence %r is in no box: %r" % (sentence, boxes))
    if before:
        before()
    page.type_text(str(boxes.index(sentence) + 1))
    page.wait_for("!/SCORE: 0 /.test(Module.rsScreenText || '')", 60, "a score")


def leave(page):
    """Ctrl-C: the way out ranks the player (the table is shown until a
    key), leaves a cleared 80-column screen and offers to play again. The
    table as it was shown."""
    page.key("c", "KeyC", modifiers=2, vk=67)
    deadline = time.time() + 60
    saw_table = []
    while not page.evaluate("window.readSprintFinished === true"):
        check(time.time() < deadline, "Ctrl-C did not end the game: %r" % screen(page))
        if "CONGRATULATIONS" in "".join(screen(page)):
            saw_table = screen(page)
            page.type_text(" ")
        time.sleep(0.3)
    check(all(line.strip() == "" for line in screen(page)), "the way out's screen is not clear")
    check(page.evaluate("document.getElementById('again').offsetHeight > 0"), "no play-again line")
    return saw_table


HIGH_DAT = "Array.from(FS.readFile('/play/HIGH.DAT')).join(',')"
HIGH_DAT_TEXT = "new TextDecoder('latin1').decode(FS.readFile('/play/HIGH.DAT'))"


def notes(samples, rate):
    """(frequency, seconds) of each tone: a stretch of sound, its frequency
    from the time to the first change of sign (half a period, as each tone
    starts on a rising edge)."""
    found = []
    threshold = 0.01
    i, n = 0, len(samples)
    gap = int(rate * 0.001)
    while i < n:
        if abs(samples[i]) < threshold:
            i += 1
            continue
        start = i
        last = i
        j = i
        while j < n and j - last <= gap:
            if abs(samples[j]) >= threshold:
                last = j
            j += 1
        end = last + 1
        change = None
        for k in range(start + 1, end):
            if (samples[k] < 0) != (samples[start] < 0) and abs(samples[k]) >= threshold:
                change = k
                break
        frequency = rate / (2.0 * (change - start)) if change else 0.0
        found.append((frequency, (end - start) / rate))
        i = end
    return found


# The play folder as earlier versions of the page stored it in IndexedDB:
# a database named after the folder, a record for each file under its path.
OLD_STORE = r"""(async () => {
  const db = await new Promise((resolve, reject) => {
    const r = indexedDB.open('/play', 21);
    r.onupgradeneeded = () =>
      r.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', {unique: false});
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
  const tx = db.transaction(['FILE_DATA'], 'readwrite');
  tx.objectStore('FILE_DATA').put({timestamp: new Date(2025, 0, 15), mode: 33206,
      contents: Uint8Array.from(%s, ch => ch.charCodeAt(0))}, '/play/HIGH.DAT');
  await new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onabort = () => reject(tx.error); });
  db.close();
  return true;
})()"""

# HIGH.DAT as the browser has stored it (null when it has none).
STORED_HIGH_DAT = r"""(async () => {
  const db = await new Promise((resolve, reject) => {
    const r = indexedDB.open('/play');
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
  try {
    const record = await new Promise((resolve, reject) => {
      const q = db.transaction(['FILE_DATA']).objectStore('FILE_DATA').get('/play/HIGH.DAT');
      q.onsuccess = () => resolve(q.result);
      q.onerror = () => reject(q.error);
    });
    return record ? new TextDecoder('latin1').decode(record.contents) : null;
  } finally {
    db.close();
  }
})()"""

# The browser refuses every write while window.rsRefuse is set: each
# write's transaction is aborted, as when the disk is full.
REFUSE_WRITES = r"""(() => {
  window.rsRefused = 0;
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (...args) {
    const request = put.apply(this, args);
    if (window.rsRefuse) {
      window.rsRefused++;
      this.transaction.abort();
    }
    return request;
  };
  window.rsRefuse = true;
})()"""

LOCKS_HELD = "navigator.locks.query().then(q => q.held.length + q.pending.length)"

# A transaction of another page's that keeps the store busy (one request
# after another) while window.rsHold is set: the page's writes wait behind
# it and never end by themselves.
HOLD_STORE = r"""(async () => {
  const db = await new Promise((resolve, reject) => {
    const r = indexedDB.open('/play');
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
  const tx = db.transaction(['FILE_DATA'], 'readwrite');
  const store = tx.objectStore('FILE_DATA');
  window.rsHold = true;
  const next = () => { if (window.rsHold) store.get('/play/HIGH.DAT').onsuccess = next; };
  next();
  tx.oncomplete = tx.onabort = () => db.close();
  return true;
})()"""

STATUS = "document.getElementById('status').textContent"


def check_refused_writes(site, profile):
    """A browser with a play folder stored by an earlier version of the
    page, which then refuses to store the folder: the old table loads, the
    game goes on through the refused saves, the page's status line tells
    it, the tabs' lock is let go, and once the browser stores again the
    score is stored."""
    old_table = "".join("%s\r\n %d \r\n" % (name, score) for _ in range(6)
                        for name, score in (("OLDE", 1), ("OLDD", 2), ("OLDC", 3), ("OLDB", 4), ("OLDA", 5)))
    old_table += "\x1a"
    c = Chromium(profile)
    try:
        c.navigate(site.url + "readsprint.svg")
        c.wait_for("document.readyState === 'complete'", 30, "a page of the site")
        check(c.evaluate(OLD_STORE % json.dumps(old_table), await_promise=True), "the old store was not made")
        c.navigate(site.url)
        wait_text(c, MENU)
        check(c.evaluate(HIGH_DAT_TEXT) == old_table, "the table stored by the earlier page did not load")
        c.wait_for("(Module.rsStored || 0) >= 1", 30, "the shipped files stored")
        check(c.evaluate(STATUS) == "", "a status line at the start")

        sentence = sign_in(c, "Cy", "3")
        c.evaluate(REFUSE_WRITES)
        answer(c, sentence)
        saw_table = leave(c)
        check("CY" in "".join(saw_table), "Cy is not in the table: %r" % saw_table)
        check(c.evaluate("window.rsRefused") > 0, "the page wrote nothing while the browser refused")
        line = c.evaluate(STATUS)
        check("did not save" in line and "\n" not in line, "no line on the refused save: %r" % line)
        check(c.evaluate("document.getElementById('status').offsetHeight > 0"), "the status line is not shown")
        check("CY" in c.evaluate(HIGH_DAT_TEXT), "Cy's score is not kept in the page")
        check(c.evaluate(STORED_HIGH_DAT, await_promise=True) == old_table, "the refused save changed the store")
        deadline = time.time() + 30
        while c.evaluate(LOCKS_HELD, await_promise=True) != 0:
            check(time.time() < deadline, "the tabs' lock is still held after the refused save")
            time.sleep(0.2)

        # The browser stores again: the page's next try stores the score,
        # and the line goes.
        c.evaluate("window.rsRefuse = false")
        deadline = time.time() + 120
        while "CY" not in (c.evaluate(STORED_HIGH_DAT, await_promise=True) or ""):
            check(time.time() < deadline, "the score was not stored once the browser stored again")
            time.sleep(0.5)
        c.wait_for(STATUS + " === ''", 30, "the status line cleared")
        high_dat = c.evaluate(HIGH_DAT)
        c.enter()
        wait_text(c, MENU)
        check(c.evaluate(HIGH_DAT) == high_dat, "the stored score did not come back after a reload")

        # A write that the browser never ends: the game answers its keys
        # meanwhile, the write is given up with a line, the lock is let
        # go, and the write is made once the store is free.
        c.evaluate(HOLD_STORE, await_promise=True)
        c.evaluate("FS.writeFile('/play/NOTE.TXT', 'held')")
        c.type_text("5")
        wait_text(c, "1....TRIPLE WPM")
        c.type_text("3")
        wait_text(c, MENU)
        c.wait_for(STATUS + ".includes('TimeoutError')", 60, "a line on the write that did not end")
        deadline = time.time() + 30
        while c.evaluate(LOCKS_HELD, await_promise=True) != 0:
            check(time.time() < deadline, "the tabs' lock is still held after the write that did not end")
            time.sleep(0.2)
        c.evaluate("window.rsHold = false")
        c.wait_for(STATUS + " === ''", 120, "the status line cleared once the store was free")
        c.evaluate("window.rsBefore = true")
        c.navigate(site.url)
        c.wait_for("!window.rsBefore && (Module.rsScreenText || '').includes(%r)" % MENU, 60, "the page loaded again")
        check(c.evaluate("new TextDecoder().decode(FS.readFile('/play/NOTE.TXT'))") == "held",
              "the file written while the store was held was not stored")
    finally:
        c.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--native-build", required=True)
    parser.add_argument("--web-build", required=True)
    parser.add_argument("--menu-picture", required=True)
    args = parser.parse_args()

    env = dict(os.environ, RS_NATIVE_BUILD=args.native_build, RS_WEB_BUILD=args.web_build)
    subprocess.run(["bash", os.path.join(args.source, "scripts", "web-build.sh")], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    site_folder = os.path.join(args.web_build, "site")
    for name in ("index.html", "readsprint.js", "readsprint.wasm", "readsprint.data", "readsprint.svg"):
        check(os.path.isfile(os.path.join(site_folder, name)), "the site has no " + name)

    scratch = tempfile.mkdtemp(prefix="rs-web-test-")
    picture = os.path.join(scratch, "menu")
    subprocess.run([args.menu_picture, picture], check=True)
    expected = [open(picture + ".on", "rb").read(), open(picture + ".off", "rb").read()]

    site = Site(site_folder)
    profile = os.path.join(scratch, "profile")
    c = Chromium(profile)
    try:
        # The main menu, pixel for pixel as the pixel renderer draws it.
        c.navigate(site.url)
        wait_text(c, MENU)
        check(c.evaluate("document.title") == "Read Sprint", "the page's title")
        deadline = time.time() + 30
        while canvas_pixels(c) not in expected:
            check(time.time() < deadline, "the canvas does not show the pixel renderer's main menu")
            time.sleep(0.2)
        style = c.evaluate("""(() => { const cv = document.getElementById('screen');
            const s = getComputedStyle(cv); return [s.imageRendering, cv.getBoundingClientRect().width,
            cv.getBoundingClientRect().height, window.devicePixelRatio, document.activeElement === cv]; })()""")
        check(style[0] in ("pixelated", "crisp-edges"), "the canvas is smoothed: " + style[0])
        scale = style[1] * style[3] / 640
        check(scale == int(scale) and scale >= 1 and style[2] * style[3] == 400 * scale,
              "the canvas is not at a whole-number scale: %r" % style)
        check(style[4], "the canvas does not have the keyboard's focus")
        check(c.evaluate("document.cookie") == "", "the page set a cookie")
        # The page reaches the program's keyboard table while the program
        # sleeps in its wait: key presses in, the game's keys out (-1: not
        # the game's; 0: the game's, but no key).
        for key, code, held, number in (("ArrowUp", "ArrowUp", 0, 256 + 72), ("a", "KeyA", 2, 1),
                                        ("\u00e9", "Digit2", 0, 0x82), ("\u20ac", "KeyE", 0, 0),
                                        ("F10", "F10", 4, 256 + 113), ("Shift", "ShiftLeft", 1, -1)):
            press = json.dumps({"key": key, "code": code, "held": held})
            got = c.evaluate("Module.rsKeyNumber(%s)" % press)
            check(got == number, "the keyboard table gave %r for %s" % (got, press))

        # The speed menu and back.
        c.type_text("5")
        wait_text(c, "1....TRIPLE WPM")
        c.type_text("3")
        wait_text(c, MENU)
        # Keys the browser would act on are the game's: Backspace and Tab
        # do nothing here, the page stays.
        c.key("Backspace", "Backspace", vk=8)
        c.key("Tab", "Tab", vk=9)
        check(c.evaluate("location.href") == site.url, "a key left the page")

        # A table any score enters (as a teacher starting afresh might
        # leave it), put in the play folder before the sign-in reads it.
        # What the menus changed is stored first, so that the next store
        # counted is one made after the table was put there.
        c.evaluate("Module.rsStoredFolder.storeNow()", await_promise=True)
        stored = c.evaluate("Module.rsStored || 0")
        table = "".join("%s\r\n %d \r\n" % (name, score) for _ in range(6)
                        for name, score in (("E", 1), ("D", 2), ("C", 3), ("B", 4), ("A", 5))) + "\x1a"
        c.evaluate("FS.writeFile('/play/HIGH.DAT', %r)" % table)

        # Sign-in, to the first sentence. Once the table is stored (at the
        # wait for the name), a second tab of the game opens and stays at
        # its main menu, behind, with the table as it was then.
        c.type_text("3")
        wait_text(c, "WHAT IS YOUR FIRST NAME?")
        c.wait_for("(Module.rsStored || 0) > %d" % stored, 30, "the table stored")
        other = Tab(c, site.url)
        wait_text(other, MENU)
        check(other.evaluate(HIGH_DAT_TEXT) == table, "the second tab did not read the stored table")
        c.bring_to_front()
        c.wait_for("!document.hidden", 30, "the first tab in front again")
        sentence = sign_in(c, "Ann", "2", before_grade=lambda: c.evaluate(TIMES), asked=True)

        # The count-up's notes will be recorded as they sound.
        state = c.evaluate(RECORDER, await_promise=True)
        # Running, or resting after the sign-in's sounds until the next tone.
        check(state[0] == "running" or state[2], "the audio does not run: %r" % state)
        rate = state[1]

        # The page hidden behind another tab for most of the time the
        # sentence shows: the game's time stands still meanwhile.
        time.sleep(0.5)
        tab = c.call("Target.createTarget", url="about:blank")["targetId"]
        c.wait_for("document.hidden", 30, "the page hidden behind another tab")
        time.sleep(HIDDEN_SECONDS)
        c.call("Target.closeTarget", targetId=tab)
        c.bring_to_front()
        c.wait_for("!document.hidden", 30, "the page shown again")
        c.wait_for("(Module.rsScreenText || '').split('\\n')[8][2] !== ' '", 180, "the choice boxes")
        check_stood_still(c.evaluate("window.rsTimes"), sentence)

        # The right box, and its count-up heard.
        answer(c, sentence, before=lambda: c.evaluate("window.rsRecorded = []"))
        time.sleep(2.0)  # the count-up's last notes
        raw = base64.b64decode(c.evaluate(RECORDED))
        samples = struct.unpack("<%df" % (len(raw) // 4), raw)
        heard = notes(samples, rate)
        low = [s for f, s in heard if 60 <= f <= 70]
        high = [s for f, s in heard if 72 <= f <= 84]
        check(low and high, "no 65 Hz and 78 Hz notes in the count-up: %r" % heard[:40])
        for seconds in low + high:
            check(0.005 <= seconds <= 0.05, "a count-up note of %.4f s" % seconds)

        saw_table = leave(c)
        check("ANN" in "".join(saw_table), "Ann is not in the table: %r" % saw_table)

        # The table over a reload (a key on the play-again line) ...
        high_dat = c.evaluate(HIGH_DAT)
        c.enter()
        wait_text(c, MENU)
        check(c.evaluate(HIGH_DAT) == high_dat, "HIGH.DAT changed over a reload")
        check("ANN" in c.evaluate(HIGH_DAT_TEXT), "Ann's score is not in HIGH.DAT after a reload")

        # The second tab, which read the table before Ann's score, saves
        # Bo's: the stored table keeps both.
        other.bring_to_front()
        other.wait_for("!document.hidden", 30, "the second tab in front")
        answer(other, sign_in(other, "Bo", "2"))
        saw_table = leave(other)
        check("BO" in "".join(saw_table), "Bo is not in the table: %r" % saw_table)
        stored_table = other.evaluate(HIGH_DAT_TEXT)
        check("ANN" in stored_table and "BO" in stored_table,
              "the second tab's save lost a score: %r" % stored_table.split("\r\n")[:12])
        high_dat = other.evaluate(HIGH_DAT)
        other.close()
        c.close()
        # ... and over a restart of the browser with the same profile, this
        # time one that holds sound back until a key: it starts at the first.
        c = Chromium(profile, sound_at_once=False)
        c.navigate(site.url)
        wait_text(c, MENU)
        check(c.evaluate(HIGH_DAT) == high_dat, "HIGH.DAT was lost over a restart of the browser")
        c.wait_for("window.readSprintAudio", 30, "the page's audio")
        check(c.evaluate("readSprintAudio.context.state") == "suspended", "the browser did not hold the sound back")
        c.type_text("5")
        wait_text(c, "1....TRIPLE WPM")
        c.wait_for("readSprintAudio.context.state === 'running'", 30, "the sound to start at the first key")
        c.close()
        check_refused_writes(site, os.path.join(scratch, "refusing-profile"))
    finally:
        c.close()
        site.close()
        shutil.rmtree(scratch, ignore_errors=True)
    print("web page test passed")


if __name__ == "__main__":
    main()
