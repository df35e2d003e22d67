// The deterministic mode's test interface (window.vespera.capture and start), loaded by
// the page only with ?virtual: the screen at a scene's end, a poll or the end, as the
// show holds it and as the page drew it, for the tests that compare it with the native
// renderer's stills.
'use strict';

// page: { start(), draw(), drawing }; returns the handler of the show's checkpoints.
window.vesperaVirtual = function (page) {
  const captures = new Map(); // 'scene name' | 'poll:N' | 'end' -> resolvers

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
    page.draw();
    const prescaled = page.drawing.prescaled();
    return {
      what,
      mode: mode === 0 ? 'graphics' : 'text',
      width,
      height,
      pixels: mode === 0 ? base64(HEAPU8.subarray(pixels, pixels + 320 * 200)) : null,
      palette: base64(HEAPU8.subarray(palette, palette + 768)),
      drawn: base64(new Uint8Array(page.drawing.drawn(width, height).buffer)),
      prescaled: {
        width: prescaled.width,
        height: prescaled.height,
        data: base64(new Uint8Array(prescaled.data.buffer)),
      },
    };
  }

  window.vespera.start = page.start;
  // The screen at a scene's end ('story_one'), a poll ('poll:50') or the end ('end'):
  // the show's indices and palette, the picture drawn (RGBA) and its pre-scale.
  window.vespera.capture = (what) =>
    new Promise((resolve) => {
      if (!captures.has(what)) captures.set(what, []);
      captures.get(what).push(resolve);
    });

  return (kind, scenePointer, poll) => {
    if (captures.size === 0) return;
    const what = kind === 0 ? UTF8ToString(scenePointer) : kind === 1 ? 'poll:' + poll : 'end';
    const waiting = captures.get(what);
    if (!waiting) return;
    captures.delete(what);
    const result = capture(what);
    waiting.forEach((resolve) => resolve(result));
  };
};
