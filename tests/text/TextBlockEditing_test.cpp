// Text blocks and labels as a user makes them: dialog 509 and 897, Paste
// Text, the label's place and Reset Item Position, and painting that
// leaves the document as it was.
#include "DialogScript.h"
#include "tests/model/PoolImage.h"
#include "tests/render/SystemPlacementFixture.h"

#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "render/DocumentFonts.h"
#include "render/GlyphMetrics.h"
#include "render/PagePaint.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "render/TextDrawingOperations.h"
#include "render/ViewDevice.h"
#include "resources/resource.h"
#include "shell/CharacterSets.h"
#include "text/FontDialogs.h"
#include "text/StaffLabelObject.h"
#include "text/TextBlockDialog.h"
#include "text/TextLineObject.h"
#include "text/TextObject.h"
#include "model/Positions.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/gdi_test.h"
#include "win/msgbox.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using dialog_script::Click;
using dialog_script::Look;
using dialog_script::Step;
using dialog_script::Type;

// A Win32 language identifier keeps the primary language in its low ten bits and the sublanguage
// above them: 0x0409 is primary 0x09 (English) with sublanguage 1 (United States).
constexpr int kUsEnglishLanguage = 0x0409;

// A negative lfHeight asks GDI for a character height rather than a cell height, so Serif(-256)
// means letters of 256 units without the internal leading. The fields not set here stay zero
// through the font{} initializer.
win::LOGFONTA Serif(int height)
{
    win::LOGFONTA font{};
    // Copying at most LF_FACESIZE - 1 bytes into a zeroed array keeps the last byte as the
    // terminator, which strncpy alone would not promise.
    std::strncpy(font.lfFaceName, "Liberation Serif", win::LF_FACESIZE - 1);
    font.lfHeight = height;
    font.lfWeight = 400;
    return font;
}

// The texts of the message boxes shown since SetUp last emptied the list. It stands at namespace
// scope because the handler is a plain function and its context pointer goes unused.
std::vector<std::string> gBoxes;

// Takes the place of a real message box: it records the text and answers OK at once, so a test
// never waits for a user. A null text is stored as an empty string, since std::string must not be
// built from a null pointer.
int CountBox(const win::MessageBoxRequest& request, void*)
{
    gBoxes.push_back(request.text ? request.text : "");
    return win::IDOK;
}

