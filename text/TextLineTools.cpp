// Placing text lines from the Text & Symbols palette, their properties
// dialogs ("Da Capo/Dal Segno" and "Coda") and the palette's handler.
#include "text/TextLineObject.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/Languages.h"
#include "model/UserServices.h"
#include "signs/ToolServices.h"
#include "text/FontDialogs.h"
#include "text/InPlaceEdit.h"
#include "text/SelectSymbolDialog.h"
#include "view/CategoryTools.h"
#include "view/CurrentPage.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewDialogs.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/window.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kNoteLineRaise = 128;
constexpr int kNoteLineAboveStaff = 640;
constexpr std::uint8_t kToolKind = ObjectType::TextLine;
constexpr std::uint8_t kToolFlags = 6;
constexpr int kTextLineString = 70;
// Negative, so Windows takes it as the character height and not as the cell height.
constexpr int kCodaSectionHeight = -1024;

int SelectedAlphaButton()
{
    // With no button selected, the tool acts as the plain text line.
    const ToolRecord* record = gAlphaTool.Selected();
    return record ? record->index : AlphaButton::TextLine;
}

bool IsRehearsalButton(int button)
{
    // These buttons share QuickFont 11 and typing in place. The enclosure comes from
    // gRehearsalEnclosure, not from the button index.
    return button == AlphaButton::Rehearsal || button == AlphaButton::RehearsalRoundBox ||
           button == AlphaButton::RehearsalCircle;
}

// QuickFonts of the title page: a text in them belongs to the page.
bool IsTitlePageQuickFont(int slot)
{
    return slot == 12 || slot == 13 || slot == 16 || slot == 17;
}

// A new line that is not placed goes back to the pool.
void Discard(TextLineObject* line, ScoreDocument* document)
{
    // For a line that is not attached to any owner yet. The global is cleared so that no pointer
    // to freed memory stays behind, and the text goes first because it is reached through the
    // line.
    if (gEditedTextObject == line)
        gEditedTextObject = nullptr;
    line->ReleaseText(document);
    document->pool->Free(line);
}

void TakeChoice(TextLineObject* line, ScoreDocument* document, const FontChoice& choice)
{
    // The slot and the kWinFont flag have to change together, since the flag tells which table the
    // slot indexes. If the font cannot be added to the document, the line falls back to QuickFont
    // 0.
    int slot = choice.slot;
    bool winFont = choice.table == kWinFontTable;
    if (winFont)
    {
        slot = AddDocumentFont(document, &choice.logfont, 0, 0);
        if (slot < 0)
        {
            slot = 0;
            winFont = false;
        }
    }
    line->fontSlot = static_cast<std::uint8_t>(slot);
    if (winFont)
        line->flags |= TextBearingObject::kWinFont;
    else
        line->flags &= static_cast<std::uint16_t>(~TextBearingObject::kWinFont);
}

// Button 5: one character of the document's symbol font, chosen in
// Select Symbol; false when cancelled.
bool ChooseSymbol(TextLineObject* line, ScoreView* view)
{
    ScoreDocument* document = view->document;
    // The line has given up its text from here on, so after a cancelled dialog the caller has to
    // discard it.
    line->ReleaseText(document);
    line->glyph = 0;
    // The former target is put back on both outcomes, so the global never keeps pointing at a line
    // that the caller may discard.
    TextBearingObject* const previous = gSymbolTarget;
    gSymbolTarget = line;
    // The dialog changes a local copy; the document's symbol font stays untouched on cancel.
    FontChoice choice = document->textFonts[2];
    const int result = RunSelectSymbolDialog(view, &choice);
    gSymbolTarget = previous;
    if (result != kFontDialogOk)
        return false;
    if (ReplaceDocumentFont(document, &document->textFonts[2], &choice))
        document->textFonts[2] = choice;
    TakeChoice(line, document, choice);
    if (choice.styleFlags & 1)
        line->flags |= TextBearingObject::kGrey;
    return true;
}

