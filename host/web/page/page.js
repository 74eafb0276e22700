'use strict';
// The page around the two programs: it loads a program's WebAssembly, puts
// modules into its file system, starts runs, and is the host's other end
// (keys, clock, sound, screen) through `tonvalaPage`. Each program has two
// instances: one plays for the listener, the other works in the background
// (the title picture, a song's course, a WAV file, renders for tests).

const PROGRAMS = {
  'tonvala': { script: 'tonvala.js', factory: 'TonvalaL', rate: 42607, label: 'tonvala (42.6 kHz)' },
  'tonvala-s': { script: 'tonvala-s.js', factory: 'TonvalaS', rate: 33125, label: 'tonvala-s (33.1 kHz)' },
};
const DEFAULT_PROGRAM = 'tonvala';
const FILE_NAME = 'MODULE.MOD';
const WAV_NAME = '/SAVED.WAV';
const PIT_HZ = 1193180;
const JUMP_SECONDS = 10;
const $ = (id) => document.getElementById(id);

// The keys the page knows come from the host's table (host_tables.js, made
// from it at build time): the program's own keys go to its keyboard, the
// host's keys act in the page.
const PAGE_HOST_ACTIONS = ['pause', 'back', 'ahead', 'previous', 'next'];
const KEYS = HOST_KEYS.filter((k) => k.page && (k.action === 'program' || PAGE_HOST_ACTIONS.includes(k.action)))
  .map((k) => ({ keys: [k.page], label: k.label, says: k.brief,
    ...(k.action === 'program' ? { program: k.name } : { host: k.action }) }));

// The program's option characters the page offers, from the host's table:
// position (1-8) and what it turns on. The others stay '0'.
const OPTION_BOXES = OPTION_CHARACTERS.map((o) => ({ position: o.position, says: o.box }));
const DEFAULT_OPTIONS = '01111000';

// ------------------------------------------------------------------ what the page says

// A passing sentence (about one module or link) goes when the next module
// starts; the others (about the page's server) stay.
let passing = false;
function Say(sentence, { passing: isPassing = false } = {}) {
  $('message').textContent = sentence;
  $('message').hidden = !sentence;
  passing = isPassing;
}

const PLAY_ICON = 'M7 5v14l12-7z';
const PAUSE_ICON = 'M6 5h4v14H6zM14 5h4v14h-4z';
// The play button offers what a press does: pause while the song plays.
function ShowPlaying(playing) {
  $('play-icon').setAttribute('d', playing ? PAUSE_ICON : PLAY_ICON);
  $('play').setAttribute('aria-label', playing ? 'Pause' : 'Play');
}

function State(text) { if ($('state').textContent !== text) $('state').textContent = text; }

