// Headless Chromium driven over the DevTools protocol, and a static file
// server on 127.0.0.1 for the page. Needs NODE_PATH to reach the `ws` module.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const WebSocket = require('ws');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
  '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.png': 'image/png' };

// Serves `dir` on a free port of 127.0.0.1; resolves to { url, close }.
// `types` overrides the Content-Type by file extension (a misconfigured
// server); `extra` maps further paths to { body, type, headers }; `headers`
// go with every file.
function ServeFolder(dir, { types = {}, extra = {}, headers = {} } = {}) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (extra[name]) {
      const e = extra[name];
      res.writeHead(200, { 'Content-Type': e.type || 'application/octet-stream', ...headers, ...(e.headers || {}) });
      res.end(e.body);
      return;
    }
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const ext = path.extname(file);
    res.writeHead(200, { 'Content-Type': types[ext] || TYPES[ext] || 'application/octet-stream', ...headers });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      // No connection is kept open for the browser to go on using.
      close: () => new Promise((r) => {
        server.close(r);
        server.closeAllConnections();
      }),
    });
  }));
}

class Page {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.waiting = new Map();
    this.errors = [];
    socket.on('message', (data) => {
      const m = JSON.parse(data);
      if (m.id && this.waiting.has(m.id)) {
        const { resolve, reject } = this.waiting.get(m.id);
        this.waiting.delete(m.id);
        if (m.error) reject(new Error(m.error.message));
        else resolve(m.result);
      } else if (m.method === 'Runtime.exceptionThrown') {
        this.errors.push(m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text);
      }
    });
  }

  Send(method, params = {}) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }

  // Evaluates `expression` in the page, waits for a promise, returns the value.
  async Eval(expression) {
    const r = await this.Send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description || r.exceptionDetails.text);
    return r.result.value;
  }

  // Opens `url` and waits until the page is ready to play; resolves to
  // whether it is.
  async Open(url) {
    await this.Navigate(url);
    return this.Eval('tonvalaTest.ready');
  }

  // Opens `url` without waiting for the page's programs (a page that cannot
  // load them).
  async Navigate(url) {
    await this.Send('Runtime.enable');
    await this.Send('Page.enable');
    await this.Send('Page.navigate', { url });
    for (let i = 0; i < 200; i++) {
      if (await this.Eval('document.readyState === "complete" && !!window.tonvalaTest').catch(() => false)) break;
      await Sleep(50);
    }
  }

  // The window's size in CSS pixels, as a phone (`mobile`) or a desktop.
  async Resize(width, height, mobile = false) {
    await this.Send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile });
  }

  // A PNG of what the page shows, into `file`.
  async Screenshot(file) {
    const r = await this.Send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(file, Buffer.from(r.data, 'base64'));
  }

  // Files dropped on the middle of the element `selector`, as a user drags them there.
  async DropFiles(selector, files) {
    const box = await this.Center(selector);
    const data = { items: [], files, dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await this.Send('Input.dispatchDragEvent', { type, x: box.x, y: box.y, data });
    }
  }

  Center(selector) {
    return this.Eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
  }

  // A real click, which the page takes as the user's permission to play sound.
  async Click(selector) {
    const box = await this.Center(selector);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.Send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
    }
  }
}

function Sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

// Starts Chromium headless with a fresh profile; resolves to { page, close, pid }.
async function LaunchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tonvala-chromium-'));
  // Nothing but the page: no GPU, no calls home, no updates; the sandbox
  // cannot start as root.
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
    '--remote-debugging-address=127.0.0.1', '--remote-debugging-port=0', `--user-data-dir=${profile}`, 'about:blank'];
  const child = spawn('chromium', flags, { stdio: ['ignore', 'ignore', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    child.stderr.on('data', (d) => {
      text += d;
      const m = text.match(/DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', () => reject(new Error(`chromium ended before it listened:\n${text}`)));
  });
  child.stderr.resume();
  const targets = await new Promise((resolve, reject) => {
    http.get(`http://127.0.0.1:${port}/json/list`, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve(JSON.parse(body)));
    }).on('error', reject);
  });
  const target = targets.find((t) => t.type === 'page');
  const socket = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 });
  await new Promise((resolve, reject) => { socket.on('open', resolve); socket.on('error', reject); });
  const close = async () => {
    socket.close();
    child.kill();
    await new Promise((r) => (child.exitCode !== null ? r() : child.on('exit', r)));
    // The browser's helper processes may still be writing their last files.
    for (let i = 0; i < 20; i++) {
      try {
        fs.rmSync(profile, { recursive: true, force: true });
        break;
      } catch {
        await Sleep(100);
      }
    }
  };
  return { page: new Page(socket), close, pid: child.pid };
}

module.exports = { ServeFolder, LaunchBrowser, Sleep };
