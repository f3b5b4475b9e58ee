// A recording stand-in for the window shell: features run against it without a display.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "webshell/shell.hpp"

namespace dorvan::test {

// Declared early because windows and menu items hold a reference to the shell, which is defined
// after them.
class FakeShell;

// Keeps no visible or focused state: each action only becomes a line such as "main: show" in the
// shell's list. The shell must outlive the window, which refers back to it.
class FakeWindow : public webshell::Window {
  public:
    FakeWindow(FakeShell& shell, std::string label) : shell_(shell), label_(std::move(label)) {}
    std::string label() const override { return label_; }
    webshell::MaybeError show() override { return record("show"); }
    webshell::MaybeError hide() override { return record("hide"); }
    webshell::MaybeError unminimize() override { return record("unminimize"); }
    webshell::MaybeError set_focus() override { return record("focus"); }
    webshell::MaybeError request_attention() override { return record("attention"); }
    webshell::MaybeError eval(const std::string& script) override {
        return record("eval " + script);
    }
    webshell::MaybeError load_start_address(std::optional<std::string> fragment) override {
        // A missing fragment is written as "-", so the line reads the same as for a fragment that
        // is really "-".
        return record("load-start " + fragment.value_or("-"));
    }
    bool shows_error_page() override { return error_page; }

    // Set directly by a test to choose what shows_error_page answers; asking is not recorded.
    bool error_page = false;

  private:
    webshell::MaybeError record(const std::string& call);
    FakeShell& shell_;
    std::string label_;
};

// Records "label <id> <text>"; fails as the shell's fail_calls_starting_with says.
class FakeMenuItem : public webshell::MenuItem {
  public:
    FakeMenuItem(FakeShell& shell, std::string id) : shell_(shell), id_(std::move(id)) {}
    const std::string& id() const override { return id_; }
    webshell::MaybeError set_label(const std::string& text) override;

  private:
    FakeShell& shell_;
    std::string id_;
};

// Keeps the entries it was created with, so a test can reach the item handles inside.
struct FakeMenu : webshell::Menu {
    std::vector<webshell::MenuEntry> entries;
};

class FakeShell : public webshell::Shell {
  public:
    std::shared_ptr<webshell::Window> window(std::string_view label) override;
    // The interface returns nothing here, so a failure set for this prefix is dropped and the
    // caller cannot notice it. The same goes for reveal_file, set_launcher_count and
    // set_color_scheme.
    void request_exit(int code) override { (void)record("exit " + std::to_string(code)); }
    const webshell::Image& default_window_icon() const override { return icon; }
    // A real bus: native listeners run on its worker; events for pages are recorded as
    // "emit <name> <payload>" or "emit-to <label> <name> <payload>".
    webshell::EventBus& event_bus() override { return bus_; }
    webshell::MaybeError open_with_default_handler(const std::string& address) override {
        return record("open " + address);
    }
    void reveal_file(const std::string& path) override { (void)record("reveal " + path); }
    void set_launcher_count(std::int64_t count) override {
        (void)record("launcher-count " + std::to_string(count));
    }
    void set_color_scheme(webshell::ColorScheme scheme) override {
        (void)record("color-scheme " + std::to_string(static_cast<int>(scheme)));
    }
    webshell::MaybeError set_start_at_login(bool on) override {
        return record(on ? "start-at-login 1" : "start-at-login 0");
    }
    // Record "item <id> <label> enabled=<0|1>", "menu <id|-> ..." and "tray-icon".
    webshell::Result<webshell::MenuItemHandle> create_menu_item(
        const webshell::MenuItemSpec& wanted) override;
    webshell::Result<webshell::MenuHandle> create_menu(
        const std::vector<webshell::MenuEntry>& entries) override;
    webshell::MaybeError add_tray_icon(const webshell::TrayIconSpec& wanted) override;

    // Until a label is added, window() returns null for it. Adding the same label again replaces
    // the window, so a reference from the earlier call must not be used after that.
    FakeWindow& add_window(const std::string& label) {
        windows_[label] = std::make_shared<FakeWindow>(*this, label);
        return *windows_[label];
    }
    // Calls whose text starts with this prefix fail (and are still recorded).
    void fail_calls_starting_with(std::string prefix) { failing_.push_back(std::move(prefix)); }

    // Returns a copy made under the lock, since a listener on the bus's worker may be recording at
    // the same time.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Stores the line before looking for a failing prefix, and returns "refused: " plus the line
    // on a match. An empty prefix would match every call.
    webshell::MaybeError record(const std::string& call);

    webshell::Image icon;
    // A refused add is recorded as a call but puts nothing here.
    std::vector<webshell::TrayIconSpec> tray_icons;  // as added

  private:
    // Guards the recorded calls; mutable so that the const calls() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> failing_;
    // The transparent comparison std::less<> lets window() search with a string_view without
    // building a string.
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
    // Declared last, so it is built after the members its callback uses and destroyed before them.
    // The callback drops the result of record, so a failing "emit" prefix changes nothing for
    // whoever emitted.
    webshell::EventBus bus_{[this](webshell::OutgoingPageEvent out) {
        const auto& event = out.event;
        (void)record(out.window_label ? "emit-to " + *out.window_label + " " + event.name + " " +
                                            event.payload.str()
                                      : "emit " + event.name + " " + event.payload.str());
    }};
};

}  // namespace dorvan::test