// Common ground for the tests below: a score with known fonts, a view with a location and an
// insertion point, and message boxes that are recorded instead of shown. Dialogs are driven by
// steps queued before the call that opens them.
class TextBlockEditing : public SystemPlacementFixture
{
  protected:
    // The order matters: the score has to exist before fonts are written into its table, and the
    // table slots are set before the document's text fonts are filled from that same table.
    void SetUp() override
    {
        ASSERT_NE(MakeScore(2, 4, 3, 8), nullptr);
        for (int slot : {0, 14, kFingeringQuickFont})
        {
            const win::LOGFONTA font = Serif(-256);
            ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, slot, &font), 1);
        }
        for (int i = 0; i < 3; ++i)
            FillFontChoice(document, kQuickFontTable, ScoreDocument::kTextFontSlots[i], 0,
                           &document->textFonts[i]);
        view->zoom = 4;
        SetViewLocation(view, 1, 1);
        // Read from view->location, so SetViewLocation has to come first. Page y grows downwards,
        // which puts this point 2000 to the right of the system's origin and 1500 above it.
        view->insertionPoint = {view->location.system->x + 2000, view->location.system->y - 1500};
        SetInputCharset(0, kUsEnglishLanguage);
        gBoxes.clear();
        win::SetMessageBoxHandler(CountBox, nullptr);
    }
    // Handler, edited object, pending steps and windowing state are global. They are put back
    // here, ahead of the base fixture's teardown, so that a test that left early through an ASSERT
    // hands nothing on to the next one.
    void TearDown() override
    {
        win::SetMessageBoxHandler(nullptr, nullptr);
        gEditedTextObject = nullptr;
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        SystemPlacementFixture::TearDown();
    }

    // Makes a text block the way a user does: the steps are queued first, because the dialog opens
    // and closes inside Insert. Returns the new block, or null when the steps cancel the dialog.
    TextObject* Place(std::vector<Step> steps)
    {
        dialog_script::WhenTheDialogRuns(std::move(steps));
        TextObject prototype;
        // The prototype is a local that serves only to call Insert. The object handed back is used
        // long after the prototype is gone.
        auto* made = static_cast<TextObject*>(prototype.Insert(view, 0, 0, 0));
        EXPECT_TRUE(dialog_script::Pending().empty()) << "the dialog ended before its steps";
        // Steps left over would be played into the next dialog that opens, so they are dropped
        // here after the check above has reported them.
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        return made;
    }

    // Replaces the clipboard's content with the text. The ASSERT macros need a function returning
    // void, and a failure in them leaves this helper but not the calling test.
    static void PutOnClipboard(const std::string& text)
    {
        ASSERT_TRUE(win::OpenClipboard(nullptr));
        win::EmptyClipboard();
        // One byte more than the text, because CF_TEXT data ends with a null character.
        const win::HGLOBAL memory = win::GlobalAlloc(0, text.size() + 1);
        ASSERT_NE(memory, nullptr);
        std::memcpy(win::GlobalLock(memory), text.c_str(), text.size() + 1);
        win::GlobalUnlock(memory);
        // From here on the clipboard owns the memory block, which is why it is not freed.
        win::SetClipboardData(win::CF_TEXT, memory);
        win::CloseClipboard();
    }

    // The texts on the page and in every staff measure.
    std::vector<ScoreObject*> AllTexts() const
    {
        // Objects are gathered without a look at their type, so callers compare a list from before
        // an action with one from after it. Staffs and measures count from 1, and a place without
        // a staff measure is skipped.
        std::vector<ScoreObject*> found = PageObjects();
        for (int staff = 1; staff <= document->staffCount; ++staff)
            for (int m = 1; m <= document->measureCount; ++m)
                if (StaffMeasure* cell = StaffMeasureAt(document, staff, m))
                    for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
                        found.push_back(o);
        return found;
    }

    // Walks the chain attached to the document's first page and keeps its order. Like AllTexts it
    // does not filter by type.
    std::vector<ScoreObject*> PageObjects() const
    {
        std::vector<ScoreObject*> objects;
        for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
            objects.push_back(o);
        return objects;
    }
};

// The script first confirms three blanks, which brings up one message box and leaves the dialog
// open, then goes on in the same dialog with a real text, right justification and a tracking
// choice that has no code.
TEST_F(TextBlockEditing, TheDialogRefusesAnEmptyTextAndKeepsTheTracking)
{
    // Blanks only cannot be confirmed; the dialog stays open.
    TextObject* block = Place({Type(IDC_TEXT_BLOCK_EDIT1304, "   "), Click(win::IDOK),
                               Look([](win::HWND dialog) { EXPECT_TRUE(win::IsWindow(dialog)); }),
                               Type(IDC_TEXT_BLOCK_EDIT1304, "Andante"),
                               Click(IDC_TEXT_BLOCK_JUSTR),
                               Look([](win::HWND dialog) {
                                   // A selection past the list's five codes.
                                   win::SendDlgItemMessage(dialog, IDC_TEXT_BLOCK_TRACKING,
                                                           win::CB_ADDSTRING, 0,
                                                           reinterpret_cast<win::LPARAM>("Extra"));
                                   // The five codes have the indices 0 to 4, so index 5 exists
                                   // only because of the entry added just before. Without it
                                   // CB_SETCURSEL would fail and clear the selection, which is
                                   // another case than the one wanted here.
                                   win::SendDlgItemMessage(dialog, IDC_TEXT_BLOCK_TRACKING,
                                                           win::CB_SETCURSEL, 5, 0);
                               }),
                               Click(win::IDOK)});
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Cannot save empty text");
    EXPECT_STREQ(block->text, "Andante");
    EXPECT_EQ(block->justification, TextJustify::Right);
    // The sixth entry stands for no tracking code, so the block is expected to hold the normal
    // value and not 5.
    EXPECT_EQ(block->tracking, kNormalTracking);
    EXPECT_EQ(block->OwnerKind(), ScoreView::OwnerKindForNewObjects(view));
    EXPECT_GE(block->imageWidth, kMinLayoutWidth);

    // Cancel places nothing.
    const std::size_t before = PageObjects().size();
    // Text is typed before Cancel so that there is something to throw away.
    EXPECT_EQ(Place({Type(IDC_TEXT_BLOCK_EDIT1304, "gone"), Click(win::IDCANCEL)}), nullptr);
    EXPECT_EQ(PageObjects().size(), before);
}

