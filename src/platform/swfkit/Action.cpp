/*
 * compileSWFActionCode: a null script compiles as empty text; on failure the message, or a generic
 * one when it is empty, is reported and null returned.
 */
#include "platform/swfkit/ActionCompiler.h"
#include "platform/swfkit/KitObjects.h"

using namespace quillo::swfkit;

SWFAction compileSWFActionCode(const char *script)
{
    std::string error;
    auto bytes = CompileActionScript(script ? script : "", error);
    if (!bytes) {
        ReportError(error.empty() ? std::string("the script does not compile") : error);
        return nullptr;
    }
    return NewBlock<ActionImpl>(std::move(*bytes));
}
