#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Declarations only: the units that build or read reports include <nlohmann/json.hpp>.
#include <nlohmann/json_fwd.hpp>

#include "support/service/certificate.hpp"
#include "support/service/reporter.hpp"

namespace dorvan::test {

// One request as the service received it.
struct RecordedRequest {
    std::string method;
    std::string host;    // Host header without the port, e.g. "a.b.dorvan.localhost"
    std::string path;    // percent-decoded, without the query
    std::string query;   // raw, without the '?'; empty when there is none
    std::string cookie;  // the Cookie header, empty when absent
    std::map<std::string, std::string> headers;  // lower-case names; repeated ones joined by ", "
    std::string body;
};

// How GET /api/health answers.
enum class HealthMode {
    Ok,           // 200
    Unavailable,  // 503
    Drop,         // the connection is closed without any answer: a network error for the client
};

// A page served by set_page.
struct Page {
    std::string body;
    std::string content_type = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    int status = 200;
    // When set: the answer announces this Content-Length, sends the body and closes the
    // connection, as a server that breaks off in the middle of a file.
    std::optional<std::size_t> announced_length;
    // When set: the answer sends its head and the first half of the body, then the rest when this
    // much time has passed, as a slow network does.
    std::optional<std::chrono::milliseconds> pause_midway;
};

// The https workspace service the end-to-end tests point the client at. It listens on 127.0.0.1
// and ::1 (when the machine has IPv6) on one port, on its own thread with its own GMainContext,
// so the test thread is free to block. Every method is thread-safe.
//
// Routes, first match wins:
//   POST /__report   records the JSON object in the body with "_host" added, answers 204
//                    (400 and nothing recorded when the body is not a JSON object)
//   any set_page path  that page, for any method and host (exact path, query ignored)
//   /api/health      per the health mode, without CORS headers, as a service that knows nothing
//                    of the client's waiting page would answer
//   anything else    the demo workspace page, with a new dorvan_session cookie when the request
//                    carries none
// Every request is recorded, including those answered by dropping the connection.
class TestService {
  public:
    // Nullptr when the certificate cannot be loaded or the port cannot be bound.
    // Port 0 picks a free port (the same one on both address families).
    static std::unique_ptr<TestService> start(const TlsFiles& tls, std::uint16_t port = 0);
    ~TestService();  // stops the server and joins its thread

    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    std::uint16_t port() const;
    std::string origin(std::string_view host = "dorvan.localhost") const;  // "https://host:port"

    void set_page(const std::string& path, Page page);
    void set_health(HealthMode mode);

    std::vector<RecordedRequest> requests() const;  // every request, in arrival order
    std::vector<nlohmann::json> reports() const;    // bodies POSTed to /__report, in order

    // Block until pred holds for the current list or the timeout passes; whether it held.
    // pred runs on the calling thread without any lock held, so it may call back into the service.
    bool wait_for_reports(const std::function<bool(const std::vector<nlohmann::json>&)>& pred,
                          std::chrono::milliseconds timeout) const;
    bool wait_for_requests(const std::function<bool(const std::vector<RecordedRequest>&)>& pred,
                           std::chrono::milliseconds timeout) const;

    struct State;

  private:
    explicit TestService(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace dorvan::test
