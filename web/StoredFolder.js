// The play folder kept in the browser's IndexedDB (put before the program's
// own JavaScript in readsprint.js; the build's minifier does not take
// destructuring in loops, so there is none). The folder itself lives in the
// program's memory file system; this copies it in from the database at the
// start and writes its changed files back.
//
// The database keeps the layout the page has always used, so a browser's
// stored table loads as it was: the database is named after the folder
// ("/play", version 21), its one object store "FILE_DATA" holds a record
// for each file under the file's full path, { timestamp: Date, mode,
// contents: Uint8Array } (a folder's record has no contents), with an index
// on the timestamps.
//
// Every request has error and abort handlers and a time limit: a write the
// browser refuses, or never answers, fails after at most kTimeout ms. The
// changes then stay in memory, a line on the page says that they are not
// saved, and they are written again at the next save and on a timer that
// waits longer after each failure. The lock the tabs share is always let
// go, whatever became of the write.
var RsStoredFolder = (function () {
  "use strict";
  const kStore = "FILE_DATA";
  const kVersion = 21;
  const kTimeout = 5000;        // ms for one opening, reading or writing of the database
  const kLockName = "readsprint-play-folder";
  const kLockWait = 10000;      // ms a tab waits for the lock before going on without it
  const kRetryFirst = 2000;     // ms before the first retry of a failed write ...
  const kRetryLongest = 60000;  // ... doubled after each failure up to this

  let folder = "";
  let db = null;
  // What the stored copy holds as far as this tab knows (it read or wrote
  // it): path -> { timestamp (ms), mode, contents (null for a folder) }.
  const synced = new Map();
  // False when the stored folder could not be read at the start: this
  // tab's copy must then not replace it.
  let readable = true;
  let failing = false;
  let retryTimer = 0;
  let retryDelay = kRetryFirst;
  // One use of the database at a time: each waits for the one before it.
  let queue = Promise.resolve();

  function inQueue(task) {
    const run = queue.then(task, task);
    queue = run.then(() => {}, () => {});
    return run;
  }

  function withTimeout(promise, what, onTimeout) {
    let timer = 0;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => {
        if (onTimeout) onTimeout();
        reject(new DOMException(what + " took too long", "TimeoutError"));
      }, kTimeout);
    });
    promise.catch(() => {});  // an end after the time limit is of no interest
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  }

  function describe(error) {
    if (error && typeof error.name === "string" && error.name !== "Error") return error.name;
    return String((error && error.message) || error || "unknown error").slice(0, 80);
  }

  // The page's status line: plain text only.
  function say(text) {
    Module.rsStoreProblem = text;
    if (Module.rsSay) Module.rsSay(text);
  }

  function forget() {
    if (db) { try { db.close(); } catch (e) {} }
    db = null;
  }

  function openDatabase() {
    if (db) return Promise.resolve(db);
    let lateDb = null;
    let given = false;
    const opening = new Promise((resolve, reject) => {
      const request = indexedDB.open(folder, kVersion);
      request.onupgradeneeded = () => {
        const upgrade = request.result;
        const store = upgrade.objectStoreNames.contains(kStore)
          ? request.transaction.objectStore(kStore) : upgrade.createObjectStore(kStore);
        if (!store.indexNames.contains("timestamp")) store.createIndex("timestamp", "timestamp", { unique: false });
      };
      request.onsuccess = () => {
        const opened = request.result;
        if (given) { opened.close(); return; }  // too late: given up already
        lateDb = opened;
        // Another page asking for a newer layout, or the browser closing
        // the database: open it again next time.
        opened.onversionchange = () => { opened.close(); if (db === opened) db = null; };
        opened.onclose = () => { if (db === opened) db = null; };
        resolve(opened);
      };
      request.onerror = event => { event.preventDefault(); reject(request.error); };
      request.onblocked = () => reject(new DOMException("the database is held by an older page", "BlockedError"));
    });
    return withTimeout(opening, "opening the database", () => { given = true; if (lateDb) lateDb.close(); })
      .then(opened => { db = opened; return opened; });
  }

  // A transaction's end: resolved when it commits, rejected when it aborts
  // (any failed request aborts it: all of it is stored or none), or when it
  // takes too long (then it is aborted).
  function finished(transaction, what) {
    const ending = new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onabort = () => reject(transaction.error || new DOMException(what + " was aborted", "AbortError"));
    });
    return withTimeout(ending, what, () => { try { transaction.abort(); } catch (e) {} });
  }

  // Every record of the stored folder: path -> record.
  async function readStored() {
    const database = await openDatabase();
    const records = new Map();
    const transaction = database.transaction([kStore], "readonly");
    const ended = finished(transaction, "reading the play folder");
    try {
      const cursor = transaction.objectStore(kStore).openCursor();
      cursor.onsuccess = () => {
        const at = cursor.result;
        if (!at) return;
        if (typeof at.key === "string" && at.value && typeof at.value === "object") records.set(at.key, at.value);
        at.continue();
      };
    } catch (e) {
      try { transaction.abort(); } catch (ignored) {}
    }
    await ended;
    return records;
  }

  // This tab's folder: path -> { timestamp (ms), mode, contents (null for a folder) }.
  function localFiles() {
    const files = new Map();
    const look = [folder];
    while (look.length) {
      const dir = look.pop();
      for (const name of FS.readdir(dir)) {
        if (name === "." || name === "..") continue;
        const path = dir + "/" + name;
        const stat = FS.stat(path);
        if (FS.isDir(stat.mode)) {
          files.set(path, { timestamp: stat.mtime.getTime(), mode: stat.mode, contents: null });
          look.push(path);
        } else if (FS.isFile(stat.mode)) {
          files.set(path, { timestamp: stat.mtime.getTime(), mode: stat.mode, contents: FS.readFile(path) });
        }
      }
    }
    return files;
  }

  function sameContents(a, b) {
    if (a === b) return true;
    if (!a || !b || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Changed since this tab last read or wrote the stored copy.
  function changed(path, file) {
    const known = synced.get(path);
    return !known || known.mode !== file.mode || !sameContents(known.contents, file.contents);
  }

  // The stored copy's changes taken into this tab's folder. A file this
  // tab changed and has not stored yet stays as it is; a file gone from
  // the store stays as well, and is stored again.
  function takeIn(records) {
    const local = localFiles();
    for (const path of [...records.keys()].sort()) {
      if (path !== folder && !path.startsWith(folder + "/")) continue;
      const record = records.get(path);
      const timestamp = record.timestamp instanceof Date ? record.timestamp.getTime() : Number(record.timestamp) || 0;
      const known = synced.get(path);
      if (known && known.timestamp === timestamp && local.has(path)) continue;
      const mine = local.get(path);
      if (mine && changed(path, mine)) continue;
      const mode = Number(record.mode) || 0;
      try {
        if (FS.isDir(mode)) {
          FS.mkdirTree(path, mode);
          synced.set(path, { timestamp, mode, contents: null });
        } else if (FS.isFile(mode) && (ArrayBuffer.isView(record.contents) || Array.isArray(record.contents))) {
          const contents = record.contents;
          FS.writeFile(path, Array.isArray(contents) ? Uint8Array.from(contents)
                             : new Uint8Array(contents.buffer, contents.byteOffset, contents.byteLength));
          FS.chmod(path, mode);
          FS.utime(path, timestamp, timestamp);
          synced.set(path, { timestamp, mode, contents: FS.readFile(path) });
        }
      } catch (e) {
        console.warn("Read Sprint: a stored file could not be taken in: " + path, e);
      }
    }
    for (const path of [...synced.keys()]) if (!records.has(path)) synced.delete(path);
  }

  function stored() {
    Module.rsStored = (Module.rsStored || 0) + 1;
    if (failing) {
      failing = false;
      say("");
    }
    retryDelay = kRetryFirst;
    clearTimeout(retryTimer);
    retryTimer = 0;
  }

  function notStored(error) {
    Module.rsStoreFailures = (Module.rsStoreFailures || 0) + 1;
    failing = true;
    forget();
    console.warn("Read Sprint: the play folder could not be saved", error);
    say("The browser did not save the scores (" + describe(error) +
        "): the game goes on and keeps them, and saving is tried again.");
    if (!retryTimer) {
      retryTimer = setTimeout(retry, retryDelay);
      retryDelay = Math.min(kRetryLongest, retryDelay * 2);
    }
  }

  // Writes this tab's changed files; true when they are stored (or there
  // were none), false when the browser would not store them.
  async function write() {
    if (!readable) return false;
    let puts = [], deletes = [];
    try {
      const local = localFiles();
      puts = [...local.keys()].filter(path => changed(path, local.get(path))).sort().map(path => ({ path, file: local.get(path) }));
      deletes = [...synced.keys()].filter(path => !local.has(path)).sort().reverse();
      if (!puts.length && !deletes.length) {
        if (failing) stored();
        return true;
      }
      const database = await openDatabase();
      const transaction = database.transaction([kStore], "readwrite");
      const ended = finished(transaction, "saving the play folder");
      try {
        const store = transaction.objectStore(kStore);
        for (const put of puts) {
          const record = { timestamp: new Date(put.file.timestamp), mode: put.file.mode };
          if (put.file.contents) record.contents = put.file.contents;
          store.put(record, put.path);
        }
        for (const path of deletes) store.delete(path);
      } catch (e) {
        try { transaction.abort(); } catch (ignored) {}
        ended.catch(() => {});
        throw e;
      }
      await ended;
    } catch (error) {
      notStored(error);
      return false;
    }
    for (const put of puts) synced.set(put.path, put.file);
    for (const path of deletes) synced.delete(path);
    stored();
    return true;
  }

  // The lock the browser's tabs of the site share: a function that lets it
  // go. `wait` false: only when it is free at once (else null). Where the
  // browser has no such locks, or the lock stays held by another tab for
  // kLockWait ms, the tab goes on without it.
  function takeLock(wait) {
    if (!navigator.locks) return Promise.resolve(() => {});
    return new Promise(resolve => {
      let options = { ifAvailable: true };
      if (wait) options = typeof AbortSignal.timeout === "function" ? { signal: AbortSignal.timeout(kLockWait) } : {};
      navigator.locks.request(kLockName, options, lock => {
        if (!lock) { resolve(null); return undefined; }
        return new Promise(release => resolve(release));
      }).catch(() => resolve(wait ? () => {} : null));
    });
  }

  function retry() {
    retryTimer = 0;
    takeLock(false).then(release => {
      if (!release) {
        // Held by this tab's game or another tab: later.
        retryTimer = setTimeout(retry, retryDelay);
        return;
      }
      inQueue(write).finally(release);
    });
  }

  let heldRelease = null;

  return {
    // Makes the folder and copies the stored one into it.
    async mount(path) {
      folder = path;
      try { FS.mkdir(path); } catch (e) {}
      try {
        takeIn(await inQueue(readStored));
      } catch (error) {
        readable = false;
        forget();
        console.warn("Read Sprint: the stored play folder could not be read", error);
        say("The browser did not give back the saved scores (" + describe(error) +
            "): this page keeps its scores only until it is closed.");
      }
    },

    // Stores the folder's changes; the program does not wait for it.
    storeSoon() {
      if (!readable || !folder) return;
      takeLock(true).then(release => inQueue(write).finally(release));
    },

    // Stores the folder's changes: true when they are stored.
    async storeNow() {
      if (!readable || !folder) return false;
      const release = await takeLock(true);
      try {
        return await inQueue(write);
      } finally {
        release();
      }
    },

    // Takes the lock, stores what this tab changed outside it, and reads in
    // what other tabs stored. Where the folder could not be stored, the
    // stored copy is not read in (it would replace this tab's changes).
    async lock() {
      heldRelease = await takeLock(true);
      if (!readable || !folder) return;
      if (!(await inQueue(write))) return;
      try {
        takeIn(await inQueue(readStored));
      } catch (error) {
        forget();
        console.warn("Read Sprint: the stored play folder could not be read", error);
      }
    },

    // Stores the changes made under the lock, then lets the lock go
    // (whether or not they could be stored); the program does not wait.
    unlock() {
      const release = heldRelease || (() => {});
      heldRelease = null;
      if (!readable || !folder) { release(); return; }
      inQueue(write).finally(release);
    },

    // True while this tab holds changes the browser has not stored.
    unsaved() {
      if (!readable || !folder) return false;
      const local = localFiles();
      for (const path of local.keys()) if (changed(path, local.get(path))) return true;
      return [...synced.keys()].some(path => !FS.analyzePath(path).exists);
    },
  };
})();
Module.rsStoredFolder = RsStoredFolder;
