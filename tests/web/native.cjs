// What the browser tests share: the native programs' runs and the files
// they write, read back, and the modules the tests make from the demo.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// Each song in a folder of its own under the one name the page uses.
function SongFolder(work, name, bytes) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'MODULE.MOD'), bytes);
  return dir;
}

function Native(nativeDir, program, dir, args) {
  try {
    execFileSync(path.join(nativeDir, program), [...args, 'MODULE.MOD'], { cwd: dir, stdio: 'ignore' });
  } catch (e) {
    if (e.status === null) throw e;  // exit statuses other than 0 are the program's business
  }
}

function WavData(file) {
  const b = fs.readFileSync(file);
  for (let at = 12; at + 8 <= b.length; at += 8 + b.readUInt32LE(at + 4)) {
    if (b.toString('latin1', at, at + 4) === 'data') return b.subarray(at + 8, at + 8 + b.readUInt32LE(at + 4));
  }
  throw new Error(`${file} has no data chunk`);
}

// RGB pixels of an 8-bit RGB PNG without interlacing, as the native host writes them.
function PngPixels(file) {
  const b = fs.readFileSync(file);
  const width = b.readUInt32BE(16);
  const height = b.readUInt32BE(20);
  const idat = [];
  for (let at = 8; at < b.length; at += 12 + b.readUInt32BE(at)) {
    if (b.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(b.subarray(at + 8, at + 8 + b.readUInt32BE(at)));
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= 3 ? out[y * stride + x - 3] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? out[(y - 1) * stride + x - 3] : 0;
      const p = a + up - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : (pb <= pc ? up : c);
      const predictor = [0, a, up, (a + up) >> 1, paeth][filter];
      out[y * stride + x] = (v + predictor) & 0xFF;
    }
  }
  return { width, height, rgb: out };
}

function FirstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return `first difference at byte ${i}`;
  return a.length === b.length ? '' : `lengths ${a.length} and ${b.length}`;
}


// Every sample claims 64 KB: more than the machine's free memory holds.
function DamagedModule(demo) {
  const bytes = Buffer.from(demo);
  for (let s = 0; s < 31; s++) bytes.writeUInt16BE(0x7FFF, 20 + 30 * s + 22);
  return bytes;
}


// Module header: the title (20 bytes), 31 samples of 30 bytes, the song
// length, the restart byte, 128 order entries, the tag, then the patterns.
const SONG_LENGTH_AT = 950;
const ORDERS_AT = 952;
const PATTERNS_AT = 1084;

// The demo cut to its first pattern, which breaks after row `row`, under
// `title` (bytes of the PC's character set): a song of about `row` eighths
// of a second that ends.
function ShortModule(demo, row, title) {
  const bytes = Buffer.from(demo);
  bytes[SONG_LENGTH_AT] = 1;
  const cell = PATTERNS_AT + bytes[ORDERS_AT] * 1024 + row * 16 + 3 * 4;
  bytes[cell + 2] = (bytes[cell + 2] & 0xF0) | 0x0D;  // D00: pattern break
  bytes[cell + 3] = 0;
  return Titled(bytes, title);
}

function Titled(module, title) {
  const bytes = Buffer.from(module);
  bytes.fill(0, 0, 20);
  Buffer.from(title).copy(bytes, 0, 0, 20);
  return bytes;
}

module.exports = { SongFolder, Native, WavData, PngPixels, FirstDifference, DamagedModule, ShortModule, Titled };
