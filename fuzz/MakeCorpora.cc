// Writes the initial corpus of every fuzz target from the program's own writers, into one folder
// per target under the folder given: description, swf, mp3, fdb, actionscript, linkscript, image.
// Everything is small and made anew on each run; nothing of it is kept in the repository.

#include "FuzzSupport.h"

#include "platform/imaging/Image.h"
#include "support/ManyScanJpeg.h"
#include "swf/BuildSwf.h"
#include "swf/GlyphFontWriter.h"

#include <Magick++.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Root folder of the corpora, set once by main before any writer runs; every Write places its file
// in a subfolder named after the fuzz target beneath it.
fs::path g_root;

// Creates the target's folder on demand, then writes in binary mode so NUL and high bytes survive;
// a file left by an earlier run is overwritten, and write failures go unreported.
void Write(const std::string &folder, const std::string &name, const std::string &bytes)
{
    fs::create_directories(g_root / folder);
    std::ofstream(g_root / folder / name, std::ios::binary) << bytes;
}

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string Read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One slide showing photo.png with two pan-zoom keys, then any extra elements, then a Transition
// only when a name is given: an empty name gives a slide without one.
std::string Slide(const std::string &transition, const std::string &extra = "")
{
    return "<Slide><Image FileName=\"photo.png\" /><PanZooms>"
           "<PanZoom Time=\"0\" XScale=\"100\" YScale=\"100\" XPos=\"0\" YPos=\"0\" Alpha=\"100\" />"
           "<PanZoom Time=\"40\" XScale=\"120\" YScale=\"110\" XPos=\"-10\" YPos=\"-5\" Alpha=\"80\" />"
           "</PanZooms>" + extra +
           (transition.empty() ? "" : "<Transition Name=\"" + transition + "\" Duration=\"30\" />") + "</Slide>";
}

// Four descriptions, from a movie with texts, link, sound, navigation button and preloader down to
// one with no slides, so the parser and builder see rich as well as empty input.
std::vector<std::string> Descriptions()
{
    const std::string texts = "<Texts><Text Content=\"Hello 你好\" FontName=\"Arial\" Color=\"#FF0000\" Size=\"30\" "
                              "XPos=\"10\" YPos=\"20\" /><Text Content=\"B\" FontName=\"宋体\" Bold=\"true\" /></Texts>";
    const std::string link = "<Link URL=\"http://example.com/a?b=1\" Target=\"_blank\" />";
    return {
        "<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\"><Slides Width=\"64\" Height=\"48\">" +
            Slide("水平百叶窗") + Slide("从外向内扩散", texts) + "</Slides></Movie>",
        "<Movie FrameRate=\"12\" BGColor=\"#336699\" Loop=\"False\" AutoStart=\"False\" DisablePrint=\"True\">"
        "<NavButton Height=\"20\" BGColor=\"#808080\" /><Preloader Color=\"#0000FF\" />" + link +
            "<Sound FileName=\"x.mp3\" AutoLoop=\"True\" /><Slides Width=\"40\" Height=\"40\">" +
            Slide("从右向左覆盖", link) + Slide("垂直棋盘交错") + Slide("") + "</Slides></Movie>",
        "<Movie><Slides>" + Slide("逐渐淡入", "<Sound FileName=\"s.mp3\" AutoLoop=\"False\" />") + Slide("圆形进入") +
            "</Slides></Movie>",
        "<Movie><Slides /></Movie>",
    };
}

