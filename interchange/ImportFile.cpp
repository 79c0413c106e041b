/*
 * Brings a foreign music file in as a new score. ImportFile asks for the file and hands its path
 * to ImportFileByExtension, which picks the NIFF, MusicXML or MIDI route by extension and then
 * settles the systems' places. The MIDI route makes an empty document first, may show the options
 * dialog, and only then reads the file into it. Settings pass through globals: the dialog writes
 * gRecordSettings and gConversion, and the path and block heights are set before a reader starts.
 * Since a view can be closed while a dialog runs, it is looked up again before further use.
 */
#include "interchange/ImportFile.h"
#include "interchange/MusicXmlImport.h"
#include "interchange/NiffImport.h"

#include "interchange/InterchangeMessages.h"
#include "interchange/MidiImport.h"
#include "midi/RecordConversion.h"
#include "midi/RecordSettings.h"
#include "model/OpenFile.h"
#include "model/PageQueries.h"
#include "model/ScoreDocument.h"
#include "model/UserServices.h"
#include "notes/AccidentalInterpretationDialog.h"
#include "render/PrintSettings.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Options.h"
#include "shell/RecordingDialogs.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/files.h"
#include "win/gdi.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

std::uint8_t gImportInProgress = 0;
// Above zero while ImportFileOfKind runs; a count rather than a flag, so that a nested import does
// not end the outer one's state.
int gImportDepth = 0;

namespace
{
constexpr int kImportTitleString = 1497;
constexpr int kImportTypesString = 18;
constexpr std::size_t kImportPathSize = 520;
constexpr char kXmlType[] = " Music XML files (*.xml)~*.xml~";
constexpr int kPrepareImportString = 1161;
constexpr int kAlterLayoutString = 1164;

// The Import Options check boxes and the settings they show.
struct ImportOption
{
    int control;
    std::uint8_t* setting;
};

// Without withClefs the clef setting stays as it was: that box is stored only when the user
// continues.
void StoreImportOptions(win::HWND dialog, bool withClefs)
{
    const ImportOption options[] = {
        {IDC_IMPORT_OPTIONS_ALLOW_TRIPLETS, &gRecordSettings.allowTriplets},
        {IDC_IMPORT_OPTIONS_ALLOW_QUINTUPLETS, &gRecordSettings.allowQuin},
        {IDC_IMPORT_OPTIONS_ALLOW_SYNCOPATED_NOTATION, &gRecordSettings.allowSyncopation},
    };
    for (const ImportOption& o : options)
        *o.setting = win::IsDlgButtonChecked(dialog, o.control) == win::BST_CHECKED ? 1 : 0;
    if (withClefs)
        gConversion.autoClef =
            win::IsDlgButtonChecked(dialog, IDC_IMPORT_OPTIONS_GUESS_CLEFS) == win::BST_CHECKED ? 1 : 0;
}

// The clef box is left out on purpose: this runs again after the quantization dialog, and the
// user's tick there is not stored yet.
void ShowImportOptions(win::HWND dialog)
{
    win::CheckDlgButton(dialog, IDC_IMPORT_OPTIONS_ALLOW_TRIPLETS, gRecordSettings.allowTriplets ? 1 : 0);
    win::CheckDlgButton(dialog, IDC_IMPORT_OPTIONS_ALLOW_QUINTUPLETS, gRecordSettings.allowQuin ? 1 : 0);
    win::CheckDlgButton(dialog, IDC_IMPORT_OPTIONS_ALLOW_SYNCOPATED_NOTATION,
                        gRecordSettings.allowSyncopation ? 1 : 0);
}

// The focus after a sub-dialog: Continue when it ended with OK.
void FocusAfter(win::HWND dialog, int result, int button)
{
    win::SetFocus(win::GetDlgItem(dialog, result == win::IDOK ? win::IDOK : button));
}

// Every open view painted at once, so that no trace of the dialog stays
// while the import runs.
void RepaintOpenViews()
{
    for (ScoreView* view = gViewList; view; view = view->nextView)
    {
        if (!view->window)
            continue;
        // Invalidating only marks the window; UpdateWindow then paints it without waiting for the
        // message loop, which does not run while a file is being read.
        win::InvalidateRect(view->window, nullptr, win::TRUE);
        win::UpdateWindow(view->window);
    }
}
} // namespace

std::string ImportFileTypes()
{
    char types[256] = {};
    User().String(kImportTypesString, types, sizeof types);
    std::string filter = types;
    const std::size_t nif = filter.find("~*.nif~");
    // 7 is the length of "~*.nif~", so the XML type lands right behind the NIFF one and later
    // types move up by one index. Without a NIFF type in the string, XML is not offered.
    if (nif != std::string::npos)
        filter.insert(nif + 7, kXmlType);
    return filter;
}

