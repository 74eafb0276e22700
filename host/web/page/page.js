'use strict';
// The page around the two programs: it loads a program's WebAssembly, puts
// the module into its file system, starts runs, and is the host's other end
// (keys, clock, sound, screen) through `tonvalaPage`.

const PROGRAMS = {
  'tonvala': { script: 'tonvala.js', factory: 'TonvalaL', rate: 42607 },
  'tonvala-s': { script: 'tonvala-s.js', factory: 'TonvalaS', rate: 33125 },
};
const FILE_NAME = 'MODULE.MOD';
const PIT_HZ = 1193180;
const $ = (id) => document.getElementById(id);

// ------------------------------------------------------------------ sound

// One AudioContext at the card's rate, so the frames play as they are.
const audio = {
  ctx: null, node: null, rate: 0, ready: null, unlocked: false, clickMs: 0, firstSoundMs: null,

  // The card programs its rate timer with a whole divisor of the PIT clock.
  CardRate(nominal) { return PIT_HZ / Math.round(PIT_HZ / (2 * nominal)) / 2; },

  Open(rate) {
    const r = Math.round(rate);
    if (this.ctx && this.rate === r) return;
    if (this.ctx) this.ctx.close();
    this.rate = r;
    this.ctx = new AudioContext({ sampleRate: r, latencyHint: 'interactive' });
    const ctx = this.ctx;
    this.node = null;
    this.ready = ctx.audioWorklet.addModule('audio_worklet.js').then(() => {
      if (ctx !== this.ctx) return;
      this.node = new AudioWorkletNode(ctx, 'card-output', { outputChannelCount: [2] });
      this.node.port.onmessage = (e) => {
        if (e.data.firstSound !== undefined && this.firstSoundMs === null) {
          this.firstSoundMs = performance.now() - this.clickMs;
        }
      };
      this.node.connect(ctx.destination);
    });
  },

  Play(bytes, channels, rate) {
    if (!this.unlocked) return;
    this.Open(rate);
    const ctx = this.ctx;
    this.ready.then(() => {
      if (ctx === this.ctx && this.node) this.node.port.postMessage({ bytes, channels }, [bytes.buffer]);
    });
  },

  Clear() { if (this.node) this.node.port.postMessage({ clear: true }); },
  Running() { return this.node !== null && this.ctx.state === 'running'; },
};

// ------------------------------------------------------------------ screen

const screen = {
  canvas: $('screen'),
  context: $('screen').getContext('2d'),

  Show(rgba, width, height) {
    const c = this.canvas;
    if (c.width !== width || c.height !== height) {
      c.width = width;
      c.height = height;
    }
    // Whole-number scaling keeps every pixel sharp.
    const scale = Math.max(1, Math.floor(Math.min((window.innerWidth - 24) / width, (window.innerHeight - 120) / height)));
    c.style.width = `${width * scale}px`;
    c.style.height = `${height * scale}px`;
    this.context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
  },

  Pixels() { return this.context.getImageData(0, 0, this.canvas.width, this.canvas.height).data; },
};

// ------------------------------------------------------------------ the host's other end

const run = {
  paced: false, keys: [], stop: false, paused: false, busy: null,
  clockValue: 0, clockLast: null, clockSource: null, seconds: 0, orderIndex: 0,
};

// Virtual time is paced by what the audio has played once it runs, by the
// wall clock before; a pause holds it.
function PageSeconds() {
  const source = audio.Running() ? 'audio' : 'wall';
  const t = source === 'audio' ? audio.ctx.currentTime : performance.now() / 1000;
  if (!run.paused && run.clockSource === source && run.clockLast !== null) run.clockValue += Math.max(0, t - run.clockLast);
  run.clockLast = t;
  run.clockSource = source;
  return run.clockValue;
}

