/*
 * Edits a text object's string in a small dialog laid over the score, whose edit control grows and
 * shrinks with the typed text. EditTextInPlace prepares everything: it erases the drawn object,
 * builds the font, moves the pointer to the object and runs the dialog modally. The dialog
 * procedure then sets the control up, refits it on each change and, at OK, writes text and font
 * into the object. Both sides share globals (the edited object, the text buffer, the edit window,
 * the font), which must be filled before the dialog starts. After it ends, EditTextInPlace
 * restores the view state and writes the final or the old text back.
 */
#include "text/InPlaceEdit.h"

#include "model/DocumentPool.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/DrawingModes.h"
#include "render/SelectionGrip.h"
#include "render/TextDrawingOperations.h"
#include "resources/resource.h"
#include "shell/CharacterSets.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "model/UserServices.h"
#include "text/FontDialogs.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewDialogs.h"
#include "view/ViewServices.h"
#include "win/codepage.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/window.h"

#include <algorithm>
#include <cstring>

// Carries the text both ways: the caller fills it before the dialog runs, EN_UPDATE refreshes it
// from the control, and the caller reads the result from it afterwards.
char gInPlaceEditText[kInPlaceEditTextSize] = {};
win::HWND gInPlaceEdit = nullptr;
std::uint8_t gInPlaceEditing = 0;
// Lyrics use the same dialog template with their own procedure, font and automatic formatting
// taken from here. With no procedure set, EditTextInPlace refuses lyrics.
LyricInPlaceEditor gLyricInPlaceEditor{};

namespace
{
constexpr int kEdit = IDC_IN_PLACE_EDIT_EDIT1228;
constexpr int kHelpId = 816;
constexpr int kPressEnterString = 1153;
constexpr int kImeEditFlags = 18;
constexpr int kLeastWidth = 20;
constexpr int kCaretInset = 2;
constexpr int kPointerRight = 8;
constexpr int kPointerDown = 20;
constexpr int kFirstMeasured = 33;
constexpr int kLastMeasured = 127;

// Kept from the opening of the editor.
win::POINT gOpeningCursor{};
int gMaxCharWidth = 0;
// The edit's formatting offsets at opening: the fit keeps them, so that
// fitting again gives the same size.
win::POINT gFormatOffset{};
bool gFirstFit = false;

int CodePageOfCharset(int charset)
{
    const CharsetRow* row = FindCharsetRow(charset);
    // A character set without a row falls back to 1252, a single-byte code page, so no byte then
    // counts as a lead byte.
    return row ? row->codePage : 1252;
}

// The edit's text in gInPlaceEditText, never past its end.
void ReadEditText()
{
    // Emptied first, so that without an edit window the buffer reads as empty rather than keeping
    // an earlier text.
    gInPlaceEditText[0] = '\0';
    if (gInPlaceEdit)
        win::GetWindowText(gInPlaceEdit, gInPlaceEditText, static_cast<int>(kInPlaceEditTextSize));
    gInPlaceEditText[kInPlaceEditTextSize - 1] = '\0';
}

int EditedCharset(ScoreDocument* document)
{
    return gEditedTextObject ? gEditedTextObject->Charset(document) : 0;
}

void BlankStatus()
{
    User().StatusText(0, "");
}
} // namespace

// Counts every byte up to the space character as blank. The bytes are compared unsigned, since as
// signed chars those above 127 would be negative and accented or double-byte text would pass for
// blank. Null gives 0.
int IsNonBlankText(const char* text)
{
    if (!text)
        return 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (*c > ' ')
            return 1;
    return 0;
}

