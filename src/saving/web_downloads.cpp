#include "saving/web_downloads.hpp"

#include <unistd.h>

#include "config/page_contract.hpp"
#include "saving/dosya_kaydet.hpp"
#include "saving/downloads_folder.hpp"
#include "saving/save_listeners.hpp"
#include "webshell/common/access_check.hpp"
#include "webshell/log.hpp"

namespace dorvan {
namespace {

void tell_pages(const webshell::ShellHandle& shell, std::string_view event, std::string payload) {
    webshell::log::warn_if_failed("cannot tell the pages about an export",
                                  shell->event_bus().emit(event, std::move(payload)));
}

void finish_export(const webshell::ShellHandle& shell, const webshell::CompletedDownload& done,
                   const ExpectedExport& wanted) {
    if (done.size != wanted.size) {
        webshell::log::warning("an export was removed: " + std::to_string(done.size) + " of " +
                               std::to_string(wanted.size) + " bytes arrived");
        unlink(done.temp_file.c_str());
        tell_pages(shell, kSaveStateEvent, export_failed(done.address, 0));
        return;
    }
    int error = 0;
    auto path = adopt_into_folder(done.temp_file, wanted.name, &error);
    if (!path) {
        tell_pages(shell, kSaveStateEvent, export_failed(done.address, error));
        return;
    }
    // The reveal is started first; the replies go out whether or not it could be.
    shell->reveal_file(path->string());
    tell_pages(shell, kSaveStateEvent, export_state(done.address, "saved", &*path));
    tell_pages(shell, kSavedEvent, saved_reply(*path));
}

}  // namespace

bool download_permitted(const std::vector<webshell::PageAccessRule>& rules,
                        const webshell::DownloadRequest& request) {
    return request.top_document && request.source &&
           webshell::origin_permitted(rules, request.window_label, *request.top_document) &&
           webshell::origin_permitted(rules, request.window_label, *request.source);
}

webshell::DownloadVerdict download_verdict(const std::vector<webshell::PageAccessRule>& rules,
                                           const PendingExports& exports,
                                           const webshell::DownloadRequest& request) {
    if (request.window_label.empty()) return {false, "no window of the shell"};
    if (!download_permitted(rules, request)) return {false, "a page the rules do not admit"};
    // A frame could otherwise fill the folder with the service's files, never touched by the
    // user: a frame's answer is saved only when the user started it, or it is an export the
    // bridge announced.
    if (request.cause != webshell::DownloadCause::FrameAnswer || request.user_started ||
        exports.expected(request.address)) {
        // Every save the user waits for shows how far it is, exports and downloads alike.
        return {true, {}, true};
    }
    return {false, "a frame, unasked by the user"};
}

webshell::DownloadHooks web_download_hooks(std::vector<webshell::PageAccessRule> rules,
                                           std::shared_ptr<PendingExports> exports) {
    webshell::DownloadHooks hooks;
    hooks.accept = [rules = std::move(rules), exports](const webshell::DownloadRequest& request) {
        return download_verdict(rules, *exports, request);
    };
    hooks.folder = []() -> std::optional<std::string> {
        // Without one the download is refused; the lookup has said why.
        auto folder = downloads_folder();
        if (!folder) return std::nullopt;
        return folder->string();
    };
    hooks.started = [exports](const webshell::ShellHandle& shell, const std::string& address) {
        if (exports->begin(address)) {
            tell_pages(shell, kSaveStateEvent, export_state(address, "writing"));
        }
    };
    hooks.failed = [exports](const webshell::ShellHandle& shell, const std::string& address,
                             int error) {
        if (exports->take(address)) {
            tell_pages(shell, kSaveStateEvent, export_failed(address, error));
        }
    };
    hooks.finished = [exports](const webshell::ShellHandle& shell,
                               const webshell::CompletedDownload& done) {
        if (auto wanted = exports->take(done.address)) {
            finish_export(shell, done, *wanted);
            return;
        }
        // Same cleaned, numbered, never-replacing names as the page's exports.
        if (auto path = adopt_into_folder(done.temp_file, done.suggested_name)) {
            shell->reveal_file(path->string());
        }
    };
    return hooks;
}

}  // namespace dorvan
