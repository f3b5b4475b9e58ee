#include "webshell/gtk/view/gtk_downloads.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "webshell/common/access_check.hpp"
#include "webshell/gtk/view/view_identity.hpp"
#include "webshell/gtk/view/web_context.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {

// What one download carries along from its start to its end.
struct GtkDownloads::State {
    std::string address;
    bool accepted = false;
    bool show_progress = false;  // the hooks asked for it on the launcher icon
    bool ended = false;          // told to the hooks as failed or finished
    bool cancelled = false;      // by the shell, which has said why
    int error = 0;               // why the shell cancelled it, when it knows
    // The folder its files are in, held open so that they are found and removed there even
    // when the folder is moved meanwhile.
    int folder = -1;
    std::string folder_path;
    std::string temp_name;  // the placeholder WebKit moves the finished file onto
    std::string suggested_name;
    std::uint64_t expected = 0;  // the length the answer announced; 0 when it did not
    std::optional<SaveProgress::SaveId> progress;  // while it is being written

    ~State() {
        if (folder >= 0) close(folder);
    }

    // WebKit writes into "<destination>.wkdownload" and moves that onto the destination once
    // complete; a process that ends meanwhile leaves it behind.
    void remove_files() {
        if (temp_name.empty()) return;
        unlinkat(folder, (temp_name + ".wkdownload").c_str(), 0);
        unlinkat(folder, temp_name.c_str(), 0);
        temp_name.clear();
    }
};

