#include "webshell/gtk/gtk_downloads.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

struct Watch {
    const DownloadHooks* hooks;
    std::string temp_prefix;
    std::function<ShellHandle()> shell;
};

// What one download carries along: its temporary file and the server's name for it.
struct DownloadState {
    std::string temp_file;
    std::string suggested_name;
};

constexpr const char* kStateKey = "webshell-download-state";

DownloadState* state_of(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    auto folder = watch->hooks->folder ? watch->hooks->folder() : std::nullopt;
    if (!folder) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // A hidden temporary file of our own in the same folder, so that the final rename stays on
    // one file system and never replaces anything.
    std::string pattern = *folder + "/" + watch->temp_prefix + "XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        log::warning("cannot start a download in " + *folder + ": " + std::strerror(errno));
        webkit_download_cancel(download);
        return TRUE;
    }
    close(fd);
    auto* state = new DownloadState{pattern, suggested != nullptr ? suggested : ""};
    g_object_set_data_full(G_OBJECT(download), kStateKey, state,
                           [](gpointer p) { delete static_cast<DownloadState*>(p); });
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, pattern.c_str());
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    // A cancelled download was refused on purpose, and said so then.
    if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        log::warning(std::string("a download failed: ") +
                     (error != nullptr ? error->message : "unknown error"));
    }
    if (auto* state = state_of(download); state != nullptr && !state->temp_file.empty()) {
        unlink(state->temp_file.c_str());
        state->temp_file.clear();
    }
}

void on_finished(WebKitDownload* download, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    auto* state = state_of(download);
    // "finished" follows "failed" too; then the file is already gone.
    if (state == nullptr || state->temp_file.empty()) return;
    std::string temp = std::move(state->temp_file);
    state->temp_file.clear();
    if (watch->hooks->finished) {
        watch->hooks->finished(watch->shell(), temp, state->suggested_name);
    } else {
        unlink(temp.c_str());
    }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
}

}  // namespace

void watch_downloads(WebKitWebContext* context, const DownloadHooks* hooks, std::string temp_prefix,
                     std::function<ShellHandle()> shell) {
    auto* watch = new Watch{hooks, std::move(temp_prefix), std::move(shell)};
    g_signal_connect_data(
        context, "download-started", G_CALLBACK(on_download_started), watch,
        [](gpointer p, GClosure*) { delete static_cast<Watch*>(p); }, GConnectFlags{});
}

}  // namespace webshell::gtk
