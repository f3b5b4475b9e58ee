/*
 * Starts programs without waiting for them and shows saved files in a file manager. reveal_files()
 * asks the file manager over D-Bus; when the call cannot be made or fails, the folders are opened
 * with xdg-open through spawn_detached(). The D-Bus reply and the end of each child arrive on the
 * main loop, so it must be running for children to be reaped and for a failed call to fall back.
 */
#include "webshell/gtk/desktop/desktop_services.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "webshell/gtk/desktop/activation_token.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// Told when a started program ends; says why when it did not end well. Its name only: the
// arguments may hold an address or a path.
void on_child_exit(GPid pid, gint wait_status, gpointer data) {
    // Frees the copy of the name that spawn_detached() made for this watch.
    GCharPtr program(static_cast<gchar*>(data));
    GErrorPtr error;
    if (!g_spawn_check_wait_status(wait_status, into(error))) {
        log::warning(std::string(program.get()) + " did not succeed: " + message_of(error));
    }
    g_spawn_close_pid(pid);
}

// Each folder once, in the order of the files.
std::vector<std::string> folders_of(const std::vector<std::string>& paths) {
    std::vector<std::string> folders;
    for (const auto& path : paths) {
        // For example, /tmp/a.txt and /tmp/b.txt give /tmp once; a bare a.txt has no parent and
        // gives the current folder.
        std::string folder = std::filesystem::path(path).parent_path().string();
        if (folder.empty()) folder = ".";
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

void open_folders(const std::vector<std::string>& folders, const std::string& token) {
    for (const auto& folder : folders) {
        if (auto failed = spawn_detached({"xdg-open", folder}, token)) {
            log::warning("cannot open the folder of a saved file: " + *failed);
        }
    }
}

struct Reveal {
    std::vector<std::string> folders;
    std::string token;
};

// Reached also when nothing answers within the 5000 ms of the call, so a slow file manager may
// still show the files after their folders were opened.
void on_show_items_done(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    GErrorPtr error;
    const GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, into(error)));
    if (reply) return;
    log::debug(std::string("no file manager showed the saved files (") + message_of(error) +
               "); opening their folders instead");
    // The file manager did not take the token: the folders' handler may.
    open_folders(reveal->folders, reveal->token);
}

}  // namespace

// Returns an error only when the program cannot be started; how it ends is logged later by
// on_child_exit().
MaybeError spawn_detached(const std::vector<std::string>& argv, const std::string& token) {
    if (argv.empty()) return std::string("nothing to start");
    std::vector<gchar*> args;
    // The pointers borrow argv's strings, which outlive the call; the null ends the list as GLib
    // expects.
    for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);
    GErrorPtr error;
    GPid pid = 0;
    const GStrvPtr environment(environment_with_token(token));
    // The child is reaped by the watch below, on the main loop, which also learns how it ended.
    const gboolean started =
        g_spawn_async(nullptr, args.data(), environment.get(),
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                      nullptr, nullptr, &pid, into(error));
    if (!started) return std::string(message_of(error, ("cannot start " + argv[0]).c_str()));
    // Without this watch the child would stay a zombie once it ends, because
    // G_SPAWN_DO_NOT_REAP_CHILD leaves reaping to the caller.
    g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, on_child_exit, g_strdup(argv[0].c_str()),
                           nullptr);
    return std::nullopt;
}

MaybeError open_with_default_handler(const std::string& address) {
    return spawn_detached({"xdg-open", address}, activation_token());
}

void reveal_files(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // Taken once, so the file manager call and the folder fallback use the same token.
    const std::string token = activation_token();
    GErrorPtr error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, into(error)));
    std::vector<GCharPtr> uris;
    for (const auto& path : paths) {
        uris.emplace_back(
            g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr));
        // Stops at the first path that cannot become a URI, leaving a null at the back. The check
        // below therefore needs only the last entry, and one such path sends the whole batch to
        // the folder fallback.
        if (!uris.back()) break;
    }
    if (!bus || !uris.back()) {
        log::debug(std::string("cannot ask a file manager (") +
                   (bus ? "a path has no file address" : message_of(error)) +
                   "); opening the folders instead");
        open_folders(folders_of(paths), token);
        return;
    }
    std::vector<const gchar*> uri_list;
    // Building the variant copies these strings, so uris may go when the function returns with the
    // call still pending.
    for (const auto& uri : uris) uri_list.push_back(uri.get());
    uri_list.push_back(nullptr);
    // The reply comes on the main loop; nothing here waits for it.
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1",
                           "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                           "ShowItems", g_variant_new("(^ass)", uri_list.data(), token.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items_done,
                           new Reveal{folders_of(paths), token});
}

}  // namespace webshell::gtk
