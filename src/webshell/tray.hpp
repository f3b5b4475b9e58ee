// Menus and tray icons as the features see them. The shell creates them; the features hold
// shared handles and never see a toolkit type.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "webshell/image.hpp"
#include "webshell/result.hpp"

namespace webshell {

// A plain menu entry: no check mark, no image, no submenu, no keyboard shortcut.
struct MenuItemSpec {
    std::string id;  // unique within the application; given to the menu handler on activation
    std::string label;
    bool enabled = true;
};

class MenuItem {
  public:
    virtual ~MenuItem() = default;
    virtual const std::string& id() const = 0;
    // May be called from any thread: the change is made on the main thread and the call returns
    // once it has been made. The label is shown as it is (no mnemonic underlines); the label it
    // already shows changes nothing.
    virtual MaybeError set_label(const std::string& text) = 0;
};
using MenuItemHandle = std::shared_ptr<MenuItem>;

struct MenuSeparator {};
using MenuEntry = std::variant<MenuItemHandle, MenuSeparator>;

// A menu holds its items for as long as it exists. An item belongs to at most one menu.
class Menu {
  public:
    virtual ~Menu() = default;
};
using MenuHandle = std::shared_ptr<Menu>;

// The icon's menu opens on a click of either button.
struct TrayIconSpec {
    Image image;      // copied by the shell
    MenuHandle menu;  // a menu serves at most one tray icon
};

// Main-thread operations; from another thread they are carried out on the main thread and
// return when done.
class TrayHost {
  public:
    virtual ~TrayHost() = default;
    virtual Result<MenuItemHandle> create_menu_item(const MenuItemSpec& wanted) = 0;
    virtual Result<MenuHandle> create_menu(const std::vector<MenuEntry>& entries) = 0;
    // The shell keeps the icon, and with it the menu and its items, until the application ends.
    virtual MaybeError add_tray_icon(const TrayIconSpec& wanted) = 0;
};

}  // namespace webshell
