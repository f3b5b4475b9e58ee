// The open bridge's test pages: a harness every page shares, and a session that looks at the
// Downloads folder and the recorded xdg-open calls.
//
// Test pages wait until the bridge has been evaluated into them (the shell does that after the
// load finished), observe alerts by replacing window.alert (the bridge calls the global one) and
// hear "dorvan-saved" and "dorvan-open-url" through the page interface object, which delivers an
// event to every page listening to it, the sender included. Where the test has to act between
// two steps of a page, the page polls /__test/step until the test serves the next number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_session.hpp"

namespace dorvan::test {

inline constexpr const char* kAlertText =
    "Dosya indirmek i\xC3\xA7in Dorvan Desktop uygulamas\xC4\xB1n\xC4\xB1 "
    "g\xC3\xBC"
    "ncelleyin (s\xC3\xBCr\xC3\xBCm 1.1 ve \xC3\xBCzeri).";

// What the page says when the desktop side reports the save failed.
inline constexpr const char* kFolderAlertText =
    "Dosya kaydedilemedi: \xC4\xB0ndirilenler klas\xC3\xB6r\xC3\xBCne yaz\xC4\xB1lam\xC4\xB1yor.";
inline constexpr const char* kNoSpaceAlertText = "Dosya kaydedilemedi: diskte yeterli yer yok.";

// Helpers every test page shares; the page's own script follows them.
inline constexpr const char* kHarness = R"js(
var shell = window.__DORVAN_SHELL__;
var report = window.dorvanReport;
var alerts = [];
window.alert = function (text) {
  alerts.push(String(text));
  report({type: 'alert', text: String(text), afterMs: Date.now() - (window.t0 || 0)});
};
function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
async function until(pred, ms) {
  var end = Date.now() + ms;
  while (!pred() && Date.now() < end) await sleep(20);
  return pred();
}
// The bridge's last global appears when its installation is complete; the marker is left alone,
// since one page counts who reads it.
function bridgeReady() {
  return until(function () { return typeof window.dorvanOpenExternal === 'function'; }, 30000);
}
var saved = [];
function hearSaved() {
  return shell.event.listen('dorvan-saved', function (e) {
    saved.push(e.payload && e.payload.path);
  });
}
// Waits until the test serves a number of at least k at /__test/step.
async function step(k) {
  var end = Date.now() + 120000;
  while (Date.now() < end) {
    try {
      var r = await fetch('/__test/step', {cache: 'no-store'});
      if (Number(await r.text()) >= k) return true;
    } catch (e) {}
    await sleep(100);
  }
  return false;
}
function anchor(href, attrs) {
  var a = document.createElement('a');
  a.href = href;
  for (var k in attrs || {}) a.setAttribute(k, attrs[k]);
  return a;
}
// A click as a user's would arrive: dispatched on an anchor in the document, so the bridge's
// document listener sees it first.
function userClick(a) {
  document.body.appendChild(a);
  var notCancelled = a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));
  a.remove();
  return notCancelled;
}
// The usual export: create the address, click a detached link, revoke, all in one turn.
function exportBlob(name, blob) {
  var u = URL.createObjectURL(blob);
  var a = anchor(u, {download: name});
  a.click();
  URL.revokeObjectURL(u);
}
function exportBlobByUserClick(name, blob) {
  var u = URL.createObjectURL(blob);
  userClick(anchor(u, {download: name}));
  URL.revokeObjectURL(u);
}
// xorshift32, one byte per step; the test computes the same bytes.
function pseudoRandom(n, seed) {
  var out = new Uint8Array(n);
  var x = seed >>> 0;
  for (var i = 0; i < n; i++) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    out[i] = x & 255;
  }
  return out;
}
)js";

// The bytes of the page's pseudoRandom(n, seed).
std::string pseudo_random(std::size_t n, std::uint32_t seed);
std::optional<std::string> file_bytes(const std::filesystem::path& path);
// The SHA-256 of a file, in lower-case hex; nothing when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& path);
std::vector<std::string> sorted(std::vector<std::string> v);

class BridgeSession : public AppSession {
  protected:
    static Page page(const std::string& script) { return scripted_page(kHarness + script); }

    // Starts the program on a service page that moves straight on to `first`.
    void start_at(const std::string& first, const std::vector<std::string>& extra_env = {}) {
        Page redirect;
        redirect.body =
            "<!doctype html><meta http-equiv=\"refresh\" content=\"0;url=" + first + "\">";
        service->set_page("/", redirect);
        app = launch(extra_env);
        ASSERT_TRUE(app);
        auto window = main_window({}, kStartTimeout);
        ASSERT_TRUE(window) << app->stderr_text();
        window_id = window->id;
    }

    // The same, with the program's debug messages on (GLib writes them to stdout).
    void start_with_debug_log(const std::string& first) {
        start_at(first, {"G_MESSAGES_DEBUG=dorvan"});
    }

    void set_step(int k) {
        Page p;
        p.body = std::to_string(k);
        p.content_type = "text/plain";
        service->set_page("/__test/step", p);
    }

    // Names in the Downloads folder, sorted; nothing when the folder is not there.
    std::optional<std::vector<std::string>> downloaded() const {
        std::error_code ec;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(desktop->downloads(), ec)) {
            names.push_back(entry.path().filename().string());
        }
        if (ec) return std::nullopt;
        return sorted(names);
    }

    bool wait_for_downloads(const std::vector<std::string>& names,
                            std::chrono::milliseconds timeout = kStepTimeout) const {
        return wait_until([&] { return downloaded() == sorted(names); }, timeout);
    }

    std::string in_downloads(const std::string& name) const {
        return (desktop->downloads() / name).string();
    }

    // The recorded xdg-open calls that open the Downloads folder (the reveal without a file
    // manager), and all the others.
    std::size_t reveals() const {
        std::size_t n = 0;
        for (const auto& call : desktop->xdg_open_calls()) {
            if (call == std::vector<std::string>{desktop->downloads().string()}) ++n;
        }
        return n;
    }
    std::vector<std::string> opened_addresses() const {
        std::vector<std::string> out;
        for (const auto& call : desktop->xdg_open_calls()) {
            if (call != std::vector<std::string>{desktop->downloads().string()}) {
                out.push_back(call.size() == 1 ? call[0]
                                               : "<" + std::to_string(call.size()) + " arguments>");
            }
        }
        return out;
    }
};

}  // namespace dorvan::test
