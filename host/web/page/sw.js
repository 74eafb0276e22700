// Keeps the page's files, so that a page opened once opens again without a
// network. Each request goes to the network first (a new version is seen at
// once) and falls back to the copy kept from the last answer.
'use strict';
const CACHE = 'tonvala-page';
const FILES = ['./', 'index.html', 'page.css', 'page.js', 'tonvala.js', 'tonvala.wasm',
  'tonvala-s.js', 'tonvala-s.wasm', 'demo.mod', 'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  }, () => caches.match(request, { ignoreSearch: true })));
});
