// The service worker: keeps the site's files, so that the show plays offline once
// visited. The cache's name changes with the files (the build writes it in).
const cache_name = 'vespera-@SITE_VERSION@';
const files = ['./', 'index.html', 'vespera.js', 'vespera.wasm', 'icon.svg', 'manifest.webmanifest', 'virtual.js',
               'speaker.js'];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(cache_name)
      .then((cache) => cache.addAll(files))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== cache_name).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  // The page's parameters choose its mode, not its files.
  event.respondWith(caches.match(event.request, { ignoreSearch: true }).then((hit) => hit || fetch(event.request)));
});
