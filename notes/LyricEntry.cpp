/*
 * Lets lyric syllables be typed, pasted or changed in place on the score, one chord after another.
 * A click or a grip starts LyricEntryLoop, which has LyricEntryAt make a lyric, run a small dialog
 * at the note and then attach or delete the lyric, while NextLyricTarget finds the next chord. The
 * dialog's result code decides whether the run goes on. The edited object, text buffer, paste
 * cursor and keyboard layout are globals shared by the dialog, the edit's message handler and the
 * loop, so runs cannot overlap. After a clicked run the measures are widened, and systems split,
 * to fit the syllables.
 */
#include "notes/LyricEntry.h"
#include "notes/LyricLines.h"

#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/PageQueries.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UserServices.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricObject.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/DocumentFonts.h"
#include "render/NoteSpacing.h"
#include "render/StaffMetrics.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "render/TextDrawingOperations.h"
#include "resources/resource.h"
#include "shell/CharacterSets.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "text/FontDialogs.h"
#include "text/InPlaceEdit.h"
#include "view/CurrentPage.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewDialogs.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// The keyboard layout in use before a lyric editor switched it, or 0 when there is nothing to put
// back. It stays set from one syllable to the next, so the layout is switched once for a run and
// not for each note.
std::uint32_t gInPlacePreviousLayout = 0;
// The clipboard text being spread over the notes, owned here and allocated with malloc because
// EndLyricPaste frees it. The cursor points into this same buffer at the next unread character; a
// null cursor means that no paste is running.
char* gLyricPasteText = nullptr;
char* gLyricPasteCursor = nullptr;

