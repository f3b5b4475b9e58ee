#include "main_window/pasted_images.hpp"

#include <utility>
#include <variant>

#include "webshell/common/access_check.hpp"

namespace dorvan {

bool images_paste_into(const std::vector<webshell::PageAccessRule>& rules,
                       const webshell::PastingPage& page) {
    // The rules admit the shell's own origin too, which has no use for the user's clipboard.
    return std::holds_alternative<std::string>(page.page) &&
           webshell::origin_permitted(rules, page.window_label, page.page);
}

webshell::ImagePastePolicy image_paste_policy(std::vector<webshell::PageAccessRule> rules) {
    return [rules = std::move(rules)](const webshell::PastingPage& page) {
        return images_paste_into(rules, page);
    };
}

}  // namespace dorvan