std::string ImportFilePattern(const std::string& types, int index)
{
    // Fields alternate name~pattern~; type n's pattern is field 2n.
    const int wanted = index < 1 ? 1 : index;
    std::size_t start = 0;
    // Skips 2n - 1 tildes to reach the pattern. With "MIDI~*.mid~NIFF~*.nif~" and index 2, three
    // are skipped and "*.nif" is returned; index 0 counts as 1, and an index past the last type
    // gives an empty string.
    for (int field = 1; field < 2 * wanted; ++field)
    {
        const std::size_t tilde = types.find('~', start);
        if (tilde == std::string::npos)
            return std::string();
        start = tilde + 1;
    }
    const std::size_t end = types.find('~', start);
    return types.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

win::INT_PTR ImportOptionsDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM)
{
    switch (message)
    {
    case win::WM_INITDIALOG:
    {
        ScoreView* view = CurrentDialogView();
        if (!view)
        {
            // Without a view there is nothing to import into; the caller takes any result but 1 as
            // a cancel.
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        ApplyFlatButtons(dialog);
        char title[128] = {};
        User().String(kPrepareImportString, title, sizeof title);
        win::SetWindowText(dialog, title);
        // Only Continue or Cancel end it: the close box and Alt+F4 do nothing.
        win::EnableMenuItem(win::GetSystemMenu(dialog, win::FALSE), win::SC_CLOSE,
                            win::MF_BYCOMMAND | win::MF_GRAYED);
        // Clef guessing starts ticked at each opening, whatever gConversion.autoClef holds; the
        // other boxes show the stored settings.
        win::CheckDlgButton(dialog, IDC_IMPORT_OPTIONS_GUESS_CLEFS, win::BST_CHECKED);
        ShowImportOptions(dialog);
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = static_cast<int>(wParam & 0xFFFF);
        ScoreView* view = CurrentDialogView();
        switch (id)
        {
        case IDC_IMPORT_OPTIONS_QUANTIZATION:
            // The ticks are stored before the sub-dialog opens because ShowImportOptions reloads
            // the boxes from the settings afterwards; unsaved ticks would be lost.
            StoreImportOptions(dialog, false);
            FocusAfter(dialog, RunSetQuantizationDialog(view, dialog), id);
            ShowImportOptions(dialog);
            return 1;
        case IDC_IMPORT_OPTIONS_FILTERS:
            FocusAfter(dialog, RunMidiMessageFilterDialog(view, dialog), id);
            return 1;
        case IDC_IMPORT_OPTIONS_ACCIDENTALS:
            FocusAfter(dialog, RunAccidentalInterpretationDialog(view, 7, false), id);
            return 1;
        case win::IDOK:
            StoreImportOptions(dialog, true);
            win::EndDialog(dialog, 1);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

// Turns the printer's unprintable strips at the top and foot of the paper into heights in score
// units. Both outputs keep their values on the early return, so the caller must set them
// beforehand.
void ImportBlockHeights(const PrintSettings& printer, double unitsPerInch, int* titleHeight,
                        int* copyrightHeight)
{
    // A printer that can print to the paper's top edge leaves them as they are.
    if (printer.physicalOffsetY < 2 || printer.pixelsPerInchY <= 0 || unitsPerInch <= 0)
        return;
    // Despite its name this is score units per printer pixel. At 1200 units and 300 pixels an inch
    // it is 4, so a top offset of 50 pixels gives a title height of 50 * 4 + 2 = 202.
    const double inch = unitsPerInch / printer.pixelsPerInchY;
    *titleHeight = static_cast<int>(printer.physicalOffsetY * inch) + 2;
    // What is left below the printable area: 3300 - 3180 - 50 = 70 pixels, or 280 units at 4 a
    // pixel. A negative remainder becomes 0.
    const int foot = printer.physicalHeight - printer.printableHeight - printer.physicalOffsetY;
    *copyrightHeight = std::max(0, static_cast<int>(foot * inch));
}

// The pointer may belong to a view already freed, so it is only compared with the list's entries
// and read through the entry that matches. A listed view without a document counts as not open.
bool ImportViewOpen(const ScoreView* view)
{
    for (const ScoreView* open = gViewList; open; open = open->nextView)
        if (open == view)
            return open->document != nullptr;
    return false;
}

namespace
{
// Whether the view made for an import is still there, with the window it
// had.
bool ViewStillOpen(const ScoreView* view, win::HWND window)
{
    // A null window means the view never had one, and then the list alone decides.
    return (!window || win::IsWindow(window)) && ImportViewOpen(view);
}
} // namespace

namespace
{
ScoreView* ImportFileOfKind(const char* path);
} // namespace

ScoreView* ImportFileByExtension(const char* path)
{
    ScoreView* view = ImportFileOfKind(path);
    // Systems stand where opening the saved score puts them.
    if (view && view->document)
        KeepSystemsOnFileGrid(view->document);
    return view;
}

namespace
{
ScoreView* ImportFileOfKind(const char* path)
{
    // The destructor lowers the count on every way out, the early returns included.
    struct Depth
    {
        Depth() { ++gImportDepth; }
        ~Depth() { --gImportDepth; }
    } depth;
    // Reset on each import, since ImportBlockHeights may leave them alone and the last import's
    // heights would otherwise stay.
    gImportTitleHeight = 2;
    gImportCopyrightHeight = 2;
    // A null path becomes an empty one, and a path too long for the buffer is cut. ImportMidiFile
    // below is given only the view, not the path.
    std::snprintf(gInterchangePath, sizeof gInterchangePath, "%s", path ? path : "");
    if (win::HasExtension(gInterchangePath, ".nif"))
        return ImportNiffFile(gInterchangePath);
    if (win::HasExtension(gInterchangePath, ".xml"))
        return LoadMusicXmlAsScore(gInterchangePath);
    // Whatever is neither .nif nor .xml is taken as MIDI, a file without an extension included.
    ScoreView* view = NewMidiImportDocument();
    if (!view)
        return nullptr;
    ScoreDocument* document = view->document;
    if (const PrintSettings* printer = DocumentPrintSettings(document))
        ImportBlockHeights(*printer, document->staffScale, &gImportTitleHeight, &gImportCopyrightHeight);
    ClearDocumentModified(document);
    ScoreDocument::ClearUndoHistory(document);
    // Without a window on a screen nobody answers the options: the stored
    // ones apply.
    if (view->window && win::IsScreenShown())
    {
        const win::HWND window = view->window;
        const win::INT_PTR answer =
            RunModalDialog(view, nullptr, IDD_IMPORT_OPTIONS, &ImportOptionsDlgProc);
        // The dialog's loop may have run a close of the frame or the view.
        if (!ViewStillOpen(view, window))
            return nullptr;
        if (answer != 1)
        {
            ClearDocumentModified(document);
            // Posted, not sent: the close runs later from the message loop, so the view returned
            // here is still valid while the callers go on using it.
            win::PostMessage(view->window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
            return view;
        }
    }
    char status[128] = {};
    User().String(kAlterLayoutString, status, sizeof status);
    User().StatusText(0, status);
    // The old values are put back rather than zeroed, so an import started while either flag was
    // set leaves it set.
    const std::uint8_t opening = gOpeningDocument;
    const std::uint8_t boxActive = gMessageBoxActive;
    gOpeningDocument = 1;
    gMessageBoxActive = 1;
    const win::HWND window = view->window;
    const int imported = ImportMidiFile(view);
    gOpeningDocument = opening;
    gMessageBoxActive = boxActive;
    // This check has to come before document is touched again: closing the view during the import
    // may have taken the score with it.
    if (!imported || !ViewStillOpen(view, window))
        return nullptr;
    // The steps of building the score are dropped, so undo cannot take the import apart. The final
    // SetDocumentModified marks the result as changed, since it has not been saved as a score yet.
    ClearDocumentModified(document);
    ScoreDocument::ClearUndoHistory(document);
    ScoreView::SetCurrentPage(view, &document->firstPage);
    SetViewLocationToPage(view, &document->firstPage);
    SetDocumentModified(document);
    return view;
}
} // namespace

ScoreView* ImportFile()
{
    char title[128] = {};
    User().String(kImportTitleString, title, sizeof title);
    std::string filter = ImportFileTypes();
    const std::string pattern = ImportFilePattern(filter, gImportFilterIndex);
    // "*.mid" gives the default extension "mid"; a pattern that does not start with "*." gives
    // none.
    const std::string extension =
        pattern.rfind("*.", 0) == 0 ? pattern.substr(2) : std::string();
    std::vector<char> name(kImportPathSize, '\0');
    // Fills the name box with the first pattern only: "*.mid;*.midi" is cut to "*.mid". The same
    // buffer receives the chosen path.
    std::snprintf(name.data(), name.size(), "%.5s", pattern.c_str());
    // The file dialog wants fields separated by zeros and a double zero at the end; the last tilde
    // and the string's own terminator make that pair. It must follow ImportFilePattern, which
    // splits on tildes.
    for (char& c : filter)
        if (c == '~')
            c = '\0';

    win::OPENFILENAMEA record;
    record.hwndOwner = nullptr;
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = gImportFilterIndex;
    record.lpstrFile = name.data();
    record.nMaxFile = static_cast<win::DWORD>(name.size());
    record.lpstrTitle = title;
    record.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    record.Flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    if (!User().AskOpenFileName(nullptr, &record))
        return nullptr;
    // Kept so that the next import opens with the type chosen now.
    gImportFilterIndex = static_cast<std::uint8_t>(record.nFilterIndex);
    RepaintOpenViews();

    ScoreView* view = ImportFileByExtension(name.data());
    if (!view)
        return nullptr;
    // A cancelled MIDI import arrives here too, with its close still waiting in the message queue.
    if (view->window)
        win::ShowWindow(view->window, win::SW_SHOW);
    if (ScoreDocument* document = view->document)
        SetViewLocationToPage(view, &document->firstPage);
    RepaintViewsSharingPages(view);
    UpdatePageBar(view);
    return view;
}

std::string ImportedScoreName(const char* path, const char* suffix)
{
    std::string name = path ? path : "";
    // The folder goes first, so that a dot in its name is not taken for the extension:
    // "my.songs/waltz" gives "waltz". Only the last dot counts, so "Prelude.v2.mid" keeps
    // "Prelude.v2" before the suffix.
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(0, dot);
    return name + suffix;
}