const tonvalaPage = {
  seconds: PageSeconds,
  nextKey: () => run.keys.shift() || null,
  wantsStop: () => run.stop,
  play: (bytes, channels, rate) => { if (run.paced) audio.Play(bytes, channels, rate); },
  showScreen: (rgba, width, height) => screen.Show(rgba, width, height),
  status: (seconds, orderIndex) => {
    run.seconds = seconds;
    run.orderIndex = orderIndex;
    const s = Math.floor(seconds);
    $('time').textContent = `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
    $('position').textContent = `position ${orderIndex}`;
  },
};

// ------------------------------------------------------------------ programs and runs

const instances = {};
function LoadProgram(name) {
  if (!instances[name]) {
    const p = PROGRAMS[name];
    instances[name] = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = p.script;
      script.onload = () => window[p.factory]({ tonvalaPage, print: () => {}, printErr: (t) => console.warn(t) }).then(resolve, reject);
      script.onerror = () => reject(new Error(`cannot load ${p.script}`));
      document.head.appendChild(script);
    });
  }
  return instances[name];
}

async function StopRun() {
  if (!run.busy) return;
  run.stop = true;
  await run.busy.catch(() => {});
}

// One run of `program` on `bytes` with the option characters `options`.
// Paced runs play for the listener; free runs render as fast as they can
// and stop after `frameLimit` frames or `secondsLimit` virtual seconds.
async function StartRun({ program, bytes, options, paced, frameLimit = 0, secondsLimit = 0 }) {
  await StopRun();
  const mod = await LoadProgram(program);
  mod.FS.writeFile('/' + FILE_NAME, bytes);
  Object.assign(run, { paced, keys: [], stop: false, paused: false, clockValue: 0, clockLast: null, clockSource: null });
  audio.Clear();
  $('state').textContent = paced ? 'playing' : 'rendering';
  const done = Promise.resolve(mod.ccall('TonvalaRun', 'number', ['string', 'string', 'number', 'number', 'number'],
    [options, FILE_NAME, paced ? 1 : 0, frameLimit, secondsLimit], { async: true })).then((exitCode) => {
    const size = mod._TonvalaAudioSize();
    const at = mod._TonvalaAudio();
    return { exitCode, audio: mod.HEAPU8.slice(at, at + size), text: mod.UTF8ToString(mod._TonvalaText()) };
  });
  run.busy = done;
  const result = await done;
  if (run.busy === done) {
    run.busy = null;
    $('state').textContent = `ended (exit status ${result.exitCode})`;
  }
  return result;
}

// ------------------------------------------------------------------ the page's controls

const song = { name: 'demo.mod', bytes: null };

// The host's keys and option characters, from the program's own tables:
// a check box for each option position, the keys the page takes, their list.
const tables = { keys: [], options: [] };
const PAGE_ACTIONS = ['program', 'pause'];

function TakeHostTables(mod) {
  Object.assign(tables, JSON.parse(mod.UTF8ToString(mod._TonvalaHostTables())));
  const boxes = $('options');
  boxes.replaceChildren();
  for (const o of tables.options) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    Object.assign(box, { type: 'checkbox', id: `opt${o.position}`, checked: true, title: o.effect });
    label.append(box, ` ${o.box}`);
    boxes.append(label);
  }
  const words = tables.keys.filter((k) => PAGE_ACTIONS.includes(k.action) && k.words).map((k) => k.words);
  $('keys').textContent = `Keys: ${words.join(', ')}.`;
}

function OptionCharacters() {
  const characters = Array(8).fill('0');
  for (const o of tables.options) if ($(`opt${o.position}`).checked) characters[o.position - 1] = '1';
  return characters.join('');
}

function SongTitle(bytes) {
  let title = '';
  for (let i = 0; i < 20 && i < bytes.length && bytes[i] !== 0; i++) title += String.fromCharCode(bytes[i]);
  return title.trim() || song.name;
}

function PlaySong() {
  if (!song.bytes) return;
  if (!audio.unlocked) {
    $('start').textContent = `Click to play ${song.name}`;
    $('start').hidden = false;
    return;
  }
  $('song').textContent = SongTitle(song.bytes);
  StartRun({ program: $('program').value, bytes: song.bytes, options: OptionCharacters(), paced: true });
}

function SetSong(name, buffer) {
  song.name = name;
  song.bytes = new Uint8Array(buffer);
  PlaySong();
}

function TogglePause() {
  run.paused = !run.paused;
  if (audio.ctx) (run.paused ? audio.ctx.suspend() : audio.ctx.resume());
  if (run.busy) $('state').textContent = run.paused ? 'paused' : 'playing';
}

$('start').addEventListener('click', () => {
  // The click lets the page start its audio.
  audio.unlocked = true;
  audio.clickMs = performance.now();
  audio.firstSoundMs = null;
  audio.Open(audio.CardRate(PROGRAMS[$('program').value].rate));
  $('start').hidden = true;
  PlaySong();
});
$('play').addEventListener('click', PlaySong);
$('pause').addEventListener('click', TogglePause);
$('file').addEventListener('change', async (e) => {
  const file = e.target.files[0];
  if (file) SetSong(file.name, await file.arrayBuffer());
});
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', async (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  const file = e.dataTransfer.files[0];
  if (file) SetSong(file.name, await file.arrayBuffer());
});

document.addEventListener('keydown', (e) => {
  if (e.target.tagName === 'INPUT' && e.target.type === 'file') return;
  const key = tables.keys.find((k) => k.page === e.key && PAGE_ACTIONS.includes(k.action));
  if (!key) return;
  if (key.action === 'pause') {
    e.preventDefault();
    TogglePause();
  } else if (run.busy && run.paced) {
    e.preventDefault();
    run.keys.push(key.name);
  }
});

const demoLoaded = fetch('demo.mod').then((r) => r.arrayBuffer()).then((b) => {
  song.bytes = new Uint8Array(b);
  $('song').textContent = SongTitle(song.bytes);
});
LoadProgram('tonvala').then(TakeHostTables);

// ------------------------------------------------------------------ test interface

function ToBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
function FromBase64(text) { return Uint8Array.from(atob(text), (c) => c.charCodeAt(0)); }

// For tests and measurements: render without pacing, press keys, read the
// state. Bytes travel as base64.
window.tonvalaTest = {
  ready: Promise.all([demoLoaded, LoadProgram('tonvala'), LoadProgram('tonvala-s')]).then(() => true),
  demo: () => ToBase64(song.bytes),
  // Renders `blocks` blocks of the card (or up to `seconds` of virtual
  // time) and returns the card's bytes, the screen's pixels and its text.
  async render({ program = 'tonvala', module, options = '00000000', blocks = 0, seconds = 0 }) {
    const mod = await LoadProgram(program);
    const frameLimit = blocks * mod._TonvalaBlockSize();
    const r = await StartRun({ program, bytes: module ? FromBase64(module) : song.bytes, options, paced: false, frameLimit, secondsLimit: seconds });
    return { exitCode: r.exitCode, audio: ToBase64(r.audio), text: r.text, width: screen.canvas.width,
      height: screen.canvas.height, pixels: ToBase64(new Uint8Array(screen.Pixels().buffer)) };
  },
  key: (name) => run.keys.push(name),
  pause: TogglePause,
  state: () => ({ busy: run.busy !== null, paced: run.paced, seconds: run.seconds, orderIndex: run.orderIndex,
    audioRunning: audio.Running(), firstSoundMs: audio.firstSoundMs, state: $('state').textContent }),
};
