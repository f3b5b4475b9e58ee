// The page calls: what answer_page_call answers, what reaches the event bus only when the
// access rules permit it, and the page listeners that belong to their documents.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "page_log.hpp"
#include "support/wait/wait.hpp"
#include "webshell/common/page_calls.hpp"
#include "webshell/event_bus.hpp"

namespace webshell {
namespace {

using dorvan::test::PageLog;
using dorvan::test::wait_until;
using namespace std::chrono_literals;

// The tests send call text through call() and look for its effect in three places: the JSON reply,
// native (what a bus listener heard) and pages (what went to the page sink). The reply comes back
// at once, but native is filled from the bus's worker thread, so a test waits for native_events()
// to reach the expected size before it compares. The context points at members of the fixture, so
// a test can change a rule, a limit or the listeners between calls.
class PageCalls : public ::testing::Test {
  protected:
    PageCalls() {
        // Only these four event operations have a rule, and only for the exact host over https in
        // the window "main". The cases with app.getName and webview.setZoom rely on the absence of
        // a rule for them.
        rules = {
            {"main", RemotePattern{"https", "dorvan.localhost", false}, PageOperation::Emit},
            {"main", RemotePattern{"https", "dorvan.localhost", false}, PageOperation::EmitTo},
            {"main", RemotePattern{"https", "dorvan.localhost", false}, PageOperation::Listen},
            {"main", RemotePattern{"https", "dorvan.localhost", false}, PageOperation::Unlisten}};
        identity.product_name = "Dorvan Desktop";
        identity.version_text = "1.1.0";
        context.rules = &rules;
        context.window_label = "main";
        context.bus = &bus;
        context.listeners = &listeners;
        context.identity = &identity;
        // This runs on the bus's worker thread while the test thread reads native, so both sides
        // take the mutex.
        bus.listen("dorvan-x", [this](const PageEvent& e) {
            std::lock_guard lock(mutex);
            native.push_back(e.payload.str());
        });
    }
    // The address decides which rules match, and the document is the key under which listeners are
    // kept. A reply that is not valid JSON makes parse throw, which fails the test.
    nlohmann::json call(const std::string& text, const char* address = "https://dorvan.localhost/",
                        const char* document = "d1") {
        return nlohmann::json::parse(answer_page_call(
            context, caller_origin(address, "dorvan", "localhost"), document, text));
    }
    // The number the next event sent to pages will have.
    std::uint64_t next_event() const { return bus.sent_to_pages() + 1; }
    // Returns a copy made under the lock, so a test can compare it while the worker is still
    // adding events.
    std::vector<std::string> native_events() {
        std::lock_guard lock(mutex);
        return native;
    }

