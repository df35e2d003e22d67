// The page's input: keys and taps to the show, as the PC's keyboard, and the page's own
// keys and buttons (fullscreen, the touch screen's Escape). Keys reach the show while the
// picture has the focus (it takes it at the start and by a click); Tab and Shift+Tab move
// the focus through the page's controls as on any page, and each control keeps its keys.
'use strict';

// run: { phase(), deterministic, start() }, the run the keys go to; scenes: the scene
// list and keys (scenes.js).
function vesperaInput(stage, element, run, scenes) {
  const keyRows = new Map(); // KeyboardEvent.code -> the show's key row
  let spaceRow = -1;
  let escapeRow = -1;
  let keysSent = 0;

  // The show's keys, once its runtime is there.
  function learnKeys() {
    const count = Module._web_key_count();
    for (let row = 0; row < count; ++row) keyRows.set(UTF8ToString(Module._web_key_code(row)), row);
    spaceRow = keyRows.get('Space');
    escapeRow = keyRows.get('Escape');
  }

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
      (event.getModifierState && event.getModifierState('NumLock') ? 16 : 0) |
      (event.repeat ? 32 : 0)
    );
  }

  const modifierCodes = new Set([
    'ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight',
  ]);

  // Real key presses and taps reach the show only in real time; the deterministic run
  // takes its keys from the address.
  const live = () => run.phase() === 'running' && !run.deterministic;
  const picture = element('screen');
  const play = element('play');
  // A control of the page (the scene list, a button, the volume) with the focus keeps
  // its keys; the picture, the start button and the page itself hand them on.
  const control = (target) =>
    target !== play && target instanceof Element && target.matches('select, button, input');

  function onKeyDown(event) {
    // The page's own keys: they toggle fullscreen once per press and never reach the show.
    if (event.code === 'F11' || (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter'))) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    // Tab moves the focus, never the show (on the PC it cut a pause as any key did).
    if (event.code === 'Tab' || control(event.target)) return;
    if (run.phase() === 'start') {
      // The key that starts the show does not reach it.
      if (modifierCodes.has(event.code) || event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      run.start(event);
      return;
    }
    if (!live()) return;
    const row = keyRows.has(event.code) ? keyRows.get(event.code) : -1;
    // The show's keys do nothing else on the page (space does not scroll); the
    // browser's own shortcuts with Ctrl or the system key stay its own.
    if (row >= 0 && !event.ctrlKey && !event.metaKey) event.preventDefault();
    sendKey(row, modifierBits(event));
  }

  // The show's program tells the show's keys from the viewer's, as the window does: the
  // scene keys (PageDown, PageUp, Home) and Pause never reach the show.
  const keyWas = { show: 0, scene: 1, pause: 2 };
  function sendKey(row, bits) {
    const was = Module._web_key(row, bits);
    if (was === keyWas.show) ++keysSent;
    if (was === keyWas.scene) scenes.jumped();
  }

  const showTouchControls = () => document.body.classList.add('touch');
  const focusPicture = () => picture.focus({ preventScroll: true });

  function onPointerDown(event) {
    if (event.pointerType !== 'touch' && event.pointerType !== 'pen') return;
    showTouchControls();
    if (live()) {
      // A tap is a key press: it cuts a pause and ends the star.
      event.preventDefault();
      sendKey(spaceRow, 0);
    }
  }

  window.addEventListener('keydown', onKeyDown, true);
  stage.addEventListener('pointerdown', onPointerDown);
  element('fullscreen').addEventListener('click', toggleFullscreen);
  // The controls' taps and clicks are not the show's key presses, nor the start screen's;
  // once a pointer has used one during the show, the keys are the show's again.
  for (const id of ['fullscreen', 'escape', 'mute', 'volume', 'scenes']) {
    const target = element(id);
    for (const type of ['pointerdown', 'click']) target.addEventListener(type, (event) => event.stopPropagation());
    if (id !== 'scenes') {
      target.addEventListener('pointerup', () => run.phase() === 'running' && focusPicture());
    }
  }
  element('escape').addEventListener('click', () => {
    if (live()) sendKey(escapeRow, 0);
  });

  return {
    learnKeys,
    showTouchControls,
    focusPicture,
    keysSent: () => keysSent,
  };
}