namespace
{
constexpr int kEdit = IDC_IN_PLACE_EDIT_EDIT1228;
constexpr int kHelpId = 816;
constexpr int kLyricString = 96;
constexpr std::uint8_t kLyricEntryToolFlags = 6;
constexpr char kToolLetters[] = {29, 0};
constexpr std::uint8_t kLyricEntryUndoEdit = 1;
constexpr std::uint8_t kUndoEntry = 2;
constexpr std::uint8_t kUndoTextEdit = 6;
// Size of the zeroed text block a new lyric starts with, before anything has been typed.
constexpr std::uint16_t kEmptyTextBytes = 8;
// Typed by LyricEditProc for Tab and Space: the editor advances on it.
constexpr char kAdvanceMark = 127;
// How many measures past the current one the advance looks.
constexpr int kAdvanceMeasures = 2;

bool LyricEntryKeyDown(int key)
{
    // The high bit of GetKeyState tells that the key is down; the low bit is only the toggle state
    // and must not count.
    return (win::GetKeyState(key) & 0x8000) != 0;
}

// lyricFontChoice: the document's second text-font record.
FontChoice& LyricFontChoice(ScoreDocument* document)
{
    return document->textFonts[1];
}

// The type is checked before the cast because the global can hold other kinds of text object;
// callers take null as "no lyric is being edited".
LyricObject* EditedLyric()
{
    TextBearingObject* edited = gEditedTextObject;
    return edited && edited->typeId == ObjectType::Lyric ? static_cast<LyricObject*>(edited) : nullptr;
}

// Delete gets the address of a local pointer, so whatever it writes there does not reach the
// global. The global is cleared here in any case, or later calls of EditedLyric would read a
// deleted object.
void DeleteEditedLyric(ScoreView* view)
{
    if (LyricObject* lyric = EditedLyric())
    {
        ScoreObject* object = lyric;
        lyric->Delete(view, &object, 0);
    }
    gEditedTextObject = nullptr;
}

// lyricFontChoice follows the font the syllable now has.
void TakeLyricFont(ScoreDocument* document, LyricObject* lyric)
{
    FontChoice choice{};
    const int table = (lyric->flags & TextBearingObject::kWinFont) ? kWinFontTable : kQuickFontTable;
    if (FillFontChoice(document, table, lyric->fontSlot, 0, &choice))
        LyricFontChoice(document) = choice;
}

// Does nothing when no layout is saved, and clears the saved one after use, so it can be called on
// several ending paths in a row without switching the keyboard twice.
void PutLayoutBack()
{
    if (!gInPlacePreviousLayout)
        return;
    SetInputLocale(gInPlacePreviousLayout);
    gInPlacePreviousLayout = 0;
}

// Refreshes the shared buffer from the edit control. Without a control the result is an empty
// string, and the last byte is forced to zero so that the string functions used on the buffer
// always find an end.
void ReadEditText()
{
    gInPlaceEditText[0] = '\0';
    if (gInPlaceEdit)
        win::GetWindowText(gInPlaceEdit, gInPlaceEditText, static_cast<int>(kInPlaceEditTextSize));
    gInPlaceEditText[kInPlaceEditTextSize - 1] = '\0';
}

// Closes the gap in place; the extra byte in the length moves the terminating zero along. The
// caller must keep at + count within the string.
void RemoveAt(char* text, std::size_t at, std::size_t count)
{
    std::memmove(text + at, text + at + count, std::strlen(text + at + count) + 1);
}

// Packs the text in place: the write position never gets ahead of the read position, so no second
// buffer is needed.
void RemoveEveryMark(char* text)
{
    char* out = text;
    for (const char* c = text; *c; ++c)
        if (*c != kAdvanceMark)
            *out++ = *c;
    *out = '\0';
}

// Ends the dialog with a LyricResult that RunViewDialog hands back to LyricEntryAt. EndDialog only
// marks the dialog for closing, so the code after a call still runs and must return by itself.
void EndEditor(win::HWND dialog, int result)
{
    gInPlaceEditing = 0;
    win::EndDialog(dialog, result);
    User().BlankStatus(0);
}

// The opening of a normal (not pasted) editor.
void OpenLyricEditor(win::HWND dialog, ScoreView* view, LyricObject* lyric)
{
    // The layout is switched only when none is saved yet. On the second and later syllables of a
    // run the saved value is still the user's own layout, and switching again would overwrite it
    // with the lyric one.
    if (!gInPlacePreviousLayout)
        gInPlacePreviousLayout =
            SelectKeyboardForCharset(LyricFontChoice(view->document).logfont.lfCharSet, lyric->language);
    InitInPlaceEditor(dialog, view, kLyricObjectType);
    HideHelpButtonIfNoHelp(dialog, nullptr);
}

// WM_INITDIALOG; true when the dialog ended at once (a pasted syllable).
bool InitLyricEditor(win::HWND dialog, ScoreView* view, LyricObject* lyric)
{
    ApplyFlatButtons(dialog);
    gInPlaceEditing = 1;
    gInPlaceEdit = win::GetDlgItem(dialog, kEdit);
    // LyricEntryAt empties the buffer before it runs the dialog, so text found here belongs to a
    // syllable that exists already, and the paste is given up rather than put over it. With an
    // empty buffer the next pasted word is taken and the dialog ends before the user can type;
    // LyricEntryAt then reads the word from the buffer.
    if (gLyricPasteCursor)
    {
        if (gInPlaceEditText[0])
            EndLyricPaste();
        else if (NextPasteSyllable() > 0)
        {
            ApplyChosenFontToObject(view->document, gInPlaceEdit);
            LyricFontChoice(view->document).logfont.lfCharSet = gInputCharset;
            EndEditor(dialog, LyricResult::Advance);
            return true;
        }
        else
        {
            PutLayoutBack();
            EndEditor(dialog, LyricResult::Drop);
            return true;
        }
    }
    OpenLyricEditor(dialog, view, lyric);
    return false;
}

// The marks and trailing blanks go before the blank test, so an edit holding nothing else counts
// as empty and drops the syllable. The font is taken over first, while the edit control still
// exists.
void OnOk(win::HWND dialog, ScoreView* view, LyricObject* lyric)
{
    ScoreDocument* document = view->document;
    SetDocumentModified(document);
    ReadEditText();
    RemoveEveryMark(gInPlaceEditText);
    gInPlaceEditing = 0;
    TrimRight(gInPlaceEditText);
    ApplyChosenFontToObject(document, gInPlaceEdit);
    TakeLyricFont(document, lyric);
    if (!IsNonBlankText(gInPlaceEditText))
    {
        PutLayoutBack();
        EndEditor(dialog, LyricResult::Drop);
        return;
    }
    lyric->SetText(document, gInPlaceEditText);
    // With charset 0 (ANSI) OK keeps the syllable and ends the run, since ServeChord stops on
    // Keep. With another charset OK works like Tab: the run goes on, and the keyboard layout
    // therefore stays switched.
    if (gInputCharset == 0)
    {
        PutLayoutBack();
        EndEditor(dialog, LyricResult::Keep);
    }
    else
        EndEditor(dialog, LyricResult::Advance);
}

void OnCancel(win::HWND dialog)
{
    gInPlaceEditing = 0;
    PutLayoutBack();
    EndEditor(dialog, LyricResult::Drop);
    std::strcpy(gInPlaceEditText, "x");
}

// Runs on each change of the edit and looks for the advance mark that LyricEditProc posts as a
// character. Without a mark, and with no paste running, it only fits the edit's size to the text.
void OnUpdate(win::HWND dialog, ScoreView* view, LyricObject* lyric)
{
    ScoreDocument* document = view->document;
    ReadEditText();
    std::size_t lead = 0;
    while (gInPlaceEditText[lead] == kAdvanceMark)
        ++lead;
    // Tab on an empty editor: nothing to keep, and the run goes on.
    const bool onlyMarks = lead > 0 && !gInPlaceEditText[lead] && !gLyricPasteCursor;
    RemoveAt(gInPlaceEditText, 0, lead);
    // The buffer is empty by now, so LyricEntryAt deletes the lyric it made for this note but
    // still returns Advance: Tab on an empty editor skips a note.
    if (onlyMarks)
    {
        gInPlaceEditing = 0;
        EndEditor(dialog, LyricResult::Advance);
        return;
    }
    ApplyChosenFontToObject(document, gInPlaceEdit);
    TakeLyricFont(document, lyric);
    // Reached for the first word of a paste that has more words to come. When the paste was a
    // single word, NextPasteSyllable has already ended it, and the word goes through the mark
    // handling below like typed text.
    if (gLyricPasteCursor)
    {
        gInPlaceEditing = 0;
        RemoveEveryMark(gInPlaceEditText);
        if (IsNonBlankText(gInPlaceEditText))
        {
            lyric->SetText(document, gInPlaceEditText);
            EndEditor(dialog, LyricResult::Advance);
        }
        else
        {
            PutLayoutBack();
            EndEditor(dialog, LyricResult::PastedBlank);
        }
        return;
    }
    // The mark is cut out wherever the caret stood, together with one blank right before it. With
    // "la" and Tab, at is 2 and count 1; with "la " and Tab, at goes from 3 to 2 and count becomes
    // 2. Both leave "la".
    if (char* mark = std::strchr(gInPlaceEditText, kAdvanceMark))
    {
        std::size_t at = static_cast<std::size_t>(mark - gInPlaceEditText);
        std::size_t count = 1;
        if (at > 0 && static_cast<unsigned char>(gInPlaceEditText[at - 1]) <= ' ')
        {
            --at;
            ++count;
        }
        RemoveAt(gInPlaceEditText, at, count);
        gInPlaceEditing = 0;
        if (IsNonBlankText(gInPlaceEditText))
            lyric->SetText(document, gInPlaceEditText);
        EndEditor(dialog, LyricResult::Advance);
        return;
    }
    FitInPlaceEditToText(view, dialog);
}

// The edit is full: what it holds is the syllable, and the run goes on.
void OnFull(win::HWND dialog, ScoreView* view, LyricObject* lyric)
{
    ReadEditText();
    RemoveEveryMark(gInPlaceEditText);
    gInPlaceEditing = 0;
    if (IsNonBlankText(gInPlaceEditText))
        lyric->SetText(view->document, gInPlaceEditText);
    EndEditor(dialog, LyricResult::Advance);
}

// Sets the location again from its own system, staff and measure numbers before a note is served.
void LocateOnCurrent(ScoreView* view)
{
    SetViewLocationInSystem(view, view->location.system, view->location.staffIndex,
                            view->location.measureIndex);
}

// One syllable and the repaint of its line; true when the run ends.
bool ServeChord(ScoreView* view, ScoreObject* note)
{
    LocateOnCurrent(view);
    const int result = LyricEntryAt(view, note);
    // LyricEntryAt clears the edited object when it deletes the lyric, so the line is repainted
    // only when a syllable is left. Keep and Drop end the run; Advance and PastedBlank go on to
    // the next chord.
    if (LyricObject* lyric = EditedLyric())
        InvalidateLyricLine(view, lyric->Line());
    return result == LyricResult::Keep || result == LyricResult::Drop;
}

// Opening the clipboard brings in what the desktop holds.
bool ClipboardHasText(win::HWND window)
{
    if (!win::OpenClipboard(window))
        return false;
    // Windows offers CF_TEXT also when only Unicode text was copied, so this one format is enough
    // to ask for. The clipboard is closed again on this path, before the text itself is fetched.
    const bool text = win::IsClipboardFormatAvailable(win::CF_TEXT) != 0;
    win::CloseClipboard();
    return text;
}

// Leaves nothing of a run behind: the paste and the keyboard switch.
void EndRun(std::uint32_t layout)
{
    // The saved layout is cleared before the one noted at the start of the run is restored, so a
    // later PutLayoutBack finds nothing to do.
    EndLyricPaste();
    gInPlacePreviousLayout = 0;
    RestoreKeyboardLayout(layout);
}

// The first chord from the object on whose lowest free note a syllable
// can go.
ScoreObject* FirstTargetFrom(ScoreObject* chord, ScoreView* view, StaffMeasure* staffMeasure)
{
    for (; IsNoteOrRest(chord); chord = NextAfterChord(chord))
        if (ScoreObject* target = LyricTargetFrom(chord, view, staffMeasure))
            return target;
    return nullptr;
}
} // namespace

