/*
 * Hooks into a WebKit context's "download-started" signal and steers each download through the
 * program's hooks. The start handler attaches a DownloadState to the download, connects the other
 * handlers and asks the accept hook; a refusal cancels at once. Choosing the destination then
 * creates the temporary file and starts the progress display, and the outcome is settled in
 * on_finished or end_without_file. The handlers share one Watch as their user data, while what
 * differs between downloads lives in the state. The ended flag keeps an outcome from being
 * reported twice, since "finished" also comes after "failed".
 */
#include "webshell/gtk/gtk_downloads.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "webshell/gtk/view_identity.hpp"
#include "webshell/gtk/web_context.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// One is allocated per watch_downloads call and freed with the "download-started" connection. The
// handlers on single downloads borrow the same pointer without owning it.
struct Watch {
    const DownloadHooks* hooks;
    std::string temp_prefix;
    std::string own_scheme;
    std::function<ShellHandle()> shell;
    LauncherSaveProgress* progress;
};

// What one download carries along from its start to its end.
struct DownloadState {
    std::string address;
    // Stays false until the accept hook says yes; on_decide_destination cancels a download without
    // it.
    bool accepted = false;
    bool ended = false;  // told to the hooks as failed or finished
    // Empty means there is no file left for this code to delete: none was created, it was removed,
    // or it went to the finished hook.
    std::string temp_file;
    std::string suggested_name;
    std::optional<SaveProgress::SaveId> progress;  // while it is being written
};

constexpr const char* kStateKey = "webshell-download-state";

DownloadState* state_of(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

std::string address_of(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

// A download whose view has no identity keeps an empty window_label and an unset top_document. The
// refusal message in on_download_started relies on the empty label to tell that case apart.
DownloadRequest describe(const Watch& watch, WebKitDownload* download, std::string address) {
    DownloadRequest request;
    if (const ViewIdentity* identity = view_identity(webkit_download_get_web_view(download))) {
        request.window_label = identity->window_label;
        if (identity->top_document) {
            request.top_document =
                caller_origin(*identity->top_document, watch.own_scheme, kShellHost);
        }
    }
    // Must come before the next line, which moves the address away.
    request.source = content_origin(address, watch.own_scheme, kShellHost);
    request.address = std::move(address);
    return request;
}

void remove_temp_file(DownloadState& state) {
    if (state.temp_file.empty()) return;
    unlink(state.temp_file.c_str());
    state.temp_file.clear();
}

void stop_progress(const Watch& watch, DownloadState& state) {
    if (state.progress) watch.progress->ended(*state.progress);
    state.progress.reset();
}

// Each step checks its own state, so a second call does nothing more. The failed hook can run
// without a preceding started hook, for instance when the download was cancelled before it had a
// destination.
void end_without_file(const Watch& watch, DownloadState& state) {
    remove_temp_file(state);
    stop_progress(watch, state);
    if (state.ended) return;
    state.ended = true;
    if (watch.hooks->failed) watch.hooks->failed(watch.shell(), state.address);
}

// A server that announced a length and closed early still makes WebKit report "finished".
// The announced length counts the bytes as sent, so it says nothing when they were encoded.
std::optional<std::string> shortfall(WebKitDownload* download, std::uint64_t size) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (response == nullptr) return std::nullopt;
    const guint64 announced = webkit_uri_response_get_content_length(response);
    // Zero means no length is known. With 1000 announced, a file of 400 bytes yields "400 of 1000
    // bytes", while 1000 or more counts as complete.
    if (announced == 0 || size >= announced) return std::nullopt;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    // "identity" means the body was sent unencoded, so the lengths can still be compared.
    if (encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0) return std::nullopt;
    return std::to_string(size) + " of " + std::to_string(announced) + " bytes";
}

// Returns TRUE on every path, cancellations included, which tells WebKit that the decision was
// made here and stops further handlers.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    auto* state = state_of(download);
    if (state == nullptr || !state->accepted) {
        webkit_download_cancel(download);
        return TRUE;
    }
    auto folder = watch->hooks->folder ? watch->hooks->folder() : std::nullopt;
    if (!folder) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // A hidden temporary file of our own in the same folder, so that the final rename stays on
    // one file system and never replaces anything.
    std::string pattern = *folder + "/" + watch->temp_prefix + "XXXXXX";
    // mkstemp creates the file and writes its real name over the X's in pattern, so pattern is the
    // actual path from here on. Only the name is needed, hence the descriptor is closed.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        log::warning("cannot start a download in " + *folder + ": " + std::strerror(errno));
        webkit_download_cancel(download);
        return TRUE;
    }
    close(fd);
    state->temp_file = pattern;
    state->suggested_name = suggested != nullptr ? suggested : "";
    // mkstemp has already created the file, so WebKit would fail the download over an existing
    // destination without this.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, pattern.c_str());
    // Progress begins only once a destination is set, so refused downloads never show up in it.
    state->progress = watch->progress->started();
    if (watch->hooks->started) watch->hooks->started(watch->shell(), state->address);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    auto* state = state_of(download);
    if (state == nullptr) return;
    // A cancelled download was refused on purpose, and said so then.
    if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        log::warning(std::string("a download failed: ") +
                     (error != nullptr ? error->message : "unknown error"));
    }
    end_without_file(*watch, *state);
}

