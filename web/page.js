// The page around the show: the start screen, the canvas, the sound, keys and taps,
// fullscreen, pausing while hidden, the end, and the deterministic mode with its test
// interface (window.vespera). It runs ahead of the WebAssembly runtime (emscripten's
// --pre-js); library.js hands the show's imports to it.
'use strict';

var vesperaPage = (function () {
  const params = new URLSearchParams(location.search);
  // ?virtual: the virtual pace, keys from &key=WHEN=KEY as vespera-render's --key.
  const deterministic = params.has('virtual');
  const speed = Number(params.get('speed') || 1);
  const badSpeed = !(speed > 0 && speed <= 1000);
  const keyScript = params.getAll('key');
  // ?start=SCENE: the show begins at that scene's start (as vespera-render --start).
  const startName = params.get('start');
  // The script processor's buffer: about 11 ms at 44.1 or 48 kHz, short for little
  // latency, long enough for the page's frames between.
  const audioBufferSize = 512;

  const element = (id) => document.getElementById(id);
  const stage = element('stage');
  const view = element('screen');
  const viewContext = view.getContext('2d', { alpha: false });
  // Sharp bilinear: the screen at its own size (source), nearest to an integer
  // multiple on the view's canvas, which the page then scales smoothly to the 4:3
  // rectangle (the browser's compositor does that last step, off the main thread).
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d');

  let phase = 'loading'; // loading, start, running, ended
  let wake = null; // resumes the show, which waits for the next frame
  let picture = null; // the newest picture, not yet drawn
  let drawnOnce = false;
  let hiddenSince = null;
  let hiddenTotal = 0;
  let audio = null; // { context, node, samples, playbackTime }
  let keyRows = new Map();
  let spaceRow = -1;
  let escapeRow = -1;
  let finalText = '';
  let errorText = '';
  let status = null;
  let scriptError = '';
  let keysSent = 0;
  let startedAt = null;
  let firstFrameAt = null;
  let sceneNames = [];
  let shownScene = -1; // the scene the address and the scene list name
  let jumpPressedAt = null; // a scene key or the list, until the new scene's first frame
  let jumpFrom = -1; // the runs begun before it
  let jumpMs = null;
  const captures = new Map(); // 'scene name' | 'poll:N' | 'end' -> resolvers
  let markReady;
  const ready = new Promise((resolve) => (markReady = resolve));

  function clock() {
    const now = performance.now();
    return now - hiddenTotal - (hiddenSince !== null ? now - hiddenSince : 0);
  }

  // --- drawing --------------------------------------------------------------------
  function layout() {
    if (!drawnOnce) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(stage.clientWidth * ratio));
    const height = Math.max(1, Math.round(stage.clientHeight * ratio));
    const fit = Module._web_fit(width, height, source.width, source.height) >> 2;
    const [x, y, w, h, upWidth, upHeight] = HEAP32.subarray(fit, fit + 6);
    if (view.width !== upWidth || view.height !== upHeight) {
      view.width = upWidth;
      view.height = upHeight;
    }
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(source, 0, 0, upWidth, upHeight);
    const place = [x, y, w, h].map((v) => v / ratio + 'px').join(' ');
    if (view.dataset.place !== place) {
      view.dataset.place = place;
      [view.style.left, view.style.top, view.style.width, view.style.height] = place.split(' ');
    }
  }

  function draw() {
    const p = picture;
    if (!p) return;
    picture = null;
    if (source.width !== p.width || source.height !== p.height) {
      source.width = p.width;
      source.height = p.height;
    }
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, p.rgba, p.width * p.height * 4);
    sourceContext.putImageData(new ImageData(bytes, p.width, p.height), 0, 0);
    drawnOnce = true;
    layout();
    if (startedAt !== null && firstFrameAt === null) firstFrameAt = performance.now();
    if (jumpPressedAt !== null && Module._web_runs_begun() !== jumpFrom) {
      jumpMs = performance.now() - jumpPressedAt;
      jumpPressedAt = null;
    }
  }

  // --- scenes: the list, the keys, the address ------------------------------------------
  const sceneList = element('scenes');

  function sceneTitle(index) {
    return index + '/' + sceneNames.length + ' ' + sceneNames[index].replace(/_/g, ' ');
  }

  function fillSceneList() {
    sceneNames = [];
    for (let i = 0; i < Module._web_scene_count(); ++i) sceneNames.push(UTF8ToString(Module._web_scene_name(i)));
    sceneList.replaceChildren(...sceneNames.map((name, i) => new Option(sceneTitle(i), String(i))));
  }

  // The start times, from the whole show on the virtual pace: after the page is ready,
  // so that they never hold up the start screen.
  function addStartTimes() {
    if (badSpeed) return;
    const at = Module._web_scene_starts(speed) >> 3;
    const starts = HEAPF64.subarray(at, at + sceneNames.length);
    sceneNames.forEach((name, i) => {
      const seconds = Math.floor(starts[i]);
      const time = Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
      sceneList.options[i].text = sceneTitle(i) + ' \u2014 ' + time;
    });
  }

  // The address names the scene playing, so that a copied link opens at it.
  function followScene(index) {
    if (index === shownScene || index < 0 || index >= sceneNames.length) return;
    shownScene = index;
    sceneList.value = String(index);
    const url = new URL(location.href);
    if (index === 0) {
      url.searchParams.delete('start');
    } else {
      url.searchParams.set('start', sceneNames[index]);
    }
    history.replaceState(history.state, '', url);
  }

  function jump(request) {
    jumpPressedAt = performance.now();
    jumpFrom = Module._web_runs_begun();
    jumpMs = null;
    request();
  }

  const sceneSteps = { PageDown: 0, PageUp: 1, Home: 2 };

  sceneList.addEventListener('change', () => {
    const index = Number(sceneList.value);
    if (phase === 'running') {
      if (!deterministic) jump(() => Module._web_go_to_scene(index));
      sceneList.blur(); // the show's keys are the show's again
    } else {
      Module._web_set_start(index);
      followScene(index);
    }
  });
  for (const type of ['pointerdown', 'click', 'keydown']) {
    sceneList.addEventListener(type, (event) => event.stopPropagation());
  }

  function onFrame() {
    if (phase !== 'running') return;
    requestAnimationFrame(onFrame);
    if (wake && hiddenSince === null) {
      const resume = wake;
      wake = null;
      resume();
    }
    draw();
    followScene(Module._web_current_scene());
  }

  // --- sound ----------------------------------------------------------------------
  // A context that cannot start or pause stays as it is: the show goes on regardless.
  const quietly = (promise) => promise && promise.catch && promise.catch(() => {});

  // Starts the sound within the start gesture; returns its sample rate, 0 without.
  function startAudio() {
    try {
      if (!audio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        audio = { context: new Context({ latencyHint: 'interactive' }), node: null, samples: 0, playbackTime: 0 };
      }
      const context = audio.context;
      if (context.state !== 'running') quietly(context.resume());
      const node = context.createScriptProcessor(audioBufferSize, 1, 1);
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

  function stopAudio() {
    if (!audio || !audio.node) return;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.node = null;
  }

  // --- the run ----------------------------------------------------------------------
  function start() {
    if (phase !== 'start' && phase !== 'ended') return;
    if (scriptError) return;
    phase = 'running';
    startedAt = performance.now();
    firstFrameAt = null;
    finalText = '';
    errorText = '';
    status = null;
    document.body.classList.remove('ended');
    document.body.classList.add('running');
    element('start').hidden = true;
    element('end').hidden = true;
    const rate = deterministic ? 0 : startAudio();
    if (rate > 0) {
      // A context that never runs (no sound device the browser will use) must not hold
      // the tunes up: the show then plays silently, its music ticks from the clock.
      const samples = audio.samples;
      setTimeout(() => {
        if (phase === 'running' && audio.samples === samples && hiddenSince === null) Module._web_sound_lost();
      }, 1500);
    }
    requestAnimationFrame(onFrame);
    Module.ccall('web_run', 'number', ['number', 'number', 'number'], [deterministic ? 1 : 0, speed, rate], {
      async: true,
    }).then(finish, (error) => {
      errorText += String(error) + '\n';
      finish(1);
    });
  }

  function finish(exitStatus) {
    status = exitStatus;
    phase = 'ended';
    stopAudio();
    draw();
    let text = finalText + errorText;
    if (exitStatus !== 0) text += 'exit status ' + exitStatus + '\n';
    element('text').textContent = text;
    document.body.classList.remove('running');
    document.body.classList.add('ended');
    element('end').hidden = false;
    layout();
  }

  // --- keys, taps, fullscreen, visibility ------------------------------------------
  function toggleFullscreen() {
    const current = document.fullscreenElement || document.webkitFullscreenElement;
    const call = current
      ? document.exitFullscreen || document.webkitExitFullscreen
      : stage.requestFullscreen || stage.webkitRequestFullscreen;
    if (!call) return;
    const result = call.call(current ? document : stage);
    if (result && result.catch) result.catch(() => {});
  }

  function modifierBits(event) {
    return (
      (event.shiftKey ? 1 : 0) |
      (event.ctrlKey ? 2 : 0) |
      (event.altKey ? 4 : 0) |
      (event.getModifierState && event.getModifierState('CapsLock') ? 8 : 0) |
      (event.getModifierState && event.getModifierState('NumLock') ? 16 : 0)
    );
  }

  const modifierCodes = new Set([
    'ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight',
  ]);

  function onKeyDown(event) {
    // The page's own keys: they toggle fullscreen once per press and never reach the show.
    if (event.code === 'F11' || (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter'))) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    // The scene list keeps its own keys (arrows, Enter) while it has the focus.
    if (event.target === sceneList) return;
    if (phase === 'start') {
      // The key that starts the show does not reach it.
      if (modifierCodes.has(event.code) || event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      start();
      return;
    }
    if (phase !== 'running' || deterministic) return;
    // The page's scene keys, as the window's: the show never sees them.
    if (event.code in sceneSteps && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      if (!event.repeat) jump(() => Module._web_scene_step(sceneSteps[event.code]));
      return;
    }
    const row = keyRows.has(event.code) ? keyRows.get(event.code) : -1;
    // The show's keys do nothing else on the page (space does not scroll); the
    // browser's own shortcuts with Ctrl or the system key stay its own.
    if (row >= 0 && !event.ctrlKey && !event.metaKey) event.preventDefault();
    sendKey(row, modifierBits(event));
  }

  function sendKey(row, bits) {
    ++keysSent;
    Module._web_key(row, bits);
  }

  function showTouchControls() {
    document.body.classList.add('touch');
  }

  function onPointerDown(event) {
    if (event.pointerType !== 'touch' && event.pointerType !== 'pen') return;
    showTouchControls();
    if (phase === 'running' && !deterministic) {
      // A tap is a key press: it cuts a pause and ends the star.
      event.preventDefault();
      sendKey(spaceRow, 0);
    }
  }

  function onVisibilityChange() {
    const running = phase === 'running' && audio && audio.node;
    if (document.hidden) {
      if (hiddenSince === null) hiddenSince = performance.now();
      if (running) quietly(audio.context.suspend());
    } else {
      if (hiddenSince !== null) hiddenTotal += performance.now() - hiddenSince;
      hiddenSince = null;
      if (running) quietly(audio.context.resume());
    }
  }

  // --- the test interface --------------------------------------------------------------
  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function capture(what) {
    const info = Module._web_capture() >> 2;
    if (!info) return null;
    const [mode, width, height, , pixels, palette] = HEAPU32.subarray(info, info + 6);
    draw();
    return {
      what,
      mode: mode === 0 ? 'graphics' : 'text',
      width,
      height,
      pixels: mode === 0 ? base64(HEAPU8.subarray(pixels, pixels + 320 * 200)) : null,
      palette: base64(HEAPU8.subarray(palette, palette + 768)),
      drawn: base64(new Uint8Array(sourceContext.getImageData(0, 0, width, height).data.buffer)),
      prescaled: {
        width: view.width,
        height: view.height,
        data: base64(new Uint8Array(viewContext.getImageData(0, 0, view.width, view.height).data.buffer)),
      },
    };
  }

  function checkpoint(kind, scenePointer, poll) {
    if (captures.size === 0) return;
    const what = kind === 0 ? UTF8ToString(scenePointer) : kind === 1 ? 'poll:' + poll : 'end';
    const waiting = captures.get(what);
    if (!waiting) return;
    captures.delete(what);
    const result = capture(what);
    waiting.forEach((resolve) => resolve(result));
  }

  window.vespera = {
    ready,
    deterministic,
    start,
    // The screen at a scene's end ('story_one'), a poll ('poll:50') or the end ('end'):
    // the show's indices and palette, the picture drawn (RGBA) and its pre-scale.
    capture: (what) =>
      new Promise((resolve) => {
        if (!captures.has(what)) captures.set(what, []);
        captures.get(what).push(resolve);
      }),
    state: () => ({
      phase,
      status,
      text: element('text').textContent,
      scriptError,
      startToFirstFrameMs: firstFrameAt !== null ? firstFrameAt - startedAt : null,
      keysSent,
      polls: Module._web_polls(),
      scene: sceneNames[Module._web_current_scene()],
      jumpMs,
      hiddenMs: hiddenTotal + (hiddenSince !== null ? performance.now() - hiddenSince : 0),
    }),
    audio: () =>
      audio && {
        state: audio.context.state,
        sampleRate: audio.context.sampleRate,
        currentTime: audio.context.currentTime,
        baseLatency: audio.context.baseLatency,
        outputLatency: audio.context.outputLatency,
        bufferSize: audioBufferSize,
        samples: audio.samples,
        playbackTime: audio.playbackTime,
        musicTicks: Module._web_music_ticks(),
      },
  };

  // --- loading ------------------------------------------------------------------------
  // Any static server: the wasm is fetched as bytes, whatever type the server gives it.
  Module.instantiateWasm = (imports, receive) => {
    fetch('vespera.wasm')
      .then((response) => {
        if (!response.ok) throw new Error('vespera.wasm: ' + response.status);
        return response.arrayBuffer();
      })
      .then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then((result) => receive(result.instance, result.module))
      .catch((error) => loadFailed(error));
    return {};
  };

  function loadFailed(error) {
    element('start-text').textContent = 'The show could not be loaded: ' + error;
  }

  Module.onRuntimeInitialized = () => {
    const count = Module._web_key_count();
    for (let row = 0; row < count; ++row) keyRows.set(UTF8ToString(Module._web_key_code(row)), row);
    spaceRow = keyRows.get('Space');
    escapeRow = keyRows.get('Escape');
    if (badSpeed) scriptError += 'speed=' + params.get('speed') + ': the pace is a factor above 0 (2 is twice as fast)\n';
    fillSceneList();
    if (startName !== null) {
      const index = sceneNames.indexOf(startName);
      if (index < 0) scriptError += 'start=' + startName + ': no such scene; one of ' + sceneNames.join(' ') + '\n';
      if (index >= 0) Module._web_set_start(index);
      sceneList.value = String(Math.max(index, 0));
    }
    if (deterministic) {
      for (const press of keyScript) {
        const why = Module.ccall('web_script_key', 'string', ['string'], [press]);
        if (why) scriptError += 'key=' + press + ': ' + why + '\n';
      }
    }
    phase = 'start';
    document.body.classList.add('ready');
    const touch = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
    if (touch) showTouchControls();
    element('start-text').textContent = scriptError
      ? scriptError
      : (touch ? 'tap' : 'click or press a key') + (deterministic ? ' to start the deterministic run' : ' to start');
    markReady();
    (window.requestIdleCallback || setTimeout)(addStartTimes);
  };

  window.addEventListener('keydown', onKeyDown, true);
  stage.addEventListener('pointerdown', onPointerDown);
  element('start').addEventListener('click', start);
  element('again').addEventListener('click', start);
  element('fullscreen').addEventListener('click', toggleFullscreen);
  for (const button of [element('fullscreen'), element('escape')]) {
    button.addEventListener('pointerdown', (event) => event.stopPropagation());
  }
  element('escape').addEventListener('click', () => {
    if (phase === 'running' && !deterministic) sendKey(escapeRow, 0);
  });
  document.addEventListener('visibilitychange', onVisibilityChange);
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  // Offline once visited: the service worker keeps the site's files.
  if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
    window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch(() => {}));
  }

  return {
    clock,
    sleep: (resume) => (wake = resume),
    picture: (rgba, width, height) => (picture = { rgba, width, height }),
    checkpoint,
    finalText: (text) => (finalText += text),
    errorText: (text) => (errorText += text),
  };
})();
