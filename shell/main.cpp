#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "shell/Version.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <cstdio>

// PENDING: the application shell starts here: command line, InitApplication,
// the frame window and the main message loop. Until then a named score is
// opened headless, described and closed.
int main(int argc, char** argv)
{
    std::printf("%s %s\n", ProductName(), ProductVersion());
    if (argc < 2)
        return 0;
    ScoreView* view = OpenFileByName(argv[1]);
    if (!view || !view->document)
        return 1;
    const ScoreDocument* document = view->document;
    std::printf("%s: %d staves, %d measures, %d page(s)\n", argv[1],
                document->settings.staffCount, document->settings.measureCount,
                document->settings.pageCount);
    CloseViewWindow(view);
    return 0;
}