    std::vector<PageAccessRule> rules;
    PackageIdentity identity;
    // Must stay declared before the bus: the sink given to the bus keeps a pointer to this log,
    // and members are destroyed in reverse order, so the bus goes first.
    PageLog pages;
    // Few enough waiting events that a test can fill the queue; more than the others send.
    EventBus bus{pages.sink(), FromPageLimits{8, std::size_t{1} << 20}};
    PageListeners listeners;
    PageCallContext context;
    std::mutex mutex;
    std::vector<std::string> native;
};

// A call object with a payload member, as the page writes emit and emitTo.
std::string with_payload(const std::string& call, const std::string& payload) {
    // Cuts at the last closing brace and adds the member as raw text: {"id":1} with 2 becomes
    // {"id":1,"payload":2}. Nothing is checked or escaped, so tests can also build broken
    // payloads, and applying it twice yields a call with two payload members.
    return call.substr(0, call.rfind('}')) + ",\"payload\":" + payload + "}";
}

// The bad calls go first and three good ones last. The exact comparison of what arrived at the end
// then also shows that none of the bad ones got through.
TEST_F(PageCalls, MalformedOrRefusedCallsReachNothing) {
    const std::string emit = R"({"id":1,"op":"event.emit","args":{"event":"dorvan-x"}})";
    const struct {
        std::string call;
        const char* error;
    } cases[] = {
        {"", "malformed call"},
        {"not json", "malformed call"},
        {"[1,2]", "malformed call"},
        {with_payload(R"({"op":"event.emit","args":{"event":"dorvan-x"}})", "1"), "malformed call"},
        {with_payload(R"({"id":-1,"op":"event.emit","args":{"event":"dorvan-x"}})", "1"),
         "malformed call"},
        {with_payload(R"({"id":1,"op":"event.emit"})", "1"), "malformed call"},
        {with_payload(R"({"id":1,"op":"event.emit","args":[]})", "1"), "malformed call"},
        {R"({"id":1,"op":7,"args":{}})", "malformed call"},
        {R"({"id":1,"op":"event.explode","args":{}})", "unknown operation"},
        {with_payload(R"({"id":1,"op":"event.emit","args":{}})", "1"), "malformed call"},
        {with_payload(R"({"id":1,"op":"event.emit","args":{"event":5}})", "1"), "malformed call"},
        {with_payload(R"({"id":1,"op":"event.emit","args":{"event":"Dorvan-X"}})", "1"),
         "malformed call"},
        {with_payload(R"({"id":1,"op":"event.emit","args":{"event":"dorvan x"}})", "1"),
         "malformed call"},
        // The payload: not JSON, or more than one value.
        {with_payload(emit, ""), "malformed call"},
        {with_payload(emit, "{a:1}"), "malformed call"},
        {with_payload(emit, "1\n2"), "malformed call"},
        {with_payload(emit, "\"\xff\""), "malformed call"},
        {with_payload(R"({"id":1,"op":"event.emitTo","args":{"event":"dorvan-x"}})", "1"),
         "malformed call"},
        {with_payload(
             R"({"id":1,"op":"event.emitTo","args":{"target":{"kind":"moon"},"event":"dorvan-x"}})",
             "1"),
         "malformed call"},
        // A payload where none belongs.
        {with_payload(R"({"id":1,"op":"event.listen","args":{"event":"dorvan-x"}})", "1"),
         "malformed call"},
        {R"({"id":1,"op":"event.unlisten","args":{"event":"dorvan-x","listener":"1"}})",
         "malformed call"},
        {R"({"id":1,"op":"app.getName","args":{}})",
         "'app.getName' is not permitted for this page"},
        {R"({"id":1,"op":"webview.setZoom","args":{"factor":2}})",
         "'webview.setZoom' is not permitted for this page"},
    };
    // A call without a usable id or operation still gets a reply with ok and error, so the same
    // two checks fit every row.
    for (const auto& c : cases) {
        auto reply = call(c.call);
        EXPECT_EQ(reply["ok"], false) << c.call;
        EXPECT_EQ(reply["error"], c.error) << c.call;
    }
    // A refused caller is refused before its arguments are read, whatever they are.
    for (const char* address : {"https://evil.localhost/", "http://dorvan.localhost/"}) {
        // The first address differs from the rules in its host, the second in its scheme. The call
        // itself is well formed, so only the caller can be the reason for the refusal.
        auto reply = call(with_payload(emit, "1"), address);
        EXPECT_EQ(reply["id"], 1);
        EXPECT_EQ(reply["error"], "'event.emit' is not permitted for this page");
        // The empty args would be a malformed call from a permitted page. Getting the permission
        // error instead shows which check comes first.
        reply = call(R"({"id":10,"op":"event.listen","args":{}})", address);
        EXPECT_EQ(reply["error"], "'event.listen' is not permitted for this page");
    }
    // Permitted calls after all of them still work, and they are the only ones that arrived; an
    // emit without a payload sends null, the payload is passed on as written, and of repeated
    // members the last one counts.
    EXPECT_EQ(call(with_payload(emit, "[true, {\"a\" : \"\\u00e9\"}]"))["ok"], true);
    EXPECT_EQ(call(emit)["ok"], true);
    // The inner call adds payload 1 and the outer one adds payload 2 after it, so the call carries
    // both and 2 is the one delivered.
    EXPECT_EQ(call(with_payload(with_payload(emit, "1"), "2"))["ok"], true);
    ASSERT_TRUE(wait_until([&] { return native_events().size() == 3; }, 5s));
    // The wait above ends as soon as three events are there. The pause gives a wrongly accepted
    // fourth one time to show up before the lists are compared.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(native_events(),
              (std::vector<std::string>{"[true, {\"a\" : \"\\u00e9\"}]", "null", "2"}));
    EXPECT_EQ(pages.get(), (std::vector<std::string>{"* dorvan-x [true, {\"a\" : \"\\u00e9\"}]",
                                                     "* dorvan-x null", "* dorvan-x 2"}));
    // The refused and malformed listen calls above must not have left a listener behind.
    EXPECT_TRUE(listeners.empty());
}

TEST_F(PageCalls, APayloadOverItsEventsLimitIsRefusedBeforeAnyoneHearsIt) {
    // The limit counts the bytes of the JSON text, quotes included, and a payload of exactly that
    // size passes: "123456" is 8 bytes and is taken, "123456789" is 11 and is refused.
    bus.limit_payload("dorvan-x", 8);
    const std::string emit = R"({"id":1,"op":"event.emit","args":{"event":"dorvan-x"}})";
    const std::string to_app =
        R"({"id":2,"op":"event.emitTo","args":{"target":{"kind":"app"},"event":"dorvan-x"}})";
    // Both ways to the native side are tried, since each has to apply the limit.
    for (const auto& c : {emit, to_app}) {
        auto reply = call(with_payload(c, "\"123456789\""));
        EXPECT_EQ(reply["ok"], false) << c;
        EXPECT_EQ(reply["error"], "payload too large") << c;
        EXPECT_EQ(call(with_payload(c, "\"123456\""))["ok"], true) << c;
    }
    ASSERT_TRUE(wait_until([&] { return native_events().size() == 2; }, 5s));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(native_events(), (std::vector<std::string>{"\"123456\"", "\"123456\""}));
    // Only the emit shows up here. The accepted emitTo went to the app, which is why native has
    // two entries and the pages one.
    EXPECT_EQ(pages.get(), (std::vector<std::string>{"* dorvan-x \"123456\""}));
}

TEST_F(PageCalls, TargetsAndListenersBelongToTheirDocument) {
    call(with_payload(
        R"({"id":1,"op":"event.emitTo","args":{"target":{"kind":"app"},"event":"dorvan-x"}})",
        "1"));
    call(with_payload(R"({"id":2,"op":"event.emitTo","args":{"target":{"kind":"window",)"
                      R"("label":"main"},"event":"dorvan-x"}})",
                      "2"));
    ASSERT_TRUE(wait_until([&] { return native_events().size() == 1; }, 5s));
    EXPECT_EQ(native_events(), (std::vector<std::string>{"1"}));  // the app target only
    // The prefix is the window label from the target; an emit to everyone is logged with "*"
    // instead.
    EXPECT_EQ(pages.get(), (std::vector<std::string>{"main dorvan-x 2"}));

    const std::string listen = R"({"id":3,"op":"event.listen","args":{"event":"dorvan-y"}})";
    auto first = call(listen);
    // The same call text from another document makes a second, separate entry rather than joining
    // the first.
    auto second = call(listen, "https://dorvan.localhost/", "d2");
    ASSERT_EQ(first["ok"], true);
    ASSERT_EQ(second["ok"], true);
    const ListenerId id = first["value"].get<ListenerId>();
    // listening() is asked about one event number and names the listeners that may hear that
    // event. The next number is later than both listen calls, so both documents are in the answer.
    auto listening = listeners.listening("dorvan-y", next_event());
    ASSERT_EQ(listening.size(), 2u);
    EXPECT_EQ(listening[0], (std::pair<std::string, std::vector<ListenerId>>{"d1", {id}}));
    EXPECT_EQ(listening[1].first, "d2");

    // Another document cannot remove it; its own document can.
    const std::string unlisten =
        R"({"id":5,"op":"event.unlisten","args":{"event":"dorvan-y","listener":)" +
        std::to_string(id) + "}}";
    // The reply is not looked at; what counts is that d1's listener is still there afterwards.
    call(unlisten, "https://dorvan.localhost/", "d2");
    EXPECT_EQ(listeners.listening("dorvan-y", next_event()).size(), 2u);
    call(unlisten, "https://dorvan.localhost/", "d1");
    listening = listeners.listening("dorvan-y", next_event());
    ASSERT_EQ(listening.size(), 1u);
    EXPECT_EQ(listening[0].first, "d2");
}

// A listener hears an event only if the event's number is higher than the count already sent to
// the pages when it began to listen. The test asks listening() about old numbers to stand in for
// events that are delivered late.
TEST_F(PageCalls, ListenersHearOnlyEventsSentAfterTheyListened) {
    // Events reach the pages some time after they were sent. Those still on their way when a
    // document went away and the next one listened never reach the new document.
    const std::string listen = R"({"id":1,"op":"event.listen","args":{"event":"dorvan-x"}})";
    const ListenerId old_id =
        call(listen, "https://dorvan.localhost/", "d1")["value"].get<ListenerId>();
    call(with_payload(R"({"id":2,"op":"event.emit","args":{"event":"dorvan-x"}})", "1"));
    // False means there was no error: the event is taken, and it is the second entry in pages
    // below.
    EXPECT_FALSE(bus.emit("dorvan-x", "2"));
    ASSERT_EQ(pages.get().size(), 2u);
    const std::vector<std::uint64_t> sent = pages.numbers;
    ASSERT_EQ(sent, (std::vector<std::uint64_t>{1, 2}));
    using Listening = std::vector<std::pair<std::string, std::vector<ListenerId>>>;
    // d1 listened before anything was sent, so both event 1 and event 2 are for it.
    for (auto number : sent)
        EXPECT_EQ(listeners.listening("dorvan-x", number), (Listening{{"d1", {old_id}}}));

    listeners.clear();  // d1 was replaced
    const ListenerId new_id =
        call(listen, "https://dorvan.localhost/", "d2")["value"].get<ListenerId>();
    // Two events had been sent when d2 listened, so it hears from number 3 on. Without the number
    // check it would be handed 1 and 2, which were meant for the page before it.
    for (auto number : sent) EXPECT_TRUE(listeners.listening("dorvan-x", number).empty());
    EXPECT_EQ(listeners.listening("dorvan-x", next_event()), (Listening{{"d2", {new_id}}}));
}

TEST_F(PageCalls, AnEmitNoPageListensToIsNotSentToThePages) {
    // No page listener could hear it later either, so it is neither numbered nor copied.
    const std::string emit = R"({"id":1,"op":"event.emit","args":{"event":"dorvan-x"}})";
    std::vector<std::string> asked;
    bool listening = false;
    // The answer decides only whether the pages get the event; the native listeners hear it either
    // way. The names are recorded to show that the question is put once for each emit.
    context.pages_listen = [&](std::string_view name) {
        asked.emplace_back(name);
        return listening;
    };
    EXPECT_EQ(call(with_payload(emit, "1"))["ok"], true);
    listening = true;
    EXPECT_EQ(call(with_payload(emit, "2"))["ok"], true);
    ASSERT_TRUE(wait_until([&] { return native_events().size() == 2; }, 5s));
    EXPECT_EQ(native_events(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(pages.get(), (std::vector<std::string>{"* dorvan-x 2"}));
    // The skipped emit used up no number, so the second emit is the first event the pages see.
    EXPECT_EQ(pages.numbers, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(asked, (std::vector<std::string>{"dorvan-x", "dorvan-x"}));
}

TEST_F(PageCalls, EmitsAreRefusedBusyWhileTheNativeListenersAreTooFarBehind) {
    // A native listener that holds the worker until released.
    std::mutex hold_mutex;
    std::condition_variable hold_changed;
    bool holding = false, released = false;
    // Only the payload "hold" blocks; the other events return at once, so the queue drains quickly
    // after the release. The wait gives up hold_mutex, which lets the test thread take it to set
    // released.
    bus.listen("dorvan-slow", [&](const PageEvent& e) {
        if (e.payload != "\"hold\"") return;
        std::unique_lock lock(hold_mutex);
        holding = true;
        hold_changed.notify_all();
        hold_changed.wait(lock, [&] { return released; });
    });
    const std::string emit = R"({"id":1,"op":"event.emit","args":{"event":"dorvan-slow"}})";
    const std::string to_app =
        R"({"id":2,"op":"event.emitTo","args":{"target":{"kind":"app"},"event":"dorvan-slow"}})";
    ASSERT_EQ(call(with_payload(emit, "\"hold\""))["ok"], true);
    {
        std::unique_lock lock(hold_mutex);
        // The worker must have taken the "hold" event out of the queue before the test fills it.
        // Otherwise that event could still occupy one of the 8 places and the last emit of the
        // loop would be refused.
        ASSERT_TRUE(hold_changed.wait_for(lock, 5s, [&] { return holding; }));
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(call(with_payload(emit, std::to_string(i)))["ok"], true);
    // The queue holds 8: the next emit, to everyone or to the app, is refused and goes nowhere.
    for (const auto& c : {emit, to_app}) {
        // 99 is used for no other payload, so the last check of this test can search the page log
        // for it.
        auto reply = call(with_payload(c, "99"));
        EXPECT_EQ(reply["ok"], false) << c;
        EXPECT_EQ(reply["error"], "busy: the shell is still handling earlier events") << c;
    }
    // Listening is not held up, and events only for pages do not wait for the native side.
    EXPECT_EQ(call(R"({"id":3,"op":"event.listen","args":{"event":"dorvan-slow"}})")["ok"], true);
    // A window target does not use the queue to the native listeners, so it succeeds while that
    // queue is full.
    EXPECT_EQ(call(with_payload(R"({"id":4,"op":"event.emitTo","args":{"target":{"kind":)"
                                R"("window","label":"main"},"event":"dorvan-slow"}})",
                                "7"))["ok"],
              true);
    {
        // Set under the mutex the worker waits with, so the change cannot fall between its check
        // of released and its sleep and be missed.
        std::lock_guard lock(hold_mutex);
        released = true;
    }
    hold_changed.notify_all();
    // Once the worker catches up, emits are taken again.
    EXPECT_TRUE(wait_until([&] { return call(with_payload(emit, "100"))["ok"] == true; }, 5s));
    // The space before 99 ties the match to the start of a payload. A refused emit must not have
    // reached the pages either, although their side was not behind.
    for (const auto& entry : pages.get()) EXPECT_EQ(entry.find(" 99"), std::string::npos) << entry;
}

TEST_F(PageCalls, ADocumentsListenersAreBoundedAndFoundByName) {
    PageListeners few(3);
    // Replaces the fixture's listeners with a set that allows three for each document, so the
    // limit is reached with a few calls.
    context.listeners = &few;
    auto listen = [&](const char* name, const char* document) {
        return call(R"({"id":1,"op":"event.listen","args":{"event":")" + std::string(name) + "\"}}",
                    "https://dorvan.localhost/", document);
    };
    std::vector<ListenerId> d1;
    // dorvan-a comes twice on purpose: a repeated name gets its own id and counts against the
    // limit again.
    for (const char* name : {"dorvan-a", "dorvan-b", "dorvan-a"}) {
        auto reply = listen(name, "d1");
        ASSERT_EQ(reply["ok"], true) << name;
        d1.push_back(reply["value"].get<ListenerId>());
    }
    // The fourth of one document is refused; another document has its own allowance.
    auto refused = listen("dorvan-c", "d1");
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "too many listeners in this page");
    EXPECT_FALSE(few.hears("dorvan-c"));
    const ListenerId d2 = listen("dorvan-a", "d2")["value"].get<ListenerId>();

    using Listening = std::vector<std::pair<std::string, std::vector<ListenerId>>>;
    // The ids are grouped by document and kept in the order they were added, so d1's first and
    // third come together.
    EXPECT_EQ(few.listening("dorvan-a", next_event()),
              (Listening{{"d1", {d1[0], d1[2]}}, {"d2", {d2}}}));
    EXPECT_EQ(few.listening("dorvan-b", next_event()), (Listening{{"d1", {d1[1]}}}));
    EXPECT_TRUE(few.listening("dorvan-c", next_event()).empty());

    // A removed listener makes room again, and its name is no longer heard once none is left.
    EXPECT_FALSE(few.remove("d2", "dorvan-b", d1[1]));
    // Document, name and id must all match. The call above has the wrong document and this one the
    // wrong name, so neither removes anything.
    EXPECT_FALSE(few.remove("d1", "dorvan-a", d1[1]));
    EXPECT_TRUE(few.remove("d1", "dorvan-b", d1[1]));
    EXPECT_FALSE(few.hears("dorvan-b"));
    // d1 is back to two listeners after the removal, so the name refused earlier now fits as its
    // third.
    EXPECT_EQ(listen("dorvan-c", "d1")["ok"], true);
    EXPECT_TRUE(few.hears("dorvan-c"));
    few.clear();
    EXPECT_TRUE(few.empty());
    // Clearing also resets what each document has used up.
    EXPECT_EQ(listen("dorvan-a", "d1")["ok"], true);
}

TEST(PageCallers, ACallerNoRuleAdmitsIsRefusedBeforeItsCallsAreRead) {
    const std::vector<PageAccessRule> rules = {
        {"main", RemotePattern{"https", "dorvan.localhost", false}, PageOperation::Listen},
        {"main", RemotePattern{"https", "dorvan.localhost", true}, PageOperation::Emit},
        {"main", std::nullopt, PageOperation::Emit},
    };
    // The bus, listeners and identity are not set: caller_refusal decides from the rules and the
    // window label.
    PageCallContext context;
    context.rules = &rules;
    context.window_label = "main";
    const struct {
        const char* address;
        bool admitted;
    } cases[] = {
        {"https://dorvan.localhost/x", true},
        {"https://dorvan.localhost:8443/", true},  // any port
        {"https://a.b.dorvan.localhost/", true},   // one operation is enough
        {"dorvan://localhost/", true},
        {"https://evil.localhost/", false},
        {"http://dorvan.localhost/", false},
        {"https://dorvan.localhost@evil.localhost/", false},
        {"https://dorvan.localhost./", false},
        {"https://xn--dorvn-7ve.localhost/", false},  // an IDN look-alike of the service host
        {"https://dorvan.localhost.evil.localhost/", false},
        {"about:srcdoc", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto refusal =
            caller_refusal(context, caller_origin(c.address, "dorvan", "localhost"));
        // An empty result means the caller is admitted; otherwise it holds the error text.
        EXPECT_EQ(refusal, c.admitted ? std::nullopt : MaybeError("not permitted for this page"))
            << c.address;
    }
    // The rules are the window's own: another window admits nobody.
    context.window_label = "other";
    // This address is admitted in "main" above, so only the changed label can cause the refusal.
    EXPECT_TRUE(
        caller_refusal(context, caller_origin("https://dorvan.localhost/", "dorvan", "localhost")));
}

}  // namespace
}  // namespace webshell
