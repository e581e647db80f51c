// Which of a job's reasons its outcome tells: the failure that ended the job, not the ones that
// followed from it, and a sound left out beside it whatever came first.
#include "export/ExportMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace quillo::exporter;

// Each case feeds its reasons to Note in table order and checks the four fields the outcome keeps;
// for example, FrameUnreadable then OutputWriteFailed leaves error FrameUnreadable with detail
// "frame 3".
TEST(ExportOutcome, TheFirstFailureWinsAndALeftOutSoundIsANoticeBesideIt)
{
    using Reason = std::pair<ExportError, std::string>;
    const struct {
        const char *name;
        std::vector<Reason> reasons; // in the order the job noted them
        ExportError error;
        std::string detail;
        // In these cases, audioLeftOut is expected to be true exactly when AudioUnreadable is
        // among the reasons, whether it comes before or after a failure, and AudioUnreadable never
        // becomes the error.
        bool audioLeftOut;
        std::string audioDetail;
    } cases[] = {
        {"none", {}, ExportError::None, "", false, ""},
        {"one failure", {{ExportError::DiskFull, "out.mp4"}}, ExportError::DiskFull, "out.mp4", false, ""},
        {"a failure and what followed from it",
         {{ExportError::FrameUnreadable, "frame 3"}, {ExportError::OutputWriteFailed, "out.mp4"}},
         ExportError::FrameUnreadable,
         "frame 3",
         false,
         ""},
        {"three failures",
         {{ExportError::RendererFailed, "a"}, {ExportError::DiskFull, "b"}, {ExportError::OutOfMemory, "c"}},
         ExportError::RendererFailed,
         "a",
         false,
         ""},
        {"sound left out only", {{ExportError::AudioUnreadable, "a.mp3"}}, ExportError::None, "", true, "a.mp3"},
        {"sound left out, then a failure",
         {{ExportError::AudioUnreadable, "a.mp3"}, {ExportError::MovieIncomplete, "movie.swf"}},
         ExportError::MovieIncomplete,
         "movie.swf",
         true,
         "a.mp3"},
        {"a failure, then the sound left out",
         {{ExportError::OutputNotCreated, "out.mp4"}, {ExportError::AudioUnreadable, "a.mp3"}},
         ExportError::OutputNotCreated,
         "out.mp4",
         true,
         "a.mp3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExportOutcome outcome;
        // The reasons must go in one at a time, in order, because which failure is kept depends on
        // which came first.
        for (const Reason &reason : c.reasons)
            outcome.Note(reason.first, reason.second);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.detail, c.detail);
        EXPECT_EQ(outcome.audioLeftOut, c.audioLeftOut);
        EXPECT_EQ(outcome.audioDetail, c.audioDetail);
        // The "none" case, with no reasons at all, still expects false here, so a fresh outcome
        // starts unsucceeded and Note never sets succeeded.
        EXPECT_FALSE(outcome.succeeded) << "the job's end decides that, not its reasons";
    }
}
