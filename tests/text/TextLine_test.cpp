// Text lines: what each Text & Symbols button places, the in-place editor,
// the Da Capo and Coda dialogs, the repeat analysis they steer, the
// input-language rule and the records read from a file.
#include "DialogScript.h"
#include "tests/render/SystemPlacementFixture.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "resources/resource.h"
#include "shell/CharacterSets.h"
#include "shell/Languages.h"
#include "text/FontDialogs.h"
#include "text/InPlaceEdit.h"
#include "text/SelectSymbolDialog.h"
#include "text/TextLineObject.h"
#include "view/PaletteDefinitions.h"
#include "view/ToolPalette.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/input.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using dialog_script::Click;
using dialog_script::Look;
using dialog_script::Press;
using dialog_script::Step;
using dialog_script::Type;

constexpr int kInPlaceEditId = IDC_IN_PLACE_EDIT_EDIT1228;
// Windows language identifiers for Greek and US English; 161 is the Greek character set that goes
// with the first.
constexpr int kGreek = 0x0408;
constexpr int kUsEnglish = 0x0409;
constexpr int kGreekCharset = 161;

// The structure is zeroed and at most LF_FACESIZE - 1 characters are copied, so the name keeps its
// closing zero.
win::LOGFONTA SerifFace(int height, int weight = 400)
{
    win::LOGFONTA font{};
    std::strncpy(font.lfFaceName, "Liberation Serif", win::LF_FACESIZE - 1);
    font.lfHeight = height;
    font.lfWeight = weight;
    return font;
}

// Selects the Text & Symbols button whose record index is given, as a
// click or the A key would.
bool IsRehearsalRecord(int index)
{
    // These three records share one button: its table entry holds whichever alternate is current.
    return index == AlphaButton::Rehearsal || index == AlphaButton::RehearsalRoundBox ||
           index == AlphaButton::RehearsalCircle;
}

// Finds the table entry for a button and selects it; a rehearsal alternate also matches an entry
// that now holds one of the other two, and its index is then written into that entry. The table
// ends at a zero paletteId. gAlphaTool is shared state, which is why the fixture saves and
// restores it.
void SelectAlphaButton(int index)
{
    for (int i = 0; gAlphaTool.table && gAlphaTool.table[i].paletteId; ++i)
        if (gAlphaTool.table[i].index == index ||
            (IsRehearsalRecord(index) && IsRehearsalRecord(gAlphaTool.table[i].index)))
        {
            gAlphaTool.selected = static_cast<std::uint8_t>(i);
            gAlphaTool.table[i].index = static_cast<std::uint8_t>(index);
            return;
        }
    FAIL() << "no button " << index;
}

// The in-place editor typed into and closed with Enter.
std::vector<Step> TypeInPlace(const std::string& text)
{
    return {Type(kInPlaceEditId, text), Press(win::VK_RETURN)};
}

// Sets up a score with Liberation Serif in the QuickFonts used here and runs Insert with scripted
// dialog steps. The palette, the input character set and several editor globals outlive a test, so
// TearDown puts them back.
class TextLineTest : public SystemPlacementFixture
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(MakeScore(1, 4, 3, 8), nullptr);
        // Slot 12 is made twice as high as the others and slot 11 bold. The slots are filled
        // before the document's text fonts are chosen from the QuickFont table below.
        for (int slot : {0, 3, 4, 10, 11, 12})
        {
            const win::LOGFONTA font = SerifFace(slot == 12 ? -512 : -256, slot == 11 ? 700 : 400);
            ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, slot, &font), 1);
        }
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(FillFontChoice(document, kQuickFontTable, ScoreDocument::kTextFontSlots[i], 0,
                                     &document->textFonts[i]),
                      1);
        document->staffScale = 1804.8;
        view->zoom = 4;
        // The insertion point below is counted from the system found here, so the location has to
        // be set first.
        SetViewLocation(view, 1, 1);
        view->insertionPoint = {view->location.system->x + 2000, view->location.system->y - 1500};
        savedSelection_ = gAlphaTool.selected;
        for (int i = 0; gAlphaTool.table && gAlphaTool.table[i].paletteId; ++i)
            savedIndexes_.push_back(gAlphaTool.table[i].index);
        gRehearsalEnclosure = 1;
        SetInputCharset(0, kUsEnglish);
    }
    void TearDown() override
    {
        gAlphaTool.selected = savedSelection_;
        for (std::size_t i = 0; i < savedIndexes_.size(); ++i)
            gAlphaTool.table[i].index = savedIndexes_[i];
        // These globals can point at objects of this test's document, so they are cleared before
        // the base TearDown.
        gEditedTextObject = nullptr;
        gSymbolTarget = nullptr;
        SetInputCharset(0, kUsEnglish);
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        SystemPlacementFixture::TearDown();
    }

    // Selects a palette button, queues the steps for the dialog that the insertion opens, and
    // returns the placed line or null. The steps have to be queued beforehand because the
    // insertion does not return until the dialog has closed. Without a note the view's location
    // decides the owner.
    TextLineObject* Insert(int button, std::vector<Step> steps, ScoreObject* note = nullptr)
    {
        SelectAlphaButton(button);
        TextLineObject prototype;
        if (!steps.empty())
            dialog_script::WhenTheDialogRuns(std::move(steps));
        auto* made = static_cast<TextLineObject*>(
            prototype.Insert(view, reinterpret_cast<ObjectValue>(note), 0, 0));
        // Leftover steps mean that the dialog closed too early or did not open; they are cleared
        // so that they cannot run in the next dialog.
        EXPECT_TRUE(dialog_script::Pending().empty()) << "the dialog ended before its steps";
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        return made;
    }

    std::uint8_t savedSelection_ = 0;
    std::vector<std::uint8_t> savedIndexes_;
};

