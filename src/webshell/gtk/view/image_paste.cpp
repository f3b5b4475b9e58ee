#include "webshell/gtk/view/image_paste.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "webshell/common/access_check.hpp"
#include "webshell/gtk/view/clipboard_image.hpp"
#include "webshell/gtk/view/web_context.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

constexpr const char* kWorld = "webshell-image-paste";
constexpr const char* kHandler = "imagePaste";
// How long the clipboard's owner has to say what it holds and hand over the image: a screenshot
// tool answers at once, and one that never does must not leave the paste pending.
constexpr auto kOwnerWait = std::chrono::seconds(5);
// More than an 8K image takes in any format GdkPixbuf reads; a larger answer is not decoded.
constexpr gssize kLargestClipboardBytes = gssize{160} << 20;

// Top frame only, before any page script, so its listener on the window is the first to hear a
// paste. A document's own paste events and those of the engine's paste it asked for itself pass
// it by; so does every paste with data, which the engine already gave the page.
constexpr const char* kScript = R"js((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var shell = handlers && handlers.imagePaste;
  if (!shell) return;
  function post(message) {
    try { return shell.postMessage(message); } catch (x) { return Promise.reject(x); }
  }

  // The shell decides once, by the document's address, which the document cannot change. Until
  // it has answered, a paste is the engine's alone.
  var admitted = false;
  post({kind: 'admits', href: location.href}).then(function (yes) { admitted = yes === true; },
                                                   function () {});

  // The engine's paste this script asked for: 'quiet' when the page has heard of the image
  // already and must not hear of the paste twice, 'open' when there was no image to hear of.
  // The shell answers after it has handed the engine the command, which runs first.
  var rerun = null;
  function enginePaste(mode) {
    rerun = mode;
    function done() { rerun = null; }
    return post({kind: 'paste'}).then(done, done);
  }

  function bytesOf(base64) {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(base64);
    return Uint8Array.from(atob(base64), function (c) { return c.charCodeAt(0); });
  }

  function dispatch(target, png) {
    var data = new DataTransfer();
    data.items.add(new File([bytesOf(png)], 'image.png', {type: 'image/png'}));
    return target.dispatchEvent(new ClipboardEvent('paste', {
      clipboardData: data, bubbles: true, cancelable: true, composed: true}));
  }

  function pasted(target) {
    return post({kind: 'read', href: location.href}).then(function (png) {
      if (typeof png !== 'string' || png === '') return enginePaste('open');
      // Where the user pasted, unless the page took that element away meanwhile.
      if (!target.isConnected) target = document.activeElement || document.documentElement;
      if (dispatch(target, png)) return enginePaste('quiet');
    }, function () {});  // the clipboard did not answer in time: nothing is pasted
  }

  // A middle click pastes the primary selection, which this script never reads: the engine's
  // paste event for it comes in the same task as the button's.
  var middleClick = false;
  function button(event) {
    if (!event.isTrusted || event.button !== 1) return;
    middleClick = true;
    setTimeout(function () { middleClick = false; }, 0);
  }
  window.addEventListener('mousedown', button, true);
  window.addEventListener('mouseup', button, true);

  // One paste after the other, in the order the user made them.
  var pastes = Promise.resolve();
  window.addEventListener('paste', function (event) {
    if (!event.isTrusted) return;
    if (rerun !== null) {
      if (rerun === 'quiet') event.stopImmediatePropagation();
      rerun = null;
      return;
    }
    var data = event.clipboardData;
    if (!admitted || middleClick || !data || data.types.length > 0) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    var target = event.composedPath()[0] || event.target;
    if (target.nodeType !== Node.ELEMENT_NODE) target = target.parentElement || document.documentElement;
    // Whatever becomes of one paste, the next is not held up by it.
    pastes = pastes.then(function () { return pasted(target); }).catch(function () {});
  }, true);
})();)js";

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return std::nullopt;
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    GCharPtr text(jsc_value_to_string(value.get()));
    return std::string(text.get());
}

using ReplyPtr =
    std::unique_ptr<WebKitScriptMessageReply, FreeWith<webkit_script_message_reply_unref>>;

