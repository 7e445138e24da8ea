// SPDX-License-Identifier: MIT
// Isolates the page from other origins on a host that cannot send headers
// (GitHub Pages, a CDN, any static server): the benchmark's clock thread
// shares the module's memory, which a browser allows only to a page served
// with the two headers below. This worker adds them to every response of
// the page's own origin; the page registers it and reloads once, as a page
// is only isolated by the response that loaded it. Browsers run service
// workers over HTTPS and from localhost only.
'use strict';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    const headers = new Headers(response.headers);
    headers.set('Cross-Origin-Opener-Policy', 'same-origin');
    headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
    return new Response(response.body, {
      status: response.status, statusText: response.statusText, headers,
    });
  }));
});
