/*
 * Starts programs without waiting for them and asks the file manager over D-Bus to show a file.
 * Everything that runs xdg-open goes through spawn_detached(). reveal_file() sends its request and
 * returns before the reply, which on_show_items_done() receives later; an error there, like a
 * missing bus or URI before the call, falls back to opening the containing folder.
 */
#include "webshell/gtk/desktop_services.hpp"

#include <gio/gio.h>

#include <filesystem>

#include "webshell/gtk/gobject_ptr.hpp"

namespace webshell::gtk {
namespace {

void on_show_items_done(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the copy of the folder name that reveal_file() made for this callback, so it is
    // freed on success and failure alike.
    GCharPtr folder(static_cast<gchar*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    GErrorPtr error(raw);
    // Whatever the reply holds, its arrival means the call was answered; null means an error, such
    // as no such service or the 5000 ms running out.
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    (void)spawn_detached({"xdg-open", folder.get()});
}

}  // namespace

MaybeError spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::string("nothing to start");
    std::vector<gchar*> args;
    // The pointers borrow from argv, which outlives the call; GLib's signature wants non-const
    // strings but does not write to them.
    for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);
    GError* raw = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts the program from an intermediate child, so
    // no zombie is ever left behind and nothing needs to wait for it.
    const gboolean started = g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH,
                                           nullptr, nullptr, nullptr, &raw);
    GErrorPtr error(raw);
    if (!started) return std::string(error ? error->message : "cannot start " + argv[0]);
    return std::nullopt;
}

MaybeError open_with_default_handler(const std::string& address) {
    return spawn_detached({"xdg-open", address});
}

void reveal_file(const std::string& path) {
    std::filesystem::path file(path);
    std::string folder = file.parent_path().string();
    // A bare file name such as "report.pdf" has no parent path.
    if (folder.empty()) folder = ".";
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    // g_filename_to_uri() fails on a relative path, hence the absolute one.
    GCharPtr uri(g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, nullptr));
    if (!bus || !uri) {
        (void)spawn_detached({"xdg-open", folder});
        return;
    }
    // "^as" copies the strings up to the null entry, so this array may end with the function while
    // the call is still pending.
    const gchar* uris[] = {uri.get(), nullptr};
    // The reply comes on the main loop; nothing here waits for it.
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items_done, g_strdup(folder.c_str()));
}

}  // namespace webshell::gtk
