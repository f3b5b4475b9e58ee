#include "fake_shell.hpp"

namespace dorvan::test {

webshell::MaybeError FakeWindow::record(const std::string& call) {
    return shell_.record(label_ + ": " + call);
}

std::shared_ptr<webshell::Window> FakeShell::window(std::string_view label) {
    (void)record("lookup " + std::string(label));
    auto it = windows_.find(label);
    if (it == windows_.end()) return nullptr;
    return it->second;
}

webshell::MaybeError FakeMenuItem::set_label(const std::string& text) {
    return shell_.record("label " + id_ + " " + text);
}

webshell::Result<webshell::MenuItemHandle> FakeShell::create_menu_item(
    const webshell::MenuItemSpec& wanted) {
    const std::string call =
        "item " + wanted.id + " " + wanted.label + " enabled=" + (wanted.enabled ? "1" : "0");
    if (auto error = record(call)) return webshell::Error{*error};
    return webshell::MenuItemHandle(std::make_shared<FakeMenuItem>(*this, wanted.id));
}

webshell::Result<webshell::MenuHandle> FakeShell::create_menu(
    const std::vector<webshell::MenuEntry>& entries) {
    std::string call = "menu";
    for (const auto& entry : entries) {
        const auto* item = std::get_if<webshell::MenuItemHandle>(&entry);
        // An entry that is not an item is written as "-", so two items around one give "menu a -
        // b".
        call += " " + (item != nullptr ? (*item)->id() : std::string("-"));
    }
    if (auto error = record(call)) return webshell::Error{*error};
    auto menu = std::make_shared<FakeMenu>();
    menu->entries = entries;
    return webshell::MenuHandle(menu);
}

webshell::MaybeError FakeShell::add_tray_icon(const webshell::TrayIconSpec& wanted) {
    if (auto error = record("tray-icon")) return error;
    // Locked only after record has returned, because record takes the same mutex and it is not
    // recursive.
    std::lock_guard lock(mutex_);
    tray_icons.push_back(wanted);
    return std::nullopt;
}

webshell::MaybeError FakeShell::record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    for (const auto& prefix : failing_) {
        // rfind from position 0 matches only at the start of the line, so the prefix "menu" does
        // not catch "item menu".
        if (call.rfind(prefix, 0) == 0) return "refused: " + call;
    }
    return std::nullopt;
}

}  // namespace dorvan::test
