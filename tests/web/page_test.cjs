// The page as a listener uses it, in a real browser against the native
// programs: options changed and a seek during play give the native --start
// bytes from that moment, dropped modules play in turn, a link loads a
// module, the saved WAV file is the native one, the page fits a phone,
// says what is wrong when it is opened from the disk, from a server with
// the wrong types or with a link it cannot read, and opens again offline.
// Usage: node page_test.cjs PAGE_DIR NATIVE_BUILD_DIR [SCREENSHOT_DIR]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { ServeFolder, LaunchBrowser, Sleep } = require('./browser.cjs');
const { SongFolder, Native: NativeIn, WavData, FirstDifference, ShortModule, Titled, DamagedModule } = require('./native.cjs');

const [pageDir, nativeDir, shotDir] = process.argv.slice(2).map((p) => path.resolve(p));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tonvala-page-'));
const Native = (program, dir, args) => NativeIn(nativeDir, program, dir, args);
// Blocks of the card compared after a change.
const COMPARED_BLOCKS = 40;
const BLOCK_BYTES = 2048 * 2;
let failures = 0;

function Check(ok, what, detail = '') {
  console.log(`${ok ? 'ok' : 'not ok'} - ${what}${ok || !detail ? '' : `: ${detail}`}`);
  if (!ok) failures++;
}

const State = (page) => page.Eval('tonvalaTest.state()');

async function WaitFor(page, test, seconds) {
  for (let i = 0; i < seconds * 20; i++) {
    const s = await State(page);
    if (test(s)) return s;
    await Sleep(50);
  }
  return State(page);
}

// What the latest run played from its first heard frame, once there are
// `bytes` of it.
async function Captured(page, bytes, seconds) {
  for (let i = 0; i < seconds * 10; i++) {
    const c = await page.Eval('tonvalaTest.captured()');
    const b = Buffer.from(c.bytes, 'base64');
    if (b.length >= bytes) return { ...c, bytes: b.subarray(0, bytes) };
    await Sleep(100);
  }
  const c = await page.Eval('tonvalaTest.captured()');
  return { ...c, bytes: Buffer.from(c.bytes, 'base64') };
}

// The card's bytes of the native program started at `startText` seconds.
function NativeFrom(dir, options, startText, name) {
  const wav = path.join(dir, `${name}.wav`);
  Native('tonvala', dir, [`--wav=${wav}`, `--start=${startText}`, `--time-limit=${Number(startText) + 8}`, options]);
  return WavData(wav).subarray(0, COMPARED_BLOCKS * BLOCK_BYTES);
}

// A check box clicked while the demo plays: the song goes on from where it
// was heard, with the new options, as the native program started there.
async function OptionsDuringPlay(page, demoDir) {
  await page.Eval('tonvalaTest.capture()');
  await page.Click('#start');
  const playing = await WaitFor(page, (s) => s.busy && s.heard > 3, 15);
  Check(playing.busy && playing.heard > 3, 'a click starts the demo playing', JSON.stringify(playing));
  const before = playing.runs;
  await page.Click('#option2');
  const restarted = await WaitFor(page, (s) => s.runs > before && s.busy && !s.seeking, 10);
  const c = await Captured(page, COMPARED_BLOCKS * BLOCK_BYTES, 10);
  const expected = NativeFrom(demoDir, '00111000', c.startText, 'options');
  Check(Number(c.startText) > 2 && c.bytes.equals(expected),
    `the scopes turned off at ${c.startText} s: the sound from there equals the native --start run`,
    `${JSON.stringify(restarted)} ${FirstDifference(c.bytes, expected)}`);
}

