// The page in the machine's own headless Chromium, driven with real key
// events: what it loads, the title against the Linux build's, a game
// started and played from the keyboard, the scores and replays in the
// browser's storage, downloads that verify natively, a replay opened from
// disk, the sound started by the first key, a hidden tab holding the game,
// a row being typed kept when the tab is closed.
//
// scripts/test-web.sh runs it with:
//   ZERU_WEB_DIR      the built page (build-web/)
//   ZERU_REPLAY       the Linux zerurada-replay
//   ZERU_LINUX_TITLE  the Linux title's pictures (tests/web/linux_title.py)
//   ZERU_GOLDEN       the golden replays (tests/golden/)
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');

const WEB_DIR = process.env.ZERU_WEB_DIR;
const W = 320, H = 200;
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream' };

let server, origin, browser;
const served = []; // every path asked of the server

before(async () => {
  server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    served.push(name);
    const file = path.join(WEB_DIR, path.normalize(name));
    if (!file.startsWith(path.resolve(WEB_DIR)) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  origin = 'http://127.0.0.1:' + server.address().port;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium',
                                    args: ['--autoplay-policy=user-gesture-required'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// A page of its own (its own storage) unless `context` is given; waits for
// the game's first frame.
async function open(query = '', { context, viewport = { width: 400, height: 300 }, init } = {}) {
  const ctx = context || await browser.newContext({ viewport, acceptDownloads: true });
  const page = await ctx.newPage();
  page.errors = [];
  page.said = []; // the game's standard error, line by line
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'warning') page.said.push(m.text()); });
  if (init) await page.addInitScript(init);
  await page.goto(origin + '/index.html' + query);
  await page.waitForFunction(() => window.Module && Module.zeru && Module.zeru.frames > 0, null,
                             { timeout: 30000 });
  return page;
}

const frames = (page) => page.evaluate(() => Module.zeru.frames);

async function waitFrames(page, n) {
  const until = (await frames(page)) + n;
  await page.waitForFunction((u) => Module.zeru.frames >= u, until, { timeout: 30000 });
}

// The canvas at scale 1 as rows of 'r,g,b' strings. Its bytes cross as a
// string: an array of numbers takes a second, and the title moves on.
async function picture(page) {
  const text = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return btoa(s);
  });
  const data = Buffer.from(text, 'base64');
  const rows = [];
  for (let y = 0; y < H; ++y) {
    const row = [];
    for (let x = 0; x < W; ++x) {
      const i = (y * W + x) * 4;
      row.push(data[i] + ',' + data[i + 1] + ',' + data[i + 2]);
    }
    rows.push(row);
  }
  return rows;
}

const differs = (a, b) => a.some((row, y) => row.some((px, x) => px !== b[y][x]));

// The leftmost pit column the falling piece lights, in the pit of 12 (its
// cells 8 pixels wide from x 16; a new piece starts above the pit's top at
// y 32): its coloured pixels, the stars behind it being greys and blues.
function pieceLeft(p) {
  const coloured = (px) => {
    const [r, g, b] = px.split(',').map(Number);
    return Math.max(r, g, b) - Math.min(r, g, b) > 60 && !(b > r && b > g);
  };
  for (let x = 16; x < 112; ++x)
    for (let y = 0; y < 168; ++y) if (coloured(p[y][x])) return (x - 16) >> 3;
  return -1;
}

function linuxTitles() {
  const raw = fs.readFileSync(process.env.ZERU_LINUX_TITLE);
  const out = [];
  for (let f = 0; f + W * H * 3 <= raw.length; f += W * H * 3) {
    const rows = [];
    for (let y = 0; y < H; ++y) {
      const row = [];
      for (let x = 0; x < W; ++x) {
        const i = f + (y * W + x) * 3;
        row.push(raw[i] + ',' + raw[i + 1] + ',' + raw[i + 2]);
      }
      rows.push(row);
    }
    out.push(rows);
  }
  return out;
}

// A key held for a few frames, as a player's finger holds it: the drop
// and the moves read whether a key is down when the frame looks.
async function press(page, key, times = 1) {
  for (let i = 0; i < times; ++i) {
    await page.keyboard.press(key, { delay: 40 });
    await waitFrames(page, 3);
  }
}

const rowKept = (page) => page.evaluate(() => {
  try { return Module.FS.readdir('/zerurada/replays').some((n) => n.startsWith('row-')); } catch (e) { return false; }
});

