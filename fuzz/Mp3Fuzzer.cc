// libFuzzer entry: one input read as an MP3 file by every MP3 reader of the program: the export's
// frame reader, the builder's format scan and the SWF kit's frame extraction. Each must stop at
// the end of the bytes, and every frame the export reader hands out must lie inside the file.
// Initial corpus: make_fuzz_corpora's "mp3" folder.

#include "FuzzSupport.h"

#include "export/Mp3FrameReader.h"
#include "platform/swfkit/KitObjects.h"
#include "swf/Mp3Format.h"

#include <cstdlib>
#include <vector>

namespace {

void ExportReader(const uint8_t *data, size_t size)
{
    const std::string path = fuzzsupport::WriteTempFile("sound.mp3", data, size);
    quillo::exporter::CMp3FrameReader reader;
    if (reader.Open(path.c_str()) == 0xFFFFFFFFu)
        return;
    std::vector<uint8_t> frame;
    size_t total = 0;
    while (int length = reader.NextFrameSize()) {
        if (length < 0 || static_cast<size_t>(length) > size - total)
            std::abort(); // a frame longer than what is left of the file
        frame.resize(static_cast<size_t>(length));
        if (!reader.ReadFrame(frame.data(), length))
            break;
        total += static_cast<size_t>(length);
    }
    reader.Close();
}

void BuilderScan(const uint8_t *data, size_t size)
{
    fuzzsupport::MemoryFile file(data, size);
    std::uint32_t rate = 0;
    int stereo = 0;
    ScanMp3Format(file.get(), rate, stereo);
    Mp3SoundFormatByte(rate, stereo);
}

void KitSound(const uint8_t *data, size_t size)
{
    const quillo::swfkit::Mp3Frames frames = quillo::swfkit::ExtractMp3Frames(std::vector<uint8_t>(data, data + size));
    if (frames.data.size() > size)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ExportReader(data, size);
    BuilderScan(data, size);
    KitSound(data, size);
    return 0;
}
