// The program's start-up: registrations, the context thread, the application, the run loop.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "config/settings_store.hpp"
#include "config/test_hooks.hpp"
#include "webshell/app_context.hpp"
#include "webshell/application.hpp"
#include "webshell/result.hpp"

namespace dorvan {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

using ApplicationFactory = std::function<webshell::Result<std::unique_ptr<webshell::Application>>(
    webshell::Builder, webshell::AppContext)>;

// The setup step, the page-load hook and the window-event hook, registered in that order, and
// the download hooks, which decide on downloads with the access rules. The zoom the user sets
// goes into the settings.
webshell::Builder make_builder(const TestHooks& hooks,
                               std::vector<webshell::PageAccessRule> access_rules,
                               std::shared_ptr<SettingsStore> settings);

// Runs build on a thread with an 8 MiB stack and waits for it. A thread that cannot start, or a
// build that fails, ends the process with status 101.
webshell::AppContext build_context_on_thread(
    const std::function<webshell::Result<webshell::AppContext>()>& build);

// Never returns: the process ends inside the run loop, or with 101 on a start-up failure.
[[noreturn]] void start(const TestHooks& hooks, const ApplicationFactory& create);

}  // namespace dorvan
