#pragma once
// The script of a link button. Address and target come from the description, so they are
// written as escaped ActionScript string literals: whatever they hold, the script compiles and
// opens exactly that address.

#include <string>

// getURL('<url>','<target>'); with both escaped.
std::string MakeGetUrlScript(const std::string &url, const std::string &target);
