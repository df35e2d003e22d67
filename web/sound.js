// The page's sound: the show's samples to the browser's audio context, made as the
// context asks for them.
'use strict';

function vesperaSound() {
  // The script processor's buffer: about 11 ms at 44.1 or 48 kHz, short for little
  // latency, long enough for the page's frames between.
  const bufferSize = 512;
  let audio = null; // { context, node, samples, playbackTime }

  // A context that cannot start or pause stays as it is: the show goes on regardless.
  const quietly = (promise) => promise && promise.catch && promise.catch(() => {});

  // Starts the sound within the start gesture; returns its sample rate, 0 without.
  function start() {
    try {
      if (!audio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        audio = { context: new Context({ latencyHint: 'interactive' }), node: null, samples: 0, playbackTime: 0 };
      }
      const context = audio.context;
      if (context.state !== 'running') quietly(context.resume());
      const node = context.createScriptProcessor(bufferSize, 1, 1);
      node.onaudioprocess = (event) => {
        const out = event.outputBuffer.getChannelData(0);
        const at = Module._web_audio(out.length) >> 2;
        out.set(HEAPF32.subarray(at, at + out.length));
        audio.samples += out.length;
        audio.playbackTime = event.playbackTime;
      };
      node.connect(context.destination);
      audio.node = node;
      return context.sampleRate;
    } catch (error) {
      return 0;
    }
  }

  function stop() {
    if (!audio || !audio.node) return;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.node = null;
  }

  const playing = () => audio !== null && audio.node !== null;

  return {
    start,
    stop,
    // While the page is hidden the sound pauses with the show.
    pause: () => playing() && quietly(audio.context.suspend()),
    resume: () => playing() && quietly(audio.context.resume()),
    samples: () => (audio ? audio.samples : 0),
    state: () =>
      audio && {
        state: audio.context.state,
        sampleRate: audio.context.sampleRate,
        currentTime: audio.context.currentTime,
        baseLatency: audio.context.baseLatency,
        outputLatency: audio.context.outputLatency,
        bufferSize,
        samples: audio.samples,
        playbackTime: audio.playbackTime,
        musicTicks: Module._web_music_ticks(),
      },
  };
}
