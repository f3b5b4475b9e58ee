#include "webshell/gtk/desktop/gtk_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/gtk/glib/main_loop_timer.hpp"
#include "webshell/gtk/glib/main_thread.hpp"
#include "webshell/gtk/glib/pixbuf.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLoopEnded = "the main loop has ended";

// A new folder of mode 0700 in base, named "<prefix>-tray-XXXXXX".
Result<fs::path> make_private_folder(const fs::path& base, const std::string& prefix) {
    std::string name = (base / (prefix + "-tray-XXXXXX")).string();
    // mkdtemp makes it with mode 0700.
    if (mkdtemp(name.data()) == nullptr) {
        return Error{"cannot make a folder for the tray icon in " + base.string() + ": " +
                     std::strerror(errno)};
    }
    return fs::path(name);
}

// Runs fn on the main thread and hands back its result, or the error when the loop has ended.
template <class T>
Result<T> on_main(const std::function<Result<T>()>& fn) {
    auto result = call_on_main(fn);
    if (!result) return Error{kLoopEnded};
    return std::move(*result);
}

// Handles may be dropped on any thread, but widgets belong to the main thread. On the main
// thread the release happens at once, so that items of a dropped menu are free for the next.
void release_on_main(std::function<void()> fn) {
    if (on_main_thread()) {
        fn();
    } else {
        post_to_main(std::move(fn));
    }
}

MaybeError check_text(const std::string& text, const char* what) {
    if (text.find('\0') != std::string::npos) return std::string(what) + " holds a NUL character";
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::string(what) + " is not valid UTF-8";
    }
    return std::nullopt;
}

struct Activation {
    std::string id;
    ActivationSink sink;
};

class GtkMenuItemHandle final : public MenuItem {
  public:
    GtkMenuItemHandle(std::string id, GtkWidget* widget) : id_(std::move(id)), widget_(widget) {}
    ~GtkMenuItemHandle() override {
        GtkWidget* widget = widget_;
        release_on_main([widget] { g_object_unref(widget); });
    }
    GtkMenuItemHandle(const GtkMenuItemHandle&) = delete;
    GtkMenuItemHandle& operator=(const GtkMenuItemHandle&) = delete;

    const std::string& id() const override { return id_; }

    MaybeError set_label(const std::string& text) override {
        if (auto error = check_text(text, "the label")) return error;
        // The menu item announces the change, and the exported menu passes it on to the panel.
        // The same text again changes nothing: pages report their counts on a timer, mostly
        // unchanged, and every label handed over is work for the menu, its export and the panel.
        if (!run_on_main([&] {
                if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(widget_)), text.c_str()) == 0) {
                    return;
                }
                gtk_menu_item_set_label(GTK_MENU_ITEM(widget_), text.c_str());
            })) {
            return std::string(kLoopEnded);
        }
        return std::nullopt;
    }

    GtkWidget* widget() const { return widget_; }
    // Main thread only.
    bool in_menu = false;

  private:
    std::string id_;
    GtkWidget* widget_;  // our own reference
};

class GtkMenuHandle final : public Menu {
  public:
    GtkMenuHandle(GtkWidget* menu, std::vector<std::shared_ptr<GtkMenuItemHandle>> items)
        : menu_(menu), items_(std::move(items)) {}
    ~GtkMenuHandle() override {
        // The items outlive the menu in their own handles and may join another menu then.
        GtkWidget* menu = menu_;
        release_on_main([menu, items = std::move(items_)] {
            for (const auto& item : items) {
                gtk_container_remove(GTK_CONTAINER(menu), item->widget());
                item->in_menu = false;
            }
            g_object_unref(menu);
        });
    }
    GtkMenuHandle(const GtkMenuHandle&) = delete;
    GtkMenuHandle& operator=(const GtkMenuHandle&) = delete;

    GtkWidget* widget() const { return menu_; }
    // Main thread only.
    bool in_tray = false;

  private:
    GtkWidget* menu_;  // our own reference
    std::vector<std::shared_ptr<GtkMenuItemHandle>> items_;
};

