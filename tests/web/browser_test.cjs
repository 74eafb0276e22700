// The page in a real browser against the native programs: the same card
// bytes for the first blocks of two songs, the same screen pixels at a
// virtual time, keys that reach the program, and a damaged module that ends
// with the program's own message while the page goes on working.
// Usage: node browser_test.cjs PAGE_DIR NATIVE_BUILD_DIR
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { ServeFolder, LaunchBrowser, Sleep } = require('./browser.cjs');
const { SongFolder, Native: NativeIn, WavData, PngPixels, FirstDifference, DamagedModule } = require('./native.cjs');

const [pageDir, nativeDir] = process.argv.slice(2).map((p) => path.resolve(p));
const BLOCKS = 300;
const BLOCK_SIZE = { 'tonvala': 2048, 'tonvala-s': 1536 };
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tonvala-web-'));
let failures = 0;
const Native = (program, dir, args) => NativeIn(nativeDir, program, dir, args);

function Check(ok, what, detail = '') {
  console.log(`${ok ? 'ok' : 'not ok'} - ${what}${ok || !detail ? '' : `: ${detail}`}`);
  if (!ok) failures++;
}

// Each song in a folder of its own under the one name the page uses.
async function Render(page, request) {
  const r = await page.Eval(`tonvalaTest.render(${JSON.stringify(request)})`);
  return { ...r, audio: Buffer.from(r.audio, 'base64'), pixels: Buffer.from(r.pixels, 'base64') };
}

async function SameSound(page, program, song, dir, options) {
  const wav = path.join(dir, `${program}-${options}.wav`);
  Native(program, dir, [`--wav=${wav}`, '--time-limit=20', options]);
  const bytes = BLOCKS * BLOCK_SIZE[program] * 2;
  const expected = WavData(wav).subarray(0, bytes);
  const r = await Render(page, { program, module: fs.readFileSync(path.join(dir, 'MODULE.MOD')).toString('base64'), options, blocks: BLOCKS });
  Check(expected.length === bytes && r.audio.equals(expected), `${program} ${song} ${options}: the first ${BLOCKS} blocks equal the native WAV`,
    FirstDifference(r.audio, expected));
}

// `start`: heard from there on, as --start (the screen after a seek).
async function SameScreen(page, program, song, dir, options, seconds, start = 0) {
  const png = path.join(dir, `${program}-${options}-${seconds}-${start}.png`);
  Native(program, dir, [`--screenshot-at=${seconds}:${png}`, `--time-limit=${seconds + 1}`, `--start=${start}`, options]);
  const expected = PngPixels(png);
  const r = await Render(page, { program, module: fs.readFileSync(path.join(dir, 'MODULE.MOD')).toString('base64'), options, seconds, start });
  const rgb = Buffer.alloc(r.width * r.height * 3);
  for (let i = 0; i < r.width * r.height; i++) r.pixels.copy(rgb, 3 * i, 4 * i, 4 * i + 3);
  const sameSize = r.width === expected.width && r.height === expected.height;
  const from = start ? ` started at ${start} s` : '';
  Check(sameSize && rgb.equals(expected.rgb), `${program} ${song} ${options}${from}: the canvas at ${seconds} s equals the native screenshot`,
    sameSize ? FirstDifference(rgb, expected.rgb) : `${r.width}x${r.height} against ${expected.width}x${expected.height}`);
}

async function DamagedModuleMessage(page, program, dir) {
  const dump = path.join(dir, `${program}.txt`);
  Native(program, dir, [`--text-dump=${dump}`, '00000000']);
  const expected = fs.readFileSync(dump, 'utf8');
  const r = await Render(page, { program, module: fs.readFileSync(path.join(dir, 'MODULE.MOD')).toString('base64'), options: '00000000' });
  Check(r.text.includes('Memory allocation error') && r.text === expected && r.exitCode === 0,
    `${program} damaged module: the program's own message, the native text screen, exit status 0`,
    `exit status ${r.exitCode}, text:\n${r.text}`);
}