// Frees the buffer and clears both pointers together, since the cursor points into the freed text.
// It does no harm when no paste is running.
void EndLyricPaste()
{
    std::free(gLyricPasteText);
    gLyricPasteText = nullptr;
    gLyricPasteCursor = nullptr;
}

// Copies the next word of the paste into the edit buffer and returns its length, 0 when there is
// none. From "la  li" the first call copies "la", returns 2 and leaves the cursor on "li"; the
// second copies "li", meets the end, frees the paste and still returns 2. After the last word the
// cursor is therefore null already, and the note that follows gets a normal editor.
int NextPasteSyllable()
{
    if (!gLyricPasteText || !gLyricPasteCursor)
        return 0;
    if (!*gLyricPasteCursor)
    {
        EndLyricPaste();
        return 0;
    }
    if (!gEditedTextObject)
        return 0;
    // Bytes 1 to 32 separate words. Zero is left out so that the skipping loops stop at the end of
    // the text, and the cast keeps bytes above 127 as letters where char is signed.
    auto separator = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 1 && byte <= ' ';
    };
    while (separator(*gLyricPasteCursor))
        ++gLyricPasteCursor;
    std::size_t n = 0;
    // Stops one byte short of the buffer size to leave room for the terminating zero; the rest of
    // a longer word stays under the cursor for the next call.
    while (n < kInPlaceEditTextSize - 1 && static_cast<unsigned char>(gLyricPasteCursor[n]) > ' ')
    {
        gInPlaceEditText[n] = gLyricPasteCursor[n];
        ++n;
    }
    gInPlaceEditText[n] = '\0';
    gLyricPasteCursor += n;
    // A separator is used up; a word longer than the buffer goes on in the
    // next syllable.
    if (separator(*gLyricPasteCursor))
        ++gLyricPasteCursor;
    while (separator(*gLyricPasteCursor))
        ++gLyricPasteCursor;
    if (!*gLyricPasteCursor)
        EndLyricPaste();
    return static_cast<int>(n);
}

// Handles the keys and the paste of the edit control; 0 means that the message was dealt with
// here, 1 that it was left alone.
int LyricEditProc(win::HWND edit, win::UINT message, win::WPARAM wParam, win::LPARAM)
{
    switch (message)
    {
    case win::WM_KEYDOWN:
        // Tab and Space are turned into the advance mark, posted as a character so that the edit
        // changes and OnUpdate sees it. Ctrl+Space is let through, which leaves a way to type a
        // blank inside a syllable.
        if (wParam == win::VK_TAB ||
            (wParam == win::VK_SPACE && !LyricEntryKeyDown(win::VK_CONTROL)))
        {
            win::PostMessage(edit, win::WM_CHAR, static_cast<win::WPARAM>(kAdvanceMark), 0);
            return 0;
        }
        return 1;
    case win::WM_PASTE:
    {
        // A second paste is refused while one is running, as its text would replace words that
        // still wait for their notes.
        if (gLyricPasteCursor || !ClipboardHasText(edit))
            return 0;
        std::uint32_t locale = gInputLanguage;
        const std::string text = GetClipboardTextForLocale(User().Frame() ? User().Frame() : edit, &locale);
        if (text.empty())
            return 0;
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (!copy)
            return 0;
        std::memcpy(copy, text.c_str(), text.size() + 1);
        // Any earlier buffer is freed first, then both pointers take the new copy, with the cursor
        // at its start.
        EndLyricPaste();
        gLyricPasteText = gLyricPasteCursor = copy;
        // Only blanks: nothing is pasted.
        if (NextPasteSyllable() == 0)
            return 0;
        // The first word goes into this editor as if typed, and the posted mark then moves the run
        // on. The words after it are taken by InitLyricEditor, one for each further note.
        win::SendMessage(edit, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>(gInPlaceEditText));
        win::PostMessage(edit, win::WM_CHAR, static_cast<win::WPARAM>(kAdvanceMark), 0);
        return 0;
    }
    default:
        return 1;
    }
}

