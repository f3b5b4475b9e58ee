// A recording file manager on a test desktop, for tests that look at what the program asks a file
// manager to show. Desktops have none unless a test starts one, so elsewhere reveals fall back to
// the recording xdg-open.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/rig/desktop.hpp"
#include "support/rig/process.hpp"

namespace dorvan::test {

struct ShowItemsCall {
    std::chrono::milliseconds at;  // monotonic, when the file manager got it
    std::vector<std::string> uris;
    std::string startup_id;  // the activation token the caller passed
};

class RecordingFileManager {
  public:
    // Starts it and waits until it owns its bus name; nullptr, with a message on stderr, if it
    // does not come up.
    static std::unique_ptr<RecordingFileManager> start(const Desktop& desktop);

    // Every ShowItems call so far, oldest first.
    std::vector<ShowItemsCall> show_items_calls() const;
    // Ends it and waits until the bus has let its name go: from then on, nothing answers.
    bool stop();

  private:
    RecordingFileManager(const Desktop& desktop, std::unique_ptr<Process> process)
        : desktop_(desktop), process_(std::move(process)) {}

    const Desktop& desktop_;
    std::unique_ptr<Process> process_;
};

}  // namespace dorvan::test
