/*
 * Holds the page channel's two JavaScript halves as templates and fills in the names they share. A
 * page's call becomes JSON text in a DOM event; the relay, in its private world, hears it on the
 * same document, gathers the calls of one task and posts them to the script message handler.
 * Replies and events travel back as DOM events, where the page half pairs a reply with its promise
 * by call id and an event with its handlers by listener id. The worlds share the DOM but not their
 * globals, so both scripts must come from one make_page_channel_scripts() call, with the same
 * event types.
 */
#include "webshell/gtk/page_channel_scripts.hpp"

#include <random>
#include <string_view>

namespace webshell::gtk {
namespace {

// Main world. Everything the object relies on is taken at document start, before any page
// script runs, so a page that later replaces globals or prototypes changes nothing here.
// The object is frozen and its global is neither writable nor configurable.
constexpr std::string_view kInterfaceScript = R"js((function () {
  'use strict';
  var CALL = '@CALL@', REPLY = '@REPLY@', EVENT = '@EVENT@';
  var doc = document;
  var apply = Reflect.apply;
  var dispatchEvent = EventTarget.prototype.dispatchEvent;
  var addEventListener = EventTarget.prototype.addEventListener;
  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  var NewCustomEvent = CustomEvent;
  var NewPromise = Promise;
  var then = Promise.prototype.then;
  var NewError = Error;
  var NewTypeError = TypeError;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var isArray = Array.isArray;
  var later = setTimeout;
  var pending = {__proto__: null};
  var handlers = {__proto__: null};
  var nextCall = 1;

  function detail(e) {
    try { return parse(apply(detailOf, e, [])); } catch (x) { return null; }
  }

  // Objects without a prototype, so that nothing a page adds to Object.prototype (toJSON,
  // setters) reaches a call. The payload goes inside the call, so that the text is made in one
  // piece: a large one (an export's base64) is never copied again to join it to the call.
  function request(op, makeArgs, payload) {
    return new NewPromise(function (resolve, reject) {
      var id = nextCall++;
      var call = {__proto__: null, id: id, op: op, args: makeArgs()};
      // boxed: {value: the page's payload}. One that JSON.stringify leaves out (undefined, a
      // function) arrives as null.
      if (payload !== undefined) call.payload = payload.value;
      var text = stringify(call);
      pending[id] = {__proto__: null, resolve: resolve, reject: reject};
      apply(dispatchEvent, doc, [new NewCustomEvent(CALL, {__proto__: null, detail: text})]);
    });
  }

  function noArgs() { return {__proto__: null}; }

  function targetOf(target) {
    if (typeof target === 'string') return {__proto__: null, kind: 'window', label: target};
    if (target !== null && typeof target === 'object') {
      if (target.kind === 'app') return {__proto__: null, kind: 'app'};
      if (target.kind === 'window') return {__proto__: null, kind: 'window', label: target.label};
    }
    return null;
  }

  function settle(reply) {
    if (reply === null || typeof reply !== 'object' || typeof reply.id !== 'number') return;
    var entry = pending[reply.id];
    if (!entry) return;
    delete pending[reply.id];
    if (reply.ok === true) {
      entry.resolve(reply.value);
    } else {
      entry.reject(new NewError(typeof reply.error === 'string' ? reply.error : 'refused'));
    }
  }

  // The answers to the calls the relay posted together, in the order of the calls.
  apply(addEventListener, doc, [REPLY, function (e) {
    var replies = detail(e);
    if (!isArray(replies)) return;
    for (var r = 0; r < replies.length; r++) settle(replies[r]);
  }, true]);

  function hand(message) {
    if (message === null || typeof message !== 'object' || !isArray(message.ids)) return;
    var ids = message.ids;
    for (var i = 0; i < ids.length; i++) {
      // Looked up for each event: a handler may stop a listener that later events name.
      var entry = handlers[ids[i]];
      if (!entry || entry.event !== message.event) continue;
      try {
        entry.handler({event: message.event, id: ids[i], payload: message.payload});
      } catch (x) {
        later(function () { throw x; }, 0);
      }
    }
  }

  // Events delivered together, in the order they were sent.
  apply(addEventListener, doc, [EVENT, function (e) {
    var messages = detail(e);
    if (!isArray(messages)) return;
    for (var m = 0; m < messages.length; m++) hand(messages[m]);
  }, true]);

  function emit(event, payload) {
    return request('event.emit', function () {
      return {__proto__: null, event: event};
    }, {value: payload});
  }

  function emitTo(target, event, payload) {
    return request('event.emitTo', function () {
      return {__proto__: null, target: targetOf(target), event: event};
    }, {value: payload});
  }