// Each description is kept as written, still naming photo.png, for the description corpus; a copy
// naming the real photo is then built, so the swf corpus holds the builder's own output.
void DescriptionsAndMovies(const std::string &photo)
{
    // Builder messages are swallowed so that a failing build cannot stop the run to wait for a
    // reply.
    SetBuilderMessageBox([](const std::string &) {});
    int n = 0;
    for (std::string xml : Descriptions()) {
        Write("description", std::to_string(n) + ".xml", xml);
        // The search resumes past the inserted path, so a path that itself contains photo.png is
        // not replaced again; 9 is the length of "photo.png".
        for (std::size_t at = 0; (at = xml.find("photo.png", at)) != std::string::npos; at += photo.size())
            xml.replace(at, 9, photo);
        const std::string xmlPath = quillo::RunTempFolder() + "corpus.xml";
        std::ofstream(xmlPath, std::ios::binary) << xml;
        const std::string swfPath = quillo::RunTempFolder() + "corpus.swf";
        // Only a build that returns 1 adds movies; otherwise that number has a description but no
        // swf.
        if (BuildSwf(xmlPath, swfPath, nullptr, nullptr) == 1) {
            const std::string swf = Read(swfPath);
            Write("swf", std::to_string(n) + ".swf", swf);
            // An SWF's first 8 bytes (signature, version, file length) stay uncompressed in a CWS
            // file, and only the rest is deflated: a 300-byte movie gives "CWS", its bytes 3 to 7,
            // then its last 292 bytes compressed.
            if (swf.size() > 8) {
                // The same movie compressed, as a CWS file.
                uLongf packedSize = compressBound(static_cast<uLong>(swf.size() - 8));
                std::string packed(packedSize, '\0');
                // compress lowers packedSize to the bytes it wrote, which is why only that prefix
                // of the buffer is kept.
                compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                         reinterpret_cast<const Bytef *>(swf.data() + 8), static_cast<uLong>(swf.size() - 8));
                Write("swf", std::to_string(n) + "c.swf", "CWS" + swf.substr(3, 5) + packed.substr(0, packedSize));
            }
        }
        ++n;
    }
}

// A frame of `length` bytes: the sync byte 0xFF, the three given header bytes, then 0x55 filling
// the payload.
std::string Mp3Frame(unsigned char b1, unsigned char b2, unsigned char b3, std::size_t length)
{
    std::string frame(length, '\x55');
    frame[0] = '\xFF';
    frame[1] = static_cast<char>(b1);
    frame[2] = static_cast<char>(b2);
    frame[3] = static_cast<char>(b3);
    return frame;
}

void Mp3s()
{
    const std::string mpeg1 = Mp3Frame(0xFB, 0x90, 0x64, 417);  // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo
    const std::string mpeg1Mono = Mp3Frame(0xFB, 0x50, 0xC4, 104); // 32 kbit/s, 44.1 kHz, mono
    const std::string mpeg2 = Mp3Frame(0xF3, 0x84, 0x64, 144);  // MPEG-2 Layer III, 64 kbit/s, 16 kHz
    // The length 10 is passed so the zero bytes inside the literal are kept; ten zero bytes follow
    // the header.
    const std::string id3 = std::string("ID3\x03\x00\x00\x00\x00\x00\x0A", 10) + std::string(10, '\0');
    Write("mp3", "mpeg1.mp3", mpeg1 + mpeg1 + mpeg1);
    Write("mp3", "mono.mp3", mpeg1Mono + mpeg1Mono);
    Write("mp3", "mpeg2.mp3", id3 + mpeg2 + mpeg2);
    Write("mp3", "layer2.mp3", Mp3Frame(0xFD, 0x90, 0x64, 417));
    // Frames behind bytes that are not MP3 data, then a bare sync pair and a frame cut to 100
    // bytes, so the reader meets garbage and a truncated end.
    Write("mp3", "junk.mp3", "TAG junk" + mpeg1 + "\xFF\xFB" + mpeg1.substr(0, 100));
}

// FDB files from the glyph font writer for a Latin and a Chinese face, each holding the glyphs of
// one mixed text; a face whose file cannot be written is left out.
void Fonts()
{
    for (const auto &[face, name] : {std::pair{"Arial", "arial.fdb"}, std::pair{"宋体", "song.fdb"}}) {
        CGlyphFontWriter writer(face, false, false);
        writer.AddText("AVA Hello, 你好!");
        const std::string path = quillo::RunTempFolder() + name;
        if (writer.WriteFdbFile(path))
            Write("fdb", name, Read(path));
    }
}

