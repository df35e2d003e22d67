// The page's speaker on the audio thread (an AudioWorklet module). The show's samples
// are made on the page's thread, where its music ticks run at exact sample positions,
// and come here a few render quanta at a time, into a ring made once. process() plays
// the next quantum from the ring; after each few it answers with one small integer, the
// quantum it played last (the context's frame over the quantum's length, never
// negative), or, when the ring ran dry, at once with the count of quanta played silent
// so far, negated. process() makes no object.
'use strict';

class VesperaSpeaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    // Far more than the page ever has on its way: it sends as many quanta as were played.
    this.ring = new Float32Array(options.processorOptions.ringSize);
    this.mask = this.ring.length - 1;
    this.quantaPerAnswer = options.processorOptions.quantaPerMessage;
    this.unanswered = 0;
    this.read = 0; // samples taken from the ring, and put into it
    this.written = 0;
    this.started = false; // the silence before the first samples is no underrun
    this.underruns = 0;
    this.playing = true;
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(samples) {
    if (samples === 'stop') {
      this.playing = false;
      return;
    }
    if (this.written - this.read + samples.length > this.ring.length) return; // (never: see above)
    for (let i = 0; i < samples.length; ++i) this.ring[(this.written + i) & this.mask] = samples[i];
    this.written += samples.length;
    this.started = true;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.written - this.read < out.length) {
      out.fill(0);
      if (this.started && this.playing) this.port.postMessage(-++this.underruns);
      return this.playing;
    }
    for (let i = 0; i < out.length; ++i) out[i] = this.ring[(this.read + i) & this.mask];
    this.read += out.length;
    if (++this.unanswered === this.quantaPerAnswer) {
      this.unanswered = 0;
      this.port.postMessage(currentFrame / out.length);
    }
    return this.playing;
  }
}

registerProcessor('vespera-speaker', VesperaSpeaker);