// Takes the largest width and the largest height separately, so the two may come from different
// characters. If no character could be measured, "W" stands in; with a null device context the
// result is zero in both directions.
void MaxCharExtent(win::HDC dc, win::SIZE* out)
{
    if (!out)
        return;
    *out = win::SIZE{};
    bool any = false;
    for (int c = kFirstMeasured; c <= kLastMeasured && dc; ++c)
    {
        const char one = static_cast<char>(c);
        win::SIZE size{};
        if (!win::GetTextExtentPoint32(dc, &one, 1, &size))
            continue;
        any = true;
        out->cx = std::max(out->cx, size.cx);
        out->cy = std::max(out->cy, size.cy);
    }
    if (!any && dc)
        win::GetTextExtentPoint32(dc, "W", 1, out);
}

// Leaves room for one more character of the widest kind plus an eighth, so the next typed
// character fits before the following refit. For a text 40 wide, height 16, widest character 16
// and offsets of 1, the width is 40 + 16 + 2 + 2 = 60 and the height 18. An empty text in a narrow
// font still gets the least width.
win::SIZE InPlaceEditSize(int textWidth, int fontHeight, int maxCharWidth, int leftOffset,
                          int topOffset)
{
    win::SIZE size;
    size.cy = fontHeight + 2 * topOffset;
    size.cx = std::max(kLeastWidth,
                       textWidth + maxCharWidth + maxCharWidth / 8 + 2 * leftOffset);
    return size;
}

// Measures the buffer, not the control, so callers must refresh gInPlaceEditText first. The window
// is centred on the opening position, and its top is set so that the text's baseline falls there:
// with the pointer at y 200, an ascent of 13 and an offset of 1, the top is 186.
void FitInPlaceEditToText(ScoreView*, win::HWND dialog)
{
    if (!gEditedTextObject || !gInPlaceEdit || !gInPlaceEditFont || !dialog)
        return;
    const win::HDC dc = win::GetDC(gInPlaceEdit);
    if (!dc)
        return;
    const win::HGDIOBJ old = win::SelectObject(dc, gInPlaceEditFont);
    // An empty text is measured as one space.
    const char* text = gInPlaceEditText[0] ? gInPlaceEditText : " ";
    win::SIZE extent{};
    win::GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &extent);
    win::TEXTMETRICA metrics{};
    win::GetTextMetrics(dc, &metrics);
    win::SelectObject(dc, old);
    win::ReleaseDC(gInPlaceEdit, dc);
    const win::SIZE size =
        InPlaceEditSize(extent.cx, metrics.tmHeight, gMaxCharWidth, gFormatOffset.x, gFormatOffset.y);
    const int x = gOpeningCursor.x - size.cx / 2;
    const int y = gOpeningCursor.y - metrics.tmAscent - gFormatOffset.y;
    win::MoveWindow(dialog, x, y, size.cx, size.cy, win::TRUE);
    win::MoveWindow(gInPlaceEdit, 0, 0, size.cx, size.cy, win::TRUE);
    // Only the first fit puts the caret at the end of the text; doing so on later fits would pull
    // it away from where the user is typing.
    if (gFirstFit)
    {
        gFirstFit = false;
        const int end = static_cast<int>(std::strlen(gInPlaceEditText));
        win::SendMessage(gInPlaceEdit, win::EM_SETSEL, static_cast<win::WPARAM>(end), end);
    }
}

void FocusInPlaceEdit()
{
    if (gInPlaceEditing && gInPlaceEdit)
        win::SetFocus(gInPlaceEdit);
}

// Walks from the start because a trail byte can have the same value as a lead byte, so a cut
// cannot be judged from the last byte alone. Three double-byte characters (6 bytes) with room for
// 5 give 4: the third lead byte would lose its trail byte and is dropped.
std::size_t PasteLengthThatFits(const char* text, std::size_t length, std::size_t room, int charset)
{
    if (!text)
        return 0;
    const std::size_t bytes = std::min({length, room, std::strlen(text)});
    const int page = CodePageOfCharset(charset);
    std::size_t i = 0;
    while (i < bytes)
    {
        const auto c = static_cast<win::BYTE>(text[i]);
        if (win::IsDBCSLeadByteEx(static_cast<win::UINT>(page), c))
        {
            // A lead byte without its trail byte is left out.
            if (i + 1 >= bytes)
                break;
            i += 2;
        }
        else
            ++i;
    }
    return i;
}

