// The show's page in real browsers: Chromium (headless, over the DevTools
// protocol) and Firefox (headless, over WebDriver BiDi), both driven by
// puppeteer-core, against build-web/ served on 127.0.0.1.
//
//   node show_test.mjs --web DIR --build DIR [--browser chromium|firefox] [--shots DIR]
//
// Per browser: one whole show (picture, sound, sync, pace, the end by
// itself), the show started again from the end screen (the same start, a
// busy main thread, a hidden tab, a key), the start screen without autoplay,
// and a missing module. Prints one line per check and
// "web: N passed, M failed, K skipped".
import {spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const args = Object.fromEntries(process.argv.slice(2).reduce((acc, a, i, all) => {
  if (a.startsWith('--')) acc.push([a.slice(2), all[i + 1]]);
  return acc;
}, []));
const WEB = path.resolve(args.web);
const BUILD = path.resolve(args.build);
const SHOTS = args.shots ? path.resolve(args.shots) : null;
const BROWSERS = args.browser ? [args.browser] : ['chromium', 'firefox'];
const RATE = 44100;
const NATIVE_FRAMES = 6912;
const SYNC_SCENES = [2, 3, 4, 7, 11, 13, 15, 17, 20];  // they end on an order
const AWAITED = {2: 2, 3: 4, 4: 6, 7: 10, 11: 13, 13: 14, 15: 16, 17: 18, 20: 22};
const VGA = [
  [0x00, 0x00, 0x00], [0x00, 0x00, 0xAA], [0x00, 0xAA, 0x00], [0x00, 0xAA, 0xAA],
  [0xAA, 0x00, 0x00], [0xAA, 0x00, 0xAA], [0xAA, 0x55, 0x00], [0xAA, 0xAA, 0xAA],
  [0x55, 0x55, 0x55], [0x55, 0x55, 0xFF], [0x55, 0xFF, 0x55], [0x55, 0xFF, 0xFF],
  [0xFF, 0x55, 0x55], [0xFF, 0x55, 0xFF], [0xFF, 0xFF, 0x55], [0xFF, 0xFF, 0xFF],
];

let passed = 0, failed = 0, skipped = 0;
const figures = {};
function check(name, ok, detail = '') {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  return ok;
}
function skip(name, why) {
  skipped++;
  console.log(`skip ${name}: ${why}`);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s.length ? (s[(s.length - 1) >> 1] + s[s.length >> 1]) / 2 : NaN; };

// ---- the page, served as any static server would -----------------------------
const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm'};
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
  const file = path.join(WEB, path.normalize(name));
  if (!file.startsWith(WEB) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404);
    return res.end('not found');
  }
  res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const BASE = `http://127.0.0.1:${server.address().port}/`;

