#pragma once
// Link buttons. Address and target come from the description, so they are written into the
// button's script as escaped ActionScript string literals: whatever they hold, the script
// compiles and opens exactly that address.

#include "platform/swfkit/ming.h"

#include <string>

// getURL('<url>','<target>'); with both escaped.
std::string MakeGetUrlScript(const std::string &url, const std::string &target);

// Makes `button` a transparent stage-sized button that opens `url` in `target` when pressed,
// puts it in a one-frame clip and that clip on the main timeline, named "LinkURL".
SWFDisplayItem AddLinkButtonClip(SWFButton button, const std::string &url, const std::string &target);
