// Writes the plain templates that ship with the program through the calls
// its own commands make: a new score of the staves (a keyboard pair joined by
// its brace and barlines for the piano) saved with Save As Template.
//   make_templates <folder>
#include "model/NewScore.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreView.h"
#include "view/ScoreViewAccess.h"

#include <cstdio>
#include <string>

namespace
{
struct Template
{
    const char* name;
    int staves;
    bool keyboard;
};
constexpr Template kTemplates[] = {
    {"One Staff", 1, false},
    {"Piano", 2, true},
    {"Four Staves", 4, false},
};

void JoinKeyboardStaves(ScoreDocument* document)
{
    constexpr std::uint16_t kBarlineToStaffBelow = 0x4000;
    constexpr std::uint16_t kBarlineToStaffAbove = 0x2000;
    constexpr std::uint16_t kBraceToStaffBelow = 0x02;
    constexpr std::uint16_t kBraceToStaffAbove = 0x01;
    StaffSettings settings{};
    if (Staff::GetSettings(&settings, document->StaffAt(1)))
    {
        settings.settingsA |= kBarlineToStaffBelow;
        settings.settingsB |= kBraceToStaffBelow;
        Staff::SetSettings(document->StaffAt(1), &settings);
    }
    if (Staff::GetSettings(&settings, document->StaffAt(2)))
    {
        settings.settingsA |= kBarlineToStaffAbove;
        settings.settingsB |= kBraceToStaffAbove;
        Staff::SetSettings(document->StaffAt(2), &settings);
    }
}

bool WriteTemplate(const Template& form, const std::string& folder)
{
    PrepareNewScoreSettings();
    gEditDocumentSettings.newStaffCount = static_cast<std::uint8_t>(form.staves);
    // A template keeps the key and time a new score starts with.
    gEditingDefaults = 1;
    ScoreView* view = NewScore(nullptr);
    gEditingDefaults = 0;
    if (!view)
        return false;
    if (form.keyboard)
        JoinKeyboardStaves(view->document);
    SetDocumentModified(view->document);
    const std::string path = folder + "/" + form.name + ".tpl";
    const bool ok = SaveScoreAsTemplate(view->document, view, path.c_str()) == 1;
    CloseViewWindow(view);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    RegisterShellServices();
    RegisterViewServices();
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_templates <folder>\n");
        return 2;
    }
    RegisterObjectKinds();
    if (InstallMusicFonts() != 0 || !InitFonts())
    {
        std::fprintf(stderr, "make_templates: the music fonts could not be set up\n");
        return 1;
    }
    for (const Template& form : kTemplates)
        if (!WriteTemplate(form, argv[1]))
        {
            std::fprintf(stderr, "make_templates: %s could not be written\n", form.name);
            return 1;
        }
    return 0;
}
