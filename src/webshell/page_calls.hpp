// Calls from pages, as the page interface object sends them: read, decided by the access
// rules, carried out, answered. Platform-neutral; the backend supplies the caller's origin.
//
// A call is a JSON object {"id": N, "op": "...", "args": {...}}, with a "payload" member for
// emit and emitTo (null when left out). The page makes the text in one piece, and the payload
// is checked with the rest in one pass and handed on as a part of the text: tens of MB are
// neither joined, parsed into values nor copied on the way.
//   event.emit      {"event": name}                                        , payload
//   event.emitTo    {"target": {"kind": "app"} | {"kind": "window", "label": text},
//                    "event": name}                                        , payload
//   event.listen    {"event": name}                      answers the listener number
//   event.unlisten  {"event": name, "listener": number}
//   app.getName {}, app.getVersion {}, window.setTitle {"title": text},
//   webview.setZoom {"factor": number > 0}
// The answer is {"id": N, "ok": true, "value": ...} or {"id": N, "ok": false, "error": text}
// ("id" is null when the call had none that could be read).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webshell/access_check.hpp"
#include "webshell/app_context.hpp"
#include "webshell/event_bus.hpp"

namespace webshell {

// One web view's page listeners: which document registered which listener number for which
// name. Only permitted listen calls add to it.
class PageListeners {
  public:
    // since: how many events had been sent to pages (EventBus::sent_to_pages) when it listened.
    ListenerId add(std::string document, std::string name, std::uint64_t since);
    // Only the document and name that registered the listener can remove it.
    bool remove(std::string_view document, std::string_view name, ListenerId id);
    // The documents that hear the event of this name and number (OutgoingPageEvent), each with
    // its listener numbers: only listeners registered before that event was sent.
    std::vector<std::pair<std::string, std::vector<ListenerId>>> listening(
        std::string_view name, std::uint64_t number) const;
    bool empty() const { return entries_.empty(); }
    // Whether any document listens to this name now.
    bool hears(std::string_view name) const;
    void clear() { entries_.clear(); }

  private:
    struct Entry {
        ListenerId id;
        std::string document;
        std::string name;
        std::uint64_t since;
    };
    std::vector<Entry> entries_;
    ListenerId next_id_ = 1;
};

// What the calls of one web view act on.
struct PageCallContext {
    const std::vector<PageAccessRule>* rules = nullptr;
    std::string window_label;
    EventBus* bus = nullptr;
    PageListeners* listeners = nullptr;
    const PackageIdentity* identity = nullptr;
    std::function<void(const std::string&)> set_title;
    std::function<void(double)> set_zoom;
    // Whether a page of any window listens to this name now; when none is set, pages may.
    std::function<bool(std::string_view name)> pages_listen;
};

// `document` names the caller's document within the web view (set by the backend).
// call: the call's JSON text, {"id", "op", "args"} and for emit and emitTo "payload"; the
// payload the listeners get is a part of it, not a copy.
std::string answer_page_call(const PageCallContext& context, const CallerOrigin& caller,
                             std::string_view document, const SharedText& call);

}  // namespace webshell