Result<MenuItemHandle> make_item_on_main(const MenuItemSpec& wanted, ActivationSink on_activate) {
    if (wanted.id.empty()) return Error{"a menu item needs an id"};
    if (auto error = check_text(wanted.id, "the menu item id")) return Error{*error};
    if (auto error = check_text(wanted.label, "the label")) return Error{*error};
    // A plain item: the label is shown as it is, an underscore included.
    GtkWidget* widget = gtk_menu_item_new_with_label(wanted.label.c_str());
    g_object_ref_sink(widget);
    gtk_widget_set_sensitive(widget, wanted.enabled);
    gtk_widget_show(widget);
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            const auto* activation = static_cast<const Activation*>(data);
            if (activation->sink) activation->sink(activation->id);
        }),
        new Activation{wanted.id, std::move(on_activate)},
        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
    return MenuItemHandle(std::make_shared<GtkMenuItemHandle>(wanted.id, widget));
}

Result<MenuHandle> make_menu_on_main(const std::vector<MenuEntry>& entries) {
    // Everything is checked before anything changes, so a refused menu leaves its items free.
    std::vector<std::shared_ptr<GtkMenuItemHandle>> items;
    std::set<const GtkMenuItemHandle*> seen;
    for (const auto& entry : entries) {
        const auto* handle = std::get_if<MenuItemHandle>(&entry);
        if (handle == nullptr) continue;
        auto item = std::dynamic_pointer_cast<GtkMenuItemHandle>(*handle);
        if (!item) return Error{"a menu entry is not an item of this shell"};
        if (item->in_menu || !seen.insert(item.get()).second) {
            return Error{"menu item '" + item->id() + "' already belongs to a menu"};
        }
        items.push_back(std::move(item));
    }
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    std::size_t next_item = 0;
    for (const auto& entry : entries) {
        GtkWidget* child = nullptr;
        if (std::holds_alternative<MenuSeparator>(entry)) {
            child = gtk_separator_menu_item_new();
            gtk_widget_show(child);
        } else {
            child = items[next_item]->widget();
            items[next_item]->in_menu = true;
            ++next_item;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), child);
    }
    return MenuHandle(std::make_shared<GtkMenuHandle>(menu, std::move(items)));
}

}  // namespace

Result<MenuItemHandle> make_menu_item(const MenuItemSpec& wanted, ActivationSink on_activate) {
    return on_main<MenuItemHandle>(
        [&] { return make_item_on_main(wanted, std::move(on_activate)); });
}

Result<MenuHandle> make_menu(const std::vector<MenuEntry>& entries) {
    return on_main<MenuHandle>([&] { return make_menu_on_main(entries); });
}

struct TrayIcons::Icon {
    GObjectPtr<AppIndicator> indicator;
    MenuHandle menu;
};

// Whether the indicator is registered with a watcher, where the library says so.
bool registered(AppIndicator* indicator) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(indicator), "connected") == nullptr) {
        return false;
    }
    gboolean connected = FALSE;
    g_object_get(indicator, "connected", &connected, nullptr);
    return connected != FALSE;
}

struct TrayIcons::TrayWait {
    std::function<void(bool)> answer;
    SignalConnections signals;
    MainLoopTimer timer;
};

void TrayIcons::when_in_tray(std::chrono::milliseconds wait, std::function<void(bool)> answer) {
    if (icons_.empty()) return answer(false);
    AppIndicator* indicator = icons_.front()->indicator.get();
    if (registered(indicator)) return answer(true);
    wait_ = std::make_unique<TrayWait>();
    wait_->answer = std::move(answer);
    wait_->signals.connect(
        indicator, "connection-changed",
        +[](AppIndicator*, gboolean connected, gpointer data) {
            if (connected) static_cast<TrayIcons*>(data)->finish_wait(true);
        },
        this);
    wait_->timer.wake_at(
        std::chrono::steady_clock::now() + wait,
        +[](gpointer data) -> gboolean {
            static_cast<TrayIcons*>(data)->finish_wait(false);
            return G_SOURCE_REMOVE;
        },
        this);
}

void TrayIcons::finish_wait(bool in_tray) {
    // The answer may remove the icons, and with them this wait: it is taken out first.
    std::unique_ptr<TrayWait> done = std::move(wait_);
    if (done) done->answer(in_tray);
}

TrayIcons::TrayIcons(std::string id_prefix) : id_prefix_(std::move(id_prefix)) {}

TrayIcons::~TrayIcons() {
    remove_all();
}

