#include "webshell/gtk/view/spell_checking.hpp"

#include <chrono>
#include <memory>

#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// A world of its own: the page channel's world hears only the top frame's relay, while this one
// listens in every frame, where a text field may be too. What it posts carries no data and grants
// nothing: at worst a frame makes the dictionaries load early.
constexpr const char* kWorld = "dorvan-text-fields";
// The script below posts to it by this name.
constexpr const char* kHandler = "fieldUsed";

// Tells once that the user focused or typed into a text field. Focus that a page gives itself
// (autofocus at load) is no sign of a user about to type, so focus counts only with a user
// activation; a keystroke in a field always counts.
constexpr const char* kScript = R"js((function () {
  var fields = ['', 'text', 'search', 'email', 'url', 'tel'];
  function isTextField(t) {
    if (!t || t.nodeType !== 1) return false;
    if (t.isContentEditable) return true;
    if (t.localName === 'textarea') return true;
    return t.localName === 'input' && fields.indexOf((t.getAttribute('type') || '').toLowerCase()) >= 0;
  }
  function used(e) {
    var target = e.composedPath ? e.composedPath()[0] : e.target;
    if (!e.isTrusted || !isTextField(target)) return;
    var activation = navigator.userActivation;
    if (e.type === 'focusin' && activation && !activation.isActive) return;
    document.removeEventListener('focusin', used, true);
    document.removeEventListener('keydown', used, true);
    window.webkit.messageHandlers.fieldUsed.postMessage('');
  }
  document.addEventListener('focusin', used, true);
  document.addEventListener('keydown', used, true);
})();)js";

using UserScriptPtr = std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>>;

}  // namespace

struct DeferredSpellChecking::Watch {
    GObjectPtr<WebKitUserContentManager> manager;
    UserScriptPtr script;
    gulong handler_id = 0;
};

DeferredSpellChecking::DeferredSpellChecking(WebKitWebContext* context,
                                             std::vector<std::string> languages)
    : context_(context), languages_(std::move(languages)) {}

DeferredSpellChecking::~DeferredSpellChecking() {
    if (idle_ != 0) g_source_remove(idle_);
    stop_watching();
}

void DeferredSpellChecking::watch_view(WebKitWebView* view) {
    if (loaded_ || languages_.empty()) return;
    Watch watch;
    watch.manager = retain(webkit_web_view_get_user_content_manager(view));
    watch.script.reset(webkit_user_script_new_for_world(
        kScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kWorld, nullptr, nullptr));
    webkit_user_content_manager_add_script(watch.manager.get(), watch.script.get());
    webkit_user_content_manager_register_script_message_handler_in_world(watch.manager.get(),
                                                                         kHandler, kWorld);
    const std::string signal = std::string("script-message-received::") + kHandler;
    watch.handler_id =
        g_signal_connect(watch.manager.get(), signal.c_str(), G_CALLBACK(on_field_used), this);
    watches_.push_back(std::move(watch));
}

void DeferredSpellChecking::on_field_used(WebKitUserContentManager*, JSCValue*, gpointer data) {
    auto* self = static_cast<DeferredSpellChecking*>(data);
    if (self->loaded_ || self->idle_ != 0) return;
    // After the focus has been drawn: the load holds the main loop, and a user who has just
    // clicked into a field takes longer than that to start typing.
    self->idle_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<DeferredSpellChecking*>(data);
            self->idle_ = 0;
            self->load();
            return G_SOURCE_REMOVE;
        },
        self, nullptr);
}

void DeferredSpellChecking::stop_watching() {
    for (auto& watch : watches_) {
        g_signal_handler_disconnect(watch.manager.get(), watch.handler_id);
        webkit_user_content_manager_unregister_script_message_handler_in_world(watch.manager.get(),
                                                                               kHandler, kWorld);
        webkit_user_content_manager_remove_script(watch.manager.get(), watch.script.get());
    }
    watches_.clear();
}

void DeferredSpellChecking::load() {
    if (loaded_ || languages_.empty()) return;
    loaded_ = true;
    stop_watching();
    const auto started = std::chrono::steady_clock::now();
    std::vector<const char*> names;
    for (const auto& language : languages_) names.push_back(language.c_str());
    names.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context_, TRUE);
    webkit_web_context_set_spell_checking_languages(context_, names.data());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // WebKit keeps only the languages it has a dictionary for.
    std::string in_effect;
    const gchar* const* kept = webkit_web_context_get_spell_checking_languages(context_);
    for (std::size_t i = 0; kept != nullptr && kept[i] != nullptr; ++i) {
        in_effect += (in_effect.empty() ? "" : ", ") + std::string(kept[i]);
    }
    if (in_effect.empty()) {
        log::warning("no spelling dictionary is installed for the text fields' languages");
    } else {
        log::debug("spell checking in " + in_effect + " (dictionaries loaded in " +
                   std::to_string(took.count()) + " ms)");
    }
}

}  // namespace webshell::gtk