// Buttons 0, 3 and the typed others: the text typed in place; false when
// cancelled or blank.
bool TypeInPlace(TextLineObject* line, ScoreView* view, int button)
{
    ScoreDocument* document = view->document;
    // The editor exchanges its text through this global buffer: the present text goes in here, and
    // Insert reads the typed text from it later. strncpy adds no end mark to a text that fills the
    // space, hence the zero on the next line.
    std::strncpy(gInPlaceEditText, line->text ? line->text : "", kInPlaceEditTextSize - 1);
    gInPlaceEditText[kInPlaceEditTextSize - 1] = '\0';
    FontChoice choice = document->textFonts[0];
    if (IsRehearsalButton(button))
    {
        // An enclosure of 0 would leave the mark without a frame, so it becomes 1, the box.
        line->SetEnclosure(gRehearsalEnclosure ? gRehearsalEnclosure : 1);
        FillFontChoice(document, kQuickFontTable, kRehearsalQuickFont, 0, &choice);
        // The table and slot are set explicitly, so TakeChoice below is sure to store QuickFont
        // 11.
        choice.table = kQuickFontTable;
        choice.slot = kRehearsalQuickFont;
    }
    else
    {
        User().TextToolbarFont(&choice);
    }
    TakeChoice(line, document, choice);
    gEditedFontChoice = choice;
    gTextFont = choice;
    gTextFontOriginal = document->textFonts[0];
    // Without an edit font there is nothing to type in, which counts as a cancel.
    if (!CreateInPlaceEditFont(view, &gTextFont, 0))
        return false;
    const int result = RunInPlaceEditor(view);
    // Deleted before the result is looked at, so the font goes on OK and on cancel alike.
    DeleteInPlaceEditFont();
    // OK with nothing but blanks counts as a cancel, which keeps invisible lines out of the score.
    return result == win::IDOK && IsNonBlankText(gInPlaceEditText);
}

bool InterfaceIsEnglish()
{
    // An empty language table or an index beyond its end counts as English; the test also keeps
    // the lookup below in range.
    if (gLanguageCount == 0 || gCurrentLanguage >= gLanguageCount)
        return true;
    return std::strcmp(gLanguageNames[gCurrentLanguage], "English") == 0;
}
} // namespace

