// The "Select Chord and Symbol" dialog and the guitar-chord tool.
#include "text/SelectChordDialog.h"

#include "model/ObjectTypes.h"
#include "model/ProgramSettings.h"
#include "model/ScoreDocument.h"
#include "render/DocumentFonts.h"
#include "render/DrawingModesColors.h"
#include "render/Fonts.h"
#include "shell/Options.h"
#include "model/UserServices.h"
#include "signs/ToolServices.h"
#include "text/ChordDrawing.h"
#include "text/ChordSymbolObject.h"
#include "text/TextServices.h"
#include "view/EditMouseHandler.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/files.h"
#include "win/gdi.h"
#include "win/window.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Set by the view while a tool inserts a new object.
extern std::uint8_t gPlacingNewObject;

// RunSelectChordDialog sets this before the dialog opens and clears it afterwards. OnInitDialog
// clones the object it points to, and OnOK writes the result back into it.
ChordSymbolObject* gChordDialogObject = nullptr;
// The dialog owns this font. ReplaceListFont creates it, and OnOK or DropCopy deletes it after the
// list has been told to let go of it.
win::HFONT gChordListFont = nullptr;

namespace
{

// Dialog results. OnOK also ends with kCancel when an existing symbol comes out unchanged, so
// kCancel does not always mean that the user backed out.
constexpr int kOk = 1;
constexpr int kCancel = 2;

// Controls.
constexpr int kRootSharp = IDC_SELECT_CHORD_SHARP;          // 1201
constexpr int kRootFlat = IDC_SELECT_CHORD_FLAT;            // 1202
// Ids in each radio group run without gaps, so an index is the id minus the first id of its group:
// root 1207 is letter 3, type 1226 is type 15, bass 1227 is letter 0. Renumbering the resources
// would break this arithmetic.
constexpr int kFirstRoot = IDC_SELECT_CHORD_C;              // 1204
constexpr int kFirstType = IDC_SELECT_CHORD_MAJOR;          // 1211
constexpr int kLastType = IDC_SELECT_CHORD_DOM_7_9_5;       // 1226
constexpr int kFirstBass = IDC_SELECT_CHORD_C_1227;         // 1227
constexpr int kBassSharp = IDC_SELECT_CHORD_SHARP_1234;     // 1234
constexpr int kBassFlat = IDC_SELECT_CHORD_FLAT_1235;       // 1235
constexpr int kLetters = 7;
constexpr int kNameOnly = IDC_SELECT_CHORD_NAME_ONLY;       // 1109
constexpr int kSymbolOnly = IDC_SELECT_CHORD_SYMBOL_ONLY;   // 1203
constexpr int kSymbolAndName = IDC_SELECT_CHORD_SYMBOL_AND_NAME; // 3192
constexpr int kPreview = IDC_SELECT_CHORD_TEXT2237;
constexpr int kUserTypes = IDC_SELECT_CHORD_LIST3247;
constexpr int kSetList = IDC_SELECT_CHORD_LIST3800;
constexpr int kFontCombo = IDC_SELECT_CHORD_CHORD_NAME_FONT_1246;

// The translated captions of the sixteen built-in type radios.
constexpr int kTypeCaptionStrings[kBuiltInChordTypes] = {1135, 1136, 1387, 1446, 1517, 1527, 1441, 1386,
                                                         1516, 1443, 1652, 1444, 1526, 1711, 1525, 1445};

constexpr char kTitleFormat[] = "Select Chord and Symbol - %s";
constexpr char kSetPattern[] = "*.CHD";
constexpr char kBuiltInSetItem[] = "VL Default";
// The user-type list's font height for a symbol-charset chord font.
constexpr int kSymbolListFontHeight = 42;
// The slot used when the font combo gives an index outside the quick font slots.
constexpr std::uint8_t kDefaultFontSlot = 6;
constexpr int kSelectChordDialogInkColour = 1;
constexpr int kGuitarChordStatus = 85;
constexpr int kGuitarChordToolKind = ObjectType::ChordSymbol;
constexpr char kGuitarChordLetters[] = {29, 0};

// The part of a set name after its last folder separator.
const char* SetFilePart(const char* name)
{
    // The result points into name and is not a copy, so it lives only as long as name does. A name
    // without separators comes back whole, and one that ends in a separator gives an empty string.
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (win::IsPathSeparator(*p))
            part = p + 1;
    return part;
}

void SelectChordDialogCheck(win::HWND dialog, int id, bool on)
{
    // A button already in the wanted state is left alone, so UpdateChordSymbolDialog can run over
    // all the buttons after every change and repaint only those that differ.
    const win::UINT want = on ? win::BST_CHECKED : win::BST_UNCHECKED;
    if (win::IsDlgButtonChecked(dialog, id) == want)
        return;
    win::CheckDlgButton(dialog, id, want);
    if (win::HWND control = win::GetDlgItem(dialog, id))
        win::UpdateWindow(control);
}

// Selects the first item that begins with text (any case), if any.
void SelectByPrefix(win::HWND dialog, int id, const char* text)
{
    // Null or empty text leaves the current selection as it is; it does not clear it.
    if (!text || !*text)
        return;
    // A start index of -1 searches the whole list from the top. Setting the selection by message
    // sends no selection-change notification, so this does not lead back into OnListSelChange.
    const win::LRESULT found = win::SendDlgItemMessage(dialog, id, win::LB_FINDSTRING, static_cast<win::WPARAM>(-1),
                                                       reinterpret_cast<win::LPARAM>(text));
    if (found >= 0)
        win::SendDlgItemMessage(dialog, id, win::LB_SETCURSEL, static_cast<win::WPARAM>(found), 0);
}

// Reloads the document's set by name.
void ReloadSet(ScoreDocument* document, const char* name)
{
    FreeChordDefinitionTables();
    LoadChordDefinitionFile(document, name);
}

// Whether the text-bearing bytes and the chord bytes of two symbols agree,
// field by field.
bool SameChordSymbol(const ChordSymbolObject& a, const ChordSymbolObject& b)
{
    // The anchor counts too, so a symbol that differs only in position is not the same.
    if (a.anchor.word0 != b.anchor.word0 || a.anchor.tick != b.anchor.tick || a.anchor.dx != b.anchor.dx ||
        a.anchor.dy != b.anchor.dy || a.flags != b.flags || a.fontSlot != b.fontSlot || a.charset != b.charset ||
        a.imageWidth != b.imageWidth || a.imageHeight != b.imageHeight || a.glyph != b.glyph ||
        a.ascent != b.ascent || a.language != b.language)
        return false;
    // Comparing the bytes that ChordBytes writes out, not the objects themselves, keeps padding
    // and unrelated object state out of the result.
    std::uint8_t first[kChordBytes];
    std::uint8_t second[kChordBytes];
    a.ChordBytes(first);
    b.ChordBytes(second);
    return std::memcmp(first, second, kChordBytes) == 0;
}

// The preview static draws the working copy after its own painting, so
// that the dialog's painting order cannot wipe it.
struct PreviewHook
{
    // The static's own window procedure. PreviewProc passes every message on to it and puts it
    // back when the window is destroyed.
    win::WNDPROC previous = nullptr;
    // Not owned. The working copy is looked up through it at each paint, so once DropCopy has
    // cleared that pointer nothing more is drawn.
    SelectChordDialog* owner = nullptr;
};

// Subclass procedure of the preview static. It finds its hook in the window's user data, lets the
// original procedure act first, and adds the chord drawing only after WM_PAINT.
win::LRESULT PreviewProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    auto* hook = reinterpret_cast<PreviewHook*>(win::GetWindowLongPtr(hwnd, win::GWLP_USERDATA));
    if (!hook)
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    // Taken out of the hook now because the WM_DESTROY branch deletes the hook and still has to
    // call the original procedure.
    const win::WNDPROC previous = hook->previous;
    if (msg == win::WM_DESTROY)
    {
        // The original procedure and empty user data are restored before the hook is freed, so a
        // later message to this window cannot reach the deleted hook.
        win::SetWindowLongPtr(hwnd, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(previous));
        win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, 0);
        delete hook;
        return win::CallWindowProc(previous, hwnd, msg, wParam, lParam);
    }
    const win::LRESULT result = win::CallWindowProc(previous, hwnd, msg, wParam, lParam);
    if (msg == win::WM_PAINT && hook->owner && hook->owner->workingCopy)
        DrawChordPreview(hook->owner->workingCopy, hook->owner->view, hwnd,
                         CurrentColors().Colour(kSelectChordDialogInkColour));
    return result;
}

