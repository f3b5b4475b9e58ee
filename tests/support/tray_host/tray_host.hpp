// The stand-in tray host of a test desktop, and what a panel does with the items it hosts: read
// their properties, read their menus (dbusmenu GetLayout) and click menu entries (Event).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/rig/desktop.hpp"
#include "support/rig/process.hpp"

namespace dorvan::test {

struct TrayItem {
    std::string bus_name;
    std::string object_path;
    std::string menu_path;  // the item's "Menu" property
};

// One top-level entry of an item's menu, with dbusmenu's defaults filled in.
struct TrayMenuEntry {
    std::int32_t id = 0;
    std::string type = "standard";  // or "separator"
    std::string label;
    bool enabled = true;
    bool visible = true;
    bool has_submenu = false;
};

class TrayHost {
  public:
    // Starts the host program on the desktop and waits until it owns the watcher name.
    // Nullptr, with a message on stderr, if it does not come up.
    static std::unique_ptr<TrayHost> start(const Desktop& desktop);
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Items registered now, each "<bus name><object path>", as the watcher lists them.
    std::vector<std::string> registered() const;
    // Everything the host has printed: "ready", then "registered ..." and "unregistered ..."
    // lines.
    std::string log() const { return process_->stdout_text(); }

    // Waits for the first registered item and reads its menu path.
    std::optional<TrayItem> wait_for_item(std::chrono::milliseconds timeout) const;
    // A property of org.kde.StatusNotifierItem, printed as GVariant text (strings quoted).
    std::optional<std::string> item_property(const TrayItem& item, const char* name) const;
    // The menu's top-level entries, in order.
    std::optional<std::vector<TrayMenuEntry>> menu(const TrayItem& item) const;
    // As a panel does when the user clicks the entry.
    bool click(const TrayItem& item, std::int32_t id) const;
    // As a panel does on a primary click on the icon: whether the item took the call.
    bool activate(const TrayItem& item) const;

  private:
    TrayHost() = default;
    GVariant* call(const std::string& bus_name, const std::string& path, const char* interface,
                   const char* method, GVariant* args, const char* reply_type) const;
    // The value of a D-Bus property (Properties.Get), owned by the caller; nullptr on failure.
    GVariant* property(const std::string& bus_name, const std::string& path, const char* interface,
                       const char* name) const;

    std::unique_ptr<Process> process_;
    GDBusConnection* connection_ = nullptr;
};

}  // namespace dorvan::test
