// libFuzzer entry: a movie description. The text goes through the XML parser; a description
// that parses is built into an SWF movie by BuildSwf. No file of the input is read: every photo
// of the description becomes one small generated photo and every other file name is emptied, and
// durations and the frame rate are held to sizes that keep one run short (the frame limit of
// long movies has its own tests). Initial corpus: make_fuzz_corpora's "description" folder.

#include "FuzzSupport.h"

#include "model/XmlNode.h"
#include "platform/imaging/Image.h"
#include "swf/BuildSwf.h"
#include "swf/BuilderXml.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_photo;

std::string MakePhoto()
{
    std::vector<std::uint8_t> pixels(8 * 8 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37);
    quillo::imaging::Image image;
    std::vector<std::uint8_t> png;
    if (!image.FromBgr24BottomUp(pixels.data(), 8, 8) || !image.EncodePng(png))
        std::abort();
    return fuzzsupport::WriteTempFile("photo.png", png.data(), png.size());
}

void Clamp(CXmlAttr &attr, long low, long high)
{
    const long value = std::atol(attr.m_strValue.c_str());
    if (value < low || value > high)
        attr.m_strValue = std::to_string(std::clamp(value, low, high));
}

void Tame(CXmlNode &node)
{
    for (auto &attr : node.m_attrs) {
        if (attr->m_strName == "FileName")
            attr->m_strValue = node.m_strName == "Image" && !attr->m_strValue.empty() ? g_photo : "";
        else if (attr->m_strName == "Duration" || attr->m_strName == "Time")
            Clamp(*attr, -1000, 1000);
        else if (attr->m_strName == "FrameRate")
            Clamp(*attr, -60, 60);
        else if (attr->m_strName == "Width" || attr->m_strName == "Height")
            Clamp(*attr, -4000, 4000);
    }
    for (auto &child : node.m_children)
        Tame(*child);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetBuilderMessageBox([](const std::string &) {});
    g_photo = MakePhoto();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::unique_ptr<CXmlNode> root = XmlParseDescription(text.c_str());
    if (!root)
        return 0;
    Tame(*root);
    CXmlWriteOptions options = g_xmlWriteOptions;
    const std::string tamed = root->ToXmlString(&options);
    const std::string xmlPath = fuzzsupport::WriteTempFile("movie.xml", reinterpret_cast<const uint8_t *>(tamed.data()), tamed.size());
    BuildSwf(xmlPath, quillo::RunTempFolder() + "movie.swf", nullptr, nullptr);
    return 0;
}
