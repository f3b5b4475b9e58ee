/*
 * Ties a window label and the last committed address to a web view as GObject data;
 * set_view_identity must run first, since a commit noted on a view without an identity is dropped.
 */
#include "webshell/gtk/view_identity.hpp"

namespace webshell::gtk {
namespace {

constexpr const char* kIdentityKey = "webshell-view-identity";

ViewIdentity* mutable_identity(WebKitWebView* view) {
    return static_cast<ViewIdentity*>(g_object_get_data(G_OBJECT(view), kIdentityKey));
}

}  // namespace

void set_view_identity(WebKitWebView* view, std::string window_label) {
    auto* identity = new ViewIdentity{std::move(window_label), std::nullopt};
    // The view owns the identity: GObject runs the deleter when the view is finalized or a second
    // call replaces it, and pointers from view_identity dangle after that.
    g_object_set_data_full(G_OBJECT(view), kIdentityKey, identity,
                           [](gpointer p) { delete static_cast<ViewIdentity*>(p); });
}

void note_committed_document(WebKitWebView* view, const char* address) {
    if (auto* identity = mutable_identity(view)) {
        identity->top_document =
            address != nullptr ? std::optional<std::string>(address) : std::nullopt;
    }
}

const ViewIdentity* view_identity(WebKitWebView* view) {
    return view != nullptr ? mutable_identity(view) : nullptr;
}

}  // namespace webshell::gtk
