/*
 * Runs a modal dialog for editing chord diagrams and supplies the grid hit test and click rules it
 * uses. Edits go straight into the diagram that FindCellDiagram returned, while a snapshot taken
 * beforehand serves Cancel, undo and the test for unsaved changes. A mouse press on the preview is
 * stored in a global point, returns to the dialog as a WM_COMMAND, is mapped to a string and row,
 * and changes the diagram before the preview repaints. The selection browsed in the lists is kept
 * apart from the one being edited, so another chord can be picked as a source for Paste.
 */
#include "text/ChordDiagramDialog.h"

#include "model/UserServices.h"
#include "render/DrawingModesColors.h"
#include "resources/resource.h"
#include "shell/DialogObject.h"
#include "text/ChordDrawing.h"
#include "text/ChordEditor.h"
#include "text/ChordSymbolObject.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/files.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace win;

const char kChordDiagramsHelp[] =
    "Edit Chord Diagrams - Quick Help:\n\n  - Left-click above nut to toggle 'X' and 'O' symbols.\n  - "
    "Left-click strings between frets to toggle dots on and off.\n  - Ctrl+Left-click strings between frets to "
    "place/modify barres (barres grow from right to left).\n\nButtons:\n\n  - Paste:  replaces edited diagram "
    "with selected chord diagram\n  - Edit:  start editing selected chord diagram\n  - Play:  play the "
    "diagram\n  - Clear:  remove everything from the diagram\n  - Save:  quit editing diagram and save "
    "changes\n  - Cancel:  quit editing diagram, no change\n  - Exit:  exit the dialog";

// Finds the first grid point whose surrounding cell contains the click. On success string is
// zero-based and row 0 is the row above the nut; on a miss both outputs are left untouched.
bool HitChordGridCell(const POINT points[6][6], int stringSpacing, int fretSpacing, int strings, int frets,
                      POINT at, int* string, int* row)
{
    // The counts are clamped because they index the fixed points array; a count of zero strings
    // simply finds nothing.
    strings = std::clamp(strings, 0, kMaxChordStrings);
    frets = std::clamp(frets, 0, kMaxChordFrets);
    // Rows run to frets inclusive, since row 0 comes in addition to the fretted rows.
    for (int i = 0; i < strings; ++i)
        for (int k = 0; k <= frets; ++k)
        {
            // Each cell is two pixels smaller than the spacing, leaving a gap between neighbours.
            // With string spacing 20 and a point at x = 100, x from 91 to 108 hits; with fret
            // spacing 24 and y = 50, y from 37 to 58 hits.
            const POINT p = points[i][k];
            const int left = p.x - stringSpacing / 2 + 1;
            const int top = p.y - fretSpacing / 2 - 1;
            if (at.x >= left && at.x < left + stringSpacing - 2 && at.y >= top && at.y < top + fretSpacing - 2)
            {
                *string = i;
                *row = k;
                return true;
            }
        }
    return false;
}

// Restores the barre rules after an edit: used slots come first, the lower fret comes first, and
// each barre's first string is not above its last. A first string of 0 marks an empty slot,
// because strings are numbered from 1 here.
void NormaliseChordBarres(ChordDiagram* d)
{
    // Closing the gap must come before counting, which looks at slot 1 only when slot 0 is in use.
    if (d->barreFirstString[0] == 0)
    {
        d->barreFret[0] = d->barreFret[1];
        d->barreFirstString[0] = d->barreFirstString[1];
        d->barreLastString[0] = d->barreLastString[1];
        d->barreFret[1] = d->barreFirstString[1] = d->barreLastString[1] = 0;
    }
    int count = 0;
    if (d->barreFirstString[0] != 0)
        count = d->barreFirstString[1] != 0 ? 2 : 1;
    // barreCount holds the changed flag as well as the number of barres, so the flag is carried
    // over while the count is replaced.
    d->barreCount = static_cast<std::uint8_t>((d->barreCount & kDiagramChanged) | count);
    if (count == 2 && d->barreFret[1] < d->barreFret[0])
    {
        std::swap(d->barreFret[0], d->barreFret[1]);
        std::swap(d->barreFirstString[0], d->barreFirstString[1]);
        std::swap(d->barreLastString[0], d->barreLastString[1]);
    }
    // Moving one end of a barre past the other leaves them reversed: a barre from 2 to 4 whose
    // first string is moved to 5 becomes 5 to 4 and is stored as 4 to 5.
    for (int b = 0; b < kMaxChordBarres; ++b)
        if (d->barreFirstString[b] > d->barreLastString[b])
            std::swap(d->barreFirstString[b], d->barreLastString[b]);
}