// Expects gInPlaceEditText and gInPlaceEditFont to be ready and the pointer to stand at the text.
// The font is set before the formatting rectangle is read, because the rectangle depends on it,
// and the offsets are stored before the first fit, which uses them.
void InitInPlaceEditor(win::HWND dialog, ScoreView* view, int imeFlags)
{
    gInPlaceEdit = win::GetDlgItem(dialog, kEdit);
    gInPlaceEditing = 1;
    win::SendMessage(gInPlaceEdit, win::EM_LIMITTEXT, kInPlaceEditLimit, 0);
    win::SetWindowText(gInPlaceEdit, gInPlaceEditText);
    char status[128] = {};
    User().String(kPressEnterString, status, sizeof status);
    User().StatusText(0, status);
    SubclassImeEdit(dialog, kEdit, imeFlags);
    win::SendMessage(gInPlaceEdit, win::WM_SETFONT, reinterpret_cast<win::WPARAM>(gInPlaceEditFont), 0);
    gMaxCharWidth = 0;
    if (const win::HDC dc = win::GetDC(gInPlaceEdit))
    {
        const win::HGDIOBJ old = win::SelectObject(dc, gInPlaceEditFont);
        win::TEXTMETRICA metrics{};
        win::GetTextMetrics(dc, &metrics);
        gMaxCharWidth = metrics.tmMaxCharWidth;
        win::SelectObject(dc, old);
        win::ReleaseDC(gInPlaceEdit, dc);
    }
    // Read before the pointer is moved aside at the end, so the fits use the text's position and
    // not the shifted one.
    win::GetCursorPos(&gOpeningCursor);
    win::RECT opening{};
    win::SendMessage(gInPlaceEdit, win::EM_GETRECT, 0, reinterpret_cast<win::LPARAM>(&opening));
    gFormatOffset = {std::max(0, static_cast<int>(opening.left)), std::max(0, static_cast<int>(opening.top))};
    gFirstFit = true;
    FitInPlaceEditToText(view, dialog);
    win::RECT format{};
    win::SendMessage(gInPlaceEdit, win::EM_GETRECT, 0, reinterpret_cast<win::LPARAM>(&format));
    win::SetCaretPos(format.right - kCaretInset, (format.top + format.bottom) / 2);
    win::SetFocus(gInPlaceEdit);
    // Moves the pointer to the lower right of the opening point so that it does not cover the text
    // being edited.
    win::SetCursorPos(gOpeningCursor.x + kPointerRight, gOpeningCursor.y + kPointerDown);
}

namespace
{
void InitEditor(win::HWND dialog, ScoreView* view)
{
    ApplyFlatButtons(dialog);
    TextBearingObject* object = gEditedTextObject;
    SelectKeyboardForCharset(object->Charset(view->document), object->language);
    InitInPlaceEditor(dialog, view, kImeEditFlags);
}

// A paste that did not fit was cut by the edit at its limit: the text is
// read back within the buffer and ends on a whole character.
void TakeCutPaste(win::HWND dialog, ScoreView* view)
{
    ReadEditText();
    const std::size_t length = std::strlen(gInPlaceEditText);
    const std::size_t whole =
        PasteLengthThatFits(gInPlaceEditText, length, kInPlaceEditLimit, EditedCharset(view->document));
    gInPlaceEditText[whole] = '\0';
    FitInPlaceEditToText(view, dialog);
    if (whole != length)
    {
        win::SetWindowText(gInPlaceEdit, gInPlaceEditText);
        win::SendMessage(gInPlaceEdit, win::EM_SETSEL, static_cast<win::WPARAM>(whole),
                         static_cast<win::LPARAM>(whole));
    }
}

// Clears the editing flag first, so FocusInPlaceEdit does nothing from here on. Anything that
// still needs the edit window must run before this call, since the handle is dropped at the end.
void CloseEditor(win::HWND dialog, int result)
{
    gInPlaceEditing = 0;
    RestoreKeyboardLayout(gInputLayout);
    win::EndDialog(dialog, result);
    BlankStatus();
    gInPlaceEdit = nullptr;
}
} // namespace

