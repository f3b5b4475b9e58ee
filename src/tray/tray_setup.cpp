#include "tray/tray_setup.hpp"

#include <map>
#include <string>
#include <vector>

#include "tray/tray_items.hpp"

namespace dorvan {

webshell::Result<CounterItems> create_tray(const webshell::ShellHandle& shell) {
    std::map<std::string_view, webshell::MenuItemHandle> items;
    for (const auto& text : kTrayItems) {
        auto item = shell->create_menu_item({std::string(text.id), std::string(text.label), true});
        if (!item) return webshell::Error{item.error()};
        items.emplace(text.id, item.value());
    }

    std::vector<webshell::MenuEntry> entries;
    for (std::string_view id : kTrayLayout) {
        if (id == kSeparator) {
            entries.emplace_back(webshell::MenuSeparator{});
        } else {
            entries.emplace_back(items.at(id));
        }
    }
    auto menu = shell->create_menu(entries);
    if (!menu) return webshell::Error{menu.error()};

    // The icon is drawn into the program, so an empty one is a fault of the build.
    webshell::Image image = shell->default_window_icon();
    if (image.rgba.empty()) return webshell::Error{"the default window icon is missing"};
    webshell::TrayIconSpec icon{std::move(image), menu.value()};
    if (auto error = shell->add_tray_icon(icon)) return webshell::Error{*error};

    return CounterItems{items.at("bildirim"), items.at("todo")};
}

}  // namespace dorvan
