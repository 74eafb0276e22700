// The card's converters: unsigned 8-bit frames (one or two channels, 128 the
// zero line) from the machine, played at the context's rate, which is the
// card's. When the queue runs dry it plays silence. It tells the page now
// and then which frame of the song it has reached.
const REPORT_FRAMES = 2048;
// Each byte's sample value.
const LEVELS = Float32Array.from({ length: 256 }, (_, b) => (b - 128) / 128);

class CardOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;
    this.soundHeard = false;
    this.sinceReport = 0;
    this.heardFrame = null;
    this.port.onmessage = (e) => {
      if (e.data.clear) {
        this.queue = [];
        this.offset = 0;
        this.heardFrame = null;
      } else {
        this.queue.push(e.data);
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    let i = 0;
    while (i < left.length && this.queue.length) {
      const { bytes, channels, firstFrame } = this.queue[0];
      while (i < left.length && this.offset < bytes.length) {
        const l = bytes[this.offset];
        const r = channels === 2 ? bytes[this.offset + 1] : l;
        if (!this.soundHeard && (l !== 128 || r !== 128)) {
          this.soundHeard = true;
          this.port.postMessage({ firstSound: currentTime + i / sampleRate });
        }
        left[i] = LEVELS[l];
        right[i] = LEVELS[r];
        this.offset += channels;
        i++;
      }
      this.heardFrame = firstFrame + this.offset / channels;
      if (this.offset >= bytes.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    for (; i < left.length; i++) {
      left[i] = 0;
      right[i] = 0;
    }
    this.sinceReport += left.length;
    if (this.sinceReport >= REPORT_FRAMES && this.heardFrame !== null) {
      this.sinceReport = 0;
      this.port.postMessage({ heardFrame: this.heardFrame });
    }
    return true;
  }
}

registerProcessor('card-output', CardOutput);
