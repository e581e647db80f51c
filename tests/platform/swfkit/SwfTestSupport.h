#pragma once
// Helpers for the kit's tests: running the independent parser, reading our own files back,
// building small fixture files, and catching the kit's messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/swfformat/Records.h"
#include "platform/swfformat/SwfFile.h"

namespace swfkit_test {

struct YaswfpTag {
    int level = 0;
    std::string name;
    std::string attributes; // "Key=value Key=value"
};

struct YaswfpResult {
    bool ok = false;        // every tag read to its exact length
    std::string output;     // everything the parser printed, for failure messages
    int version = 0;
    long fileLength = 0;
    int frameCount = 0;
    int frameRate = 0;      // 8.8
    std::vector<YaswfpTag> tags;

    // Tag names at one nesting level, in order (level 0: the main timeline).
    std::vector<std::string> Names(int level = 0) const;
    int Count(const std::string &name) const;
};

YaswfpResult RunYaswfp(const std::string &path);

std::vector<std::uint8_t> ReadFile(const std::string &path);
std::string TempPath(const std::string &name);

// Tags of a file, flattened with the sprite bodies after their DefineSprite (level 1).
struct FlatTag {
    int level = 0;
    std::uint16_t code = 0;
    std::vector<std::uint8_t> body;
};
std::vector<FlatTag> FlattenTags(const std::vector<std::uint8_t> &file);

// Messages from the kit's warning and error functions since the last Clear.
struct Messages {
    static void Install();
    static void Clear();
    static const std::vector<std::string> &Errors();
    static const std::vector<std::string> &Warnings();
};

// A fresh kit (SWF version 5) whose messages are caught, from none.
void StartKit();

// Each test starts with a fresh kit and frees its objects at the end.
class FreshKit : public ::testing::Test {
protected:
    void SetUp() override { StartKit(); }
    void TearDown() override;
};

// Fixture images made in memory.
// components: 1 grey, 3 RGB (YCbCr in the file), 4 CMYK.
std::vector<std::uint8_t> MakeJpeg(int width, int height, bool progressive, int components = 3);
std::vector<std::uint8_t> MakePng(int width, int height, bool withAlpha);

// A small font definition file: the magic and a DefineFont2 body with block glyphs for the
// given characters (each a filled rectangle 600 units wide), kerning pairs as given.
std::vector<std::uint8_t> MakeFdb(const std::string &characters,
                                  const std::vector<quillo::swfformat::KerningRecord> &kerning = {});

// One MPEG-1 Layer III frame header of 128 kbit/s, 44.1 kHz (417 bytes without padding).
std::vector<std::uint8_t> MakeMp3Frame(bool padding);

} // namespace swfkit_test
