#include "webshell/gtk/desktop/launch_application.hpp"

#include "webshell/gtk/desktop/activation_token.hpp"
#include "webshell/gtk/desktop/platform_data.hpp"

namespace webshell::gtk {
namespace {

struct LaunchApplication {
    GtkApplication parent;
};
struct LaunchApplicationClass {
    GtkApplicationClass parent_class;
};

GType launch_application_get_type();
G_DEFINE_TYPE(LaunchApplication, launch_application, GTK_TYPE_APPLICATION)

void launch_application_init(LaunchApplication*) {}

void add_platform_data(GApplication* application, GVariantBuilder* builder) {
    G_APPLICATION_CLASS(launch_application_parent_class)->add_platform_data(application, builder);
    // Kept only when the launcher gave no DESKTOP_STARTUP_ID, so GTK has added none.
    const std::string& token = launch_activation_token();
    if (!token.empty()) {
        g_variant_builder_add(builder, "{sv}", "desktop-startup-id",
                              g_variant_new_string(token.c_str()));
    }
}

// The running instance's side: a second launch's platform data comes over the session bus, and
// GTK hands its startup id or activation token on to the display server.
void before_emit(GApplication* application, GVariant* platform_data) {
    const GVariantPtr cleaned = cleaned_platform_data(platform_data);
    G_APPLICATION_CLASS(launch_application_parent_class)->before_emit(application, cleaned.get());
}

void launch_application_class_init(LaunchApplicationClass* klass) {
    G_APPLICATION_CLASS(klass)->add_platform_data = add_platform_data;
    G_APPLICATION_CLASS(klass)->before_emit = before_emit;
}

}  // namespace

GtkApplication* launch_application_new(const char* application_id, GApplicationFlags flags) {
    return GTK_APPLICATION(g_object_new(launch_application_get_type(), "application-id",
                                        application_id, "flags", flags, nullptr));
}

}  // namespace webshell::gtk