// One page's request for the clipboard's image, answered once: with the image as base64 PNG,
// with "" when there is none to hand over (the engine's paste follows), or with an error when
// the clipboard's owner did not answer in time (nothing is pasted). Whatever of the clipboard's
// answers comes after that finds it answered.
class ClipboardRead {
  public:
    ClipboardRead(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}
    ~ClipboardRead() { stop_waiting(); }

    bool answered() const { return !reply_; }
    void answer(const std::string& png) {
        if (answered()) return;
        stop_waiting();
        GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), png.c_str()));
        webkit_script_message_reply_return_value(reply_.get(), value.get());
        reply_.reset();
    }
    void refuse(const char* why) {
        if (answered()) return;
        stop_waiting();
        webkit_script_message_reply_return_error_message(reply_.get(), why);
        reply_.reset();
    }
    // The owner's part: the wait ends when it has handed over the image.
    void wait_for_owner(const std::shared_ptr<ClipboardRead>& self) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kOwnerWait);
        deadline_ = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(ms.count()),
            +[](gpointer data) -> gboolean {
                auto& read = **static_cast<std::shared_ptr<ClipboardRead>*>(data);
                read.deadline_ = 0;
                if (!read.answered()) {
                    log::debug("the clipboard's owner did not hand over its image in time");
                    read.refuse("the clipboard did not answer");
                }
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<ClipboardRead>(self),
            +[](gpointer data) { delete static_cast<std::shared_ptr<ClipboardRead>*>(data); });
    }
    void stop_waiting() {
        if (deadline_ != 0) g_source_remove(std::exchange(deadline_, 0));
    }

    std::string mime_type;

  private:
    ReplyPtr reply_;
    GObjectPtr<JSCContext> context_;
    guint deadline_ = 0;
};
using ReadPtr = std::shared_ptr<ClipboardRead>;

// GTK's callbacks carry a reference of their own, taken back here.
ReadPtr take(gpointer data) {
    std::unique_ptr<ReadPtr> box(static_cast<ReadPtr*>(data));
    return std::move(*box);
}

void on_encoded(GObject*, GAsyncResult* result, gpointer data) {
    ReadPtr read = take(data);
    auto* image = static_cast<ClipboardImage*>(g_task_propagate_pointer(G_TASK(result), nullptr));
    const std::unique_ptr<ClipboardImage> owned(image);
    if (image == nullptr) return read->answer("");
    if (auto* png = std::get_if<PastedPng>(image)) {
        GCharPtr text(
            g_base64_encode(reinterpret_cast<const guchar*>(png->png.data()), png->png.size()));
        log::debug("a pasted image of " + std::to_string(png->width) + "x" +
                   std::to_string(png->height) + " goes to the page as " +
                   std::to_string(png->png.size()) + " bytes of PNG");
        return read->answer(text.get());
    }
    if (auto* large = std::get_if<ImageTooLarge>(image)) {
        log::debug("a pasted image of " + std::to_string(large->width) + "x" +
                   std::to_string(large->height) + " is larger than " +
                   std::to_string(kLargestPastedImage) + " pixels; the page does not get it");
    } else {
        log::debug("the clipboard's " + read->mime_type +
                   " could not be read: " + std::get<NotAnImage>(*image).why);
    }
    read->answer("");
}

struct EncodeJob {
    std::string mime_type;
    GBytesPtr bytes;
};

// On a worker thread: an 8K image takes a second or two to decode and encode.
void encode(GTask* task, gpointer, gpointer data, GCancellable*) {
    const auto* job = static_cast<const EncodeJob*>(data);
    auto* image = new ClipboardImage(png_from_clipboard(job->mime_type, job->bytes.get()));
    g_task_return_pointer(
        task, image, +[](gpointer p) { delete static_cast<ClipboardImage*>(p); });
}

void on_contents(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
    ReadPtr read = take(data);
    if (read->answered()) return;
    read->stop_waiting();
    const gint length = gtk_selection_data_get_length(selection);
    if (length <= 0) return read->answer("");
    if (length > kLargestClipboardBytes) {
        log::debug("the clipboard's image of " + std::to_string(length) +
                   " bytes is too large to read");
        return read->answer("");
    }
    auto* job = new EncodeJob{
        read->mime_type,
        GBytesPtr(g_bytes_new(gtk_selection_data_get_data(selection), static_cast<gsize>(length)))};
    GObjectPtr<GTask> task(g_task_new(nullptr, nullptr, on_encoded, new ReadPtr(read)));
    g_task_set_task_data(
        task.get(), job, +[](gpointer p) { delete static_cast<EncodeJob*>(p); });
    g_task_run_in_thread(task.get(), encode);
}

