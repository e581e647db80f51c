#pragma once
// Where a test writes its files. ctest runs every test case in a process of its own, many at
// once, so a path that two test cases (or a helper that several of them call) write is a race.
//
// - ScratchFolder(name): the default, for every file a test makes only to use it itself (pictures
//   and movies it feeds to the code, outputs it reads back). The folder lies in this process's own
//   folder (PerProcessTempDir.cpp), which no other test process sees and which goes when the
//   process ends.
// - QUILLO_TEST_TMP (<build>/test-tmp): shared by every test process and kept after the run. Only
//   for files a developer or a script takes up afterwards (screenshots, pictures to compare by
//   eye, movies a reference script renders), each under a name that only one test case writes.

#include <filesystem>
#include <string>

namespace quillo::testing {

// <this process's folder>/scratch/<name>, made if missing; what the process put there stays
// until it ends. Throws if the process has no folder of its own.
std::filesystem::path ScratchFolder(const std::string &name);

} // namespace quillo::testing