void HookPreview(win::HWND preview, SelectChordDialog* owner)
{
    // User data other than zero means that the static is already hooked. A second hook would
    // record PreviewProc as its own previous procedure and call itself without end.
    if (!preview || win::GetWindowLongPtr(preview, win::GWLP_USERDATA) != 0)
        return;
    auto* hook = new PreviewHook;
    hook->owner = owner;
    // The user data goes in before the procedure is swapped, so PreviewProc finds its hook from
    // the first message it receives.
    win::SetWindowLongPtr(preview, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(hook));
    hook->previous = reinterpret_cast<win::WNDPROC>(
        win::SetWindowLongPtr(preview, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(PreviewProc)));
}

} // namespace

SelectChordDialog::SelectChordDialog(ScoreView* ofView) : DialogObject(ofView)
{
    templateId = IDD_SELECT_CHORD;
}

void SelectChordDialog::SetTitle()
{
    // The 64 extra characters hold the fixed words of the title, and snprintf cuts off whatever
    // still does not fit.
    char title[kChordSetNameChars + 64];
    std::snprintf(title, sizeof title, kTitleFormat, SetFilePart(gLoadedChordSetName));
    win::SetWindowText(dialog, title);
}

void SelectChordDialog::FillUserTypes()
{
    FillChordTypeList(win::GetDlgItem(dialog, kUserTypes), 0);
}

