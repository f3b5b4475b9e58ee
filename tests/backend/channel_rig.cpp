#include "channel_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "config/access_rules.hpp"
#include "config/shell_config.hpp"
#include "webshell/common/page_event_queue.hpp"
#include "webshell/gtk/glib/main_thread.hpp"

namespace dorvan::test {

// Events for the pages, from any thread, handed to the channel on the main loop in one go, as
// the shell's own queue does.
struct ChannelRig::Delivery {
    explicit Delivery(std::function<void()> wake) : queue(std::move(wake)) {}
    webshell::PageEventQueue queue;
    webshell::gtk::PageChannel* channel = nullptr;

    static gboolean drain(gpointer data) {
        if (auto self = static_cast<std::weak_ptr<Delivery>*>(data)->lock()) {
            const auto events = self->queue.take_all();
            if (self->channel != nullptr && !events.empty()) self->channel->deliver(events);
        }
        return G_SOURCE_REMOVE;
    }
};

namespace {

// The test service's host, at the default port: a page of it fits on any port.
const ServiceOrigin kService{"dorvan.localhost", std::nullopt};

// "delayMs": N in a small payload, at most 10 s.
std::chrono::milliseconds echo_delay(std::string_view payload) {
    constexpr std::string_view kKey = "\"delayMs\":";
    if (payload.size() > 4096) return {};
    const auto at = payload.find(kKey);
    if (at == std::string_view::npos) return {};
    const long ms = std::strtol(std::string(payload.substr(at + kKey.size())).c_str(), nullptr, 10);
    return std::chrono::milliseconds(std::clamp(ms, 0L, 10000L));
}

}  // namespace

ChannelRig::ChannelRig(WebKitWebView* view, GtkWindow* window) {
    auto config = build_shell_config(kService);
    auto rules = build_access_rules(kService);
    if (!config || !rules) {
        ADD_FAILURE() << "the product's configuration cannot be built";
        return;
    }
    names_ = config.value().names;
    identity_ = config.value().identity;
    rules_ = rules.value();

    auto self = std::make_shared<std::weak_ptr<Delivery>>();
    delivery_ = std::make_shared<Delivery>([self] {
        g_idle_add_full(G_PRIORITY_DEFAULT, Delivery::drain, new std::weak_ptr<Delivery>(*self),
                        [](gpointer data) { delete static_cast<std::weak_ptr<Delivery>*>(data); });
    });
    *self = delivery_;
    bus_ = std::make_unique<webshell::EventBus>(
        [delivery = delivery_](webshell::OutgoingPageEvent event) {
            delivery->queue.push(std::move(event), !webshell::gtk::on_main_thread());
        });

    shared_.scripts = webshell::gtk::make_page_channel_scripts(names_);
    shared_.own_scheme = names_.own_scheme;
    shared_.rules = &rules_;
    shared_.bus = bus_.get();
    shared_.identity = &identity_;
    shared_.pages_listen = [this](std::string_view name) {
        return channel_ && channel_->hears(name);
    };
    channel_ = std::make_unique<webshell::gtk::PageChannel>(view, window, "main", shared_);
    delivery_->channel = channel_.get();
    signals_.connect(view, "load-changed", on_load_changed, this);
}

// As the shell's window does: a new document drops the listeners of the last one.
void ChannelRig::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* rig = static_cast<ChannelRig*>(self);
    if (event == WEBKIT_LOAD_COMMITTED && rig->channel_) rig->channel_->document_gone();
}

ChannelRig::~ChannelRig() {
    signals_.disconnect_all();
    release_echoes();
    // The worker first: nothing may push once the queue and the channel go.
    bus_.reset();
    if (delivery_) {
        delivery_->queue.close();
        delivery_->channel = nullptr;
    }
    channel_.reset();
}

void ChannelRig::record(const std::string& name) {
    bus_->listen(name, [this](const webshell::PageEvent& event) {
        std::lock_guard lock(mutex_);
        heard_.push_back(event.name + " " + std::string(event.payload.view()));
    });
}

std::vector<std::string> ChannelRig::heard() const {
    std::lock_guard lock(mutex_);
    return heard_;
}

void ChannelRig::echo() {
    // The bus itself, not bus_: a listener still held when the rig goes runs while the bus's
    // destructor joins its worker, after bus_ has been emptied.
    webshell::EventBus* bus = bus_.get();
    bus->listen(kEchoEvent, [this, bus](const webshell::PageEvent& event) {
        if (const auto delay = echo_delay(event.payload.view()); delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
        {
            std::unique_lock lock(hold_mutex_);
            held_ = holding_;
            hold_changed_.wait(lock, [this] { return !holding_; });
            held_ = false;
        }
        // Only what went out counts: a refused echo is one the pages never get.
        if (!bus->emit(kEchoedEvent, std::string(event.payload.view()))) ++echoes_sent_;
    });
}

}  // namespace dorvan::test

namespace dorvan::test {

void ChannelRig::hold_echoes() {
    std::lock_guard lock(hold_mutex_);
    holding_ = true;
}

bool ChannelRig::echo_held() const {
    std::lock_guard lock(hold_mutex_);
    return held_;
}

void ChannelRig::release_echoes() {
    {
        std::lock_guard lock(hold_mutex_);
        holding_ = false;
    }
    hold_changed_.notify_all();
}

}  // namespace dorvan::test
