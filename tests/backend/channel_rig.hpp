// The native side of the page channel for one web view, as the shell wires it: the product's
// access rules and names, an EventBus whose events for pages queue and reach the view's
// PageChannel on the main loop, and native listeners that record what they hear. The window's
// label is "main".
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "webshell/event_bus.hpp"
#include "webshell/gtk/view/page_channel.hpp"
#include "webshell/shell_config.hpp"

namespace dorvan::test {

inline constexpr const char* kEchoEvent = "dorvan-test-echo";
inline constexpr const char* kEchoedEvent = "dorvan-test-echoed";

class ChannelRig {
  public:
    ChannelRig(WebKitWebView* view, GtkWindow* window);
    ~ChannelRig();
    ChannelRig(const ChannelRig&) = delete;
    ChannelRig& operator=(const ChannelRig&) = delete;

    webshell::EventBus& bus() { return *bus_; }
    const webshell::ShellNames& names() const { return names_; }

    // A native listener of `name` that records each payload it hears.
    void record(const std::string& name);
    // The payloads the recorders heard, "name payload" each, in the order heard.
    std::vector<std::string> heard() const;
    // A native listener that sends each "dorvan-test-echo" back to every page as
    // "dorvan-test-echoed"; a small payload with "delayMs": N holds the listener N ms first.
    void echo();
    // How many echoes it has sent so far.
    int echoes_sent() const { return echoes_sent_.load(); }
    // From now on the echo listener waits, before it echoes, until release_echoes(); so the
    // events after the one it holds queue up behind it for as long as a test needs.
    void hold_echoes();
    // Whether the echo listener is waiting now.
    bool echo_held() const;
    void release_echoes();

  private:
    struct Delivery;
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

    webshell::ShellNames names_;
    std::vector<webshell::PageAccessRule> rules_;
    webshell::PackageIdentity identity_;
    std::shared_ptr<Delivery> delivery_;
    webshell::gtk::PageChannelShared shared_;
    std::unique_ptr<webshell::gtk::PageChannel> channel_;
    webshell::gtk::SignalConnections signals_;
    mutable std::mutex mutex_;
    std::vector<std::string> heard_;
    std::atomic<int> echoes_sent_{0};
    mutable std::mutex hold_mutex_;
    std::condition_variable hold_changed_;
    bool holding_ = false;
    bool held_ = false;
    std::unique_ptr<webshell::EventBus> bus_;  // last: its worker reaches everything above
};

}  // namespace dorvan::test
