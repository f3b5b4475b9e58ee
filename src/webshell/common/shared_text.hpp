// Text that is shared instead of copied: a page's payload can be tens of MB, and it passes from
// the web view's buffer to the listeners without another copy.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace webshell {

class SharedText {
  public:
    SharedText() = default;
    SharedText(std::string text)  // NOLINT(google-explicit-constructor): text is text
        : owner_(std::make_shared<const std::string>(std::move(text))),
          view_(*std::static_pointer_cast<const std::string>(owner_)) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT
    // A view of memory that owner keeps alive.
    SharedText(std::shared_ptr<const void> owner, std::string_view view)
        : owner_(std::move(owner)), view_(view) {}

    std::string_view view() const { return view_; }
    operator std::string_view() const { return view_; }  // NOLINT
    const char* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    std::string str() const { return std::string(view_); }
    // A part of this text (inner lies within view()), kept alive by the same owner.
    SharedText part(std::string_view inner) const { return SharedText(owner_, inner); }

    friend bool operator==(const SharedText& a, std::string_view b) { return a.view_ == b; }

  private:
    std::shared_ptr<const void> owner_;
    std::string_view view_;
};

}  // namespace webshell