// Applies one click to the diagram. i is the zero-based string and k the row; mode 2 moves or sets
// a barre's last string, any other mode its first. Without control the click changes the string's
// dot or its mark above the nut. A null diagram or an index out of range changes nothing.
void ClickOnDiagramCell(ChordDiagram* d, int strings, int i, int k, int mode, bool control)
{
    if (!d || i < 0 || i >= kMaxChordStrings || k < 0 || k > kMaxChordFrets)
        return;
    std::uint8_t& fret = d->frets[i];
    const int string = i + 1;
    if (!control)
    {
        // On a fret, a second click removes the dot. Above the nut the mark cycles from unplayed
        // to open (0), to muted and back to unplayed; a fretted string becomes open.
        if (k >= 1)
            fret = fret == k ? kUnplayedString : static_cast<std::uint8_t>(k);
        else if (fret == kUnplayedString)
            fret = 0;
        else if (fret == 0)
            fret = kMutedString;
        else if (fret == kMutedString)
            fret = kUnplayedString;
        else
            fret = 0;
    }
    else
    {
        // Dots in the clicked row give way to the barre, on all strings and before it is known
        // whether a barre is added, moved or removed.
        for (int s = 0; s < kMaxChordStrings; ++s)
            if (d->frets[s] == k)
                d->frets[s] = kUnplayedString;
        const int count = d->barreCount & kBarreCountMask;
        bool found = false;
        for (int b = 0; b < kMaxChordBarres; ++b)
        {
            if (d->barreFirstString[b] == 0 || d->barreFret[b] != k)
                continue;
            found = true;
            // Clicking either end of an existing barre removes it. found stays set, so the same
            // click does not create a new one below.
            if (d->barreFirstString[b] == string || d->barreLastString[b] == string)
                d->barreFret[b] = d->barreFirstString[b] = d->barreLastString[b] = 0;
            else if (mode == 2)
            {
                if (d->barreLastString[b] != 0)
                    d->barreLastString[b] = static_cast<std::uint8_t>(string);
            }
            else if (d->barreFirstString[b] != 0)
                d->barreFirstString[b] = static_cast<std::uint8_t>(string);
        }
        // A new barre cannot begin on the last string: with six strings, a control-click on string
        // 6 adds nothing.
        if (!found && string < strings)
        {
            // An empty diagram uses slot 0 and a single barre leaves slot 1 free. With two barres
            // one is replaced: for frets 2 and 4, a click at 3 or 5 replaces the one at 4, and a
            // click at 1 replaces the one at 2.
            int b = 0;
            if (count == 1)
                b = 1;
            else if (count >= 2)
            {
                const int low = std::min(d->barreFret[0], d->barreFret[1]);
                const int high = std::max(d->barreFret[0], d->barreFret[1]);
                b = k >= d->barreFret[1] || (k > low && k < high) ? 1 : 0;
            }
            d->barreFret[b] = static_cast<std::uint8_t>(k);
            if (mode == 2)
            {
                // Mode 2 fixes the right end, and the barre starts at string 1 unless the slot
                // already holds a usable start.
                d->barreLastString[b] = static_cast<std::uint8_t>(string);
                if (!(d->barreFirstString[b] >= 1 && d->barreFirstString[b] <= string))
                    d->barreFirstString[b] = 1;
            }
            else
            {
                // Otherwise the click fixes the left end and the barre runs to the last string: on
                // a six-string diagram, a click on string 2 gives a barre from 2 to 6.
                d->barreFirstString[b] = static_cast<std::uint8_t>(string);
                if (d->barreLastString[b] < string)
                    d->barreLastString[b] = static_cast<std::uint8_t>(strings);
            }
        }
    }
    // Runs for plain clicks too, so the slots are in order whenever the next click chooses between
    // them.
    NormaliseChordBarres(d);
    if (d->firstFret == 0)
        d->firstFret = 1;
}

