/*
 * Reads the command line into a request and carries out the request for a page picture. Parsing
 * comes first and leaves the mark that tells whether a picture is wanted; the run does not look at
 * that mark, so the caller has to. The run opens the score, lets WritePageImage do the work,
 * closes the view again and turns the outcome into an exit code. Ranges of page and zoom are not
 * judged while parsing, because they depend on the opened score.
 */
#include "view/PageImageCommand.h"

#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "render/GlyphMetrics.h"
#include "view/NewScoreView.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

bool ParseNumber(const char* text, int* value)
{
    // The whole text must be a decimal number: "6x" stops before its end and is refused, while
    // "+6" and "-1" pass. errno is cleared first because strtol sets it on overflow but does not
    // reset it. The bounds matter where long is wider than int, and value is written only on
    // success.
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L)
        return false;
    *value = static_cast<int>(v);
    return true;
}

bool PageImageCommandFail(std::string* error, const std::string& text)
{
    // Returns false so that a caller can set the reason and leave in one statement.
    if (error)
        *error = text;
    return false;
}

} // namespace

const char* PageImageUsage()
{
    // The help text begins with the same two lines, so a change here belongs there too.
    return "usage: Velmorax [SCORE] [--page N --png FILE [--zoom Z]]\n"
           "       Velmorax --help | --version";
}

const char* PageImageHelp()
{
    // The zoom numbers are plain text: the 6 has to follow kDefaultPageImageZoom, and the 2 and
    // 128 the view's zoom limits.
    return "usage: Velmorax [SCORE] [--page N --png FILE [--zoom Z]]\n"
           "       Velmorax --help | --version\n"
           "Opens the score without a window and tells its staves, measures and pages,\n"
           "or writes one of its pages as a PNG picture.\n"
           "  --page N     the page to write, 1 for the first\n"
           "  --png FILE   the picture's file (never the score itself)\n"
           "  --zoom Z     pixels to a staff space, 6 unless given; from 2 to 128, as far\n"
           "               as the page's size allows (a larger zoom is refused with the\n"
           "               largest that works)\n"
           "  -h, --help   this text\n"
           "  --version    the program's name and version\n"
           "  --           every argument after it is a file name\n";
}

bool ParsePageImageOptions(int argc, const char* const* argv, PageImageRequest* request,
                           std::string* error)
{
    if (!request)
        return PageImageCommandFail(error, "no request");
    *request = PageImageRequest{};
    bool havePage = false;
    bool havePng = false;
    bool haveZoom = false;
    // Set by "--"; from then on even "--page" is a file name. Before it, a lone "-" is a name as
    // well, since the option test wants a second character.
    bool names = false;
    for (int i = 0; i < argc; ++i)
    {
        // A null argument is treated as an empty one. An empty score name leaves scorePath empty
        // and so counts as no score.
        const char* arg = argv[i] ? argv[i] : "";
        const bool page = !names && std::strcmp(arg, "--page") == 0;
        const bool png = !names && std::strcmp(arg, "--png") == 0;
        const bool zoom = !names && std::strcmp(arg, "--zoom") == 0;
        if (page || png || zoom)
        {
            // The next argument is taken as the value whatever it looks like: "--png --zoom" names
            // a file "--zoom", and "--page -1" parses here and is refused at rendering.
            if (i + 1 >= argc || !argv[i + 1])
                return PageImageCommandFail(error, std::string(arg) + " needs a value");
            const char* value = argv[++i];
            if (png)
            {
                if (!*value)
                    return PageImageCommandFail(error, "--png needs a file name");
                request->pngPath = value;
                havePng = true;
            }
            else if (!ParseNumber(value, page ? &request->page : &request->zoom))
                return PageImageCommandFail(
                    error, std::string(arg) + " takes a whole number, not \"" + value + "\"");
            // Flags record that an option was given, as its number alone could not tell an
            // explicit 0 from a missing one. A repeated option overwrites the earlier value.
            havePage = havePage || page;
            haveZoom = haveZoom || zoom;
        }
        else if (!names && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0))
        {
            // Returns at once, so the pairing checks below are skipped and wanted stays false.
            request->help = true;
            return true;
        }
        else if (!names && std::strcmp(arg, "--version") == 0)
        {
            request->version = true;
            return true;
        }
        else if (!names && std::strcmp(arg, "--") == 0)
            names = true;
        else if (!names && arg[0] == '-' && arg[1] != '\0')
            return PageImageCommandFail(error, std::string("unknown option ") + arg);
        else if (!request->scorePath.empty())
            return PageImageCommandFail(error, std::string("more than one score named: ") + arg);
        else
            request->scorePath = arg;
    }
    // Unequal flags mean that exactly one of the pair was given. Past this check havePage stands
    // for both, which the tests below rely on.
    if (havePage != havePng)
        return PageImageCommandFail(error,
                                    havePage ? "--page needs --png FILE" : "--png needs --page N");
    if (haveZoom && !havePage)
        return PageImageCommandFail(error, "--zoom goes with --page and --png");
    if (havePage && request->scorePath.empty())
        return PageImageCommandFail(error, "--page needs a score to open");
    request->wanted = havePage;
    // The request's zoom starts at 0, so the default has to be filled in here.
    if (!haveZoom)
        request->zoom = kDefaultPageImageZoom;
    return true;
}

int RunPageImageCommand(const PageImageRequest& request, std::FILE* errors)
{
    ScoreView* view = OpenFileForReading(request.scorePath.c_str());
    if (!view || !view->document)
    {
        if (errors)
            std::fprintf(errors, "%s: the score could not be opened\n", request.scorePath.c_str());
        return 1;
    }
    std::string error;
    const bool written =
        WritePageImage(view->document, request.page, request.zoom, request.pngPath, &error);
    // The view is closed on success and failure alike, before the outcome is looked at; the reason
    // is a string of its own and outlives the document.
    CloseViewWindow(view);
    if (!written)
    {
        if (errors)
            std::fprintf(errors, "%s: %s\n", request.scorePath.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
