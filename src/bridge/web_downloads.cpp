#include "bridge/web_downloads.hpp"

#include "bridge/dosya_kaydet.hpp"
#include "bridge/downloads_folder.hpp"

namespace dorvan {

webshell::DownloadHooks web_download_hooks() {
    webshell::DownloadHooks hooks;
    hooks.folder = []() -> std::optional<std::string> {
        // Without one the download is refused; the lookup has said why.
        auto folder = downloads_folder();
        if (!folder) return std::nullopt;
        return folder->string();
    };
    hooks.finished = [](const webshell::ShellHandle& shell, const std::string& temp_file,
                        const std::string& suggested_name) {
        // Same cleaned, numbered, never-replacing names as the page's exports.
        if (auto path = adopt_into_folder(temp_file, suggested_name)) {
            shell->reveal_file(path->string());
        }
    };
    return hooks;
}

}  // namespace dorvan