// Every button that places a text line: what the line holds, its font and
// its owner; blanks and Cancel place nothing.
TEST_F(TextLineTest, EachButtonPlacesItsLine)
{
    // A glyph of -1 means that the glyph is not checked, and the fields after placed are unused in
    // the cases that place nothing.
    struct Case
    {
        const char* name;
        int button;
        std::vector<Step> steps;
        bool placed;
        const char* text; // null: no text of its own
        int glyph;
        int slot;
        int enclosure;
        int format;
        int owner;
    };
    const int measure = OwnerKindOf::StaffMeasure;
    const int page = OwnerKindOf::Page;
    // Enclosure 1 is the rehearsal mark's box. Formats 1 and 2 are the al Coda and al Fine
    // choices, and 0 the plain mark. The code 65 typed into the symbol dialog comes back as the
    // glyph 'A', in slot 3.
    const Case cases[] = {
        {"typed text", AlphaButton::TextLine, TypeInPlace("Allegro"), true, "Allegro", -1, 0, 0, 0, measure},
        {"trailing blanks cut", AlphaButton::TextLine, TypeInPlace("dolce   "), true, "dolce", -1, 0, 0, 0,
         measure},
        {"only blanks", AlphaButton::TextLine, TypeInPlace("   "), false, nullptr, 0, 0, 0, 0, 0},
        {"cancelled", AlphaButton::TextLine, {Type(kInPlaceEditId, "x"), Press(win::VK_ESCAPE)}, false, nullptr,
         0, 0, 0, 0, 0},
        {"a macro goes to the page", AlphaButton::TextLine, TypeInPlace("Page %p"), true, "Page %p", -1, 0, 0, 0,
         page},
        {"rehearsal mark", AlphaButton::Rehearsal, TypeInPlace("A"), true, "A", -1, kRehearsalQuickFont, 1, 0,
         measure},
        {"segno", AlphaButton::Segno, {}, true, nullptr, kSegnoGlyph, kSymbolQuickFont, 0, 0, measure},
        {"coda al Coda", AlphaButton::Coda, {Click(IDC_CODA_AL_CODA), Click(win::IDOK)}, true, nullptr,
         kCodaGlyph, kSymbolQuickFont, 0, 1, measure},
        {"coda cancelled", AlphaButton::Coda, {Click(win::IDCANCEL)}, false, nullptr, 0, 0, 0, 0, 0},
        {"D.C. al Fine", AlphaButton::DaCapo, {Click(IDC_DA_CAPO_AL_FINE), Click(win::IDOK)}, true,
         "D.C. al Fine", kDaCapoGlyph, kJumpMarkQuickFont, 0, 2, measure},
        {"D.S.", AlphaButton::DalSegno, {Click(win::IDOK)}, true, "D.S.", kDalSegnoGlyph, kJumpMarkQuickFont, 0,
         0, measure},
        {"a font symbol", AlphaButton::FontSymbol,
         {Type(IDC_SELECT_SYMBOL_CHARACTER_CODE, "65"), Click(win::IDOK)}, true, nullptr, 'A', 3, 0, 0, measure},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextLineObject* line = Insert(c.button, c.steps);
        if (!c.placed)
        {
            EXPECT_EQ(line, nullptr);
            continue;
        }
        ASSERT_NE(line, nullptr);
        if (c.text)
        {
            ASSERT_NE(line->flags & TextBearingObject::kOwnsText, 0);
            EXPECT_STREQ(line->text, c.text);
        }
        else
            EXPECT_EQ(line->flags & TextBearingObject::kOwnsText, 0);
        if (c.glyph >= 0)
        {
            EXPECT_EQ(line->glyph, c.glyph);
        }
        // The input character set is 0 here, so the lines stay on QuickFonts; typing in another
        // character set would give them a WinFont.
        EXPECT_EQ(line->flags & TextBearingObject::kWinFont, 0);
        EXPECT_EQ(line->fontSlot, c.slot);
        EXPECT_EQ(line->Enclosure(), c.enclosure);
        EXPECT_EQ(line->Format(), c.format);
        EXPECT_EQ(line->OwnerKind(), c.owner);
    }
}