function ClockText(seconds) {
  if (!Number.isFinite(seconds) || seconds < 0) return '–:––';
  const s = Math.floor(seconds);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// ------------------------------------------------------------------ sound

// One AudioContext at the card's rate, so the frames play as they are: each
// piece of the card's sound becomes a buffer that starts where the one
// before ends. The browser plays them without running any of the page's
// script on its audio thread.
const LEVELS = Float32Array.from({ length: 256 }, (_, b) => (b - 128) / 128);
// A piece that comes after the ones before have run out starts this far
// ahead of the context's clock, so that it starts whole.
const RESTART_SECONDS = 0.02;
// Enough played buffers are kept for the pieces in flight.
const SPARE_BUFFERS = 8;

const audio = {
  ctx: null, rate: 0, clickMs: 0, firstSoundMs: null, failed: false,
  next: 0,      // the context's time where the next piece starts
  pieces: [],   // { start, end, firstFrame, node }: what is scheduled, oldest first
  spare: [],    // buffers whose pieces have played, for the pieces to come

  // The card programs its rate timer with a whole divisor of the PIT clock.
  CardRate(nominal) { return PIT_HZ / Math.round(PIT_HZ / (2 * nominal)) / 2; },

  Open(rate) {
    const r = Math.round(rate);
    if (this.ctx && this.rate === r) return;
    if (this.ctx) this.ctx.close();
    this.rate = r;
    this.pieces = [];
    this.spare = [];
    this.next = 0;
    try {
      this.ctx = new AudioContext({ sampleRate: r, latencyHint: 'playback' });
      this.failed = false;
    } catch (e) {
      this.ctx = null;
      this.failed = true;
      Say(`No sound: the browser could not open its sound output (${e.message || e}). The song plays silently.`);
    }
  },

  // Within a click: the context may run from now on.
  Unlock(rate) {
    this.Open(rate);
    this.clickMs = performance.now();
    this.firstSoundMs = null;
    if (this.ctx && this.ctx.state !== 'running') this.ctx.resume();
  },

  Play(bytes, channels, rate, firstFrame) {
    if (!this.ctx) return;
    this.Open(rate);
    const ctx = this.ctx;
    const frames = bytes.length / channels;
    const buffer = this.Buffer(frames);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    for (let i = 0, at = 0; i < frames; i++, at += channels) {
      left[i] = LEVELS[bytes[at]];
      right[i] = LEVELS[bytes[at + channels - 1]];
    }
    const node = ctx.createBufferSource();
    node.buffer = buffer;
    node.connect(ctx.destination);
    const start = Math.max(this.next, ctx.currentTime + RESTART_SECONDS);
    node.start(start);
    this.next = start + frames / ctx.sampleRate;
    const piece = { start, end: this.next, firstFrame, node };
    this.pieces.push(piece);
    node.onended = () => {
      const i = this.pieces.indexOf(piece);
      if (i >= 0 && i < this.pieces.length - 1) this.pieces.splice(i, 1);
      if (this.ctx === ctx && this.spare.length < SPARE_BUFFERS) this.spare.push(buffer);
    };
    if (this.firstSoundMs === null) {
      const loud = bytes.findIndex((b) => b !== 128);
      if (loud >= 0) this.firstSoundMs = performance.now() + (start + loud / channels / ctx.sampleRate - ctx.currentTime) * 1000 - this.clickMs;
    }
  },

  // A buffer of `frames` frames: the card's pieces are mostly one block
  // long, so one that has played can take the next, and the page makes no
  // garbage for each.
  Buffer(frames) {
    const i = this.spare.findIndex((b) => b.length === frames);
    if (i >= 0) return this.spare.splice(i, 1)[0];
    return this.ctx.createBuffer(2, frames, this.ctx.sampleRate);
  },

  // The frame of the song that plays now, or null before the first piece.
  HeardFrame() {
    if (!this.ctx || !this.pieces.length) return null;
    const t = this.ctx.currentTime;
    const piece = this.pieces.find((p) => t < p.end) || this.pieces[this.pieces.length - 1];
    const into = Math.min(Math.max(0, t - piece.start), piece.end - piece.start);
    return piece.firstFrame + Math.round(into * this.ctx.sampleRate);
  },

  Clear() {
    for (const p of this.pieces) p.node.stop();
    this.pieces = [];
    this.next = 0;
  },
  Running() { return this.ctx !== null && this.ctx.state === 'running'; },
};

// ------------------------------------------------------------------ screen

const screen = {
  canvas: $('screen'),
  context: $('screen').getContext('2d', { alpha: false, desynchronized: true }),
  image: null,

  // The picture lies in a program's memory; only the rectangles that
  // changed are copied to the canvas.
  Show(buffer, at, width, height, rects) {
    const c = this.canvas;
    if (c.width !== width || c.height !== height) {
      c.width = width;
      c.height = height;
      Layout();
    }
    const img = this.image;
    if (!img || img.buffer !== buffer || img.at !== at || img.data.width !== width || img.data.height !== height) {
      this.image = { buffer, at, data: new ImageData(new Uint8ClampedArray(buffer, at, width * height * 4), width, height) };
    }
    for (let i = 0; i < rects.length; i += 4) {
      this.context.putImageData(this.image.data, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
    }
  },

  // Whether the canvas shows the picture at `at` in `buffer` as it was
  // last drawn from there.
  Holds(buffer, at, width, height) {
    const img = this.image;
    return !!img && img.buffer === buffer && img.at === at && img.data.width === width && img.data.height === height &&
      this.canvas.width === width && this.canvas.height === height;
  },

  Pixels() { return this.context.getImageData(0, 0, this.canvas.width, this.canvas.height).data; },
};

// The canvas by whole numbers where it fits, otherwise to the width (the
// style's max-width) with sharp pixels.
function Layout() {
  const c = screen.canvas;
  const room = document.querySelector('main').clientWidth;
  const fitsBeside = room - c.width >= 280;
  const width = fitsBeside ? room - 280 : room;
  const height = window.innerHeight - 190;
  const scale = Math.max(1, Math.floor(Math.min(width / c.width, height / c.height)));
  c.style.width = `${c.width * scale}px`;
  c.style.height = 'auto';
}
window.addEventListener('resize', Layout);

// ------------------------------------------------------------------ runs

// One program instance and the run on it. Each is the other end of its
// instance's host.
class Runner {
  constructor(role) {
    this.role = role;
    this.keys = [];
    this.stop = false;
    this.paused = false;
    this.busy = null;
    this.paced = false;
    this.show = false;
    this.onStatus = null;
    this.clock = { value: 0, last: null, source: null };
    this.wake = null;
  }

  // The run sleeps until `ms` have passed (a negative time: until woken) or
  // the page has something for it first: a key, the end of a pause, a stop.
  // Nothing of the machine's runs meanwhile.
  Wait(ms) {
    return new Promise((resolve) => {
      const timer = ms >= 0 ? setTimeout(() => this.Wake(), ms) : null;
      this.wake = () => {
        clearTimeout(timer);
        this.wake = null;
        resolve();
      };
    });
  }

  Wake() { if (this.wake) this.wake(); }

  Key(name) {
    this.keys.push(name);
    this.Wake();
  }

  TogglePause() {
    this.paused = !this.paused;
    this.Wake();
  }

  // Virtual time is paced by what the audio has played once it runs, by the
  // wall clock before; a pause holds it.
  Seconds() {
    const source = audio.Running() ? 'audio' : 'wall';
    const t = source === 'audio' ? audio.ctx.currentTime : performance.now() / 1000;
    const c = this.clock;
    if (!this.paused && c.source === source && c.last !== null) c.value += Math.max(0, t - c.last);
    c.last = t;
    c.source = source;
    return c.value;
  }

  Host() {
    return {
      seconds: () => this.Seconds(),
      paused: () => this.paused,
      nextKey: () => this.keys.shift() || null,
      wantsStop: () => this.stop,
      wait: (ms) => this.Wait(ms),
      play: (bytes, channels, rate, firstFrame) => {
        if (!this.paced) return;
        this.rate = rate;
        if (capture.on) capture.chunks.push({ bytes: bytes.slice(), firstFrame, run: this.runs });
        audio.Play(bytes, channels, rate, firstFrame);
      },
      // 0: this runner shows no pictures now; 2: the canvas shows the one at `at`.
      screenHolds: (buffer, at, width, height) => (!this.show ? 0 : screen.Holds(buffer, at, width, height) ? 2 : 1),
      showScreen: (buffer, at, width, height, rects) => { if (this.show) screen.Show(buffer, at, width, height, rects); },
      status: (seconds, orderIndex) => { if (this.onStatus) this.onStatus(seconds, orderIndex); },
    };
  }

  async Stop() {
    if (!this.busy) return;
    this.stop = true;
    this.Wake();
    await this.busy.catch(() => {});
  }

  // One run of `program` on `bytes` with the option characters `options`,
  // heard from `start` seconds on up to the card's frame `endFrame`. Paced
  // runs play for the listener; free runs render as fast as they can and
  // stop after `frameLimit` frames or `secondsLimit` virtual seconds, into a
  // WAV file when `wav` is set.
  async Run({ program, bytes, options, paced, start = 0, endFrame = 0, frameLimit = 0, secondsLimit = 0, wav = false }) {
    await this.Stop();
    const mod = await Instance(program, this.role);
    mod.FS.writeFile('/' + FILE_NAME, bytes);
    Object.assign(this, { paced, keys: [], stop: false, paused: false, clock: { value: 0, last: null, source: null } });
    this.runs = (this.runs || 0) + 1;
    const began = performance.now();
    const done = Promise.resolve(mod.ccall('TonvalaRun', 'number',
      ['string', 'string', 'number', 'number', 'number', 'number', 'number', 'string'],
      [options, FILE_NAME, paced ? 1 : 0, start, endFrame, frameLimit, secondsLimit, wav ? WAV_NAME : ''],
      { async: true })).then((exitCode) => {
      const ms = performance.now() - began;
      const size = mod._TonvalaAudioSize();
      const at = mod._TonvalaAudio();
      const result = { exitCode, ms, audio: mod.HEAPU8.slice(at, at + size), text: mod.UTF8ToString(mod._TonvalaText()) };
      if (wav) {
        result.wav = mod.FS.readFile(WAV_NAME);
        mod.FS.unlink(WAV_NAME);
      }
      return result;
    });
    this.busy = done;
    try {
      return await done;
    } finally {
      if (this.busy === done) this.busy = null;
    }
  }
}

const play = new Runner('play');
const work = new Runner('work');
// The background instance does one thing at a time.
let workQueue = Promise.resolve();
function Background(job) {
  const next = workQueue.then(job);
  workQueue = next.catch(() => {});
  return next;
}

const scripts = {};
function ProgramScript(name) {
  if (!scripts[name]) {
    const p = PROGRAMS[name];
    scripts[name] = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = p.script;
      script.onload = () => resolve(window[p.factory]);
      script.onerror = () => reject(new Error(`the server did not deliver ${p.script}`));
      document.head.appendChild(script);
    });
  }
  return scripts[name];
}

