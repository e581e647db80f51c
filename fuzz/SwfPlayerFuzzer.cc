// libFuzzer entry: reads the input as an SWF file, plays a few frames both ways (export seek, with
// its bitmaps decoded ahead as the export does, and playback with mouse events) and renders them
// small. Its initial corpus: the movies under tests/data/swfplayer.

#include "platform/swfplayer/CairoRenderer.h"
#include "platform/swfplayer/Player.h"
#include "platform/swfplayer/SwfReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quillo::swfplayer;
    auto movie = ReadSwf(data, size);
    if (!movie) return 0;
    CairoRenderer renderer(32, 32);
    Player exporter(movie);
    exporter.PrefetchBitmaps(32, 32);
    for (int frame : {0, 2, 1}) {
        exporter.SeekExportFrame(frame);
        exporter.Render(renderer);
    }
    Player player(movie);
    for (int i = 0; i < 3; ++i) {
        player.AdvanceFrame();
        player.MouseMove(10 * i, 10 * i);
        player.MouseDown();
        player.MouseUp();
        player.Render(renderer);
    }
    return 0;
}