// The seek bar moved: the native --start bytes from the place chosen.
async function SeekDuringPlay(page, demoDir) {
  await page.Eval(`(() => { const s = document.getElementById('seek'); s.value = '30';
    s.dispatchEvent(new Event('change')); })()`);
  const there = await WaitFor(page, (s) => s.start === 30 && !s.seeking && s.heard > 30.5, 15);
  const c = await Captured(page, COMPARED_BLOCKS * BLOCK_BYTES, 10);
  const expected = NativeFrom(demoDir, '00111000', c.startText, 'seek');
  Check(c.startText === '30.000' && c.bytes.equals(expected), 'a seek to 0:30 gives the native --start=30 sound',
    `${JSON.stringify(there)} ${FirstDifference(c.bytes, expected)}`);
  const url = await page.Eval('location.search');
  Check(url.includes('options=00111000') && url.includes('program=tonvala'), 'the address keeps the program and the options', url);
  await page.Eval('tonvalaTest.key("esc")');
  await WaitFor(page, (s) => !s.busy, 5);
}

// Three modules dropped on the page make a list that plays through.
async function DroppedList(page, demo) {
  const files = ['first', 'second', 'third'].map((name, i) => {
    const file = path.join(work, `${name}.mod`);
    fs.writeFileSync(file, ShortModule(demo, 8 + 4 * i, `short ${name}`));
    return file;
  });
  await page.DropFiles('#stage', files);
  const listed = await WaitFor(page, (s) => s.list.length === 3 && s.list.every((t) => /\d:\d\d/.test(t)), 10);
  Check(listed.list.length === 3 && listed.list[0].startsWith('short first') && listed.list[2].startsWith('short third') &&
    listed.list.every((t) => t.endsWith('0:01') || t.endsWith('0:02')), 'three dropped modules make a list of titles and lengths',
  JSON.stringify(listed.list));
  const seen = new Set();
  const end = await WaitFor(page, (s) => {
    if (s.busy) seen.add(s.current);
    return s.state === 'finished';
  }, 20);
  Check(end.state === 'finished' && seen.size === 3 && end.current === 2, 'the list plays in turn to its end',
    `${[...seen]} ${JSON.stringify(end)}`);
}

// A module the program refuses: its message on the screen, and a sentence
// that says so.
async function RefusedModule(page, demo) {
  await page.Eval(`tonvalaTest.addModules([{ name: 'damaged.mod', bytes: '${DamagedModule(demo).toString('base64')}' }])`);
  const s = await WaitFor(page, (x) => x.message && !x.busy, 10);
  Check(/could not play/.test(s.message) && /own message is on its screen/.test(s.message), 'a module the program refuses is said plainly',
    JSON.stringify(s));
}

// The saved WAV file has the native --wav bytes.
async function SavedWav(page, demoDir) {
  const wav = path.join(demoDir, 'saved.wav');
  Native('tonvala', demoDir, [`--wav=${wav}`, '01111000']);
  await page.Eval(`tonvalaTest.addModules([{ name: 'demo.mod', bytes: tonvalaTest.demo() }])`);
  const saved = Buffer.from(await page.Eval('tonvalaTest.wav()'), 'base64');
  const expected = fs.readFileSync(wav);
  Check(saved.equals(expected), 'the saved WAV file equals the native --wav file', FirstDifference(saved, expected));
}

// A link with ?module= plays that module; the title shows in the PC's characters.
async function ModuleLink(browser, demo) {
  // "Grüße ½ ░▒▓" in the PC's character set.
  const title = Buffer.from([0x47, 0x72, 0x81, 0xE1, 0x65, 0x20, 0xAB, 0x20, 0xB0, 0xB1, 0xB2]);
  const server = await ServeFolder(pageDir, { extra: { '/songs/titled.mod': { body: Titled(demo, title) } } });
  const other = await ServeFolder(work);
  try {
    await browser.page.Open(`${server.url}?module=${encodeURIComponent(`${server.url}songs/titled.mod`)}`);
    const s = await State(browser.page);
    Check(s.song === 'Grüße ½ ░▒▓' && s.list.length === 1 && s.list[0].startsWith('Grüße ½ ░▒▓') && !s.message,
      '?module= loads the module from the link, its title in the PC\'s characters', JSON.stringify(s));
    await browser.page.Open(`${server.url}?module=${encodeURIComponent(`${other.url}first.mod`)}`);
    const refused = await State(browser.page);
    Check(/could not be loaded/.test(refused.message) && /Access-Control-Allow-Origin/.test(refused.message) &&
      refused.song === 'tonvala demo', 'a link the server does not let the page read is said plainly, and the demo stays',
    refused.message);
  } finally {
    await server.close();
    await other.close();
  }
}