ScoreObject* TextLineObject::Insert(ScoreView* view, ObjectValue noteValue, ObjectValue, ObjectValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->location.staff)
        return nullptr;
    // The line has to exist before the dialogs run, because they work on gEditedTextObject. It
    // belongs to nobody until it is attached near the end, so a failing path after this point has
    // to go through Discard.
    TextLineObject* line = ConstructEmpty(document);
    if (!line)
        return nullptr;
    gEditedTextObject = line;
    const int button = SelectedAlphaButton();
    auto* note = reinterpret_cast<ScoreObject*>(noteValue);

    win::POINT at = view->insertionPoint;
    int owner = OwnerKindOf::NoteOrRest;
    // Just the plain text and font symbol buttons hang a line on the clicked note. For the other
    // buttons the note is dropped and the view decides on the owner.
    if (note && (button == AlphaButton::TextLine || button == AlphaButton::FontSymbol))
    {
        // Above the note and clear of the staff. The bottom line's y is a
        // page y: a reduced staff does not scale it again.
        const int bottom = StaffBottomLineY(view->location.system, document, view->location.staffIndex);
        // Smaller y is higher on the page, so the minimum takes the higher place. With a bottom
        // line at 5300, a point at 5000 gives the smaller of 4872 and 4660, so the staff decides;
        // a point at 4500 gives 4372, so the note decides.
        at.y = std::min(at.y - kNoteLineRaise, bottom - kNoteLineAboveStaff);
        MoveMouseAndLocate(view, at.x, at.y);
    }
    else
    {
        note = nullptr;
        owner = ScoreView::OwnerKindForNewObjects(view);
        // An anchor is stored in the units of its owner, so the conversion has to match the owner
        // kind. For a line on a note it waits until the line is attached.
        if (owner == OwnerKindOf::StaffMeasure)
            PagePointsToMeasurePositions(view, nullptr, &line->anchor, &at, 1);
        else
            PointsToPagePositions(view, &line->anchor, &at, 1);
    }

    switch (button)
    {
    case AlphaButton::Segno:
        // A sign is drawn from its glyph, so the empty text made by ConstructEmpty is given back.
        line->ReleaseText(document);
        line->glyph = kSegnoGlyph;
        line->flags |= kMusicFontSubstitution;
        line->fontSlot = kSymbolQuickFont;
        break;
    case AlphaButton::Coda:
    case AlphaButton::DaCapo:
    case AlphaButton::DalSegno:
    {
        line->ReleaseText(document);
        line->glyph = button == AlphaButton::Coda ? kCodaGlyph
                      : button == AlphaButton::DaCapo ? kDaCapoGlyph
                                                      : kDalSegnoGlyph;
        line->fontSlot = kSymbolQuickFont;
        line->flags |= kMusicFontSubstitution;
        line->SetFormat(0);
        // The glyph has to be set by now: the Da Capo dialog cancels itself for any glyph but 227
        // and 228. On OK the dialog swaps its copy into the line, so the font, flags and format
        // set above are just its starting values.
        const int result = button == AlphaButton::Coda ? RunCodaDialog(view) : RunDaCapoDialog(view);
        if (result != kFontDialogOk)
        {
            Discard(line, document);
            return nullptr;
        }
        break;
    }
    case AlphaButton::FontSymbol:
        if (!ChooseSymbol(line, view))
        {
            Discard(line, document);
            return nullptr;
        }
        break;
    default:
    {
        if (!TypeInPlace(line, view, button))
        {
            Discard(line, document);
            return nullptr;
        }
        SetDocumentModified(document);
        if (line->SetText(document, gInPlaceEditText) < 0)
        {
            Discard(line, document);
            return nullptr;
        }
        win::SIZE size{};
        line->Extent(&size, view);
        // Macros and title page fonts belong to the page. The slot is tested only without
        // kWinFont, because slot 12 of the document's own fonts has nothing to do with QuickFont
        // 12.
        const bool toPage = std::strchr(line->text, '%') != nullptr ||
                            (!(line->flags & kWinFont) && IsTitlePageQuickFont(line->fontSlot));
        if (toPage && owner != OwnerKindOf::Page && !view->scrollView)
        {
            // The line leaves its note or measure, and the same point is converted again, since
            // the earlier anchor was in the units of another owner.
            note = nullptr;
            owner = OwnerKindOf::Page;
            PointsToPagePositions(view, &line->anchor, &at, 1);
        }
        break;
    }
    }

    SetDocumentModified(document);
    if (note)
    {
        // The note may refuse the mark; the line then still has no owner and is discarded.
        if (!InsertUniqueMark(note, document, line))
        {
            Discard(line, document);
            return nullptr;
        }
        // Done after the insertion, when the line has the note that its anchor refers to.
        line->PointToAnchor(view, &at, &line->anchor);
    }
    else
    {
        AttachToCurrent(view, line, owner);
    }
    // This also catches a typed "Fine", which has no special glyph.
    if (line->SteersRepeats())
        document->repeatsAnalysed = 0;
    win::SIZE size{};
    line->Extent(&size, view);
    return line;
}

int TextLineObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    if (!view || !view->document)
        return 0;
    // The dialogs take no object as a parameter; they find it through this global.
    gEditedTextObject = this;
    // The glyph is tested before any text, because Da Capo and Dal Segno marks own their words and
    // would otherwise be edited as plain text.
    if (glyph == kCodaGlyph)
        return RunCodaDialog(view) == kFontDialogOk ? 1 : 0;
    if (glyph == kDalSegnoGlyph || glyph == kDaCapoGlyph)
        return RunDaCapoDialog(view) == kFontDialogOk ? 1 : 0;
    const int result = RunSetImageDialog(this, view, nullptr);
    // A macro is expanded on the page only.
    if ((flags & kOwnsText) && std::strchr(DisplayText(view), '%') && OwnerKind() != OwnerKindOf::Page &&
        view->focusGrip)
        ChangeOwner(&view->focusGrip->locator);
    ScoreView::ReleaseSurfaces(view, 0);
    return result == kFontDialogOk ? 1 : 0;
}

