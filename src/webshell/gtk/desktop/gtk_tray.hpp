// Menus as GtkMenus and tray icons as StatusNotifierItems (libayatana-appindicator), whose menus
// the panel reads and clicks over D-Bus (dbusmenu). Every function may be called from any
// thread: the work is done on the main thread and the call returns when it is done.
//
// A primary click on the icon: items of this library have no "Activate" method and no
// "ItemIsMenu" property, so a panel that calls Activate gets UnknownMethod and opens the menu
// instead, and Ayatana style panels open the menu on any click. The menu therefore always comes
// up on a primary click and nothing else can be bound to it.
//
// Without a StatusNotifierWatcher on the session bus the library falls back to an XEmbed tray
// icon (GtkStatusIcon): a system tray of that kind docks it, and a primary click on it pops up
// the same menu. With neither, no icon is shown and the application runs on without one.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/result.hpp"
#include "webshell/tray.hpp"

namespace webshell::gtk {

// Told the id of every activated item, on the main thread.
using ActivationSink = std::function<void(const std::string& id)>;

Result<MenuItemHandle> make_menu_item(const MenuItemSpec& wanted, ActivationSink on_activate);
// Items must come from make_menu_item and belong to no other menu.
Result<MenuHandle> make_menu(const std::vector<MenuEntry>& entries);

// The application's tray icons, kept until remove_all, and the private folder of their images:
// in the runtime folder, or else in the cache folder; where neither can be written, each icon is
// the application's icon of the icon theme, named by the application id.
class TrayIcons {
  public:
    // id_prefix names the icons to the panel: "<prefix>", then "<prefix>-2", ...
    explicit TrayIcons(std::string id_prefix);
    ~TrayIcons();
    TrayIcons(const TrayIcons&) = delete;
    TrayIcons& operator=(const TrayIcons&) = delete;

    MaybeError add(const TrayIconSpec& wanted);
    // Takes the icons off the panel and their images off the disk. Main thread, at exit.
    void remove_all();

    // Main thread. Answers, on the main thread, whether the first icon is shown by a tray host
    // (registered with a StatusNotifierWatcher): at once when it is, else as soon as it is or
    // when `wait` has passed (a panel started with the session may come after the program).
    // Nothing is answered once the icons are removed.
    void when_in_tray(std::chrono::milliseconds wait, std::function<void(bool)> answer);

  private:
    struct Icon;
    struct TrayWait;
    MaybeError add_on_main(const TrayIconSpec& wanted);
    void finish_wait(bool in_tray);
    // Nothing when no folder can be made (told once): the icons come from the icon theme.
    std::optional<std::filesystem::path> image_folder();
    std::string themed_icon_name() const;

    std::string id_prefix_;
    std::filesystem::path folder_;
    bool no_folder_ = false;  // neither folder could be made: not tried again
    std::vector<std::unique_ptr<Icon>> icons_;
    std::unique_ptr<TrayWait> wait_;
};

}  // namespace webshell::gtk
