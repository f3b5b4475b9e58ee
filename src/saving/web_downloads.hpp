// Every download of the web view, under one set of rules: only pages the access rules admit
// save, only complete files get a name, and an export the bridge announced is answered.
#pragma once

#include <memory>
#include <vector>

#include "saving/pending_exports.hpp"
#include "webshell/downloads.hpp"

namespace dorvan {

// A download may happen when the view's top document is a page the rules admit for its window
// and the address is content of such a page (its own web address, or a blob: address made by
// one). WebKit does not say which frame started a download, so a frame of another origin is
// told apart by the address alone; data: addresses name no maker and are refused (the bridge
// turns the page's own into Blobs).
bool download_permitted(const std::vector<webshell::PageAccessRule>& rules,
                        const webshell::DownloadRequest& request);

// Whether a download may happen: only where download_permitted, and a frame's answer only when
// the user started it or it is an export the bridge announced; else why not.
webshell::DownloadVerdict download_verdict(const std::vector<webshell::PageAccessRule>& rules,
                                           const PendingExports& exports,
                                           const webshell::DownloadRequest& request);

webshell::DownloadHooks web_download_hooks(std::vector<webshell::PageAccessRule> rules,
                                           std::shared_ptr<PendingExports> exports);

}  // namespace dorvan