async function KeysDuringPlay(page) {
  await page.Click('#start');
  const state = () => page.Eval('tonvalaTest.state()');
  const waitFor = async (test, seconds) => {
    for (let i = 0; i < seconds * 20; i++) {
      const s = await state();
      if (test(s)) return s;
      await Sleep(50);
    }
    return state();
  };
  const playing = await waitFor((s) => s.busy && s.paced && s.seconds > 1, 10);
  Check(playing.busy && playing.seconds > 1, 'a click starts the demo playing', JSON.stringify(playing));
  const before = playing.orderIndex;
  await page.Eval('tonvalaTest.key("+")');
  const moved = await waitFor((s) => s.orderIndex > before, 3);
  Check(moved.orderIndex > before, '+ moves the position forward', `${before} -> ${moved.orderIndex}`);
  const beforeKey = (await state()).orderIndex;
  await page.Eval(`document.dispatchEvent(new KeyboardEvent('keydown', { key: '+' }))`);
  const keyed = await waitFor((s) => s.orderIndex > beforeKey, 3);
  Check(keyed.orderIndex > beforeKey, 'the + key pressed in the page moves the position forward', `${beforeKey} -> ${keyed.orderIndex}`);
  await page.Eval('tonvalaTest.key("esc")');
  const ended = await waitFor((s) => !s.busy, 5);
  Check(!ended.busy && ended.state === 'stopped', 'Esc stops the program', ended.state);
}

// The check boxes and the list of keys come from the host's own tables,
// as --help lists them: each key the page names is a key of --help, and
// the page has the host's keys for a list of modules too.
async function TablesFromTheProgram(page) {
  const shown = await page.Eval(`({
    boxes: [...document.querySelectorAll('#options input')].map((b) => b.id),
    keys: [...document.querySelectorAll('#keys dt')].map((dt) => dt.textContent) })`);
  const help = execFileSync(path.join(nativeDir, 'tonvala'), ['--help']).toString();
  Check(shown.boxes.join(',') === 'option2,option3,option4,option5' &&
    shown.boxes.every((id) => help.includes(`\n  ${id.slice(6)}  `)),
  'the option check boxes are the option positions --help lists', JSON.stringify(shown.boxes));
  Check(shown.keys.length > 0 && shown.keys.every((label) => help.includes(`\n  ${label} `)) &&
    shown.keys.includes('Page Down') && shown.keys.includes('Left arrow'),
  'the page lists its keys from the keys table', JSON.stringify(shown.keys));
}

(async () => {
  const demo = fs.readFileSync(path.join(pageDir, 'demo.mod'));
  const demoDir = SongFolder(work, 'demo', demo);
  const denseDir = path.join(work, 'dense');
  fs.mkdirSync(denseDir);
  execFileSync(path.join(nativeDir, 'make_dense_module'), [path.join(denseDir, 'MODULE.MOD')]);
  const damagedDir = SongFolder(work, 'damaged', DamagedModule(demo));

  const server = await ServeFolder(pageDir);
  const browser = await LaunchBrowser();
  try {
    await browser.page.Open(server.url);
    for (const program of ['tonvala', 'tonvala-s']) {
      await SameSound(browser.page, program, 'demo', demoDir, '01111000');
      await SameSound(browser.page, program, 'dense song', denseDir, '00000000');
      await SameScreen(browser.page, program, 'demo', demoDir, '01111000', 10);
      await SameScreen(browser.page, program, 'dense song', denseDir, '00000000', 2);
      // The canvas shows this picture already: the page is handed nothing new.
      await SameScreen(browser.page, program, 'dense song again', denseDir, '00000000', 2);
      await SameScreen(browser.page, program, 'demo', demoDir, '01111000', 31, 30);
      await DamagedModuleMessage(browser.page, program, damagedDir);
      // Each run restarts the program's machine: what the runs before left
      // in it, the damaged module's end too, must not reach the next one.
      await SameSound(browser.page, program, 'demo after the others', demoDir, '01111000');
    }
    await TablesFromTheProgram(browser.page);
    // After the damaged module the page still plays.
    await KeysDuringPlay(browser.page);
    Check(browser.page.errors.length === 0, 'no script errors in the page', browser.page.errors.join('\n'));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures ? `${failures} browser check(s) failed` : 'all browser checks passed');
  process.exit(failures ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
