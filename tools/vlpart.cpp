// Extracts a part headless, as File > Extract Part does for a marquee over
// the staves, with the layout dialog answered from the command line:
//   vlpart SCORE --staves FIRST[-LAST] [--layout master|defaults|template FILE.tpl]
//          [--mmr] [--end] --out OUT.vl
// The master score is only read.
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/PartExtraction.h"
#include "view/ScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Returns 2, the exit status for a bad command line, so callers can write return Usage(). Failures
// after the arguments are parsed return 1 instead.
int Usage()
{
    std::fprintf(stderr, "usage: vlpart SCORE --staves FIRST[-LAST] [--layout master|defaults|"
                         "template FILE.tpl] [--mmr] [--end] --out OUT.vl\n");
    return 2;
}

// A whole positive number, or 0.
int Number(const std::string& text)
{
    // Empty text, more than four characters or any non-digit gives 0, so "12345" and "3a" are
    // refused alike. At most four digits reach atoi, which therefore cannot overflow. "0" also
    // comes out as 0, which the callers take as no number.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::atoi(text.c_str());
}

// Splits at the first dash: "2-5" gives 2 and 5, and a lone "3" gives 3 for both ends. "3-", "-3"
// and "5-2" fail the final test, because a missing half reads as 0 and the last staff may not
// precede the first. Both outputs are written even when the result is false.
bool ParseStaves(const std::string& text, int* first, int* last)
{
    const std::size_t dash = text.find('-');
    *first = Number(text.substr(0, dash));
    *last = dash == std::string::npos ? *first : Number(text.substr(dash + 1));
    return *first >= 1 && *last >= *first;
}

} // namespace

int main(int argc, char** argv)
{
    RegisterShellServices();
    RegisterObjectKinds();
    RegisterViewServices();
    if (argc < 2)
        return Usage();
    const char* score = argv[1];
    int first = 0;
    int last = 0;
    int choice = ExtractionChoice::kMaster;
    std::string templateFile;
    std::uint8_t bits = 0;
    const char* out = nullptr;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--staves" && i + 1 < argc)
        {
            if (!ParseStaves(argv[++i], &first, &last))
                return Usage();
        }
        else if (arg == "--layout" && i + 1 < argc)
        {
            const std::string layout = argv[++i];
            if (layout == "master")
                choice = ExtractionChoice::kMaster;
            else if (layout == "defaults")
                choice = ExtractionChoice::kDefaults;
            else if (layout == "template" && i + 1 < argc)
            {
                choice = ExtractionChoice::kTemplate;
                templateFile = argv[++i];
            }
            else
                return Usage();
        }
        else if (arg == "--mmr")
            bits |= ExtractionBits::kAutoRests;
        else if (arg == "--end")
            bits |= ExtractionBits::kAutoEnd;
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else
            return Usage();
    }
    // ParseStaves accepts nothing below 1, so a first of 0 means --staves was not given.
    if (!first || !out)
        return Usage();
    if (InstallMusicFonts() != 0 || !InitFonts())
    {
        std::fprintf(stderr, "vlpart: the music fonts could not be set up\n");
        return 1;
    }
    // The master is opened for reading only: the part is a new document.
    ScoreView* master = OpenFileForReading(score);
    if (!master)
    {
        std::fprintf(stderr, "vlpart: cannot open %s\n", score);
        return 1;
    }
    // The upper bound can be checked only once the score is open: with 4 staves, 3-5 passes
    // ParseStaves and is refused here. From here on, an early return has to close the master
    // first.
    if (last > master->document->staffCount)
    {
        std::fprintf(stderr, "vlpart: %s has %d staves\n", score, master->document->staffCount);
        CloseViewWindow(master);
        return 1;
    }
    if (choice == ExtractionChoice::kTemplate)
    {
        // The field is a fixed array, so a path that fills it completely would leave no room for
        // the terminating null. The copy below takes size() + 1 bytes to bring that null along.
        if (templateFile.size() >= sizeof master->extractionTemplate)
        {
            std::fprintf(stderr, "vlpart: the template's path is too long\n");
            CloseViewWindow(master);
            return 1;
        }
        std::memcpy(master->extractionTemplate, templateFile.c_str(), templateFile.size() + 1);
    }
    // The dialog's answer: the choice becomes the view's last one.
    master->extractionChoice = 0;
    ApplyExtractionChoice(master, choice, bits);
    ScoreView* part = ExtractStaves(master, first, last);
    // The master is closed whether or not a part came back, so the failure return below has
    // nothing left to release.
    CloseViewWindow(master);
    if (!part)
    {
        std::fprintf(stderr, "vlpart: no part was made\n");
        return 1;
    }
    // The result is kept and tested only after the close, so the part's view is released on both
    // outcomes. The counts are printed before that, while part is still open. Only 1 counts as a
    // successful save.
    const int saved = SaveScoreAs(part->document, part, out);
    std::printf("%s: %d staves, %d measures\n", out, part->document->staffCount,
                part->document->measureCount);
    CloseViewWindow(part);
    if (saved != 1)
    {
        std::fprintf(stderr, "vlpart: %s could not be written\n", out);
        return 1;
    }
    return 0;
}
