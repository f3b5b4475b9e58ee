/*
 * Runs the recorder program as the chosen notification service, reads its log back, and plays the
 * user by calling the recorder's test interface over the session bus. The service picked at start
 * decides the program's argument, whether shown() counts an AddNotification, and the bus name and
 * path that call() uses. No state is kept besides the log: shown() replays it from the beginning
 * on each request.
 */
#include "support/rig/notification_server.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "support/build_paths.hpp"
#include "support/rig/recorder_process.hpp"

namespace dorvan::test {
namespace {

const char* argument(NotificationService service) {
    switch (service) {
        case NotificationService::Freedesktop:
            return "freedesktop";
        case NotificationService::Gtk:
            return "gtk";
        case NotificationService::GtkRefusing:
            return "gtk-refusing";
    }
    return "";
}

}  // namespace

std::unique_ptr<RecordingNotificationServer> RecordingNotificationServer::start(
    const Desktop& desktop, NotificationService service) {
    auto process = start_recorder(desktop, {build_paths::notification_server(), argument(service)},
                                  "notification service");
    if (!process) return nullptr;
    return std::unique_ptr<RecordingNotificationServer>(
        new RecordingNotificationServer(desktop, service, std::move(process)));
}

std::vector<nlohmann::json> RecordingNotificationServer::calls() const {
    return recorded_lines(*process_);
}

std::vector<nlohmann::json> RecordingNotificationServer::shown() const {
    std::vector<nlohmann::json> shown;
    auto drop = [&](const nlohmann::json& id) {
        std::erase_if(shown, [&](const nlohmann::json& n) { return n["id"] == id; });
    };
    // Signal lines have no "call" member, so their name is empty and they are matched by "signal"
    // instead. With Notify answered 1, Notify answered 2 and then NotificationClosed for 1, the
    // result is the second alone. A GtkRefusing service's AddNotification is passed over, since it
    // was refused.
    for (const auto& call : calls()) {
        const auto name = call.value("call", "");
        if (name == "Notify" ||
            (name == "AddNotification" && service_ == NotificationService::Gtk)) {
            // A replacement takes the place of the one it replaces.
            auto same = std::find_if(shown.begin(), shown.end(), [&](const nlohmann::json& n) {
                return n["id"] == call["id"];
            });
            if (same != shown.end()) {
                *same = call;
            } else {
                shown.push_back(call);
            }
        } else if (name == "CloseNotification" || name == "RemoveNotification" ||
                   call.value("signal", "") == "NotificationClosed") {
            // Closing through CloseNotification leaves two lines, the call and then the signal;
            // the second drop finds nothing and does no harm.
            drop(call["id"]);
        }
    }
    return shown;
}

bool RecordingNotificationServer::call(const char* method, const std::string& id) const {
    const std::string name = service_ == NotificationService::Freedesktop
                                 ? "org.freedesktop.Notifications"
                                 : "org.gtk.Notifications";
    const std::string path = service_ == NotificationService::Freedesktop
                                 ? "/org/freedesktop/Notifications"
                                 : "/org/gtk/Notifications";
    // The "--" ends gdbus's options, so an id that starts with a dash is still taken as the
    // argument.
    return desktop_
        .run_tool({"gdbus", "call", "--session", "--dest", name, "--object-path", path, "--method",
                   std::string("com.dorvan.Test.NotificationServer.") + method, "--", id})
        .has_value();
}

bool RecordingNotificationServer::click(const std::string& id) const {
    return call("Click", id);
}

bool RecordingNotificationServer::dismiss(const std::string& id) const {
    return call("Dismiss", id);
}

}  // namespace dorvan::test
