/*
 * Runs an HTTPS server on the local machine inside the test process, recording what clients send
 * and answering with pages, reports or failures that a test sets up. Starting the service launches
 * one thread, which owns the libsoup server and its main loop and hands the bound port back
 * through a promise. A request is copied into plain data and recorded, then goes to the report,
 * page, health or demo answer. The test's thread and the service thread meet in one shared state
 * object: a mutex guards the lists, pages and health mode, and a condition variable wakes waiting
 * tests. Destroying the service stops the loop and joins the thread.
 */
#include "support/service/test_service.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "support/service/demo_page.hpp"

namespace dorvan::test {

// Shared by the test's threads and the service thread. The mutex covers generation, pages, health,
// requests and reports. The port, context and loop pointers stay outside it because they are
// settled before start() returns the service. The address must not change, since the thread and
// the request handler hold raw pointers to it.
struct TestService::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Counts changes to both lists together, so a waiter can tell that something arrived after its
    // snapshot even if the notification came while it was not waiting.
    std::uint64_t generation = 0;  // bumped on every new request or report
    std::map<std::string, Page> pages;
    HealthMode health = HealthMode::Ok;
    std::vector<RecordedRequest> requests;
    std::vector<nlohmann::json> reports;

    std::uint16_t port = 0;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::thread thread;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The thread must be joined before the loop and context are released, because serve() uses
    // both until its last line. A thread that failed to listen has skipped the loop; it is still
    // joinable, and a quit source left behind goes away with the context.
    ~State() {
        if (thread.joinable()) {
            // An idle source rather than g_main_loop_quit: a quit sent before the loop runs is
            // lost.
            GSource* quit = g_idle_source_new();
            g_source_set_callback(
                quit,
                [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    // The source runs once and removes itself; otherwise the final draining of the
                    // context would keep finding it ready.
                    return G_SOURCE_REMOVE;
                },
                loop, nullptr);
            g_source_attach(quit, context);
            // The context holds its own reference after the attach, so this drops just the local
            // one.
            g_source_unref(quit);
            thread.join();
        }
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void add_request(RecordedRequest request) {
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(request));
            // Raised under the same lock as the push, so whoever sees the new number also sees the
            // new entry.
            ++generation;
        }
        changed.notify_all();
    }

    void add_report(nlohmann::json report) {
        {
            std::lock_guard lock(mutex);
            reports.push_back(std::move(report));
            ++generation;
        }
        changed.notify_all();
    }
};

