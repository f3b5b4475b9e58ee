// The page interface object: a user script in the page's main world, top frame only, at
// document start. Everything the object relies on is taken before any page script runs, so a
// page that later replaces globals or prototypes changes nothing here. The object is frozen and
// its global is neither writable nor configurable. The shell fills in @GLOBAL@ and the random
// DOM event types @CALL@, @REPLY@ and @EVENT@ at start-up.
(function () {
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