namespace
{
constexpr int kDaCapoNone = IDC_DA_CAPO_NONE;
constexpr int kDaCapoFine = IDC_DA_CAPO_AL_FINE;
constexpr int kDaCapoCoda = IDC_DA_CAPO_AL_CODA;
constexpr int kDaCapoMark = IDC_DA_CAPO_TEXT3212;

// The work copy of the edited symbol; false when it cannot be made.
bool MakeWorkCopy(ScoreView* view)
{
    // Cleared first, so that after a failure the OK branch finds no copy to work on.
    gSymbolWorkCopy = nullptr;
    auto* edited = static_cast<TextLineObject*>(gEditedTextObject);
    // The global can point to other text-bearing kinds and static_cast does not check, so the type
    // is compared before the object is used as a text line.
    if (!edited || !view || !view->document || edited->typeId != ObjectType::TextLine)
        return false;
    // Source and target are the same document, so the copy comes from the pool that DropWorkCopy
    // returns it to.
    gSymbolWorkCopy = static_cast<TextLineObject*>(edited->Clone(view->document, view->document));
    return gSymbolWorkCopy != nullptr;
}

void DropWorkCopy(ScoreDocument* document)
{
    // A second call does nothing, because the pointer is null after the first.
    if (gSymbolWorkCopy && document)
    {
        gSymbolWorkCopy->ReleaseText(document);
        document->pool->Free(gSymbolWorkCopy);
    }
    gSymbolWorkCopy = nullptr;
}

// The copy's contents go to the edited object; the copy (now holding the
// old contents) is dropped.
void ExchangeWithCopy(ScoreDocument* document)
{
    // Swapping keeps one owner for each text block: the edited object takes over the new text and
    // the copy the old one, which is then released. The edited object also keeps its address, so
    // pointers to it stay valid.
    SwapObjectContents(gEditedTextObject, gSymbolWorkCopy, sizeof(TextLineObject));
    DropWorkCopy(document);
}

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}
} // namespace

