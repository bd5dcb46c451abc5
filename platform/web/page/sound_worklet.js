// The show's sound output on the browser's audio thread: plays, in order,
// the stream frames the program hands it (16-bit stereo, as the sound core
// renders them) and silence when it has none. It tells the page which stream
// frame it starts playing at which frame of the audio context, whenever that
// changes (at the start, after a gap, after a stop), so the page can tell
// which frame the loudspeaker plays; and it counts the gaps after music.
class QuorvanelOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];  // {samples: Int16Array, first, music}
    this.offset = 0;  // frames of queue[0] played
    this.flowing = false;
    this.lastMusic = false;
    this.gaps = 0;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.samples) {
        this.queue.push(m);
      } else if (m.stop) {
        this.queue = [];
        this.offset = 0;
        this.flowing = false;
        this.lastMusic = false;
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || outputs[0][0];
    const n = left.length;
    let i = 0;
    while (i < n && this.queue.length > 0) {
      const chunk = this.queue[0];
      if (!this.flowing) {
        this.flowing = true;
        this.port.postMessage({map: {ctx: currentFrame + i, stream: chunk.first + this.offset}});
      }
      const frames = chunk.samples.length >> 1;
      const take = Math.min(n - i, frames - this.offset);
      const s = chunk.samples;
      for (let k = 0; k < take; ++k) {
        const at = 2 * (this.offset + k);
        left[i + k] = s[at] / 32768;
        right[i + k] = s[at + 1] / 32768;
      }
      i += take;
      this.offset += take;
      this.lastMusic = chunk.music;
      if (this.offset === frames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (i < n) {
      for (let k = i; k < n; ++k) {
        left[k] = 0;
        right[k] = 0;
      }
      if (this.flowing) {
        this.flowing = false;
        if (this.lastMusic) this.port.postMessage({gap: ++this.gaps, at: currentFrame + i});
      }
    }
    return true;
  }
}

registerProcessor('quorvanel-output', QuorvanelOutput);

// For the browser tests: passes its input on unchanged and keeps a copy, as
// 16-bit samples, of everything that reaches the destination through it.
class QuorvanelTap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.block = new Int16Array(2 * 44100);
    this.used = 0;
    this.port.onmessage = (e) => {
      if (e.data.collect) {
        const all = this.blocks.concat([this.block.slice(0, this.used)]);
        this.port.postMessage({samples: all, start: this.start});
      }
    };
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const out = outputs[0];
    const n = out[0].length;
    if (this.start === undefined) this.start = currentFrame;
    for (let k = 0; k < n; ++k) {
      const l = input.length > 0 ? input[0][k] : 0;
      const r = input.length > 1 ? input[1][k] : l;
      out[0][k] = l;
      if (out[1]) out[1][k] = r;
      this.block[this.used++] = Math.round(l * 32768);
      this.block[this.used++] = Math.round(r * 32768);
      if (this.used === this.block.length) {
        this.blocks.push(this.block);
        this.block = new Int16Array(2 * 44100);
        this.used = 0;
      }
    }
    return true;
  }
}

registerProcessor('quorvanel-tap', QuorvanelTap);
