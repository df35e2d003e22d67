// The page's sound: the show's samples to the browser's audio context. They are made on
// the page's thread, where the show's music ticks run, each tick at its exact sample
// position (the web host counts them from the samples made); the speaker (speaker.js, an
// AudioWorklet) plays them. For each message of two render quanta it has played it
// answers, and the page sends it the next: what is on its way is all the latency the
// page adds, two messages (11.6 ms at 44.1 kHz), one more each time the page's thread
// came too late, up to six. A browser without AudioWorklet (a page served without a
// secure context) gets a ScriptProcessor. The page's volume and mute act on a gain after
// the speaker, each change a short glide (no click).
'use strict';

function vesperaSound() {
  const quantum = 128; // the context's render quantum
  // Samples go to the speaker and its answers come back a message for two quanta: half
  // the page's tasks of one a quantum, for a little more latency.
  const quantaPerMessage = 2;
  const message = quantaPerMessage * quantum;
  const firstInFlight = 2; // messages
  const mostInFlight = 6;
  const ringSize = 4096; // the speaker's: a power of two above mostInFlight messages
  const scriptProcessorSize = 512; // about 11 ms: short for little latency, long enough for the frames between
  let context = null;
  let speakerModule = null; // speaker.js added to the context: a promise, once
  let gain = null; // between the speaker and the context's destination
  let level = 1; // the volume, 0 when muted
  const glide = 0.015; // seconds: the time constant of a change of level
  // { kind, node, samples, played, inFlight, underruns, playbackTime, stopped }
  let audio = null;

  // A context that cannot start or pause stays as it is: the show goes on regardless.
  const quietly = (promise) => promise && promise.catch && promise.catch(() => {});

  // The next samples of the show into out (a Float32Array), through a view of the
  // program's buffer kept while the buffer stays where it is.
  let view = null;
  function make(run, out) {
    const at = Module._web_audio(out.length);
    if (!view || view.buffer !== HEAPF32.buffer || view.byteOffset !== at || view.length !== out.length) {
      view = new Float32Array(HEAPF32.buffer, at, out.length);
    }
    out.set(view);
    run.samples += out.length;
  }

  function startWorklet(run) {
    const node = new AudioWorkletNode(context, 'vespera-speaker', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      processorOptions: { ringSize, quantaPerMessage },
    });
    // The one buffer the page fills: the message copies it.
    const chunk = new Float32Array(message);
    const fill = () => {
      while (run.samples - run.played < run.inFlight * message) {
        make(run, chunk);
        node.port.postMessage(chunk);
      }
    };
    node.port.onmessage = (event) => {
      if (run.stopped) return;
      const answer = event.data;
      if (answer >= 0) {
        run.played += message;
        run.playbackTime = (answer * quantum) / context.sampleRate;
      } else {
        // The page's thread was late: one more message on the way from now.
        run.underruns = -answer;
        run.inFlight = Math.min(run.inFlight + 1, mostInFlight);
      }
      fill();
    };
    node.connect(gain);
    run.node = node;
    run.kind = 'worklet';
    fill();
  }

  function startScriptProcessor(run) {
    const node = context.createScriptProcessor(scriptProcessorSize, 1, 1);
    node.onaudioprocess = (event) => {
      make(run, event.outputBuffer.getChannelData(0));
      run.played = run.samples;
      run.playbackTime = event.playbackTime;
    };
    node.connect(gain);
    run.node = node;
    run.kind = 'script processor';
    run.inFlight = scriptProcessorSize / message;
  }

  // Makes the sound's context within the start gesture, which allows it to play; returns
  // its sample rate, 0 without. The speaker and the rest of its graph come with begin(),
  // after the show's first frame: in WebKit a page's first node of sound sets up the
  // sound system, some 100 ms that would hold up that frame.
  function start() {
    try {
      // The smallest buffers the device offers: the speaker keeps up with its quanta.
      if (!context) context = new (window.AudioContext || window.webkitAudioContext)({ latencyHint: 0 });
      audio = { kind: null, node: null, samples: 0, played: 0, inFlight: firstInFlight, underruns: 0, playbackTime: 0,
                stopped: false, begun: false };
      return context.sampleRate;
    } catch (error) {
      return 0;
    }
  }

  // The sound of the run begun last starts to play (once).
  function begin() {
    const run = audio;
    if (!run || run.stopped || run.begun) return;
    run.begun = true;
    try {
      if (context.state !== 'running') quietly(context.resume());
      if (!gain) {
        gain = context.createGain();
        gain.gain.value = level;
        gain.connect(context.destination);
      }
      if (context.audioWorklet && window.AudioWorkletNode) {
        // The module comes from the site (or its offline cache) while the show starts;
        // the first tune is seconds away.
        speakerModule = speakerModule || context.audioWorklet.addModule('speaker.js');
        speakerModule.then(() => run.stopped || startWorklet(run)).catch(() => run.stopped || startScriptProcessor(run));
      } else {
        startScriptProcessor(run);
      }
    } catch (error) {
      // No sound: the show goes on silently (the page sees that nothing is played).
    }
  }

  function stop() {
    if (!audio || audio.stopped) return;
    audio.stopped = true;
    const node = audio.node;
    if (!node) return;
    if (node.port) {
      node.port.onmessage = null;
      node.port.postMessage('stop');
    } else {
      node.onaudioprocess = null;
    }
    node.disconnect();
  }

  const playing = () => audio !== null && !audio.stopped;

  // The volume from 0 to 1 (0 when muted): at once before the sound starts, then gliding.
  function setLevel(value) {
    level = value;
    if (!gain) return;
    gain.gain.cancelScheduledValues(context.currentTime);
    gain.gain.setTargetAtTime(value, context.currentTime, glide);
  }

  return {
    start,
    stop,
    setLevel,
    // While the page is hidden the sound pauses with the show.
    begin,
    pause: () => playing() && quietly(context.suspend()),
    resume: () => playing() && quietly(context.resume()),
    // The samples the speaker has played: none yet, and the show goes on without sound.
    played: () => (audio ? audio.played : 0),
    samples: () => (audio ? audio.samples : 0),
    // What the page's tests and measurements read.
    state: () =>
      audio && {
        state: context.state,
        kind: audio.kind,
        sampleRate: context.sampleRate,
        currentTime: context.currentTime,
        baseLatency: context.baseLatency,
        outputLatency: context.outputLatency,
        // The samples on their way to the speaker at most: the page's own latency.
        bufferSize: audio.inFlight * message,
        samples: audio.samples,
        underruns: audio.underruns,
        // The context's time at which the latest quantum answered for was played.
        playbackTime: audio.playbackTime,
        musicTicks: Module._web_music_ticks(),
        level: gain ? gain.gain.value : level,
      },
  };
}