MaybeError TrayIcons::add(const TrayIconSpec& wanted) {
    return call_on_main<MaybeError>([&] { return add_on_main(wanted); })
        .value_or(std::string(kLoopEnded));
}

MaybeError TrayIcons::add_on_main(const TrayIconSpec& wanted) {
    auto* menu = dynamic_cast<GtkMenuHandle*>(wanted.menu.get());
    if (menu == nullptr) return "a tray icon needs a menu of this shell";
    if (menu->in_tray) return "the menu already belongs to a tray icon";
    auto pixbuf = pixbuf_from(wanted.image);
    if (!pixbuf) return "the tray icon's image is not a width x height RGBA image";
    // Panels look the name up in the icon theme path, the folder, and cache icons by name: each
    // icon gets its own name and is written once.
    const std::string number = std::to_string(icons_.size() + 1);
    std::string icon_name = "tray-icon-" + number;
    std::optional<fs::path> folder = image_folder();
    fs::path png;
    if (folder) {
        png = *folder / (icon_name + ".png");
        GErrorPtr error;
        if (!gdk_pixbuf_save(pixbuf.get(), png.c_str(), "png", into(error), nullptr)) {
            log::warning("cannot write the tray icon's image " + png.string() + ": " +
                         message_of(error) + "; the tray shows the icon theme's " +
                         themed_icon_name() + " instead");
            std::error_code ignored;
            fs::remove(png, ignored);
            png.clear();
            folder.reset();
        }
    }
    if (!folder) icon_name = themed_icon_name();
    const std::string id = icons_.empty() ? id_prefix_ : id_prefix_ + "-" + number;
    GObjectPtr<AppIndicator> indicator(
        folder ? app_indicator_new_with_path(id.c_str(), icon_name.c_str(),
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             folder->c_str())
               : app_indicator_new(id.c_str(), icon_name.c_str(),
                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!indicator) {
        std::error_code ignored;
        if (!png.empty()) fs::remove(png, ignored);
        return std::string("cannot create the tray icon");
    }
    gtk_widget_show(menu->widget());
    app_indicator_set_menu(indicator.get(), GTK_MENU(menu->widget()));
    app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
    menu->in_tray = true;
    icons_.push_back(std::make_unique<Icon>(Icon{std::move(indicator), wanted.menu}));
    return std::nullopt;
}

std::optional<fs::path> TrayIcons::image_folder() {
    if (!folder_.empty()) return folder_;
    if (no_folder_) return std::nullopt;
    // The user's runtime folder is private and emptied at logout; without one, a private
    // folder in the temporary folder.
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    const fs::path base = runtime != nullptr && g_path_is_absolute(runtime)
                              ? fs::path(runtime)
                              : fs::path(g_get_tmp_dir());
    auto made = make_private_folder(base, id_prefix_);
    if (made) {
        folder_ = made.value();
        return folder_;
    }
    // A runtime folder that cannot be written (read-only, full) must not cost the tray: the
    // program's own folder of the cache folder is private too. Its files go at exit as well.
    const fs::path cache = fs::path(g_get_user_cache_dir()) / id_prefix_;
    std::string cache_error;
    if (g_mkdir_with_parents(cache.c_str(), 0700) != 0) {
        cache_error = "cannot make " + cache.string() + ": " + std::strerror(errno);
    } else if (auto in_cache = make_private_folder(cache, id_prefix_)) {
        folder_ = in_cache.value();
        log::warning(made.error() + "; the tray icon's image is in " + folder_.string() +
                     " instead");
        return folder_;
    } else {
        cache_error = in_cache.error();
    }
    no_folder_ = true;
    log::warning(made.error() + ", and " + cache_error + "; the tray shows the icon theme's " +
                 themed_icon_name() + " instead");
    return std::nullopt;
}

std::string TrayIcons::themed_icon_name() const {
    // The installed icon is named after the application id, as the notifications' icon is.
    GApplication* app = g_application_get_default();
    const char* id = app != nullptr ? g_application_get_application_id(app) : nullptr;
    return id != nullptr ? id : id_prefix_;
}

void TrayIcons::remove_all() {
    wait_.reset();
    icons_.clear();
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        folder_.clear();
    }
}

}  // namespace webshell::gtk