win::INT_PTR InPlaceLyricDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    LyricObject* lyric = EditedLyric();
    // Checked on every message, because the lyric can be gone while the dialog still receives
    // some. A dialog without its lyric ends with Drop, which stops the run.
    if (!lyric || !view || !view->document)
    {
        std::strcpy(gInPlaceEditText, "x");
        gInPlaceEditing = 0;
        win::EndDialog(dialog, LyricResult::Drop);
        return msg == win::WM_INITDIALOG ? 0 : 1;
    }
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, kHelpId, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        InitLyricEditor(dialog, view, lyric);
        // Returning 0 from WM_INITDIALOG keeps Windows from giving the default control the focus
        // by itself.
        return 0;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        if (id == kEdit && code == win::EN_UPDATE)
            OnUpdate(dialog, view, lyric);
        else if (id == kEdit && code == win::EN_MAXTEXT)
            OnFull(dialog, view, lyric);
        else if (id == win::IDOK)
            OnOk(dialog, view, lyric);
        else if (id == win::IDCANCEL)
            OnCancel(dialog);
        else
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}

// Makes a lyric, lets the user fill it at the note and attaches it to the lowest note of the
// chord. The lyric belongs to no note until InsertUniqueMark succeeds, so each failing path before
// that must delete it through DeleteEditedLyric. Returns 0 when no syllable could be started or
// attached, else a LyricResult for ServeChord.
int LyricEntryAt(ScoreView* view, ScoreObject* note)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    ScorePage* page = view->location.page;
    // Outside file reading and writing, a page with a negative index takes no syllables, and the
    // run ends.
    if (!gFileIOActive && page && page->pageIndex < 0)
        return LyricResult::Drop;
    if (!note)
        note = HitTestNoteOrRest(view);
    if (!note || note->typeId != ObjectType::Note)
        return 0;

    auto* lyric = static_cast<LyricObject*>(document->CreateObject(ObjectType::Lyric));
    if (!lyric)
    {
        gEditedTextObject = nullptr;
        return 0;
    }
    lyric->flags = static_cast<std::uint16_t>((lyric->flags & ~TextBearingObject::kWinFont) |
                                              TextBearingObject::kFromStaffLine);
    lyric->fontSlot = kLyricQuickFontSlot;
    // Gives the lyric an empty string of its own from the document's pool, marked as owned. When
    // the pool has no memory the lyric goes on without one, and SetText supplies the text later.
    if (char* empty = static_cast<char*>(document->pool->Alloc(kEmptyTextBytes)))
    {
        std::memset(empty, 0, kEmptyTextBytes);
        lyric->text = empty;
        lyric->flags |= TextBearingObject::kOwnsText;
    }
    gEditedTextObject = lyric;
    // A reference to the document's record, not a copy: the dialog can change that record through
    // TakeLyricFont while this function is still running.
    const FontChoice& lyricFont = LyricFontChoice(document);
    if (lyricFont.table == kWinFontTable)
        lyric->flags |= TextBearingObject::kWinFont;
    lyric->fontSlot = lyricFont.slot;
    SetDocumentModified(document);

    // The editor's point may lie nearer another staff: the run goes on
    // from the note's staff and measure.
    const int staffIndex = view->location.staffIndex;
    const int measureIndex = view->location.measureIndex;
    ScoreObject* lowest = LastChordNote(note);
    SpaceLyricLinesForEntry(view);
    win::POINT at{};
    static_cast<TimedObject*>(lowest)->AnchorPoint(view, &at);
    {
        const auto* timed = static_cast<TimedObject*>(lowest);
        int percent = 0;
        if (const Staff* staff = StaffForCrossStaff(document, timed->crossStaff, timed->crossToAbove,
                                                    view->location.staffIndex))
            percent = staff->sizePercent;
        // The x comes from the note's anchor, but y is worked out anew from the staff the note is
        // drawn on plus the offset of the current lyric line, scaled to that staff. The syllables
        // of one line so share a height whatever the pitch of their notes.
        at.y = StaffLineY(view->location.system, timed->crossStaff, timed->crossToAbove,
                          view->location.staffIndex) +
               ScaleToStaffSize(LyricLineOffset(document, view->currentLyricLine), percent);
    }
    MoveMouseAndLocate(view, at.x, at.y);

    lyric->anchor = AnchoredPosition{};
    lyric->anchor.dx = static_cast<std::int16_t>(NoteHeadHalfWidth(document));
    lyric->SetLine(view->currentLyricLine);
    gInPlaceEditText[0] = '\0';

    // A copy, because CreateInPlaceEditFont takes a pointer it may write through, and the
    // document's font record should not change just by opening an editor.
    FontChoice editFont = lyricFont;
    if (!CreateInPlaceEditFont(view, &editFont, 0))
    {
        DeleteEditedLyric(view);
        return 0;
    }
    gTextFont = editFont;

    // The pins are off while the dialog runs. Afterwards the pushed location is popped and the
    // note's own staff and measure are set on top of it, before the pins go on again;
    // NextLyricTarget starts its search from that place.
    PushViewLocation(view);
    gSystemPinned = gMeasurePinned = 0;
    int result = static_cast<int>(RunViewDialog(view, nullptr, InPlaceLyricDlgProc, IDD_IN_PLACE_EDIT));
    PopViewLocation(view);
    SetViewLocation(view, staffIndex, measureIndex);
    gSystemPinned = gMeasurePinned = 1;
    DeleteInPlaceEditFont();
    // A dialog that could not run ends the run rather than placing a
    // syllable nobody typed.
    if (result <= 0)
        result = LyricResult::Drop;

    // A syllable is attached on Keep, and on Advance only when it has text. Advance with a blank
    // buffer is a skipped note: the lyric is deleted below, but the result is returned unchanged
    // so that the run goes on.
    if (result != LyricResult::PastedBlank && result != LyricResult::Drop &&
        (result != LyricResult::Advance || IsNonBlankText(gInPlaceEditText)))
    {
        if (!InsertUniqueMark(lowest, document, lyric))
        {
            DeleteEditedLyric(view);
            return 0;
        }
        lyric->SetText(document, gInPlaceEditText);
        win::SIZE size{};
        lyric->Extent(&size, view);
        if (view->location.slotInSystem < 0)
            view->location.slotInSystem = 1;
        if (!ScoreView::UpdateObjectGrips(view, lyric, kGripModeReplace, 1))
            return LyricResult::Drop;
        ScoreView::SetFocusObject(view, lyric);
        return result;
    }
    DeleteEditedLyric(view);
    return result;
}

