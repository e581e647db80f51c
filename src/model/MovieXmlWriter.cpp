#include "model/MovieXmlWriter.h"

#include "model/SlideList.h"
#include "model/Transitions.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/ImageHeader.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

std::string Int(int value)
{
    return std::to_string(value);
}

// A NUL-terminated text held in a fixed-size field, never read past the field.
template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

std::unique_ptr<CXmlNode> PanZoomNode(const CPanZoomKey &key, int time, float w, float h)
{
    auto node = CXmlNode::CreateNode("PanZoom");
    const std::string scale = Int(PanZoomScaleValue(key.m_nXZoom, g_movieWidth, g_movieHeight, w, h));
    node->AppendAttr("Time", Int(time));
    node->AppendAttr("XScale", scale);
    node->AppendAttr("YScale", scale);
    node->AppendAttr("XPos", Int(key.m_nXPos));
    node->AppendAttr("YPos", Int(key.m_nYPos));
    node->AppendAttr("Alpha", Int(key.m_nAlpha));
    return node;
}

std::unique_ptr<CXmlNode> TextNode(const CSlideText &text, bool shadow)
{
    const int offset = shadow ? 1 : 0;
    auto node = CXmlNode::CreateNode("Text");
    node->AppendAttr("Content", FieldText(text.m_szContent));
    node->AppendAttr("FontName", FieldText(text.m_szFontName));
    node->AppendAttr("Color", HtmlColor(shadow ? text.m_crShadow : text.m_crColor));
    node->AppendAttr("Size", Int(text.m_nSize));
    node->AppendAttr("XPos", Int(text.m_nXPos + offset));
    node->AppendAttr("YPos", Int(text.m_nYPos + offset));
    node->AppendAttr("Bold", text.m_bBold ? "True" : "False");
    node->AppendAttr("Italic", text.m_bItalic ? "True" : "False");
    return node;
}

// Every LF as CR LF: the serialiser's CR LF line breaks become the CR CR LF that description
// files carry, and readers take the extra CR as white space.
std::string TextModeBytes(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Why the photo at `path` cannot be read, naming it.
std::string UnreadablePhoto(const std::string &path)
{
    quillo::imaging::ImageHeader header;
    std::string error;
    if (quillo::imaging::ReadImageHeader(path, quillo::imaging::FormatUnknown, header, &error) || error.empty())
        error = "Unrecognised file type";
    return error.find(path) == std::string::npos ? path + ": " + error : error;
}

} // namespace

int PanZoomScaleValue(int zoom, int stageWidth, int stageHeight, float imageWidth, float imageHeight)
{
    const auto product = [zoom](int side) {
        return static_cast<std::uint32_t>(zoom) * static_cast<std::uint32_t>(side);
    };
    float sx = static_cast<float>(product(stageWidth) / 100.0);
    sx = static_cast<float>(sx / static_cast<double>(imageWidth));
    float sy = static_cast<float>(product(stageHeight) / 100.0);
    sy = static_cast<float>(sy / static_cast<double>(imageHeight));
    const float m = sy < sx ? sy : sx;
    return static_cast<int>(100.0 * m + 0.5);
}

std::string HtmlColor(COLORREF color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

std::string CMovieXmlWriter::GetImageSize(const std::string &path, float &width, float &height)
{
    // Only the size is needed, so only the header is read. The contents decide the format.
    // Targa, wireless bitmap and icon files carry no signature that the decoder recognises, so
    // for them the name's format is tried as well: a photo that got a thumbnail must not drop
    // out of the movie. The size is the upright one, as the thumbnail shows the photo.
    quillo::imaging::ImageHeader header;
    if (!quillo::imaging::ReadImageHeader(path, quillo::imaging::FormatUnknown, header)) {
        const int named = ImageTypeFromExtension(path);
        if (named == quillo::imaging::FormatUnknown || !quillo::imaging::ReadImageHeader(path, named, header))
            return {};
    }
    width = static_cast<float>(header.width);
    height = static_cast<float>(header.height);
    return path;
}

std::unique_ptr<CXmlNode> CMovieXmlWriter::WriteSlideXml(const CSlideItem *item)
{
    if (item == nullptr)
        return nullptr;
    const std::string &path = item->m_szImagePath;
    float w = 0;
    float h = 0;
    if (GetImageSize(path, w, h).empty())
        return nullptr; // the photo does not decode: the slide is left out

    auto slide = CXmlNode::CreateNode("Slide");
    auto image = CXmlNode::CreateNode("Image");
    image->AppendAttr("FileName", path);
    slide->AppendChild(std::move(image));

    auto panZooms = CXmlNode::CreateNode("PanZooms");
    panZooms->AppendChild(PanZoomNode(item->m_panZoomStart, 0, w, h));
    panZooms->AppendChild(PanZoomNode(item->m_panZoomEnd, item->m_nDisplayTime * 100, w, h));
    slide->AppendChild(std::move(panZooms));

    if (item->m_pTexts) {
        auto texts = CXmlNode::CreateNode("Texts");
        for (const CSlideText *text = item->m_pTexts.get(); text != nullptr; text = text->m_pNext.get()) {
            if (text->m_bShadow)
                texts->AppendChild(TextNode(*text, true));
            texts->AppendChild(TextNode(*text, false));
        }
        slide->AppendChild(std::move(texts));
    }

    if (item->m_bHasLink && item->m_pszLinkUrl) {
        auto link = CXmlNode::CreateNode("Link");
        link->AppendAttr("URL", *item->m_pszLinkUrl);
        link->AppendAttr("Target", item->m_pszLinkTarget ? item->m_pszLinkTarget->c_str() : nullptr);
        slide->AppendChild(std::move(link));
    }

    char name[sizeof(CTransitionInfo::szName)];
    // An id that is not in the table has no name to write; the slide then has no transition,
    // which is also what the builder makes of a name it does not know.
    if (item->m_nTransitionId != ID_TRANSITION_NONE && TransitionNameFromId(item->m_nTransitionId, name)) {
        auto transition = CXmlNode::CreateNode("Transition");
        transition->AppendAttr("Name", name);
        transition->AppendAttr("Duration", Int(item->m_nTransitionTime * 100));
        slide->AppendChild(std::move(transition));
    }
    return slide;
}

bool CMovieXmlWriter::WriteMovieXml(const std::string &path, CMovieXmlProgress *progress)
{
    auto movie = CXmlNode::CreateNode("Movie");
    movie->AppendAttr("FrameRate", Int(g_movieFrameRate));
    movie->AppendAttr("BGColor", HtmlColor(g_movieBgColor));
    movie->AppendAttr("Loop", "True");

    CXmlNode *slides = movie->AppendChild(CXmlNode::CreateNode("Slides"));
    slides->AppendAttr("Width", Int(g_movieWidth));
    slides->AppendAttr("Height", Int(g_movieHeight));

    std::vector<std::string> leftOut;
    for (const auto &item : g_slideList) {
        if (auto slide = WriteSlideXml(item.get()))
            slides->AppendChild(std::move(slide));
        else if (item)
            leftOut.push_back(UnreadablePhoto(item->m_szImagePath));
        if (progress == nullptr || !progress->Exists())
            return false;
        progress->Step();
        progress->PumpMessages();
        if (progress->Cancelled())
            return false;
    }
    if (!leftOut.empty())
        progress->PhotosLeftOut(leftOut);

    CXmlWriteOptions options = g_xmlWriteOptions;
    const std::string bytes = TextModeBytes(movie->ToXmlString(&options));

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::remove(path.c_str()); // never leave a partial description behind
        return false;
    }
    return true;
}
