// The page's way to the host, injected at document start into the top frame
// of window `main`. The secret stays in this closure: frames and pages that
// never see it cannot have their messages accepted.
(function () {
  'use strict';
  if (window.top !== window || window.__VASK_BRIDGE__) return;
  var here = location.protocol + '//' + location.host;
  if (OWN_ORIGINS.indexOf(here) < 0) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vask;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var secret = NONCE;
  var listeners = new Map();
  var nextId = 1;

  function refuseUnsendable(key, value) {
    if (typeof value === 'function' || typeof value === 'symbol') {
      throw new TypeError('a ' + typeof value + ' cannot be sent');
    }
    return value;
  }

  // Well-formed JSON text escapes a lone surrogate, which no decoder takes:
  // it becomes U+FFFD. An even run of backslashes is text, not an escape.
  var loneSurrogate = /(\\+)u[dD][89a-fA-F][0-9a-fA-F]{2}/g;
  function wellFormed(text) {
    if (text.indexOf('\\u') < 0) return text;
    return text.replace(loneSurrogate, function (match, slashes) {
      return slashes.length % 2 ? slashes.slice(1) + '\\ufffd' : match;
    });
  }

  function invoke(cmd, args) {
    // Raw bytes are reported as such; the host refuses them where it needs named arguments.
    var bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    var message = { nonce: secret, cmd: String(cmd), args: bytes || args === undefined ? {} : args, bytes: bytes };
    var sent;
    try {
      // One text travels faster than an object graph, and the host decodes
      // it with its own limits. What cannot be sent fails here, at once.
      sent = post(wellFormed(JSON.stringify(message, refuseUnsendable)));
    } catch (e) {
      return Promise.reject('cannot send ' + String(cmd) + ': ' + String(e && e.message ? e.message : e));
    }
    // Answers travel as JSON text, which keeps the order of record fields.
    return Promise.resolve(sent).then(
      function (text) {
        return text === undefined ? undefined : JSON.parse(text);
      },
      function (e) {
        throw e && typeof e === 'object' && 'message' in e ? e.message : e;
      },
    );
  }

  function listen(event, fn) {
    var id = nextId++;
    var name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, fn);
    return invoke('plugin:event|listen', { event: name, handler: id }).then(function () {
      return id;
    });
  }

  function unlisten(event, id) {
    var name = String(event);
    var set = listeners.get(name);
    if (set) set.delete(id);
    return invoke('plugin:event|unlisten', { event: name, eventId: id }).then(function () {});
  }

  // Called by the host with the event's name and its payload as JSON text.
  function emit(name, payloadJson) {
    var set = listeners.get(name);
    if (!set) return;
    var payload = JSON.parse(payloadJson);
    set.forEach(function (fn, id) {
      try {
        fn({ event: name, payload: payload, id: id });
      } catch (e) {
        console.error('[bridge] listener of ' + name + ' failed', e);
      }
    });
  }

  var bridge = Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten });
  Object.defineProperty(window, '__VASK_BRIDGE__', { value: bridge });
  Object.defineProperty(window, '__VASK__', {
    value: Object.freeze({
      core: Object.freeze({ invoke: invoke }),
      event: Object.freeze({ listen: listen, unlisten: unlisten }),
    }),
  });
  Object.defineProperty(window, '__vaskEmit', { value: emit });
})();
