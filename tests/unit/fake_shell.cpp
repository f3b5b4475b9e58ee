#include "fake_shell.hpp"

namespace dorvan::test {

webshell::MaybeError FakeWindow::record(const std::string& call) {
    return shell_.record(label_ + ": " + call);
}

std::shared_ptr<webshell::Window> FakeShell::window(std::string_view label) {
    record("lookup " + std::string(label));
    auto it = windows_.find(label);
    if (it == windows_.end()) return nullptr;
    return it->second;
}

webshell::MaybeError FakeShell::record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    for (const auto& prefix : failing_) {
        if (call.rfind(prefix, 0) == 0) return "refused: " + call;
    }
    return std::nullopt;
}

}  // namespace dorvan::test
