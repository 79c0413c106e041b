/*
 * Runs the dialog that makes a new score, either from five generic layout fields or from a
 * template file picked in a list or a file chooser. The dialog edits a working copy,
 * gEditDocumentSettings, and records a template in gTemplateFile and gTemplateChosen; these must
 * be settled before NewScore is called. The resulting view travels back to RunNewManuscriptDialog
 * through gRun, as the dialog result itself only tells success from failure. The template list and
 * the radio buttons depend on each other, so changes to either are followed by SynchroniseRadios.
 */
#include "shell/NewManuscriptDialog.h"

#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/LayoutFields.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kOpenTemplateTitle = 1556;
constexpr int kDialogId = IDD_NEW_MANUSCRIPT;
constexpr int kUseTemplate = IDC_NEW_MANUSCRIPT_USE_SELECTED_TEMPLATE;
constexpr int kUseGeneric = IDC_NEW_MANUSCRIPT_USE_GENERIC_LAYOUT;
constexpr int kList = IDC_NEW_MANUSCRIPT_LIST3483;
constexpr int kSearch = IDC_NEW_MANUSCRIPT_SEARCH_FOR_TEMPLATE_FILES;
constexpr int kStaves = IDC_NEW_MANUSCRIPT_STAVES_PER_SYSTEM;
constexpr int kStaffSeparation = IDC_NEW_MANUSCRIPT_STAFF_SEPARATION;
constexpr int kSystems = IDC_NEW_MANUSCRIPT_SYSTEMS_PER_PAGE;
constexpr int kSystemSeparation = IDC_NEW_MANUSCRIPT_SYSTEM_SEPARATION;
constexpr int kMeasures = IDC_NEW_MANUSCRIPT_MEASURES_PER_SYSTEM;
constexpr int kNewManuscriptDialogSaveAsDefault = IDC_NEW_MANUSCRIPT_SAVE_AS_DEFAULT_FOR_NEW;
// The edits whose scroll bars have the id just below their own; the enabling code and the message
// handler both rely on that numbering.
constexpr int kLayoutEdits[] = {kStaves, kStaffSeparation, kSystems, kSystemSeparation, kMeasures};

constexpr char kCantReadFile[] = "Can't read file."; // message 801
constexpr char kOpenTemplateCaption[] = "Open Template";

// Stands in for a stored separation of 0. It is 12 steps of 128, so the fields show a staff
// separation of 12 - 4 = 8 and a system separation of 12.
constexpr int kDefaultSeparation = 1536;
// Five steps of 128, which the staff separation field shows as 1, because that field leaves out
// the first four steps.
constexpr int kMinStaffSpacing = 640;
constexpr int kMinSystemSeparation = 128;

struct NewManuscriptRun
{
    // False while the fields are being filled and once a score is being made, so that
    // notifications caused by the code itself are not taken for user input.
    bool initialised = false;
    // The view NewScore returned; null until then, and null if it failed.
    ScoreView* made = nullptr;
};
// A single shared state, so the dialog can't be nested: a second run would reset the first one's.
NewManuscriptRun gRun;

// Rounds to the nearest multiple of 128, halves going up: 700 gives 640, while 704 gives 768. The
// fields count whole steps of 128, so a stored value must be a multiple to survive the trip
// through them.
std::uint16_t RoundTo128(int value)
{
    return static_cast<std::uint16_t>((value + 64) & ~127);
}

// An empty folder stays empty, so that appending a name gives a relative path and not one at the
// root.
std::string FolderWithSeparator(const char* folder)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

bool IsReadableFile(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::fclose(file);
    // Opening alone is not enough, since on some platforms fopen in read mode succeeds on a
    // directory.
    return std::filesystem::is_regular_file(path);
}

bool HasTemplateExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    // Compares without regard to case. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which non-ASCII characters can have.
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".tpl";
}

void CantReadTemplate(ScoreView* view)
{
    if (view)
        view->MessageBox(kCantReadFile, kOpenTemplateCaption, win::MB_OK | win::MB_ICONSTOP);
    else
        AppMessageBox(kCantReadFile, kOpenTemplateCaption, win::MB_OK | win::MB_ICONSTOP);
}

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

