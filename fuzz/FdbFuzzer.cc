// libFuzzer entry: the SWF kit's FDB font loader. The input is loaded as a font file; a font that
// loads sets a text of Latin and Chinese characters that the movie is then saved with.
// Initial corpus: make_fuzz_corpora's "fdb" folder (font files of the glyph font writer).

#include "FuzzSupport.h"

#include "platform/swfkit/ming.h"

namespace {

void Quiet(const char *, ...) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Ming_init();
    Ming_setWarnFunction(Quiet);
    Ming_setErrorFunction(Quiet);
    Ming_useSWFVersion(5);
    {
        fuzzsupport::MemoryFile file(data, size);
        if (SWFFont font = loadSWFFontFromFile(file.get())) {
            SWFMovie movie = newSWFMovie();
            SWFText text = newSWFText();
            SWFText_setFont(text, font);
            SWFText_setHeight(text, 24);
            SWFText_setColor(text, 0, 0, 0, 255);
            int advance = 0;
            SWFText_addString(text, "Hello, AVA \xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80", &advance);
            SWFMovie_add(movie, (SWFBlock)text);
            SWFMovie_nextFrame(movie);
            SWFMovie_save(movie, (quillo::RunTempFolder() + "font.swf").c_str());
        }
    }
    Ming_collectGarbage();
    return 0;
}
