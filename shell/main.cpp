#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "render/MusicFonts.h"
#include "shell/Version.h"
#include "view/NewScoreView.h"
#include "view/PageImageCommand.h"
#include "view/ScoreView.h"

#include <cstdio>
#include <string>

// PENDING: the application shell starts here: command line, InitApplication,
// the frame window and the main message loop. Until then a named score is
// opened headless, described and closed, or one of its pages is written as
// a PNG picture (--page N --png FILE [--zoom Z]).
int main(int argc, char** argv)
{
    PageImageRequest request;
    std::string error;
    if (!ParsePageImageOptions(argc - 1, argv + 1, &request, &error))
    {
        std::fprintf(stderr, "%s\n%s\n", error.c_str(), PageImageUsage());
        return 2;
    }
    if (request.help)
    {
        std::fputs(PageImageHelp(), stdout);
        return 0;
    }
    if (request.version)
    {
        std::printf("%s %s\n", ProductName(), ProductVersion());
        return 0;
    }
    if (request.scorePath.empty())
    {
        std::printf("%s %s: no score named (--help tells more)\n", ProductName(), ProductVersion());
        return 0;
    }
    // The fonts stand before a score is read: its text styles point into
    // the font table, which setting the fonts up starts anew.
    if (InstallMusicFonts() != 0 || !InitFonts())
    {
        std::fprintf(stderr, "The music fonts could not be set up.\n");
        return 1;
    }
    if (request.wanted)
        return RunPageImageCommand(request, stderr);
    ScoreView* view = OpenFileByName(request.scorePath.c_str());
    if (!view || !view->document)
        return 1;
    const ScoreDocument* document = view->document;
    std::printf("%s: %d staves, %d measures, %d page(s)\n", request.scorePath.c_str(),
                document->settings.staffCount, document->settings.measureCount,
                document->settings.pageCount);
    CloseViewWindow(view);
    return 0;
}
