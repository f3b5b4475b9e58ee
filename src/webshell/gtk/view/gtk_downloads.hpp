// Downloads started by the web views: decided by the program's hook, written into a temporary
// file of the download folder, then handed to the program's hook for their final name. What is
// being written is known, so that it can end cleanly when the network process or the program
// goes.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webshell/downloads.hpp"
#include "webshell/gtk/desktop/launcher_save_progress.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {

class GtkDownloads {
  public:
    // `hooks`, `progress` and the context must outlive this. Files in progress are hidden
    // temporary files of the folder whose names begin with temp_prefix. own_scheme: the shell's
    // own origin's scheme. Accepted downloads show their progress through `progress`.
    GtkDownloads(WebKitWebContext* context, const DownloadHooks* hooks, std::string temp_prefix,
                 std::string own_scheme, std::function<ShellHandle()> shell,
                 LauncherSaveProgress* progress);
    ~GtkDownloads();
    GtkDownloads(const GtkDownloads&) = delete;
    GtkDownloads& operator=(const GtkDownloads&) = delete;

    // Main thread. The network process that wrote them has gone, and with it every download
    // being written: each ends as failed, its files removed. Returns how many there were.
    std::size_t fail_running();
    // Main thread, once the main loop has ended: cancels every running download, waits at most
    // `limit` for the network process to stop writing, and removes their files. The pages are
    // not told: they go too.
    void cancel_running(std::chrono::milliseconds limit);

    struct State;

  private:
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer self);
    static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer self);
    static void on_failed(WebKitDownload*, GError*, gpointer self);
    static void on_finished(WebKitDownload*, gpointer self);
    static void on_received_data(WebKitDownload*, guint64, gpointer self);

    DownloadRequest describe(WebKitDownload* download, std::string address) const;
    void refused(const std::string& address, const std::string& why);
    std::optional<int> start_writing(WebKitDownload* download, State& state, const char* suggested);
    void end_without_file(WebKitDownload* download, State& state, int error);
    void stop_progress(State& state);
    void forget(WebKitDownload* download);
    // The running downloads, each with a reference of its own, to go through while they end.
    std::vector<GObjectPtr<WebKitDownload>> snapshot() const;

    WebKitWebContext* context_;
    const DownloadHooks* hooks_;
    std::string temp_prefix_;
    std::string own_scheme_;
    std::function<ShellHandle()> shell_;
    LauncherSaveProgress* progress_;
    // Accepted downloads, from their start until they end.
    std::vector<GObjectPtr<WebKitDownload>> running_;
    // The last refusal: the first of a burst is a warning, the rest only debug lines.
    std::optional<std::chrono::steady_clock::time_point> last_refusal_;
    bool exiting_ = false;
    gulong started_handler_ = 0;
};

}  // namespace webshell::gtk
