// libFuzzer entry: the image kit. The input is decoded from memory and, through a file, as the
// format its first byte names, whole and as a thumbnail (a JPEG then decodes at a reduced scale
// straight from the file); a decoded image is resampled small and handed out in every pixel layout
// the program uses. The same bytes also go through the builder's photo reduction at the scale and
// orientation the first byte names. Initial corpus: make_fuzz_corpora's "image" folder.

#include "FuzzSupport.h"

#include "platform/imaging/Image.h"
#include "platform/swfkit/BitmapReduction.h"

#include <algorithm>

using quillo::imaging::Image;

namespace {

void Use(Image &image)
{
    if (!image.IsValid())
        return;
    image.HasAlpha();
    if (image.Resample(std::clamp(image.Width() / 3, 1, 16), std::clamp(image.Height() / 3, 1, 16))) {
        image.Bgr24BottomUp();
        image.Rgba32TopDown();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Image fromMemory;
    fromMemory.LoadFromMemory(data, size);
    Use(fromMemory);
    if (size > 1) {
        const std::string path = fuzzsupport::WriteTempFile("photo", data + 1, size - 1);
        Image fromFile;
        fromFile.Load(path, data[0] % 18);
        Use(fromFile);
        Image thumbnail;
        thumbnail.Load(path, data[0] % 18, 1 + data[0] % 96);
        Use(thumbnail);
        quillo::swfkit::ReduceJpeg(data + 1, size - 1, 1 + data[0] % 8, data[0] % 9, 80);
    }
    return 0;
}