// At the width of a phone nothing sticks out sideways.
async function PhoneWidth(browser, url) {
  await browser.page.Resize(390, 844, true);
  await browser.page.Open(url);
  const fit = await browser.page.Eval('({ scroll: document.documentElement.scrollWidth, width: innerWidth })');
  Check(fit.scroll <= fit.width, 'at 390x844 the page fits the width', JSON.stringify(fit));
  if (shotDir) await browser.page.Screenshot(path.join(shotDir, 'page-390x844.png'));
  await browser.page.Resize(1280, 900);
  await browser.page.Open(url);
  if (shotDir) await browser.page.Screenshot(path.join(shotDir, 'page-1280x900.png'));
}

async function FromDisk(browser) {
  await browser.page.Navigate(`file://${path.join(pageDir, 'index.html')}`);
  const s = await WaitFor(browser.page, (x) => x.message, 5);
  Check(/cannot run from a file/.test(s.message) && /web server/.test(s.message), 'opened from the disk, the page says it needs a web server',
    s.message);
}

// JavaScript served as application/octet-stream: the page plays, and says
// why it cannot be kept for offline use.
async function WrongTypes(browser) {
  const server = await ServeFolder(pageDir, { types: { '.js': 'application/octet-stream' } });
  try {
    await browser.page.Open(server.url);
    await browser.page.Click('#start');
    const s = await WaitFor(browser.page, (x) => x.message && x.heard > 1, 10);
    Check(/application\/octet-stream/.test(s.message) && /text\/javascript/.test(s.message) && /offline/.test(s.message) &&
      s.state === 'playing' && s.heard > 1, 'with .js served as application/octet-stream the page plays and says why it cannot work offline',
    `${s.message} / ${s.state} ${s.heard}`);
  } finally {
    await browser.page.Eval('tonvalaTest.key("esc")').catch(() => {});
    await server.close();
  }
}

// Opened once, the page opens again with its server gone.
async function Offline(browser) {
  const server = await ServeFolder(pageDir);
  await browser.page.Open(server.url);
  await browser.page.Eval(`navigator.serviceWorker.ready.then(async () => {
    for (let i = 0; i < 100 && !navigator.serviceWorker.controller; i++) await new Promise((r) => setTimeout(r, 50));
    const keys = await (await caches.open('tonvala-page')).keys();
    return keys.length;
  })`);
  const { installabilityErrors } = await browser.page.Send('Page.getInstallabilityErrors');
  Check(installabilityErrors.length === 0, 'the browser can install the page as an app', JSON.stringify(installabilityErrors));
  await server.close();
  const ready = await browser.page.Open(server.url).catch((e) => e.message);
  const s = await State(browser.page).catch(() => ({}));
  Check(ready === true && s.song === 'tonvala demo', 'with the server stopped the page opens from what it kept', `${ready} ${JSON.stringify(s)}`);
}

(async () => {
  const demo = fs.readFileSync(path.join(pageDir, 'demo.mod'));
  const demoDir = SongFolder(work, 'demo', demo);
  const server = await ServeFolder(pageDir);
  const browser = await LaunchBrowser();
  try {
    await browser.page.Resize(1280, 900);
    await browser.page.Open(server.url);
    await OptionsDuringPlay(browser.page, demoDir);
    await SeekDuringPlay(browser.page, demoDir);
    await DroppedList(browser.page, demo);
    await RefusedModule(browser.page, demo);
    await SavedWav(browser.page, demoDir);
    Check(browser.page.errors.length === 0, 'no script errors in the page', browser.page.errors.join('\n'));
    await PhoneWidth(browser, server.url);
    await server.close();
    await ModuleLink(browser, demo);
    await FromDisk(browser);
    await WrongTypes(browser);
    await Offline(browser);
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures ? `${failures} page check(s) failed` : 'all page checks passed');
  process.exit(failures ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