// Plays a game in the narrowest pit from level 10, raised to 30 with F9:
// every piece that locks scores 30, and pieces tapped down (a fresh press
// of the drop is a gravity frame at once) lock within a second or two, so
// the score soon beats the table's fifth row (100); Esc gives the game up.
// Space then goes on through the game-over effect into the initials entry,
// where each takes a letter and the last ends it, until the row is saved
// with its replay.
async function playToAHighScore(page) {
  await press(page, 'F2', 9);
  await press(page, 'F3', 6);
  const before = await picture(page);
  await page.keyboard.press('Space');
  await waitFrames(page, 10);
  assert.ok(differs(before, await picture(page)), 'Space on the title starts a game');
  await press(page, 'F9', 20);
  for (let i = 0; i < 150; ++i) await press(page, 'Space');
  await press(page, 'Escape');
  const until = Date.now() + 60000;
  while (!(await rowKept(page))) {
    assert.ok(Date.now() < until, 'a row saved within 60 s');
    await press(page, 'Space');
    await waitFrames(page, 6);
  }
}

async function readData(page, name) {
  return page.evaluate((n) => {
    try { return Array.from(Module.FS.readFile('/zerurada/' + n)); } catch (e) { return null; }
  }, name);
}

test('the page loads only from its own host, well inside its size budget', async () => {
  served.length = 0;
  const page = await open();
  const foreign = [];
  page.on('request', (r) => { if (!r.url().startsWith(origin) && !r.url().startsWith('data:')) foreign.push(r.url()); });
  await waitFrames(page, 35);
  const shownAfter = await page.evaluate(() => Module.zeru.firstFrameAt);
  const loaded = [...new Set(served)];
  let gzip = 0;
  for (const name of loaded) gzip += zlib.gzipSync(fs.readFileSync(path.join(WEB_DIR, name)), { level: 9 }).length;
  console.log('# loaded %s: %d bytes gzipped; the title after %d ms', loaded.join(' '), gzip, Math.round(shownAfter));
  assert.deepEqual(foreign, []);
  assert.ok(loaded.includes('zerurada.wasm') && loaded.includes('zerurada.data'), loaded.join(' '));
  assert.ok(gzip <= 2 * 1024 * 1024, gzip + ' bytes');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the title shows what the Linux build shows, pixel for pixel, where nothing animates', async () => {
  const linux = linuxTitles();
  assert.ok(linux.length >= 10);
  // The captions flash between two palette colours every frame: the two
  // commonest colours but black are one.
  const counts = new Map();
  for (const f of linux) for (const row of f) for (const px of row) counts.set(px, (counts.get(px) || 0) + 1);
  counts.delete('0,0,0');
  const [first, second] = [...counts.entries()].sort((a, b) => b[1] - a[1]).map((e) => e[0]);
  const norm = (px) => (px === second ? first : px);
  const seen = [];
  for (let y = 0; y < H; ++y) {
    seen.push([]);
    for (let x = 0; x < W; ++x) seen[y].push(new Set(linux.map((f) => norm(f[y][x]))));
  }
  const page = await open('?-s&-m');
  const size = await page.evaluate(() => [canvas.width, canvas.height]);
  assert.deepEqual(size, [W, H]);
  const shots = [];
  for (let n = 0; n < 10; ++n) {
    shots.push(await picture(page));
    await waitFrames(page, 4);
  }
  // Inside the time the Linux pictures were taken in (over 300 frames).
  assert.ok((await frames(page)) < 250, 'pictured within the first 250 frames');
  let lit = 0;
  for (const p of shots) {
    const wrong = [];
    for (let y = 0; y < H; ++y)
      for (let x = 0; x < W; ++x) {
        const px = norm(p[y][x]);
        if (px !== '0,0,0') ++lit;
        if (!seen[y][x].has(px)) wrong.push(`(${x},${y}) ${px} not ${[...seen[y][x]].join('|')}`);
      }
    assert.deepEqual(wrong.slice(0, 5), [], wrong.length + ' pixels differ');
  }
  assert.ok(lit > 10 * 3000, 'the title has its text');
  await page.context().close();
});

