#include "swf/PhotoReadAhead.h"

#include "swf/BuilderXml.h"
#include "platform/imaging/FileRead.h"
#include "platform/threads/ThreadStart.h"

#include <system_error>

namespace {

// Files read and held ahead of the builder: enough that the next slide's photo is always in
// memory, few enough that a long movie does not hold all its photos twice.
constexpr std::size_t kFilesAhead = 3;

CPhotoReadAhead *g_current = nullptr;

} // namespace

std::optional<std::vector<unsigned char>> ReadPhotoFile(const std::string &path)
{
    // The rule of every photo read: a regular file, opened without waiting, no larger than any
    // picture within the pixel budget. An empty file goes to the kit like any other: it reports
    // that it finds no photo in it.
    std::vector<unsigned char> bytes;
    std::string error;
    if (!quillo::imaging::ReadPictureFile(path, bytes, error))
        return std::nullopt;
    return bytes;
}

CPhotoReadAhead::CPhotoReadAhead(const std::vector<CXmlNode *> &slides) : m_previous(g_current)
{
    for (CXmlNode *slide : slides) {
        std::string path = XmlAttrText(XmlChild(slide, "Image"), "FileName");
        if (path.empty())
            continue;
        auto file = std::make_shared<File>();
        file->path = std::move(path);
        m_entries.push_back({std::move(file), {}});
    }
    StartReads();
    g_current = this;
}

CPhotoReadAhead::~CPhotoReadAhead()
{
    g_current = m_previous;
    // A build that stopped early leaves files nobody asks for: workers that have not begun skip
    // them, and the workers' futures wait for the others as they go.
    for (Entry &entry : m_entries)
        entry.file->claimed = true;
}

CPhotoReadAhead *CPhotoReadAhead::Current()
{
    return g_current;
}

void CPhotoReadAhead::StartReads()
{
    for (; m_started < m_entries.size() && m_started < kFilesAhead; ++m_started) {
        Entry &entry = m_entries[m_started];
        try {
            entry.worker = quillo::threads::StartAsync([file = entry.file] {
                if (!file->claimed.exchange(true))
                    file->bytes.set_value(ReadPhotoFile(file->path));
            });
        } catch (const std::system_error &) {
            // No thread to be had: the file is read when it is asked for.
        }
    }
}

std::optional<std::vector<unsigned char>> CPhotoReadAhead::Read(const std::string &path)
{
    std::size_t index = 0;
    while (index < m_entries.size() && m_entries[index].file->path != path)
        ++index;
    if (index == m_entries.size())
        return ReadPhotoFile(path);
    // The files before it belong to slides that were left out: the builder goes on in slide
    // order and does not come back for them.
    for (; index > 0; --index)
        Retire(); // a worker that has not begun need not read it
    File &file = *m_entries.front().file;
    const bool mine = !file.claimed.exchange(true);
    std::future<std::optional<std::vector<unsigned char>>> readAhead = file.bytes.get_future();
    Retire();
    StartReads();
    // A worker that has not begun yet finds the file taken.
    return mine ? ReadPhotoFile(path) : readAhead.get();
}

void CPhotoReadAhead::Retire()
{
    Entry &entry = m_entries.front();
    entry.file->claimed = true;
    // A worker's future waits for it when it goes, which need not hold up the builder: kept to
    // the end of the build.
    if (entry.worker.valid())
        m_retired.push_back(std::move(entry.worker));
    m_entries.pop_front();
    if (m_started > 0)
        --m_started;
}
