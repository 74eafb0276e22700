// The page's free render of a module with each of the mixer's loops, in
// headless Chromium: 300 blocks on the text screen, timed inside the page
// around the run alone (no transfer of the bytes), and as the harness sees
// the whole render call (with the bytes' base64 way out). With several page
// folders (two builds), every round renders each page with each of its
// loops in turn, so that the figures share the machine's load; the medians
// of the rounds are printed with the loops that ran. Where the build made
// bench/web/web_renderer.cpp, the renderer alone (the dense song's replay and
// mixing without the machine, as bench_l) is timed too, in the same page.
// Usage: NODE_PATH=/usr/share/nodejs node bench/web_render.cjs MODULE ROUNDS PAGE_DIR... [--blocks=N] [--options=CHARS]
// (--blocks: N blocks instead of 300; the difference between two lengths
// leaves out what every run costs once, the machine's set-up and the last
// picture. --options: the option characters instead of the text screen's
// 00000000.) The pages are served cross-origin isolated, where the page's
// clock counts in microseconds rather than in tenths of a millisecond.
'use strict';
const fs = require('fs');
const path = require('path');
const { ServeFolder, LaunchBrowser } = require('../tests/web/browser.cjs');

const BLOCK_FRAMES = { 'tonvala': 2048, 'tonvala-s': 1536 };
const RATE = { 'tonvala': 42614, 'tonvala-s': 33144 };
const LOOPS = ['portable', 'simd128'];
const ISOLATED = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
const args = process.argv.slice(2);
const Option = (name, otherwise) => {
  const given = args.find((a) => a.startsWith(`--${name}=`));
  return given ? given.slice(name.length + 3) : otherwise;
};
const BLOCKS = Number(Option('blocks', '300'));
const OPTIONS = Option('options', '00000000');
const [songFile, roundsText, ...pageDirs] = args.filter((a) => !a.startsWith('--'));
const rounds = Number(roundsText);
if (!songFile || !(rounds > 0) || pageDirs.length === 0 || !(BLOCKS > 0) || !/^[0-9]{8}$/.test(OPTIONS)) {
  console.error('usage: web_render.cjs MODULE ROUNDS PAGE_DIR... [--blocks=N] [--options=CHARS]');
  process.exit(2);
}

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// The harness's time is the whole call as the tests make it, the bytes'
// base64 included; their digest is taken afterwards, untimed.
async function Render(page, program, module, loops) {
  const t = Date.now();
  const r = await page.Eval(`tonvalaTest.render({ program: '${program}', module: '${module}', options: '${OPTIONS}', ` +
    `blocks: ${BLOCKS}, loops: '${loops}' }).then((r) => { window.benchRender = r; return { ms: r.ms, loops: r.loops }; })`);
  const harnessMs = Date.now() - t;
  const bytes = await page.Eval(`(async () => { const d = await crypto.subtle.digest('SHA-256', ` +
    `new TextEncoder().encode(window.benchRender.audio)); return [...new Uint8Array(d)].join(','); })()`);
  return { harnessMs, pageMs: r.ms, loops: r.loops, bytes };
}

// The renderer alone (bench/web/web_renderer.cpp), where the build beside the
// page folder made it: served under renderer/ and loaded into the page.
function RendererFiles(dir) {
  const bench = path.join(path.resolve(dir), '..', 'bench');
  const extra = {};
  for (const [file, type] of [['web_renderer.js', 'text/javascript'], ['web_renderer.wasm', 'application/wasm']]) {
    if (!fs.existsSync(path.join(bench, file))) return null;
    extra[`/renderer/${file}`] = { body: fs.readFileSync(path.join(bench, file)), type };
  }
  return extra;
}

function LoadRenderer(page) {
  return page.Eval(`new Promise((resolve, reject) => { const s = document.createElement('script'); ` +
    `s.src = 'renderer/web_renderer.js'; s.onload = resolve; s.onerror = reject; document.head.appendChild(s); })` +
    `.then(() => TonvalaRenderer()).then((m) => { window.benchRenderer = m; return true; })`);
}