// Builds the list font from gChordSetHeader, so it has to run after LoadChordDefinitionFile;
// otherwise the list would show the font of the set loaded before.
void SelectChordDialog::ReplaceListFont()
{
    const win::HWND list = win::GetDlgItem(dialog, kUserTypes);
    win::LOGFONTA font = gChordSetHeader.chordFont.logfont;
    win::RECT client{};
    win::GetClientRect(list, &client);
    // A symbol font gets the fixed height of 42. Other fonts get a quarter of the list's inner
    // height, so a list 120 pixels high gives 30.
    font.lfHeight = font.lfCharSet == win::SYMBOL_CHARSET ? kSymbolListFontHeight : client.bottom / 4;
    const win::HFONT made = win::CreateFontIndirect(&font);
    // The list receives the new font before the old one is deleted, so it never holds a font
    // handle that no longer exists.
    win::SendMessage(list, win::WM_SETFONT, reinterpret_cast<win::WPARAM>(made), 1);
    if (gChordListFont)
        win::DeleteObject(gChordListFont);
    gChordListFont = made;
}

// Releases the working copy and the list font. Both pointers are cleared, so a second call does
// nothing, and OnOK may free the font itself beforehand.
void SelectChordDialog::DropCopy()
{
    if (workingCopy)
        workingCopy->Delete(view, nullptr, 0);
    workingCopy = nullptr;
    if (gChordListFont)
    {
        // The list goes back to the default font first, because it must not go on using a font
        // that is about to be deleted.
        if (dialog)
            win::SendDlgItemMessage(dialog, kUserTypes, win::WM_SETFONT, 0, 0);
        win::DeleteObject(gChordListFont);
    }
    gChordListFont = nullptr;
}