  function unlisten(event, id) {
    return request('event.unlisten', function () {
      return {__proto__: null, event: event, listener: id};
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') {
      return new NewPromise(function (resolve, reject) {
        reject(new NewTypeError('listen needs a handler function'));
      });
    }
    var asked = request('event.listen', function () { return {__proto__: null, event: event}; });
    return apply(then, asked, [function (id) {
      handlers[id] = {__proto__: null, event: event, handler: handler};
      return function () {
        delete handlers[id];
        return unlisten(event, id);
      };
    }]);
  }

  function stop(event, id) {
    if (typeof id === 'number') delete handlers[id];
    return unlisten(event, id);
  }

  defineProperty(window, '@GLOBAL@', {
    value: freeze({
      event: freeze({emit: emit, emitTo: emitTo, listen: listen, unlisten: stop}),
      app: freeze({
        getName: function () { return request('app.getName', noArgs); },
        getVersion: function () { return request('app.getVersion', noArgs); }
      }),
      window: freeze({
        setTitle: function (title) {
          return request('window.setTitle', function () { return {__proto__: null, title: title}; });
        }
      }),
      webview: freeze({
        setZoom: function (factor) {
          return request('webview.setZoom', function () { return {__proto__: null, factor: factor}; });
        }
      })
    }),
    writable: false,
    enumerable: false,
    configurable: false
  });
})();
)js";

// Private world. It alone can post to the shell, and it stamps each call with the address of
// the document it runs in and a random name for that document; neither comes from the page.
constexpr std::string_view kRelayScript = R"js((function () {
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
  Object.defineProperty(globalThis, '__dorvanRelayDeliver', {
    value: function (doc, events) {
      if (doc !== documentId || typeof events !== 'string') return false;
      tell(EVENT, events);
      return true;
    }
  });
})();
)js";

// The body of a function, not a whole script, so it can return the relay's answer: false when doc
// names another document than the one now loaded, or when events is not a string. The function
// name is written out here and in the relay script, and fill() touches neither, so a rename must
// change both.
constexpr std::string_view kDeliverBody = "return __dorvanRelayDeliver(doc, events);";

// Builds a name part of 32 hex digits from four draws of the system's random source, eight digits
// a draw. Hex digits need no escaping, neither inside the scripts' quoted strings nor in a world
// name.
std::string random_token() {
    std::random_device device;
    std::string out;
    constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        // Drawn once for each group of eight digits; drawing inside the inner loop would use a
        // whole word for every digit.
        const auto word = device();
        // Takes four bits at a time from the low end, so the digits come out reversed: 0x1234abcd
        // is appended as "dcba4321". The order does not matter, as nothing reads the number back.
        // The mask keeps the index within 0 to 15, short of the array's closing null.
        for (int shift = 0; shift < 32; shift += 4) out += kHex[(word >> shift) & 0xf];
    }
    return out;
}

// Returns a copy of text with every key replaced by value; a text without the key comes back
// unchanged. The key must not be empty, since an empty one is found at every position and the loop
// would not end.
std::string fill(std::string_view text, std::string_view key, const std::string& value) {
    std::string out(text);
    // The search goes on behind the inserted value, so a value that contains the key is not
    // expanded again. With key "@X@" and value "yy", "a@X@b@X@" first becomes "ayyb@X@"; the
    // search resumes at 3, finds the second key at 4 and gives "ayybyy".
    for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size())) {
        out.replace(at, key.size(), value);
    }
    return out;
}

}  // namespace

// Each call makes new names, so a world, handler or script from one result does not fit those from
// another. Keep the struct together and use it whole.
PageChannelScripts make_page_channel_scripts() {
    // One token for all three event types, drawn before either script is filled, because the two
    // halves find each other only by equal names.
    const std::string token = random_token();
    PageChannelScripts scripts;
    // A second draw, not the token above: the event types stand in the main world's script, and
    // knowing them must not reveal the world's name. That name goes into neither script.
    scripts.world = "dorvan-relay-" + random_token();
    // Must be set before names() runs, which reads it through its reference capture. It can be a
    // fixed word because the handler is reached through the private world, whose name is random.
    scripts.handler = "shell";
    // Only generated hex and fixed names go into the script text, never anything of a page.
    auto names = [&](std::string_view text) {
        // With the token shortened to "ab12", '@CALL@' becomes 'dorvan-ab12-call'. The markers
        // stand inside quotes in the scripts, so a value must hold no quote or backslash.
        std::string out = fill(text, "@CALL@", "dorvan-" + token + "-call");
        out = fill(out, "@REPLY@", "dorvan-" + token + "-reply");
        out = fill(out, "@EVENT@", "dorvan-" + token + "-event");
        // The one name a page has to know, so it is fixed while the event types are random. The
        // relay script has no such marker and passes through this step unchanged.
        out = fill(out, "@GLOBAL@", kPageInterfaceGlobal);
        // Only the relay script has this marker; it looks the handler up under this name and does
        // nothing at all when there is none.
        return fill(out, "@HANDLER@", scripts.handler);
    };
    scripts.interface_script = names(kInterfaceScript);
    scripts.relay_script = names(kRelayScript);
    // Copied as it stands, since it holds no markers.
    scripts.deliver_body = std::string(kDeliverBody);
    return scripts;
}

}  // namespace webshell::gtk
