// The page around the show: the start screen, the run's life from start to end, the
// show's clock, which stands still while the page is hidden, the show's text for a screen
// reader, and the loading. It runs ahead of the WebAssembly runtime (emscripten's
// --pre-js, after drawing.js, sound.js, volume.js, input.js and scenes.js); library.js
// hands the show's imports to it. The deterministic mode's test interface is virtual.js,
// loaded only with ?virtual.
'use strict';

var vesperaPage = (function () {
  const params = new URLSearchParams(location.search);
  // ?virtual: the virtual pace, keys from &key=WHEN=KEY as vespera-render's --key.
  const deterministic = params.has('virtual');
  const speedText = params.get('speed'); // checked, as --speed, by the show's own code
  const keyScript = params.getAll('key');
  // ?start=SCENE: the show begins at that scene's start (as vespera-render --start).
  const startName = params.get('start');

  const element = (id) => document.getElementById(id);
  const stage = element('stage');
  const picture = element('screen');
  const focusPicture = () => picture.focus({ preventScroll: true });
  const drawing = vesperaDrawing(stage, picture);
  const sound = vesperaSound();
  vesperaVolume(element, sound);
  const scenes = vesperaScenes(element, { phase: () => phase, deterministic, focusPicture });
  const input = vesperaInput(stage, element, { phase: () => phase, deterministic, start }, scenes);
  // What the show writes on its screens, each line once it is complete (from the screen's
  // cells), for a screen reader: a polite live region, emptied at each start.
  const said = element('said');
  const say = (line) => said.append(Object.assign(document.createElement('p'), { textContent: line }));

  let phase = 'loading'; // loading, start, running, ended
  let wake = null; // resumes the show, which waits for the next frame
  let hiddenSince = null;
  let hiddenTotal = 0;
  const text = { final: '', error: '' };
  let status = null;
  let scriptError = '';
  let startedAt = null;
  let firstFrameAt = null;
  let checkpoint = null; // the test interface's, with ?virtual

  function clock() {
    const now = performance.now();
    return now - hiddenTotal - (hiddenSince !== null ? now - hiddenSince : 0);
  }

  function draw() {
    if (!drawing.draw()) return;
    if (startedAt !== null && firstFrameAt === null) {
      firstFrameAt = performance.now();
      // The sound's start may take a while: once the first frame is seen.
      setTimeout(sound.begin);
    }
    scenes.drawn();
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
    scenes.follow();
  }

  // event: the click or key press that starts the show, which the first frame is timed from.
  function start(event) {
    if (phase !== 'start' && phase !== 'ended') return;
    if (scriptError) return;
    phase = 'running';
    startedAt = event && event.timeStamp > 0 ? event.timeStamp : performance.now();
    firstFrameAt = null;
    text.final = '';
    text.error = '';
    status = null;
    document.body.classList.remove('ended');
    document.body.classList.add('running');
    element('start').hidden = true;
    element('end').hidden = true;
    said.replaceChildren();
    // The keys are the show's while the picture has the focus.
    picture.tabIndex = 0;
    focusPicture();
    const rate = deterministic ? 0 : sound.start();
    if (rate > 0) {
      // A context that never runs (no sound device the browser will use) must not hold
      // the tunes up: the show then plays silently, its music ticks from the clock.
      // (The speaker is handed its first samples before it plays any: what counts is played.)
      setTimeout(() => {
        if (phase === 'running' && sound.played() === 0 && hiddenSince === null) Module._web_sound_lost();
      }, 1500);
    }
    requestAnimationFrame(onFrame);
    Module.ccall('web_run', 'number', ['number', 'number'], [deterministic ? 1 : 0, rate], {
      async: true,
    }).then(finish, (error) => {
      text.error += String(error) + '\n';
      finish(1);
    });
  }

  function finish(exitStatus) {
    status = exitStatus;
    phase = 'ended';
    sound.stop();
    draw();
    let plain = text.error;
    if (exitStatus !== 0) plain += 'exit status ' + exitStatus + '\n';
    // The copy of the final text, light on black (the picture keeps the show's colours).
    element('text').textContent = text.final.replace(/\x1b\[[0-9;]*m/g, '') + plain;
    document.body.classList.remove('running');
    document.body.classList.add('ended');
    element('end').hidden = false;
    picture.tabIndex = -1;
    scenes.ended();
    drawing.layout();
    element('again').focus();
  }

  function onVisibilityChange() {
    const running = phase === 'running';
    if (document.hidden) {
      if (hiddenSince === null) hiddenSince = performance.now();
      if (running) sound.pause();
    } else {
      if (hiddenSince !== null) hiddenTotal += performance.now() - hiddenSince;
      hiddenSince = null;
      if (running) sound.resume();
    }
  }

  // What the page's tests and measurements read, in either mode.
  window.vespera = {
    deterministic,
    state: () => ({
      phase,
      status,
      text: element('text').textContent,
      scriptError,
      startToFirstFrameMs: firstFrameAt !== null ? firstFrameAt - startedAt : null,
      keysSent: input.keysSent(),
      polls: Module._web_polls(),
      scene: scenes.scene(),
      jumpMs: scenes.jumpMs(),
      hiddenMs: hiddenTotal + (hiddenSince !== null ? performance.now() - hiddenSince : 0),
    }),
    audio: sound.state,
  };

  // --- loading ------------------------------------------------------------------------
  // As index.html says it when vespera.js itself fails.
  function loadFailed(error) {
    element('start-text').textContent = 'The show could not be loaded: ' + (error.message || error);
  }

  // Any static server: the wasm is fetched as bytes, whatever type the server gives it.
  Module.instantiateWasm = (imports, receive) => {
    fetch('vespera.wasm')
      .then((response) => {
        if (!response.ok) throw new Error('vespera.wasm: ' + response.status);
        return response.arrayBuffer();
      })
      .then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then((result) => receive(result.instance, result.module))
      .catch(loadFailed);
    return {};
  };

  // The test interface, with ?virtual; it hands back the show's checkpoints' handler.
  const tests = deterministic
    ? new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'virtual.js';
        script.onload = () =>
          window.vesperaVirtual
            ? resolve(window.vesperaVirtual({ start, draw, drawing }))
            : reject(new Error('virtual.js is incomplete'));
        script.onerror = () => reject(new Error('virtual.js did not load'));
        document.head.appendChild(script);
      })
    : Promise.resolve(null);

  const runtime = new Promise((resolve) => (Module.onRuntimeInitialized = resolve));
  const begun = Promise.all([runtime, tests]).then(([, handler]) => {
    // A vespera.js cut short between its statements may still start the runtime; index.html
    // has said that the show could not be loaded, and it stays so.
    if (!vesperaPage.whole) throw new Error('vespera.js is incomplete');
    checkpoint = handler;
    input.learnKeys();
    // The parameter's bytes as they are (a %00 included); the answer is why it is refused.
    const check = (name, text) => {
      const bytes = new TextEncoder().encode(text);
      const why = Module.ccall(name, 'string', ['array', 'number'], [bytes, bytes.length]);
      if (why) scriptError += why + '\n';
    };
    if (speedText !== null) check('web_set_speed', speedText);
    if (deterministic) for (const press of keyScript) check('web_script_key', press);
    // Real time takes the keyboard's keys; a scripted one would do nothing, unsaid.
    else if (keyScript.length > 0) scriptError += 'key has no effect in this run: it presses keys only with virtual (the deterministic run)\n';
    scriptError += scenes.learn(startName);
    phase = 'start';
    document.body.classList.add('ready');
    if (!scriptError) element('play').disabled = false;
    const touch = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
    if (touch) input.showTouchControls();
    element('start-text').textContent = scriptError
      ? scriptError
      : (touch ? 'tap' : 'click or press a key') + (deterministic ? ' to start the deterministic run' : ' to start');
  });
  begun.catch(loadFailed);
  window.vespera.ready = begun;

  element('start').addEventListener('click', start);
  element('play').addEventListener('click', (event) => {
    event.stopPropagation();
    start(event);
  });
  element('again').addEventListener('click', start);
  document.addEventListener('visibilitychange', onVisibilityChange);
  window.addEventListener('resize', drawing.layout);
  document.addEventListener('fullscreenchange', drawing.layout);

  // Offline once visited: the service worker keeps the site's files.
  if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
    window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch(() => {}));
  }

  return {
    clock,
    sleep: (resume) => (wake = resume),
    picture: drawing.picture,
    checkpoint: (kind, scenePointer, poll) => checkpoint && checkpoint(kind, scenePointer, poll),
    finalText: (more) => (text.final += more),
    said: say,
    errorText: (more) => (text.error += more),
  };
})();
