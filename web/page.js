// The page around the game (platform/web_platform.cpp reads Module.zeru):
// the canvas's room, full screen, the 4:3 choice, the browser's storage for
// the high scores and replays, their downloads, opening a replay from disk,
// holding the game while the tab is hidden, and the row being typed saved
// when the page goes.
'use strict';

(function () {
  const DATA_DIR = '/zerurada'; // the game's current directory
  const OPENED = DATA_DIR + '/opened.zrp';
  const REPLAYS = DATA_DIR + '/replays';
  const REPLAY_MAX_BYTES = 16 << 20; // as the game's reader takes them
  const FOUR_THREE_KEY = 'zerurada.four-three';

  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas'), overlay = $('overlay'), bar = $('bar'), message = $('message');

  // Settings the page keeps for itself; a browser that keeps nothing
  // (storage turned off) still plays.
  const remembered = (key) => { try { return localStorage.getItem(key); } catch (e) { return null; } };
  const remember = (key, value) => { try { localStorage.setItem(key, value); } catch (e) { /* kept for this visit */ } };

  const zeru = {
    roomW: 640, roomH: 400,   // device pixels the canvas may take
    fourThree: remembered(FOUR_THREE_KEY) === '1',
    frames: 0,                // the game's frames so far
    soundPeak: 0,             // the loudest sample of the last frame's mix
    soundDry: 0,              // times the audio had run dry by a frame's mix
    firstFrameAt: 0,          // when the first was on the canvas (performance.now)
    held: false,              // the game waits: the tab is or was hidden
    leave: false,             // the game should end as its close button ends it
    ended: false,
    started: false,
  };
  let watchAfterEnd = false;

  function say(text) { message.textContent = text; }

  function show(text) {
    overlay.textContent = text;
    overlay.hidden = !text;
  }

  // --- the canvas ---------------------------------------------------------

  function measure() {
    const ratio = window.devicePixelRatio || 1;
    const full = !!document.fullscreenElement;
    const barHeight = full ? 0 : bar.getBoundingClientRect().height;
    zeru.roomW = Math.floor(window.innerWidth * ratio);
    zeru.roomH = Math.floor((window.innerHeight - barHeight) * ratio);
  }

  // The platform sizes the canvas in device pixels; the page shows it at
  // that size exactly, so no pixel is smoothed or dropped.
  function setCanvas(w, h) {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = w / ratio + 'px';
    canvas.style.height = h / ratio + 'px';
  }

  // Rows of the game's picture, RGBA in the program's memory, onto the
  // canvas: only those that changed.
  let context = null;
  function putRows(heap, pixels, w, top, count) {
    if (!context) context = canvas.getContext('2d', { alpha: false });
    const bytes = new Uint8ClampedArray(heap.buffer, pixels + top * w * 4, count * w * 4);
    context.putImageData(new ImageData(bytes, w, count), 0, top);
    if (!zeru.firstFrameAt) zeru.firstFrameAt = performance.now();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch((e) => say('No full screen: ' + e.message));
  }

  window.addEventListener('resize', measure);
  document.addEventListener('fullscreenchange', measure);
  $('fullscreen').addEventListener('click', (e) => { e.currentTarget.blur(); toggleFullscreen(); });
  const fourThree = $('four-three');
  fourThree.checked = zeru.fourThree;
  fourThree.addEventListener('change', () => {
    zeru.fourThree = fourThree.checked;
    remember(FOUR_THREE_KEY, zeru.fourThree ? '1' : '0');
    fourThree.blur();
  });

  // Alt+Enter as on the desktop. The game sees the keys too (Alt may be
  // bound), as it does there.
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.altKey && !e.repeat) toggleFullscreen();
  });

  // --- holding the game while the tab is hidden -----------------------------

  // A game in a hidden tab would run on unseen: it waits instead, until the
  // player is back and presses a key or clicks (that key is the page's).
  function resume(e) {
    if (!zeru.held || document.hidden) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    zeru.held = false;
    show('');
  }
  function holdIfHidden() {
    if (document.hidden && zeru.started && !zeru.ended) {
      zeru.held = true;
      show('Held while the tab was away.\nPress a key or click to go on.');
    }
  }
  document.addEventListener('visibilitychange', holdIfHidden);
  window.addEventListener('keydown', resume, true);
  window.addEventListener('mousedown', resume, true);

  // --- the browser's storage -------------------------------------------------

  // The scores and replays live in a directory kept in IndexedDB. Every
  // finished write in it (a save renames its new file into place, or writes
  // in place and closes) is copied there at once, one copy at a time.
  let syncing = false, syncAgain = false, storageUp = false;
  const afterSync = [];
  // The files as the storage holds them since the last copy: path -> time.
  let stored = {};

  function localFiles() {
    const IDBFS = Module.IDBFS;
    let files = null;
    IDBFS.getLocalSet(Module.FS.lookupPath(DATA_DIR).node.mount, (err, set) => {
      if (!err) files = set.entries;
    });
    return files;
  }

  function noteStored(files) {
    stored = {};
    for (const path of Object.keys(files || {})) stored[path] = files[path].timestamp.getTime();
  }

  function sync(then) {
    if (then) afterSync.push(then);
    if (!storageUp) { afterSync.splice(0).forEach((f) => f()); return; }
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    const copied = localFiles();
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) say('The scores could not be kept in this browser\'s storage: ' + (err.message || err));
      else if (copied) noteStored(copied);
      if (syncAgain) { syncAgain = false; sync(); return; }
      afterSync.splice(0).forEach((f) => f());
      listReplays();
    });
  }

  function inData(path) { return typeof path === 'string' && path.startsWith(DATA_DIR + '/'); }

  function watchWrites(FS) {
    const rename = FS.rename, unlink = FS.unlink, close = FS.close;
    FS.rename = function (from, to) { const r = rename.apply(FS, arguments); if (inData(to)) sync(); return r; };
    FS.unlink = function (path) { const r = unlink.apply(FS, arguments); if (inData(path)) sync(); return r; };
    FS.close = function (stream) {
      const written = stream && (stream.flags & 3) !== 0 && inData(stream.path); // O_WRONLY, O_RDWR
      const r = close.apply(FS, arguments);
      if (written) sync();
      return r;
    };
  }

  // Two tabs of the page would be two games with two copies of the scores,
  // each saving its own table over the other's: the first tab holds a lock
  // for as long as it lives, and one opened beside it plays without saving.
  // A reload lets go of the old page's lock a moment after the new page
  // asks: it waits a second for it.
  function ownStorage(then) {
    if (!navigator.locks || !window.AbortController) { then(true); return; }
    const giveUp = new AbortController();
    const timer = setTimeout(() => giveUp.abort(), 1000);
    navigator.locks.request('zerurada-scores', { signal: giveUp.signal }, () => {
      clearTimeout(timer);
      then(true);
      return new Promise(() => {}); // held until the page goes
    }).catch(() => then(false));
  }

  function mountStorage() {
    const FS = Module.FS;
    FS.mkdir(DATA_DIR);
    let alone = true;
    const loaded = (err) => {
      if (err || !alone) {
        // Nothing would outlast the page, or would overwrite the other
        // tab's: the game is told it cannot write, and says so on the
        // title as for any table it cannot save.
        FS.chmod(DATA_DIR, 0o555);
        say(err ? 'This browser keeps no storage for this page: scores and replays are not saved.'
                : 'The game is open in another tab: this one saves no scores or replays.');
      } else {
        storageUp = true;
        noteStored(localFiles());
      }
      watchWrites(FS);
      FS.chdir(DATA_DIR);
      Module.removeRunDependency('storage');
    };
    Module.addRunDependency('storage');
    // Without IndexedDB at all the browser's file system ends the program.
    if (!window.indexedDB) { loaded(new Error('no IndexedDB')); return; }
    FS.mount(Module.IDBFS, {}, DATA_DIR);
    ownStorage((owned) => {
      alone = owned;
      try { FS.syncfs(true, loaded); } catch (e) { loaded(e); }
    });
  }

  // The page going: syncfs reads the storage before it writes, and none of
  // its callbacks runs once the page is gone. What changed since the last
  // copy is put in at once instead, in one transaction asked for before the
  // handler returns, which the browser carries out after the page is gone.
  function storeNow() {
    const IDBFS = Module.IDBFS, db = storageUp && IDBFS.dbs[DATA_DIR];
    const files = db && localFiles();
    if (!files) return;
    const store = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite').objectStore(IDBFS.DB_STORE_NAME);
    const ignore = () => {};
    for (const path of Object.keys(files).sort()) {
      if (stored[path] === files[path].timestamp.getTime()) continue;
      IDBFS.loadLocalEntry(path, (err, entry) => { if (!err) IDBFS.storeRemoteEntry(store, path, entry, ignore); });
    }
    for (const path of Object.keys(stored))
      if (!files[path]) IDBFS.removeRemoteEntry(store, path, ignore);
  }

  // Closing the tab or going elsewhere ends the game as a signal does on
  // the desktop: the row being typed is saved as it stands. Should the page
  // come back (the browser's back button), the game ends at its next frame.
  window.addEventListener('pagehide', () => {
    if (!zeru.started || zeru.ended) return;
    Module.ccall('web_page_goes', null, [], []);
    zeru.leave = true;
    storeNow();
  });

  // --- downloads and opening a replay ---------------------------------------

  function download(path, name) {
    const bytes = Module.FS.readFile(path);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function describe(path) {
    return Module.ccall('web_describe_replay', 'string', ['string'], [path]);
  }

  function listReplays() {
    const list = $('replay-list');
    list.textContent = '';
    let names = [];
    try { names = Module.FS.readdir(REPLAYS).filter((n) => n.endsWith('.zrp')).sort(); } catch (e) { /* none yet */ }
    // The last game first, then the rows'.
    names.sort((a, b) => (b === 'last.zrp') - (a === 'last.zrp'));
    for (const name of names) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = '#';
      link.textContent = (name === 'last.zrp' ? 'Last game: ' : 'Row: ') + describe(REPLAYS + '/' + name);
      link.dataset.name = name;
      link.addEventListener('click', (e) => {
        e.preventDefault();
        link.blur();
        download(REPLAYS + '/' + name, 'zerurada-' + name);
      });
      item.appendChild(link);
      list.appendChild(item);
    }
    if (!names.length) list.textContent = 'No game played yet.';
  }

  $('replays').addEventListener('toggle', () => { if (zeru.started) listReplays(); });

  // The game watches the opened replay when it starts: the running one
  // ends as its close button would end it (an entry being typed is saved),
  // and the page starts it again.
  $('open').addEventListener('click', (e) => { e.currentTarget.blur(); $('open-file').click(); });
  $('open-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (!file) return;
    if (file.size > REPLAY_MAX_BYTES) {
      say(file.name + ': too large: a replay is at most ' + (REPLAY_MAX_BYTES >> 20) + ' MiB');
      return;
    }
    file.arrayBuffer().then((buffer) => {
      Module.FS.writeFile(OPENED, new Uint8Array(buffer));
      say('');
      if (!zeru.started || zeru.ended) { restart(); return; }
      watchAfterEnd = true;
      zeru.leave = true;
    });
  });

  // --- the game's start and end ---------------------------------------------

  function restart() { sync(() => location.reload()); }

  function ended() {
    if (zeru.ended) return;
    zeru.ended = true;
    if (watchAfterEnd) { restart(); return; }
    sync();
    show('The game has ended.\nPress a key or click to play again.');
    const again = (e) => {
      e.preventDefault();
      window.removeEventListener('keydown', again, true);
      window.removeEventListener('mousedown', again, true);
      restart();
    };
    setTimeout(() => {
      window.addEventListener('keydown', again, true);
      window.addEventListener('mousedown', again, true);
    }, 300);
  }

  // The desktop's options, from the address: index.html?-s plays slow.
  const options = location.search.slice(1).split('&').filter((o) => /^-[a-z]$/.test(o));

  window.Module = {
    canvas: canvas,
    zeru: zeru,
    arguments: options,
    preRun: [mountStorage],
    // A page opened in a background tab waits there from the start.
    onRuntimeInitialized: () => { zeru.started = true; show(''); canvas.focus(); holdIfHidden(); },
    print: (text) => console.log(text),
    printErr: (text) => { console.warn(text); say(text); },
    zeruCanvas: setCanvas,
    zeruRows: putRows,
    zeruSay: (text) => say(text),
    // SDL's audio plays only once the browser lets it (the first key or click).
    zeruAudioOn: () => !!(Module.SDL2 && Module.SDL2.audioContext &&
                          Module.SDL2.audioContext.state === 'running'),
    zeruEnded: ended,
    onExit: ended,
  };
  measure();
})();
