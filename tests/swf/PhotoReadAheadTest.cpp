// The builder's photo read-ahead hands each slide the bytes of its own file, whatever order the
// builder asks in, and reads what it was not told about when asked.

#include "BuilderTestSupport.h"

#include "swf/BuilderXml.h"
#include "swf/PhotoReadAhead.h"
#include "platform/imaging/FileRead.h"
#include "support/AddressSpaceCap.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Contents(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

std::unique_ptr<CXmlNode> SlidesOf(const std::vector<std::string> &paths)
{
    std::string xml = "<Slides>";
    for (const std::string &path : paths)
        xml += "<Slide><Image FileName=\"" + path + "\"/></Slide>";
    xml += "<Slide><Image/></Slide></Slides>"; // no file: nothing to read ahead
    return XmlParseDescription(xml.c_str());
}

} // namespace

TEST(PhotoReadAhead, EachSlideGetsItsOwnFileInAnyOrderAsked)
{
    const std::string dir = swftest::FreshDir("read-ahead");
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "a.jpg"};
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        swftest::WriteText(dir + name, std::string("bytes of ") + name);
    swftest::WriteText(dir + "empty.jpg", "");
    std::filesystem::create_directories(dir + "folder.jpg");

    struct Ask {
        std::string name;
        std::optional<Bytes> expected;
    };
    const std::vector<Ask> asks = {
        {"a.jpg", Contents("bytes of a.jpg")},
        {"c.jpg", Contents("bytes of c.jpg")}, // b's slide was left out
        {"b.jpg", Contents("bytes of b.jpg")}, // asked for after all: read then
        {"d.jpg", Contents("bytes of d.jpg")},
        {"missing.jpg", std::nullopt},
        {"empty.jpg", Bytes()},
        {"folder.jpg", std::nullopt},
        {"e.jpg", Contents("bytes of e.jpg")},
        {"a.jpg", Contents("bytes of a.jpg")}, // the same photo on a later slide
        {"a.jpg", Contents("bytes of a.jpg")}, // and once more, beyond the slides
    };
    std::vector<std::string> paths;
    for (const std::string &name : names)
        paths.push_back(dir + name);
    paths.insert(paths.begin() + 4, {dir + "missing.jpg", dir + "empty.jpg", dir + "folder.jpg"});
    const std::unique_ptr<CXmlNode> slides = SlidesOf(paths);
    ASSERT_TRUE(slides);
    {
        CPhotoReadAhead readAhead(XmlChildren(slides.get()));
        ASSERT_EQ(CPhotoReadAhead::Current(), &readAhead);
        for (const Ask &ask : asks)
            EXPECT_EQ(readAhead.Read(dir + ask.name).bytes, ask.expected) << ask.name;
    }
    EXPECT_EQ(CPhotoReadAhead::Current(), nullptr);

    // A build that stops before its first photo ends with files nobody asked for.
    { CPhotoReadAhead unused(XmlChildren(slides.get())); }
    EXPECT_EQ(CPhotoReadAhead::Current(), nullptr);
}

TEST(PhotoReadAhead, FilesNoPhotoCanBeAreRefusedUnread)
{
    // The builder reads photos by the rule of the thumbnails: a FIFO is not opened for reading
    // (which would wait for a writer), and a file larger than any picture within the pixel
    // budget (sparse: nothing is written) is not read.
    const std::string dir = swftest::FreshDir("read-ahead-refused");
    ASSERT_EQ(::mkfifo((dir + "fifo.jpg").c_str(), 0600), 0);
    swftest::WriteText(dir + "vast.jpg", "\xFF\xD8\xFF");
    std::filesystem::resize_file(dir + "vast.jpg", quillo::imaging::kMaxImageFileBytes + 1);
    const std::vector<std::string> paths = {dir + "fifo.jpg", dir + "vast.jpg"};
    const std::unique_ptr<CXmlNode> slides = SlidesOf(paths);
    ASSERT_TRUE(slides);
    const quillo::testing::AddressSpaceCap cap(std::uint64_t{512} << 20);
    auto outcome = std::async(std::launch::async, [&] {
        CPhotoReadAhead readAhead(XmlChildren(slides.get()));
        std::vector<bool> read;
        for (const std::string &path : paths)
            read.push_back(readAhead.Read(path).bytes.has_value());
        return read;
    });
    if (outcome.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the read waits for a writer";
        const int writer = ::open((dir + "fifo.jpg").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_EQ(outcome.get(), std::vector<bool>({false, false}));
}
