// Every message the program logs while one of these lives, as "W text" or "D text".
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/log.hpp"

namespace dorvan::test {

class RecordedLog {
  public:
    RecordedLog() {
        webshell::log::set_sink([this](webshell::log::Level level, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.push_back((level == webshell::log::Level::Warning ? "W " : "D ") +
                             std::string(message));
        });
    }
    ~RecordedLog() { webshell::log::set_sink({}); }
    RecordedLog(const RecordedLog&) = delete;
    RecordedLog& operator=(const RecordedLog&) = delete;
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace dorvan::test
