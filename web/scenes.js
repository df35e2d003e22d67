// The page's travel through the show: the scene list (the scenes' names for people and
// their start times), PageDown, PageUp and Home as the window has them, and the address
// and the page's title following the scene playing, so that a copied link opens at it.
'use strict';

// run: { phase(), deterministic, focusPicture() }, the run the scenes belong to.
function vesperaScenes(element, run) {
  const list = element('scenes');
  let names = [];
  let shown = -1; // the scene the address and the list name
  let pressedAt = null; // a scene key or the list, until the new scene's first frame
  let runsBefore = -1; // the runs begun before it
  let jumpMs = null;

  // Each scene as people count it, as the window's title has it ("9/11 lucky star"), and
  // the one the list shows for it: start, which nobody sees, is counted with the first.
  const title = (i) => UTF8ToString(Module._web_scene_label(i));
  const listed = (i) => Module._web_scene_number(i);

  // Once the runtime is there: the list, and ?start=NAME; why NAME is no scene, or ''.
  function learn(startName) {
    names = [];
    for (let i = 0; i < Module._web_scene_count(); ++i) names.push(UTF8ToString(Module._web_scene_name(i)));
    const counted = names.map((_, i) => i).filter((i) => listed(i) === i);
    list.replaceChildren(...counted.map((i) => new Option(title(i), String(i))));
    // The start times come from the whole show on the virtual pace, a few hundred
    // milliseconds of work: done once the list is about to be used, so that they hold up
    // neither the start screen nor the page's first seconds.
    for (const type of ['focus', 'pointerenter']) list.addEventListener(type, addStartTimes, { once: true });
    if (startName === null) return '';
    const index = names.indexOf(startName);
    // A long name is echoed shortened: the message's start stays in sight on a phone. Cut
    // and counted in characters, code points: a string's units would cut an emoji in half.
    const chars = Array.from(startName);
    const echo = chars.length > 40 ? chars.slice(0, 40).join('') + '\u2026 (' + chars.length + ' characters)' : startName;
    if (index < 0) return 'start=' + echo + ': no such scene; one of ' + names.join(' ') + '\n';
    Module._web_set_start(index);
    list.value = String(listed(index));
    return '';
  }

  let timed = false;
  function addStartTimes() {
    if (timed) return;
    timed = true;
    const at = Module._web_scene_starts() >> 3;
    const starts = HEAPF64.subarray(at, at + names.length);
    for (const option of list.options) {
      const seconds = Math.floor(starts[Number(option.value)]);
      option.text = title(Number(option.value)) + ' \u2014 ' + Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
    }
  }

  // Each frame: the address and the list name the scene playing (or, on the start
  // screen, the scene chosen to begin at).
  function follow(index = Module._web_current_scene()) {
    if (index === shown || index < 0 || index >= names.length) return;
    shown = index;
    list.value = String(listed(index));
    document.title = 'vespera \u2014 ' + title(index);
    const url = new URL(location.href);
    if (index === 0) {
      url.searchParams.delete('start');
    } else {
      url.searchParams.set('start', names[index]);
    }
    history.replaceState(history.state, '', url);
  }

  // A frame was drawn: the first of a jump's new run ends its measurement.
  function drawn() {
    if (pressedAt === null || Module._web_runs_begun() === runsBefore) return;
    jumpMs = performance.now() - pressedAt;
    pressedAt = null;
  }

  function jump(request) {
    pressedAt = performance.now();
    runsBefore = Module._web_runs_begun();
    jumpMs = null;
    request();
  }

  // A scene key went to the show's program (input.js), which takes it at the show's
  // next step: the time to the new scene's first frame is measured from here.
  const jumped = () => jump(() => {});

  list.addEventListener('change', () => {
    const index = Number(list.value);
    if (run.phase() === 'running') {
      if (!run.deterministic) jump(() => Module._web_go_to_scene(index));
      run.focusPicture(); // the show's keys are the show's again
    } else {
      Module._web_set_start(index);
      follow(index);
    }
  });

  // The run is over: the final screen has the page's own title.
  function ended() {
    shown = -1;
    document.title = 'vespera \u2014 the end';
  }

  return {
    learn,
    follow: () => follow(),
    ended,
    drawn,
    jumped,
    scene: () => names[Module._web_current_scene()],
    jumpMs: () => jumpMs,
  };
}