win::INT_PTR InPlaceEditDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, kHelpId, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        if (!gEditedTextObject || !view || !view->document)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        InitEditor(dialog, view);
        // Returning 0 tells Windows that the focus is already set; with 1 it would give the focus
        // to the dialog's default control.
        return 0;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        // Without a view, document or object nothing can be edited, but OK and Cancel still close
        // the dialog so that the user is not stuck in it.
        if (!view || !view->document || !gEditedTextObject)
        {
            if (id == win::IDOK || id == win::IDCANCEL)
                CloseEditor(dialog, win::IDCANCEL);
            return 1;
        }
        if (id == kEdit && code == win::EN_UPDATE)
        {
            ReadEditText();
            FitInPlaceEditToText(view, dialog);
            return 1;
        }
        // The edit control sends this when an insertion went past its limit and was truncated,
        // which can split a double-byte character.
        if (id == kEdit && code == win::EN_MAXTEXT)
        {
            TakeCutPaste(dialog, view);
            return 1;
        }
        // The text goes into the object before the font and language are applied to it, and both
        // steps come before CloseEditor because they use the edit window.
        if (id == win::IDOK)
        {
            SetDocumentModified(view->document);
            ReadEditText();
            TrimRight(gInPlaceEditText);
            gEditedTextObject->SetText(view->document, gInPlaceEditText);
            ApplyChosenFontToObject(view->document, gInPlaceEdit);
            CloseEditor(dialog, win::IDOK);
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            CloseEditor(dialog, win::IDCANCEL);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

int RunInPlaceEditor(ScoreView* view)
{
    return static_cast<int>(RunViewDialog(view, nullptr, InPlaceEditDlgProc, IDD_IN_PLACE_EDIT));
}

// Returns the dialog's result, IDCANCEL when the editor cannot be opened or was cancelled, and 0
// when the object has no grip in the view.
int EditTextInPlace(TextBearingObject* object, ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!object || !document)
        return win::IDCANCEL;
    const bool lyric = object->typeId == ObjectType::Lyric;
    if (lyric && !gLyricInPlaceEditor.proc)
        return win::IDCANCEL;
    SelectionGrip* grip = ScoreView::FindObjectGrip(view, object);
    if (!grip)
        return 0;
    if (view->focusGrip)
        view->focusGrip->locator = grip->locator;
    // An object without its own text holds a single glyph; it is turned into a one-character
    // string so the editor has text to work on.
    if (!(object->flags & TextBearingObject::kOwnsText))
    {
        const char single[2] = {static_cast<char>(object->glyph & 0xFF), '\0'};
        if (object->SetText(document, single) < 0)
            return win::IDCANCEL;
    }
    {
        // Drawn in erase mode while the object still has its old text, so that the same shape is
        // removed from the view. The drawing mode is put back afterwards.
        SavedDrawMode saved;
        SetEraseDrawMode(view, &saved);
        SetViewLocationFromLocator(view, &grip->locator);
        object->Draw(view, 0);
        RestoreDrawMode(view, &saved);
    }
    gEditedTextObject = object;
    std::uint32_t previousLayout = 0;
    bool switched = false;
    const FontChoice& documentFont = lyric && gLyricInPlaceEditor.font ? *gLyricInPlaceEditor.font
                                                                      : document->textFonts[0];
    // An empty text starts in the default font; existing text keeps the object's own font slot,
    // with the default only when that slot cannot be read.
    if (!object->text || !object->text[0])
    {
        gEditedFontChoice = documentFont;
        if (!CreateInPlaceEditFont(view, &gEditedFontChoice, 0))
            return win::IDCANCEL;
    }
    else
    {
        const int table = (object->flags & TextBearingObject::kWinFont) ? kWinFontTable : kQuickFontTable;
        if (!FillFontChoice(document, table, object->fontSlot, 0, &gEditedFontChoice))
            gEditedFontChoice = documentFont;
        if (!CreateInPlaceEditFont(view, &gEditedFontChoice, 0))
            return win::IDCANCEL;
        // The system's layout stays; the locale the user set is what was typed in.
        previousLayout = SelectKeyboardForCharset(object->Charset(document), object->language);
        switched = true;
    }
    gTextFont = gEditedFontChoice;

    win::POINT point{};
    if (object->OwnerKind() == OwnerKindOf::NoteOrRest)
        object->AnchorToPoint(view, &point, &object->anchor);
    else
        AnchoredPositionsToPoints(view, object->OwnerKind(), &point, &object->anchor, 1);
    if (lyric && gLyricInPlaceEditor.autoFormat)
    {
        // The editor centres on the point: the middle of the drawn text.
        int centre = 0;
        int width = 0;
        LyricTextExtent(object, view, nullptr, nullptr, &centre, &width, nullptr);
        point.x += width / 2 - centre;
    }
    // InitInPlaceEditor takes its position from the pointer, so the pointer has to be moved to the
    // text before the dialog runs.
    MoveMouseAndLocate(view, point.x, point.y);

    char oldText[kInPlaceEditTextSize] = {};
    std::strncpy(oldText, object->text ? object->text : "", sizeof oldText - 1);
    const char* start = lyric && gLyricInPlaceEditor.autoFormat ? object->DisplayText(view) : oldText;
    std::strncpy(gInPlaceEditText, start, kInPlaceEditTextSize - 1);
    gInPlaceEditText[kInPlaceEditTextSize - 1] = '\0';
    // The object holds a single space while the dialog is open; oldText keeps the real string for
    // a cancel.
    object->SetText(document, " ");

    PushViewLocation(view);
    // Saved here and put back after the dialog, like the view location pushed above.
    const std::uint8_t pinned = gStaffPinned;
    gStaffPinned = 2;
    gTextFontOriginal = documentFont;
    const win::DLGPROC proc = lyric ? gLyricInPlaceEditor.proc : InPlaceEditDlgProc;
    int result = static_cast<int>(RunViewDialog(view, nullptr, proc, IDD_IN_PLACE_EDIT));
    PopViewLocation(view);
    DeleteInPlaceEditFont();
    gStaffPinned = pinned;

    if (lyric)
    {
        // Returns at once: the old text is not put back and none of the closing steps below run.
        if (result == kLyricPastedBlank)
            return result;
        if (result == win::IDCANCEL || result <= 0)
        {
            result = win::IDCANCEL;
            if (switched)
                SetInputLocale(previousLayout);
            // An emptied syllable stays blank for its caller to remove;
            // a cancel puts the old text back.
            if (!IsNonBlankText(gInPlaceEditText))
                return result;
            std::memcpy(gInPlaceEditText, oldText, kInPlaceEditTextSize);
        }
    }
    else if (result == win::IDCANCEL || result <= 0)
    {
        result = win::IDCANCEL;
        std::memcpy(gInPlaceEditText, oldText, kInPlaceEditTextSize);
    }
    // After a cancel the buffer equals oldText, so no undo step is opened.
    if (std::strcmp(gInPlaceEditText, oldText) != 0)
    {
        ScoreDocument::BeginUndoStep(document, view, 1, 44, 6);
        SetDocumentModified(document);
    }
    object->SetText(document, gInPlaceEditText);
    RefreshCursorPosition();
    SetDocumentModified(document);
    ScoreView::ReleaseSurfaces(view, 0);
    return result;
}
