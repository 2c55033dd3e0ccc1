// Runs in the page (hand it to page.evaluate): counts the requests in flight
// and keeps their addresses in window.__benchXhr, through the page's own
// XMLHttpRequest, which axios uses. Installed once per page.
export function countRequests() {
  if (window.__benchXhr) return;
  const state = (window.__benchXhr = { inflight: 0, urls: [] });
  const open = XMLHttpRequest.prototype.open;
  const send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    this.__bench = { method, url: String(url) };
    return open.call(this, method, url, ...rest);
  };
  XMLHttpRequest.prototype.send = function (...args) {
    state.inflight += 1;
    state.urls.push(this.__bench);
    this.addEventListener('loadend', () => (state.inflight -= 1), { once: true });
    return send.apply(this, args);
  };
}