// Each program's WebAssembly is fetched and compiled once for both its
// instances; a server that gives it the wrong type only costs the streaming.
const compiled = {};
function CompiledProgram(name) {
  if (!compiled[name]) {
    const file = PROGRAMS[name].script.replace(/\.js$/, '.wasm');
    compiled[name] = WebAssembly.compileStreaming(fetch(file)).catch(async () => {
      const response = await fetch(file);
      if (!response.ok) throw new Error(`the server did not deliver ${file}`);
      return WebAssembly.compile(await response.arrayBuffer());
    });
  }
  return compiled[name];
}

const instances = {};
function Instance(name, role) {
  const key = `${name}/${role}`;
  if (!instances[key]) {
    const runner = role === 'play' ? play : work;
    const wasm = CompiledProgram(name);
    instances[key] = ProgramScript(name).then((factory) => factory({
      tonvalaPage: runner.Host(), print: () => {}, printErr: (t) => console.warn(t),
      instantiateWasm: (imports, receive) => {
        wasm.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)));
        return {};
      },
    })).catch((e) => {
      Say(`The player could not be loaded (${e.message || e}). Put every file of the page's folder on the server, ` +
        'then load the page again.');
      throw e;
    });
  }
  return instances[key];
}

// ------------------------------------------------------------------ module titles

