// Downloads of the web views as the program decides on them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "webshell/page_access.hpp"
#include "webshell/shell_handle.hpp"

namespace webshell {

// Every download a web view starts (an export's object address, an attachment answer, a
// download link) passes here. `accept` decides at once whether it may happen at all; an
// accepted one is written into a temporary file of `folder()` and, when complete, handed to
// `finished`, which names it. Refused, failed, cancelled and short downloads leave nothing.
enum class DownloadCause {
    TopDocumentAnswer,  // the answer to the top document's own navigation
    FrameAnswer,        // the answer to a frame's navigation
    // No answer came first: a link with a download attribute, which WebKit turns into a
    // download at once, and only for content of the linking document's own origin.
    Link,
};
struct DownloadRequest {
    std::string window_label;  // the window whose web view started it; empty when none did
    // The top document of that web view, as last committed; nothing when it has none yet.
    std::optional<CallerOrigin> top_document;
    // Whose content the address is (content_origin); nothing for data: and the like.
    std::optional<CallerOrigin> source;
    std::string address;
    // How the view came to it (WebKit does not say which frame started a download).
    DownloadCause cause = DownloadCause::Link;
    // A navigation the user started, in any frame, led here.
    bool user_started = false;
};
struct DownloadVerdict {
    bool accepted = false;
    std::string why;  // for the log, when refused
    // Accepted: its writing shows on the launcher icon once it has run a while (with the other
    // running ones that show).
    bool show_progress = false;
};
struct CompletedDownload {
    std::string temp_file;  // complete; the hook owns it
    std::string address;
    std::string suggested_name;  // the server's or the link's name for it
    std::uint64_t size = 0;
};
struct DownloadHooks {
    // Nothing set refuses every download.
    std::function<DownloadVerdict(const DownloadRequest&)> accept;
    // The folder to download into; nothing refuses the download.
    std::function<std::optional<std::string>()> folder;
    // Main thread, for accepted downloads: it was taken (said when it starts and again when
    // writing begins); or it ended without a file (the
    // temporary file is gone already), `error` being the system's reason (an errno value) when
    // one is known, else 0.
    std::function<void(const ShellHandle&, const std::string& address)> started;
    std::function<void(const ShellHandle&, const std::string& address, int error)> failed;
    std::function<void(const ShellHandle&, const CompletedDownload&)> finished;
};

}  // namespace webshell
