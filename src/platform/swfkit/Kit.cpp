/*
 * Holds the kit's process-wide state behind one function-local static, and assigns character ids
 * while a movie is saved. SaveContext::Define handles a definition's dependencies depth-first
 * before giving it the next id, so dependencies are written before the tag that names them. A set
 * of definitions still being written catches a definition that reaches itself. The C entry points
 * below change the shared state: the SWF version used by saves, the warning and error callbacks,
 * and the owned blocks, movies and inputs that Ming_collectGarbage frees together.
 */
#include "platform/swfkit/Kit.h"

#include <algorithm>
#include <cstdio>

#include "platform/swfformat/BitReader.h"
#include "platform/swfkit/KitObjects.h"

namespace quillo::swfkit {

KitState &Kit()
{
    static KitState state;
    return state;
}

std::uint16_t SaveContext::Define(Definition *definition)
{
    // A definition already handled returns its first id, so a bitmap used by two shapes is written
    // once.
    if (auto it = m_ids.find(definition); it != m_ids.end())
        return it->second;
    // Insertion fails only when this definition is still between its own DefineDependencies and
    // WriteDefinition, that is, it reached itself through its dependencies.
    if (!m_inProgress.insert(definition).second)
        throw swfformat::FormatError("a character contains itself");
    // Dependencies take ids first: a shape with one bitmap on a fresh context gives the bitmap 1
    // and the shape 2.
    definition->DefineDependencies(*this);
    // The 32-bit counter passes 0xFFFF without wrapping, so the 65536th definition throws instead
    // of reusing a small id.
    if (m_nextId > 0xFFFF)
        throw swfformat::FormatError("more than 65535 characters");
    const auto id = static_cast<std::uint16_t>(m_nextId++);
    // Recorded before WriteDefinition, so IdOf answers for this definition while its tag is being
    // written.
    m_ids[definition] = id;
    definition->WriteDefinition(*this, id);
    m_inProgress.erase(definition);
    // Definitions are written between tags (a definition's own dependencies come before it).
    Flush();
    return id;
}

void SaveContext::Flush()
{
    // Without a sink the bytes stay in the RecordWriter for the caller to take.
    if (!m_sink)
        return;
    m_sink->Write(m_out.Data());
    m_out.Clear();
}

std::uint16_t SaveContext::IdOf(Definition *definition) const
{
    auto it = m_ids.find(definition);
    if (it == m_ids.end())
        throw swfformat::FormatError("character used before it was defined");
    return it->second;
}

bool DestroyBlock(SWFBlock_s *block)
{
    auto &blocks = Kit().blocks;
    // Linear search by address. Erasing the unique_ptr destroys the object.
    auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto &p) { return p.get() == block; });
    if (it == blocks.end())
        return false;
    blocks.erase(it);
    return true;
}

namespace {
void Deliver(SWFMsgFunc func, const char *kind, const std::string &message)
{
    // A registered callback gets the bare message. Without one, it goes to stderr prefixed with
    // its kind.
    if (func)
        func(message.c_str());
    else
        std::fprintf(stderr, "swfkit %s: %s\n", kind, message.c_str());
}
} // namespace

void ReportError(const std::string &message) { Deliver(Kit().error, "error", message); }
void ReportWarning(const std::string &message) { Deliver(Kit().warn, "warning", message); }

Definition *CharacterOf(SWFBlock_s *block)
{
    // A block that is a Definition but not an SWFCharacter_s also gives nullptr.
    if (!dynamic_cast<SWFCharacter_s *>(block))
        return nullptr;
    return dynamic_cast<Definition *>(block);
}

} // namespace quillo::swfkit

using namespace quillo::swfkit;

int Ming_init(void)
{
    // Only the version is reset; callbacks and registered objects are kept.
    Kit().version = quillo::swfformat::kDefaultSwfVersion;
    return 0;
}

void Ming_useSWFVersion(int version)
{
    // Versions outside 4 to 8 fall back to the default with a warning; for example, 9 writes
    // kDefaultSwfVersion.
    if (version < 4 || version > 8) {
        ReportWarning("SWF version " + std::to_string(version) + " is not supported; writing version " +
                      std::to_string(quillo::swfformat::kDefaultSwfVersion));
        version = quillo::swfformat::kDefaultSwfVersion;
    }
    Kit().version = version;
}

SWFMsgFunc Ming_setWarnFunction(SWFMsgFunc func)
{
    // The previous callback is returned so the caller can restore it.
    SWFMsgFunc old = Kit().warn;
    Kit().warn = func;
    return old;
}

SWFMsgFunc Ming_setErrorFunction(SWFMsgFunc func)
{
    SWFMsgFunc old = Kit().error;
    Kit().error = func;
    return old;
}

int Ming_getBlockCount(void)
{
    return static_cast<int>(Kit().blocks.size());
}

void Ming_collectGarbage(void)
{
    // Movies first: they refer to blocks but never touch them while being destroyed.
    Kit().movies.clear();
    Kit().blocks.clear();
    Kit().inputs.clear();
}
