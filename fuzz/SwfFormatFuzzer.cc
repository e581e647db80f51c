// libFuzzer entry: the SWF format layer. The input is parsed as a whole SWF file (FWS or CWS),
// and every tag body the format layer has a reader for is read with it: shapes, buttons, texts,
// fonts, sounds, placements, bitmaps, sprites and the action records of DoAction, button actions
// and clip actions. Damaged data may only end in FormatError. Initial corpus: make_fuzz_corpora's
// "swf" folder and the movies under tests/data/swfplayer.

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/SwfFile.h"
#include "platform/swfformat/TagCodes.h"

#include <string>

using namespace quillo::swfformat;

namespace {

void Actions(std::span<const std::uint8_t> bytes)
{
    std::string error;
    if (auto records = DecodeActionRecords(bytes, error)) {
        for (const ActionRecord &record : *records)
            if (record.code == 0x99 || record.code == 0x9D)
                RecordIndexAt(*records, record.BranchTarget());
        DisassembleActions(*records);
        DisassembleActions(*records, {.offsets = true});
    }
}

template <typename Read>
void Try(std::span<const std::uint8_t> body, Read read)
{
    try {
        RecordReader reader(body);
        read(reader);
    } catch (const FormatError &) {
    }
}

// A placement read in the movie's version, and the actions of its clip event handlers.
void PlaceObject2(std::span<const std::uint8_t> body, int swfVersion)
{
    try {
        RecordReader reader(body, swfVersion);
        if (const auto clipActions = reader.ReadPlaceObject2().clipActions)
            for (const ClipActionRecord &handler : clipActions->handlers)
                Actions(handler.actions);
    } catch (const FormatError &) {
    }
}

void Tags(const std::vector<Tag> &tags, int swfVersion, int depth)
{
    for (const Tag &tag : tags) {
        switch (static_cast<TagCode>(tag.code)) {
        case TagCode::DefineShape: Try(tag.body, [](RecordReader &r) { r.ReadDefineShape(1); }); break;
        case TagCode::DefineShape2: Try(tag.body, [](RecordReader &r) { r.ReadDefineShape(2); }); break;
        case TagCode::DefineShape3: Try(tag.body, [](RecordReader &r) { r.ReadDefineShape(3); }); break;
        case TagCode::DefineShape4: Try(tag.body, [](RecordReader &r) { r.ReadDefineShape(4); }); break;
        case TagCode::DefineButton2:
            Try(tag.body, [](RecordReader &r) {
                const DefineButton2Tag button = r.ReadDefineButton2();
                for (const ButtonCondAction &action : button.actions)
                    Actions(action.actions);
            });
            break;
        case TagCode::DefineText: Try(tag.body, [](RecordReader &r) { r.ReadDefineText(1); }); break;
        case TagCode::DefineText2: Try(tag.body, [](RecordReader &r) { r.ReadDefineText(2); }); break;
        case TagCode::DefineFont2: Try(tag.body, [](RecordReader &r) { r.ReadDefineFont2(); }); break;
        case TagCode::DefineSound: Try(tag.body, [](RecordReader &r) { r.ReadDefineSound(); }); break;
        case TagCode::StartSound: Try(tag.body, [](RecordReader &r) { r.ReadStartSound(); }); break;
        case TagCode::PlaceObject2: PlaceObject2(tag.body, swfVersion); break;
        case TagCode::RemoveObject2: Try(tag.body, [](RecordReader &r) { r.ReadRemoveObject2(); }); break;
        case TagCode::DefineBitsLossless: Try(tag.body, [](RecordReader &r) { r.ReadDefineBitsLossless(1); }); break;
        case TagCode::DefineBitsLossless2: Try(tag.body, [](RecordReader &r) { r.ReadDefineBitsLossless(2); }); break;
        case TagCode::DefineBitsJpeg2: Try(tag.body, [](RecordReader &r) { r.ReadDefineBitsJpeg2(); }); break;
        case TagCode::SetBackgroundColor: Try(tag.body, [](RecordReader &r) { r.ReadRgb(); }); break;
        case TagCode::DoAction: Actions(tag.body); break;
        case TagCode::DefineSprite:
            if (depth < 4) {
                try {
                    Tags(ParseDefineSprite(tag.body).tags, swfVersion, depth + 1);
                } catch (const FormatError &) {
                }
            }
            break;
        default: break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const SwfFile swf = SwfFile::Parse({data, size});
        Tags(swf.Tags(), swf.Header().version, 0);
    } catch (const FormatError &) {
    }
    // The same bytes as a bare action block, as a button's or a frame's script would be.
    Actions({data, size});
    return 0;
}