void Choose(win::HWND dialog, bool useTemplate)
{
    win::CheckDlgButton(dialog, kUseTemplate, useTemplate ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckDlgButton(dialog, kUseGeneric, useTemplate ? win::BST_UNCHECKED : win::BST_CHECKED);
}

// An empty list leaves only the generic layout; the list and the generic
// fields follow their radio buttons.
void SynchroniseRadios(win::HWND dialog)
{
    // LB_GETCOUNT returns a negative value on error, which is treated like an empty list.
    const bool empty = win::SendDlgItemMessage(dialog, kList, win::LB_GETCOUNT, 0, 0) <= 0;
    if (empty)
    {
        Choose(dialog, false);
        win::EnableWindow(win::GetDlgItem(dialog, kUseTemplate), 0);
    }
    else
        win::EnableWindow(win::GetDlgItem(dialog, kUseTemplate), 1);
    // Read only after the empty-list case above may have switched the choice, so the enabled state
    // matches the final radio button.
    win::EnableWindow(win::GetDlgItem(dialog, kList), Checked(dialog, kUseTemplate) ? 1 : 0);
    const win::BOOL generic = Checked(dialog, kUseGeneric) ? 1 : 0;
    // Each edit is paired with the scroll bar at id - 1, so both are enabled or greyed together.
    for (int id : {kStaves, kStaves - 1, kStaffSeparation, kStaffSeparation - 1, kSystems,
                   kSystems - 1, kSystemSeparation, kSystemSeparation - 1, kMeasures, kMeasures - 1,
                   int(IDC_NEW_MANUSCRIPT_GENERIC_LAYOUT), kNewManuscriptDialogSaveAsDefault})
        win::EnableWindow(win::GetDlgItem(dialog, id), generic);
}

bool IsLayoutEdit(int id)
{
    return std::find(std::begin(kLayoutEdits), std::end(kLayoutEdits), id) != std::end(kLayoutEdits);
}

void InitDialog(win::HWND dialog)
{
    ApplyFlatButtons(dialog);
    // Work on a copy: the defaults change only when OnOk finds the save box checked.
    gEditDocumentSettings = gDefaultDocumentSettings;
    gTemplateChosen = 0;
    gRun.initialised = false;
    gRun.made = nullptr;
    win::CheckDlgButton(dialog, kNewManuscriptDialogSaveAsDefault, win::BST_UNCHECKED);

    DocumentSettings& s = gEditDocumentSettings;
    // 0 means "not set" and takes the default; other values are raised to the minimum before
    // rounding.
    int spacing = s.staffSpacing == 0 ? kDefaultSeparation : std::max<int>(s.staffSpacing, kMinStaffSpacing);
    int separation =
        s.systemSeparation == 0 ? kDefaultSeparation : std::max<int>(s.systemSeparation, kMinSystemSeparation);
    s.staffSpacing = RoundTo128(spacing);
    s.systemSeparation = RoundTo128(separation);

    LayoutFields& f = gLayoutFields;
    f.stavesId = kStaves;
    f.systemsId = kSystems;
    f.staffSeparationId = kStaffSeparation;
    f.systemSeparationId = kSystemSeparation;
    f.measuresId = kMeasures;
    // Turns stored distances into field units: 1536 shows as 1536 / 128 - 4 = 8 for staves and 12
    // for systems. StoreNewManuscriptLayout does the reverse, so the two must change together.
    SetLayoutFields(dialog, s.newStaffCount, s.systemsPerPage, s.staffSpacing / 128 - 4,
                    s.systemSeparation / 128, s.measuresPerSystem);

    // Generic is the starting choice; ListTemplates switches to the template button when it finds
    // at least one file.
    Choose(dialog, false);
    ListTemplates(dialog);
    SynchroniseRadios(dialog);
    HideHelpButtonIfNoHelp(dialog, nullptr);
    win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
    // Set last, since filling the fields and moving the focus send notifications that would
    // otherwise select the generic layout.
    gRun.initialised = true;
}

// The new score from gEditDocumentSettings or the chosen template; ends the
// dialog with 1 when it was made.
void MakeScore(win::HWND dialog)
{
    // Focus moving to the new score must not touch the fields any more.
    gRun.initialised = false;
    gRun.made = NewScore(dialog);
    // A failed creation also closes the dialog, with the same result 2 as Cancel.
    win::EndDialog(dialog, gRun.made ? 1 : 2);
}

void OnOk(win::HWND dialog)
{
    if (Checked(dialog, kUseGeneric))
    {
        gTemplateChosen = 0;
        const bool saveAsDefault = Checked(dialog, kNewManuscriptDialogSaveAsDefault);
        // Must come before the copy below, which takes its values from gEditDocumentSettings and
        // not from the controls.
        StoreNewManuscriptLayout(dialog);
        if (saveAsDefault)
        {
            const DocumentSettings& s = gEditDocumentSettings;
            DocumentSettings& d = gDefaultDocumentSettings;
            // Only the five layout values go into the defaults; the other settings there keep
            // their values.
            d.systemsPerPage = s.systemsPerPage;
            d.newStaffCount = s.newStaffCount;
            d.measuresPerSystem = s.measuresPerSystem;
            d.staffSpacing = s.staffSpacing;
            d.systemSeparation = s.systemSeparation;
            SaveDocumentDefaults();
        }
        MakeScore(dialog);
        return;
    }
    const win::LRESULT selected = win::SendDlgItemMessage(dialog, kList, win::LB_GETCURSEL, 0, 0);
    // With no selection the dialog just stays open.
    if (selected < 0)
        return;
    char name[kSettingsPathSize] = {};
    const win::LRESULT length = win::SendDlgItemMessage(dialog, kList, win::LB_GETTEXTLEN,
                                                        static_cast<win::WPARAM>(selected), 0);
    // The reported length excludes the terminator, so a name exactly as long as the buffer is
    // already too long.
    if (length < 0 || length >= static_cast<win::LRESULT>(sizeof name))
        return;
    win::SendDlgItemMessage(dialog, kList, win::LB_GETTEXT, static_cast<win::WPARAM>(selected),
                            reinterpret_cast<win::LPARAM>(name));
    // The list holds names without extension, so folder and extension are put back here. Reading
    // the text, not an index, keeps this independent of the list's order.
    const std::string path = FolderWithSeparator(gTemplatePath) + name + ".tpl";
    if (path.size() >= kOpenPathSize || !IsReadableFile(path.c_str()))
    {
        CantReadTemplate(nullptr);
        return;
    }
    std::snprintf(gTemplateFile, kOpenPathSize, "%s", path.c_str());
    gTemplateChosen = 1;
    MakeScore(dialog);
}

// On success the score is made at once, without a press of OK. Cancelling the chooser also takes
// the failure branch, which refills the list and so moves the selection back to its first entry.
void OnSearch(win::HWND dialog)
{
    if (!OpenTemplateFile(nullptr, dialog, "*.tpl"))
    {
        // An unreadable choice still moved the folder: show its templates.
        ListTemplates(dialog);
        SynchroniseRadios(dialog);
        return;
    }
    MakeScore(dialog);
}

// The "Open Template File" dialog, starting in gTemplatePath with the given
// name; true with the chosen path.
bool ChooseTemplateFileName(win::HWND owner, const char* initialName, char* chosen, std::size_t size)
{
    if (!chosen || size == 0)
        return false;
    char title[128] = {};
    LoadUiString(kOpenTemplateTitle, title, sizeof title);
    // Pairs of description and pattern, each ended by a null; the literal's own terminator
    // supplies the extra null that closes the list.
    static const char kFilter[] = " Template (*.tpl)\0*.tpl\0";
    std::snprintf(chosen, size, "%s", initialName && *initialName ? initialName : "*.tpl");
    win::OPENFILENAMEA record;
    record.hwndOwner = owner;
    record.lpstrFilter = kFilter;
    record.nFilterIndex = 1;
    // Used both ways: it holds the initial name on entry and receives the chosen path.
    record.lpstrFile = chosen;
    record.nMaxFile = static_cast<win::DWORD>(size);
    record.lpstrInitialDir = gTemplatePath;
    record.lpstrTitle = title;
    record.lpstrDefExt = "TPL";
    record.Flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    return GetOpenFileNameModal(owner, &record) != 0;
}
} // namespace

