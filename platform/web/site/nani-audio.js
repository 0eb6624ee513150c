// The page's player: plays the blocks the program posts, in order, and asks
// for more while fewer than `low` frames wait. It never holds more than
// `high` frames ahead, so nothing piles up however long the tab stays hidden.
//
// Each time sound starts (the first block, or after the blocks ran out) it
// tells the page which stream frame plays at which frame of the context, so
// the page can say what is being heard at any moment. One player per run,
// in the page's one output; told the run's end, it stops.
const low = 8192;
const high = 16384;

class NaniPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0;   // frames of blocks[0] already played
    this.queued = 0;   // frames waiting in blocks
    this.asked = 0;    // frames asked for and not yet come
    this.played = 0;   // stream frames played so far
    this.starved = true;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m instanceof Float32Array) {
        this.blocks.push(m);
        this.queued += m.length / 2;
        this.asked = Math.max(0, this.asked - m.length / 2);
      } else if (m && m.short) {
        this.asked = Math.max(0, this.asked - m.short);
      } else if (m && m.end) {
        this.ended = true;  // the run is over: process() lets the player go
      }
    };
  }

  process(inputs, outputs) {
    if (this.ended) return false;
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const n = left.length;
    const startFrame = currentFrame;
    const startPlayed = this.played;
    let i = 0;
    while (i < n && this.blocks.length) {
      const block = this.blocks[0];
      const frames = block.length / 2;
      const take = Math.min(n - i, frames - this.offset);
      for (let k = 0; k < take; ++k) {
        left[i + k] = block[2 * (this.offset + k)];
        right[i + k] = block[2 * (this.offset + k) + 1];
      }
      i += take;
      this.offset += take;
      if (this.offset === frames) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    this.queued -= i;
    this.played += i;
    const message = {};
    if (i > 0 && this.starved) message.anchor = { context: startFrame, stream: startPlayed };
    this.starved = i < n;
    if (this.queued + this.asked < low) {
      message.need = high - this.queued - this.asked;
      this.asked += message.need;
    }
    if (message.anchor || message.need) this.port.postMessage(message);
    return true;
  }
}

registerProcessor('nani-player', NaniPlayer);