// Clones the symbol, so that the handlers edit only the copy, then loads the chord set and fills
// the controls from both. The set must be loaded before the type list, the title, the type name
// and the list font, which all depend on it.
win::INT_PTR SelectChordDialog::OnInitDialog(win::LPARAM param)
{
    ChordSymbolObject* current = gChordDialogObject;
    workingCopy = current && document ? static_cast<ChordSymbolObject*>(current->Clone(document, document)) : nullptr;
    // With no symbol, no document or a failed clone there is nothing to edit, so the dialog closes
    // as cancelled before any control is filled.
    if (!workingCopy)
    {
        win::EndDialog(dialog, kCancel);
        return 1;
    }
    win::SIZE size{};
    workingCopy->Extent(&size, view);
    HookPreview(win::GetDlgItem(dialog, kPreview), this);
    for (int type = 0; type < kBuiltInChordTypes; ++type)
    {
        char caption[64] = {};
        // The template's caption stays when no translated string is found.
        if (User().String(kTypeCaptionStrings[type], caption, sizeof caption) > 0)
            win::SetDlgItemText(dialog, kFirstType + type, caption);
    }
    // A letter of 7 or more stands for no radio button, so the group then stays without a mark.
    // The same holds for the bass letter, and for a chord type of 16 or more among the type
    // radios.
    if (workingCopy->rootLetter < kLetters)
        SelectChordDialogCheck(dialog, kFirstRoot + workingCopy->rootLetter, true);
    if (workingCopy->bassLetter < kLetters)
        SelectChordDialogCheck(dialog, kFirstBass + workingCopy->bassLetter, true);
    if (workingCopy->chordType < kBuiltInChordTypes)
        SelectChordDialogCheck(dialog, kFirstType + workingCopy->chordType, true);
    // Accidental 1 gives id 1201, the sharp box, and 2 gives 1202, the flat box. Zero means
    // neither.
    if (workingCopy->rootAccidental == 1 || workingCopy->rootAccidental == 2)
        SelectChordDialogCheck(dialog, 1200 + workingCopy->rootAccidental, true);
    // The same mapping for the bass: 1227 + 7 - 1 + 1 is 1234 for sharp, and one more is 1235 for
    // flat.
    if (workingCopy->bassAccidental == 1 || workingCopy->bassAccidental == 2)
        SelectChordDialogCheck(dialog, kFirstBass + kLetters - 1 + workingCopy->bassAccidental,
                               true);

    // The document's set, read afresh.
    if (gChordDiagrams || gChordTypes)
        FreeChordDefinitionTables();
    // An empty file name in the document stands for the built-in set. OnCancel applies the same
    // rule when it compares names.
    LoadChordDefinitionFile(document, document->chordFileName[0] ? document->chordFileName : kBuiltInSetItem);
    FillUserTypes();
    SetTitle();

    // The sets of the chord folder, and always the built-in one.
    win::SendDlgItemMessage(dialog, kSetList, win::LB_RESETCONTENT, 0, 0);
    char pattern[kChordPathSize];
    BuildChordFilePath(kSetPattern, pattern, sizeof pattern, ".CHD");
    win::SendDlgItemMessage(dialog, kSetList, win::LB_DIR, win::DDL_READWRITE, reinterpret_cast<win::LPARAM>(pattern));
    // The built-in set need not exist as a file in the folder, so it is added by hand, but only
    // when no listed name already begins with it. That avoids a second entry.
    if (win::SendDlgItemMessage(dialog, kSetList, win::LB_FINDSTRING, static_cast<win::WPARAM>(-1),
                                reinterpret_cast<win::LPARAM>(kBuiltInSetItem)) < 0)
        win::SendDlgItemMessage(dialog, kSetList, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(kBuiltInSetItem));
    SelectByPrefix(dialog, kSetList, SetFilePart(gLoadedChordSetName));
    // Kept for OnCancel, because picking another set changes the document at once and not only on
    // OK.
    std::snprintf(savedSetName, sizeof savedSetName, "%s", gLoadedChordSetName);

    SelectChordDiagram(workingCopy, document);
    char typeName[sizeof ChordTypeRecord::name] = {};
    GetChordTypeName(document, workingCopy->NormalizedCode(), typeName, sizeof typeName);
    SelectByPrefix(dialog, kUserTypes, typeName);

    // showName decides first: at 0 the choice is symbol only, whatever showDiagram holds.
    // Otherwise showDiagram separates both from name only.
    if (workingCopy->showName == 0)
        SelectChordDialogCheck(dialog, kSymbolOnly, true);
    else
        SelectChordDialogCheck(dialog, workingCopy->showDiagram == 1 ? kSymbolAndName : kNameOnly,
                               true);

    ReplaceListFont();

    win::SendDlgItemMessage(dialog, kFontCombo, win::CB_RESETCONTENT, 0, 0);
    // Items go in by slot number because OnComboSelChange and OnOK read the combo index back as
    // the font slot.
    for (int slot = 0; slot < kQuickFontSlots; ++slot)
        win::SendDlgItemMessage(dialog, kFontCombo, win::CB_ADDSTRING, 0,
                                reinterpret_cast<win::LPARAM>(QuickFontDisplayName(slot, document->textStyles[slot].name)));
    win::SendDlgItemMessage(dialog, kFontCombo, win::CB_SETCURSEL, workingCopy->fontSlot, 0);

    return DialogObject::OnInitDialog(param);
}

win::INT_PTR SelectChordDialog::OnPaint()
{
    if (workingCopy)
        UpdateChordSymbolDialog(workingCopy, view, dialog);
    return 0;
}