test('keys start and play a game at the game\'s own 70 frames a second', async () => {
  const page = await open();
  await press(page, 'Space');
  await waitFrames(page, 20);
  // Held Left takes the piece to the wall.
  const from = pieceLeft(await picture(page));
  assert.ok(from > 0, 'the piece starts clear of the wall: column ' + from);
  await page.keyboard.down('ArrowLeft');
  await waitFrames(page, 60);
  await page.keyboard.up('ArrowLeft');
  assert.equal(pieceLeft(await picture(page)), 0);
  // Measured, not asserted: the page's clock against the game's frames,
  // and how often the sound ran dry meanwhile.
  const [f0, t0, d0] = await page.evaluate(() => [Module.zeru.frames, performance.now(), Module.zeru.soundDry]);
  await page.waitForTimeout(3000);
  const [f1, t1, d1] = await page.evaluate(() => [Module.zeru.frames, performance.now(), Module.zeru.soundDry]);
  console.log('# %s frames a second in a game; the sound ran dry %d times', ((f1 - f0) * 1000 / (t1 - t0)).toFixed(2), d1 - d0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// Headless Chromium lets a page's audio start on its own; a browser does
// not before the player's first key or click. The page is given that rule.
function audioWaitsForTheFirstGesture() {
  const Real = window.AudioContext;
  window.AudioContext = function (options) {
    const context = new Real(options);
    context.suspend();
    return context;
  };
}

test('the first key starts the sound and is not lost', async () => {
  const page = await open('', { init: audioWaitsForTheFirstGesture });
  const state = () => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state);
  assert.equal(await state(), 'suspended');
  const before = await picture(page);
  await page.keyboard.press('Space'); // the first key: starts the game too
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, { timeout: 10000 });
  await waitFrames(page, 10);
  // The play screen: the title's fire is gone from the top left corner.
  const p = await picture(page);
  assert.ok(differs(before, p));
  await page.context().close();
});

test('a click starts the sound: the title\'s music plays', async () => {
  const page = await open('', { init: audioWaitsForTheFirstGesture });
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'suspended');
  await page.evaluate(() => { Module.zeru.soundPeak = 0; });
  await waitFrames(page, 70);
  assert.equal(await page.evaluate(() => Module.zeru.soundPeak), 0, 'nothing mixed before');
  await page.locator('#canvas').click();
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, { timeout: 10000 });
  await page.waitForFunction(() => Module.zeru.soundPeak > 1000, null, { timeout: 10000 });
  await page.context().close();
});

test('a hidden tab holds the game until the player is back', async () => {
  const page = await open();
  await press(page, 'Space');
  const hide = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  await page.waitForTimeout(200);
  const held = await frames(page);
  await page.waitForTimeout(1000);
  assert.ok((await frames(page)) - held <= 1, 'no frame while hidden');
  await hide(false);
  await page.waitForTimeout(500);
  assert.ok((await frames(page)) - held <= 1, 'still held until a key');
  assert.match(await page.locator('#overlay').innerText(), /Press a key/);
  await page.keyboard.press('KeyX');
  await waitFrames(page, 10);
  assert.equal(await page.locator('#overlay').isHidden(), true);
  await page.context().close();
});

test('a row survives a reload, and its replays download and verify on Linux', async () => {
  const context = await browser.newContext({ viewport: { width: 400, height: 300 }, acceptDownloads: true });
  const page = await open('', { context });
  await playToAHighScore(page);
  const table = await readData(page, 'osscores');
  assert.ok(table && table.length === 180);
  await page.waitForTimeout(500); // the copy into the browser's storage
  await page.evaluate(() => { window.beforeTheReload = true; });
  await page.reload();
  await page.waitForFunction(() => !window.beforeTheReload && window.Module && Module.zeru &&
                             Module.zeru.frames > 0);
  assert.deepEqual(await readData(page, 'osscores'), table);

  await page.locator('#replays summary').click();
  const links = page.locator('#replay-list a');
  assert.ok((await links.count()) >= 2, 'the last game and the row');
  const tmp = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'zerurada-web-'));
  const files = [];
  for (let i = 0; i < await links.count(); ++i) {
    const [download] = await Promise.all([page.waitForEvent('download'), links.nth(i).click()]);
    const file = path.join(tmp, download.suggestedFilename());
    await download.saveAs(file);
    files.push(file);
  }
  const out = execFileSync(process.env.ZERU_REPLAY, ['verify', ...files], { encoding: 'utf8' });
  console.log('# ' + out.trim().replace(/\n/g, '\n# '));
  assert.equal(out.trim().split('\n').length, files.length);
  for (const line of out.trim().split('\n')) assert.match(line, /: ok$/);
  await context.close();
});

