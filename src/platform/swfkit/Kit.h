#pragma once
// The kit's shared internals: the registry that owns every object handed out through the C API
// (freed by Ming_collectGarbage), the message functions, and the definition protocol by which
// characters, fonts and sounds write themselves into a movie.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/swfformat/RecordWriter.h"
#include "platform/swfformat/Twips.h"
#include "platform/swfkit/ming.h"

namespace quillo::swfkit {

class SaveContext;

// Anything that a movie defines with a character id: shapes, bitmaps, clips, buttons, texts,
// fonts, sounds.
class Definition {
public:
    virtual ~Definition() = default;
    // Defines, through the context, everything this definition refers to.
    virtual void DefineDependencies(SaveContext &) {}
    // Writes this definition's tag(s) with the given id into the context's output.
    virtual void WriteDefinition(SaveContext &ctx, std::uint16_t id) = 0;
};

// Where a movie's bytes go as they are written (its file), so that they need not be kept.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

// Gives ids in order of first use and writes every definition once, before its first user.
class SaveContext {
public:
    // With a sink, each definition leaves `out` for the sink as soon as its tag is whole.
    SaveContext(swfformat::RecordWriter &out, int swfVersion, ByteSink *sink = nullptr)
        : m_out(out),
          m_version(swfVersion),
          m_sink(sink)
    {}
    std::uint16_t Define(Definition *definition);
    std::uint16_t IdOf(Definition *definition) const;
    swfformat::RecordWriter &Out() { return m_out; }
    int Version() const { return m_version; }
    // Hands the whole tags written so far to the sink and forgets them; nothing without a sink.
    void Flush();

private:
    swfformat::RecordWriter &m_out;
    int m_version;
    ByteSink *m_sink;
    std::map<const Definition *, std::uint16_t> m_ids;
    std::set<const Definition *> m_inProgress;
    std::uint32_t m_nextId = 1;
};

struct KitState {
    std::vector<std::unique_ptr<SWFBlock_s>> blocks;
    std::vector<std::unique_ptr<SWFMovie_s>> movies;
    std::vector<std::unique_ptr<SWFInput_s>> inputs;
    SWFMsgFunc warn = nullptr;
    SWFMsgFunc error = nullptr;
    int version = swfformat::kDefaultSwfVersion;
};

KitState &Kit();

// Creates an object owned by the registry and returns it.
template <class T, class... Args> T *NewBlock(Args &&...args)
{
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T *raw = object.get();
    Kit().blocks.push_back(std::move(object));
    return raw;
}

// Frees one registry object now (destroySWFButton, destroySWFFont); false when it is not there.
bool DestroyBlock(SWFBlock_s *block);

void ReportError(const std::string &message);
void ReportWarning(const std::string &message);

// The character behind a block, or nullptr when the block cannot be placed.
Definition *CharacterOf(SWFBlock_s *block);

} // namespace quillo::swfkit
