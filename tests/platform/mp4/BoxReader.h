#pragma once
// Test helper: a minimal ISO base media box walker for looking at what the writer produced.
// The test's own, apart from the writer's code, so that the writer's mistakes cannot read back
// as correct.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillo::testing {

struct Box {
    std::string type;
    uint64_t offset = 0;      // of the header in the file
    uint64_t size = 0;        // whole box
    uint64_t headerSize = 0;
};

class BoxFile {
public:
    explicit BoxFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    // Child boxes of the range [begin, end).
    std::vector<Box> Children(uint64_t begin, uint64_t end) const
    {
        std::vector<Box> boxes;
        while (begin + 8 <= end) {
            Box b;
            b.offset = begin;
            b.size = U32(begin);
            b.type.assign(reinterpret_cast<const char *>(&bytes[begin + 4]), 4);
            b.headerSize = 8;
            if (b.size == 1) {
                b.size = U64(begin + 8);
                b.headerSize = 16;
            } else if (b.size == 0) {
                b.size = end - begin;
            }
            if (b.size < b.headerSize || begin + b.size > end)
                break;
            boxes.push_back(b);
            begin += b.size;
        }
        return boxes;
    }
    std::vector<Box> TopLevel() const { return Children(0, bytes.size()); }

    // Every box along a path such as "moov/trak/mdia/minf/stbl/stsz", in file order. Sample
    // entries and stsd have extra header bytes before their child boxes (table below).
    std::vector<Box> FindAll(const std::string &path) const
    {
        std::vector<Box> found;
        Collect(path, 0, bytes.size(), found);
        return found;
    }
    // The box of FindAll(path) at position `skip`.
    bool Find(const std::string &path, Box &found, int skip = 0) const
    {
        auto all = FindAll(path);
        if (skip < 0 || std::size_t(skip) >= all.size())
            return false;
        found = all[std::size_t(skip)];
        return true;
    }

    // The payload of a box (after its header).
    uint64_t Payload(const Box &b) const { return b.offset + b.headerSize; }

    uint32_t U32(uint64_t at) const
    {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    }
    uint64_t U64(uint64_t at) const { return uint64_t(U32(at)) << 32 | U32(at + 4); }

    std::vector<uint8_t> bytes;

private:
    void Collect(const std::string &path, uint64_t begin, uint64_t end, std::vector<Box> &found) const
    {
        std::size_t slash = path.find('/');
        std::string name = path.substr(0, slash);
        for (const Box &b : Children(begin, end)) {
            if (b.type != name)
                continue;
            if (slash == std::string::npos)
                found.push_back(b);
            else
                Collect(path.substr(slash + 1), b.offset + b.headerSize + ExtraHeader(b.type),
                        b.offset + b.size, found);
        }
    }
    static uint64_t ExtraHeader(const std::string &type)
    {
        if (type == "stsd")
            return 8; // version/flags, entry count
        if (type == "mp4v" || type == "avc1")
            return 78;
        if (type == "mp4a")
            return 28;
        return 0;
    }
};

} // namespace quillo::testing