TEST_F(TextLineTest, TitleQuickFontGoesToThePageAndRehearsalAlternatesPickTheEnclosure)
{
    // The text tool bar is not there: the text takes the document's text
    // font, here made the Title QuickFont.
    ASSERT_EQ(FillFontChoice(document, kQuickFontTable, 12, 0, &document->textFonts[0]), 1);
    TextLineObject* title = Insert(AlphaButton::TextLine, TypeInPlace("Prelude"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->fontSlot, 12);
    EXPECT_EQ(title->OwnerKind(), OwnerKindOf::Page);

    const struct
    {
        int alternate;
        int enclosure;
    } alternates[] = {{AlphaButton::Rehearsal, 1}, {AlphaButton::RehearsalRoundBox, 3},
                      {AlphaButton::RehearsalCircle, 2}};
    // The handler is told of the alternate before the mark is inserted, as a mark takes the
    // enclosure of the alternate chosen last. The numbers do not run in step: box, round box and
    // circle give 1, 3 and 2.
    for (const auto& a : alternates)
    {
        SCOPED_TRACE(a.alternate);
        ToolRecord record;
        record.index = static_cast<std::uint8_t>(a.alternate);
        TextLineToolHandler(view, kToolAlternate, &record, nullptr, 0, 0, 0);
        TextLineObject* mark = Insert(a.alternate, TypeInPlace("B"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->Enclosure(), a.enclosure);
        EXPECT_EQ(mark->fontSlot, kRehearsalQuickFont);
    }
}

// A line placed on a note hangs on the note and stands clear of the staff.
TEST_F(TextLineTest, OnANoteTheLineHangsOnTheNote)
{
    StaffMeasure* cell = document->StaffAt(1)->MeasureAt(1);
    ASSERT_NE(cell, nullptr);
    auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(note, nullptr);
    // Linked into the first voice of the measure, so that the note is part of the score and not a
    // loose object when the line is hung on it.
    InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
    // The line goes clear of the staff: the staff's bottom line is a page y,
    // whatever the staff's size.
    const win::POINT click = view->insertionPoint;
    const int bottom = StaffBottomLineY(view->location.system, document, 1);
    // The smaller y wins: with a click at 5000 and a bottom line at 5200 the candidates are 4872
    // and 4560, and the line goes to 4560.
    const int wanted = std::min(click.y - 128, bottom - 640);
    for (int percent : {0, 50})
    {
        SCOPED_TRACE(percent);
        document->StaffAt(1)->sizePercent = static_cast<std::uint8_t>(percent);
        // Placing on a note moves the insertion point, so the click is put back before the next
        // try.
        view->insertionPoint = click;
        TextLineObject* sized = Insert(AlphaButton::TextLine, TypeInPlace("arco"), note);
        ASSERT_NE(sized, nullptr);
        EXPECT_EQ(view->insertionPoint.y, wanted);
    }
    document->StaffAt(1)->sizePercent = 0;
    view->insertionPoint = click;
    TextLineObject* line = Insert(AlphaButton::TextLine, TypeInPlace("pizz."), note);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->OwnerKind(), OwnerKindOf::NoteOrRest);
    bool found = false;
    // The note's own list is walked too, so the line must really hang there and not merely report
    // a note as its owner.
    for (ScoreObject* o = FirstAttachedObject(note); o; o = o->next)
        found = found || o == line;
    EXPECT_TRUE(found);
    // Buttons other than Text Line and Font Symbol place by the view's
    // ownership even on a note.
    TextLineObject* segno = Insert(AlphaButton::Segno, {}, note);
    ASSERT_NE(segno, nullptr);
    EXPECT_EQ(segno->OwnerKind(), OwnerKindOf::StaffMeasure);
}

// repeatsAnalysed is 1 while the analysis holds and 0 once it has to be redone. A text counts as
// Fine when the whole of it matches, in capitals or not: "FINE" does, "finest" does not.
// SteersRepeats must give the same answer as the flag shows.
TEST_F(TextLineTest, JumpMarksAndFineMarkTheRepeatAnalysisStale)
{
    struct Case
    {
        const char* name;
        int button;
        std::vector<Step> steps;
        bool stale;
    };
    const Case cases[] = {
        {"fine", AlphaButton::TextLine, TypeInPlace("fine"), true},
        {"FINE in capitals", AlphaButton::TextLine, TypeInPlace("FINE"), true},
        {"D.S. al Fine", AlphaButton::DalSegno, {Click(IDC_DA_CAPO_AL_FINE), Click(win::IDOK)}, true},
        {"a coda", AlphaButton::Coda, {Click(win::IDOK)}, true},
        {"a text", AlphaButton::TextLine, TypeInPlace("finest"), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        document->repeatsAnalysed = 1;
        TextLineObject* line = Insert(c.button, c.steps);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(document->repeatsAnalysed, c.stale ? 0 : 1);
        EXPECT_EQ(line->SteersRepeats(), c.stale);
    }
    // Deleting any text line marks it stale.
    TextLineObject* plain = Insert(AlphaButton::TextLine, TypeInPlace("cantabile"));
    ASSERT_NE(plain, nullptr);
    document->repeatsAnalysed = 1;
    EXPECT_EQ(plain->DeleteSelected(view, plain, 0, 0), 1);
    EXPECT_EQ(document->repeatsAnalysed, 0);
}

// The dialogs edit a copy: every format shows and comes back, and only OK
// changes the mark.
TEST_F(TextLineTest, DaCapoAndCodaDialogsShowAndSetEveryFormat)
{
    // OK without a choice gives the plain form, so the loop starts from "D.C." with None checked.
    TextLineObject* mark = Insert(AlphaButton::DaCapo, {Click(win::IDOK)});
    ASSERT_NE(mark, nullptr);
    const struct
    {
        int button;
        const char* text;
        int format;
    } jumps[] = {{IDC_DA_CAPO_AL_CODA, "D.C. al Coda", 1},
                 {IDC_DA_CAPO_AL_FINE, "D.C. al Fine", 2},
                 {IDC_DA_CAPO_NONE, "D.C.", 0}};
    // Holds the button chosen last: the next opening must show it checked. The lambda takes a
    // copy, so the assignment at the end of the loop does not reach a step already queued.
    int shown = IDC_DA_CAPO_NONE;
    for (const auto& j : jumps)
    {
        SCOPED_TRACE(j.text);
        dialog_script::WhenTheDialogRuns(
            {Look([shown](win::HWND dialog) {
                 EXPECT_EQ(win::IsDlgButtonChecked(dialog, shown), win::BST_CHECKED);
                 char mark[8] = {};
                 win::GetDlgItemText(dialog, IDC_DA_CAPO_TEXT3212, mark, sizeof mark);
                 EXPECT_STREQ(mark, "D.C.");
             }),
             Click(j.button), Click(win::IDOK)});
        EXPECT_EQ(mark->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
        EXPECT_STREQ(mark->text, j.text);
        EXPECT_EQ(mark->Format(), j.format);
        EXPECT_EQ(mark->fontSlot, kJumpMarkQuickFont);
        shown = j.button;
    }
    // A different choice is clicked before Cancel, since closing the dialog untouched would prove
    // nothing; the return value 0 reports that nothing was changed.
    dialog_script::WhenTheDialogRuns({Click(IDC_DA_CAPO_AL_FINE), Click(win::IDCANCEL)});
    EXPECT_EQ(mark->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0);
    EXPECT_STREQ(mark->text, "D.C.");

    TextLineObject* coda = Insert(AlphaButton::Coda, {Click(win::IDOK)});
    ASSERT_NE(coda, nullptr);
    EXPECT_EQ(coda->Format(), 0);
    // The Coda and Go to Coda buttons pick the group before the format inside it is clicked.
    // Formats 0 to 2 draw the sign through the music font, 4 and 5 take a WinFont 1024 units high.
    // The last case goes from 5 back to 0, so the WinFont flag must be taken away again.
    const struct
    {
        std::vector<int> clicks;
        int format;
        bool winFont;
    } codas[] = {{{IDC_CODA_AL_CODA}, 1, false},
                 {{IDC_CODA_TO_CODA}, 2, false},
                 {{IDC_CODA_THE_CODA, IDC_CODA_NONE_3206}, 4, true},
                 {{IDC_CODA_THE_CODA, IDC_CODA_CODA}, 5, true},
                 {{IDC_CODA_GO_TO_CODA, IDC_CODA_NONE}, 0, false}};
    for (const auto& c : codas)
    {
        SCOPED_TRACE(c.format);
        std::vector<Step> steps;
        for (int id : c.clicks)
            steps.push_back(Click(id));
        steps.push_back(Click(win::IDOK));
        dialog_script::WhenTheDialogRuns(steps);
        EXPECT_EQ(coda->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
        EXPECT_EQ(coda->Format(), c.format);
        EXPECT_EQ((coda->flags & TextBearingObject::kWinFont) != 0, c.winFont);
        if (c.winFont)
        {
            const win::LOGFONTA* font = DocumentFontLogFont(document, kWinFontTable, coda->fontSlot);
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->lfHeight, -1024);
        }
        else
            EXPECT_NE(coda->flags & TextBearingObject::kMusicFontSubstitution, 0);
    }
    // Reopened, the dialog shows the sign's format.
    coda->SetFormat(2);
    // Without the section bit the mark is of the Go to Coda kind, so the dialog must open with the
    // other group's buttons disabled.
    coda->flags = static_cast<std::uint16_t>(coda->flags & ~kCodaSectionBit);
    dialog_script::WhenTheDialogRuns({Look([](win::HWND dialog) {
                                          EXPECT_EQ(win::IsDlgButtonChecked(dialog, IDC_CODA_TO_CODA),
                                                    win::BST_CHECKED);
                                          EXPECT_TRUE(win::IsWindowVisible(win::GetDlgItem(dialog, IDC_CODA_TO_CODA)));
                                          EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_CODA_CODA)));
                                      }),
                                      Click(win::IDCANCEL)});
    EXPECT_EQ(coda->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0);
    EXPECT_EQ(coda->Format(), 2);
}