// Common last step of the handlers that change the root, type, bass or set. The diagram is
// selected before the redraw so that the preview shows the one belonging to the new chord.
void SelectChordDialog::AfterChordChange()
{
    SelectChordDiagram(workingCopy, document);
    UpdateChordSymbolDialog(workingCopy, view, dialog);
}

// Translates a click into fields of the working copy, then lets AfterChordChange bring the buttons
// and preview into line. The four accidental boxes come before the test of checked because they
// act as toggles, where a click that clears the box counts too.
win::INT_PTR SelectChordDialog::OnCheck(win::HWND, int id, int checked)
{
    if (!workingCopy)
        return 0;
    ChordSymbolObject& c = *workingCopy;
    const auto bassBox = [](int accidental) { return kFirstBass + kLetters - 1 + accidental; };
    if (id == kRootSharp || id == kRootFlat)
    {
        const std::uint8_t a = id == kRootSharp ? 1 : 2;
        // The value before the change shows whether the bass was following the root.
        const std::uint8_t old = c.rootAccidental;
        pendingAccidental = a;
        if (a != old)
        {
            c.rootAccidental = a;
            SelectChordDialogCheck(dialog, a == 1 ? kRootFlat : kRootSharp, false);
            SelectChordDialogCheck(dialog, id, true);
            // A bass equal to the root moves with it. With letter 0 and accidental 0 in both, a
            // click on sharp finds the bass accidental equal to the old 0 and sets it to 1. A bass
            // on letter 2 is a separate choice and stays as it is.
            if (c.bassLetter == c.rootLetter && c.bassAccidental == old)
            {
                SelectChordDialogCheck(dialog, bassBox(a == 1 ? 2 : 1), false);
                SelectChordDialogCheck(dialog, bassBox(a), true);
                c.bassAccidental = a;
            }
        }
        else
        {
            // A click on the accidental that is already set takes it away, and a bass that matched
            // the root loses its own as well.
            SelectChordDialogCheck(dialog, id, false);
            c.rootAccidental = 0;
            if (c.bassLetter == c.rootLetter && c.bassAccidental == a)
            {
                SelectChordDialogCheck(dialog, bassBox(a), false);
                c.bassAccidental = 0;
            }
        }
        AfterChordChange();
        return 1;
    }
    if (id == kBassSharp || id == kBassFlat)
    {
        // Bass accidentals toggle in the same way but never touch the root.
        const std::uint8_t a = id == kBassSharp ? 1 : 2;
        if (a != c.bassAccidental)
        {
            c.bassAccidental = a;
            SelectChordDialogCheck(dialog, a == 1 ? kBassFlat : kBassSharp, false);
            SelectChordDialogCheck(dialog, id, true);
        }
        else
        {
            SelectChordDialogCheck(dialog, id, false);
            c.bassAccidental = 0;
        }
        AfterChordChange();
        return 1;
    }
    // From here on the ids are radio buttons, where only the button being switched on matters.
    if (!checked)
        return 0;
    if (id >= kFirstType && id <= kLastType)
    {
        c.chordType = static_cast<std::uint8_t>(id - kFirstType);
        AfterChordChange();
        return 1;
    }
    if (id >= kFirstRoot && id < kFirstRoot + kLetters)
    {
        // A new root pulls the bass letter along, so a different bass has to be chosen after the
        // root.
        c.rootLetter = static_cast<std::uint8_t>(id - kFirstRoot);
        if (c.bassLetter < kLetters)
            SelectChordDialogCheck(dialog, kFirstBass + c.bassLetter, false);
        c.bassLetter = c.rootLetter;
        SelectChordDialogCheck(dialog, kFirstBass + c.bassLetter, true);
        AfterChordChange();
        return 1;
    }
    if (id >= kFirstBass && id < kFirstBass + kLetters)
    {
        c.bassLetter = static_cast<std::uint8_t>(id - kFirstBass);
        AfterChordChange();
        return 1;
    }
    if (id == kNameOnly || id == kSymbolOnly || id == kSymbolAndName)
    {
        // Name only gives showName 1 and showDiagram 0, symbol only gives 0 and 1, and both gives
        // 1 and 1. The chord itself is unchanged, so a redraw is enough and no diagram has to be
        // selected again.
        c.showName = id == kSymbolOnly ? 0 : 1;
        c.showDiagram = id == kNameOnly ? 0 : 1;
        UpdateChordSymbolDialog(workingCopy, view, dialog);
        return 1;
    }
    return 0;
}

