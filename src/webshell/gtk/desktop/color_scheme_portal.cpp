/*
 * Asks the desktop portal for its colour scheme over D-Bus, either blocking with a deadline or
 * through asynchronous calls, and listens for later changes. Both ways try ReadOne first and fall
 * back to Read only when the portal does not know that method. attach() must come first, since
 * without a connection the reads do nothing. What read_now() learns goes back to its caller, while
 * signals and asynchronous answers go to heard_.
 */
#include "webshell/gtk/desktop/color_scheme_portal.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";

// Returns a floating reference, which the D-Bus call consumes, so each call needs a fresh one.
GVariant* question() {
    return g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey);
}

// A portal from before ReadOne has only Read.
bool lacks_read_one(const GErrorPtr& error) {
    return g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
}

}  // namespace

// The subscription, the name watch and pending calls all hold a bare pointer to this object, so
// they are ended here. Cancelling does not suppress the callback of a pending call: it still runs
// later, with a cancelled error.
ColorSchemePortal::~ColorSchemePortal() {
    g_cancellable_cancel(pending_.get());
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    if (name_watch_ != 0) g_bus_unwatch_name(name_watch_);
}

void ColorSchemePortal::attach(GDBusConnection* bus, Heard heard) {
    // Stored before the early return, so a second attach() replaces the listener but keeps the
    // first connection and its subscriptions.
    heard_ = std::move(heard);
    if (bus == nullptr || bus_) return;
    bus_ = retain(bus);
    // Only from the portal's name, and only its appearance namespace: another peer's signal is
    // not the desktop's word.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearanceNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, this, nullptr);
    // Also told for a portal already there: one more read, of the same value.
    name_watch_ = g_bus_watch_name_on_connection(bus, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                 on_portal_appeared, nullptr, this, nullptr);
}

void ColorSchemePortal::on_portal_appeared(GDBusConnection*, const gchar*, const gchar*,
                                           gpointer data) {
    static_cast<ColorSchemePortal*>(data)->read_later();
}

void ColorSchemePortal::on_setting_changed(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar*, GVariant* parameters,
                                           gpointer data) {
    auto* self = static_cast<ColorSchemePortal*>(data);
    const std::optional<DesktopScheme> scheme = read_setting_changed(parameters);
    if (!scheme) {
        // Another appearance key (the accent colour, contrast), or a value not understood.
        return;
    }
    log::debug(std::string("the desktop portal announces ") + name_of(*scheme));
    if (self->heard_) self->heard_(*scheme);
}

std::optional<DesktopScheme> ColorSchemePortal::read_now(std::chrono::milliseconds timeout) {
    if (!bus_) {
        log::debug("no session bus to ask the desktop portal for its colour scheme");
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto ask = [&](const char* method, GErrorPtr& error) {
        // ReadOne and Read share one deadline: with a timeout of 500 ms and ReadOne refused after
        // 200, Read gets about 300. The floor of 1 matters because GDBus takes -1 as its own
        // default limit and accepts no other negative number.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return GVariantPtr(g_dbus_connection_call_sync(
            bus_.get(), kPortalName, kPortalPath, kSettingsInterface, method, question(),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
            static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1)), nullptr,
            into(error)));
    };
    GErrorPtr error;
    const char* method = "ReadOne";
    GVariantPtr answer = ask(method, error);
    if (!answer && lacks_read_one(error)) {
        method = "Read";
        error.reset();
        answer = ask(method, error);
    }
    // Only a timeout leads to another, asynchronous question. Any other failure is final here and
    // is logged by answered().
    if (!answer && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        log::debug("the desktop portal did not give its colour scheme in " +
                   std::to_string(timeout.count()) + " ms; its answer is taken when it comes");
        read_later();
        return std::nullopt;
    }
    std::optional<DesktopScheme> scheme;
    if (answer) {
        // Read may wrap the value in one variant more, so the method that answered picks the
        // reader.
        scheme = method == std::string_view("Read") ? read_read_answer(answer.get())
                                                    : read_read_one_answer(answer.get());
    }
    answered(scheme, method, error);
    return scheme;
}

void ColorSchemePortal::read_later() {
    if (!bus_) return;
    call_async("ReadOne", on_read_one_done);
}

void ColorSchemePortal::call_async(const char* method, GAsyncReadyCallback done) {
    // The portal may first have to be started by the bus: the bus's own limit applies.
    g_dbus_connection_call(bus_.get(), kPortalName, kPortalPath, kSettingsInterface, method,
                           question(), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           pending_.get(), done, this);
}

void ColorSchemePortal::on_read_one_done(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorPtr error;
    const GVariantPtr answer(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, into(error)));
    // Checked before data is touched: after a cancelled call the object may already be destroyed,
    // and the pointer would dangle.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<ColorSchemePortal*>(data);
    // The second call carries on with its own callback, so nothing is logged or passed on until
    // Read is answered.
    if (!answer && lacks_read_one(error)) {
        self->call_async("Read", on_read_done);
        return;
    }
    const auto scheme = answer ? read_read_one_answer(answer.get()) : std::nullopt;
    self->answered(scheme, "ReadOne", error);
    // Failed answers and values not understood are logged but not passed on; heard_ may also be
    // empty.
    if (scheme && self->heard_) self->heard_(*scheme);
}

void ColorSchemePortal::on_read_done(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorPtr error;
    const GVariantPtr answer(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, into(error)));
    // As in on_read_one_done(), data is used only after a cancelled call is ruled out.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<ColorSchemePortal*>(data);
    const auto scheme = answer ? read_read_answer(answer.get()) : std::nullopt;
    self->answered(scheme, "Read", error);
    if (scheme && self->heard_) self->heard_(*scheme);
}

// Only logs; passing the scheme on is left to the callers, because read_now() returns it instead
// of calling heard_.
void ColorSchemePortal::answered(std::optional<DesktopScheme> scheme, const char* method,
                                 const GErrorPtr& error) {
    if (scheme) {
        log::debug(std::string("the desktop portal answers ") + name_of(*scheme));
        return;
    }
    // Most desktops without a portal, or whose portal has no appearance settings: not a fault.
    log::debug(std::string("the desktop portal gives no colour scheme (") + method + ": " +
               (error ? error->message : "an answer not understood") + ")");
}

}  // namespace webshell::gtk