// The first two entries of the language table are replaced by a German and an English one, with
// the German one current. The To Coda button and its label must then be hidden, while al Coda
// still has to work.
TEST_F(TextLineTest, OutsideEnglishTheCodaDialogHidesToCoda)
{
    const std::uint8_t count = gLanguageCount;
    const std::uint8_t current = gCurrentLanguage;
    char first[kLanguageTextSize];
    char second[kLanguageTextSize];
    std::memcpy(first, gLanguageNames[0], sizeof first);
    std::memcpy(second, gLanguageNames[1], sizeof second);
    std::strcpy(gLanguageNames[0], "Deutsch");
    std::strcpy(gLanguageNames[1], "English");
    gLanguageCount = 2;
    gCurrentLanguage = 0;
    TextLineObject* coda = Insert(AlphaButton::Coda,
                                  {Look([](win::HWND dialog) {
                                       EXPECT_FALSE(win::IsWindowVisible(win::GetDlgItem(dialog, IDC_CODA_TO_CODA)));
                                       EXPECT_FALSE(win::IsWindowVisible(win::GetDlgItem(dialog, IDC_CODA_TEXT4246)));
                                       EXPECT_TRUE(win::IsWindowVisible(win::GetDlgItem(dialog, IDC_CODA_AL_CODA)));
                                   }),
                                   Click(IDC_CODA_AL_CODA), Click(win::IDOK)});
    // The table is restored before the assertion below, which would leave the test at once if it
    // failed and keep the changed names for the tests that follow.
    std::memcpy(gLanguageNames[0], first, sizeof first);
    std::memcpy(gLanguageNames[1], second, sizeof second);
    gLanguageCount = count;
    gCurrentLanguage = current;
    ASSERT_NE(coda, nullptr);
    EXPECT_EQ(coda->Format(), 1);
}