// ---- the independent rule of a cell's pixels ---------------------------------------
// Quarter, half and three-quarter shades: 2, 4 and 6 dots in each row of the
// cell (rows of the light shade: dots at x = 0,4 / 2,6 / 1,5 / 3,7, again).
function foreground(ch, x, y) {
  const light = [[0, 4], [2, 6], [1, 5], [3, 7]][y % 4];
  switch (ch) {
    case 176: return light.includes(x);
    case 177: return (x + y) % 2 === 0;
    case 178: return !light.includes(x);
    case 219: return true;
    case 220: return y >= 4;
    case 223: return y < 4;
    default: return false;
  }
}
// The first difference between the canvas and the cells, or null.
function pictureDifference(pixels, cells) {
  for (let y = 0; y < 400; ++y) {
    for (let x = 0; x < 640; ++x) {
      const cell = (y >> 3) * 80 + (x >> 3);
      const ch = cells[4 * cell];
      const attr = cells[4 * cell + 2];
      const colour = VGA[foreground(ch, x & 7, y & 7) ? attr & 15 : (attr >> 4) & 15];
      const p = 4 * (y * 640 + x);
      if (pixels[p] !== colour[0] || pixels[p + 1] !== colour[1] || pixels[p + 2] !== colour[2] || pixels[p + 3] !== 255) {
        return `pixel (${x}, ${y}) is ${pixels.slice(p, p + 4).join(',')}, the cell says ${colour.join(',')}`;
      }
    }
  }
  return null;
}
function onlyVga(pixels) {
  const known = new Set(VGA.map((c) => c.join(',')));
  for (let p = 0; p < pixels.length; p += 4) {
    if (!known.has(`${pixels[p]},${pixels[p + 1]},${pixels[p + 2]}`)) return false;
  }
  return true;
}
// The native capture's cells of scene n at the counters: 4000 pairs of bytes.
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvanel-web-'));
function nativeCells(scene, counters) {
  const file = path.join(tmp, `cells-${scene}-${counters.join('-')}`);
  if (!fs.existsSync(file)) {
    const r = spawnSync(path.join(BUILD, 'quorvanel-capture'), ['--scene', String(scene), '--counters', counters.join(','), '--cells', file]);
    if (r.status !== 0) throw new Error('quorvanel-capture: ' + r.stderr);
  }
  return fs.readFileSync(file);
}
function cellsEqualNative(cells, scene, counters) {
  const native = nativeCells(scene, counters);
  for (let i = 0; i < 4000; ++i) {
    if (cells[4 * i] !== native[2 * i] || (cells[4 * i + 2] & 0xFF) !== native[2 * i + 1]) return `cell ${i} differs`;
  }
  return null;
}
// ---- the browsers ----------------------------------------------------------------
async function launch(browser, autoplay) {
  const dir = fs.mkdtempSync(path.join(tmp, browser + '-'));
  if (browser === 'chromium') {
    const flags = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
      '--disable-gpu', '--disable-quic', `--user-data-dir=${dir}`];
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    if (autoplay) flags.push('--autoplay-policy=no-user-gesture-required');
    return puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true, args: flags, protocolTimeout: 600000});
  }
  return puppeteer.launch({
    browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true, protocol: 'webDriverBiDi',
    userDataDir: dir, protocolTimeout: 600000,
    // In the tests' sound path (QUORVANEL_WEB_ALSA=1) its sound goes out by
    // ALSA to PipeWire's null sink; elsewhere it may have no output at all.
    extraPrefsFirefox: {'media.autoplay.default': autoplay ? 0 : 1, 'media.autoplay.blocking_policy': 0,
      ...(process.env.QUORVANEL_WEB_ALSA === '1' ? {'media.cubeb.backend': 'alsa'} : {})},
  });
}

async function openPage(browser, query = '') {
  const page = await browser.newPage();
  await page.setViewport({width: 1300, height: 850});
  page.on('pageerror', (e) => console.log('  page error:', e.message));
  await page.goto(BASE + 'index.html' + query);
  await page.waitForFunction(() => window.quorvanel && (window.quorvanel.ready || window.quorvanel.loadError), {timeout: 30000});
  return page;
}

const showState = (page, i, what) => page.evaluate((i, what) => {
  const s = window.quorvanel.shows[i];
  return s ? Object.fromEntries(what.map((k) => [k, s[k]])) : null;
}, i, what);

async function waitEnded(page, i, timeoutMs) {
  await page.waitForFunction((i) => window.quorvanel.shows[i] && window.quorvanel.shows[i].endedAt !== null,
    {timeout: timeoutMs, polling: 500}, i);
}

// Where the loudspeaker plays (order, row), in ms on the page's clock.
async function heardTimes(page, i) {
  return page.evaluate((i) => {
    const r = window.quorvanel;
    const s = r.shows[i];
    return s.marks.map((m) => ({order: m.order, row: m.row, frame: m.frame, at: r.heardAt(s, m.frame)}));
  }, i);
}

// The sync points: the first frame of the scene after each order the show
// waits for, seen against that order's first row heard.
function syncPoints(show, marks) {
  const points = [];
  const firstHeard = (pred) => { const m = marks.find(pred); return m ? m.at : null; };
  const start1 = show.scenes.find((x) => x.scene === 1);
  if (start1) points.push({name: 'first sync (order 1, row 16)', scene: 1, frame: start1.frame,
    heard: firstHeard((m) => m.order >= 1 && (m.order > 1 || m.row >= 16))});
  for (const n of SYNC_SCENES) {
    const next = show.scenes.find((x) => x.scene === n + 1);
    if (!next) continue;
    points.push({name: `scene ${n} to ${n + 1} (order ${AWAITED[n]})`, scene: n + 1, frame: next.frame,
      heard: firstHeard((m) => m.order >= AWAITED[n])});
  }
  for (const p of points) {
    const f = show.frames[p.frame];
    const before = show.frames[p.frame - 1];
    p.seen = f ? f.t : null;
    // Told apart: the scene's first frame differs from the frame before it.
    p.apart = Boolean(f && (!before || before.digest !== f.digest));
    p.error = p.seen !== null && p.heard !== null ? p.seen - p.heard : null;
  }
  return points;
}

