#include "swf/PhotoReadAhead.h"

#include "swf/BuilderXml.h"
#include "platform/imaging/FileRead.h"

#include <algorithm>

namespace {

// Files read and held ahead of the builder: enough that the next slide's photo is always in
// memory, few enough that a long movie does not hold all its photos twice. Each has a thread of
// its own, so a slow file does not hold up the next.
constexpr std::size_t kFilesAhead = 3;

CPhotoReadAhead *g_current = nullptr;

std::vector<std::string> PhotoPaths(const std::vector<CXmlNode *> &slides)
{
    std::vector<std::string> paths;
    for (CXmlNode *slide : slides) {
        std::string path = XmlAttrText(XmlChild(slide, "Image"), "FileName");
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

} // namespace

PhotoFile ReadPhotoFile(const std::string &path)
{
    // The rule of every photo read: a regular file, opened without waiting, no larger than any
    // picture within the pixel budget. An empty file goes to the kit like any other: it reports
    // that it finds no photo in it.
    std::vector<unsigned char> bytes;
    std::string error;
    if (!quillo::imaging::ReadPictureFile(path, bytes, error))
        return {std::nullopt, std::move(error)};
    return {std::move(bytes), {}};
}

CPhotoReadAhead::CPhotoReadAhead(const std::vector<CXmlNode *> &slides)
    : m_paths(PhotoPaths(slides)),
      m_files(m_paths.size(), [this](std::size_t index) { return ReadPhotoFile(m_paths[index]); },
              {.threads = kFilesAhead, .itemsAhead = kFilesAhead}),
      m_previous(g_current)
{
    g_current = this;
}

CPhotoReadAhead::~CPhotoReadAhead()
{
    // A build that stopped early leaves files nobody asks for: they are not read any more, and
    // the reads under way are waited for as the read-ahead goes.
    g_current = m_previous;
}

CPhotoReadAhead *CPhotoReadAhead::Current()
{
    return g_current;
}

PhotoFile CPhotoReadAhead::Read(const std::string &path)
{
    const auto found = std::find(m_paths.begin() + static_cast<std::ptrdiff_t>(m_next), m_paths.end(), path);
    if (found == m_paths.end())
        return ReadPhotoFile(path);
    const auto index = static_cast<std::size_t>(found - m_paths.begin());
    // The files before it belong to slides that were left out: the builder goes on in slide
    // order and does not come back for them.
    for (; m_next < index; ++m_next)
        m_files.Drop(m_next);
    ++m_next;
    std::optional<PhotoFile> file = m_files.Take(index);
    return file ? std::move(*file) : ReadPhotoFile(path);
}
