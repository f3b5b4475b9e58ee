/*
 * Connects page events to the code that opens links, saves files and counts for the tray, then
 * clears old temporary files. The tray comes first: if it fails, its error is returned before a
 * listener is registered. Its value then moves into the stats listener, so it cannot be used after
 * that. The lambdas capture shell and exports by value because they outlive this call.
 */
#include "app/setup_step.hpp"

#include "app/test_echo.hpp"
#include "config/page_contract.hpp"
#include "outside_links/open_url_listener.hpp"
#include "saving/dosya_kaydet.hpp"
#include "saving/downloads_folder.hpp"
#include "saving/save_listeners.hpp"
#include "saving/stale_temporaries.hpp"
#include "tray/tray_setup.hpp"
#include "webshell/log.hpp"

namespace dorvan {

webshell::MaybeError setup_step(const webshell::ShellHandle& shell,
                                const std::shared_ptr<PendingExports>& exports) {
    auto tray = create_tray(shell);
    if (!tray) return tray.error();
    // The names are fixed and valid, so registering cannot fail; listeners stay until exit.
    auto& bus = shell->event_bus();
    bus.listen(std::string(kOpenUrlEvent),
               [shell](const webshell::PageEvent& event) { on_open_url(shell, event); });
    bus.listen(std::string(kSaveBlobEvent),
               [exports](const webshell::PageEvent& event) { on_save_blob(event, *exports); });
    // Set before the listener is added, so the limit is in place when the first save arrives.
    bus.limit_payload(std::string(kSaveFileEvent), kSaveFilePayloadLimit);
    bus.listen(std::string(kSaveFileEvent), [shell](const webshell::PageEvent& event) {
        on_save_file(shell, event, [](std::string_view name, std::string_view b64) {
            return dosya_kaydet(name, b64);
        });
    });
    bus.listen(std::string(kStatsEvent), counter_listener(std::move(tray.value()), shell));
    // What an earlier run that was killed left half written. Without a folder the first save
    // says why.
    if (auto folder = downloads_folder(process_environment)) {
        // A count of zero logs nothing, and the outcome of the clean-up does not change the step's
        // result.
        if (auto removed =
                remove_stale_temporaries(*folder, {kDownloadTempPrefix, kSaveTempPrefix})) {
            webshell::log::debug("removed " + std::to_string(removed) +
                                 " temporary file(s) an earlier run left in " + folder->string());
        }
    }
#ifdef DORVAN_TEST_HOOKS
    listen_for_test_echo(shell);
#endif
    return std::nullopt;
}

}  // namespace dorvan