// The PC's character set, from the program's own table.
let characters = null;
async function Characters() {
  if (!characters) {
    const mod = await Instance(DEFAULT_PROGRAM, 'work');
    characters = Array.from({ length: 256 }, (_, c) => String.fromCodePoint(mod._TonvalaCharacter(c)));
  }
  return characters;
}

async function ModuleTitle(bytes) {
  const table = await Characters();
  let title = '';
  for (let i = 0; i < 20 && i < bytes.length && bytes[i] !== 0; i++) title += table[bytes[i]];
  return title.trim();
}

// ------------------------------------------------------------------ courses

// How long a song lasts and whether it repeats, found by the program on
// the background instance; null when the program cannot tell.
function Course(entry, program) {
  entry.courses = entry.courses || {};
  if (!entry.courses[program]) {
    entry.courses[program] = Background(async () => {
      const mod = await Instance(program, 'work');
      if (!mod._TonvalaCourse) return null;
      mod.FS.writeFile('/' + FILE_NAME, entry.bytes);
      await mod.ccall('TonvalaCourse', 'number', ['string', 'string'], [OptionCharacters(), FILE_NAME], { async: true });
      const [known, loops, seconds, endFrame] = mod.UTF8ToString(mod._TonvalaCourseText()).split(' ').map(Number);
      return known ? { loops: loops === 1, seconds, endFrame } : null;
    }).then((course) => {
      ShowList();
      return course;
    });
  }
  return entry.courses[program];
}

// ------------------------------------------------------------------ the list

const list = { entries: [], current: 0 };

async function AddModules(files) {
  const entries = [];
  for (const { name, bytes, url } of files) {
    entries.push({ name, bytes, url, title: (await ModuleTitle(bytes)) || name });
  }
  if (!entries.length) return;
  list.entries = entries;
  list.current = 0;
  ShowList();
  for (const e of entries) Course(e, Program());
  UpdateAddress();
  if (audioUnlocked) PlayEntry(0);
  else ShowSong();
}