// Looks first at the chords after the served one in the same measure, then in the same voice and
// staff of the following measures. Returns null when nothing is near enough, which ends the run.
ScoreObject* NextLyricTarget(ScoreView* view, ScoreObject* served, int voice)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !served)
        return nullptr;
    if (ScoreObject* target = FirstTargetFrom(NextAfterChord(served), view, view->location.staffMeasure))
        return target;
    if (!view->location.page || !view->location.system)
        return nullptr;
    const int staff = view->location.staffIndex;
    const int current = view->location.measureIndex;
    // From measure 5 this tries 6 and 7, or fewer at the end of the score. A measure where the
    // voice is empty, or has no free note, is passed over, but a missing staff measure stops the
    // search.
    for (int measure = current + 1; measure <= current + kAdvanceMeasures && measure <= document->measureCount;
         ++measure)
    {
        StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
        if (!cell)
            return nullptr;
        ScoreObject* first = cell->FirstInVoice(voice);
        if (!first)
            continue;
        ScoreObject* target = FirstTargetFrom(first, view, cell);
        if (!target)
            continue;
        ScorePage* before = view->location.page;
        // The location moves only once a target is found. The system pin is lifted for the move,
        // since the next measure may lie in another system, and is then put back to what it was.
        // Outside the scroll view a change of page is shown as well.
        const std::uint8_t pinned = gSystemPinned;
        gSystemPinned = 0;
        SetViewLocation(view, staff, measure);
        gSystemPinned = pinned;
        if (!view->scrollView && view->location.page && view->location.page != before)
            ScoreView::SetCurrentPage(view, view->location.page);
        return target;
    }
    return nullptr;
}

// Runs the entry from the start note until a syllable ends it or no target is left. When a lyric
// is already being edited, that one is opened first and the run then goes on from its note; else
// the start note gets a new lyric. Returns 1 only when an existing syllable was edited and kept
// with OK.
int LyricEntryLoop(ScoreView* view, ScoreObject* startNote, int voice)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    if (LyricObject* lyric = EditedLyric())
    {
        // EditTextInPlace works for any text object, so the lyric dialog, the font record and the
        // alignment setting have to be in place before the call.
        gLyricInPlaceEditor = {InPlaceLyricDlgProc, &LyricFontChoice(document), IsLyricAlignmentOn(view)};
        const int result = EditTextInPlace(lyric, view);
        if (result == LyricResult::Keep)
            return 1;
        // Only a syllable the user emptied goes; a cancel or a font that
        // could not be made leaves it as it was.
        if (result == LyricResult::PastedBlank || !IsNonBlankText(lyric->text))
        {
            DeleteEditedLyric(view);
            ScoreView::EndChangeAndUnfocus(view, kLyricEntryUndoEdit, ObjectType::Lyric,
                                           kUndoEntry);
            MarkViewsGripsStale(document);
            return 0;
        }
        if (result == LyricResult::Drop || !startNote)
            return 0;
    }
    else
    {
        if (ServeChord(view, startNote))
            return 0;
    }
    ScoreObject* served = startNote;
    while (ScoreObject* target = NextLyricTarget(view, served, voice))
    {
        if (ServeChord(view, target))
            return 0;
        served = target;
    }
    return 0;
}

