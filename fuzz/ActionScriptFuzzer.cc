// libFuzzer entry: the ActionScript compiler. Whatever script it accepts must compile to action
// records that decode completely: the records cover the bytes exactly, end with the End action,
// and every branch lands on the start of a record. Initial corpus: make_fuzz_corpora's
// "actionscript" folder (the builder's own scripts and the compiler tests' scripts).

#include "FuzzSupport.h"

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfkit/ActionCompiler.h"

#include <string>

using namespace quillo::swfformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string script(reinterpret_cast<const char *>(data), size);
    std::string error;
    const auto code = quillo::swfkit::CompileActionScript(script.c_str(), error);
    if (!code)
        return 0;
    const auto records = DecodeActionRecords(*code, error);
    if (!records)
        fuzzsupport::Fail(script, "the compiled code does not decode: " + error);
    if (records->empty() || records->back().code != 0 || records->back().NextOffset() != code->size())
        fuzzsupport::Fail(script, "the compiled code does not end with its End action");
    for (const ActionRecord &record : *records) {
        const auto action = record.Action();
        if ((action == ActionCode::Jump || action == ActionCode::If) && !RecordIndexAt(*records, record.BranchTarget()))
            fuzzsupport::Fail(script, "a branch lands outside every record:\n" + DisassembleActions(*records, {.offsets = true}));
    }
    return 0;
}
