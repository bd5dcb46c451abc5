// The show's page: the start screen, the program's text and screen, its
// keys, its sound output and its end, and the record of each show that the
// page keeps (window.quorvanel) for the browser tests and for anyone curious.
//
// Each show is a new instance of the program (quorvanel.js, quorvanel.wasm,
// compiled once), so a show started again begins as the first did. The
// instance calls the page through Module.page (platform/web/bridge.cpp).
'use strict';

(() => {
  const RATE = 44100;
  const PICTURE_BYTES = 640 * 400 * 4;
  const CELL_BYTES = 80 * 50 * 4;
  // Keys that are no key press of the show's (modifiers and locks).
  const IGNORED = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'CapsLock', 'NumLock', 'ScrollLock']);
  // Keys without a character that still give one on the console.
  const WITH_CHARACTER = new Set(['Escape', 'Enter', 'Tab', 'Backspace']);

  const params = new URLSearchParams(location.search);
  const tapping = params.has('tap');
  const snapshotEvery = Number(params.get('snapshots') || 0);

  const $ = (id) => document.getElementById(id);
  const startPanel = $('start');
  const endPanel = $('end');
  const text = $('text');
  const screen = $('screen');
  const canvas = $('canvas');
  const notice = $('notice');
  const draw = canvas.getContext('2d', {alpha: false});
  const image = draw.createImageData(640, 400);

  const record = {shows: [], ready: false, loadError: null, visibility: [], keysAt: []};
  window.quorvanel = record;

  let wasmModule = null;
  let moduleBytes = null;
  let audio = null;  // {ctx, worklet: Promise<boolean>}
  let show = null;   // the running show's state
  let endShownAt = 0;

  // ---- loading, before any click ------------------------------------------
  const loading = (async () => {
    const wasm = await fetch('quorvanel.wasm');
    if (!wasm.ok) throw new Error('quorvanel.wasm: ' + wasm.status);
    wasmModule = await WebAssembly.compile(await wasm.arrayBuffer());
    try {
      const mod = await fetch(params.get('module') || 'quorvanel.mod');
      moduleBytes = mod.ok ? new Uint8Array(await mod.arrayBuffer()) : null;
    } catch (e) {
      moduleBytes = null;
    }
  })();
  loading.then(() => {
    record.ready = true;
    $('loading').hidden = true;
  }, (e) => {
    record.loadError = String(e);
    $('loading').textContent = 'The program did not load: ' + e;
  });

  // The audio context is made at once (it stays suspended until a click) so
  // that its worklet is ready when the show starts.
  function makeAudio() {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return null;
    let ctx;
    try {
      ctx = new Ctx({sampleRate: RATE});
    } catch (e) {
      return null;
    }
    const worklet = ctx.audioWorklet
      ? ctx.audioWorklet.addModule('sound_worklet.js').then(() => true, () => false)
      : Promise.resolve(false);
    return {ctx, worklet, ready: false};
  }
  audio = makeAudio();
  if (audio) audio.worklet.then((ok) => { audio.ready = ok; });

  // ---- the picture's size ---------------------------------------------------
  // The largest whole multiple of 640 x 400 that fits the window (a half or a
  // third in a window smaller than the picture).
  function fitPicture() {
    const w = window.innerWidth;
    const h = window.innerHeight;
    let k = Math.floor(Math.min(w / 640, h / 400));
    if (k < 1) k = 1 / Math.ceil(Math.max(640 / w, 400 / h));
    canvas.style.width = 640 * k + 'px';
    canvas.style.height = 400 * k + 'px';
  }
  window.addEventListener('resize', fitPicture);
  fitPicture();

  function fullScreen() {
    const el = document.documentElement;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (el.requestFullscreen) el.requestFullscreen().catch(() => {});
  }
  $('full').addEventListener('click', (e) => {
    e.currentTarget.blur();
    fullScreen();
  });
  canvas.addEventListener('dblclick', fullScreen);

  // ---- starting ---------------------------------------------------------------
  async function startShow() {
    if (show || !record.ready) return;
    const clickedAt = performance.now();
    show = {
      clickedAt, introAt: null, screenAt: null, endedAt: null, code: null, keys: [],
      frames: [], scenes: [], marks: [], maps: [], gaps: 0, snapshots: [], notices: [],
      node: null, tap: null, posted: 0, map: null, stopped: false, lastCounters: null, nextSnapshot: snapshotEvery, timestamps: [],
    };
    record.shows.push(show);
    startPanel.hidden = true;
    endPanel.hidden = true;
    notice.hidden = true;
    notice.textContent = '';
    text.textContent = '';
    text.hidden = false;
    screen.hidden = true;
    // The sound may start only now, on the click; the show waits for it a
    // moment at most, then plays silent if it must.
    if (audio) {
      const resumed = audio.ctx.resume().catch(() => {});
      await Promise.race([Promise.all([resumed, audio.worklet]), new Promise((r) => setTimeout(r, 300))]);
    }
    run(show);
  }

  function run(s) {
    const page = pageFor(s);
    createQuorvanel({
      page,
      noInitialRun: false,
      print: (line) => console.log(line),
      printErr: (line) => page.notice(line),
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule));
        return {};
      },
      preRun: [(Module) => {
        if (moduleBytes) Module.FS.writeFile('/quorvanel.mod', moduleBytes);
      }],
      quit: (code, toThrow) => { throw toThrow; },
    }).then((m) => { s.instance = m; }, (e) => { page.notice('The program stopped: ' + e); page.ended(2); });
  }

  // A return to the event loop that no timer's 4 ms floor holds up: a
  // message to ourselves, on one channel kept for it.
  const yieldChannel = new MessageChannel();
  const yielders = [];
  yieldChannel.port1.onmessage = () => {
    const resolve = yielders.shift();
    if (resolve) resolve();
  };

  // ---- what the program calls -------------------------------------------------
  function pageFor(s) {
    return {
      clearText() { text.textContent = ''; },
      writeLine(line) {
        if (s.introAt === null) s.introAt = performance.now();
        text.textContent += line + '\n';
      },
      openScreen() {
        s.screenAt = performance.now();
        text.hidden = true;
        screen.hidden = false;
        fitPicture();
      },
      setTitle(title) { document.title = title; },
      putPicture(Module, rgba, cells) {
        image.data.set(Module.HEAPU8.subarray(rgba, rgba + PICTURE_BYTES));
        draw.putImageData(image, 0, 0);
        const t = performance.now();
        // The counters now are the ones the frame clock set just before this
        // frame went out; the frame was drawn with those it set before the
        // previous one (unknown for a scene's first frame: its reset came between).
        const c = Module._quorvanel_probe_counters() >> 1;
        const after = Array.from(Module.HEAPU16.subarray(c, c + 5));
        const scene = s.scenes.length ? s.scenes[s.scenes.length - 1].scene : 0;
        const firstOfScene = s.scenes.length > 0 && s.scenes[s.scenes.length - 1].frame === s.frames.length;
        const counters = firstOfScene ? null : s.lastCounters;
        s.lastCounters = after;
        // A digest of the cells, to tell frames apart.
        const bytes = Module.HEAPU8;
        let h = 2166136261;
        for (let i = cells, end = cells + CELL_BYTES; i < end; i += 2) h = Math.imul(h ^ bytes[i] ^ (bytes[i + 1] << 8), 16777619);
        s.frames.push({t, scene, counters, digest: h >>> 0});
        if (snapshotEvery > 0 && counters && s.frames.length >= s.nextSnapshot) {
          s.nextSnapshot = s.frames.length + snapshotEvery;
          s.snapshots.push({
            frame: s.frames.length - 1, scene, counters,
            pixels: draw.getImageData(0, 0, 640, 400).data,
            cells: Module.HEAPU8.slice(cells, cells + CELL_BYTES),
          });
        }
      },
      scene(n) { s.scenes.push({scene: n, frame: s.frames.length}); },
      keyPending() { return s.keys.length > 0; },
      keyTake() { s.keys.shift(); },
      sleep(ms) {
        return new Promise((resolve) => {
          if (ms > 0) {
            setTimeout(resolve, ms);
          } else {
            yielders.push(resolve);
            yieldChannel.port2.postMessage(0);
          }
        });
      },
      notice(line) {
        s.notices.push(line);
        notice.textContent = line;
        notice.hidden = false;
      },
      ended(code) {
        if (s.endedAt !== null) return;
        s.endedAt = performance.now();
        s.code = code;
        this.soundClose();
        screen.hidden = true;
        endPanel.hidden = false;
        endShownAt = performance.now();
        document.title = 'Quorvanel';
        show = null;
        $('again').focus();
      },

      // The sound output (platform/web/sound_output.cpp).
      soundOpen(rate) {
        if (!audio) return 1;
        if (audio.ctx.state !== 'running') return 2;
        if (!audio.ready) return 3;
        if (audio.ctx.sampleRate !== rate) return 4;
        const ctx = audio.ctx;
        s.node = new AudioWorkletNode(ctx, 'quorvanel-output', {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
        s.node.port.onmessage = (e) => {
          if (e.data.map) {
            s.map = e.data.map;
            s.maps.push(e.data.map);
          } else if (e.data.gap) {
            s.gaps = e.data.gap;
          }
        };
        if (tapping) {
          s.tap = new AudioWorkletNode(ctx, 'quorvanel-tap', {numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2]});
          s.node.connect(s.tap).connect(ctx.destination);
        } else {
          s.node.connect(ctx.destination);
        }
        s.rate = rate;
        return 0;
      },
      soundQueued() {
        if (!s.node) return 0;
        if (!s.map) return s.posted - s.postedFirst;
        const playing = s.map.stream + (audio.ctx.currentTime * s.rate - s.map.ctx);
        return Math.max(0, s.posted - Math.max(playing, s.map.stream));
      },
      soundPost(samples, first, music) {
        if (!s.node) return;
        if (s.postedFirst === undefined) s.postedFirst = first;
        s.posted = first + samples.length / 2;
        s.node.port.postMessage({samples, first, music}, [samples.buffer]);
      },
      soundHeard() {
        if (!s.node || !s.map) return null;
        const ctx = audio.ctx;
        let ts = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
        if (!ts || !(ts.performanceTime > 0)) {
          ts = {contextTime: ctx.currentTime - (ctx.outputLatency || 0) - (ctx.baseLatency || 0), performanceTime: performance.now()};
        }
        const frame = s.map.stream + (ts.contextTime * s.rate - s.map.ctx);
        if (frame < s.map.stream) return null;
        return {frame, agoMs: performance.now() - ts.performanceTime};
      },
      soundMark(frame, order, row) { s.marks.push({frame, order, row}); },
      soundStop() {
        if (s.node) s.node.port.postMessage({stop: true});
        s.map = null;
      },
      soundResume() {},
      soundClose() {
        if (!s.node) return;
        s.node.port.postMessage({stop: true});
        s.node.disconnect();
        s.closedMap = s.map;
        s.node = null;
        s.map = null;
      },
    };
  }

  // ---- keys and clicks ----------------------------------------------------------
  document.addEventListener('keydown', (e) => {
    record.keysAt.push(performance.now());
    if (IGNORED.has(e.key) || e.key === 'Meta' || e.key === 'OS') return;
    if (e.ctrlKey || e.metaKey || /^F(5|11|12)$/.test(e.key)) return;
    if (show) {
      e.preventDefault();
      if (e.repeat && show.keys.length > 0) return;
      show.keys.push(e.key);
      // A key without a character is a two-part code: the key wait takes
      // only its first part.
      if (e.key.length > 1 && !WITH_CHARACTER.has(e.key)) show.keys.push(e.key);
      return;
    }
    if (e.repeat) return;
    if (!startPanel.hidden || (!endPanel.hidden && performance.now() - endShownAt > 300)) {
      e.preventDefault();
      startShow();
    }
  });
  $('play').addEventListener('click', startShow);
  $('again').addEventListener('click', startShow);

  // The runtime's own way out of a finished program is an exception that
  // nothing needs to see.
  window.addEventListener('error', (e) => {
    if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
  });
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });

  document.addEventListener('visibilitychange', () => {
    record.visibility.push({t: performance.now(), state: document.visibilityState});
  });
  record.audioState = () => (audio ? audio.ctx.state : 'none');

  // ---- for the tests: the heard time of a stream frame, on the page's clock ----
  // ms on performance.now()'s clock when the loudspeaker plays stream frame f.
  // The audio clock and the page's clock drift apart slowly: the output
  // timestamp nearest to the frame's time is taken.
  record.heardAt = (s, f) => {
    const map = s.map || s.closedMap || s.maps[s.maps.length - 1];
    if (!map || s.timestamps.length === 0) return null;
    const contextTime = (map.ctx + (f - map.stream)) / s.rate;
    let ts = s.timestamps[0];
    for (const x of s.timestamps) if (Math.abs(x.contextTime - contextTime) < Math.abs(ts.contextTime - contextTime)) ts = x;
    return ts.performanceTime + (contextTime - ts.contextTime) * 1000;
  };
  // Keeps the output timestamps of the running show, four a second.
  setInterval(() => {
    if (show && audio && show.node && audio.ctx.getOutputTimestamp) {
      const ts = audio.ctx.getOutputTimestamp();
      if (ts.performanceTime > 0) show.timestamps.push({contextTime: ts.contextTime, performanceTime: ts.performanceTime});
    }
  }, 250);
  // The stream frame the loudspeaker plays at ms on performance.now()'s clock.
  record.frameHeardAt = (s, ms) => {
    const map = s.map || s.closedMap || s.maps[s.maps.length - 1];
    const ts = s.timestamps[s.timestamps.length - 1];
    if (!map || !ts) return null;
    return map.stream + ((ms - ts.performanceTime) / 1000 + ts.contextTime) * s.rate - map.ctx;
  };
  // What the tap took of stream frames first .. first + frames - 1, as
  // SHA-256 digests of blocks of block frames (16-bit little-endian stereo);
  // null when the tap holds no such frames.
  record.tapDigests = async (s, first, frames, block) => {
    const tap = await new Promise((resolve) => {
      if (!s.tap) return resolve(null);
      s.tap.port.onmessage = (e) => resolve(e.data);
      s.tap.port.postMessage({collect: true});
    });
    if (!tap) return null;
    const map = s.closedMap || s.maps[s.maps.length - 1];
    let total = 0;
    for (const b of tap.samples) total += b.length;
    const all = new Int16Array(total);
    let at = 0;
    for (const b of tap.samples) {
      all.set(b, at);
      at += b.length;
    }
    const from = map.ctx + (first - map.stream) - tap.start;
    if (from < 0 || 2 * (from + frames) > all.length) return {error: 'the tap holds frames ' + tap.start + '..' + (tap.start + all.length / 2) + ' of the context, not ' + (from + tap.start) + '+' + frames};
    const digests = [];
    for (let f = 0; f < frames; f += block) {
      const n = Math.min(block, frames - f);
      const part = all.slice(2 * (from + f), 2 * (from + f + n));
      const d = new Uint8Array(await crypto.subtle.digest('SHA-256', part.buffer));
      digests.push(Array.from(d, (x) => x.toString(16).padStart(2, '0')).join(''));
    }
    return {digests};
  };
})();