// Typing in Greek gives the line a WinFont of the Greek character set;
// typing again in the language the document's font is for brings that font
// back.
TEST_F(TextLineTest, TheFontFollowsTheInputLanguage)
{
    SetInputLocale(kGreek);
    ASSERT_EQ(gInputCharset, kGreekCharset);
    TextLineObject* line = Insert(AlphaButton::TextLine, TypeInPlace("abc"));
    ASSERT_NE(line, nullptr);
    // The document's font is for character set 0, so the Greek text cannot stay in QuickFont 0 and
    // takes a WinFont of its own.
    EXPECT_NE(line->flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(line->charset, kGreekCharset);
    EXPECT_EQ(line->language, kGreek);
    const win::LOGFONTA* greek = DocumentFontLogFont(document, kWinFontTable, line->fontSlot);
    ASSERT_NE(greek, nullptr);
    EXPECT_EQ(greek->lfCharSet, kGreekCharset);

    SetInputLocale(kUsEnglish);
    ASSERT_EQ(gInputCharset, 0);
    view->focusGrip = nullptr;
    SelectionGrip* grip = line->MakeGrips(view);
    ASSERT_NE(grip, nullptr);
    dialog_script::WhenTheDialogRuns(TypeInPlace("abd"));
    gEditedTextObject = nullptr;
    // The view finds the grip of the line it edits in its ring.
    SelectionGrip* const first = view->ringHead.ringNext;
    // The ring is reduced to this one grip between head and end for the edit, and the former first
    // grip is put back afterwards, so that the view is left without a pointer to the test's grip.
    view->ringHead.ringNext = grip;
    grip->ringNext = &view->ringEnd;
    EXPECT_EQ(EditTextInPlace(line, view), win::IDOK);
    view->ringHead.ringNext = first;
    EXPECT_STREQ(line->text, "abd");
    // Back in character set 0 the line drops the WinFont and returns to QuickFont 0, the
    // document's own text font.
    EXPECT_EQ(line->flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(line->fontSlot, 0);
    EXPECT_EQ(line->charset, 0);
    EXPECT_EQ(line->language, kUsEnglish);
}

} // namespace

// What an EN_MAXTEXT paste may keep: never past the limit, never a zero
// byte, never half a double-byte character.
TEST(InPlaceEditPaste, CutsAtTheLimitOnACharacterBoundary)
{
    // 128 is the Windows Shift-JIS character set, in which a lead byte such as 0x82 takes the byte
    // after it as its second half.
    constexpr int kShiftJis = 128;
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t room;
        int charset;
        std::size_t kept;
    };
    // In the case of half a pair, the room of 4 holds the letter, one pair and the lead byte of
    // the next, so 3 bytes are kept. The text with a zero is built with its length, 5, as the
    // constructor would otherwise stop at the zero.
    const Case cases[] = {
        {"fits", "abc", 10, 0, 3},
        {"cut at the room", "abcdef", 4, 0, 4},
        {"an embedded zero ends it", std::string("ab\0cd", 5), 10, 0, 2},
        {"a double-byte pair is kept whole", "\x82\xa0\x82\xa2", 4, kShiftJis, 4},
        {"half a pair at the limit is left out", "a\x82\xa0\x82\xa2", 4, kShiftJis, 3},
        {"a lead byte without its trail byte", "ab\x82", 10, kShiftJis, 2},
        {"no room", "abc", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PasteLengthThatFits(c.text.data(), c.text.size(), c.room, c.charset), c.kept);
    }
    EXPECT_EQ(PasteLengthThatFits(nullptr, 5, 5, 0), 0u);
}