namespace {

using State = TestService::State;

// Cuts the port from a Host header value: "localhost:8443" gives "localhost". A bracketed IPv6
// address is cut after its bracket, because its own colons would mislead the search: "[::1]:8443"
// gives "[::1]". Without a port or a closing bracket the value comes back unchanged.
std::string host_without_port(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    const auto colon = host.find(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

// Looks for a cookie by its exact name and ignores the value. In "a=1; dorvan_session=x" the
// second item starts after the semicolon, loses its leading space and is compared up to the equals
// sign. An item with no equals sign is compared whole.
bool has_cookie(const std::string& cookie_header, std::string_view name) {
    std::size_t pos = 0;
    while (pos < cookie_header.size()) {
        auto end = cookie_header.find(';', pos);
        if (end == std::string::npos) end = cookie_header.size();
        auto item = std::string_view(cookie_header).substr(pos, end - pos);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        if (item.substr(0, item.find('=')) == name) return true;
        pos = end + 1;
    }
    return false;
}

// Gives two lowercase digits per byte, so 16 bytes make 32 characters; the byte 0xaf becomes "af".
std::string random_hex(std::size_t bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = device() & 0xff;
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

// Copies the request out of libsoup's objects, so the record can outlive the message and be read
// from other threads.
RecordedRequest read_request(SoupServerMessage* msg, const char* path) {
    RecordedRequest request;
    request.method = soup_server_message_get_method(msg);
    request.path = path ? path : "/";
    if (const char* query = g_uri_get_query(soup_server_message_get_uri(msg))) {
        request.query = query;
    }
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(msg),
        [](const char* name, const char* value, gpointer data) {
            auto& headers = *static_cast<std::map<std::string, std::string>*>(data);
            // Names are lowercased because HTTP header names ignore case; the lookups of "host"
            // and "cookie" below depend on it. A repeated header is joined in order of arrival, so
            // values "a" and "b" become "a, b".
            gchar* lower = g_ascii_strdown(name, -1);
            auto [it, inserted] = headers.emplace(lower, value);
            if (!inserted) it->second += std::string(", ") + value;
            g_free(lower);
        },
        &request.headers);
    if (auto it = request.headers.find("host"); it != request.headers.end()) {
        request.host = host_without_port(it->second);
    }
    if (auto it = request.headers.find("cookie"); it != request.headers.end()) {
        request.cookie = it->second;
    }
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    // GLib may return null for an empty body, in which case the string stays empty. The length is
    // passed explicitly, so zero bytes inside a body are kept.
    const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    if (data) request.body.assign(data, size);
    g_bytes_unref(body);
    return request;
}

void respond(SoupServerMessage* msg, int status, const char* content_type, const std::string& body,
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    for (const auto& [name, value] : headers) {
        soup_message_headers_append(out, name.c_str(), value.c_str());
    }
    // The bytes are copied because libsoup sends them after the handler has returned, when the
    // caller's page or temporary string is gone.
    soup_server_message_set_response(msg, content_type, SOUP_MEMORY_COPY, body.data(), body.size());
}

// Written by hand on the stolen connection: the server itself would never send fewer bytes
// than it announced.
void answer_cut_short(SoupServerMessage* msg, const Page& page) {
    // Stealing passes the stream's ownership to this function, hence the unref at the end. The
    // caller has already checked that announced_length is set. With 1000 announced and a 10-byte
    // body, the client gets 10 bytes and then the end of the connection.
    GIOStream* stream = soup_server_message_steal_connection(msg);
    if (stream == nullptr) return;
    std::string head = "HTTP/1.1 " + std::to_string(page.status) +
                       " OK\r\nContent-Length: " + std::to_string(*page.announced_length) +
                       "\r\nContent-Type: " + page.content_type + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : page.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    GOutputStream* out = g_io_stream_get_output_stream(stream);
    g_output_stream_write_all(out, head.data(), head.size(), nullptr, nullptr, nullptr);
    g_output_stream_write_all(out, page.body.data(), page.body.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
}

// Also by hand on the stolen connection, so that the pause leaves the service free meanwhile.
void answer_with_pause(SoupServerMessage* msg, const Page& page) {
    GIOStream* stream = soup_server_message_steal_connection(msg);
    if (stream == nullptr) return;
    std::string head = "HTTP/1.1 " + std::to_string(page.status) +
                       " OK\r\nContent-Length: " + std::to_string(page.body.size()) +
                       "\r\nContent-Type: " + page.content_type + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : page.headers) head += name + ": " + value + "\r\n";
    // The length announced is that of the whole body, but just the first half goes out now. The
    // division rounds down, so "hello" is sent as "he" and later "llo".
    head += "\r\n" + page.body.substr(0, page.body.size() / 2);
    GOutputStream* out = g_io_stream_get_output_stream(stream);
    g_output_stream_write_all(out, head.data(), head.size(), nullptr, nullptr, nullptr);
    // Pushes the first half out before the pause, so that it does not wait in a buffer for the
    // second.
    g_output_stream_flush(out, nullptr, nullptr);
    // Carries the stream and the unsent half across the pause, since the message and page may be
    // gone by then. The source's destroy callback frees it, which also covers a source discarded
    // before it fires.
    struct Rest {
        GIOStream* stream;
        std::string bytes;
    };
    GSource* later = g_timeout_source_new(static_cast<guint>(page.pause_midway->count()));
    g_source_set_callback(
        later,
        [](gpointer data) -> gboolean {
            auto* rest = static_cast<Rest*>(data);
            GOutputStream* out = g_io_stream_get_output_stream(rest->stream);
            g_output_stream_write_all(out, rest->bytes.data(), rest->bytes.size(), nullptr, nullptr,
                                      nullptr);
            g_io_stream_close(rest->stream, nullptr, nullptr);
            return G_SOURCE_REMOVE;
        },
        new Rest{stream, page.body.substr(page.body.size() / 2)},
        [](gpointer data) {
            auto* rest = static_cast<Rest*>(data);
            g_object_unref(rest->stream);
            delete rest;
        });
    // serve() made the service's context the default of this thread, so the timer fires on the
    // same loop that handles requests.
    g_source_attach(later, g_main_context_get_thread_default());
    g_source_unref(later);
}

void answer_report(State& state, SoupServerMessage* msg, const RecordedRequest& request) {
    // With exceptions off, malformed text yields a discarded value. That is not an object either,
    // so one check turns away both bad JSON and arrays or plain values.
    auto report = nlohmann::json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    if (!report.is_object()) {
        respond(msg, 400, "text/plain", "a report is a JSON object\n");
        return;
    }
    // Lets a test tell which host name the page was loaded under; it overwrites a "_host" sent by
    // the page.
    report["_host"] = request.host;
    state.add_report(std::move(report));
    soup_server_message_set_status(msg, 204, nullptr);
}

void answer_health(SoupServerMessage* msg, HealthMode mode) {
    // Keeps a client from reusing a stored answer after the mode has changed.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Cache-Control", "no-store"}};
    switch (mode) {
        case HealthMode::Ok:
            respond(msg, 200, "application/json", "{\"status\":\"ok\"}", headers);
            return;
        case HealthMode::Unavailable:
            respond(msg, 503, "application/json", "{\"status\":\"unavailable\"}", headers);
            return;
        case HealthMode::Drop:
            // Taking the connection away from the server means no status line is ever written;
            // closing it leaves the client with a connection that ended before any answer.
            if (GIOStream* stream = soup_server_message_steal_connection(msg)) {
                g_io_stream_close(stream, nullptr, nullptr);
                g_object_unref(stream);
            }
            return;
    }
}

// The fallback answer. A client without the session cookie is given a fresh one for 365 days
// (31536000 seconds); one that already sends it gets no Set-Cookie, so its value stays the same
// across visits.
void answer_demo(SoupServerMessage* msg, const RecordedRequest& request) {
    std::vector<std::pair<std::string, std::string>> headers = {{"Cache-Control", "no-store"}};
    if (!has_cookie(request.cookie, "dorvan_session")) {
        headers.emplace_back("Set-Cookie",
                             "dorvan_session=" + random_hex(16) +
                                 "; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=31536000");
    }
    respond(msg, 200, "text/html; charset=utf-8", demo_workspace_page(), headers);
}

// Runs on the service thread for every request. The page and health mode are copied under the
// lock, so a test may replace them while the answer is being written. The lock is released before
// add_request(), which takes the same non-recursive mutex.
void handle_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                    gpointer data) {
    auto& state = *static_cast<State*>(data);
    RecordedRequest request = read_request(msg, path);
    std::optional<Page> page;
    HealthMode health;
    {
        std::lock_guard lock(state.mutex);
        if (auto it = state.pages.find(request.path); it != state.pages.end()) page = it->second;
        health = state.health;
    }
    // Recorded before the answer is produced, so a test that has received a response will find its
    // request in the list.
    state.add_request(request);

    // The order sets the priority. A posted report is handled even if a page is set for that path,
    // and a page set for /api/health hides the health mode. If a page has both an announced length
    // and a pause, the length wins.
    if (request.path == "/__report" && request.method == "POST") {
        answer_report(state, msg, request);
    } else if (page && page->announced_length) {
        answer_cut_short(msg, *page);
    } else if (page && page->pause_midway) {
        answer_with_pause(msg, *page);
    } else if (page) {
        respond(msg, page->status,
                page->content_type.empty() ? nullptr : page->content_type.c_str(), page->body,
                page->headers);
    } else if (request.path == "/api/health") {
        answer_health(msg, health);
    } else {
        answer_demo(msg, request);
    }
}

// The port every listener got, or nothing when they differ (or there are none).
std::optional<std::uint16_t> common_port(SoupServer* server) {
    std::optional<std::uint16_t> port;
    bool same = true;
    GSList* uris = soup_server_get_uris(server);
    for (GSList* it = uris; it; it = it->next) {
        const int p = g_uri_get_port(static_cast<GUri*>(it->data));
        // Compares neighbours, which is enough: if no neighbours differ, all ports are equal. An
        // empty list leaves the port unset.
        if (port && *port != p) same = false;
        port = static_cast<std::uint16_t>(p);
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return same ? port : std::nullopt;
}

// Runs on the service thread: everything libsoup touches lives and dies here.
void serve(State* state, GTlsCertificate* certificate, std::uint16_t wanted_port,
           std::promise<std::optional<std::uint16_t>> started) {
    // Must come before the server is created and listens, so that its sources attach to this
    // context and not to the process-wide default one.
    g_main_context_push_thread_default(state->context);
    SoupServer* server =
        SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate, nullptr));
    // The server took its own reference through the property, so the one handed over by start()
    // ends here.
    g_object_unref(certificate);
    soup_server_add_handler(server, nullptr, handle_request, state, nullptr);

    // With neither IPV4_ONLY nor IPV6_ONLY this binds 127.0.0.1 first and then ::1 on the same
    // port, retrying a fresh port 0 when the IPv6 side is taken; a machine without IPv6 gets
    // IPv4 only.
    GError* error = nullptr;
    std::optional<std::uint16_t> port;
    if (soup_server_listen_local(server, wanted_port, SOUP_SERVER_LISTEN_HTTPS, &error)) {
        port = common_port(server);
        if (!port) std::cerr << "TestService: listeners ended up on different ports\n";
    } else {
        std::cerr << "TestService: cannot listen on port " << wanted_port << ": " << error->message
                  << "\n";
        g_clear_error(&error);
    }
    const bool listening = port.has_value();
    // Set on success and on failure alike, because start() blocks until it arrives.
    started.set_value(port);

    if (listening) g_main_loop_run(state->loop);

    soup_server_disconnect(server);
    g_object_unref(server);
    // Let closing connections finish before the context goes away.
    while (g_main_context_iteration(state->context, FALSE)) {
    }
    g_main_context_pop_thread_default(state->context);
}

// Tests the predicate on a copy with the lock released, so a slow predicate does not hold up the
// service and one that calls requests() or reports() does not deadlock. The first test comes
// before any waiting, so a zero timeout still checks the present state. The deadline is fixed
// once, so arrivals that do not satisfy the predicate do not extend it.
template <typename T>
bool wait_for(const State& state, const std::vector<T> State::*list,
              const std::function<bool(const std::vector<T>&)>& pred,
              std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(state.mutex);
    for (;;) {
        const auto seen = state.generation;
        const std::vector<T> snapshot = state.*list;
        lock.unlock();
        if (pred(snapshot)) return true;
        lock.lock();
        // If generation was 7 at the snapshot and a request arrives while the predicate runs, it
        // is now 8 and the wait ends at once. An arrival in the other list also wakes this one,
        // which costs just another test.
        if (!state.changed.wait_until(lock, deadline, [&] { return state.generation != seen; })) {
            return false;
        }
    }
}

}  // namespace

