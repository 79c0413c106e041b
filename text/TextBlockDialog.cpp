/*
 * Runs the modal dialog for text blocks and staff labels, and turns clipboard text into new score
 * objects. The caller sets gEditedTextObject before the dialog starts; InitTextBlockDialog
 * duplicates it into gTextBlockWorkCopy, control messages change that duplicate, and OK writes it
 * back while Cancel just throws it away. The chosen font travels beside the copy in gTextFont,
 * which both the edit field and the final font step use. The copy and its text belong to the
 * document's pool, so the same document must release them. Pasting bypasses the dialog: it builds
 * an object, anchors it at the insertion point and attaches it inside one undo step.
 */
#include "text/TextBlockDialog.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ProgramSettings.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "render/DocumentFonts.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "resources/resource.h"
#include "shell/CharacterSets.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "shell/ScratchText.h"
#include "text/FontDialogs.h"
#include "text/StaffLabelObject.h"
#include "text/TextLineObject.h"
#include "text/TextObject.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/messages.h"
#include "win/resource.h"
#include "win/window.h"

#include <algorithm>
#include <cstring>
#include <string>

TextObject* gTextBlockWorkCopy = nullptr;
std::uint32_t gSavedKeyboardLayout = 0;

namespace
{
// The ids between first and last must run without gaps, because the dialog procedure stores id
// minus first as the code: the third justification button stores 2. The same holds for the leading
// pair below.
constexpr int kFirstJustify = IDC_TEXT_BLOCK_JUSTL;
constexpr int kLastJustify = IDC_TEXT_BLOCK_JUSTR;
constexpr int kFirstLeading = IDC_TEXT_BLOCK_AUTO;
constexpr int kLastLeading = IDC_TEXT_BLOCK_FIXED_LEADING;
// Bitmaps of the four justification buttons, in button order.
constexpr int kJustifyBitmaps[] = {4139, 4140, 663, 4141};
// The list is filled from strings 454 to 458 in order, so the index of a list entry is itself the
// tracking code.
constexpr int kTrackingStrings = 454;
constexpr int kTrackingCodes = 5;
constexpr int kStaffLabelTitle = 80;
constexpr int kFingeringTitle = 1188;
constexpr int kTextBlockTitle = 58;
constexpr int kEmptyTextString = 1149;
constexpr int kProductString = 2;
constexpr std::size_t kMessageCharacters = 79;
constexpr int kShortNameLimit = 127;
constexpr int kLabelEditFont = 14;
constexpr int kTextBlockDialogStaffNameString = 300;
// Undo codes of a font change and of Paste Text.
constexpr std::uint8_t kUndoPasteBlock[3] = {1, 6, 4};
constexpr std::uint8_t kUndoPasteLine[3] = {1, 18, 4};

// These handles belong to the dialog code: BM_SETIMAGE lends a bitmap to a button without passing
// ownership, so FreeBitmaps has to delete them.
win::HBITMAP gJustifyImages[4] = {};

bool IsLabel(const TextBearingObject* object)
{
    return object && object->typeId == ObjectType::StaffLabel;
}

// "" and "7" pass, "12" and "a" do not. Empty text counts so that the circle box stays usable
// while the field is being filled.
bool IsSingleDigitOrEmpty(const char* text)
{
    return !text[0] || (text[0] >= '0' && text[0] <= '9' && !text[1]);
}

// The text goes first, while the object still refers to it. Clearing the pointer in every case
// makes a second call harmless and tells the dialog procedure and RunTextBlockDialog that no copy
// is open.
void FreeWorkCopy(ScoreDocument* document)
{
    if (gTextBlockWorkCopy && document && document->pool)
    {
        gTextBlockWorkCopy->ReleaseText(document);
        document->pool->Free(gTextBlockWorkCopy);
    }
    gTextBlockWorkCopy = nullptr;
}

// Each slot is nulled after deletion, so the function can run before the first load, after a
// failed opening and again on closing.
void FreeBitmaps()
{
    for (win::HBITMAP& image : gJustifyImages)
    {
        if (image)
            win::DeleteObject(image);
        image = nullptr;
    }
}

// A control that does not exist reads as an empty string, so callers need not check which of the
// two dialogs is open.
std::string DialogText(win::HWND dialog, int id)
{
    const win::HWND edit = win::GetDlgItem(dialog, id);
    const int length = edit ? win::GetWindowTextLength(edit) : 0;
    // One byte more than the reported length leaves room for the terminator: for 5 characters the
    // buffer holds 6, and GetWindowText is told 6.
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    if (length > 0)
        win::GetWindowText(edit, text.data(), length + 1);
    // GetWindowTextLength may report more than is really copied, so the size is taken from the
    // terminator and not from the reported length.
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string UiText(int id)
{
    // The zeroed buffer makes the result an empty string if the lookup writes nothing. Text beyond
    // 255 characters does not fit.
    char buffer[256] = {};
    User().String(id, buffer, sizeof buffer);
    return buffer;
}

// The kWinFont flag decides how fontSlot is read: when set, the font comes from the document's
// font table through FontChoice; when clear, the slot indexes the document's text styles. Reading
// the slot without the flag would name the wrong font.
void ShowFontName(win::HWND dialog, ScoreDocument* document, const TextObject* copy)
{
    if (copy->flags & TextBearingObject::kWinFont)
    {
        const win::LOGFONTA* font = copy->FontChoice(document);
        User().FontCharsetLabel(dialog, IDC_TEXT_BLOCK_TEXT1709, font ? font->lfCharSet : 0,
                                font ? font->lfFaceName : "");
        return;
    }
    win::SetDlgItemText(dialog, IDC_TEXT_BLOCK_TEXT1709,
                        QuickFontDisplayName(copy->fontSlot, document->textStyles[copy->fontSlot].name));
}

// Both edit fields share one font, and the short name field is skipped where the dialog lacks it.
// Callers pass a local duplicate of gTextFont, so the shared choice keeps its values whatever is
// done to the argument.
void SetEditFont(win::HWND dialog, ScoreView* view, FontChoice* choice)
{
    const win::HFONT font = CreateInPlaceEditFont(view, choice, kTextDialogEditFontMax);
    for (const int id : {IDC_TEXT_BLOCK_EDIT1304, IDC_STAFF_LABEL_SHORT_NAME})
        if (const win::HWND edit = win::GetDlgItem(dialog, id))
            win::SendMessage(edit, win::WM_SETFONT, reinterpret_cast<win::WPARAM>(font), 1);
}

// The circle box follows the text of a fingering block.
void UpdateCircleBox(win::HWND dialog)
{
    TextObject* copy = gTextBlockWorkCopy;
    const win::HWND box = win::GetDlgItem(dialog, IDC_TEXT_BLOCK_CIRCLE_FINGERING);
    if (!copy || !box)
        return;
    // A circle is offered just for a plain text object in the fingering quick font. The flag test
    // matters because a document font may sit at the same slot number.
    const bool fingering = gEditedTextObject && gEditedTextObject->typeId == ObjectType::Text &&
                           !(copy->flags & TextBearingObject::kWinFont) &&
                           copy->fontSlot == kFingeringQuickFont;
    // Changing to another font drops the circle from the copy as well as hiding the box, so a
    // hidden setting cannot survive into the edited object.
    if (!fingering)
    {
        copy->SetEnclosure(0);
        win::ShowWindow(box, win::SW_HIDE);
        return;
    }
    const std::string text = DialogText(dialog, IDC_TEXT_BLOCK_EDIT1304);
    const bool figure = IsSingleDigitOrEmpty(text.c_str());
    // Typing "12" removes the circle from the copy and greys the box. Going back to "1" enables
    // the box again, but unticked, since the tick is drawn from the copy's enclosure.
    if (!figure)
        copy->SetEnclosure(0);
    win::EnableWindow(box, figure ? 1 : 0);
    win::CheckDlgButton(dialog, IDC_TEXT_BLOCK_CIRCLE_FINGERING,
                        copy->Enclosure() == kCircledFigure ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::ShowWindow(box, win::SW_SHOW);
}

// True means the edited object has been updated and the copy freed, and the caller then ends the
// dialog. False leaves the dialog open with its working copy.
bool AcceptDialog(win::HWND dialog, ScoreView* view)
{
    ScoreDocument* document = view->document;
    TextObject* copy = gTextBlockWorkCopy;
    DeleteInPlaceEditFont();
    std::string text = DialogText(dialog, IDC_TEXT_BLOCK_EDIT1304);
    // EM_LIMITTEXT restrains typing but not text set by the program, so the length is cut again
    // here.
    if (text.size() > kMaxTextBlockLength)
        text.resize(kMaxTextBlockLength);
    // TrimRight shortens the characters in place and the string does not notice, hence the resize
    // to the new terminator. The emptiness test has to follow it, or text that trims away to
    // nothing would be accepted.
    TrimRight(text.data());
    text.resize(std::strlen(text.c_str()));
    if (text.empty())
    {
        std::string message = UiText(kEmptyTextString).substr(0, kMessageCharacters);
        User().Message(message.c_str(), UiText(kProductString).c_str(), win::MB_ICONINFORMATION);
        // The in-place font was deleted on entry, and the dialog stays open on this path, so the
        // edit fields need a new one.
        FontChoice font = gTextFont;
        SetEditFont(dialog, view, &font);
        return false;
    }
    if (IsLabel(gEditedTextObject))
    {
        std::string shortName = DialogText(dialog, IDC_STAFF_LABEL_SHORT_NAME);
        if (shortName.size() > static_cast<std::size_t>(kShortNameLimit))
            shortName.resize(kShortNameLimit);
        // Both names are stored as one text with a backslash between them: Violin and Vln. become
        // Violin\Vln. and InitTextBlockDialog splits them again. Without a short name no separator
        // is added.
        if (!shortName.empty())
            text += "\\" + shortName;
    }
    if (copy->SetText(document, text.c_str()) < 0)
        return false;
    // CB_GETCURSEL answers -1 when nothing is selected. Anything outside 0 to 4 becomes normal
    // tracking before the cast, which would otherwise turn -1 into 255.
    const int selection = static_cast<int>(
        win::SendDlgItemMessage(dialog, IDC_TEXT_BLOCK_TRACKING, win::CB_GETCURSEL, 0, 0));
    copy->tracking = static_cast<std::uint8_t>(selection < 0 || selection >= kTrackingCodes
                                                   ? kNormalTracking
                                                   : selection);
    win::BOOL translated = 0;
    copy->leadingPercent = static_cast<std::int16_t>(
        win::GetDlgItemInt(dialog, IDC_TEXT_BLOCK_EDIT1313, &translated, 1));
    // The conditions are tested again on the trimmed text. Exactly one digit is needed here,
    // unlike in UpdateCircleBox, which also admits an empty field.
    const bool circle = gEditedTextObject->typeId == ObjectType::Text &&
                        !(copy->flags & TextBearingObject::kWinFont) &&
                        copy->fontSlot == kFingeringQuickFont && text.size() == 1 &&
                        text[0] >= '0' && text[0] <= '9' &&
                        win::IsDlgButtonChecked(dialog, IDC_TEXT_BLOCK_CIRCLE_FINGERING) ==
                            win::BST_CHECKED;
    copy->SetEnclosure(circle ? kCircledFigure : 0);
    // The old text is released while the object still points to it, because CopyFrom overwrites
    // the object's fields. The working copy is the source, so it is freed only further down.
    auto* edited = static_cast<TextObject*>(gEditedTextObject);
    edited->ReleaseText(document);
    edited->CopyFrom(document, document, copy);
    ApplyChosenFontToObject(document, win::GetDlgItem(dialog, IDC_TEXT_BLOCK_EDIT1304));
    RestoreKeyboardLayout(gSavedKeyboardLayout);
    FreeWorkCopy(document);
    FreeBitmaps();
    return true;
}

// Also used when opening fails halfway, so it has to cope with a missing document, copy or bitmap.
// The edited object is left as it was, because changes have gone to the copy alone.
void CancelDialog(win::HWND dialog, ScoreDocument* document)
{
    DeleteInPlaceEditFont();
    RestoreKeyboardLayout(gSavedKeyboardLayout);
    FreeWorkCopy(document);
    FreeBitmaps();
    win::EndDialog(dialog, win::IDCANCEL);
}

void ChangeFont(win::HWND dialog, ScoreView* view)
{
    ScoreDocument* document = view->document;
    TextObject* copy = gTextBlockWorkCopy;
    // Loads the copy's present font into gTextFont, so the font dialog starts from what the block
    // uses now.
    if (!copy->FillChoice(document, &gTextFont))
        return;
    if (RunSelectFontDialog(view, &gTextFont) != kFontDialogOk)
        return;
    // The flag and the slot have to change together, since the flag says which table the slot
    // belongs to. A document font is first entered in the document's table, and a negative slot
    // leaves the copy's font as it was.
    if (gTextFont.table == kWinFontTable)
    {
        const int slot = AddDocumentFont(document, &gTextFont.logfont, 0, 0);
        if (slot < 0)
            return;
        copy->flags |= TextBearingObject::kWinFont;
        copy->fontSlot = static_cast<std::uint8_t>(slot);
    }
    else
    {
        copy->flags = static_cast<std::uint16_t>(copy->flags & ~TextBearingObject::kWinFont);
        copy->fontSlot = gTextFont.slot;
    }
    copy->charset = gTextFont.logfont.lfCharSet;
    FontChoice font = gTextFont;
    SetEditFont(dialog, view, &font);
    ShowFontName(dialog, document, copy);
    // The new font may be, or may have stopped being, the fingering font, so the circle box is
    // shown or hidden again.
    UpdateCircleBox(dialog);
}

// False makes the dialog procedure cancel, which also releases whatever was loaded up to that
// point.
bool OpenDialog(win::HWND dialog, ScoreView* view)
{
    ApplyFlatButtons(dialog);
    if (!gEditedTextObject || !view)
        return false;
    const win::HINSTANCE module = win::GetModuleHandle(nullptr);
    FreeBitmaps();
    for (int i = 0; i < 4; ++i)
    {
        gJustifyImages[i] = win::LoadBitmap(module, win::MAKEINTRESOURCEA(kJustifyBitmaps[i]));
        win::SendDlgItemMessage(dialog, kFirstJustify + i, win::BM_SETIMAGE, win::IMAGE_BITMAP,
                                reinterpret_cast<win::LPARAM>(gJustifyImages[i]));
    }
    win::SendDlgItemMessage(dialog, IDC_TEXT_BLOCK_TRACKING, win::CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < kTrackingCodes; ++i)
        win::SendDlgItemMessage(dialog, IDC_TEXT_BLOCK_TRACKING, win::CB_ADDSTRING, 0,
                                reinterpret_cast<win::LPARAM>(UiText(kTrackingStrings + i).c_str()));
    // The tracking list must be filled before this call, which selects an entry in it; a selection
    // in an empty list would be lost.
    if (!InitTextBlockDialog(view, dialog))
        return false;
    ShowFontName(dialog, view->document, gTextBlockWorkCopy);
    SubclassImeEdit(dialog, IDC_TEXT_BLOCK_EDIT1304, 6);
    // Comes after the copy exists, as its charset and language pick the layout. The returned value
    // is what both closing paths hand to RestoreKeyboardLayout.
    gSavedKeyboardLayout =
        SelectKeyboardForCharset(gTextBlockWorkCopy->Charset(view->document), gTextBlockWorkCopy->language);
    HideHelpButtonIfNoHelp(dialog, nullptr);
    return true;
}

} // namespace

std::string WithCarriageReturns(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // "a\nb\r\nc" becomes "a\r\nb\r\nc": the first feed gains a return and the second already
        // has one. The test for i == 0 keeps a leading feed from looking at the character before
        // the string.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// Serves both opening and the Reset button, so it first drops any earlier copy and starts again
// from gEditedTextObject, which is still unchanged at that point.
bool InitTextBlockDialog(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view ? view->document : nullptr;
    auto* edited = static_cast<TextObject*>(gEditedTextObject);
    if (!document || !edited)
        return false;
    FreeWorkCopy(document);
    gTextBlockWorkCopy = TextObject::Construct(document);
    TextObject* copy = gTextBlockWorkCopy;
    if (!copy)
        return false;
    const bool label = IsLabel(edited);
    // A label is ruled out first, so the fingering title and circle box are reserved for blocks
    // that are not labels and use the fingering quick font.
    const bool fingering = !label && !(edited->flags & TextBearingObject::kWinFont) &&
                           edited->fontSlot == kFingeringQuickFont;
    const int title = label ? kStaffLabelTitle : fingering ? kFingeringTitle : kTextBlockTitle;
    win::SetWindowText(dialog, UiText(title).c_str());
    copy->ReleaseText(document);
    copy->CopyFrom(document, document, edited);
    // The user should edit text without the line wraps made by layout. EditProperties allows for
    // this when it compares the text before and after.
    copy->ClearSoftBreaks();

    // Fallback font: the document's first text font, or quick font slot 14 for a staff label.
    FontChoice editFont = document->textFonts[0];
    if (label)
        FillFontChoice(document, kQuickFontTable, kLabelEditFont, 0, &editFont);
    gTextFontOriginal = editFont;
    const char* text = (copy->flags & TextBearingObject::kOwnsText) && copy->text ? copy->text : "";
    // A block without text opens with the fallback font, and so does one whose own font cannot be
    // filled in. Otherwise gTextFont takes the font of the copy.
    if (!text[0])
        gTextFont = editFont;
    else if (!copy->FillChoice(document, &gTextFont))
        gTextFont = editFont;
    FontChoice shown = gTextFont;
    SetEditFont(dialog, view, &shown);

    const win::HWND edit = win::GetDlgItem(dialog, IDC_TEXT_BLOCK_EDIT1304);
    win::SendMessage(edit, win::EM_LIMITTEXT, kMaxTextBlockLength, 0);
    std::string full = text;
    if (label)
    {
        std::string shortName;
        // Splitting at the last backslash keeps earlier ones in the full name: A\B\C gives A\B and
        // C. Without a backslash the short name field is emptied.
        const std::size_t slash = full.rfind('\\');
        if (slash != std::string::npos)
        {
            shortName = full.substr(slash + 1);
            full.resize(slash);
        }
        win::SendDlgItemMessage(dialog, IDC_STAFF_LABEL_SHORT_NAME, win::EM_LIMITTEXT, kShortNameLimit, 0);
        win::SetDlgItemText(dialog, IDC_STAFF_LABEL_SHORT_NAME, shortName.c_str());
    }
    win::SetWindowText(edit, full.c_str());
    // rfind with position 0 is a test for the beginning of the text. If the staff name string is
    // followed directly by a colon, the whole text is selected, so that typing replaces it.
    if (label && full.rfind(UiText(kTextBlockDialogStaffNameString), 0) == 0 &&
        full.size() > UiText(kTextBlockDialogStaffNameString).size() &&
        full[UiText(kTextBlockDialogStaffNameString).size()] == ':')
        win::SendMessage(edit, win::EM_SETSEL, 0, -1);
    win::SetDlgItemInt(dialog, IDC_TEXT_BLOCK_EDIT1313, static_cast<win::UINT>(copy->leadingPercent), 1);
    // A stored justification above 3 selects the fourth button, so the radio id stays inside the
    // group; the leading mode below is limited to 1 in the same way.
    win::CheckRadioButton(dialog, kFirstJustify, kLastJustify,
                          kFirstJustify + std::min<int>(copy->justification, 3));
    win::CheckRadioButton(dialog, kFirstLeading, kLastLeading,
                          kFirstLeading + std::min<int>(copy->leadingMode, 1));
    // A tracking code of 5 or more has no list entry and is shown as normal tracking.
    win::SendDlgItemMessage(dialog, IDC_TEXT_BLOCK_TRACKING, win::CB_SETCURSEL,
                            copy->tracking < kTrackingCodes ? copy->tracking : kNormalTracking, 0);
    if (fingering)
        UpdateCircleBox(dialog);
    return true;
}

win::INT_PTR TextBlockDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        // Ending the dialog during WM_INITDIALOG closes it before it is shown, and
        // RunTextBlockDialog then reports IDCANCEL.
        if (!OpenDialog(dialog, view))
            CancelDialog(dialog, view ? view->document : nullptr);
        return 1;
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_TEXT_BLOCK, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_VSCROLL:
    {
        // The scroll request is in the low word, and lParam holds the handle of the spin control
        // that sent it.
        const int request = win::LOWORD(wParam);
        if (request == win::SB_LINEUP || request == win::SB_LINEDOWN)
            StepSpinFieldNonNegative(dialog, reinterpret_cast<win::HWND>(lParam),
                                     request == win::SB_LINEDOWN);
        return 1;
    }
    case win::WM_COMMAND:
    {
        // Controls can send notifications before the working copy exists, and the branches below
        // use it unchecked. Cancel is still honoured, so the dialog can be closed.
        if (!view || !gTextBlockWorkCopy)
        {
            if (win::LOWORD(wParam) == win::IDCANCEL)
                CancelDialog(dialog, view ? view->document : nullptr);
            return 0;
        }
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        if (id == IDC_TEXT_BLOCK_EDIT1304 && code == win::EN_CHANGE)
            UpdateCircleBox(dialog);
        else if (id >= kFirstJustify && id <= kLastJustify)
            gTextBlockWorkCopy->justification = static_cast<std::uint8_t>(id - kFirstJustify);
        else if (id >= kFirstLeading && id <= kLastLeading)
            gTextBlockWorkCopy->leadingMode = static_cast<std::uint8_t>(id - kFirstLeading);
        else if (id == IDC_TEXT_BLOCK_CHANGE)
            ChangeFont(dialog, view);
        else if (id == IDC_TEXT_BLOCK_RESET)
        {
            // Reset discards the edits made so far and refills the controls from the edited
            // object. If no new copy can be made, the dialog closes as cancelled.
            FreeWorkCopy(view->document);
            if (!InitTextBlockDialog(view, dialog))
                CancelDialog(dialog, view->document);
            else
                ShowFontName(dialog, view->document, gTextBlockWorkCopy);
        }
        else if (id == win::IDOK)
        {
            // The dialog ends only once the values are accepted; with empty text it stays open for
            // correction.
            if (AcceptDialog(dialog, view))
                win::EndDialog(dialog, win::IDOK);
        }
        else if (id == win::IDCANCEL)
            CancelDialog(dialog, view->document);
        else
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}

int RunTextBlockDialog(ScoreView* view, bool label)
{
    const int result = static_cast<int>(
        RunModalDialog(view, nullptr, label ? IDD_STAFF_LABEL : IDD_TEXT_BLOCK, TextBlockDlgProc));
    // A dialog that could not be made leaves nothing behind.
    if (gTextBlockWorkCopy)
        FreeWorkCopy(view ? view->document : nullptr);
    // Any other result, including the failure value -1 of a modal dialog, is reported as IDCANCEL,
    // so callers need just one comparison.
    return result == win::IDOK ? win::IDOK : win::IDCANCEL;
}

int PasteClipboardText(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !win::IsClipboardFormatAvailable(win::CF_TEXT))
        return 0;
    if (!win::OpenClipboard(nullptr))
        return 1;
    std::string text;
    // The handle remains the clipboard's property: it is locked, copied from and unlocked, but not
    // freed.
    if (const win::HGLOBAL data = win::GetClipboardData(win::CF_TEXT))
    {
        const auto* bytes = static_cast<const char*>(win::GlobalLock(data));
        const std::size_t size = bytes ? win::GlobalSize(data) : 0;
        // The search for the terminator is bounded by the size of the memory block, so data
        // without one is not read past its end, and by the scratch limit less one.
        if (bytes)
            text.assign(bytes, ::strnlen(bytes, std::min(size, kScratchTextSize - 1)));
        win::GlobalUnlock(data);
    }
    // Closed before any work on the score, because other programs cannot open the clipboard in the
    // meantime. The text has already been copied.
    win::CloseClipboard();
    if (text.empty())
        return 1;
    const win::POINT at = view->insertionPoint;
    const std::size_t feed = text.find('\n');
    // A feed counts just when something follows it: "abc\ndef" makes a block, while "abc\n" goes
    // on to the text line branch.
    if (feed != std::string::npos && feed + 1 < text.size())
    {
        ScoreDocument::BeginUndoStep(document, view, kUndoPasteBlock[0], kUndoPasteBlock[1], kUndoPasteBlock[2]);
        TextObject* block = TextObject::Construct(document);
        if (block && block->SetText(document, WithCarriageReturns(text).c_str()) > 0)
        {
            // The owner decides the coordinate system of the anchor: positions within the measure
            // for a measure, page positions for everything else. Conversion and attachment must
            // agree on it, or the object would appear elsewhere.
            const int owner = ScoreView::OwnerKindForNewObjects(view);
            if (owner == OwnerKindOf::StaffMeasure)
                PagePointsToMeasurePositions(view, nullptr, &block->anchor, &at, 1);
            else
                PointsToPagePositions(view, &block->anchor, &at, 1);
            AttachToCurrent(view, block, owner == OwnerKindOf::StaffMeasure ? owner : OwnerKindOf::Page);
            // A new block has no box yet. Reflow comes before FitBoxToVisibleArea, which works on
            // the box, and the grips come last so that they match the final place.
            block->imageWidth = block->imageHeight = 0;
            block->Reflow(view);
            FitBoxToVisibleArea(block, view, at.x);
            ScoreView::UpdateObjectGrips(view, block, 0, 1);
            SetDocumentModified(document);
        }
        else if (block)
        {
            // The block was not attached to anything, so it has to be returned to the pool here.
            block->ReleaseText(document);
            document->pool->Free(block);
        }
        // Stands outside the branches so that the undo step is closed with the same codes whether
        // or not a block was made.
        ScoreDocument::EndUndoStep(document, view, kUndoPasteBlock[0], kUndoPasteBlock[1], kUndoPasteBlock[2]);
        return 1;
    }
    ScoreDocument::BeginUndoStep(document, view, kUndoPasteLine[0], kUndoPasteLine[1], kUndoPasteLine[2]);
    // A text line needs no reflow or fitting; otherwise it follows the path of the block above. If
    // none is made, the undo step is still closed.
    if (TextLineObject* line = TextLineObject::ConstructWithText(view, text.c_str()))
    {
        const int owner = ScoreView::OwnerKindForNewObjects(view);
        if (owner == OwnerKindOf::StaffMeasure)
            PagePointsToMeasurePositions(view, nullptr, &line->anchor, &at, 1);
        else
            PointsToPagePositions(view, &line->anchor, &at, 1);
        AttachToCurrent(view, line, owner == OwnerKindOf::StaffMeasure ? owner : OwnerKindOf::Page);
        ScoreView::UpdateObjectGrips(view, line, 0, 1);
        SetDocumentModified(document);
    }
    ScoreDocument::EndUndoStep(document, view, kUndoPasteLine[0], kUndoPasteLine[1], kUndoPasteLine[2]);
    return 1;
}