namespace
{
constexpr int kRootList = IDC_EDIT_CHORD_DIAGRAMS_LIST3283;
constexpr int kTypeList = IDC_EDIT_CHORD_DIAGRAMS_LIST3222;
constexpr int kNameLabel = IDC_EDIT_CHORD_DIAGRAMS_TEXT4330;
constexpr int kPreview = IDC_EDIT_CHORD_DIAGRAMS_GRID;
constexpr int kStartFret = IDC_EDIT_CHORD_DIAGRAMS_START_FRET;
constexpr int kStartFretSpin = IDC_EDIT_CHORD_DIAGRAMS_START_FRET_SPIN;
constexpr int kFingers[kMaxChordStrings] = {IDC_EDIT_CHORD_DIAGRAMS_EDIT3169, IDC_EDIT_CHORD_DIAGRAMS_EDIT3171,
                                            IDC_EDIT_CHORD_DIAGRAMS_EDIT3173, IDC_EDIT_CHORD_DIAGRAMS_EDIT3175,
                                            IDC_EDIT_CHORD_DIAGRAMS_EDIT3177, IDC_EDIT_CHORD_DIAGRAMS_EDIT3179};
constexpr int kAlternate = IDC_EDIT_CHORD_DIAGRAMS_SHOW_ALTERNATE_KEY_SIGNATURE;
constexpr int kInkColour = 1;
constexpr char kCaption[] = "Edit Chord Diagrams";
constexpr char kKeepQuestion[] = "Chord \"%s\" has been modified.\nDo you want to keep changes?";

// Both tables are indexed by semitones above A, so equal indexes name the same pitch: index 1 is
// A# in one and B@ in the other, with @ standing for the flat sign.
const char* const kSharpSpelling[kChordRoots] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
const char* const kFlatSpelling[kChordRoots] = {"A", "B@", "C@", "C", "D@", "D", "E@", "F@", "F", "G@", "G", "A@"};

class EditChordDiagramsDialog;
// Lets the static window procedure reach the open dialog; set in OnInitDialog and cleared in
// OnDestroy.
EditChordDiagramsDialog* gDiagramDialog = nullptr;
WNDPROC gPreviewProc = nullptr;
// Carries the click position from PreviewProc to ClickOnDiagram, as the WM_COMMAND between them
// has no room for it. SendMessage is synchronous, so the point is read before another press can
// replace it.
POINT gPreviewPoint{};

// The modal dialog object. Only one can be open at a time, because the preview's window procedure,
// click point and dialog pointer are globals.
class EditChordDiagramsDialog : public DialogObject
{
  public:
    EditChordDiagramsDialog(ScoreView* ofView, int row, int column) : DialogObject(ofView)
    {
        templateId = IDD_EDIT_CHORD_DIAGRAMS;
        // Only the row is clamped here; RunEditChordDiagrams has already checked the column
        // against the number of types.
        browsedRoot = std::clamp(row, 0, kChordRoots - 1);
        browsedType = column;
    }