// Returns null, with a message on stderr, if the certificate or key cannot be loaded or the port
// cannot be bound. Once it returns a service, the sockets are already listening and clients may
// connect.
std::unique_ptr<TestService> TestService::start(const TlsFiles& tls, std::uint16_t port) {
    GError* error = nullptr;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_files(tls.cert_pem.c_str(), tls.key_pem.c_str(), &error);
    if (!certificate) {
        std::cerr << "TestService: cannot load " << tls.cert_pem << ": " << error->message << "\n";
        g_clear_error(&error);
        return nullptr;
    }

    auto state = std::make_unique<State>();
    std::promise<std::optional<std::uint16_t>> started;
    // Taken before the promise is moved into the thread.
    auto listening = started.get_future();
    // The certificate reference goes with the thread, which releases it.
    state->thread = std::thread(serve, state.get(), certificate, port, std::move(started));
    const auto bound = listening.get();
    if (!bound) return nullptr;  // ~State joins the thread, which has already left
    state->port = *bound;
    return std::unique_ptr<TestService>(new TestService(std::move(state)));
}

TestService::TestService(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is complete. Releasing it stops the loop and waits for the thread.
TestService::~TestService() = default;

std::uint16_t TestService::port() const {
    return state_->port;
}

std::string TestService::origin(std::string_view host) const {
    return "https://" + std::string(host) + ":" + std::to_string(state_->port);
}

// The path is matched exactly and without the query string. Setting it again replaces the page for
// later requests; an answer already under way keeps its own copy.
void TestService::set_page(const std::string& path, Page page) {
    std::lock_guard lock(state_->mutex);
    state_->pages[path] = std::move(page);
}

void TestService::set_health(HealthMode mode) {
    std::lock_guard lock(state_->mutex);
    state_->health = mode;
}

// Returns a copy of everything recorded since the start; later arrivals do not change it.
std::vector<RecordedRequest> TestService::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<nlohmann::json> TestService::reports() const {
    std::lock_guard lock(state_->mutex);
    return state_->reports;
}

// The predicate sees the whole list since the start, not just new entries, so a report that came
// before the call counts too. It runs on the calling thread.
bool TestService::wait_for_reports(
    const std::function<bool(const std::vector<nlohmann::json>&)>& pred,
    std::chrono::milliseconds timeout) const {
    return wait_for(*state_, &State::reports, pred, timeout);
}

bool TestService::wait_for_requests(
    const std::function<bool(const std::vector<RecordedRequest>&)>& pred,
    std::chrono::milliseconds timeout) const {
    return wait_for(*state_, &State::requests, pred, timeout);
}

}  // namespace dorvan::test
