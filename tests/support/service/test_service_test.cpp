/*
 * Exercises the https test service from outside, over real TLS connections, and reads back what it
 * recorded. Most tests share one certificate per suite but get a fresh service and client each, so
 * the request and report lists start empty and tests can assert exact counts. Requests normally go
 * through a libsoup client; a raw GIO exchange takes over where the address or the exact bytes
 * matter. The other tests cover certificate creation alone and the standalone program, run as a
 * child process and stopped by a signal.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "support/build_paths.hpp"
#include "support/service/demo_page.hpp"
#include "support/service/test_service.hpp"

namespace dorvan::test {
namespace {

using namespace std::chrono_literals;

// Deleter for GObject references this code owns. unique_ptr skips it for null, so a failed
// constructor's result can be wrapped first and tested afterwards.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

// Holds the GError that a GLib call fills through &error and frees it at scope end. GLib expects
// the pointer to be null on entry, so one instance serves several calls only while none has
// failed.
struct ErrorText {
    GError* error = nullptr;
    ~ErrorText() { g_clear_error(&error); }
    std::string text() const { return error ? error->message : ""; }
};

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        gchar* made = g_dir_make_tmp("dorvan-service-XXXXXX", nullptr);
        path = made;
        g_free(made);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
};

// The outcome of one fetch. It holds a counted reference to the response headers, which is why it
// can be moved but not copied.
struct Response {
    int status = 0;  // 0: no HTTP answer at all
    std::string body;
    std::string error;
    SoupMessageHeaders* headers = nullptr;  // owned
    Response() = default;
    Response(const Response&) = delete;
    // The exchange leaves the source with a null pointer, so the headers are unreferenced once, by
    // the object that ends up with them.
    Response(Response&& other) noexcept
        : status(other.status),
          body(std::move(other.body)),
          error(std::move(other.error)),
          headers(std::exchange(other.headers, nullptr)) {}
    ~Response() {
        if (headers) soup_message_headers_unref(headers);
    }
    // Gives "" both for an absent header and for a request that got no answer, so check status
    // before reading anything into an empty result.
    std::string header(const char* name) const {
        const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
        return value ? value : "";
    }
};

// A libsoup client that trusts only the test certificate. Host names go through GLib's resolver,
// which maps every *.localhost name to loopback.
class Client {
  public:
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    explicit Client(const TlsFiles& tls) {
        ErrorText e;
        database_.reset(g_tls_file_database_new(tls.cert_pem.c_str(), &e.error));
        EXPECT_TRUE(database_) << e.text();
        soup_session_set_tls_database(session_.get(), database_.get());
    }

    // Sends one request and blocks until the whole body is in. A failed exchange leaves status at
    // 0 and fills error; an HTTP error such as 503 is an ordinary answer with its status set. The
    // session has no cookie jar, so a Set-Cookie from one answer is not sent with the next
    // request.
    Response fetch(const std::string& method, const std::string& url, const std::string& body = "",
                   const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        Owned<SoupMessage> msg(soup_message_new(method.c_str(), url.c_str()));
        for (const auto& [name, value] : headers) {
            soup_message_headers_append(soup_message_get_request_headers(msg.get()), name.c_str(),
                                        value.c_str());
        }
        if (!body.empty()) {
            GBytes* bytes = g_bytes_new(body.data(), body.size());
            soup_message_set_request_body_from_bytes(msg.get(), "text/plain;charset=UTF-8", bytes);
            g_bytes_unref(bytes);
        }
        Response response;
        ErrorText e;
        GBytes* got = soup_session_send_and_read(session_.get(), msg.get(), nullptr, &e.error);
        if (!got) {
            response.error = e.text();
            return response;
        }
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(got, &size));
        // GBytes may return null data for an empty body, and building a string from null is
        // undefined, hence the "" fallback.
        response.body.assign(data ? data : "", size);
        g_bytes_unref(got);
        response.status = static_cast<int>(soup_message_get_status(msg.get()));
        // The message owns its headers and is released on return, so the response takes a
        // reference of its own.
        response.headers = soup_message_headers_ref(soup_message_get_response_headers(msg.get()));
        return response;
    }

  private:
    Owned<SoupSession> session_{soup_session_new()};
    Owned<GTlsDatabase> database_;
};

// One request over a TLS connection to an explicit address, the certificate checked for host.
// Returns what came back before the server closed, or the error text in *error.
std::string raw_exchange(const TlsFiles& tls, const char* ip, std::uint16_t port,
                         const std::string& host, const std::string& request, std::string* error) {
    // The TCP connection goes to the given ip without any name lookup, while TLS is told the host
    // name. That lets a test pick the address family and still have the certificate checked as a
    // browser would.
    ErrorText e;
    Owned<GTlsDatabase> database(g_tls_file_database_new(tls.cert_pem.c_str(), &e.error));
    Owned<GSocketClient> client(g_socket_client_new());
    Owned<GSocketAddress> address(g_inet_socket_address_new_from_string(ip, port));
    Owned<GSocketConnection> tcp(g_socket_client_connect(
        client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, &e.error));
    // The comma operator stores the error text first and then returns the empty string.
    if (!tcp) return *error = e.text(), "";
    Owned<GSocketConnectable> identity(g_network_address_new(host.c_str(), port));
    Owned<GIOStream> stream(
        g_tls_client_connection_new(G_IO_STREAM(tcp.get()), identity.get(), &e.error));
    if (!stream) return *error = e.text(), "";
    // Must come before the handshake, which is when the server's certificate is checked against
    // this database.
    g_tls_connection_set_database(G_TLS_CONNECTION(stream.get()), database.get());
    if (!g_tls_connection_handshake(G_TLS_CONNECTION(stream.get()), nullptr, &e.error) ||
        !g_output_stream_write_all(g_io_stream_get_output_stream(stream.get()), request.data(),
                                   request.size(), nullptr, nullptr, &e.error)) {
        return *error = e.text(), "";
    }
    std::string answer;
    char buffer[4096];
    // Reads until end of stream (0) or an error (-1), keeping whatever came before. The request
    // should carry "Connection: close", or a server that keeps the connection open would leave
    // this loop waiting.
    for (;;) {
        const gssize n = g_input_stream_read(g_io_stream_get_input_stream(stream.get()), buffer,
                                             sizeof buffer, nullptr, &e.error);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    *error = e.text();
    return answer;
}

// Creating an IPv6 socket can succeed on a machine where ::1 is not configured, so the test is
// whether ::1 can be bound. Port 0 lets the system choose, which avoids a clash with a port in
// use.
bool ipv6_loopback_usable() {
    Owned<GSocket> socket(
        g_socket_new(G_SOCKET_FAMILY_IPV6, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr));
    Owned<GSocketAddress> address(g_inet_socket_address_new_from_string("::1", 0));
    return socket && g_socket_bind(socket.get(), address.get(), TRUE, nullptr);
}

// The certificate is made once per suite because it does not change between tests; the service and
// client are rebuilt for each test so that pages, health mode and recorded requests do not carry
// over.
class ServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        tls_ = make_self_signed_certificate(dir_->path.string(), default_test_host_names());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        // A failed certificate leaves tls_ empty. The fatal assertion in SetUp makes gtest skip
        // the test body, which dereferences tls_ freely.
        ASSERT_TRUE(tls_) << "openssl could not make the test certificate";
        service_ = TestService::start(*tls_);
        ASSERT_TRUE(service_);
        client_.emplace(*tls_);
    }

    static inline TempDir* dir_ = nullptr;
    static inline std::optional<TlsFiles> tls_;
    // Declared before client_, so it is destroyed after it: the client drops its connections
    // before the service stops.
    std::unique_ptr<TestService> service_;
    std::optional<Client> client_;
};

// Loads the same file as server certificate and as trust database, then verifies it offline for
// each name, with no service involved in the check.
TEST_F(ServiceTest, CertificateNamesEveryTestHostAndIsItsOwnAnchor) {
    ErrorText e;
    Owned<GTlsCertificate> cert(g_tls_certificate_new_from_file(tls_->cert_pem.c_str(), &e.error));
    ASSERT_TRUE(cert) << e.text();
    Owned<GTlsDatabase> database(g_tls_file_database_new(tls_->cert_pem.c_str(), &e.error));
    ASSERT_TRUE(database) << e.text();

    const std::vector<std::pair<std::string, bool>> cases = {
        {"dorvan.localhost", true},
        {"x.dorvan.localhost", true},  // through the wildcard
        {"a.b.dorvan.localhost", true},
        {"evil.localhost", true},
        {"xdorvan.localhost", true},
        {"dorvan.localhost.evil.localhost", true},
        {"localhost", true},
        {"c.a.b.dorvan.localhost", false},  // a wildcard covers one label only
        {"other.localhost", false},
        {"example.com", false},
    };
    for (const auto& [host, trusted] : cases) {
        Owned<GSocketConnectable> identity(g_network_address_new(host.c_str(), 443));
        // A name mismatch is reported through the returned flags, where 0 means trusted. The
        // GError is for a verification that could not be carried out, so it is asserted
        // separately.
        const GTlsCertificateFlags flags = g_tls_database_verify_chain(
            database.get(), cert.get(), G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity.get(),
            nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &e.error);
        ASSERT_EQ(e.error, nullptr) << e.text();
        EXPECT_EQ(flags == 0, trusted) << host << " flags " << flags;
    }

    // WebKit trusts it as an anchor only when it says it is a CA.
    gchar* text = nullptr;
    const gchar* argv[] = {"openssl", "x509", "-noout", "-text", "-in", tls_->cert_pem.c_str(),
                           nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                             nullptr, nullptr, &text, nullptr, nullptr, nullptr));
    EXPECT_NE(std::string(text).find("CA:TRUE"), std::string::npos) << text;
    g_free(text);
}

// Refused in turn: no names at all, a line break inside a name, a wildcard that is not the
// leftmost label, and a directory that does not exist. The last check shows that the refusals left
// no cert.pem behind in the existing directory.
TEST(Certificate, RefusesWhatItCannotMake) {
    TempDir dir;
    EXPECT_FALSE(make_self_signed_certificate(dir.path.string(), {}));
    EXPECT_FALSE(make_self_signed_certificate(dir.path.string(), {"ok.localhost", "bad\nname"}));
    EXPECT_FALSE(make_self_signed_certificate(dir.path.string(), {"a.*.localhost"}));
    EXPECT_FALSE(make_self_signed_certificate((dir.path / "missing").string(), {"ok.localhost"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "cert.pem"));
}

// Uses raw_exchange because Client goes through the resolver, which would choose the address
// itself and could hide a family that does not answer.
TEST_F(ServiceTest, AnswersOverTlsOnBothLoopbackAddressesOfTheReportedPort) {
    EXPECT_EQ(service_->origin(), "https://dorvan.localhost:" + std::to_string(service_->port()));
    std::vector<const char*> addresses = {"127.0.0.1"};
    if (ipv6_loopback_usable()) addresses.push_back("::1");
    for (const char* ip : addresses) {
        std::string error;
        const std::string answer = raw_exchange(
            *tls_, ip, service_->port(), "a.b.dorvan.localhost",
            "GET / HTTP/1.1\r\nHost: a.b.dorvan.localhost\r\nConnection: close\r\n\r\n", &error);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << ip << ": " << error;
    }
    // Comes after the loop, so IPv4 has been checked by now. A failure recorded there still fails
    // the test despite the skip.
    if (addresses.size() == 1) GTEST_SKIP() << "no IPv6 loopback on this machine";
}

TEST_F(ServiceTest, DemoPageGivesASessionCookieOnlyToRequestsWithoutOne) {
    const std::string url = service_->origin("a.b.dorvan.localhost") + "/some/where?x=1&y=2";
    const auto first = client_->fetch("GET", url);
    ASSERT_EQ(first.status, 200) << first.error;
    EXPECT_EQ(first.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(first.body, demo_workspace_page());
    EXPECT_NE(first.body.find(reporter_script()), std::string::npos);
    for (const char* route :
         {"#/home", "#/todohome", "#/todoboard", "#/calendar", "#/notifications"}) {
        EXPECT_NE(first.body.find("href=\"" + std::string(route) + "\""), std::string::npos)
            << route;
    }
    EXPECT_TRUE(std::regex_match(
        first.header("Set-Cookie"),
        std::regex("dorvan_session=[0-9a-f]{32}; Path=/; Secure; HttpOnly; SameSite=Lax; "
                   "Max-Age=31536000")))
        << first.header("Set-Cookie");

    // The flag says whether a new cookie is expected. The name has to match exactly:
    // "xdorvan_session" and "dorvan_sessionx" contain it but count as having none, while an empty
    // value counts as having one.
    const std::vector<std::pair<std::string, bool>> cookies = {
        {"theme=dark; dorvan_session=abc", false},
        {"dorvan_session=", false},
        {"xdorvan_session=abc", true},
        {"dorvan_sessionx=abc", true},
    };
    for (const auto& [cookie, fresh] : cookies) {
        const auto again = client_->fetch("GET", url, "", {{"Cookie", cookie}});
        ASSERT_EQ(again.status, 200) << again.error;
        EXPECT_EQ(!again.header("Set-Cookie").empty(), fresh) << cookie;
    }

    const auto recorded = service_->requests();
    // One first request plus four with cookies makes five, in arrival order, so index 1 below is
    // the "theme=dark" request.
    ASSERT_EQ(recorded.size(), 1 + cookies.size());
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].host, "a.b.dorvan.localhost");
    // The header map keeps the value as sent, port included, while the host field above has the
    // port removed.
    EXPECT_EQ(recorded[0].headers.at("host"),
              "a.b.dorvan.localhost:" + std::to_string(service_->port()));
    EXPECT_EQ(recorded[0].path, "/some/where");
    EXPECT_EQ(recorded[0].query, "x=1&y=2");
    EXPECT_EQ(recorded[0].cookie, "");
    EXPECT_EQ(recorded[1].cookie, "theme=dark; dorvan_session=abc");
}

TEST_F(ServiceTest, SetPageOverridesItsExactPathForAnyQueryAndHost) {
    service_->set_page("/scripted", Page{"made by the test",
                                         "text/plain",
                                         {{"X-Made", "yes"}},
                                         201,
                                         std::nullopt,
                                         std::nullopt});
    // Takes over a built-in route, which shows that set pages are matched before the health
    // answer: 418 comes back below instead of 200.
    service_->set_page("/api/health",
                       Page{"custom", "text/plain", {}, 418, std::nullopt, std::nullopt});

    const auto page = client_->fetch("GET", service_->origin("evil.localhost") + "/scripted?q=1");
    EXPECT_EQ(page.status, 201) << page.error;
    EXPECT_EQ(page.body, "made by the test");
    EXPECT_EQ(page.header("X-Made"), "yes");
    EXPECT_EQ(page.header("Content-Type"), "text/plain");

    // Matching is exact and not by prefix, so a path below a set page falls through to the demo
    // page.
    const auto below = client_->fetch("GET", service_->origin() + "/scripted/below");
    EXPECT_EQ(below.status, 200);
    EXPECT_EQ(below.body, demo_workspace_page());

    EXPECT_EQ(client_->fetch("GET", service_->origin() + "/api/health").status, 418);
}

TEST_F(ServiceTest, RecordsReportedObjectsWithTheReportingHost) {
    // Post from another thread after a delay, so the wait has to be woken by the service.
    std::thread poster([&] {
        std::this_thread::sleep_for(100ms);
        // The thread makes its own client so that client_ and its session are not shared between
        // two threads.
        Client client(*tls_);
        EXPECT_EQ(client
                      .fetch("POST", service_->origin("evil.localhost") + "/__report",
                             R"({"type":"load","_host":"forged"})")
                      .status,
                  204);
    });
    const bool arrived = service_->wait_for_reports(
        [](const std::vector<nlohmann::json>& reports) { return !reports.empty(); }, 10s);
    // Joined before the assertion: a failing ASSERT returns at once, and destroying a thread that
    // is still joinable terminates the whole test program.
    poster.join();
    ASSERT_TRUE(arrived);

    // Covers invalid JSON, an array, a string and no body at all. Valid JSON is not enough; it has
    // to be an object.
    for (const char* body : {"not json", "[1,2]", "\"text\"", ""}) {
        EXPECT_EQ(client_->fetch("POST", service_->origin() + "/__report", body).status, 400)
            << body;
    }
    const auto reports = service_->reports();
    // Five posts were made but only the object counts, so the four refused bodies left no trace
    // here.
    ASSERT_EQ(reports.size(), 1u);
    // The "_host" sent by the page is overwritten with the host the request came in on, while the
    // recorded request below keeps the body as it was sent.
    EXPECT_EQ(reports[0], (nlohmann::json{{"type", "load"}, {"_host", "evil.localhost"}}));
    EXPECT_EQ(service_->requests().front().body, R"({"type":"load","_host":"forged"})");
}

TEST_F(ServiceTest, WaitsGiveUpAtTheDeadline) {
    const auto before = std::chrono::steady_clock::now();
    // No request has been made, so the predicate cannot hold and the wait runs its full 300 ms.
    // Only the lower bound is checked, since a busy machine may take longer.
    EXPECT_FALSE(service_->wait_for_requests(
        [](const std::vector<RecordedRequest>& r) { return r.size() > 5; }, 300ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
    // The predicate may call back into the service without deadlocking.
    EXPECT_TRUE(service_->wait_for_reports(
        [&](const std::vector<nlohmann::json>&) { return service_->requests().empty(); }, 1s));
}

// The mode can be switched on a running service and applies to the next request, including the
// return to Ok after Drop.
TEST_F(ServiceTest, HealthAnswersPerModeAndDropGivesNoAnswerAtAll) {
    const std::string url = service_->origin() + "/api/health";
    const std::vector<std::pair<HealthMode, int>> answering = {{HealthMode::Ok, 200},
                                                               {HealthMode::Unavailable, 503}};
    for (const auto& [mode, status] : answering) {
        service_->set_health(mode);
        const auto answer = client_->fetch("GET", url);
        EXPECT_EQ(answer.status, status) << answer.error;
        // No CORS headers: the waiting page must cope with a service that sends none.
        EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "");
    }

    service_->set_health(HealthMode::Drop);
    const auto dropped = client_->fetch("GET", url);
    // Status 0 is what fetch leaves when libsoup reports an error instead of a response.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_FALSE(dropped.error.empty());

    std::string error;
    // libsoup reports just an error, which would also fit a half-sent answer. The raw exchange
    // shows that not one byte was sent. Its error text is left unchecked, as an abrupt TLS close
    // may or may not count as an error.
    const std::string raw = raw_exchange(
        *tls_, "127.0.0.1", service_->port(), "dorvan.localhost",
        "GET /api/health HTTP/1.1\r\nHost: dorvan.localhost\r\nConnection: close\r\n\r\n", &error);
    EXPECT_EQ(raw, "") << "expected no bytes before the close";

    service_->set_health(HealthMode::Ok);
    EXPECT_EQ(client_->fetch("GET", url).status, 200);
    EXPECT_TRUE(service_->wait_for_requests(
        [](const std::vector<RecordedRequest>& r) {
            // Five requests so far: Ok, Unavailable, two dropped and Ok again, so dropped ones
            // must be recorded too. "At least" leaves room for a client that retries a dropped
            // GET.
            return std::count_if(r.begin(), r.end(), [](const RecordedRequest& q) {
                       return q.path == "/api/health";
                   }) >= 5;
        },
        1s));
}

TEST_F(ServiceTest, StartFailsOnATakenPortOrMissingCertificateAndReusesAFreedPort) {
    // The service from SetUp still holds this port, so a second one cannot bind it.
    EXPECT_EQ(TestService::start(*tls_, service_->port()), nullptr);
    EXPECT_EQ(TestService::start(TlsFiles{"/nonexistent/cert.pem", "/nonexistent/key.pem"}),
              nullptr);

    const auto port = service_->port();
    // Reset first, because a plain assignment would run start while the old service still held the
    // port, and get null as above.
    service_.reset();
    service_ = TestService::start(*tls_, port);
    ASSERT_TRUE(service_);
    EXPECT_EQ(service_->port(), port);
    EXPECT_EQ(client_->fetch("GET", service_->origin()).status, 200);
}

// Runs the real executable and plays the part of its caller: read the line, trust the certificate
// it names, make a request, then stop it.
TEST(ServiceProgram, PrintsItsOriginAndServesUntilSigterm) {
    TempDir dir;
    const auto work = dir.path / "made";  // missing on purpose: the program creates it
    ErrorText e;
    Owned<GSubprocess> child(g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &e.error,
                                              build_paths::test_service_program(), "--dir",
                                              work.c_str(), nullptr));
    ASSERT_TRUE(child) << e.text();
    Owned<GDataInputStream> out(g_data_input_stream_new(g_subprocess_get_stdout_pipe(child.get())));
    // Blocks until the child has printed a full line or closed its stdout. If it exits early, the
    // result is null, possibly without an error set.
    gchar* line = g_data_input_stream_read_line_utf8(out.get(), nullptr, nullptr, &e.error);
    ASSERT_TRUE(line) << e.text();
    const std::string text = line;
    g_free(line);

    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(text, m, std::regex("origin=https://dorvan\\.localhost:([0-9]+) ca=(.*)")))
        << text;
    EXPECT_EQ(m[2].str(), (work / "cert.pem").string());
    const TlsFiles tls{m[2].str(), (work / "key.pem").string()};
    // The part after # is kept by the client and not sent, so the service sees a request for "/".
    const auto answer =
        Client(tls).fetch("GET", "https://a.b.dorvan.localhost:" + m[1].str() + "/#/todoboard");
    EXPECT_EQ(answer.status, 200) << answer.error;

    g_subprocess_send_signal(child.get(), SIGTERM);
    ASSERT_TRUE(g_subprocess_wait(child.get(), nullptr, &e.error)) << e.text();
    // True only for a normal exit. Without its handler the program would be killed by SIGTERM and
    // this would be false, so together with status 0 it shows that the loop ended and main
    // returned.
    EXPECT_TRUE(g_subprocess_get_if_exited(child.get()));
    EXPECT_EQ(g_subprocess_get_exit_status(child.get()), 0);
}

}  // namespace
}  // namespace dorvan::test
