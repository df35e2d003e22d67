// The page's drawing: the show's newest picture onto the canvas, sharp and at 4:3.
'use strict';

// Sharp bilinear: the screen at its own size (source), nearest to an integer multiple
// on the view's canvas, which the page then scales smoothly to the 4:3 rectangle (the
// browser's compositor does that last step, off the main thread).
function vesperaDrawing(stage, view) {
  const viewContext = view.getContext('2d', { alpha: false });
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d');
  let picture = null; // the newest picture, not yet drawn
  let drawnOnce = false;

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

  // Draws the newest picture, if one came since; true when it did.
  function draw() {
    const p = picture;
    if (!p) return false;
    picture = null;
    if (source.width !== p.width || source.height !== p.height) {
      source.width = p.width;
      source.height = p.height;
    }
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, p.rgba, p.width * p.height * 4);
    sourceContext.putImageData(new ImageData(bytes, p.width, p.height), 0, 0);
    drawnOnce = true;
    layout();
    return true;
  }

  return {
    layout,
    draw,
    picture: (rgba, width, height) => (picture = { rgba, width, height }),
    // What was drawn, RGBA: the screen at its own size and its pre-scale.
    drawn: (width, height) => sourceContext.getImageData(0, 0, width, height).data,
    prescaled: () => ({
      width: view.width,
      height: view.height,
      data: viewContext.getImageData(0, 0, view.width, view.height).data,
    }),
  };
}