// Pixels not black in the picture's box from (x0, y0) to short of (x1, y1).
function lit(p, x0, y0, x1, y1) {
  let n = 0;
  for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) if (p[y][x] !== '0,0,0') ++n;
  return n;
}

// The initials entry: the alphabet across y = 20, "ENTER YOUR INITIALS" at
// y = 100, black between them but for the stars (no frame of the game-over
// zoom is so dark).
const initialsShown = (p) =>
  lit(p, 40, 20, 280, 28) > 150 && lit(p, 0, 34, 320, 98) < 400 && lit(p, 84, 100, 236, 108) > 100;

test('a tab closed while initials are typed keeps the row as far as it was typed', async () => {
  const context = await browser.newContext({ viewport: { width: 400, height: 300 } });
  let page = await open('', { context });
  // A table every score beats, kept in the storage and read at the next start.
  await page.evaluate(() => {
    const table = new Uint8Array(180);
    const view = new DataView(table.buffer);
    for (let r = 0; r < 15; ++r) {
      view.setInt32(12 * r, -1, true);
      view.setInt32(12 * r + 4, 1, true);
      table.set([76, 79, 87], 12 * r + 8); // LOW
    }
    Module.FS.writeFile('/zerurada/osscores', table);
  });
  await page.waitForTimeout(500); // the copy into the browser's storage
  await page.evaluate(() => { window.beforeTheReload = true; });
  await page.reload();
  await page.waitForFunction(() => !window.beforeTheReload && window.Module && Module.zeru &&
                             Module.zeru.frames > 0);
  // A game given up at once, its game over, the entry, and an A typed.
  await press(page, 'Space');
  await waitFrames(page, 10);
  await press(page, 'Escape');
  const until = Date.now() + 30000;
  while (!initialsShown(await picture(page))) {
    assert.ok(Date.now() < until, 'the initials entry within 30 s');
    await waitFrames(page, 5);
  }
  await press(page, 'Space');
  await waitFrames(page, 10);
  await page.close();

  page = await open('', { context });
  const table = await readData(page, 'osscores');
  assert.ok(table && table.length === 180);
  const view = new DataView(Uint8Array.from(table).buffer);
  assert.equal(view.getInt32(0, true), 0, 'the new row first, with the score of 0');
  assert.equal(view.getInt32(4, true), 1);
  assert.deepEqual(table.slice(8, 10), [65, 0], 'its initials: the A typed');
  await context.close();
});

test('a replay recorded on Linux plays in the page; a damaged one is said', async () => {
  const golden = path.join(process.env.ZERU_GOLDEN, 'wire-w12-l1.zrp');
  const page = await open();
  const title = await picture(page);
  await Promise.all([page.waitForEvent('load'), page.locator('#open-file').setInputFiles(golden)]);
  // The page starts the game again to watch it: the replay's play screen.
  await page.waitForFunction(() => window.Module && Module.zeru && Module.zeru.frames > 60, null, { timeout: 30000 });
  assert.equal(await readData(page, 'opened.zrp'), null, 'the opened replay is taken once');
  assert.ok(differs(title, await picture(page)));
  assert.equal(await page.locator('#message').innerText(), '');

  const damaged = fs.readFileSync(golden);
  damaged[damaged.length - 20] ^= 0xff;
  await Promise.all([page.waitForEvent('load'),
    page.locator('#open-file').setInputFiles({ name: 'damaged.zrp', mimeType: 'application/octet-stream', buffer: damaged })]);
  await page.waitForFunction(() => /^the replay cannot be watched: damaged/.test(document.getElementById('message').textContent),
                             null, { timeout: 30000 });
  await page.context().close();
});