function ShowList() {
  const ol = $('list');
  ol.replaceChildren(...list.entries.map((e, i) => {
    const li = document.createElement('li');
    li.className = i === list.current ? 'current' : '';
    li.textContent = e.title;
    const course = e.courses && e.courses[Program()];
    const length = document.createElement('span');
    length.className = 'length';
    course?.then((c) => { length.textContent = c ? ClockText(c.seconds) + (c.loops ? ' ↻' : '') : ''; });
    li.append(length);
    li.addEventListener('click', () => PlayEntry(i));
    return li;
  }));
  $('previous').disabled = list.current <= 0;
  $('next').disabled = list.current >= list.entries.length - 1;
}

function CurrentEntry() { return list.entries[list.current]; }

function ShowSong() {
  const e = CurrentEntry();
  if (e && !play.busy) {
    Course(e, Program()).then((course) => {
      if (play.busy || CurrentEntry() !== e) return;
      song.course = course;
      ShowTime();
    });
  }
  $('song').textContent = e ? e.title : '';
  $('start').textContent = e ? `Play ${e === demo ? 'the demo' : e.title}` : 'Play';
  ShowList();
}

function Shuffle() {
  const playing = CurrentEntry();
  const e = list.entries;
  for (let i = e.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [e[i], e[j]] = [e[j], e[i]];
  }
  list.current = e.indexOf(playing);
  ShowList();
}

// ------------------------------------------------------------------ playing

let audioUnlocked = false;
const song = { start: 0, startText: '0.000', seconds: 0, orderIndex: 0, course: null, seeking: false, runs: 0 };

function Program() { return $('program').value; }

function OptionCharacters() {
  const chars = DEFAULT_OPTIONS.split('').map(() => '0');
  for (const box of OPTION_BOXES) chars[box.position - 1] = $(`option${box.position}`).checked ? '1' : '0';
  return chars.join('');
}

// Where the listener is in the song: the frame the audio output has reached,
// or where the machine stands while nothing is heard yet.
function HeardSeconds() {
  const heard = audio.HeardFrame();
  if (heard !== null && play.rate) return heard / play.rate;
  return Math.max(song.start, song.seconds);
}

function ShowTime() {
  const total = song.course ? song.course.seconds : NaN;
  const at = song.seeking ? song.start : HeardSeconds();
  const text = `${ClockText(at)} / ${ClockText(total)}`;
  // The page is drawn anew only when the clock's text changes, and the bar
  // moves with it.
  if ($('time').textContent === text) return;
  $('time').textContent = text;
  if (!seekDragging) $('seek').value = String(at);
}

// Plays entry `index` from `start` seconds on: a fresh run that goes there
// silently. Options, the program and seeking all come here, so what is
// heard is what the native program plays with --start at that moment.
async function PlayEntry(index, start = 0) {
  const entry = list.entries[index];
  if (!entry) return;
  if (!audioUnlocked) {
    list.current = index;
    ShowSong();
    return;
  }
  list.current = index;
  ShowSong();
  if (passing) Say('');
  const program = Program();
  const runNumber = ++song.runs;
  song.startText = Math.max(0, start).toFixed(3);
  song.start = Number(song.startText);
  song.seconds = 0;
  song.seeking = song.start > 0;
  song.course = null;
  work.show = false;
  play.show = true;
  await play.Stop();
  if (runNumber !== song.runs) return;
  audio.Clear();
  Course(entry, program).then((course) => {
    if (runNumber !== song.runs) return;
    song.course = course;
    $('seek').max = course ? String(course.seconds) : '0';
    $('seek').disabled = !course;
    ShowTime();
  });
  play.onStatus = (seconds, orderIndex) => {
    song.seconds = seconds;
    song.orderIndex = orderIndex;
    if (song.seeking && seconds >= song.start) {
      song.seeking = false;
      if (!play.paused) State(audio.failed ? 'playing without sound' : 'playing');
    }
    ShowTime();
  };
  State(audio.failed ? 'playing without sound' : (song.seeking ? `going to ${ClockText(song.start)}…` : 'playing'));
  ShowPlaying(true);
  // In a list a repeating song gives way to the next after one pass (a
  // single song does not wait for its course).
  const course = list.entries.length > 1 ? await Course(entry, program) : null;
  if (runNumber !== song.runs) return;
  const endFrame = course && course.loops ? course.endFrame : 0;
  // A restart during a pause plays at once.
  if (audio.ctx && audio.ctx.state === 'suspended') audio.ctx.resume();
  const result = await play.Run({ program, bytes: entry.bytes, options: OptionCharacters(), paced: true, start: song.start, endFrame });
  if (runNumber !== song.runs) return;
  ShowPlaying(false);
  // A song without a course ended before it began: the program refused it.
  if (result.exitCode === 0 && !(await Course(entry, program))) {
    Say(`Tonvala could not play ${entry.title}: the program's own message is on its screen. Try another module file.`,
      { passing: true });
  }
  if (runNumber !== song.runs) return;
  if (result.exitCode === 0 && list.current < list.entries.length - 1) {
    PlayEntry(list.current + 1);
  } else {
    State(result.exitCode === 0 ? 'finished' : result.exitCode === 128 ? 'stopped' :
      `the program ended with status ${result.exitCode}`);
  }
}

