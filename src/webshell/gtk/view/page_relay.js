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

  // The number of a call: the object writes it first ({"id":N,...}), so it is read from the
  // start of the text, however long the call is.
  function idOf(text) {
    var found = /^\{"id":(\d+)[,}]/.exec(text.slice(0, 32));
    return found ? Number(found[1]) : null;
  }

  // A post that failed (it threw, or the shell refused the message, or gave no answer) still
  // settles each call it carried, with the shell's reason when it gave one: a page that waits
  // for an answer (a save that tells the user when it could not be made) is never left waiting.
  function fail(sending, reason) {
    var why = reason !== null && typeof reason === 'object' && typeof reason.message === 'string' &&
        reason.message !== '' ? reason.message : 'the shell did not answer';
    var replies = [];
    for (var i = 0; i < sending.calls.length; i++) {
      var id = idOf(sending.calls[i]);
      if (id !== null) replies.push({id: id, ok: false, error: why});
    }
    tell(REPLY, JSON.stringify(replies));
  }

  // Whether the shell takes this document's calls at all. It decides by the document's origin
  // and window, which the document cannot change, so its first answer holds for good. Until it
  // has answered, a large batch does not leave the page: an empty post asks first, and the
  // batches made meanwhile wait behind it, in order. A page the shell refuses would otherwise
  // send hundreds of MB that the shell has to take in only to refuse them.
  var LARGE_TEXT = 1024 * 1024;
  var admitted = false;
  var refusal = null;  // why the shell refused this document, once it did
  var waiting = null;  // the batches behind the question, while it is asked

  function send(sending) {
    var posted;
    try {
      posted = shell.postMessage({href: sending.href, document: documentId, calls: sending.calls});
    } catch (x) {
      fail(sending, x);
      return;
    }
    posted.then(function (reply) {
      if (typeof reply !== 'string') {
        fail(sending, null);
        return;
      }
      admitted = true;
      tell(REPLY, reply);
    }, function (x) { fail(sending, x); });
  }

  function ask(href) {
    function answered(ok, reason) {
      var batches = waiting;
      waiting = null;
      if (ok) admitted = true;
      else refusal = reason;
      for (var i = 0; i < batches.length; i++) {
        if (ok) send(batches[i]);
        else fail(batches[i], reason);
      }
    }
    var posted;
    try {
      posted = shell.postMessage({href: href, document: documentId, calls: []});
    } catch (x) {
      answered(false, x);
      return;
    }
    posted.then(function (reply) { answered(typeof reply === 'string', null); },
                function (x) { answered(false, x); });
  }

  function post() {
    var sending = batch;
    batch = null;
    if (sending === null) return;
    if (refusal !== null) {
      fail(sending, refusal);
    } else if (waiting !== null) {
      waiting.push(sending);
    } else if (!admitted && sending.size > LARGE_TEXT) {
      waiting = [sending];
      ask(sending.href);
    } else {
      send(sending);
    }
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

  // The shell's call runs as though the user had acted, and the page's listeners would carry
  // that on to what they do (a move to another site would look like the user's to the shell's
  // navigation policy). So the events reach the page one task later, through a message port,
  // which carries no user action, in the order they came.
  var arrived = [];
  var hop = new MessageChannel();
  hop.port1.onmessage = function () {
    tell(EVENT, arrived.shift());
  };

  // The shell checked the payloads and the ids and built the JSON array of the events; events
  // meant for an earlier document of this view stop here.
  Object.defineProperty(globalThis, '@DELIVER@', {
    value: function (doc, events) {
      if (doc !== documentId || typeof events !== 'string') return false;
      arrived.push(events);
      hop.port2.postMessage(null);
      return true;
    }
  });
})();