namespace
{

constexpr int kSpacingRounds = 6;
constexpr int kMostSplits = 8;

// The chord of the clicked measure nearest the pointer across, for a click
// beside the heads (under them, where the syllable goes); null when the
// measure has none.
ScoreObject* ChordNearestPointer(ScoreView* view)
{
    SetViewLocationAtMouse(view);
    // Between two staves the syllables are the upper staff's.
    ScoreSystem* system = view->location.system;
    const int staff = view->location.staffIndex;
    // Only a pointer more than a staff height above the located staff's offset counts as between
    // staves. Hidden staves are passed over, and when all the staves above are hidden the location
    // stays as it was.
    if (system && system->staffOffsets && staff > 1 &&
        view->insertionPoint.y < system->y + system->staffOffsets[staff] - kStaffHeight)
        for (int above = staff - 1; above >= 1; --above)
            if (!system->IsStaffHidden(above))
            {
                SetViewLocation(view, above, view->location.measureIndex);
                break;
            }
    StaffMeasure* cell = view->location.staffMeasure;
    if (!cell)
        return nullptr;
    ScoreObject* nearest = nullptr;
    int best = 0;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        for (ScoreObject* chord = cell->FirstInVoice(voice); IsNoteOrRest(chord);
             chord = NextAfterChord(LastChordNote(chord)))
        {
            win::POINT at{};
            if (!NotePosition(chord, view, &at))
                continue;
            const int distance = std::abs(at.x - view->insertionPoint.x);
            // The strict comparison lets the first chord found win a tie, so of two chords at the
            // same distance the one in the lower numbered voice is taken.
            if (!nearest || distance < best)
            {
                nearest = chord;
                best = distance;
            }
        }
    return nearest;
}

// Also handed to LyricRoomPercent as a callback, so its signature has to fit there. The point
// starts at zero, and the result of NotePosition is not looked at.
int ShownChordX(ScoreView* view, ScoreObject* chord)
{
    win::POINT at{};
    NotePosition(chord, view, &at);
    return at.x;
}

// The drawn rectangle of a text-bearing mark.
win::RECT DrawnRect(ScoreView* view, TextBearingObject* object)
{
    // The rectangle starts empty. A mark whose drawing leaves it so has right <= left, and
    // DynamicRoomPercent passes over it.
    win::RECT r{};
    object->DrawWithBounds(view, &r);
    return r;
}

// How much wider, in percent, the measure must be shown for no syllable to
// run over a dynamic standing under the staff at its height on another
// beat; 100 when none does. A dynamic moves with the chord of its beat, so
// only those on a chord's beat, or put on one of its notes, are weighed.
int DynamicRoomPercent(ScoreView* view, StaffMeasure* cell)
{
    // A chord's tick with its shown x, for finding where the beat of a dynamic stands.
    struct Beat
    {
        int tick;
        int x;
    };
    std::vector<Beat> beats;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        for (ScoreObject* chord = cell->FirstInVoice(voice); IsNoteOrRest(chord);
             chord = NextAfterChord(LastChordNote(chord)))
            beats.push_back({static_cast<TimedObject*>(chord)->tick, ShownChordX(view, chord)});
    const auto beatX = [&](int tick, int* x)
    {
        for (const Beat& b : beats)
            if (b.tick == tick)
            {
                *x = b.x;
                return true;
            }
        return false;
    };
    // A dynamic's drawn rectangle and the x of the chord it moves with, which is not the left edge
    // of the rectangle.
    struct Mark
    {
        win::RECT rect;
        int x;
    };
    std::vector<Mark> dynamics;
    const auto take = [&](ScoreObject* o)
    {
        for (; o; o = o->next)
        {
            int x = 0;
            if (o->typeId != ObjectType::DynamicMarking)
                continue;
            auto* mark = static_cast<TextBearingObject*>(o);
            if (beatX(mark->anchor.tick, &x))
                dynamics.push_back({DrawnRect(view, mark), x});
        }
    };
    ObjectList* attached = cell->AttachedField();
    take(attached ? attached->First() : nullptr);
    // A dynamic put on a note stands with its chord.
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        for (ScoreObject* chord = cell->FirstInVoice(voice); IsNoteOrRest(chord);
             chord = NextAfterChord(LastChordNote(chord)))
            for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
                for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
                    if (o->typeId == ObjectType::DynamicMarking)
                        dynamics.push_back({DrawnRect(view, static_cast<TextBearingObject*>(o)),
                                            ShownChordX(view, chord)});
    const int gap = NoteheadWidth();
    int percent = 100;
    for (int voice = 0; voice < StaffMeasure::kVoices && !dynamics.empty(); ++voice)
        for (ScoreObject* chord = cell->FirstInVoice(voice); IsNoteOrRest(chord);
             chord = NextAfterChord(LastChordNote(chord)))
            for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
                for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
                {
                    if (o->typeId != ObjectType::Lyric)
                        continue;
                    const win::RECT s = DrawnRect(view, static_cast<TextBearingObject*>(o));
                    const int x = ShownChordX(view, chord);
                    for (const Mark& d : dynamics)
                    {
                        const win::RECT& r = d.rect;
                        const int apart = std::abs(d.x - x);
                        // Marks on the same beat move together, so widening cannot part them, and
                        // the division below needs a distance above zero. Empty rectangles and
                        // those at different heights cannot collide.
                        if (apart == 0 || s.right <= s.left || r.right <= r.left ||
                            s.bottom <= r.top || r.bottom <= s.top)
                            continue;
                        // The overlap counts a notehead's width as the gap to keep. With the
                        // syllable's chord at 100 and its right edge at 140, the dynamic's chord
                        // at 150 and its left edge at 145, and a gap of 10, the overlap is 5 over
                        // a distance of 50: 55 * 100 / 50 + 1 gives 111 percent.
                        const int overlap = d.x > x ? s.right + gap - r.left : r.right + gap - s.left;
                        if (overlap > 0)
                            percent = std::max(percent, (apart + overlap) * 100 / apart + 1);
                    }
                }
    return percent;
}

// How much wider, in percent, the measure must be shown for the chords of
// each voice to stand at least a head and a quarter apart: a measure
// narrowed beside a widened one keeps room for its notes.
int NoteRoomPercent(ScoreView* view, StaffMeasure* cell)
{
    const int least = NoteheadWidth() + NoteheadWidth() / 4;
    int percent = 100;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
    {
        ScoreObject* previous = nullptr;
        int previousX = 0;
        for (ScoreObject* chord = cell->FirstInVoice(voice); IsNoteOrRest(chord);
             chord = NextAfterChord(LastChordNote(chord)))
        {
            const int x = ShownChordX(view, chord);
            // Grace notes share their note's tick and stand close to it.
            if (previous && chord->Tick() > previous->Tick() && x > previousX)
                percent = std::max(percent, (least * 100 + x - previousX - 1) / (x - previousX));
            previous = chord;
            previousX = x;
        }
    }
    return percent;
}

// How much wider, in percent, the measure must be shown on the view's
// staff for its syllables to keep clear of each other and of its dynamics,
// and its chords of each other.
int ShownRoomPercent(ScoreView* view, StaffMeasure* cell)
{
    return std::max({LyricRoomPercent(view, cell, ShownChordX), DynamicRoomPercent(view, cell),
                     NoteRoomPercent(view, cell)});
}

int RoomPercentAsShown(ScoreView* view, int staff, int measure)
{
    // Measures in the view's current location and leaves that moved to the given staff and
    // measure, so callers must set the location they need afterwards.
    StaffMeasure* cell = StaffMeasureAt(view->document, staff, measure);
    if (!cell)
        return 100;
    SetViewLocation(view, staff, measure);
    return ShownRoomPercent(view, cell);
}

// The system lays its measures out again in its own proportions, which
// narrows the measures beside a widened one. Each round gives the measures
// whose syllables do not fit as shown the width they need once the system
// is fitted again, the others sharing what is left; false when they still
// do not fit after a few rounds, or need more than the system holds.
bool FitSystemAsShown(ScoreView* view, ScoreSystem* system, bool* changed)
{
    ScoreDocument* document = view->document;
    // A measure that does not fit as shown, with the width it has to end up with.
    struct Need
    {
        MeasureColumn* column;
        std::int64_t width;
    };
    // The last pass only measures: there are at most six new layouts, and if something still does
    // not fit after them the answer is false.
    for (int round = 0; round <= kSpacingRounds; ++round)
    {
        std::vector<Need> needs;
        std::int64_t all = 0, needed = 0, narrow = 0;
        for (int m = system->firstMeasure; m >= 1 && m <= system->lastMeasure; ++m)
        {
            MeasureColumn* column = ColumnAt(document, m);
            if (!column)
                continue;
            int percent = 100;
            for (int st = 1; st <= document->staffCount; ++st)
                if (!system->IsStaffHidden(st))
                    percent = std::max(percent, RoomPercentAsShown(view, st, m));
            all += column->width;
            if (percent <= 100)
                continue;
            const std::int64_t width = std::int64_t{column->width} * percent / 100 + 1;
            needs.push_back({column, width});
            needed += width;
            narrow += column->width;
        }
        if (needs.empty())
            return true;
        const std::int64_t others = all - narrow;
        // When the needed widths take up the whole system there is nothing left for the other
        // measures, and the divisor below would not be positive.
        if (round == kSpacingRounds || others <= 0 || needed >= all)
            return false;
        for (const Need& n : needs)
        {
            const int before = std::max(1, static_cast<int>(n.column->width));
            // Allows for the shrinking when the system is fitted to its old width again. Take a
            // total of 400 where one measure of 100 needs 151: the target is 151 * 300 / 249 =
            // 181. The new total is 481, and fitted back to 400 the measure gets about 150.
            // Setting 151 directly would leave it only 134. The result is capped at 32767.
            const std::int64_t target = n.width * others / (all - needed);
            StretchTickRange(n.column, 0, n.column->length, before,
                             static_cast<int>(std::min<std::int64_t>(target, 0x7FFF)));
        }
        LayOutSystem(system, view);
        *changed = true;
    }
    return false;
}

// The measures the syllables went into, and the others of their systems,
// widen so that no syllable runs into the next one, nor over a dynamic
// under the staff. A system that cannot hold them is split as an import
// splits it, and its parts are fitted again.
void MakeRoomForSyllables(ScoreView* view, int staff, int first, int last)
{
    ScoreDocument* document = view->document;
    bool changed = false;
    for (int m = first; m <= last;)
    {
        SetViewLocation(view, staff, m);
        ScoreSystem* system = view->location.system;
        // The system found does not hold the measure; stepping on by one keeps the loop from
        // standing still.
        if (!system || system->lastMeasure < m)
        {
            ++m;
            continue;
        }
        // The range is noted before any split, because splitting moves measures to other systems.
        // The loop below then goes through the parts by measure number and not by this system
        // pointer.
        const int from = system->firstMeasure;
        const int to = system->lastMeasure;
        bool grown = false;
        for (int k = m; k <= std::min(last, to); ++k)
        {
            StaffMeasure* cell = StaffMeasureAt(document, staff, k);
            MeasureColumn* column = ColumnAt(document, k);
            if (!cell || !column)
                continue;
            const int before = column->width;
            SetViewLocation(view, staff, k);
            SpaceMeasureLyrics(view, cell, column);
            // Only a column whose width really changed calls for a new layout.
            grown = grown || column->width != before;
        }
        if (grown)
        {
            LayOutSystem(system, view);
            changed = true;
        }
        // A part that cannot hold its measures is split again, a few times
        // at most.
        int splits = 0;
        for (int k = from; k <= to;)
        {
            SetViewLocation(view, staff, k);
            ScoreSystem* part = view->location.system;
            if (!part || part->lastMeasure < k)
                break;
            const int a = part->firstMeasure;
            const int b = part->lastMeasure;
            // Goes on to the next part when this one fits, when it is a single measure and cannot
            // be split, or when eight splits were already made for the system. Otherwise it is
            // split and k stays, so that the part now holding that measure is looked at again.
            if (FitSystemAsShown(view, part, &changed) || a == b || splits++ >= kMostSplits)
            {
                k = b + 1;
                continue;
            }
            MakeRoomForLyrics(view, a, b, ShownRoomPercent);
            changed = true;
        }
        m = to + 1;
    }
    if (changed)
    {
        SetViewLocation(view, staff, first);
        SetDocumentModified(document);
        if (view->window)
            win::InvalidateRect(view->window, nullptr, 0);
    }
}

} // namespace

