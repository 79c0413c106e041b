/*
 * Settles which chord definition set a document and new documents name, both when a score is read
 * and through a dialog. LoadDocumentChordFile checks the document's name and the global
 * gChordSymFilename in turn, puts the built-in name in place of an empty one or one the user gives
 * up on, then loads the document's set. The dialog works on two file-level copies of the same
 * names and writes them back only on OK, so Cancel leaves both as they were.
 */
#include "text/ChordSetBinding.h"

#include "model/ProgramSettings.h"
#include "model/ScoreDocument.h"
#include "model/UserServices.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "text/ChordSets.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewDialogs.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/files.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// The chord font's own file: older scores name it for the built-in set.
constexpr char kChordFontFile[] = "FRETWICK.CHD";
constexpr char kProductCaption[] = "Velmora";
constexpr char kDocumentSetMissing[] =
    "\"%s\"\nChord symbol definition file for this document was not found.\nDo you want to try to find the file?";
constexpr char kDefaultSetMissing[] =
    "\"%s\"\nChord symbol definition file for new documents was not found.\nDo you want to try to find the file?";
constexpr char kBuiltInUsed[] = "VL Default chord definition will be used instead.";
constexpr int kShownPathChars = 50;

// Cuts a value that is too long and ends it with a null. The value must not lie inside name, since
// snprintf does not allow source and target to overlap.
void SetName(char* name, std::size_t size, const char* value)
{
    std::snprintf(name, size, "%s", value);
}

bool IsEmptyOrBuiltIn(const char* name)
{
    return name[0] == '\0' || strcasecmp(name, kChordFontFile) == 0 ||
           strcasecmp(name, kBuiltInChordSet) == 0;
}