win::INT_PTR SelectChordDialog::OnListSelChange(win::HWND, int id, int index, const char* text)
{
    if (!workingCopy || !text)
        return 0;
    if (id == kUserTypes)
    {
        if (index < 0)
            return 0;
        // The type is found by its name and not by the list index. A name that is not found comes
        // back negative and leaves the chord alone.
        const int type = FindChordTypeByName(text, 0);
        if (type < 0)
            return 0;
        workingCopy->chordType = static_cast<std::uint8_t>(type);
        AfterChordChange();
        return 1;
    }
    if (id == kSetList)
    {
        if (index < 0 || !*text)
            return 0;
        // The order matters: the old tables go first, the name is stored in the document, and the
        // new set is loaded from it. Only then can the font, type list and title be renewed, and
        // finally the diagram, which is selected again for the same chord in the new set.
        FreeChordDefinitionTables();
        std::snprintf(document->chordFileName, sizeof document->chordFileName, "%s", text);
        LoadChordDefinitionFile(document, document->chordFileName);
        ReplaceListFont();
        FillUserTypes();
        SetTitle();
        AfterChordChange();
        return 1;
    }
    return 0;
}

win::INT_PTR SelectChordDialog::OnComboSelChange(win::HWND, int id, int index, const char*)
{
    if (id != kFontCombo || !workingCopy)
        return 0;
    workingCopy->fontSlot = static_cast<std::uint8_t>(index < 0 || index >= kQuickFontSlots ? kDefaultFontSlot : index);
    UpdateChordSymbolDialog(workingCopy, view, dialog);
    return 1;
}

win::INT_PTR SelectChordDialog::OnOK()
{
    ChordSymbolObject* current = gChordDialogObject;
    if (!workingCopy || !current)
    {
        DropCopy();
        win::EndDialog(dialog, kCancel);
        return 1;
    }
    // Runs before both the comparison and the swap, so that each of them sees a chord code that
    // fits the edited fields.
    workingCopy->UpdateChordCode();
    if (gChordListFont)
    {
        win::SendDlgItemMessage(dialog, kUserTypes, win::WM_SETFONT, 0, 0);
        win::DeleteObject(gChordListFont);
        gChordListFont = nullptr;
    }
    const win::LRESULT slot = win::SendDlgItemMessage(dialog, kFontCombo, win::CB_GETCURSEL, 0, 0);
    workingCopy->fontSlot =
        slot <= 0 || slot >= kQuickFontSlots ? kDefaultFontSlot : static_cast<std::uint8_t>(slot);
    // Stored ahead of the early exit below, so the option is carried over even when the symbol did
    // not change.
    gChordCarriedOption = workingCopy->carriedOption;
    // An existing symbol left as it was ends as cancelled, and the document is not marked as
    // modified. A symbol being placed is accepted even without a change, since its defaults may be
    // just what the user wants.
    if (!gPlacingNewObject && SameChordSymbol(*current, *workingCopy))
    {
        DropCopy();
        win::EndDialog(dialog, kCancel);
        return 1;
    }
    // After the swap current holds the edited contents and the copy holds the old ones, so
    // DropCopy below disposes of the old state while the object keeps its address.
    SwapObjectContents(current, workingCopy, sizeof(ChordSymbolObject));
    // Read from current, which holds the edited values only after the swap.
    gLastIsIncludeName = current->showName;
    gLastIsIncludeFrame = current->showDiagram;
    DropCopy();
    SetDocumentModified(document);
    win::EndDialog(dialog, kOk);
    return 1;
}

win::INT_PTR SelectChordDialog::OnCancel()
{
    // Only a changed set has to be put back. Names are compared without regard to case and an
    // empty one counts as the built-in set, so an empty document name against a saved "VL Default"
    // causes no reload.
    if (document && strcasecmp(document->chordFileName[0] ? document->chordFileName : kBuiltInSetItem,
                               savedSetName[0] ? savedSetName : kBuiltInSetItem) != 0)
    {
        std::snprintf(document->chordFileName, sizeof document->chordFileName, "%s", savedSetName);
        ReloadSet(document, savedSetName);
    }
    DropCopy();
    win::EndDialog(dialog, kCancel);
    return 1;
}