void on_finished(WebKitDownload* download, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    auto* state = state_of(download);
    // "finished" follows "failed" too; then all is done.
    if (state == nullptr || state->ended) return;
    // The size is read from the disk, so the check for a short download measures what was really
    // written.
    struct stat written {};
    if (state->temp_file.empty() || stat(state->temp_file.c_str(), &written) != 0) {
        log::warning("a download ended without its file");
        end_without_file(*watch, *state);
        return;
    }
    const auto size = static_cast<std::uint64_t>(written.st_size);
    if (auto missing = shortfall(download, size)) {
        log::warning("a download ended short and was removed: " + *missing + " of " +
                     log::loggable_address(state->address));
        end_without_file(*watch, *state);
        return;
    }
    // Set before the hook runs, so that a later signal finds the download already settled.
    state->ended = true;
    stop_progress(*watch, *state);
    // The path is moved out and the member cleared below, because a moved-from string has no
    // guaranteed value and an empty one is what marks the file as handed over. From then on the
    // file belongs to the finished hook, or is deleted here if there is none.
    CompletedDownload done{std::move(state->temp_file), state->address, state->suggested_name,
                           size};
    state->temp_file.clear();
    if (watch->hooks->finished) {
        watch->hooks->finished(watch->shell(), done);
    } else {
        unlink(done.temp_file.c_str());
    }
}

void on_received_data(WebKitDownload* download, guint64, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    auto* state = state_of(download);
    if (state == nullptr || !state->progress) return;
    WebKitURIResponse* response = webkit_download_get_response(download);
    // An expected length of 0 is passed on when the response gives none.
    const guint64 expected =
        response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
    watch->progress->advanced(*state->progress, webkit_download_get_received_data_length(download),
                              expected);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    auto* state = new DownloadState();
    state->address = address_of(download);
    // The download owns the state from here and deletes it when it is itself destroyed, so no
    // handler frees it.
    g_object_set_data_full(G_OBJECT(download), kStateKey, state,
                           [](gpointer p) { delete static_cast<DownloadState*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), data);
    const DownloadRequest request = describe(*watch, download, state->address);
    // Without an accept hook every download is refused. The handlers are connected before this
    // point, so on_failed also hears of the cancellation below.
    state->accepted = watch->hooks->accept && watch->hooks->accept(request);
    if (!state->accepted) {
        log::debug("a download was refused: " + log::loggable_address(state->address) + " from " +
                   (request.window_label.empty() ? std::string("no window of the shell")
                                                 : "a page the rules do not admit"));
        webkit_download_cancel(download);
    }
}

}  // namespace

void watch_downloads(WebKitWebContext* context, const DownloadHooks* hooks, std::string temp_prefix,
                     std::string own_scheme, std::function<ShellHandle()> shell,
                     LauncherSaveProgress* progress) {
    auto* watch =
        new Watch{hooks, std::move(temp_prefix), std::move(own_scheme), std::move(shell), progress};
    // The destroy notifier frees the Watch when the handler is disconnected, which happens at the
    // latest when the context goes away.
    g_signal_connect_data(
        context, "download-started", G_CALLBACK(on_download_started), watch,
        [](gpointer p, GClosure*) { delete static_cast<Watch*>(p); }, GConnectFlags{});
}

}  // namespace webshell::gtk