void Scripts()
{
    // Scripts of the builder's own kinds (start flag, frame jumps, preloader) and others covering
    // functions, loops, objects, string escapes and operators.
    const std::vector<std::string> scripts = {
        "if(_root.bRun==undefined)_root.bRun=1;",
        "_root.gotoAndPlay('Slide_1');",
        "getUrl('FSCommand:movieend');",
        "loaded = int ((byteloaded / bytetotal) * 100); bar_mc._xscale = loaded;",
        "if(byteloaded < bytetotal){_root.gotoAndPlay('Preloader');}",
        "function f(a, b) { var c = a + b * 2; while (c > 0) { c--; if (c == 3) break; } return c; }",
        "for (var i = 0; i < 10; i++) { trace(i % 3 ? 'x' : \"y\"); } o = {a: 1, b: [1, 2]}; with (o) { a = 2; }",
        "s = 'a\\'b\\n'; t = !s && s != null || typeof s == 'string'; delete o.a; x = new Array(3);",
    };
    for (std::size_t i = 0; i < scripts.size(); ++i)
        Write("actionscript", std::to_string(i) + ".as", scripts[i]);
    // Each input is address, NUL, target, as the link fuzzer splits them; the explicit lengths
    // keep the NUL and what follows it, where a plain literal would end at the NUL (19 + 1 + 6 =
    // 26 for the first).
    const std::vector<std::string> links = {
        std::string("http://example.com/\0_blank", 26),
        std::string("mailto:a@b.c\0_self", 18),
        std::string("javascript:alert('x');//\0", 25),
        std::string("http://x/\\\0_blank\\", 18),
        std::string("\xE4\xBD\xA0\"');getURL('http://evil/');\x01\0\n", 33),
    };
    for (std::size_t i = 0; i < links.size(); ++i)
        Write("linkscript", std::to_string(i) + ".txt", links[i]);
}

// Progressive JPEGs as encoders write them (colour and grey) and as an attacker may (scan after
// scan of nothing over a large picture, colour and CMYK; a kilobyte that declares 100 megapixels). The image fuzzer takes its first byte
// as the format a file is loaded as: each also comes behind 0x39 (JPEG, a small thumbnail, a
// reduction at 2/8 turned upside down), so that the decodes from a file see a JPEG too.
void ProgressiveJpegs(const Magick::Image &picture)
{
    // Each JPEG is stored twice, as it is and behind the byte 0x39.
    const auto write = [](const std::string &name, const std::string &bytes) {
        Write("image", name, bytes);
        Write("image", name + "-as-jpeg-file", "\x39" + bytes);
    };
    for (const bool grey : {false, true}) {
        Magick::Image copy = picture;
        // Plane interlacing makes ImageMagick write a progressive JPEG; the second pass also makes
        // it grey, one component.
        copy.interlaceType(Magick::PlaneInterlace);
        if (grey)
            copy.type(Magick::GrayscaleType);
        copy.magick("JPEG");
        Magick::Blob blob;
        copy.write(&blob);
        write(grey ? "progressive-grey.jpg" : "progressive.jpg",
              std::string(static_cast<const char *>(blob.data()), blob.length()));
    }
    // A square JPEG of `side` pixels with the given components and refinement scans, its bytes
    // copied into a string for Write.
    const auto manyScans = [](int side, int components, int refinements,
                              quillo::testing::FirstScan first = quillo::testing::FirstScan::Whole) {
        const std::vector<std::uint8_t> bytes =
            quillo::testing::ManyScanJpeg(side, side, components, refinements, 1, first);
        return std::string(bytes.begin(), bytes.end());
    };
    write("many-scans.jpg", manyScans(2048, 3, 500));
    write("many-scans-cmyk.jpg", manyScans(1024, 4, 300));
    write("too-short.jpg", manyScans(10000, 1, 97, quillo::testing::FirstScan::Empty));
}

// The 8 x 6 orange picture with a circle is written in eleven formats, each file named after its
// format; the PNG bytes are kept as the photo the descriptions use.
std::string MakeImages()
{
    Magick::Image image(Magick::Geometry(8, 6), Magick::Color("orange"));
    image.draw(Magick::DrawableCircle(4, 3, 6, 3));
    std::string photo;
    for (const char *format : {"PNG", "JPEG", "GIF", "BMP", "TGA", "PCX", "TIFF", "ICO", "PPM", "SUN", "WBMP"}) {
        Magick::Image copy = image;
        copy.magick(format);
        Magick::Blob blob;
        copy.write(&blob);
        const std::string bytes(static_cast<const char *>(blob.data()), blob.length());
        Write("image", format, bytes);
        if (std::string(format) == "PNG")
            photo = bytes;
    }
    ProgressiveJpegs(image);
    // The photo goes to the run's temporary folder and its path is returned, so MakeImages must
    // run before DescriptionsAndMovies.
    const std::string path = quillo::RunTempFolder() + "photo.png";
    std::ofstream(path, std::ios::binary) << photo;
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_corpora <folder>\n";
        return 2;
    }
    g_root = argv[1];
    // Magick++ is initialized before any of its images is made in MakeImages.
    Magick::InitializeMagick(nullptr);
    const std::string photo = MakeImages();
    DescriptionsAndMovies(photo);
    Mp3s();
    Fonts();
    Scripts();
    return 0;
}