test('without the browser\'s storage the game plays, and the title says the row is not saved', async () => {
  // Slow, so no fire: the line under the table is the only thing there.
  const page = await open('?-s', { init: () => { delete window.indexedDB; } });
  assert.match(await page.locator('#message').innerText(), /no storage/);
  const lit = (p) => p.slice(177, 185).some((row) => row.some((px) => px !== '0,0,0'));
  assert.equal(lit(await picture(page)), false, 'nothing under the table yet');
  const saved = () => page.said.some((line) => /^the high scores could not be saved/.test(line));
  await press(page, 'F2', 9);
  await press(page, 'F3', 6);
  await press(page, 'Space');
  await press(page, 'F9', 20);
  for (let i = 0; i < 150; ++i) await press(page, 'Space');
  await press(page, 'Escape');
  const until = Date.now() + 60000;
  while (!(await saved())) {
    assert.ok(Date.now() < until, 'a save tried within 60 s');
    await press(page, 'Space');
    await waitFrames(page, 6);
  }
  // Back on the title: the line under the table.
  await waitFrames(page, 20);
  assert.ok(lit(await picture(page)), 'the title says the save failed');
  await page.context().close();
});

test('Esc on the title ends the game, and a key starts the page again', async () => {
  const page = await open();
  await page.keyboard.press('Escape', { delay: 40 }); // no frame follows
  await page.waitForFunction(() => Module.zeru.ended, null, { timeout: 10000 });
  assert.match(await page.locator('#overlay').innerText(), /ended/);
  await page.evaluate(() => { window.beforeTheReload = true; });
  await page.waitForTimeout(400);
  await page.keyboard.press('KeyX');
  await page.waitForFunction(() => !window.beforeTheReload && window.Module && Module.zeru &&
                             Module.zeru.frames > 0, null, { timeout: 30000 });
  await page.context().close();
});

test('a second tab of the page plays but saves nothing over the first one\'s', async () => {
  const context = await browser.newContext({ viewport: { width: 400, height: 300 } });
  const first = await open('', { context });
  const second = await open('', { context });
  assert.match(await second.locator('#message').innerText(), /open in another tab/);
  assert.equal(await first.locator('#message').innerText(), '');
  const writable = (page) => page.evaluate(() => {
    try { Module.FS.writeFile('/zerurada/probe', 'x'); Module.FS.unlink('/zerurada/probe'); return true; } catch (e) { return false; }
  });
  assert.equal(await writable(first), true);
  assert.equal(await writable(second), false);
  await context.close();
});

// A pad as the browser's gamepad API shows one, in its standard layout.
function aPadIsPluggedIn() {
  const pad = { id: 'a test pad', index: 0, connected: true, mapping: 'standard', timestamp: 1,
                axes: [0, 0, 0, 0], buttons: [] };
  for (let b = 0; b < 17; ++b) pad.buttons.push({ pressed: false, value: 0 });
  window.testPad = pad;
  window.pressPadButton = (b, down) => {
    pad.buttons[b] = { pressed: down, value: down ? 1 : 0 };
    pad.timestamp += 1;
  };
  navigator.getGamepads = () => [pad, null, null, null];
}

test('a pad through the browser\'s gamepad API starts a game and moves its piece', async () => {
  const page = await open('', { init: aPadIsPluggedIn });
  const before = await picture(page);
  await page.evaluate(() => window.pressPadButton(9, true));
  await waitFrames(page, 5);
  await page.evaluate(() => window.pressPadButton(9, false));
  await waitFrames(page, 20);
  const game = await picture(page);
  assert.ok(differs(before, game), 'Start on the title starts a game');
  // The digital pad's left takes the falling piece to the wall.
  assert.ok(pieceLeft(game) > 0);
  await page.evaluate(() => window.pressPadButton(14, true));
  await waitFrames(page, 60);
  await page.evaluate(() => window.pressPadButton(14, false));
  assert.equal(pieceLeft(await picture(page)), 0);
  await page.context().close();
});

test('the canvas takes the largest whole multiple that fits, in 4:3 too, never smoothed', async () => {
  const page = await open('', { viewport: { width: 1000, height: 700 } });
  assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [960, 600]);
  assert.equal(await page.evaluate(() => getComputedStyle(canvas).imageRendering), 'pixelated');
  await page.locator('#four-three').check();
  await page.waitForFunction(() => canvas.height === 480);
  assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [640, 480]);
  await page.setViewportSize({ width: 1400, height: 1000 });
  await page.waitForFunction(() => canvas.height === 960);
  await page.locator('#four-three').uncheck();
  await page.waitForFunction(() => canvas.width === 1280);
  // Alt+Enter fills the screen and leaves it again.
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => !!document.fullscreenElement);
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => !document.fullscreenElement);
  await page.context().close();
});
