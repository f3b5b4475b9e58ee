// Which frames of the page the user has pressed a key or button in. WebKit does not say which
// frame started a navigation or asked for a permission; a frame of another site can only move
// the window or ask for a permission after the user's input in it, so the frames the user
// touched are the ones that could have.
#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

// Starts recording, into the view's identity (view_identity.hpp), the origin of every frame
// below the top document that gets the user's key, button or touch. A script in a world of its
// own reports it: page scripts can neither see nor forge its reports.
void watch_frame_input(WebKitWebView* view);

}  // namespace webshell::gtk
