#include "render/MusicFonts.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "shell/Version.h"
#include "view/ObjectKindSetup.h"
#include "view/PageImageCommand.h"
#include "view/ScoreViewAccess.h"

#include <cstdio>
#include <string>

// A page picture (--page N --png FILE [--zoom Z]) is written by itself and
// never handed to a running instance; every other start runs the program
// on the first argument that is no option.
int main(int argc, char** argv)
{
    // The model reaches the user and the views through these, in the page
    // picture command as in the program.
    RegisterShellServices();
    RegisterObjectKinds();
    RegisterViewServices();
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
    if (request.wanted)
    {
        // The fonts stand before a score is read: its text styles point into
        // the font table, which setting the fonts up starts anew.
        if (InstallMusicFonts() != 0 || !InitFonts())
        {
            std::fprintf(stderr, "The music fonts could not be set up.\n");
            return 1;
        }
        return RunPageImageCommand(request, stderr);
    }
    return WinMain(request.scorePath.c_str());
}
