// What the page costs: its files' size, the time from opening it to both
// programs ready, from the click to the first sound, the speed of free
// renders, and the CPU the browser uses while the demo plays on the graphic
// screen with every display on and while it is paused (in all and by
// process, and once more after the browser has settled); with a module file,
// also 300 blocks of it on the text screen, the median of 11 renders (the
// dense song: build/make_dense_module DENSE.MOD).
// Usage: NODE_PATH=/usr/share/nodejs node bench/web_measure.cjs PAGE_DIR [SECONDS [MODULE]]
'use strict';
const fs = require('fs');
const path = require('path');
const { ServeFolder, LaunchBrowser, Sleep } = require('../tests/web/browser.cjs');

const pageDir = path.resolve(process.argv[2]);
const playSeconds = Number(process.argv[3] || 10);
const songFile = process.argv[4];
const CLOCK_TICKS = 100;  // USER_HZ of /proc/PID/stat

// What a process of the browser is: its --type (renderer, gpu-process,
// utility with its service), or the browser itself.
function ProcessKind(pid) {
  try {
    const line = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
    const type = line.match(/--type=([\w-]+)/);
    const service = line.match(/--utility-sub-type=(\w+)/);
    return type ? type[1] + (service ? ` (${service[1]})` : '') : 'browser';
  } catch {
    return 'gone';
  }
}

// CPU seconds of `pid` and all its descendants, in all and by kind of process.
function TreeCpuSeconds(pid) {
  const parents = new Map();
  const cpu = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS);
    } catch { /* the process ended meanwhile */ }
  }
  let total = 0;
  const byKind = new Map();
  for (const [p, seconds] of cpu) {
    for (let q = p; q > 1; q = parents.get(q)) {
      if (q === pid) {
        total += seconds;
        const kind = ProcessKind(p);
        byKind.set(kind, (byKind.get(kind) || 0) + seconds);
        break;
      }
    }
  }
  return { total, byKind };
}

// Percent of one core the browser used over the next `seconds`, in all
// (`share`) and as "kind share, ..." for the processes that used 0.1 % or more.
async function CpuShare(pid, seconds) {
  const cpu0 = TreeCpuSeconds(pid);
  const wall0 = Date.now();
  await Sleep(seconds * 1000);
  const cpu1 = TreeCpuSeconds(pid);
  const wall = (Date.now() - wall0) / 1000;
  const parts = [...cpu1.byKind]
    .map(([kind, s]) => [kind, (100 * (s - (cpu0.byKind.get(kind) || 0))) / wall])
    .filter(([, share]) => share >= 0.1)
    .sort((a, b) => b[1] - a[1]);
  return {
    share: (100 * (cpu1.total - cpu0.total)) / wall,
    parts: parts.map(([kind, share]) => `${kind} ${share.toFixed(1)}`).join(', '),
  };
}

(async () => {
  let bytes = 0;
  for (const f of fs.readdirSync(pageDir)) bytes += fs.statSync(path.join(pageDir, f)).size;
  console.log(`page files: ${bytes} bytes; load average ${fs.readFileSync('/proc/loadavg', 'latin1').split(' ').slice(0, 3).join(' ')}`);
  const server = await ServeFolder(pageDir);
  const browser = await LaunchBrowser();
  try {
    const t0 = Date.now();
    await browser.page.Open(server.url);
    console.log(`open to both programs ready: ${Date.now() - t0} ms`);
    for (const [program, options] of [['tonvala', '01111000'], ['tonvala', '00000000'], ['tonvala-s', '01111000']]) {
      const t = Date.now();
      await browser.page.Eval(`tonvalaTest.render({ program: '${program}', options: '${options}', blocks: 300 }).then(() => 0)`);
      const ms = Date.now() - t;
      const audioSeconds = 300 * (program === 'tonvala' ? 2048 / 42614 : 1536 / 33144);
      console.log(`${program} ${options}: 300 blocks in ${ms} ms (${(audioSeconds * 1000 / ms).toFixed(1)} x real time)`);
    }
    if (songFile) {
      const module = fs.readFileSync(songFile).toString('base64');
      for (const program of ['tonvala', 'tonvala-s']) {
        const times = [];
        for (let i = 0; i < 11; i++) {
          const t = Date.now();
          await browser.page.Eval(`tonvalaTest.render({ program: '${program}', module: '${module}', options: '00000000', blocks: 300 }).then(() => 0)`);
          times.push(Date.now() - t);
        }
        times.sort((a, b) => a - b);
        console.log(`${program} ${path.basename(songFile)} 00000000: 300 blocks, median ${times[5]} ms of 11 (fastest ${times[0]} ms)`);
      }
    }
    await browser.page.Click('#start');
    let state;
    for (let i = 0; i < 100; i++) {
      state = await browser.page.Eval('tonvalaTest.state()');
      if (state.firstSoundMs !== null) break;
      await Sleep(20);
    }
    const latency = await browser.page.Eval('audio.ctx ? (audio.ctx.baseLatency + (audio.ctx.outputLatency || 0)) * 1000 : 0');
    console.log(`click to first sound scheduled: ${state.firstSoundMs === null ? 'none' : state.firstSoundMs.toFixed(0)} ms` +
      ` (+ ${latency.toFixed(0)} ms output latency); audio running: ${state.audioRunning}`);
    await Sleep(2000);
    const playing = await CpuShare(browser.pid, playSeconds);
    const end = await browser.page.Eval('tonvalaTest.state()');
    console.log(`playing the graphic screen: ${playing.share.toFixed(1)} % of one core (whole browser), song time ${(end.heard ?? end.seconds).toFixed(1)} s`);
    console.log(`  by process: ${playing.parts}`);
    await browser.page.Eval('tonvalaTest.pause()');
    await Sleep(1000);
    const paused = await CpuShare(browser.pid, playSeconds);
    const still = await browser.page.Eval('tonvalaTest.state()');
    console.log(`paused: ${paused.share.toFixed(1)} % of one core (whole browser), song time ${(still.heard ?? still.seconds).toFixed(1)} s`);
    console.log(`  by process: ${paused.parts}`);
    // A few seconds after its sound stops the browser itself redraws its
    // window (the tab's sound indicator goes): the pause once that is over.
    const settled = await CpuShare(browser.pid, playSeconds);
    console.log(`paused, after the browser's own redraw: ${settled.share.toFixed(1)} % of one core (whole browser)`);
    console.log(`  by process: ${settled.parts}`);
  } finally {
    await browser.close();
    await server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