// Refills the list from gTemplatePath and returns the number of templates. When any are found it
// selects the first and checks the template button, but leaves the enabled states alone, so
// callers follow it with SynchroniseRadios.
int ListTemplates(win::HWND dialog)
{
    win::SendDlgItemMessage(dialog, kList, win::LB_RESETCONTENT, 0, 0);
    std::vector<std::string> names;
    std::error_code ec;
    // The error code makes an unreadable or missing folder act as an empty one at opening instead
    // of throwing.
    if (gTemplatePath[0])
        for (const auto& entry : std::filesystem::directory_iterator(gTemplatePath, ec))
        {
            const std::string file = entry.path().filename().string();
            if (!HasTemplateExtension(file) || !entry.is_regular_file(ec))
                continue;
            // Cuts at the last dot only, so "Choir.v2.tpl" is listed as "Choir.v2".
            names.push_back(file.substr(0, file.rfind('.')));
        }
    for (const std::string& name : names)
        win::SendDlgItemMessage(dialog, kList, win::LB_ADDSTRING, 0,
                                reinterpret_cast<win::LPARAM>(name.c_str()));
    if (!names.empty())
    {
        win::SendDlgItemMessage(dialog, kList, win::LB_SETCURSEL, 0, 0);
        Choose(dialog, true);
    }
    return static_cast<int>(names.size());
}

