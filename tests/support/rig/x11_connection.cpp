/*
 * Wraps an Xlib display so that failed requests and lost connections become return values instead
 * of ending the process. Xlib reports request errors through a process-wide handler, which only
 * counts them. Each query or message sends its requests and then calls sync_ok, which waits for
 * the server and turns the count into a yes or no. Once a connection is lost, its methods give up
 * before calling Xlib again.
 */
#include "support/rig/x11_connection.hpp"

#include <X11/Xatom.h>

#include <mutex>

namespace dorvan::test::x11 {
namespace {

// Shared by all connections on a thread, so errors can be told apart only while one connection at
// a time is in use there.
thread_local int g_errors = 0;

int count_error(Display*, XErrorEvent*) {
    ++g_errors;
    return 0;
}

// Returning is not enough to survive a lost connection: Xlib then calls the display's exit
// handler, which exits the process by default. open replaces that one with on_io_error.
int quiet_io_error(Display*) {
    return 0;
}

void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(count_error);
        XSetIOErrorHandler(quiet_io_error);
    });
}

}  // namespace

std::unique_ptr<Connection> Connection::open(const std::string& display) {
    install_handlers();
    Display* handle = XOpenDisplay(display.c_str());
    if (handle == nullptr) return nullptr;
    auto connection = std::unique_ptr<Connection>(new Connection(handle));
    // The handler keeps this raw pointer. The object lives on the heap, so its address stays the
    // same when the unique_ptr is moved to the caller.
    XSetIOErrorExitHandler(handle, &Connection::on_io_error, connection.get());
    g_errors = 0;
    return connection;
}

void Connection::on_io_error(Display*, void* self) {
    static_cast<Connection*>(self)->lost_ = true;
}

Connection::~Connection() {
    XCloseDisplay(display_);
}

bool Connection::sync_ok() {
    if (lost_) return false;
    // Errors arrive asynchronously, so the count is complete only after this round trip. The
    // connection can also break during it, which is why lost_ is tested again.
    XSync(display_, False);
    const bool ok = g_errors == 0 && !lost_;
    g_errors = 0;
    return ok;
}

std::optional<Connection::Property> Connection::property(Window window, const char* name,
                                                         long max_items) {
    if (lost_) return std::nullopt;
    Property p;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units whatever the format: 4096 allows that many longs, 65536 up to
    // 262144 bytes of text. Anything beyond is cut off.
    const int status =
        XGetWindowProperty(display_, window, atom(name), 0, max_items, False, AnyPropertyType,
                           &p.type, &p.format, &p.count, &after, &data);
    p.data.reset(data);
    // A property that does not exist is no error to Xlib; it shows only as type None.
    if (!sync_ok() || status != Success || p.type == None) return std::nullopt;
    return p;
}

std::optional<std::vector<unsigned long>> Connection::longs(Window window, const char* property) {
    auto p = this->property(window, property, 4096);
    if (!p || p->format != 32) return std::nullopt;
    // Xlib hands out 32-bit items as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(p->data.get());
    return std::vector<unsigned long>(items, items + p->count);
}

std::optional<std::string> Connection::text(Window window, const char* property) {
    auto p = this->property(window, property, 65536);
    if (!p || p->format != 8) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(p->data.get());
    // STRING is Latin-1 and needs converting; other 8-bit types are passed on as they are.
    if (p->type != XA_STRING) return std::string(bytes, p->count);
    std::string utf8;
    for (unsigned long i = 0; i < p->count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: 0xE9
            // becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::optional<std::vector<Window>> Connection::children(Window window) {
    if (lost_) return std::nullopt;
    Window root_return = None, parent_return = None;
    Window* list = nullptr;
    unsigned int count = 0;
    const Status status = XQueryTree(display_, window, &root_return, &parent_return, &list, &count);
    const bool ok = sync_ok();
    std::optional<std::vector<Window>> result;
    // A window without children gives an empty list; nullopt means the query failed.
    if (ok && status != 0) result.emplace(list, list + count);
    if (list != nullptr) XFree(list);
    return result;
}

std::optional<Window> Connection::parent(Window window) {
    if (lost_) return std::nullopt;
    Window root_return = None, parent_return = None;
    Window* list = nullptr;
    unsigned int count = 0;
    const Status status = XQueryTree(display_, window, &root_return, &parent_return, &list, &count);
    if (list != nullptr) XFree(list);
    if (!sync_ok() || status == 0) return std::nullopt;
    return parent_return;
}

bool Connection::message_to_wm(Window window, const char* type, const std::array<long, 5>& data) {
    if (lost_) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = display_;
    event.xclient.window = window;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    // Window managers select these events on the root, so the message goes there and names its
    // target in the window field. Success means the server took it, even if nobody was listening.
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return sync_ok();
}

std::optional<std::string> window_manager_name(const std::string& display) {
    auto x = Connection::open(display);
    if (!x) return std::nullopt;
    auto check = x->longs(x->root(), "_NET_SUPPORTING_WM_CHECK");
    if (!check || check->empty()) return std::nullopt;
    const Window wm = (*check)[0];
    // The check window points at itself while the manager that made it is alive.
    auto self = x->longs(wm, "_NET_SUPPORTING_WM_CHECK");
    // A manager that died can leave its property on the root, naming a window that is gone or an
    // id used anew.
    if (!self || self->empty() || (*self)[0] != wm) return std::nullopt;
    auto name = x->text(wm, "_NET_WM_NAME");
    // A manager without a name gives an empty string, so that nullopt keeps meaning none was
    // found.
    return name ? name : std::optional<std::string>("");
}

}  // namespace dorvan::test::x11