namespace {

constexpr const char* kStateKey = "webshell-download-state";

// Refusals this close to each other are one burst, which gets one warning.
constexpr auto kRefusalBurst = std::chrono::seconds(10);

// Less free space than this after a failed write counts as a full disk.
constexpr std::uint64_t kLowSpace = 1u << 20;

GtkDownloads::State* state_of(WebKitDownload* download) {
    return static_cast<GtkDownloads::State*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

std::string address_of(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

std::uint64_t announced_length(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    return response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
}

std::optional<std::uint64_t> free_space(int folder) {
    struct statvfs space {};
    if (fstatvfs(folder, &space) != 0) return std::nullopt;
    return std::uint64_t(space.f_bavail) * space.f_frsize;
}

// WebKit reports a failed write as a cancelled load; what the folder looks like now says why.
int probable_cause(const GtkDownloads::State& state, WebKitDownload* download) {
    if (state.folder < 0) return 0;
    struct stat folder {};
    if (fstat(state.folder, &folder) != 0 || folder.st_nlink == 0) return ENOENT;
    if (faccessat(state.folder, ".", W_OK, AT_EACCESS) != 0) return errno;
    if (auto free = free_space(state.folder)) {
        const std::uint64_t received = webkit_download_get_received_data_length(download);
        const std::uint64_t remaining = state.expected > received ? state.expected - received : 0;
        if (*free < std::max(remaining, std::uint64_t(kLowSpace))) return ENOSPC;
    }
    return 0;
}

// A server that announced a length and closed early still makes WebKit report "finished".
// The announced length counts the bytes as sent, so it says nothing when they were encoded.
std::optional<std::string> shortfall(WebKitDownload* download, std::uint64_t size) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (response == nullptr) return std::nullopt;
    const guint64 announced = webkit_uri_response_get_content_length(response);
    if (announced == 0 || size >= announced) return std::nullopt;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0) return std::nullopt;
    return std::to_string(size) + " of " + std::to_string(announced) + " bytes";
}

// Whether the path still leads to the folder held open.
bool still_at(int folder, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return fstat(folder, &held) == 0 && stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// An empty file of a fresh name with the prefix, created in the folder; errno says why not.
std::optional<std::string> create_placeholder(int folder, const std::string& prefix) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 8; ++i) name += kLetters[g_random_int_range(0, sizeof kLetters - 1)];
        const int fd = openat(folder, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

GtkDownloads::GtkDownloads(WebKitWebContext* context, const DownloadHooks* hooks,
                           std::string temp_prefix, std::string own_scheme,
                           std::function<ShellHandle()> shell, LauncherSaveProgress* progress)
    : context_(context),
      hooks_(hooks),
      temp_prefix_(std::move(temp_prefix)),
      own_scheme_(std::move(own_scheme)),
      shell_(std::move(shell)),
      progress_(progress) {
    started_handler_ =
        g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

GtkDownloads::~GtkDownloads() {
    g_signal_handler_disconnect(context_, started_handler_);
    for (auto& download : running_) g_signal_handlers_disconnect_by_data(download.get(), this);
}

DownloadRequest GtkDownloads::describe(WebKitDownload* download, std::string address) const {
    DownloadRequest request;
    if (const ViewIdentity* identity = view_identity(webkit_download_get_web_view(download))) {
        request.window_label = identity->window_label;
        if (identity->top_document) {
            request.top_document = caller_origin(*identity->top_document, own_scheme_, kShellHost);
        }
        const auto now = RecentAddresses::Clock::now();
        if (auto top = identity->answers.find(address, now)) {
            request.cause = *top ? DownloadCause::TopDocumentAnswer : DownloadCause::FrameAnswer;
        }
        request.user_started = identity->user_navigations.find(address, now).has_value();
    }
    request.source = content_origin(address, own_scheme_, kShellHost);
    request.address = std::move(address);
    return request;
}

void GtkDownloads::refused(const std::string& address, const std::string& why) {
    const auto now = std::chrono::steady_clock::now();
    const bool burst = last_refusal_ && now - *last_refusal_ < kRefusalBurst;
    last_refusal_ = now;
    log::debug("a download was refused: " + log::loggable_address(address) + " from " + why);
    if (!burst) {
        log::warning("refusing downloads from " + why + ", first " +
                     log::loggable_address(address) + " (more soon after only at debug level)");
    }
}

void GtkDownloads::stop_progress(State& state) {
    if (state.progress) progress_->ended(*state.progress);
    state.progress.reset();
}

void GtkDownloads::forget(WebKitDownload* download) {
    std::erase_if(running_, [&](const auto& d) { return d.get() == download; });
}

void GtkDownloads::end_without_file(WebKitDownload* download, State& state, int error) {
    state.remove_files();
    stop_progress(state);
    const bool told = std::exchange(state.ended, true);
    if (!told && !exiting_ && hooks_->failed) hooks_->failed(shell_(), state.address, error);
    forget(download);
}

// The placeholder's error, or nothing once WebKit has been told where to write.
std::optional<int> GtkDownloads::start_writing(WebKitDownload* download, State& state,
                                               const char* suggested) {
    auto folder = hooks_->folder ? hooks_->folder() : std::nullopt;
    // Without one the hook has said why.
    if (!folder) return ENOENT;
    state.folder = open(folder->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (state.folder < 0) {
        const int error = errno;
        log::warning("cannot start a download in " + *folder + ": " + std::strerror(error));
        return error;
    }
    state.folder_path = *folder;
    state.expected = announced_length(download);
    const auto free = free_space(state.folder);
    if (state.expected > 0 && free && *free < state.expected) {
        log::warning("cannot download " + std::to_string(state.expected) + " bytes into " +
                     *folder + ": " + std::strerror(ENOSPC) + " (" + std::to_string(*free) +
                     " bytes free)");
        return ENOSPC;
    }
    // A hidden temporary file of our own in the same folder, so that the final rename stays on
    // one file system and never replaces anything.
    auto placeholder = create_placeholder(state.folder, temp_prefix_);
    if (!placeholder) {
        const int error = errno;
        log::warning("cannot start a download in " + *folder + ": " + std::strerror(error));
        return error;
    }
    const std::string pattern = *placeholder;
    state.temp_name = pattern;
    state.suggested_name = suggested != nullptr ? suggested : "";
    const std::string destination = *folder + "/" + pattern;
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, destination.c_str());
    if (state.show_progress) state.progress = progress_->started();
    // Again: the page's announcement may have reached the program only after the start.
    if (hooks_->started) hooks_->started(shell_(), state.address);
    return std::nullopt;
}

gboolean GtkDownloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                             gpointer data) {
    auto* self = static_cast<GtkDownloads*>(data);
    auto* state = state_of(download);
    if (state == nullptr || !state->accepted) {
        webkit_download_cancel(download);
        return TRUE;
    }
    if (auto error = self->start_writing(download, *state, suggested)) {
        state->cancelled = true;
        state->error = *error;
        webkit_download_cancel(download);
    }
    return TRUE;
}

void GtkDownloads::on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto* self = static_cast<GtkDownloads*>(data);
    auto* state = state_of(download);
    if (state == nullptr || state->ended) return;
    if (state->cancelled) {
        self->end_without_file(download, *state, state->error);
        return;
    }
    const int cause = probable_cause(*state, download);
    const std::string engine = error != nullptr ? error->message : "unknown error";
    log::warning("a download into " + state->folder_path + " failed: " +
                 (cause != 0 ? std::strerror(cause) + std::string(" (") + engine + ")" : engine));
    self->end_without_file(download, *state, cause);
}

void GtkDownloads::on_finished(WebKitDownload* download, gpointer data) {
    auto* self = static_cast<GtkDownloads*>(data);
    auto* state = state_of(download);
    // "finished" follows "failed" too; then all is done.
    if (state == nullptr || state->ended) return;
    struct stat written {};
    if (state->temp_name.empty() ||
        fstatat(state->folder, state->temp_name.c_str(), &written, AT_SYMLINK_NOFOLLOW) != 0) {
        log::warning("a download ended without its file");
        self->end_without_file(download, *state, errno);
        return;
    }
    const auto size = static_cast<std::uint64_t>(written.st_size);
    if (!still_at(state->folder, state->folder_path)) {
        // The file would be named where the folder's path leads now, and stay hidden where it is.
        log::warning("a download's folder " + state->folder_path +
                     " was moved or replaced while it was written; the download was removed");
        self->end_without_file(download, *state, ENOENT);
        return;
    }
    if (auto missing = shortfall(download, size)) {
        log::warning("a download ended short and was removed: " + *missing + " of " +
                     log::loggable_address(state->address));
        self->end_without_file(download, *state, 0);
        return;
    }
    state->ended = true;
    self->stop_progress(*state);
    CompletedDownload done{state->folder_path + "/" + state->temp_name, state->address,
                           state->suggested_name, size};
    // From here the hook owns the file.
    state->temp_name.clear();
    self->forget(download);
    if (self->hooks_->finished && !self->exiting_) {
        self->hooks_->finished(self->shell_(), done);
    } else {
        unlink(done.temp_file.c_str());
    }
}

void GtkDownloads::on_received_data(WebKitDownload* download, guint64, gpointer data) {
    auto* self = static_cast<GtkDownloads*>(data);
    auto* state = state_of(download);
    if (state == nullptr || !state->progress) return;
    self->progress_->advanced(*state->progress, webkit_download_get_received_data_length(download),
                              announced_length(download));
}

void GtkDownloads::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<GtkDownloads*>(data);
    auto* state = new State();
    state->address = address_of(download);
    g_object_set_data_full(G_OBJECT(download), kStateKey, state,
                           [](gpointer p) { delete static_cast<State*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), data);
    const DownloadRequest request = self->describe(download, state->address);
    DownloadVerdict verdict =
        self->hooks_->accept ? self->hooks_->accept(request) : DownloadVerdict{false, "no rule"};
    if (self->exiting_) verdict = {false, "a program that is ending"};
    state->accepted = verdict.accepted;
    state->show_progress = verdict.show_progress;
    if (!state->accepted) {
        self->refused(state->address, verdict.why);
        // Its cancel comes back as "failed" and "finished": the refusal has said all there is,
        // and the hooks hear only of downloads they accepted.
        state->ended = true;
        webkit_download_cancel(download);
        return;
    }
    self->running_.push_back(retain(download));
    // Said at once: the engine may take seconds to answer for a large Blob, and the page waits
    // for word that its file is taken.
    if (self->hooks_->started) self->hooks_->started(self->shell_(), state->address);
}