    // Fills the controls while ready is still 0, so the change notifications this causes are not
    // taken for edits. The dialog opens already editing the chord it was given.
    win::INT_PTR OnInitDialog(win::LPARAM param) override
    {
        DialogObject::OnInitDialog(param);
        gDiagramDialog = this;
        char title[kChordSetNameChars + 64];
        const std::string shown(win::PathFileName(gLoadedChordSetName));
        std::snprintf(title, sizeof title, User().Translate("Edit Chord Diagrams - %s"), shown.c_str());
        SetWindowText(dialog, title);
        const HWND roots = GetDlgItem(dialog, kRootList);
        for (const char* label : kChordRowLabels)
            SendMessage(roots, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        FillChordTypeList(GetDlgItem(dialog, kTypeList), 1);
        // Hidden types are left out, so a list row is not a type index. With types 0, 1 and 2 and
        // type 1 hidden, row 1 means type 2. The order here must match the rows of the type list.
        typeIds.clear();
        for (int t = 0; gChordTypes && t < gChordSetHeader.typeCount; ++t)
            if (!(gChordTypes[t].flags & kChordTypeHidden))
                typeIds.push_back(t);
        SendMessage(roots, LB_SETCURSEL, static_cast<WPARAM>(browsedRoot), 0);
        const auto at = std::find(typeIds.begin(), typeIds.end(), browsedType);
        SendDlgItemMessage(dialog, kTypeList, LB_SETCURSEL,
                           static_cast<WPARAM>(at == typeIds.end() ? 0 : at - typeIds.begin()), 0);
        // The order matters: StartEditing copies browsedDiagram into the editing state, and
        // Refresh further down shows that state.
        browsedDiagram = FindCellDiagram(browsedRoot, browsedType);
        StartEditing();
        ShowName();
        const HWND preview = GetDlgItem(dialog, kPreview);
        // Subclasses the preview so that it paints the diagram and reports clicks; the previous
        // procedure is kept for other messages and put back in OnDestroy.
        gPreviewProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(preview, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviewProc)));
        SendDlgItemMessage(dialog, kStartFretSpin, UDM_SETRANGE32, 1, 32);
        SendDlgItemMessage(dialog, kStartFret, EM_LIMITTEXT, 2, 0);
        for (int s = 0; s < kMaxChordStrings; ++s)
        {
            // Each finger field's spin control has the identifier just below that of the field.
            SendDlgItemMessage(dialog, kFingers[s] - 1, UDM_SETRANGE32, 0, 4);
            SendDlgItemMessage(dialog, kFingers[s], EM_LIMITTEXT, 1, 0);
        }
        Refresh();
        ready = 1;
        editing = 1;
        changes = 0;
        UpdateButtons();
        return 1;
    }