void StoreNewManuscriptLayout(win::HWND dialog)
{
    // Text that isn't a number reads as 0, which the limits below then raise to the minimum.
    // Capping at 0xFFFF keeps the conversion to int from turning negative.
    auto read = [dialog](int id) {
        win::BOOL ok = 0;
        const win::UINT value = win::GetDlgItemInt(dialog, id, &ok, 0);
        return ok ? static_cast<int>(std::min<win::UINT>(value, 0xFFFF)) : 0;
    };
    DocumentSettings& s = gEditDocumentSettings;
    s.systemsPerPage = static_cast<std::uint8_t>(std::clamp(read(kSystems), 1, 24));
    s.measuresPerSystem = static_cast<std::uint8_t>(std::clamp(read(kMeasures), 1, 24));
    s.newStaffCount = static_cast<std::uint8_t>(std::clamp(read(kStaves), 1, 128));
    // A field value of 8 is stored as (8 + 4) * 128 = 1536; an empty field gives 512, which is
    // raised to 640.
    s.staffSpacing = static_cast<std::uint16_t>(std::max((read(kStaffSeparation) + 4) * 128, kMinStaffSpacing));
    s.systemSeparation =
        static_cast<std::uint16_t>(std::max(read(kSystemSeparation) * 128, kMinSystemSeparation));
}

// Remembers the folder of the path first, even if the file then proves unreadable, so the next
// listing or chooser starts there. A path without a slash empties the folder; one whose folder
// doesn't fit leaves the old one.
int TakeChosenTemplateFile(ScoreView* view, const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const std::size_t folder = slash ? static_cast<std::size_t>(slash - path) : 0;
    if (folder < sizeof gTemplatePath)
    {
        std::memcpy(gTemplatePath, path, folder);
        gTemplatePath[folder] = '\0';
    }
    if (std::strlen(path) < kOpenPathSize && IsReadableFile(path))
    {
        std::snprintf(gTemplateFile, kOpenPathSize, "%s", path);
        gTemplateChosen = 1;
        return 1;
    }
    CantReadTemplate(view);
    return 0;
}

int OpenTemplateFile(ScoreView* view, win::HWND owner, const char* initialName)
{
    // Forget any earlier template first, so that cancelling the chooser leaves none chosen.
    gTemplateChosen = 0;
    gTemplateFile[0] = '\0';
    char chosen[kOpenPathSize] = {};
    if (!ChooseTemplateFileName(owner, initialName, chosen, sizeof chosen))
        return 0;
    return TakeChosenTemplateFile(view, chosen);
}

win::INT_PTR NewManuscriptDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitDialog(dialog);
        // Returning 0 tells the dialog manager to keep the focus InitDialog has set.
        return 0;
    case win::WM_HELP:
        return HelpForControl(dialog, kDialogId, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        if (!gRun.initialised)
            return 0;
        const int code = win::LOWORD(wParam);
        // Only single arrow steps count; other scroll codes, such as the end-of-scroll notice,
        // would otherwise change the field again.
        if (code != win::SB_LINEUP && code != win::SB_LINEDOWN)
            return 0;
        const int bar = win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam));
        if (!IsLayoutEdit(bar + 1))
            return 0;
        SpinLayoutField(dialog, bar, code == win::SB_LINEUP ? 1 : -1);
        Choose(dialog, false);
        SynchroniseRadios(dialog);
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        // Handled before the initialised test, so Cancel works even while other commands are
        // ignored.
        if (id == win::IDCANCEL)
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        if (!gRun.initialised)
            return 0;
        if (IsLayoutEdit(id))
        {
            // Passes a step of 0 when the edit loses the focus, where the arrows pass 1 or -1.
            if (code == win::EN_KILLFOCUS)
                SpinLayoutField(dialog, id - 1, 0);
            // Once the fields are filled, touching one chooses the generic
            // layout.
            Choose(dialog, false);
            SynchroniseRadios(dialog);
            return 1;
        }
        switch (id)
        {
        case kList:
            if (code == win::LBN_SELCHANGE)
            {
                Choose(dialog, true);
                SynchroniseRadios(dialog);
            }
            return 1;
        case kUseTemplate:
        case kUseGeneric:
            Choose(dialog, id == kUseTemplate);
            SynchroniseRadios(dialog);
            return 1;
        case kSearch:
            OnSearch(dialog);
            return 1;
        case win::IDOK:
            OnOk(dialog);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

ScoreView* RunNewManuscriptDialog()
{
    gRun = NewManuscriptRun();
    const win::INT_PTR result = RunAppDialog(kDialogId, NewManuscriptDlgProc);
    // made is used only with result 1, so Cancel, a failed creation or a dialog that didn't run
    // all give null.
    ScoreView* made = result == 1 ? gRun.made : nullptr;
    // Clears the state again so that no pointer to the view outlives the run.
    gRun = NewManuscriptRun();
    return made;
}
