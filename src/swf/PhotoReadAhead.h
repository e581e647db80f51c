#pragma once
// The movie's photo files read ahead of the builder. While the builder turns one slide into
// frames, the files of the next slides are read on other threads, so that the thread that builds
// (the user-interface thread during a Preview) only hands their bytes on. Each file is still
// read once, in one piece, in the order of the slides.

#include "platform/threads/OrderedPrefetch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class CXmlNode;

// A photo file as read for the builder: its bytes, or nothing and why, naming the file.
struct PhotoFile {
    std::optional<std::vector<unsigned char>> bytes;
    std::string error;
};

// A photo file's bytes; nothing when the file is missing, no regular file, cannot be read, or is
// larger than any picture within the pixel budget (or than the memory at hand).
PhotoFile ReadPhotoFile(const std::string &path);

class CPhotoReadAhead {
public:
    // Starts reading the photos of `slides` (Slide elements), a few files ahead of the builder.
    // Until it is destroyed it is the one that LoadBitmapShape asks first (one build at a time).
    explicit CPhotoReadAhead(const std::vector<CXmlNode *> &slides);
    // Waits for the reads under way and drops what was never asked for.
    ~CPhotoReadAhead();
    CPhotoReadAhead(const CPhotoReadAhead &) = delete;
    CPhotoReadAhead &operator=(const CPhotoReadAhead &) = delete;

    // The read-ahead that is running, or nullptr.
    static CPhotoReadAhead *Current();

    // The bytes of `path`: those read ahead for the next slide that shows it, or, for a path
    // that was not read ahead, read now. Nothing when the file cannot be read (ReadPhotoFile).
    PhotoFile Read(const std::string &path);

private:
    const std::vector<std::string> m_paths; // the slides' photo files, in slide order
    std::size_t m_next = 0;                 // the first of them not yet asked for or passed over
    // A file is read by whichever comes first, a worker or the builder asking for it (a busy
    // machine may not have run the worker yet).
    quillo::threads::OrderedPrefetch<PhotoFile> m_files;
    CPhotoReadAhead *m_previous;
};