TEST(InPlaceEditText, BlankTextsAndEditorSizes)
{
    EXPECT_EQ(IsNonBlankText(nullptr), 0);
    EXPECT_EQ(IsNonBlankText(""), 0);
    EXPECT_EQ(IsNonBlankText(" \t "), 0);
    EXPECT_EQ(IsNonBlankText("  a"), 1);
    // This byte is negative where char is signed, and it still has to count as text.
    EXPECT_EQ(IsNonBlankText("\xe9"), 1);

    struct Case
    {
        int text, height, maxChar, left, top;
        int width, tall;
    };
    // The height is the line height plus the top margin twice: 20 + 2 * 2 = 24 and 30 + 2 * 1 =
    // 32. The widths come to 120 and 73; the second case has nothing to add up and gets the
    // minimum of 20.
    const Case cases[] = {
        {100, 20, 16, 1, 2, 100 + 16 + 2 + 2, 24},
        {0, 10, 0, 0, 0, 20, 10}, // at least 20 wide
        {40, 30, 24, 3, 1, 40 + 24 + 3 + 6, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const win::SIZE size = InPlaceEditSize(c.text, c.height, c.maxChar, c.left, c.top);
        EXPECT_EQ(size.cx, c.width);
        EXPECT_EQ(size.cy, c.tall);
    }
}

#include "model/OpenFile.h"
#include "notes/ChordNavigation.h"
#include "view/NewScoreView.h"

#include <filesystem>

// The bundled sample shows a boxed rehearsal mark, the coda section's sign
// with its word and the jump back "D.S. al Fine".
TEST(SampleTextLines, TheSampleHoldsItsRepeatMarks)
{
    // The test opens a copy in the temporary directory, so the sample in the source tree stays
    // untouched; an older copy is overwritten.
    const std::string copy = ::testing::TempDir() + "velmora_sample_text_lines.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                               std::filesystem::copy_options::overwrite_existing);
    ScoreView* view = OpenFileByName(copy.c_str());
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    // Finds the first text line with the given glyph in an object list, or null. The type is
    // tested before the cast, as the list can hold other kinds of object.
    auto lineIn = [](ScoreObject* first, int glyph) -> TextLineObject* {
        for (ScoreObject* o = first; o; o = o->next)
            if (o->typeId == ObjectType::TextLine && static_cast<TextLineObject*>(o)->glyph == glyph)
                return static_cast<TextLineObject*>(o);
        return nullptr;
    };
    // Each hangs on the first chord of its measure of the upper staff.
    auto onChord = [&](int measure, int glyph) -> TextLineObject* {
        // A measure that is not found and an empty voice both end in null, so the assertion after
        // the call reports them.
        StaffMeasure* cell = StaffMeasureAt(document, 1, measure);
        ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr;
        return chord ? lineIn(FirstAttachedObject(chord), glyph) : nullptr;
    };
    TextLineObject* rehearsal = onChord(5, 0);
    ASSERT_NE(rehearsal, nullptr);
    EXPECT_STREQ(rehearsal->text, "A");
    EXPECT_EQ(rehearsal->fontSlot, kRehearsalQuickFont);
    EXPECT_EQ(rehearsal->Enclosure(), 1);

    TextLineObject* coda = onChord(9, kCodaGlyph);
    ASSERT_NE(coda, nullptr);
    EXPECT_EQ(coda->Format(), 5);
    EXPECT_NE(coda->flags & TextBearingObject::kWinFont, 0);
    EXPECT_TRUE(coda->IsFormattedCoda());

    TextLineObject* jump = onChord(16, kDalSegnoGlyph);
    ASSERT_NE(jump, nullptr);
    EXPECT_STREQ(jump->text, "D.S. al Fine");
    EXPECT_EQ(jump->Format(), 2);
    EXPECT_EQ(jump->fontSlot, kJumpMarkQuickFont);
    CloseViewWindow(view);
}

#include "model/ScoreFile.h"
#include "tests/model/MemoryStream.h"

// Records from a file that name what this class does not draw (a glyph
// above 255 through the music font, an unknown format or enclosure) come
// back as a plain glyph or text, and drawing them is safe.
TEST_F(TextLineTest, UnknownRecordsReadAsPlainGlyphsOrTexts)
{
    // The flags are given raw: bits 12 to 15 are the format, so 0x9000 is 9, and the bits from 8
    // up the enclosure, so 0x0700 is 7. The unknown values must come back as 0, and the cases
    // marked kept show that known ones pass through unchanged.
    struct Case
    {
        const char* name;
        const char* text;
        std::uint16_t glyph;
        std::uint16_t flags;
        int enclosure;
        int format;
    };
    const Case cases[] = {
        {"glyph above 255 through the music font", nullptr, 300, TextBearingObject::kMusicFontSubstitution, 0, 0},
        {"coda of format 3", nullptr, kCodaGlyph, 0x3000, 0, 0},
        {"coda of format 9", nullptr, kCodaGlyph, 0x9000, 0, 0},
        {"coda of format 15", nullptr, kCodaGlyph, 0xF000, 0, 0},
        {"enclosure 7", "A", 0, 0x0700, 0, 0},
        {"enclosure 3 kept", "A", 0, 0x0300, 3, 0},
        {"coda of format 5 kept", nullptr, kCodaGlyph, 0x5000, 0, 5},
        {"D.S. al Fine kept", "D.S. al Fine", kDalSegnoGlyph, 0x2000, 0, 2},
    };
    // Both globals have to stand before a record is written or read: the first names the document
    // it belongs to, the second the version of the layout.
    gRecordDocument = document;
    gReadingFileVersion = kCurrentFileVersion;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextLineObject* line = TextLineObject::ConstructWithText(view, c.text);
        ASSERT_NE(line, nullptr);
        // Written straight into the fields, so that values no dialog offers reach the record.
        line->glyph = c.glyph;
        line->flags |= c.flags;
        line->fontSlot = kSymbolQuickFont;
        MemoryStream stream;
        ASSERT_GT(line->Write(&stream), 0);
        auto* back = document->NewObject<TextLineObject>(document);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->Read(view, &stream), 1);
        EXPECT_EQ(back->flags & TextBearingObject::kMusicFontSubstitution, 0);
        EXPECT_EQ(back->Enclosure(), c.enclosure);
        EXPECT_EQ(back->Format(), c.format);
        // Among these cases just the coda of format 5 is a formatted coda; the jump mark of format
        // 2 is not, nor is a coda set back to 0.
        EXPECT_EQ(back->IsFormattedCoda(), c.format == 5);
        // Drawn and measured where the view stands.
        StaffMeasureAt(document, 1, 1)->Attach(back);
        win::RECT bounds{0, 0, 0, 0};
        back->DrawWithBounds(view, &bounds);
        back->Draw(view, 0);
    }
    gRecordDocument = nullptr;
}