// Finds the named set or asks the user to; false when the built-in set is
// to be used instead (the user has been told).
bool FindOrAsk(ScoreDocument* document, char* name, std::size_t size, const char* question)
{
    // The search rewrites name to the full path when it finds the file in some other folder, so
    // the file test that follows tells whether it succeeded and the return value is not needed.
    FindChordDefinitionFile(document, name, size);
    if (win::FileExists(name))
        return true;
    char text[kChordSetNameChars + 256];
    std::snprintf(text, sizeof text, User().Translate(question), name);
    if (User().Message(text, kProductCaption, win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)
    {
        char picked[kChordSetNameChars + 1];
        SetName(picked, sizeof picked, name);
        if (SelectChordDefinitionFile(nullptr, picked, sizeof picked))
            return true;
    }
    User().Message(User().Translate(kBuiltInUsed), kProductCaption,
                   win::MB_OK | win::MB_ICONINFORMATION);
    return false;
}

// ---- the "Chord Definition File Usage" dialog ----
char gDocumentCopy[kChordSetNameChars + 1];
char gDefaultCopy[kChordSetNameChars + 1];

// Brings the ways to name the built-in set to one spelling, so that the field and later
// comparisons see a single name. The last separator of either kind ends the folder: with
// builtInFile "VL Default.CHD", a copy of "C:\SETS\vl default.chd" becomes "VL Default".
void NormaliseCopy(char* copy, std::size_t size, const char* builtInFile)
{
    const char* slash = std::strrchr(copy, '\\');
    const char* forward = std::strrchr(copy, '/');
    const char* base = slash > forward ? slash + 1 : forward ? forward + 1 : copy;
    if (copy[0] == '\0' || strcasecmp(copy, kBuiltInChordSet) == 0 ||
        strcasecmp(base, builtInFile) == 0)
        SetName(copy, size, kBuiltInChordSet);
}

// The field may show a shortened path, so the full name must be taken from the copy and not read
// back from the control.
void ShowCopy(win::HWND dialog, int edit, const char* copy)
{
    char shown[kChordSetNameChars + 1];
    ShortenPath(copy, shown, sizeof shown, kShownPathChars);
    win::SetDlgItemText(dialog, edit, shown);
}

void PickInto(win::HWND dialog, char* copy, std::size_t size, int edit, const char* builtInFile)
{
    char path[kChordSetNameChars + 1];
    // The file dialog works on its own buffer; a cancelled pick returns before the copy or the
    // field changes.
    SetName(path, sizeof path, copy);
    if (!SelectChordDefinitionFile(dialog, path, sizeof path))
        return;
    SetName(copy, size, path);
    NormaliseCopy(copy, size, builtInFile);
    ShowCopy(dialog, edit, copy);
}

win::INT_PTR ChordFileUsageDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        ApplyFlatButtons(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        // Without a view or document the first copy falls back to the built-in name, and OK then
        // writes only the setting for new documents.
        ScoreView* view = CurrentDialogView();
        SetName(gDocumentCopy, sizeof gDocumentCopy,
                view && view->document ? view->document->chordFileName : "");
        SetName(gDefaultCopy, sizeof gDefaultCopy, gChordSymFilename);
        NormaliseCopy(gDocumentCopy, sizeof gDocumentCopy, "VL Default.CHD");
        NormaliseCopy(gDefaultCopy, sizeof gDefaultCopy, "VL Default.CHD");
        ShowCopy(dialog, IDC_CHORD_FILE_USAGE_EDIT3801, gDocumentCopy);
        ShowCopy(dialog, IDC_CHORD_FILE_USAGE_EDIT3258, gDefaultCopy);
        return 1;
    }
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_CHORD_FILE_USAGE,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case IDC_CHORD_FILE_USAGE_USE_VL_DEFAULT:
            SetName(gDocumentCopy, sizeof gDocumentCopy, kBuiltInChordSet);
            ShowCopy(dialog, IDC_CHORD_FILE_USAGE_EDIT3801, gDocumentCopy);
            return 1;
        case IDC_CHORD_FILE_USAGE_USE_VL_DEFAULT_4308:
            SetName(gDefaultCopy, sizeof gDefaultCopy, kBuiltInChordSet);
            ShowCopy(dialog, IDC_CHORD_FILE_USAGE_EDIT3258, gDefaultCopy);
            return 1;
        case IDC_CHORD_FILE_USAGE_SELECT_FILE:
            PickInto(dialog, gDocumentCopy, sizeof gDocumentCopy, IDC_CHORD_FILE_USAGE_EDIT3801,
                     "VL Default.CHD");
            return 1;
        case IDC_CHORD_FILE_USAGE_SELECT_FILE_4259:
            PickInto(dialog, gDefaultCopy, sizeof gDefaultCopy, IDC_CHORD_FILE_USAGE_EDIT3258,
                     kBuiltInChordSet);
            return 1;
        case win::IDOK:
        {
            ScoreView* view = CurrentDialogView();
            // The document is marked as changed only when its name differs, letter case included.
            // No set is loaded here: LoadChordDefinitionFile reads again once it is given a name
            // other than the loaded one.
            if (view && view->document &&
                std::strcmp(view->document->chordFileName, gDocumentCopy) != 0)
            {
                SetName(view->document->chordFileName, sizeof view->document->chordFileName,
                        gDocumentCopy);
                SetDocumentModified(view->document);
            }
            SetName(gChordSymFilename, sizeof gChordSymFilename, gDefaultCopy);
            win::EndDialog(dialog, win::IDOK);
            return 1;
        }
        case win::IDCANCEL:
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}
} // namespace

void LoadDocumentChordFile(ScoreDocument* document)
{
    if (!document)
        return;
    // name points into the document itself, so the search and each SetName change the stored file
    // name in place.
    char* name = document->chordFileName;
    const std::size_t size = sizeof document->chordFileName;
    if (IsEmptyOrBuiltIn(name))
        SetName(name, size, kBuiltInChordSet);
    else if (!FindOrAsk(document, name, size, kDocumentSetMissing))
        SetName(name, size, kBuiltInChordSet);
    // The setting is checked while a score is read, so the user can be asked twice in one call,
    // first for the document's set and then for the default one.
    if (IsEmptyOrBuiltIn(gChordSymFilename))
        SetName(gChordSymFilename, sizeof gChordSymFilename, kBuiltInChordSet);
    else if (!FindOrAsk(document, gChordSymFilename, sizeof gChordSymFilename, kDefaultSetMissing))
        SetName(gChordSymFilename, sizeof gChordSymFilename, kBuiltInChordSet);
    // The document's set is loaded, not the default one. A file that is found but cannot be parsed
    // leaves the built-in tables installed while the document keeps its name.
    LoadChordDefinitionFile(document, name);
}

int RunChordFileUsageDialog(ScoreView* view)
{
    return static_cast<int>(
        RunViewDialog(view, nullptr, ChordFileUsageDlgProc, IDD_CHORD_FILE_USAGE));
}
