/*
 * Runs the compile stages in order, lexing, parsing, then code generation, sharing one
 * CompileError. The first stage that fails stops the run: its failure is formatted into `error`
 * and nothing is returned, so `error` is left untouched on success.
 */
#include "platform/swfkit/ActionCompiler.h"

#include "platform/swfkit/AsCodegen.h"
#include "platform/swfkit/AsLexer.h"
#include "platform/swfkit/AsParser.h"

namespace quillo::swfkit {

std::optional<std::vector<std::uint8_t>> CompileActionScript(const std::string &script, std::string &error)
{
    CompileError failure;
    std::vector<Token> tokens;
    if (!Tokenize(script, tokens, failure)) {
        error = FormatCompileError(failure);
        return std::nullopt;
    }
    auto program = ParseProgram(tokens, failure);
    if (!program) {
        error = FormatCompileError(failure);
        return std::nullopt;
    }
    auto bytes = GenerateActions(*program, failure);
    if (!bytes) {
        error = FormatCompileError(failure);
        return std::nullopt;
    }
    return bytes;
}

} // namespace quillo::swfkit