#include "view/CategoryTools.h"

namespace
{
std::vector<std::vector<int>> gToggles;
// Put in place of the real toggle function. It notes the message, whether the palette was
// gAlphaTool, and the three alternates, then returns 1.
int RecordToggle(ScoreView*, win::UINT message, win::WPARAM, ToolPalette* palette, int a, int b, int c)
{
    gToggles.push_back({static_cast<int>(message), palette == &gAlphaTool ? 1 : 0, a, b, c});
    return 1;
}
} // namespace

// The A key cycles the rehearsal mark's alternates 3, 10 and 11; the other
// text-line buttons leave it to the editing handler.
TEST_F(TextLineTest, TheAKeyTogglesOnlyTheRehearsalAlternates)
{
    const ToolKeyToggleFunction saved = gToolKeyToggle;
    gToolKeyToggle = RecordToggle;
    view->toolArmed = 1;
    for (int index : {AlphaButton::Rehearsal, AlphaButton::RehearsalRoundBox, AlphaButton::RehearsalCircle,
                      AlphaButton::TextLine, AlphaButton::Segno})
    {
        SCOPED_TRACE(index);
        gToggles.clear();
        ToolRecord record;
        record.index = static_cast<std::uint8_t>(index);
        TextLineToolHandler(view, kToolEvent, &record, nullptr, win::WM_KEYUP, 'A', 0);
        if (IsRehearsalRecord(index))
        {
            ASSERT_EQ(gToggles.size(), 1u);
            // One call with the key-up message, the text palette (1) and the alternates in the
            // order 3, 10, 11, whichever of them is current.
            EXPECT_EQ(gToggles[0], (std::vector<int>{static_cast<int>(win::WM_KEYUP), 1, 3, 10, 11}));
        }
        else
            EXPECT_TRUE(gToggles.empty());
    }
    gToolKeyToggle = saved;
}

// The editor grows with its text, centred where it opened, and the font
// measures the text at its size in the view.
TEST_F(TextLineTest, TheInPlaceEditorGrowsWithItsText)
{
    std::vector<win::RECT> rects;
    // Runs inside the dialog at three moments: while it is empty, after one W and after eight. It
    // stores the dialog's rectangle in rects, captured by reference, and works out the expected
    // width again from the text and the edit font.
    auto measure = [&rects](win::HWND dialog) {
        win::RECT rect{};
        win::GetWindowRect(dialog, &rect);
        rects.push_back(rect);
        const win::HWND edit = win::GetDlgItem(dialog, kInPlaceEditId);
        win::RECT inner{};
        win::GetWindowRect(edit, &inner);
        EXPECT_EQ(inner.right - inner.left, rect.right - rect.left) << "the edit fills the dialog";
        // The size comes from the text in the edit font.
        const win::HDC dc = win::GetDC(edit);
        const win::HGDIOBJ old = win::SelectObject(dc, gInPlaceEditFont);
        win::SIZE text{};
        // An empty text is measured as one blank, so the expected width has a starting value.
        const char* typed = gInPlaceEditText[0] ? gInPlaceEditText : " ";
        win::GetTextExtentPoint32(dc, typed, static_cast<int>(std::strlen(typed)), &text);
        win::TEXTMETRICA metrics{};
        win::GetTextMetrics(dc, &metrics);
        win::SelectObject(dc, old);
        win::ReleaseDC(edit, dc);
        win::RECT format{};
        // The left of the edit's formatting rectangle is its inner margin, which enters the width;
        // the top margin is passed as 0 because the height is not compared with this result.
        win::SendMessage(edit, win::EM_GETRECT, 0, reinterpret_cast<win::LPARAM>(&format));
        const win::SIZE want = InPlaceEditSize(text.cx, metrics.tmHeight, metrics.tmMaxCharWidth, format.left, 0);
        EXPECT_EQ(rect.right - rect.left, want.cx);
        EXPECT_GE(rect.bottom - rect.top, metrics.tmHeight);
    };
    TextLineObject* line = Insert(AlphaButton::TextLine, {Look(measure), Type(kInPlaceEditId, "W"), Look(measure),
                                                          Type(kInPlaceEditId, "WWWWWWWW"), Look(measure),
                                                          Press(win::VK_RETURN)});
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_LT(rects[1].right - rects[1].left, rects[2].right - rects[2].left);
    for (const win::RECT& r : rects)
    {
        // Halving rounds down, so centres may differ by 1: edges 100 and 121 give 110, edges 100
        // and 122 give 111.
        EXPECT_NEAR((r.left + r.right) / 2, (rects[0].left + rects[0].right) / 2, 1) << "centred where it opened";
        EXPECT_EQ(r.top, rects[0].top);
        EXPECT_EQ(r.bottom - r.top, rects[0].bottom - rects[0].top) << "fitting again keeps the height";
    }
}