// Starts a run from a click. The syllables are put in by the run itself, so this returns null on
// all paths. noteValue holds a pointer to the clicked note or rest, or 0 for a click beside the
// heads.
ScoreObject* LyricObject::Insert(ScoreView* view, ObjectValue noteValue, ObjectValue, ObjectValue)
{
    auto* object = reinterpret_cast<ScoreObject*>(noteValue);
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    // A click beside the heads takes the nearest chord of the staff it
    // chose, and the entry stays on that staff.
    const bool beside = !object;
    if (beside)
        object = ChordNearestPointer(view);
    if (!object)
        return nullptr;
    StaffMeasure* staffMeasure = view->location.staffMeasure;
    // A syllable already found at this tick turns the click away before anything has been changed.
    if (FindLyricAt(staffMeasure, view, object->Tick()))
        return nullptr;
    ScoreObject* target = LyricTargetFrom(object, view, staffMeasure);
    if (!target)
        return nullptr;
    // For a click beside the heads ChordNearestPointer has already set the location, perhaps on
    // the staff above. Locating at the mouse again would undo that choice.
    if (!beside)
        SetViewLocationAtMouse(view);
    gSystemPinned = gMeasurePinned = 1;
    ScoreView::StoreLocationInFocus(view);
    const int voice = view->location.staffMeasure ? VoiceOfObject(view->location.staffMeasure, view, target) : 0;

    // The font record can change with each syllable during the run, so it is saved here and put
    // back afterwards.
    const ::FontChoice savedFont = LyricFontChoice(document);
    gTextFontOriginal = savedFont;
    gEditedFontChoice = savedFont;
    const std::uint32_t layout = gInputLayout;
    // A leftover edited object would make LyricEntryLoop open that lyric instead of starting a new
    // one at the target.
    gEditedTextObject = nullptr;

    const int staff = view->location.staffIndex;
    const int firstMeasure = view->location.measureIndex;
    LyricEntryLoop(view, target, voice);
    // The run moves the view's location along with it, so the measure it ends in is the last one
    // that may have got a syllable. It never counts as earlier than the first.
    const int lastMeasure = std::max(firstMeasure, static_cast<int>(view->location.measureIndex));

    EndRun(layout);
    LyricFontChoice(document) = savedFont;
    // The pins are released before room is made, because MakeRoomForSyllables goes from system to
    // system by setting the location. The undo step is closed after that, once the new widths are
    // in place.
    gSystemPinned = gMeasurePinned = 0;
    MakeRoomForSyllables(view, staff, firstMeasure, lastMeasure);
    ScoreView::EndUndoStep(view, kLyricEntryUndoEdit, ObjectType::Lyric, kUndoEntry);
    return nullptr;
}