std::vector<GObjectPtr<WebKitDownload>> GtkDownloads::snapshot() const {
    std::vector<GObjectPtr<WebKitDownload>> out;
    for (const auto& download : running_) out.push_back(retain(download.get()));
    return out;
}

std::size_t GtkDownloads::fail_running() {
    const auto running = snapshot();
    for (const auto& download : running) {
        State* state = state_of(download.get());
        if (state == nullptr) continue;
        // Not cancelled: the engine has no process left to tell, and its own end of the
        // download, if it comes, finds it ended.
        state->cancelled = true;
        end_without_file(download.get(), *state, 0);
    }
    return running.size();
}

void GtkDownloads::cancel_running(std::chrono::milliseconds limit) {
    exiting_ = true;
    if (running_.empty()) return;
    for (const auto& download : running_) {
        if (State* state = state_of(download.get())) state->cancelled = true;
        webkit_download_cancel(download.get());
    }
    // The network process confirms each cancel once it has stopped writing.
    bool out_of_time = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(limit.count()),
        +[](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &out_of_time);
    while (!running_.empty() && !out_of_time) g_main_context_iteration(nullptr, TRUE);
    if (!out_of_time) g_source_remove(timer);
    const std::size_t left = running_.size();
    for (const auto& download : snapshot()) {
        if (State* state = state_of(download.get())) end_without_file(download.get(), *state, 0);
    }
    if (left > 0) {
        log::warning(std::to_string(left) + " download(s) did not stop within " +
                     std::to_string(limit.count()) + " ms of the exit; their files were removed");
    }
}

}  // namespace webshell::gtk