// The dialog works on gTextBlockWorkCopy, not on the block itself. The script spoils the copy and
// the edit field, presses Reset, checks that both show the block's own values again, and then
// confirms; the block must come out unchanged.
TEST_F(TextBlockEditing, ResetBringsBackTheObjectsValuesAfterAFontChange)
{
    TextObject* block = Place({Type(IDC_TEXT_BLOCK_EDIT1304, "Lento"), Click(win::IDOK)});
    ASSERT_NE(block, nullptr);
    const std::uint8_t slot = block->fontSlot;
    // Only queues the steps. They run inside EditProperties further down, so the block is still
    // untouched when this call returns.
    dialog_script::WhenTheDialogRuns(
        {Look([](win::HWND) {
             // What "Change..." leaves behind: the copy in another font.
             ASSERT_NE(gTextBlockWorkCopy, nullptr);
             gTextBlockWorkCopy->fontSlot = 3;
             gTextBlockWorkCopy->justification = TextJustify::Full;
         }),
         Type(IDC_TEXT_BLOCK_EDIT1304, "Presto"), Click(IDC_TEXT_BLOCK_RESET),
         Look([slot](win::HWND dialog) {
             // An ASSERT within a step returns from the lambda alone, not from the test.
             ASSERT_NE(gTextBlockWorkCopy, nullptr);
             EXPECT_EQ(gTextBlockWorkCopy->fontSlot, slot);
             EXPECT_EQ(gTextBlockWorkCopy->justification, TextJustify::Left);
             char text[32] = {};
             win::GetDlgItemText(dialog, IDC_TEXT_BLOCK_EDIT1304, text, sizeof text);
             EXPECT_STREQ(text, "Lento");
             EXPECT_EQ(win::IsDlgButtonChecked(dialog, IDC_TEXT_BLOCK_JUSTL), win::BST_CHECKED);
         }),
         Click(win::IDOK)});
    // The view travels as an ObjectValue, hence the cast. The result 1 is what a confirmed dialog
    // gives.
    EXPECT_EQ(block->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
    EXPECT_EQ(block->fontSlot, slot);
    EXPECT_STREQ(block->text, "Lento");
}

// Guards against a fixed buffer on the way from the edit field to the object, and against soft
// breaks that pile up or wander when an unchanged text is confirmed again.
TEST_F(TextBlockEditing, ALongTextIsKeptWhole)
{
    std::string words;
    // Each pass adds five characters, so the loop stops after 600 passes at exactly 3000; with
    // "end" the text is 3003 characters long.
    while (words.size() < 3000)
        words += "word ";
    words += "end";
    TextObject* block = Place({Type(IDC_TEXT_BLOCK_EDIT1304, words), Click(win::IDOK)});
    ASSERT_NE(block, nullptr);
    std::string kept = block->text;
    // A soft break takes the place of one blank, so turning each marker back into a blank has to
    // give the typed text again, at the same length.
    std::replace(kept.begin(), kept.end(), kSoftBreak, ' ');
    EXPECT_EQ(kept, words);
    // Unchanged, the dialog changes nothing (markers included).
    const std::string stored = block->text;
    dialog_script::WhenTheDialogRuns({Click(win::IDOK)});
    EXPECT_EQ(block->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
    EXPECT_EQ(std::string(block->text), stored);
}

// A line break between words makes a text block, and a bare line feed there is stored as carriage
// return and line feed. A line feed at the very end does not count as a second line: the result is
// a text line that keeps its "\n" as it was.
TEST_F(TextBlockEditing, PasteTextMakesALineOrABlock)
{
    struct Case
    {
        const char* name;
        const char* clipboard;
        std::uint32_t type;
        const char* text;
    } cases[] = {
        {"one line", "Allegro", ObjectType::TextLine, "Allegro"},
        {"two lines", "Allegro\r\nma non troppo", ObjectType::Text, "Allegro\r\nma non troppo"},
        {"two lines with line feeds", "Allegro\nma non troppo", ObjectType::Text,
         "Allegro\r\nma non troppo"},
        {"a trailing line feed", "Allegro\n", ObjectType::TextLine, "Allegro\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PutOnClipboard(c.clipboard);
        const std::vector<ScoreObject*> before = AllTexts();
        EXPECT_EQ(PasteClipboardText(view), 1);
        const std::vector<ScoreObject*> after = AllTexts();
        ASSERT_EQ(after.size(), before.size() + 1);
        ScoreObject* made = nullptr;
        // PasteClipboardText reports success but not the object, so the new one is found as the
        // member of the second list that the first lacks. The size check above makes sure there is
        // exactly one.
        for (ScoreObject* o : after)
            if (std::find(before.begin(), before.end(), o) == before.end())
                made = o;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->typeId, c.type);
        EXPECT_STREQ(static_cast<TextBearingObject*>(made)->text, c.text);
        if (made->typeId == ObjectType::TextLine)
        {
            EXPECT_EQ(static_cast<TextBearingObject*>(made)->fontSlot, 0);
        }
    }
    // An empty clipboard pastes nothing.
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    // Done by hand because PutOnClipboard("") would still leave a CF_TEXT item, a lone terminator,
    // and that is not an empty clipboard.
    win::EmptyClipboard();
    win::CloseClipboard();
    EXPECT_EQ(PasteClipboardText(view), 0);
}

// Follows a label from its dialog to its place on the page, then goes through the cases in which
// the dialog must stay closed, and ends with a reset that finds no label text.
TEST_F(TextBlockEditing, TheLabelDialogJoinsTheShortNameAndPlacesTheLabel)
{
    // Round values that can be told apart in the sum below: bracket 200 and brace 500 together
    // push the label 700 units to the left, before the gap is added.
    document->settings.fixedMetrics[DocumentSettings::Bracket] = 200;
    document->settings.fixedMetrics[DocumentSettings::Brace] = 500;
    document->StaffAt(1)->settingsB = static_cast<std::uint16_t>(document->StaffAt(1)->settingsB | 0x01);
    SetViewLocation(view, 1, 1);
    // Room in front of the system, so that the label is not held at the page's edge.
    view->location.system->x += 3000;
    dialog_script::WhenTheDialogRuns(
        {Look([](win::HWND dialog) {
             char text[32] = {};
             win::GetDlgItemText(dialog, IDC_STAFF_LABEL_EDIT1304, text, sizeof text);
             EXPECT_STREQ(text, "Staff:1");
             win::GetWindowText(dialog, text, sizeof text);
             EXPECT_STREQ(text, "Staff Label");
         }),
         Type(IDC_STAFF_LABEL_EDIT1304, "Violin I"), Type(IDC_STAFF_LABEL_SHORT_NAME, "Vln. I"),
         Click(win::IDOK)});
    StaffLabelObject* label = EditStaffLabel(view);
    ASSERT_NE(label, nullptr);
    // The two names share one string with a single backslash between them; the doubled one is only
    // C++ escaping.
    EXPECT_STREQ(label->text, "Violin I\\Vln. I");
    EXPECT_EQ(label->justification, TextJustify::Right);
    EXPECT_EQ(std::strchr(label->text, kSoftBreak), nullptr);
    // Its right edge stands the bracket column, the brace and the gap in
    // front of the system.
    ScoreSystem* system = view->location.system;
    SetViewLocationInSystem(view, system, 1, system->firstMeasure);
    win::POINT corner{};
    ASSERT_TRUE(label->BoxCorner(view, &corner));
    // BoxCorner gives the left edge, so the width is added to reach the right one. With system->x
    // at 5000 the right edge would stand at 4300 - kLabelGap.
    EXPECT_EQ(corner.x + label->imageWidth, system->x - 200 - 500 - kLabelGap);

    // Beyond measure 1 nothing opens.
    SetViewLocation(view, 1, 2);
    EXPECT_EQ(EditStaffLabel(view), nullptr);

    // On a master page the dialog opens only while a score file is read.
    for (const std::uint8_t reading : {0, 1})
    {
        SCOPED_TRACE(int{reading});
        SetViewLocation(view, 1, 1);
        // A page index of -1 marks a master page. It is set after SetViewLocation, which is what
        // fills in view->location.page.
        view->location.page->pageIndex = -1;
        gFileIOActive = reading;
        dialog_script::WhenTheDialogRuns({Click(win::IDOK)});
        StaffLabelObject* edited = EditStaffLabel(view);
        // Flag and page index go back to normal before the checks, so neither reaches the next
        // pass or the rest of the test.
        gFileIOActive = 0;
        view->location.page->pageIndex = 0;
        EXPECT_EQ(edited != nullptr, reading == 1);
        // With reading 0 the dialog never opens, so its queued click is still pending; with
        // reading 1 the click has been used up. That tells a dialog that stayed closed from one
        // that opened and returned null.
        EXPECT_EQ(dialog_script::Pending().empty(), reading == 1);
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
    }

    // Reset Item Position with no label text anywhere does nothing.
    label->ReleaseText(document);
    SetViewLocation(view, 1, 1);
    EXPECT_FALSE(ResetStaffLabelPositions(view));
}

// Both objects invite a write during painting: the block's box is too low for its broken text, and
// the label holds two names in one string. The pool is compared as a whole, so a change to any
// object in it would show, not just to these two.
TEST_F(TextBlockEditing, PaintingLeavesTheDocumentAsItWas)
{
    TextObject* block = TextObject::Construct(document);
    ASSERT_NE(block, nullptr);
    ASSERT_GT(block->SetText(document, "a long line that the small box must break in several places"), 0);
    const win::POINT at{view->location.system->x, view->location.system->y - 2000};
    PointsToPagePositions(view, &block->anchor, &at, 1);
    document->firstPage.Attach(block);
    block->imageWidth = 1500;
    block->imageHeight = 100; // too small: laid out for the drawing only
    // The label is a member of its staff, so it is neither constructed nor attached here; a
    // reference is needed, because a copy would leave the staff's label empty.
    StaffLabelObject& label = document->StaffAt(1)->nameLabel;
    ASSERT_GT(label.SetText(document, "Violin I\\Vln. I"), 0);
    label.imageWidth = 1200;
    label.imageHeight = 300;
    label.anchor = AnchoredPosition{0, 0, -1600, -400};

    const win::HDC canvas = win::CreateCompatibleDC(nullptr);
    const win::HBITMAP bitmap = win::CreateCompatibleBitmap(canvas, 1300, 1600);
    const win::HGDIOBJ old = win::SelectObject(canvas, bitmap);
    view->paintDC = canvas;
    view->clientRect = {0, 0, 1300, 1600};
    ASSERT_EQ(1, PrepareViewDC(view));
    // Taken after PrepareViewDC, so that only what the Draw calls do can make a difference.
    const pool_image::PoolImage before = pool_image::ImageOf(document->pool);
    // Far larger than the client area, so that the update rect leaves neither object out.
    const win::RECT whole{-40000, -40000, 40000, 40000};
    view->updateRect = whole;
    // Each object is drawn with the view on its own staff and on the other one.
    for (int staff = 1; staff <= 2; ++staff)
    {
        SetViewLocationInSystem(view, view->location.system, staff, 1);
        block->Draw(view, 0);
        label.Draw(view, 0);
    }
    EXPECT_TRUE(pool_image::HoldsImage(document->pool, before));
    EXPECT_STREQ(block->text, "a long line that the small box must break in several places");
    EXPECT_EQ(block->imageHeight, 100);
    ReleaseViewDC(view);
    view->paintDC = nullptr;
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back in first.
    win::SelectObject(canvas, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(canvas);
}

} // namespace

namespace
{
// Drawn on a logging context: a single fingering digit on a note gets its
// circle, two digits are plain text.
TEST_F(TextBlockEditing, ASingleFingeringDigitIsDrawnInACircle)
{
    StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
    ASSERT_NE(cell, nullptr);
    auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(note, nullptr);
    note->tick = 0;
    // Appends the note at the end of the measure's voice list 0, which gives the figure something
    // to hang on.
    InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
    const win::HDC logDC = win::test::CreateLoggingDC(4000, 3000);
    view->paintDC = logDC;
    ASSERT_EQ(1, PrepareViewDC(view));
    for (const char* text : {"3", "12"})
    {
        SCOPED_TRACE(text);
        TextObject* figure = TextObject::Construct(document);
        ASSERT_NE(figure, nullptr);
        ASSERT_GT(figure->SetText(document, text), 0);
        // Together with the slot set next, this is the state PlaceTextBlock gives a fingering
        // block, as AFingeringBlockHangsOnItsNote checks.
        figure->flags = static_cast<std::uint16_t>(figure->flags & ~TextBearingObject::kWinFont);
        figure->fontSlot = kFingeringQuickFont;
        figure->SetEnclosure(kCircledFigure);
        figure->imageWidth = figure->imageHeight = 400;
        ASSERT_NE(InsertUniqueMark(note, document, figure), 0);
        SetViewLocationInSystem(view, view->location.system, 1, 1);
        view->layoutPage = &document->firstPage;
        // Emptied right before Draw, so that the log holds the calls for this figure only.
        win::test::ClearLog(logDC);
        figure->Draw(view, 0);
        int ellipses = 0;
        std::vector<std::string> drawn;
        for (const std::string& call : win::test::LoggedCalls(logDC))
        {
            // rfind with position 0 can match only at the start of the string, so this is a prefix
            // test; the comparison adds 1 for each Ellipse call.
            ellipses += call.rfind("Ellipse(", 0) == 0;
            // Keeps the logged call from its first quote to its end. For the figure 3 that is the
            // quoted digit with the closing parenthesis, which is why the expected string below
            // ends in one.
            if (call.rfind("ExtTextOutA(", 0) == 0)
                drawn.push_back(call.substr(call.find('"')));
        }
        EXPECT_EQ(drawn, std::vector<std::string>{"\"" + std::string(text) + "\")"});
        EXPECT_EQ(ellipses, std::strlen(text) == 1 ? 1 : 0);
        // Taken off the note again so that the second figure is drawn without the first beside it.
        figure->Detach(view, 0);
    }
    // The view lets go of the context before it is deleted.
    ReleaseViewDC(view);
    view->paintDC = nullptr;
    win::DeleteDC(logDC);
}
} // namespace

namespace
{
// The fingering button's block: typed in dialog 509 with its fingering
// title and circle box, in QuickFont 18, hung on the note.
TEST_F(TextBlockEditing, AFingeringBlockHangsOnItsNote)
{
    StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
    ASSERT_NE(cell, nullptr);
    auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(note, nullptr);
    InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
    SetViewLocation(view, 1, 1);
    dialog_script::WhenTheDialogRuns(
        {Look([](win::HWND dialog) {
             char title[64] = {};
             win::GetWindowText(dialog, title, sizeof title);
             EXPECT_STREQ(title, "Fingering and Figured Bass");
             EXPECT_TRUE(win::IsWindowVisible(win::GetDlgItem(dialog, IDC_TEXT_BLOCK_CIRCLE_FINGERING)));
         }),
         Type(IDC_TEXT_BLOCK_EDIT1304, "4"), Click(IDC_TEXT_BLOCK_CIRCLE_FINGERING), Click(win::IDOK)});
    TextObject* figure = PlaceTextBlock(view, note);
    EXPECT_TRUE(dialog_script::Pending().empty());
    dialog_script::Pending().clear();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->fontSlot, kFingeringQuickFont);
    EXPECT_EQ(figure->flags & TextBearingObject::kWinFont, 0);
    EXPECT_TRUE(figure->IsCircledFigure());
    EXPECT_EQ(figure->OwnerKind(), OwnerKindOf::NoteOrRest);
    // The search starts after the first entry of the note's chain, so that entry must exist before
    // its next pointer is read.
    ASSERT_NE(note->attached, nullptr);
    bool hung = false;
    for (ScoreObject* o = note->attached->next; o; o = o->next)
        hung = hung || o == figure;
    EXPECT_TRUE(hung);
}
} // namespace

namespace
{
// Over a stem-down note alone in its measure the figure also clears half
// a note head of the document's music font.
TEST_F(TextBlockEditing, AFigureOverAStemDownNoteClearsHalfANoteHead)
{
    StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
    ASSERT_NE(cell, nullptr);
    auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(note, nullptr);
    InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
    // The positive length is what makes this a stem-down note.
    note->stemLength = 600;
    SetViewLocation(view, 1, 1);
    const int bottom = StaffBottomLineY(view->location.system, document, 1);
    // Smaller y is higher on the page. A line count of 4, for example, puts the top 512 units
    // above the bottom.
    const int top = bottom - document->StaffAt(1)->LineCount() * 128;
    // The figure is placed from the note's point: inside the staff.
    const win::POINT at{view->location.system->x + 2000, bottom - 256};
    DocumentMusicFont* font = MusicFontOfDocument(document);
    ASSERT_NE(font, nullptr);
    // Half heads that lift the block above the staff's top line.
    const int lifting = at.y - top + 300;
    std::vector<int> ys;
    for (const int half : {0, lifting, lifting + 256})
    {
        SCOPED_TRACE(half);
        // Written straight into the document's music font, so each pass places its figure with a
        // different half head while the note and the insertion point stay the same.
        font->noteheadWidths[0][kNoteheadHalfOfBlack] = half;
        SetViewLocation(view, 1, 1);
        view->insertionPoint = at;
        dialog_script::WhenTheDialogRuns({Type(IDC_TEXT_BLOCK_EDIT1304, "2"), Click(win::IDOK)});
        TextObject* figure = PlaceTextBlock(view, note);
        EXPECT_TRUE(dialog_script::Pending().empty());
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        ASSERT_NE(figure, nullptr);
        SetViewLocation(view, 1, 1);
        win::POINT corner{};
        ASSERT_TRUE(figure->BoxCorner(view, &corner));
        ys.push_back(corner.y);
    }
    // Without the half head the staff's top line decides; with it the note.
    EXPECT_EQ(ys[0] - ys[1], 300);
    // 256 more in the half head lifts the figure by exactly 256, so once the note decides, the
    // value counts one for one.
    EXPECT_EQ(ys[1] - ys[2], 256);
}

// A new block on a master page belongs to the page, also while a score
// file is read.
TEST_F(TextBlockEditing, ABlockOnAMasterPageBelongsToThePage)
{
    for (const std::uint8_t reading : {0, 1})
    {
        SCOPED_TRACE(int{reading});
        SetViewLocation(view, 1, 1);
        // Asks for staff measure ownership on purpose: the block must land on the page in spite of
        // it.
        view->ownership = OwnerKindOf::StaffMeasure;
        view->location.page->pageIndex = -1;
        gFileIOActive = reading;
        TextObject* block = Place({Type(IDC_TEXT_BLOCK_EDIT1304, "Master"), Click(win::IDOK)});
        // Restored before the ASSERT below, which could otherwise leave the test with the global
        // still set.
        gFileIOActive = 0;
        view->location.page->pageIndex = 0;
        ASSERT_NE(block, nullptr);
        const std::vector<ScoreObject*> onPage = PageObjects();
        EXPECT_NE(std::find(onPage.begin(), onPage.end(), block), onPage.end());
    }
}

// Drag steps through the corner handle (a resize handle) resize the box;
// through the body the whole chain moves; the drop breaks the text anew
// for the new width.
TEST_F(TextBlockEditing, TheCornerHandleResizesAndTheBodyMoves)
{
    TextObject* block =
        Place({Type(IDC_TEXT_BLOCK_EDIT1304, "one two three four five six seven eight"), Click(win::IDOK)});
    ASSERT_NE(block, nullptr);
    SetViewLocation(view, 1, 1);
    SelectionGrip* head = block->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    SelectionGrip* corner = nullptr;
    // The chain may run on into grips of other objects, so the walk stops at the first one that is
    // not the block's. Part 1 is the corner handle.
    for (SelectionGrip* g = head; g && g->object == block; g = g->next)
        if (g->part == 1)
            corner = g;
    ASSERT_NE(corner, nullptr);
    ASSERT_NE(corner->flags & kGripResizeHandle, 0);
    const win::POINT start = head->point;
    const win::POINT cornerStart = corner->point;
    const int width = block->imageWidth;
    const int height = block->imageHeight;
    // Wide enough that half of it still leaves a usable box for the drag step below.
    ASSERT_GT(width, 600);

    // Narrower through the view's drag step, as a mouse drag does it.
    view->focusGrip = head;
    view->activeGrip = corner;
    // The offset moves the active grip: half the width to the left and 300 down. The focus grip,
    // the chain's head, has to stay where it is.
    view->dragOffset = {-(width / 2), 300};
    ScoreView::ApplyDragStep(view);
    // The box reaches from the body's corner to the moved handle.
    EXPECT_EQ(corner->point.x, cornerStart.x - width / 2);
    // For a box from x 1000 to 4000 the handle ends at 2500 and the width becomes 1500, under the
    // two thirds (2000) tested below.
    EXPECT_EQ(block->imageWidth, cornerStart.x - width / 2 - start.x);
    EXPECT_EQ(block->imageHeight, cornerStart.y + 300 - start.y);
    EXPECT_LT(block->imageWidth, width * 2 / 3);
    EXPECT_GT(block->imageHeight, height);
    EXPECT_EQ(head->point.x, start.x);
    EXPECT_EQ(head->point.y, start.y);
    EXPECT_EQ(head->textRect.right, cornerStart.x - width / 2) << "the text rect follows";
    EXPECT_EQ(head->textRect.bottom, cornerStart.y + 300);
    // Too small is refused.
    const int resized = block->imageWidth;
    // The box has already lost half its width, so another full width to the left would carry the
    // handle past the body's corner.
    view->dragOffset = {-width, 0};
    ScoreView::ApplyDragStep(view);
    EXPECT_EQ(block->imageWidth, resized);

    // The drop lays the text out in the new width, inside the drag.
    EXPECT_EQ(std::strchr(block->text, kSoftBreak), nullptr);
    // The dragged corner is handed over as an ObjectValue. The checks on either side show that
    // soft breaks enter the text here and not during the drag steps.
    block->DropAt(head, reinterpret_cast<ObjectValue>(corner));
    EXPECT_NE(std::strchr(block->text, kSoftBreak), nullptr);

    // The body moves every grip of the chain and the head's rectangles.
    head = block->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    // DragHandle changes the grips in place, so the points and, below, the rectangles are copied
    // beforehand.
    std::vector<win::POINT> before;
    for (SelectionGrip* g = head; g && g->object == block; g = g->next)
        before.push_back(g->point);
    const win::RECT anchorRect = head->anchorRect;
    // Compares addresses: the function must return the head's own rectangle, not an equal one.
    ASSERT_EQ(FindTextObjectGripRect(head), &head->textRect) << "the head carries the text mark";
    const win::RECT textRect = head->textRect;
    const win::POINT delta{160, -96};
    // The head is passed both as the chain and as the grip being held, which makes this a drag by
    // the body and not by a handle.
    block->DragHandle(head, head, &delta);
    std::size_t i = 0;
    for (SelectionGrip* g = head; g && g->object == block; g = g->next, ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(g->point.x, before[i].x + delta.x);
        EXPECT_EQ(g->point.y, before[i].y + delta.y);
    }
    // Also catches a chain that lost or gained grips during the move, which the loop alone would
    // not notice.
    EXPECT_EQ(i, before.size());
    EXPECT_EQ(head->anchorRect.left, anchorRect.left + delta.x);
    EXPECT_EQ(head->anchorRect.bottom, anchorRect.bottom + delta.y);
    EXPECT_EQ(head->textRect.left, textRect.left + delta.x);
    EXPECT_EQ(head->textRect.bottom, textRect.bottom + delta.y);
    // The view still points at grips from the first MakeGrips call, so both pointers are cleared
    // before teardown.
    view->focusGrip = view->activeGrip = nullptr;
}
} // namespace