function Restart(at) {
  if (!play.busy) return;
  PlayEntry(list.current, at);
}

// The song goes on from where the listener is, with what changed.
function RestartHere() { Restart(Math.round(HeardSeconds() * 1000) / 1000); }

function TogglePause() {
  if (!play.busy) return;
  play.TogglePause();
  if (audio.ctx) (play.paused ? audio.ctx.suspend() : audio.ctx.resume());
  State(play.paused ? 'paused' : 'playing');
  ShowPlaying(!play.paused);
}

function Jump(seconds) {
  if (!play.busy || play.paused) return;
  if (seconds > 0) {
    play.Key('right');
  } else {
    Restart(Math.max(0, Math.round((HeardSeconds() + seconds) * 1000) / 1000));
  }
}

function StartPlaying() {
  audioUnlocked = true;
  audio.Unlock(audio.CardRate(PROGRAMS[Program()].rate));
  $('start').hidden = true;
  PlayEntry(list.current);
}

// ------------------------------------------------------------------ saving

function FileNameFor(entry, extension) {
  const base = entry.name.replace(/\.[^.]*$/, '') || 'module';
  return base.replace(/[\\/:*?"<>|]+/g, '_') + extension;
}

// The whole song as the native program writes it with --wav: to its end,
// or one pass of a song that repeats.
async function RenderWav(entry, program = Program(), options = OptionCharacters()) {
  const course = await Course(entry, program);
  return Background(async () => {
    const r = await work.Run({ program, bytes: entry.bytes, options, paced: false, endFrame: course && course.loops ? course.endFrame : 0, wav: true });
    return r.wav;
  });
}

async function SaveWav() {
  const entry = CurrentEntry();
  if (!entry) return;
  $('save').disabled = true;
  const before = $('save').textContent;
  $('save').textContent = 'Rendering…';
  try {
    const bytes = await RenderWav(entry);
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'audio/wav' }));
    a.download = FileNameFor(entry, '.wav');
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  } catch (e) {
    Say(`The WAV file could not be made (${e.message || e}).`);
  } finally {
    $('save').disabled = false;
    $('save').textContent = before;
  }
}

// ------------------------------------------------------------------ the address

// The address keeps the module's link, the program and the options, so that
// a link plays the same module the same way.
function UpdateAddress() {
  const params = new URLSearchParams(location.search);
  const entry = CurrentEntry();
  if (entry && entry.url) params.set('module', entry.url);
  else if (entry && entry !== demo) params.delete('module');
  params.set('program', Program());
  params.set('options', OptionCharacters());
  history.replaceState(null, '', `${location.pathname}?${params}`);
}

function ApplyAddress() {
  const params = new URLSearchParams(location.search);
  const program = params.get('program');
  if (program && PROGRAMS[program]) $('program').value = program;
  const options = params.get('options');
  if (options && /^[0-9]{8}$/.test(options)) {
    for (const box of OPTION_BOXES) $(`option${box.position}`).checked = options[box.position - 1] === '1';
  }
  return params.get('module');
}

async function FetchModule(url) {
  let response;
  try {
    response = await fetch(url);
  } catch {
    throw new Error(`The module at ${url} could not be loaded: the server there cannot be reached, or it does not allow ` +
      'other sites to read it (it sends no Access-Control-Allow-Origin header). Download the file and drop it here instead.');
  }
  if (!response.ok) {
    throw new Error(`The module at ${url} could not be loaded: the server answered ${response.status} ${response.statusText}.`);
  }
  return new Uint8Array(await response.arrayBuffer());
}

// ------------------------------------------------------------------ the page's controls