// Opens an existing syllable from its grip and can run on to the following notes. Line, font
// record, keyboard layout and undo state are saved at the start and put back at the end. Returns 1
// also when there was nothing to edit.
int EditLyricInPlace(LyricObject* lyric, SelectionGrip* grip)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    ScoreObject* owner = OwningNoteOrRest(lyric);
    if (!document || !owner)
        return 1;
    const std::uint8_t savedLine = view->currentLyricLine;
    // New syllables of the run go to the view's current line, so it is set to the line of the
    // edited one for the time being.
    view->currentLyricLine = static_cast<std::uint8_t>(lyric->Line());
    ScoreDocument::BeginUndoStep(document, view, kLyricEntryUndoEdit, ObjectType::Lyric,
                                 kUndoTextEdit);
    std::uint8_t suspended = 0;
    if (document->pool)
    {
        // The earlier value is kept and not just cleared later, so a suspension that was already
        // in force outlasts this call. It is put back before the undo step ends.
        suspended = document->pool->undoSuspended;
        document->pool->undoSuspended = 1;
    }
    gSystemPinned = gMeasurePinned = 1;
    StaffMeasure* staffMeasure = grip->locator.staffMeasure;
    const int voice = staffMeasure ? VoiceOfObject(staffMeasure, view, owner) : 0;
    const std::uint32_t layout = gInputLayout;
    const ::FontChoice savedFont = LyricFontChoice(document);
    // This makes LyricEntryLoop edit the existing lyric first. The font record takes that lyric's
    // font, so syllables added after it match; it has to be saved above before this happens.
    gEditedTextObject = lyric;
    TakeLyricFont(document, lyric);

    LyricEntryLoop(view, owner, voice);

    LyricFontChoice(document) = savedFont;
    EndRun(layout);
    gSystemPinned = gMeasurePinned = 0;
    SetDocumentModified(document);
    if (document->pool)
        document->pool->undoSuspended = suspended;
    ScoreDocument::EndUndoStep(document, view, kLyricEntryUndoEdit, ObjectType::Lyric,
                               kUndoTextEdit);
    view->currentLyricLine = savedLine;
    return 1;
}

// Serves the lyric tool: picked, armed again, mouse events and dropped. The line chosen in the
// palette is read on each call, so a change there holds from the next event on.
int LyricToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                     win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    const int line = gLYTool.selected;
    // Keeps the line within 0 to kLastLyricLine before it is narrowed to a byte; a selection of -1
    // becomes 0 and not 255.
    view->currentLyricLine = static_cast<std::uint8_t>(line < 0 ? 0 : line > kLastLyricLine ? kLastLyricLine : line);
    // An event that arrives while the tool is not armed arms it first and is then passed to the
    // mouse handler below, so the click that did so is not lost.
    if (phase == kToolEvent && !view->toolArmed)
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
    {
        const int id = tool && tool->stringId ? static_cast<int>(tool->stringId) : kLyricString;
        ActivateTool(static_cast<std::uint8_t>(ObjectType::Lyric), gArrowCursor,
                     kLyricEntryToolFlags, kToolLetters, id);
        if (view->document)
            User().ShowTextToolbarFont(&LyricFontChoice(view->document));
        if (phase == kToolPicked)
        {
            if (tool && tool->subPalette)
            {
                tool->ShowSubPalette();
                tool->subPalette->popUp = 0;
            }
            return 0;
        }
        return EditMouseHandler(view, window, message, wParam, lParam);
    }
    case kToolEvent:
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        if (tool)
            tool->HideSubPalette();
        return 0;
    default:
        return 0;
    }
}