void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer data) {
    ReadPtr read = take(data);
    if (read->answered()) return;
    // Text is the engine's to paste, as other browsers do when the clipboard holds both.
    if (atoms == nullptr || count <= 0 || gtk_targets_include_text(atoms, count)) {
        return read->answer("");
    }
    std::vector<std::string> offered;
    for (gint i = 0; i < count; ++i) {
        GCharPtr name(gdk_atom_name(atoms[i]));
        if (name) offered.emplace_back(name.get());
    }
    read->mime_type = image_target(offered);
    if (read->mime_type.empty()) return read->answer("");
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern(read->mime_type.c_str(), FALSE),
                                   on_contents, new ReadPtr(read));
}

// The clipboard is asked what it holds, then for the image, each without waiting: its owner is
// another program, which may be slow or never answer.
void read_clipboard(WebKitWebView* view, const ReadPtr& read) {
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(
        gtk_widget_get_display(GTK_WIDGET(view)), GDK_SELECTION_CLIPBOARD);
    read->wait_for_owner(read);
    gtk_clipboard_request_targets(clipboard, on_targets, new ReadPtr(read));
}

}  // namespace

ImagePaste::ImagePaste(WebKitWebView* view, std::string window_label,
                       const ImagePastePolicy* policy, std::string own_scheme)
    : view_(view),
      manager_(retain(webkit_web_view_get_user_content_manager(view))),
      window_label_(std::move(window_label)),
      policy_(policy),
      own_scheme_(std::move(own_scheme)) {
    const std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>> script(
        webkit_user_script_new_for_world(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                         nullptr, nullptr));
    webkit_user_content_manager_add_script(manager_.get(), script.get());
    // Registered in that world only: page scripts have no way to post to it.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager_.get(), kHandler,
                                                                           kWorld);
    const std::string signal = std::string("script-message-with-reply-received::") + kHandler;
    signals_.connect(manager_.get(), signal.c_str(), on_message, this);
}

ImagePaste::~ImagePaste() {
    signals_.disconnect_all();
    webkit_user_content_manager_unregister_script_message_handler_in_world(manager_.get(), kHandler,
                                                                           kWorld);
}

bool ImagePaste::admits(std::string_view address) const {
    return (*policy_)(PastingPage{window_label_, caller_origin(address, own_scheme_, kShellHost)});
}

gboolean ImagePaste::on_message(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<ImagePaste*>(data);
    JSCContext* context = jsc_value_get_context(message);
    const auto kind = string_property(message, "kind");
    if (kind == "admits" || kind == "read") {
        // The script stamps the address of the document it runs in, the top frame of this view.
        const auto href = string_property(message, "href");
        const bool admitted = href && self->admits(*href);
        if (kind == "admits") {
            GObjectPtr<JSCValue> value(jsc_value_new_boolean(context, admitted));
            webkit_script_message_reply_return_value(reply, value.get());
        } else if (!admitted) {
            webkit_script_message_reply_return_error_message(reply, "not for this page");
        } else {
            read_clipboard(self->view_, std::make_shared<ClipboardRead>(reply, context));
        }
        return TRUE;
    }
    if (kind == "paste") {
        // The engine's paste of what the clipboard holds, which the script held back: the page
        // has heard of the image and did not cancel, or there was none. The answer goes after
        // the command, so it reaches the page after the command ran.
        webkit_web_view_execute_editing_command(self->view_, WEBKIT_EDITING_COMMAND_PASTE);
        GObjectPtr<JSCValue> value(jsc_value_new_boolean(context, TRUE));
        webkit_script_message_reply_return_value(reply, value.get());
        return TRUE;
    }
    webkit_script_message_reply_return_error_message(reply, "unknown message");
    return TRUE;
}

}  // namespace webshell::gtk
