// A recording notification service on a test desktop (notification_server_recorder.cpp). Desktops
// have none unless a test starts one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/rig/desktop.hpp"
#include "support/rig/process.hpp"

namespace dorvan::test {

enum class NotificationService {
    Freedesktop,  // org.freedesktop.Notifications
    Gtk,          // org.gtk.Notifications
    GtkRefusing,  // org.gtk.Notifications, refusing every notification
};

class RecordingNotificationServer {
  public:
    // Nullptr, with a message on stderr, if it does not come up.
    static std::unique_ptr<RecordingNotificationServer> start(const Desktop& desktop,
                                                              NotificationService service);

    // Every call so far, and every signal it sent, oldest first (see
    // notification_server_recorder.cpp).
    std::vector<nlohmann::json> calls() const;
    // What a user sees now: the notifications shown and not yet closed (by the program or the
    // user), replaced or withdrawn, oldest first; each is its last Notify or AddNotification.
    std::vector<nlohmann::json> shown() const;

    // The user clicks the notification of this id (the number a Notify was answered with, or the
    // id of an AddNotification); whether the service could pass it on.
    bool click(const std::string& id) const;
    // The user closes it (freedesktop only).
    bool dismiss(const std::string& id) const;

  private:
    RecordingNotificationServer(const Desktop& desktop, NotificationService service,
                                std::unique_ptr<Process> process)
        : desktop_(desktop), service_(service), process_(std::move(process)) {}
    bool call(const char* method, const std::string& id) const;

    const Desktop& desktop_;
    NotificationService service_;
    std::unique_ptr<Process> process_;
};

}  // namespace dorvan::test