function BuildControls() {
  for (const [name, p] of Object.entries(PROGRAMS)) $('program').append(new Option(p.label, name));
  $('program').value = DEFAULT_PROGRAM;
  $('options').replaceChildren(...OPTION_BOXES.map((box) => {
    const label = document.createElement('label');
    const input = document.createElement('input');
    input.type = 'checkbox';
    input.id = `option${box.position}`;
    input.checked = DEFAULT_OPTIONS[box.position - 1] === '1';
    input.addEventListener('change', OptionsChanged);
    label.append(input, ` ${box.says}`);
    return label;
  }));
  $('keys').replaceChildren(...KEYS.flatMap((k) => {
    const dt = document.createElement('dt');
    dt.textContent = k.label;
    const dd = document.createElement('dd');
    dd.textContent = k.says;
    return [dt, dd];
  }));
}

function OptionsChanged() {
  UpdateAddress();
  if (play.busy) RestartHere();
  else ShowTitlePicture();
}

async function FilesChosen(fileList) {
  const files = [];
  for (const f of fileList) files.push({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) });
  await AddModules(files);
}

BuildControls();
$('start').addEventListener('click', StartPlaying);
$('play').addEventListener('click', () => {
  if (play.busy) TogglePause();
  else StartPlaying();
});
$('previous').addEventListener('click', () => PlayEntry(Math.max(0, list.current - 1)));
$('next').addEventListener('click', () => PlayEntry(Math.min(list.entries.length - 1, list.current + 1)));
$('shuffle').addEventListener('click', Shuffle);
$('save').addEventListener('click', SaveWav);
$('program').addEventListener('change', () => {
  UpdateAddress();
  for (const e of list.entries) Course(e, Program());
  ShowList();
  if (play.busy) {
    audio.Unlock(audio.CardRate(PROGRAMS[Program()].rate));
    RestartHere();
  }
});
let seekDragging = false;
$('seek').addEventListener('input', () => { seekDragging = true; });
$('seek').addEventListener('change', () => {
  seekDragging = false;
  if (play.busy) Restart(Number($('seek').value));
});
$('files').addEventListener('change', (e) => FilesChosen(e.target.files));
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  if (e.dataTransfer.files.length) FilesChosen(e.dataTransfer.files);
});

document.addEventListener('keydown', (e) => {
  if (e.target.tagName === 'SELECT' || (e.target.tagName === 'INPUT' && e.target.type === 'file')) return;
  const key = KEYS.find((k) => k.keys.includes(e.key));
  if (!key || e.ctrlKey || e.altKey || e.metaKey) return;
  e.preventDefault();
  if (key.host === 'pause') TogglePause();
  else if (key.host === 'back') Jump(-JUMP_SECONDS);
  else if (key.host === 'ahead') Jump(JUMP_SECONDS);
  else if (key.host === 'previous') PlayEntry(Math.max(0, list.current - 1));
  else if (key.host === 'next') PlayEntry(Math.min(list.entries.length - 1, list.current + 1));
  else if (play.busy) {
    // A key for the program ends a pause, so that Esc acts at once.
    if (play.paused) TogglePause();
    play.Key(key.program);
  }
});

// ------------------------------------------------------------------ opening

let demo = null;

// The demo's title picture, before anything plays.
function ShowTitlePicture() {
  const entry = CurrentEntry();
  if (!entry || play.busy) return Promise.resolve();
  return Background(async () => {
    work.show = !play.busy;
    await work.Run({ program: Program(), bytes: entry.bytes, options: OptionCharacters(), paced: false, secondsLimit: 1 });
    work.show = false;
  });
}

// The service worker is loaded as a script, which the browser only takes
// with a JavaScript type; a server that calls it something else is the usual
// cause.
async function SayWhyNotOffline(error) {
  let type = '';
  try {
    type = (await fetch('sw.js', { method: 'HEAD', cache: 'no-store' })).headers.get('Content-Type') || '';
  } catch { /* the reason below is all there is */ }
  if (type && !/javascript|ecmascript/i.test(type)) {
    Say(`The page plays, but it cannot be kept for use offline or installed: the server sends its JavaScript files as "${type}", ` +
      'and the browser keeps a page only from files sent as text/javascript. Set that type for .js files on the server.');
  } else {
    Say(`The page plays, but it cannot be kept for use offline (${error.message || error}).`);
  }
}

