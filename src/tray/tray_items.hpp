// The tray menu's items and their order. Labels are UTF-8; where a label begins with an emoji,
// exactly one space follows it, and no emoji carries a variation selector.
#pragma once

#include <array>
#include <string_view>

namespace dorvan {

struct TrayItemText {
    std::string_view id;
    std::string_view label;
};

// The plain labels of the two items that show counts.
inline constexpr std::string_view kTodoLabel = "✔ ToDo Panosu";
inline constexpr std::string_view kBildirimLabel = "🔔 Bildirimler";

// In the order of creation and of display.
inline constexpr std::array<TrayItemText, 9> kTrayItems = {{
    {"goster", "Dorvan'ı Göster"},
    {"yenigorev", "➕ Yeni Görev"},
    {"ana", "🏠 Ana Sayfa"},
    {"todo", kTodoLabel},
    {"takvim", "📅 Takvim"},
    {"sohbet", "💬 Sohbet"},
    {"bildirim", kBildirimLabel},
    {"yenile", "🔄 Yenile"},
    {"quit", "Çıkış"},
}};

// The menu from top to bottom: item ids, and kSeparator for a separator line.
inline constexpr std::string_view kSeparator = "";
inline constexpr std::array<std::string_view, 13> kTrayLayout = {
    "goster", kSeparator, "yenigorev", kSeparator, "ana",      "todo", "takvim",
    "sohbet", "bildirim", kSeparator,  "yenile",   kSeparator, "quit",
};

}  // namespace dorvan
