// The page's sound controls: a mute button and a volume slider, remembered for the next
// visit (where the browser keeps the site's storage).
'use strict';

// sound: the page's sound (sound.js), which takes the level.
function vesperaVolume(element, sound) {
  const mute = element('mute');
  const slider = element('volume');
  const stored = { volume: 'vespera-volume', muted: 'vespera-muted' };

  // Storage may be refused (a private window, a file opened from disk): the controls
  // then work for the visit.
  function recall(key) {
    try {
      return localStorage.getItem(key);
    } catch {
      return null;
    }
  }
  function keep(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch {
      // as above
    }
  }

  function apply() {
    const muted = mute.getAttribute('aria-pressed') === 'true';
    sound.setLevel(muted ? 0 : Number(slider.value) / 100);
  }

  const volume = Number(recall(stored.volume));
  if (recall(stored.volume) !== null && volume >= 0 && volume <= 100) slider.value = String(volume);
  mute.setAttribute('aria-pressed', String(recall(stored.muted) === 'true'));
  apply();

  mute.addEventListener('click', () => {
    const muted = mute.getAttribute('aria-pressed') !== 'true';
    mute.setAttribute('aria-pressed', String(muted));
    keep(stored.muted, String(muted));
    apply();
  });
  // A new volume is heard: it ends a mute.
  slider.addEventListener('input', () => {
    keep(stored.volume, slider.value);
    mute.setAttribute('aria-pressed', 'false');
    keep(stored.muted, 'false');
    apply();
  });
}
