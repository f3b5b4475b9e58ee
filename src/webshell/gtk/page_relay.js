// The relay of the page channel: a user script in a private script world, top frame only, at
// document start. It alone can post to the shell, and it stamps each call with the address of
// the document it runs in and a random name for that document; neither comes from the page.
// The shell fills in @HANDLER@, @DELIVER@ and the DOM event types at start-up.
(function () {
  'use strict';
  var CALL = '@CALL@', REPLY = '@REPLY@', EVENT = '@EVENT@';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var shell = handlers && handlers['@HANDLER@'];
  if (!shell) return;
  var bytes = new Uint32Array(4);
  crypto.getRandomValues(bytes);
  var documentId = Array.prototype.join.call(bytes, '-');

  // Calls made in one task go to the shell in one message, after the task (a microtask), so a
  // burst costs one trip each way rather than one per call. A batch holds calls from one address
  // only: a call made after history.pushState starts a new one, so each call is still stamped
  // with the address its document had when it was made. Large payloads go in batches of their own.
  var BATCH_TEXT = 8 * 1024 * 1024;
  var batch = null;

  function tell(type, text) {
    document.dispatchEvent(new CustomEvent(type, {detail: text}));
  }

  function post() {
    var sending = batch;
    batch = null;
    if (sending === null) return;
    shell.postMessage({href: sending.href, document: documentId, calls: sending.calls}).then(
      function (reply) { if (typeof reply === 'string') tell(REPLY, reply); },
      function () {});
  }

  document.addEventListener(CALL, function (e) {
    var text = e.detail;
    if (typeof text !== 'string') return;
    var href = location.href;
    if (batch !== null && (batch.href !== href || batch.size + text.length > BATCH_TEXT)) post();
    if (batch === null) {
      batch = {href: href, calls: [], size: 0};
      queueMicrotask(post);
    }
    batch.calls.push(text);
    batch.size += text.length;
  }, true);

  // The shell checked the payloads and the ids and built the JSON array of the events; events
  // meant for an earlier document of this view stop here.
  Object.defineProperty(globalThis, '@DELIVER@', {
    value: function (doc, events) {
      if (doc !== documentId || typeof events !== 'string') return false;
      tell(EVENT, events);
      return true;
    }
  });
})();
