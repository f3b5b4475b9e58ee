/*
 * Takes the program from its test hooks to the run loop. start builds the application context on a
 * thread of its own, loads the settings, applies them to the window configuration, fills a Builder
 * with hooks and hands both to the factory. Errors in building the context or the application end
 * the process through fail_startup instead of returning to the caller. The settings store is
 * shared by start and several of the hooks.
 */
#include "app/startup.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/fatal.hpp"
#include "app/run_event_handler.hpp"
#include "app/setup_step.hpp"
#include "config/context_builder.hpp"
#include "main_window/kept_zoom.hpp"
#include "main_window/pasted_images.hpp"
#include "main_window/unreachable_service.hpp"
#include "main_window/web_process_recovery.hpp"
#include "main_window/window_hooks.hpp"
#include "notifications/notification_hooks.hpp"
#include "outside_links/top_navigation.hpp"
#include "preferences/preferences_window.hpp"
#include "saving/web_downloads.hpp"
#include "tray/menu_handler.hpp"
#include "webshell/log.hpp"
#include "webshell/shell.hpp"

namespace dorvan {
namespace {

// Carries the input and the result across the thread boundary. build is borrowed from the caller,
// and context stays empty until the thread has filled it.
struct ContextJob {
    const std::function<webshell::Result<webshell::AppContext>()>* build;
    std::optional<webshell::AppContext> context;
};

void* run_context_job(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    auto result = (*job->build)();
    // A failed build ends the process from this thread, so a join that returns means context is
    // set.
    if (!result) fail_startup(context_failure_message(result.error()));
    job->context = std::move(result.value());
    return nullptr;
}

webshell::Result<webshell::AppContext> build_context(const TestHooks& hooks) {
    if (hooks.fault == TestFault::Context) return webshell::Error{"test fault: context"};
    ServiceOrigin service = built_in_service_origin();
    if (hooks.service_origin) {
        auto parsed = parse_service_origin(*hooks.service_origin);
        if (!parsed)
            return webshell::Error{"invalid service origin '" + *hooks.service_origin + "'"};
        service = *parsed;
    }
    return build_app_context(service);
}

}  // namespace

webshell::Builder make_builder(const TestHooks& hooks,
                               std::vector<webshell::PageAccessRule> access_rules,
                               std::shared_ptr<SettingsStore> settings) {
    webshell::Builder builder;
    // One object for two users: the setup step passes it to the listener that records announced
    // exports, and the download hooks use the same one.
    auto exports = std::make_shared<PendingExports>();
    if (hooks.fault == TestFault::Setup) {
        builder.setup = [](const webshell::ShellHandle&) -> webshell::MaybeError {
            return "test fault: setup";
        };
    } else {
        builder.setup = [exports, settings](const webshell::ShellHandle& shell) {
            // Only the first instance sets up, with its log in place.
            settings->report_read_problems();
            // The autostart entry follows the setting, whatever became of it since.
            webshell::log::warn_if_failed(
                "starting at login is not set up",
                shell->set_start_at_login(settings->current().start_at_login));
            return setup_step(shell, exports);
        };
    }
    builder.zoom_changed = zoom_keeper(settings);
    builder.preferences = preferences_window(settings);
    builder.page_load = on_page_load;
    builder.navigation = navigation_policy(access_rules);
    builder.failed_load = waiting_page_policy();
    builder.web_process_end = web_process_end_policy();
    builder.notifications = notification_hooks(access_rules);
    builder.image_paste = image_paste_policy(access_rules);
    // The last use of access_rules, hence the move. A hook that needs the rules must be set above
    // this line, where they are still intact.
    builder.downloads = web_download_hooks(std::move(access_rules), exports);
    builder.window_event_hooks.push_back(on_window_event);
    builder.menu_handler = on_tray_menu;
    return builder;
}

webshell::AppContext build_context_on_thread(
    const std::function<webshell::Result<webshell::AppContext>()>& build) {
    ContextJob job{&build, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The pthread calls return the error number rather than setting errno, so rc is kept and given
    // to strerror. A rejected stack size skips the creation and takes the same failure path.
    int rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, run_context_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) fail_startup(thread_failure_message(std::strerror(rc)));
    pthread_setname_np(thread, "context-create");
    // job lives on this stack and the thread writes to it, so the join must come before context is
    // read and before this function returns.
    pthread_join(thread, nullptr);
    return std::move(*job.context);
}

void start(const TestHooks& hooks, const ApplicationFactory& create) {
    webshell::AppContext context = build_context_on_thread([&] { return build_context(hooks); });
    auto settings = std::make_shared<SettingsStore>(settings_file_path(process_environment));
    open_at_kept_zoom(context.config.window, settings->current());
    context.config.color_scheme = shell_color_scheme(settings->current().color_scheme);
    // The rules are copied out of context here, before the next line moves context away. The zoom
    // and colour scheme likewise have to be set above the move.
    webshell::Builder builder = make_builder(hooks, context.access_rules, settings);
    auto app = create(std::move(builder), std::move(context));
    if (!app) fail_startup(create_failure_message(app.error()));
    app.value()->run(on_run_event);
    std::abort();  // run ends the process itself
}

}  // namespace dorvan