#include "tests/view/OpenViewList.h"
#include "view/ToolActivation.h"

// The Text Line tool: armed, a click in the score opens the in-place editor
// with the text's font at its size in the view, and the typed text is
// placed where the click was.
TEST_F(TextLineTest, AClickWithTheTextLineToolTypesAndPlacesALine)
{
    OpenViewList open;
    open.Open(view);
    SelectAlphaButton(AlphaButton::TextLine);
    ToolRecord* record = gAlphaTool.Selected();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(TextLineToolHandler(view, kToolPicked, record, nullptr, 0, 0, 0), 1);
    EXPECT_TRUE(view->toolArmed);
    EXPECT_EQ(view->toolKind, ObjectType::TextLine);
    StaffMeasure* cell = view->location.staffMeasure;
    ASSERT_NE(cell, nullptr);
    auto linesIn = [](StaffMeasure* measure) {
        int n = 0;
        for (ScoreObject* o = measure->FirstAttached(); o; o = o->next)
            n += o->typeId == ObjectType::TextLine;
        return n;
    };
    // Counted before the click because the measure may already hold text lines; the check is for
    // one more.
    const int before = linesIn(cell);
    int editHeight = 0;
    // The script is queued before the click, since the handler runs the editor to its end before
    // it returns. The font height is read while the editor is open, when gInPlaceEditFont is in
    // use.
    dialog_script::WhenTheDialogRuns({Look([&editHeight](win::HWND) {
                                          win::LOGFONTA shown{};
                                          win::GetObject(gInPlaceEditFont, sizeof shown, &shown);
                                          editHeight = shown.lfHeight;
                                      }),
                                      Type(kInPlaceEditId, "rit."), Press(win::VK_RETURN)});
    EXPECT_EQ(TextLineToolHandler(view, kToolEvent, record, nullptr, win::WM_LBUTTONDOWN, 0, 0), 1);
    EXPECT_TRUE(dialog_script::Pending().empty()) << "the click opened the editor";
    dialog_script::Pending().clear();
    // QuickFont 0 is 256 units high; at zoom 4 that is 8 pixels.
    EXPECT_EQ(editHeight, -256 * view->zoom / 128);
    EXPECT_EQ(linesIn(cell), before + 1);
    TextLineObject* placed = nullptr;
    // Keeps the last text line of the list, where the new one is expected; its text is compared to
    // make sure.
    for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::TextLine)
            placed = static_cast<TextLineObject*>(o);
    ASSERT_NE(placed, nullptr);
    EXPECT_STREQ(placed->text, "rit.");
    EXPECT_EQ(TextLineToolHandler(view, kToolDropped, record, nullptr, 0, 0, 0), 1);
    EXPECT_FALSE(view->toolArmed);
    open.Close();
}

// The commands of a selected line: Toggle Vertical Positioning flips the
// staff-line measure and keeps the line where it is drawn; Edit Text on a
// jump mark opens its dialog; a dropped jump mark makes the analysis stale.
TEST_F(TextLineTest, CommandsOfASelectedLine)
{
    TextLineObject* line = Insert(AlphaButton::TextLine, TypeInPlace("cresc."));
    ASSERT_NE(line, nullptr);
    SelectionGrip* grip = line->MakeGrips(view);
    ASSERT_NE(grip, nullptr);
    win::POINT before{};
    // The drawn position is taken before the command, so that it can be compared after the anchor
    // has been measured from the other reference.
    line->AnchorToPoint(view, &before, &line->anchor);
    const std::uint16_t flags = line->flags;
    EXPECT_EQ(line->OnCommand(grip, nullptr, TextLineCommand::ToggleVerticalPositioning, 0), 1);
    // Exclusive-or leaves the changed bits, so this also shows that no other flag was touched.
    EXPECT_EQ(line->flags ^ flags, TextBearingObject::kFromStaffLine);
    win::POINT after{};
    line->AnchorToPoint(view, &after, &line->anchor);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    TextLineObject* mark = Insert(AlphaButton::DalSegno, {Click(win::IDOK)});
    ASSERT_NE(mark, nullptr);
    SelectionGrip* markGrip = mark->MakeGrips(view);
    ASSERT_NE(markGrip, nullptr);
    dialog_script::WhenTheDialogRuns({Click(IDC_DA_CAPO_AL_CODA), Click(win::IDOK)});
    EXPECT_EQ(mark->OnCommand(markGrip, nullptr, TextLineCommand::EditText, 0), 1);
    EXPECT_TRUE(dialog_script::Pending().empty());
    EXPECT_STREQ(mark->text, "D.S. al Coda");
    document->repeatsAnalysed = 1;
    // The same drop is tried with both kinds of line: the jump mark clears the flag, the plain
    // text leaves it at 1. The flag is set again between the two.
    mark->DropAt(markGrip, 0);
    EXPECT_EQ(document->repeatsAnalysed, 0);
    document->repeatsAnalysed = 1;
    line->DropAt(grip, 0);
    EXPECT_EQ(document->repeatsAnalysed, 1) << "a plain text does not steer the repeats";
}