const RenderAlone = (page, loops) =>
  page.Eval(`benchRenderer.ccall('TonvalaRendererMs', 'number', ['string', 'number'], ['${loops}', ${BLOCKS}])`);

(async () => {
  const module = fs.readFileSync(songFile).toString('base64');
  const pages = [];
  try {
    for (const dir of pageDirs) {
      const extra = RendererFiles(dir);
      const server = await ServeFolder(path.resolve(dir), { extra: extra || {}, headers: ISOLATED });
      const browser = await LaunchBrowser();
      pages.push({ dir, server, browser, renderer: !!extra, alone: new Map(LOOPS.map((l) => [l, []])) });
      await browser.page.Open(server.url);
      if (!(await browser.page.Eval('crossOriginIsolated'))) console.log(`${dir}: not isolated, the page's clock is coarse`);
      if (extra) await LoadRenderer(browser.page);
    }
    // The first renders run while the browser still compiles the hot
    // functions in its optimising tier.
    for (let warm = 0; warm < 3; warm++) {
      for (const program of Object.keys(BLOCK_FRAMES)) {
        for (const loops of LOOPS) {
          for (const { browser, renderer } of pages) {
            await Render(browser.page, program, module, loops);
            if (renderer) await RenderAlone(browser.page, loops);
          }
        }
      }
    }
    const runs = new Map();  // "dir program loops" -> { pageMs[], harnessMs[], ran, bytes }
    for (let round = 0; round < rounds; round++) {
      for (const program of Object.keys(BLOCK_FRAMES)) {
        for (const loops of LOOPS) {
          for (const { dir, browser } of pages) {
            const r = await Render(browser.page, program, module, loops);
            const key = `${dir} ${program} ${loops}`;
            if (!runs.has(key)) runs.set(key, { dir, program, loops, pageMs: [], harnessMs: [], ran: r.loops, bytes: r.bytes });
            const run = runs.get(key);
            run.pageMs.push(r.pageMs);
            run.harnessMs.push(r.harnessMs);
            if (r.bytes !== run.bytes || r.loops !== run.ran) run.ran += ' (runs differ!)';
          }
        }
      }
      for (const loops of LOOPS) {
        for (const { browser, renderer, alone } of pages) if (renderer) alone.get(loops).push(await RenderAlone(browser.page, loops));
      }
    }
    console.log(`${path.basename(songFile)}, ${BLOCKS} blocks with options ${OPTIONS}, medians of ${rounds} rounds`);
    for (const run of runs.values()) {
      const base = runs.get(`${pageDirs[0]} ${run.program} portable`);
      const same = run.bytes === base.bytes ? 'same bytes as the first page\'s portable loops' : 'BYTES DIFFER from the first page\'s portable loops';
      const pageMs = Median(run.pageMs);
      const audioSeconds = (BLOCKS * BLOCK_FRAMES[run.program]) / RATE[run.program];
      console.log(`${run.dir} ${run.program} ${run.loops}: ran ${run.ran}; in the page ${pageMs.toFixed(2)} ms ` +
        `(${(audioSeconds * 1000 / pageMs).toFixed(0)} x real time, ${(Median(base.pageMs) / pageMs).toFixed(2)}x the first page's portable), ` +
        `harness ${Median(run.harnessMs).toFixed(0)} ms; ${same}`);
    }
    for (const { dir, renderer, alone } of pages) {
      if (!renderer) continue;
      const ms = LOOPS.map((l) => Median(alone.get(l)));
      console.log(`${dir} the renderer alone, tonvala, dense song, ${BLOCKS} blocks: ` +
        LOOPS.map((l, i) => `${l} ${ms[i] < 0 ? 'missing' : `${ms[i].toFixed(2)} ms`}`).join(', ') +
        (ms.every((m) => m > 0) ? ` (${(ms[0] / ms[1]).toFixed(2)}x)` : ''));
    }
  } finally {
    for (const { server, browser } of pages) {
      await browser.close();
      await server.close();
    }
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
