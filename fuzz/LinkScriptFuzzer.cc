// libFuzzer entry: the link script of the movie and slide link buttons. The input is an address,
// a NUL byte and a target (descriptions cannot hold NUL characters). Whatever they hold, the
// script must compile to exactly one GetURL with that address and that target as literals, and
// nothing else but the End action. Initial corpus: make_fuzz_corpora's "linkscript" folder.

#include "FuzzSupport.h"

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfkit/ActionCompiler.h"
#include "swf/LinkScript.h"

#include <algorithm>
#include <string>

using namespace quillo::swfformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t split = input.find('\0');
    const std::string url = input.substr(0, split);
    std::string target = split == std::string::npos ? std::string() : input.substr(split + 1);
    target.erase(std::remove(target.begin(), target.end(), '\0'), target.end());

    const std::string script = MakeGetUrlScript(url, target);
    std::string error;
    const auto code = quillo::swfkit::CompileActionScript(script, error);
    if (!code)
        fuzzsupport::Fail(script, "the link script does not compile: " + error);
    const auto records = DecodeActionRecords(*code, error);
    if (!records)
        fuzzsupport::Fail(script, "the link script does not decode: " + error);
    if (records->size() != 2 || (*records)[0].Action() != ActionCode::GetURL || (*records)[1].code != 0)
        fuzzsupport::Fail(script, "the link script is not one GetURL:\n" + DisassembleActions(*records));
    if (const auto &link = (*records)[0].As<GetURLAction>(); link.url != url || link.target != target)
        fuzzsupport::Fail(script, "the link script opens another address or target:\n" + DisassembleActions(*records));
    return 0;
}