async function Open() {
  if (location.protocol === 'file:') {
    Say('Tonvala cannot run from a file opened on the disk: the browser does not let such a page load its programs. ' +
      'Serve the folder with a web server (scripts/web does, or any static web host) and open its http:// address.');
    $('start').disabled = true;
    $('start').textContent = 'Needs a web server';
    return false;
  }
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(SayWhyNotOffline);
  const moduleUrl = ApplyAddress();
  const loaded = Promise.all([Instance(Program(), 'play'), Characters()]);
  const demoBytes = fetch('demo.mod').then((r) => r.arrayBuffer());
  await loaded;
  const bytes = new Uint8Array(await demoBytes);
  demo = { name: 'demo.mod', bytes, title: (await ModuleTitle(bytes)) || 'demo.mod' };
  list.entries = [demo];
  if (moduleUrl) {
    try {
      const url = new URL(moduleUrl, location.href).href;
      const fetched = await FetchModule(url);
      const name = decodeURIComponent(new URL(url).pathname.split('/').pop() || 'module.mod');
      list.entries = [{ name, url, bytes: fetched, title: (await ModuleTitle(fetched)) || name }];
    } catch (e) {
      Say(e.message, { passing: true });
    }
  }
  Layout();
  await ShowTitlePicture();
  ShowSong();
  return true;
}

const opened = Open().catch((e) => {
  if (!$('message').textContent) Say(`The page could not start (${e.message || e}).`);
  return false;
});

// ------------------------------------------------------------------ test interface

function ToBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
function FromBase64(text) { return Uint8Array.from(atob(text), (c) => c.charCodeAt(0)); }

// What the played runs handed to the audio output, while a test wants it.
const capture = { on: false, chunks: [] };

// For tests and measurements: render without pacing, press keys, read the
// state. Bytes travel as base64.
window.tonvalaTest = {
  ready: opened,
  demo: () => ToBase64(demo.bytes),
  // Renders `blocks` blocks of the card (or up to `seconds` of virtual
  // time) from `start` seconds into the song and returns the card's bytes,
  // the screen's pixels and its text; `loops` chooses the mixer's loops by
  // name, and the answer says which ran and how long the run took (ms).
  render({ program = DEFAULT_PROGRAM, module, options = '00000000', blocks = 0, seconds = 0, start = 0, loops = '' }) {
    return Background(async () => {
      const mod = await Instance(program, 'work');
      if (loops && !mod.ccall('TonvalaUseLoops', 'number', ['string'], [loops])) throw new Error(`this page has no ${loops} loops`);
      const frameLimit = blocks * mod._TonvalaBlockSize();
      work.show = true;
      const r = await work.Run({ program, bytes: module ? FromBase64(module) : demo.bytes, options, paced: false, start, frameLimit, secondsLimit: seconds });
      work.show = false;
      return { exitCode: r.exitCode, ms: r.ms, loops: mod.UTF8ToString(mod._TonvalaLoops()), audio: ToBase64(r.audio), text: r.text, width: screen.canvas.width,
        height: screen.canvas.height, pixels: ToBase64(new Uint8Array(screen.Pixels().buffer)) };
    });
  },
  wav: async () => ToBase64(await RenderWav(CurrentEntry())),
  addModules: (files) => AddModules(files.map((f) => ({ name: f.name, bytes: FromBase64(f.bytes) }))),
  key: (name) => play.Key(name),
  pause: TogglePause,
  seek: (seconds) => Restart(seconds),
  capture: () => { capture.on = true; capture.chunks = []; },
  // The bytes the latest run played from its first frame on, in one piece.
  captured: () => {
    const chunks = capture.chunks.filter((c) => c.run === play.runs);
    const bytes = new Uint8Array(chunks.reduce((n, c) => n + c.bytes.length, 0));
    let at = 0;
    for (const c of chunks) {
      bytes.set(c.bytes, at);
      at += c.bytes.length;
    }
    return { startText: song.startText, rate: play.rate, firstFrame: chunks.length ? chunks[0].firstFrame : null,
      bytes: ToBase64(bytes) };
  },
  state: () => ({ busy: play.busy !== null, paced: play.paced, seconds: song.seconds, heard: HeardSeconds(),
    orderIndex: song.orderIndex, audioRunning: audio.Running(), firstSoundMs: audio.firstSoundMs,
    state: $('state').textContent, message: $('message').hidden ? '' : $('message').textContent,
    song: $('song').textContent, current: list.current, runs: song.runs, start: song.start, seeking: song.seeking,
    list: [...$('list').children].map((li) => li.textContent), time: $('time').textContent }),
};