    // Asks about unsaved edits when the dialog goes away without an answer in OnOK. After OnOK the
    // diagram and snapshot already match, so the question does not appear twice.
    win::INT_PTR OnDestroy(win::LPARAM) override
    {
        if (edited && Differs())
        {
            char text[256];
            Question(text, sizeof text);
            if (User().Message(text, User().Translate(kCaption), MB_YESNO | MB_ICONQUESTION) == IDYES)
                Commit();
            else
                *edited = workingCopy;
        }
        const HWND preview = GetDlgItem(dialog, kPreview);
        if (gPreviewProc && preview)
            SetWindowLongPtr(preview, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gPreviewProc));
        gPreviewProc = nullptr;
        gDiagramDialog = nullptr;
        return 0;
    }

    // Stores a typed start fret or finger number. Values out of range or equal to the stored one
    // are consumed without counting as a change.
    win::INT_PTR OnEditChange(win::HWND, int id, const char* text) override
    {
        if (!ready || filling || !edited)
            return 0;
        // Empty text gives 0, which is refused as a start fret but accepted as a finger number.
        const int value = std::atoi(text);
        if (id == kStartFret)
        {
            if (value < 1 || value > 32 || value == edited->firstFret)
                return 1;
            edited->firstFret = static_cast<std::uint8_t>(value);
            Changed(true);
            return 1;
        }
        for (int s = 0; s < kMaxChordStrings; ++s)
            if (id == kFingers[s])
            {
                if (value < 0 || value > 4 || value == edited->fingers[s])
                    return 1;
                edited->fingers[s] = static_cast<std::uint8_t>(value);
                // The preview needs repainting only when the chord set displays finger numbers.
                Changed(gChordSetHeader.showFingering != 0);
                return 1;
            }
        return 0;
    }

    // Follows the selection in either list. While editing, only the name and the Paste source
    // change; otherwise the chosen chord also becomes the one shown and held for editing.
    win::INT_PTR OnListSelChange(win::HWND, int id, int index, const char*) override
    {
        if (index < 0)
            return 1;
        if (id == kRootList)
            browsedRoot = std::min(index, kChordRoots - 1);
        else if (id == kTypeList && index < static_cast<int>(typeIds.size()))
            browsedType = typeIds[static_cast<std::size_t>(index)];
        else
            return 0;
        ShowName();
        browsedDiagram = FindCellDiagram(browsedRoot, browsedType);
        if (!editing)
        {
            StartEditing();
            Refresh();
        }
        UpdateButtons();
        return 1;
    }

    win::INT_PTR OnButton(win::HWND, int id) override
    {
        switch (id)
        {
        case IDC_EDIT_CHORD_DIAGRAMS_EDIT:
            StartEditing();
            editing = 1;
            Refresh();
            break;
        case IDC_EDIT_CHORD_DIAGRAMS_PASTE:
            if (edited && browsedDiagram)
            {
                // The copy replaces the whole record, so the fields that tie the diagram to its
                // own chord, and its earlier changed flag, are put back afterwards.
                const std::uint8_t mark = workingCopy.barreCount & kDiagramChanged;
                *edited = *browsedDiagram;
                edited->chordType = workingCopy.chordType;
                edited->rootSemitone = workingCopy.rootSemitone;
                edited->barreCount = static_cast<std::uint8_t>((edited->barreCount & kBarreCountMask) | mark);
                if (edited->firstFret == 0)
                    edited->firstFret = 1;
                Refresh();
                Changed(false);
            }
            break;
        case IDC_EDIT_CHORD_DIAGRAMS_CLEAR:
            if (edited)
            {
                // The chord's type and root survive clearing, so the empty diagram still belongs
                // to the same cell.
                const ChordDiagram key = *edited;
                *edited = ChordDiagram{};
                edited->chordType = key.chordType;
                edited->rootSemitone = key.rootSemitone;
                // A zeroed fret would mean an open string, so each string is set to unplayed
                // explicitly. The zeroed firstFret becomes 1 when Refresh calls ShowFields.
                std::fill(std::begin(edited->frets), std::end(edited->frets), kUnplayedString);
                edited->barreCount = kDiagramChanged;
                Refresh();
                Changed(false);
            }
            break;
        case IDC_EDIT_CHORD_DIAGRAMS_CANCEL:
            if (edited)
                *edited = workingCopy;
            // The diagram stays on show after Cancel or Save, but with editing off the next list
            // selection replaces it.
            editing = 0;
            changes = 0;
            Refresh();
            break;
        case IDC_EDIT_CHORD_DIAGRAMS_SAVE:
            if (edited && Differs())
                Commit();
            editing = 0;
            changes = 0;
            break;
        case IDC_EDIT_CHORD_DIAGRAMS_PLAY:
            if (gChordEditor.playVolume != 0 && edited)
            {
                // The global current diagram is pointed at the edited one just for this call and
                // then restored, so that other users of it are not left with the dialog's choice.
                ChordDiagram* previous = gCurrentChordDiagram;
                gCurrentChordDiagram = edited;
                PlayChordNow(view, &chord, 0);
                gCurrentChordDiagram = previous;
            }
            break;
        default:
            return 0;
        }
        UpdateButtons();
        return 1;
    }

    win::INT_PTR OnStaticClick(win::HWND, int id) override
    {
        if (id == kPreview)
            ClickOnDiagram(1);
        return 1;
    }
    // Receives the right button as well: PreviewProc sends it with notification code 1, which is
    // STN_DBLCLK, and so it sets the last string of a barre.
    win::INT_PTR OnStaticDblClick(win::HWND, int id) override
    {
        if (id == kPreview)
            ClickOnDiagram(2);
        return 1;
    }

    // Closes at once with result 2 if nothing differs from the snapshot. Otherwise Yes commits and
    // returns 1, No restores the snapshot and returns 2, and Cancel leaves the dialog open with
    // the edits in place.
    win::INT_PTR OnOK() override
    {
        if (!edited || !Differs())
        {
            EndDialog(dialog, 2);
            return 1;
        }
        char text[256];
        Question(text, sizeof text);
        const int answer = User().Message(text, User().Translate(kCaption), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return 1;
        if (answer == IDYES)
        {
            Commit();
            EndDialog(dialog, 1);
        }
        else
        {
            *edited = workingCopy;
            EndDialog(dialog, 2);
        }
        return 1;
    }

    // The choice of sharps or flats only respells the chord symbol; the diagram itself is not
    // changed.
    win::INT_PTR OnCheck(win::HWND, int id, int) override
    {
        if (id != kAlternate)
            return 0;
        Spell();
        Redraw();
        return 1;
    }

    win::INT_PTR OnDrawItem(win::HWND, int id, const win::DRAWITEMSTRUCT* item) override
    {
        // The unsigned comparison also turns away item -1, which Windows passes for an empty list
        // box, before it can index the labels.
        if (id != kRootList || !item || item->itemID >= static_cast<UINT>(kChordRoots))
            return DialogObject::OnDrawItem(nullptr, id, item);
        DrawChordNameListItem(item, kChordRowLabels[item->itemID]);
        return 1;
    }

    win::INT_PTR OnHelp(const win::HELPINFO*) override
    {
        User().Message(User().Translate(kChordDiagramsHelp), User().Translate(kCaption), MB_OK | MB_ICONINFORMATION);
        return 1;
    }

    // Draws the preview into the static.
    void DrawPreview(HWND preview)
    {
        if (!edited || !view)
            return;
        ChordDiagram* previous = gCurrentChordDiagram;
        gCurrentChordDiagram = edited;
        DrawChordPreview(&chord, view, preview, CurrentColors().Colour(kInkColour));
        gCurrentChordDiagram = previous;
    }

    // Turns the stored point into a diagram edit. A click between cells or outside the grid is
    // ignored and does not count as a change.
    void ClickOnDiagram(int mode)
    {
        if (!edited)
            return;
        int string = 0;
        int row = 0;
        if (!HitChordGridCell(gChordGridPoints, gChordStringSpacing, gChordFretSpacing, gChordSetHeader.stringCount,
                              gChordSetHeader.fretCount, gPreviewPoint, &string, &row))
            return;
        const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        ClickOnDiagramCell(edited, gChordSetHeader.stringCount, string, row, mode, control);
        // The click may have raised a start fret of 0 to 1, so the fields are refilled as well.
        ShowFields();
        Changed(true);
    }

  private:
    // Compares the diagram with its snapshot byte by byte, changed flag included. edited must not
    // be null; callers test it first.
    bool Differs() const { return std::memcmp(edited, &workingCopy, sizeof workingCopy) != 0; }

    // Names the chord being edited, as last spelled by Spell, which may differ from the one
    // selected in the lists.
    void Question(char* text, std::size_t size)
    {
        char name[64];
        chord.BuildChordName(view, name, sizeof name, 0);
        std::snprintf(text, size, User().Translate(kKeepQuestion), name);
    }

    // The browsed selection becomes the edited diagram.
    void StartEditing()
    {
        // edited points at the diagram itself, not at a copy. It is null when the cell has no
        // diagram, and the snapshot then keeps its old contents, so code must test edited before
        // using either.
        edited = browsedDiagram;
        if (edited)
            workingCopy = *edited;
        editedRoot = browsedRoot;
        editedType = browsedType;
        Spell();
    }

    // Rebuilds the chord symbol from the edited root and type. It must run whenever these or the
    // check box change, as the preview, playback and the question all use chord.
    void Spell()
    {
        const bool flats = IsDlgButtonChecked(dialog, kAlternate) == BST_CHECKED;
        const int root = editedRoot < 0 ? 0 : editedRoot % kChordRoots;
        const char* label = (flats ? kFlatSpelling : kSharpSpelling)[root];
        BuildCellChordSymbol(label, editedType, &chord);
    }

    void ShowName()
    {
        char text[64];
        // Without a chord type table, or with an index outside it, the label shows the root alone.
        const char* type = gChordTypes && browsedType >= 0 && browsedType < gChordSetHeader.typeCount
                               ? gChordTypes[browsedType].name
                               : "";
        std::snprintf(text, sizeof text, "%s %s", kChordRowLabels[browsedRoot], type);
        SetDlgItemText(dialog, kNameLabel, text);
    }

    void ShowFields()
    {
        if (!edited)
            return;
        // Setting an edit control's text sends its change notification at once; filling makes
        // OnEditChange ignore it instead of treating it as typing.
        filling = true;
        if (edited->firstFret == 0)
            edited->firstFret = 1;
        SetDlgItemInt(dialog, kStartFret, edited->firstFret, FALSE);
        for (int s = 0; s < kMaxChordStrings; ++s)
            SetDlgItemInt(dialog, kFingers[s], edited->fingers[s], FALSE);
        filling = false;
    }

    void Refresh()
    {
        ShowFields();
        Redraw();
    }

    void Redraw()
    {
        if (const HWND preview = GetDlgItem(dialog, kPreview))
        {
            InvalidateRect(preview, nullptr, TRUE);
            // Paints immediately rather than waiting for the message queue to run empty.
            UpdateWindow(preview);
        }
    }

    // Records an edit and enables Save and Cancel. Callers pass false when the preview is already
    // up to date or does not show the changed value.
    void Changed(bool redraw)
    {
        if (redraw)
            Redraw();
        ++changes;
        UpdateButtons();
    }

    // Makes the edits permanent. The undo entry needs the old snapshot, so it is pushed before
    // that is replaced; the changed flag is set before the new snapshot is taken, so Differs is
    // false afterwards.
    void Commit()
    {
        PushChordUndo(&workingCopy, editedRoot);
        edited->barreCount |= kDiagramChanged;
        RepaintChordCell(editedRoot, editedType);
        workingCopy = *edited;
        gChordEditor.setChanged = 1;
    }

    void Enable(int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

    // Edit is offered only when no edit is under way, and Paste only while editing with a
    // different cell selected, since pasting a diagram onto itself would do nothing.
    void UpdateButtons()
    {
        const bool changed = changes > 0;
        Enable(IDC_EDIT_CHORD_DIAGRAMS_SAVE, changed);
        Enable(IDC_EDIT_CHORD_DIAGRAMS_CANCEL, changed);
        Enable(IDC_EDIT_CHORD_DIAGRAMS_CLEAR, changed || editing);
        Enable(IDC_EDIT_CHORD_DIAGRAMS_EDIT, !changed && !editing);
        Enable(IDC_EDIT_CHORD_DIAGRAMS_PASTE,
               editing && (browsedRoot != editedRoot || browsedType != editedType));
    }

    static LRESULT PreviewProc(HWND preview, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg)
        {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            gPreviewPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Passes the press on as a static control's notification: code 0 (STN_CLICKED) for the
            // left button, 1 (STN_DBLCLK) for the right.
            SendMessage(GetParent(preview), WM_COMMAND,
                        static_cast<WPARAM>(MAKELONG(static_cast<WORD>(kPreview), msg == WM_LBUTTONDOWN ? 0 : 1)),
                        reinterpret_cast<LPARAM>(preview));
            return 0;
        // Swallowed so that the static's own handling cannot send further click notifications. The
        // second press of a fast double click is dropped here as well.
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
            return 0;
        case WM_PAINT:
        {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint mark the window as painted, without which Windows would keep
            // sending WM_PAINT. The drawing follows separately and is given the window, not this
            // paint context.
            BeginPaint(preview, &ps);
            EndPaint(preview, &ps);
            if (gDiagramDialog)
                gDiagramDialog->DrawPreview(preview);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reports the background as erased, so Windows does not clear it before the diagram is
            // drawn.
            return 1;
        default:
            return CallWindowProc(gPreviewProc, preview, msg, wParam, lParam);
        }
    }

    int browsedRoot = 0;
    int browsedType = 0;
    ChordDiagram* browsedDiagram = nullptr;
    // The diagram being changed in place, or null when the cell has none.
    ChordDiagram* edited = nullptr;
    // Despite its name, this holds the state before the edits: Cancel copies it back, and Commit
    // hands it to undo and then renews it.
    ChordDiagram workingCopy{};
    int editedRoot = 0;
    int editedType = 0;
    int editing = 0;
    // Counts edits since editing began or last ended; only whether it is above zero matters.
    // Undoing an edit by hand does not lower it, so Save still compares the contents.
    int changes = 0;
    int ready = 0;
    bool filling = false;
    ChordSymbolObject chord;
    // Maps each row of the type list to its index in gChordTypes.
    std::vector<int> typeIds;
};

} // namespace

// Opens the dialog for one cell of the chord table and returns the value given to EndDialog. With
// no diagrams loaded or a column out of range it returns 2 without opening anything, the same
// result as closing with no edits to keep.
int RunEditChordDiagrams(ScoreView* view, HWND owner, int row, int column)
{
    if (!gChordDiagrams || column < 0 || column >= gChordSetHeader.typeCount)
        return 2;
    EditChordDiagramsDialog object(view, row, column);
    return static_cast<int>(object.RunDialog(owner));
}
