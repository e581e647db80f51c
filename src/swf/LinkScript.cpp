#include "swf/LinkScript.h"

#include "platform/swfkit/ActionCompilerText.h"

std::string MakeGetUrlScript(const std::string &url, const std::string &target)
{
    using quillo::swfkit::EscapeActionScriptString;
    return "getURL('" + EscapeActionScriptString(url) + "','" + EscapeActionScriptString(target) + "');";
}