// Choices are written to the work copy, and the edited object changes only when OK swaps the two.
// Cancel therefore has nothing to undo; it just drops the copy.
win::INT_PTR DaCapoDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_DA_CAPO, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
    {
        HideHelpButtonIfNoHelp(dialog, nullptr);
        const int glyph = gEditedTextObject ? gEditedTextObject->glyph : 0;
        if ((glyph != kDaCapoGlyph && glyph != kDalSegnoGlyph) || !MakeWorkCopy(view))
        {
            win::EndDialog(dialog, kFontDialogCancel);
            return 1;
        }
        ApplyFlatButtons(dialog);
        win::SetDlgItemText(dialog, kDaCapoMark, glyph == kDaCapoGlyph ? "D.C." : "D.S.");
        // Format 2 is "al Fine" and 1 is "al Coda", the same coding that OK writes below; other
        // values select the button for no addition.
        const int format = gSymbolWorkCopy->Format();
        win::CheckRadioButton(dialog, kDaCapoNone, kDaCapoCoda,
                              format == 2 ? kDaCapoFine : format == 1 ? kDaCapoCoda : kDaCapoNone);
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        ScoreDocument* document = view ? view->document : nullptr;
        if (id == win::IDOK && gSymbolWorkCopy && document)
        {
            TextLineObject* copy = gSymbolWorkCopy;
            // The longest result, "D.C. al Coda", takes 12 characters and the closing zero, so it
            // fits.
            char text[16];
            std::strcpy(text, copy->glyph == kDaCapoGlyph ? "D.C." : "D.S.");
            int format = 0;
            if (Checked(dialog, kDaCapoFine))
            {
                std::strcat(text, " al Fine");
                format = 2;
            }
            else if (Checked(dialog, kDaCapoCoda))
            {
                std::strcat(text, " al Coda");
                format = 1;
            }
            // The swap has not happened yet, so the edited object keeps its old words when the new
            // ones cannot be stored.
            if (copy->SetText(document, text) < 0)
            {
                DropWorkCopy(document);
                win::EndDialog(dialog, kFontDialogCancel);
                return 1;
            }
            copy->SetFormat(format);
            // The mark is now ordinary text in QuickFont 10, so both flags that would choose
            // another font go. The glyph stays, because SteersRepeats and EditProperties recognise
            // the mark by it.
            copy->flags = static_cast<std::uint16_t>(copy->flags &
                                                     ~(TextBearingObject::kWinFont |
                                                       TextBearingObject::kMusicFontSubstitution));
            copy->fontSlot = kJumpMarkQuickFont;
            ExchangeWithCopy(document);
            win::EndDialog(dialog, kFontDialogOk);
            return 1;
        }
        // OK gets here when the copy or the document is missing, and is then handled as a cancel.
        if (id == win::IDCANCEL || id == win::IDOK)
        {
            DropWorkCopy(document);
            win::EndDialog(dialog, kFontDialogCancel);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

namespace
{
constexpr int kGoToCoda = IDC_CODA_GO_TO_CODA;
constexpr int kTheCoda = IDC_CODA_THE_CODA;
constexpr int kGoNone = IDC_CODA_NONE;
constexpr int kAlCoda = IDC_CODA_AL_CODA;
constexpr int kToCoda = IDC_CODA_TO_CODA;
constexpr int kSectionNone = IDC_CODA_NONE_3206;
constexpr int kSectionCoda = IDC_CODA_CODA;
constexpr int kCodaPicture = IDC_CODA_TEXT4246;

void EnableRole(win::HWND dialog, bool section)
{
    // Only the group of the chosen role can be operated. The other keeps its checked button while
    // disabled, so switching back restores the earlier choice.
    for (int id : {kGoNone, kAlCoda, kToCoda})
        win::EnableWindow(win::GetDlgItem(dialog, id), section ? win::FALSE : win::TRUE);
    for (int id : {kSectionNone, kSectionCoda})
        win::EnableWindow(win::GetDlgItem(dialog, id), section ? win::TRUE : win::FALSE);
}

void SetRole(win::HWND dialog, bool section)
{
    // Both buttons are set explicitly, so exactly one is checked at the start as well as after a
    // click.
    win::CheckDlgButton(dialog, kTheCoda, section ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckDlgButton(dialog, kGoToCoda, section ? win::BST_UNCHECKED : win::BST_CHECKED);
    EnableRole(dialog, section);
}
} // namespace

win::INT_PTR CodaDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_CODA, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
    {
        HideHelpButtonIfNoHelp(dialog, nullptr);
        // The glyph is not tested here; OK writes 226 into the copy itself.
        if (!MakeWorkCopy(view))
        {
            win::EndDialog(dialog, kFontDialogCancel);
            return 1;
        }
        ApplyFlatButtons(dialog);
        // The "to Coda" choice and its picture are hidden in other languages. The hidden button
        // can still be checked below, so a sign that already has format 2 keeps it on OK.
        if (!InterfaceIsEnglish())
            for (int id : {kToCoda, kCodaPicture})
                win::ShowWindow(win::GetDlgItem(dialog, id), win::SW_HIDE);
        const int format = gSymbolWorkCopy->Format();
        // This bit is the 4 within the format number: format 4 is stored as 0x4000 and 5 as
        // 0x5000, while 1 and 2 leave it clear.
        const bool section = (gSymbolWorkCopy->flags & kCodaSectionBit) != 0;
        SetRole(dialog, section);
        // The group of the other role gets its first button checked, so a later change of role
        // finds a choice already made.
        if (section)
        {
            win::CheckRadioButton(dialog, kSectionNone, kSectionCoda, format == 4 ? kSectionNone : kSectionCoda);
            win::CheckRadioButton(dialog, kGoNone, kToCoda, kGoNone);
        }
        else
        {
            win::CheckRadioButton(dialog, kGoNone, kToCoda,
                                  format == 0 ? kGoNone : format == 2 ? kToCoda : kAlCoda);
            win::CheckRadioButton(dialog, kSectionNone, kSectionCoda, kSectionNone);
        }
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        ScoreDocument* document = view ? view->document : nullptr;
        // Other notifications from these two buttons carry a different high word and must not
        // reset the role.
        if ((id == kTheCoda || id == kGoToCoda) && win::HIWORD(wParam) == win::BN_CLICKED)
        {
            SetRole(dialog, id == kTheCoda);
            return 1;
        }
        if (id == win::IDOK && gSymbolWorkCopy && document)
        {
            TextLineObject* copy = gSymbolWorkCopy;
            // IsFormattedCoda turns down a line that owns a text, so the copy must not keep one.
            copy->ReleaseText(document);
            copy->glyph = kCodaGlyph;
            if (Checked(dialog, kTheCoda))
            {
                // The sign drawn large in the music font.
                win::LOGFONTA font = gMusicLogFont;
                font.lfHeight = kCodaSectionHeight;
                const int slot = AddDocumentFont(document, &font, 0, 0);
                copy->flags = static_cast<std::uint16_t>(copy->flags & ~TextBearingObject::kMusicFontSubstitution);
                // With a negative slot the copy keeps its present font, and the section format
                // below still applies.
                if (slot >= 0)
                {
                    copy->flags |= TextBearingObject::kWinFont;
                    copy->fontSlot = static_cast<std::uint8_t>(slot);
                }
                // Format 4 is the large sign alone, 5 the sign followed by its word.
                copy->SetFormat(Checked(dialog, kSectionNone) ? 4 : 5);
            }
            else
            {
                // The reverse of the section branch: a sign that was a section before has to lose
                // its document font and return to QuickFont 3.
                copy->flags = static_cast<std::uint16_t>(copy->flags & ~TextBearingObject::kWinFont);
                copy->flags |= TextBearingObject::kMusicFontSubstitution;
                copy->fontSlot = kSymbolQuickFont;
                copy->SetFormat(Checked(dialog, kGoNone) ? 0 : Checked(dialog, kToCoda) ? 2 : 1);
            }
            ExchangeWithCopy(document);
            win::EndDialog(dialog, kFontDialogOk);
            return 1;
        }
        if (id == win::IDCANCEL || id == win::IDOK)
        {
            DropWorkCopy(document);
            win::EndDialog(dialog, kFontDialogCancel);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

int RunDaCapoDialog(ScoreView* view)
{
    // Any result other than OK is reported as a cancel, so callers have just two cases to tell
    // apart.
    const win::INT_PTR result = RunViewDialog(view, nullptr, DaCapoDlgProc, IDD_DA_CAPO);
    return result == kFontDialogOk ? kFontDialogOk : kFontDialogCancel;
}

int RunCodaDialog(ScoreView* view)
{
    const win::INT_PTR result = RunViewDialog(view, nullptr, CodaDlgProc, IDD_CODA);
    return result == kFontDialogOk ? kFontDialogOk : kFontDialogCancel;
}

int TextLineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                        win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    // An event that arrives while the tool is not armed arms it first and then falls through to
    // the event case, so that event is not lost.
    if (phase == kToolEvent && !view->toolArmed)
        phase = kToolRearm;
    const int index = tool ? tool->index : AlphaButton::TextLine;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
    {
        ScoreDocument* document = view->document;
        FontChoice choice{};
        if (document)
        {
            // The toolbar shows the font the button will use: the document's text or symbol font,
            // QuickFont 11 for rehearsal marks and QuickFont 3 for the remaining buttons.
            if (index == AlphaButton::TextLine)
                choice = document->textFonts[0];
            else if (index == AlphaButton::FontSymbol)
                choice = document->textFonts[2];
            else
                FillFontChoice(document, kQuickFontTable,
                               IsRehearsalButton(index) ? kRehearsalQuickFont : kSymbolQuickFont, 0, &choice);
            User().ShowTextToolbarFont(&choice);
        }
        const int id = ToolStatusString(tool);
        ActivateTool(kToolKind, gArrowCursor, kToolFlags, nullptr, id ? id : kTextLineString);
        // Picking a button ends here, as there is no mouse or key message to handle; rearming goes
        // on to the event that caused it.
        if (phase == kToolPicked)
            return 1;
        [[fallthrough]];
    }
    case kToolEvent:
        if (IsRehearsalButton(index))
        {
            // A function set in gToolKeyToggle takes the place of the standard one. A nonzero
            // answer means the message was used up and must not reach the edit handler.
            const ToolKeyToggleFunction toggle = gToolKeyToggle ? gToolKeyToggle : ToolKeyToggle;
            if (toggle(view, message, wParam, &gAlphaTool, AlphaButton::Rehearsal,
                       AlphaButton::RehearsalRoundBox, AlphaButton::RehearsalCircle))
                return 1;
        }
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 1;
    case kToolAlternate:
        // The values do not follow the order of the buttons: index 10, the rounded box, gives 3
        // and index 11, the circle, gives 2. TypeInPlace reads the value for the next mark.
        gRehearsalEnclosure = index == AlphaButton::RehearsalCircle      ? 2
                              : index == AlphaButton::RehearsalRoundBox ? 3
                                                                       : 1;
        return 1;
    default:
        return 0;
    }
}