win::INT_PTR SelectChordDialog::OnDrawItem(win::HWND item, int id, const win::DRAWITEMSTRUCT* draw)
{
    if (id != kUserTypes || !draw)
        return DialogObject::OnDrawItem(item, id, draw);
    // Zero-filled, so an item without usable text is still drawn, with an empty string.
    char text[sizeof ChordTypeRecord::name + 1] = {};
    // An item id of -1 is what an empty owner-drawn list sends when only its focus is to be drawn.
    if (draw->itemID != static_cast<win::UINT>(-1))
    {
        const win::LRESULT length = win::SendMessage(item, win::LB_GETTEXTLEN, draw->itemID, 0);
        // LB_GETTEXT takes no buffer size, so the length is checked first. It must be smaller than
        // the buffer to leave room for the terminating zero.
        if (length >= 0 && length < static_cast<win::LRESULT>(sizeof text))
            win::SendMessage(item, win::LB_GETTEXT, draw->itemID, reinterpret_cast<win::LPARAM>(text));
    }
    DrawChordNameListItem(draw, text);
    return 1;
}

void UpdateChordSymbolDialog(ChordSymbolObject* symbol, ScoreView* view, win::HWND dialog)
{
    if (!symbol || !dialog)
        return;
    DrawChordPreview(symbol, view, win::GetDlgItem(dialog, kPreview),
                     CurrentColors().Colour(kSelectChordDialogInkColour));
    // With a chord code of 0 only the preview is refreshed, and the buttons and list keep their
    // state.
    if (symbol->ChordCode() == 0)
        return;
    for (int i = 0; i < kLetters; ++i)
    {
        SelectChordDialogCheck(dialog, kFirstRoot + i, i == symbol->rootLetter);
        SelectChordDialogCheck(dialog, kFirstBass + i, i == symbol->bassLetter);
    }
    // A type of 16 or more matches none of these, so all sixteen radios go off and the list
    // selection below shows the type instead.
    for (int t = 0; t < kBuiltInChordTypes; ++t)
        SelectChordDialogCheck(dialog, kFirstType + t, t == symbol->chordType);
    char typeName[sizeof ChordTypeRecord::name] = {};
    GetChordTypeName(view ? view->document : nullptr, symbol->NormalizedCode(), typeName, sizeof typeName);
    SelectByPrefix(dialog, kUserTypes, typeName);
    SelectChordDialogCheck(dialog, kRootSharp, symbol->rootAccidental == 1);
    SelectChordDialogCheck(dialog, kRootFlat, symbol->rootAccidental == 2);
    SelectChordDialogCheck(dialog, kBassSharp, symbol->bassAccidental == 1);
    SelectChordDialogCheck(dialog, kBassFlat, symbol->bassAccidental == 2);
}

int RunSelectChordDialog(ScoreView* view, ChordSymbolObject* symbol)
{
    if (!view || !view->document || !symbol)
        return kCancel;
    gChordDialogObject = symbol;
    SelectChordDialog run(view);
    // Runs until the dialog closes. OnInitDialog reads gChordDialogObject inside this call, so it
    // has to be set beforehand.
    const std::intptr_t result = ScoreView::RunViewDialogObject(view, view->window, &run);
    run.workingCopy = nullptr;
    gChordDialogObject = nullptr;
    // Any result other than kOk, including a dialog that could not be opened, is reported as
    // cancelled.
    return result == kOk ? kOk : kCancel;
}

int GuitarChordToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window, win::UINT message,
                           win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    // An event that arrives while the tool is not armed becomes a rearm. That case sets the tool
    // up and then falls through to the mouse handler, so the event is still acted on.
    if (phase == kToolEvent && !view->toolArmed)
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
    {
        const int status = tool ? ToolStatusString(tool) : kGuitarChordStatus;
        // The status string falls back to 85 both without a tool record and when the record yields
        // 0.
        ActivateTool(static_cast<std::uint8_t>(kGuitarChordToolKind), gArrowCursor, 0, kGuitarChordLetters,
                     status ? status : kGuitarChordStatus);
        if (view->document)
        {
            FontChoice choice{};
            FillFontChoice(view->document, kQuickFontTable, 0, 0, &choice);
            User().ShowTextToolbarFont(&choice);
        }
        // Picking the tool from the palette only arms it. There is no mouse event to pass on,
        // unlike in a rearm.
        if (phase == kToolPicked)
            return 0;
        [[fallthrough]];
    }
    case kToolEvent:
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 0;
    default:
        return 0;
    }
}