async function screenshot(page, browser, name) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, {recursive: true});
  await page.screenshot({path: path.join(SHOTS, `${browser}-${name}.png`)});
}

// ---- one browser ------------------------------------------------------------------
async function testBrowser(name) {
  let browser;
  try {
    browser = await launch(name, true);
  } catch (e) {
    skip(`${name}: every check`, `the browser does not start here (${String(e.message).split('\n')[0]})`);
    return;
  }
  const page = await openPage(browser, '?tap=1&snapshots=500');
  const loadError = await page.evaluate(() => window.quorvanel.loadError);
  if (!check(`${name}: the page loads its program`, !loadError, loadError || '')) return browser.close();

  // -- the whole show
  await page.click('#play');
  await sleep(400);
  const intro = await page.evaluate(() => { const s = window.quorvanel.shows[0]; return {text: document.getElementById('text').textContent, s: {introAt: s.introAt, clickedAt: s.clickedAt}}; });
  check(`${name}: the intro text is the seven lines`, intro.text === 'Ostrevandine\nQuorvanel\n\nCode & Graphics: Dravimore\nMusic: Tuvo / Kalpe\n\nPlease Wait...\n',
    JSON.stringify(intro.text));
  const introMs = intro.s.introAt - intro.s.clickedAt;
  figures[`${name} click to intro ms`] = introMs.toFixed(1);
  check(`${name}: the intro text is there within 0.5 s of the click`, introMs <= 500, `${introMs.toFixed(1)} ms`);
  const notices = await page.evaluate(() => window.quorvanel.shows[0].notices.slice());
  const audioState = await page.evaluate(() => window.quorvanel.audioState());
  // A browser that has no output device here keeps its audio context
  // suspended: the page then plays silent on the silent clock, says so in one
  // line, and the checks of the sound skip.
  const sound = notices.length === 0;
  const noSound = `${name} has no audio output here (its audio context stays ${audioState}): the page played silent`;
  if (sound) {
    check(`${name}: the sound starts (no notice of a silent show)`, true);
  } else {
    check(`${name}: the sound cannot start here, and the page says so in one line`,
      audioState !== 'running' && notices.length === 1 && /^Sound: .*; the music plays without sound\.$/.test(notices[0]), notices.join(' | '));
  }
  const shotAt = [15, 45, 75, 85, 92, 100, 125, 150];
  const t0 = Date.now();
  for (const at of shotAt) {
    const wait = at * 1000 - (Date.now() - t0);
    if (wait > 0) await sleep(wait);
    const done = await page.evaluate(() => window.quorvanel.shows[0].endedAt !== null);
    if (done) break;
    await screenshot(page, name, `show-${String(at).padStart(3, '0')}s`);
  }
  await waitEnded(page, 0, 300000);
  await screenshot(page, name, 'end');
  const show = await showState(page, 0, ['frames', 'scenes', 'code', 'gaps', 'maps', 'endedAt', 'screenAt', 'notices']);
  const marks = await heardTimes(page, 0);
  const endVisible = await page.evaluate(() => !document.getElementById('end').hidden);
  check(`${name}: the show ends by itself after the last scene, exit code 0, end screen shown`,
    show.code === 0 && endVisible && show.scenes.some((x) => x.scene === 23), `code ${show.code}, scenes ${show.scenes.map((x) => x.scene).join(' ')}`);
  const frames = show.frames.length;
  figures[`${name} frames`] = frames;
  check(`${name}: the show's frame count is within 1 % of the native ${NATIVE_FRAMES}`, Math.abs(frames - NATIVE_FRAMES) <= NATIVE_FRAMES / 100, `${frames}`);
  const first = show.scenes.find((x) => x.scene === 1).frame;
  const intervals = [];
  for (let k = first + 1; k < frames; ++k) intervals.push(show.frames[k].t - show.frames[k - 1].t);
  const med = median(intervals);
  figures[`${name} frame interval median ms`] = med.toFixed(2);
  figures[`${name} frame interval max ms`] = Math.max(...intervals).toFixed(1);
  check(`${name}: the frame interval's median is 24.0 ms`, Math.abs(med - 24) < 0.05, `${med.toFixed(3)} ms`);

  // -- picture
  const count = await page.evaluate(() => window.quorvanel.shows[0].snapshots.length);
  const snaps = [];
  for (let k = 0; k < count; ++k) {
    const x = await page.evaluate((k) => {
      const base64 = (a) => { let b = ''; for (let i = 0; i < a.length; i += 8192) b += String.fromCharCode.apply(null, a.subarray(i, i + 8192)); return btoa(b); };
      const x = window.quorvanel.shows[0].snapshots[k];
      return {frame: x.frame, scene: x.scene, counters: x.counters, pixels: base64(new Uint8Array(x.pixels.buffer)), cells: base64(x.cells)};
    }, k);
    snaps.push({...x, pixels: Buffer.from(x.pixels, 'base64'), cells: Buffer.from(x.cells, 'base64')});
  }
  const usable = snaps.filter((x) => x.scene >= 1 && x.scene <= 22);
  let pictureFaults = [];
  for (const snap of usable) {
    const d = pictureDifference(snap.pixels, snap.cells);
    if (d) pictureFaults.push(`frame ${snap.frame}: ${d}`);
    if (!onlyVga(snap.pixels)) pictureFaults.push(`frame ${snap.frame}: a colour outside the VGA table`);
    const n = cellsEqualNative(snap.cells, snap.scene, snap.counters);
    if (n) pictureFaults.push(`frame ${snap.frame} (scene ${snap.scene}, counters ${snap.counters}): ${n} from quorvanel-capture's`);
  }
  check(`${name}: at ${usable.length} moments (at least 10) every canvas pixel is the cells' and the cells are the native capture's`,
    usable.length >= 10 && pictureFaults.length === 0, pictureFaults.slice(0, 3).join('; ') || `scenes ${usable.map((x) => x.scene).join(' ')}`);

  // -- sound
  if (!sound) {
    skip(`${name}: no gap in the sound; the sound bit for bit; the sync points`, noSound);
  } else {
  const music = marks.find((m) => m.order === 0 && m.row === 0);
  const endFrame = await page.evaluate(() => { const r = window.quorvanel; const s = r.shows[0]; return r.frameHeardAt(s, s.endedAt); });
  const mapsAfter = show.maps.filter((m) => music && m.stream > music.frame);
  check(`${name}: no gap in the sound while the music played`, show.gaps === 0 && mapsAfter.length === 0, `${show.gaps} gaps, ${mapsAfter.length} restarts`);
  if (music && endFrame) {
    const n = Math.floor(endFrame - music.frame - RATE / 10);
    const block = 10 * RATE;
    const tap = await page.evaluate((f, n, b) => window.quorvanel.tapDigests(window.quorvanel.shows[0], f, n, b), music.frame, n, block);
    const refFile = path.join(tmp, 'reference.raw');
    const r = spawnSync(path.join(BUILD, 'quorvanel-web-reference'), [path.join(WEB, 'quorvanel.mod'), String(n), refFile]);
    const ref = fs.readFileSync(refFile);
    const want = [];
    for (let f = 0; f < n; f += block) want.push(createHash('sha256').update(ref.subarray(4 * f, 4 * Math.min(n, f + block))).digest('hex'));
    const bad = tap && tap.digests ? tap.digests.findIndex((d, k) => d !== want[k]) : -2;
    figures[`${name} sound frames compared`] = n;
    check(`${name}: the sound sent to the output is the native render bit for bit (${(n / RATE).toFixed(1)} s)`,
      r.status === 0 && tap && tap.digests && tap.digests.length === want.length && bad === -1,
      tap && tap.error ? tap.error : bad >= 0 ? `first difference in the 10 s from ${bad * 10} s` : '');
  } else {
    check(`${name}: the sound sent to the output is the native render bit for bit`, false, 'no music start or end heard');
  }

  // -- sync
  const points = syncPoints(show, marks).filter((p) => p.apart);
  const errors = points.map((p) => p.error);
  const meanAbs = errors.reduce((a, e) => a + Math.abs(e), 0) / Math.max(1, errors.length);
  figures[`${name} sync errors ms`] = errors.map((e) => e.toFixed(1)).join(' ');
  figures[`${name} sync mean |error| ms`] = meanAbs.toFixed(1);
  check(`${name}: each of ${points.length} sync points is seen within 30 ms of its row heard, mean within 15 ms`,
    points.length >= 5 && errors.every((e) => Math.abs(e) <= 30) && meanAbs <= 15,
    points.map((p) => `${p.name} ${p.error.toFixed(1)}`).join('; '));

  }

  // -- again, from the end screen: the same start, then a busy thread, a hidden tab, a key
  await page.click('#again');
  await page.waitForFunction(() => window.quorvanel.shows.length === 2 && window.quorvanel.shows[1].scenes.some((x) => x.scene === 6),
    {timeout: 120000, polling: 200});
  const again = await showState(page, 1, ['frames', 'scenes']);
  const marks2 = await heardTimes(page, 1);
  // Each sync point's time from the first scene's first frame, and its error.
  const startTimes = (s, points) => points.map((p) => p.seen - s.frames[s.scenes.find((x) => x.scene === 1).frame].t);
  const p1 = syncPoints(show, marks).filter((p) => p.scene <= 5 && p.apart);
  const p2 = syncPoints(again, marks2).filter((p) => p.scene <= 5 && p.apart);
  const s1 = startTimes(show, p1);
  const s2 = startTimes(again, p2);
  const sameStart = p1.length === p2.length && p1.every((p, k) => p2[k].name === p.name && Math.abs(s2[k] - s1[k]) <= 30 &&
    (!sound || Math.abs(p2[k].error) <= 30));
  check(`${name}: the show started again from the end screen begins as the first (the same scenes at the same times, the same sync)`,
    sameStart, p2.map((p, k) => `${p.name}: ${s2[k].toFixed(0)} ms (first show ${s1[k] !== undefined ? s1[k].toFixed(0) : '-'}), ${p.error === null ? '-' : p.error.toFixed(1)} ms`).join('; '));

  // The main thread held for 2 s.
  const busy = await page.evaluate(() => { const t = performance.now(); while (performance.now() - t < 2000) {} return {from: t, to: performance.now()}; });
  await sleep(600);
  const afterBusy = await showState(page, 1, ['frames', 'gaps', 'scenes', 'maps']);
  // The first frame out after the stall was drawn before it; the one after
  // that is the next frame drawn.
  const next = afterBusy.frames.filter((f) => f.t > busy.to)[1];
  const inStep = (s, f, ref) => {
    // The frame's time since the first scene, against the first show's frame then.
    const start = s.frames[s.scenes.find((x) => x.scene === 1).frame].t;
    const rstart = ref.frames[ref.scenes.find((x) => x.scene === 1).frame].t;
    const want = ref.frames.find((g) => g.t - rstart >= f.t - start - 12);
    return want && want.scene === f.scene ? null : `scene ${f.scene}, the first show had ${want && want.scene}`;
  };
  const busyStep = next ? inStep(afterBusy, next, show) : 'no frame after it';
  check(`${name}: a main thread busy for 2 s leaves no gap in the sound, and the next frame is in step`,
    afterBusy.gaps === 0 && next && next.t - busy.to < 80 && !busyStep, `${afterBusy.gaps} gaps; next frame ${next ? (next.t - busy.to).toFixed(1) : '-'} ms after; ${busyStep || 'in step'}`);

  // The tab hidden for 10 s.
  const other = await browser.newPage();
  await other.goto('about:blank');
  await other.bringToFront();
  await sleep(10000);
  await page.bringToFront();
  await sleep(1000);
  const vis = await page.evaluate(() => window.quorvanel.visibility.slice());
  const hidden = vis.find((v) => v.state === 'hidden');
  const shown = vis.find((v) => v.state === 'visible' && hidden && v.t > hidden.t);
  if (!hidden || !shown) {
    skip(`${name}: a tab hidden for 10 s`, `the browser did not hide the tab when another was brought to the front (${JSON.stringify(vis)})`);
  } else {
    const afterHidden = await showState(page, 1, ['frames', 'gaps', 'scenes']);
    const firstShown = afterHidden.frames.filter((f) => f.t > shown.t)[1];
    const burst = afterHidden.frames.filter((f) => f.t > shown.t && f.t < shown.t + 480).length;
    const step = firstShown ? inStep(afterHidden, firstShown, show) : 'no frame';
    check(`${name}: a tab hidden for 10 s: the music went on, the picture is at the right scene at once, no burst of frames`,
      afterHidden.gaps === 0 && firstShown && firstShown.t - shown.t < 120 && !step && burst <= 21,
      `${afterHidden.gaps} gaps; first frame ${firstShown ? (firstShown.t - shown.t).toFixed(1) : '-'} ms after; ${step || 'in step'}; ${burst} frames in 480 ms`);
  }
  await other.close();

  // A key ends the show at once.
  await screenshot(page, name, 'again');
  await page.keyboard.press('KeyX');
  await sleep(500);
  const keyEnd = await page.evaluate(() => {
    const r = window.quorvanel;
    const s = r.shows[1];
    return {key: r.keysAt[r.keysAt.length - 1], ended: s.endedAt, code: s.code, node: s.node === null, end: !document.getElementById('end').hidden};
  });
  const keyMs = keyEnd.ended - keyEnd.key;
  figures[`${name} key to end ms`] = keyMs.toFixed(1);
  check(`${name}: a key ends the show at once (sound stopped, end screen, code 0)`,
    keyEnd.ended !== null && keyMs < 100 && keyEnd.code === 0 && keyEnd.node && keyEnd.end, `${keyMs.toFixed(1)} ms`);
  await page.close();
  await browser.close();

  // -- without autoplay, the start screen waits for a click
  const strict = await launch(name, false);
  const p = await openPage(strict);
  await sleep(1500);
  const waiting = await p.evaluate(() => ({shows: window.quorvanel.shows.length, start: !document.getElementById('start').hidden, audio: window.quorvanel.audioState()}));
  await screenshot(p, name, 'start');
  await p.click('#play');
  await sleep(1000);
  const started = await p.evaluate(() => ({shows: window.quorvanel.shows.length, audio: window.quorvanel.audioState(), notices: window.quorvanel.shows[0] && window.quorvanel.shows[0].notices}));
  check(`${name}: without autoplay the start screen waits (no show, sound suspended), and a click starts the show${sound ? ' and its sound' : ''}`,
    waiting.shows === 0 && waiting.start && waiting.audio !== 'running' && started.shows === 1 && (!sound || (started.audio === 'running' && started.notices.length === 0)),
    `before: ${JSON.stringify(waiting)}; after: ${JSON.stringify(started)}`);
  await p.close();

  // -- a module that cannot be loaded
  const q = await openPage(strict, '?module=missing.mod');
  await q.click('#play');
  await sleep(800);
  const failure = await q.evaluate(() => ({text: document.getElementById('text').textContent, ended: window.quorvanel.shows[0].endedAt}));
  await screenshot(q, name, 'no-module');
  await q.keyboard.press('Escape');
  await sleep(500);
  const afterKey = await q.evaluate(() => ({ended: window.quorvanel.shows[0].endedAt, code: window.quorvanel.shows[0].code}));
  check(`${name}: a missing module gives the two failure lines on the page, waits for a key, then ends`,
    failure.text.endsWith('Please Wait...\nError: Failed Song Loading...\nFile not found\n') && failure.ended === null && afterKey.ended !== null,
    JSON.stringify({text: failure.text.slice(-60), afterKey}));
  await strict.close();
}

for (const b of BROWSERS) {
  try {
    await testBrowser(b);
  } catch (e) {
    check(`${b}: the run went through`, false, String(e.stack || e).split('\n').slice(0, 3).join(' '));
  }
}
server.close();
fs.rmSync(tmp, {recursive: true, force: true});
console.log('figures: ' + JSON.stringify(figures, null, 1));
console.log(`web: ${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 ? 1 : 0);
