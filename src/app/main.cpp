#include "app/QuilloApp.h"
#include "platform/tempdir/RunTempFolder.h"

#include <csignal>

int main(int argc, char **argv)
{
    // A file-size limit then fails the write that passes it (EFBIG), which the export reports
    // as a file too large, instead of ending the program with the slide list on screen.
    std::signal(SIGXFSZ, SIG_IGN);
    // What runs that were killed or crashed left in the temporary folder and beside the videos.
    quillo::SweepStaleRunFolders();
    return theApp.Run(argc, argv);
}
