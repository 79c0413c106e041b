// "Select Symbol" (892) and the symbol side of "Set Image" (862): the
// character grid, the character code, the font kinds, and what the object
// takes on OK.
#include "DialogScript.h"
#include "tests/model/ModelFixture.h"

#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "resources/resource.h"
#include "shell/GridControl.h"
#include "text/FontDialogs.h"
#include "text/SelectSymbolDialog.h"
#include "win/commdlg.h"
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

// Scripts the symbol, font and image dialogs and checks what reaches the text object, the
// FontChoice and the document's font tables. Run sets gSymbolTarget, queues the steps and opens
// the symbol dialog; the answer comes back in the object's glyph, slot and flags and in the
// choice. A button that opens a second dialog needs a step that queues the inner script first, and
// the rest of the queue then serves the outer dialog. The image tests add gSetImageAlternative, an
// offer that is used up by one run. Two tests look at drawing instead, through pixels and measured
// character boxes.
constexpr int kGrid = IDC_SELECT_SYMBOL_VLSPREADSHEET2212;
constexpr int kCode = IDC_SELECT_SYMBOL_CHARACTER_CODE;

win::LOGFONTA Face(const char* face, int height, int charset = 0)
{
    win::LOGFONTA font{};
    // The structure is zeroed and one byte is left out of the copy, so the name stays terminated
    // even when it is cut.
    std::strncpy(font.lfFaceName, face, win::LF_FACESIZE - 1);
    // In GDI a negative height asks for the character height and a positive one for the cell
    // height. The fonts in these tests use the negative form.
    font.lfHeight = height;
    font.lfWeight = 400;
    font.lfCharSet = static_cast<win::BYTE>(charset);
    return font;
}

// A click in the middle of the grid cell of the character.
Step ClickCharacter(int character)
{
    // The grid has sixteen columns, so the remainder gives the column and the quotient the row.
    // 'A' is 65, which is column 1 of row 4.
    return Look([character](win::HWND dialog) {
        const win::HWND grid = win::GetDlgItem(dialog, kGrid);
        win::RECT cell{};
        ASSERT_EQ(win::SendMessage(grid, GM_GETCELLRECT,
                                   static_cast<win::WPARAM>(win::MAKELONG(static_cast<win::WORD>(character % 16),
                                                                          static_cast<win::WORD>(character / 16))),
                                   reinterpret_cast<win::LPARAM>(&cell)),
                  1);
        win::POINT middle{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        // The cell is given in the grid's own coordinates, while the simulated mouse works in
        // screen coordinates.
        win::ClientToScreen(grid, &middle);
        win::test::Click(middle.x, middle.y);
    });
}

Step ExpectCode(const char* shown)
{
    // The step keeps the pointer, not a copy of the text, so callers have to pass a string that
    // outlives the dialog. The literals used here do.
    return Look([shown](win::HWND dialog) {
        char text[16] = {};
        win::GetDlgItemText(dialog, kCode, text, sizeof text);
        EXPECT_STREQ(text, shown);
    });
}

// The code field set at once, as a paste would.
Step SetCode(const char* text)
{
    // The field receives the complete number in one change, so the dialog has to judge 300 as a
    // whole instead of meeting 3 and 30 first. The pointer must stay valid until the step runs.
    return Look([text](win::HWND dialog) { win::SetDlgItemText(dialog, kCode, text); });
}

// Prepares two usable QuickFonts and an empty memory of the last symbol, and makes sure that no
// target or offer is carried from one test into another.
class SelectSymbolTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Slots 3 and 5 get the same face, so a test that moves between them has to look at the
        // slot number; the face name would not show the difference.
        const win::LOGFONTA serif = Face("Liberation Serif", -256);
        ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 3, &serif), 1);
        ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 5, &serif), 1);
        // The first empty symbol is offered 34 only while no character is remembered, so the
        // result of an earlier test has to be wiped.
        gLastSymbolChar = 0;
        gLastSymbolQuickFont = 0;
    }
    void TearDown() override
    {
        gSymbolTarget = nullptr;
        gSetImageAlternative = SetImageAlternative{};
        win::test::ResetWindowing();
        ModelFixture::TearDown();
    }
    FontChoice QuickFont(int slot)
    {
        FontChoice choice{};
        EXPECT_EQ(FillFontChoice(document, kQuickFontTable, slot, 0, &choice), 1);
        return choice;
    }
    int Run(TextBearingObject* target, FontChoice* choice, std::vector<Step> steps)
    {
        // The dialog refuses to run without a target, so this has to come before the call.
        gSymbolTarget = target;
        dialog_script::WhenTheDialogRuns(std::move(steps));
        const int result = RunSelectSymbolDialog(view.get(), choice);
        EXPECT_TRUE(dialog_script::Pending().empty()) << "the dialog ended before its steps";
        dialog_script::Pending().clear();
        // The targets are often local objects of the test. Clearing the pointer keeps it from
        // outliving them.
        gSymbolTarget = nullptr;
        win::test::ResetWindowing();
        return result;
    }
};

TEST_F(SelectSymbolTest, TheChosenCharacterAndFontGoToTheSymbol)
{
    struct Case
    {
        const char* name;
        std::uint16_t glyph;
        std::vector<Step> steps;
        int result;
        int glyphAfter;
        bool modified;
    };
    // The cases run in this order against one remembered character. The first depends on it still
    // being 0, and the last OK, in the Enter case, leaves 'C' there. The cancelled case after it
    // clicks 'A' but must not replace it.
    const Case cases[] = {
        {"first opening proposes 34", 0, {ExpectCode("34"), Click(win::IDOK)}, kFontDialogOk, 34, true},
        {"the object's own character", 'Q', {ExpectCode("81"), Click(win::IDOK)}, kFontDialogOk, 'Q', false},
        {"a clicked cell", 'Q', {ClickCharacter('A'), ExpectCode("65"), Click(win::IDOK)}, kFontDialogOk, 'A',
         true},
        {"a typed code", 'Q', {Type(kCode, "66"), Click(win::IDOK)}, kFontDialogOk, 'B', true},
        {"a code above 255 is replaced", 'Q', {SetCode("300"), ExpectCode("81"), Click(win::IDOK)},
         kFontDialogOk, 'Q', false},
        {"Enter in the grid presses OK", 'Q', {ClickCharacter('C'), Press(win::VK_RETURN)}, kFontDialogOk, 'C',
         true},
        {"cancelled", 'Q', {ClickCharacter('A'), Click(win::IDCANCEL)}, kFontDialogCancel, 'Q', false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh object for every case, so no glyph or flag is inherited from the one before.
        TextBearingObject symbol;
        symbol.glyph = c.glyph;
        symbol.fontSlot = 3;
        FontChoice choice = QuickFont(3);
        const int changes = pool->changeCount;
        EXPECT_EQ(Run(&symbol, &choice, c.steps), c.result);
        EXPECT_EQ(symbol.glyph, c.glyphAfter);
        // OK by itself is no modification. With 'Q' accepted as it is, or with 300 thrown back to
        // 81, the glyph ends where it began and the pool's count must not move.
        EXPECT_EQ(pool->changeCount != changes, c.modified);
        EXPECT_EQ(symbol.fontSlot, 3);
    }
    EXPECT_EQ(gLastSymbolChar, 'C') << "the last character chosen with OK";
    // The next empty symbol starts from it.
    TextBearingObject next;
    FontChoice choice = QuickFont(3);
    // 67 is 'C', the character the Enter case left behind.
    EXPECT_EQ(Run(&next, &choice, {ExpectCode("67"), Click(win::IDCANCEL)}), kFontDialogCancel);
}

TEST_F(SelectSymbolTest, FontKindsAndTheQuickFontList)
{
    // Another QuickFont from the list.
    TextBearingObject symbol;
    symbol.glyph = 'x';
    symbol.fontSlot = 3;
    FontChoice choice = QuickFont(3);
    const Step pickSlot5 = Look([](win::HWND dialog) {
        // The list index is the slot number. Setting the selection sends no notification, so the
        // message that follows has to tell the dialog.
        win::SendDlgItemMessage(dialog, IDC_SELECT_SYMBOL_LIST1708, win::LB_SETCURSEL, 5, 0);
        win::SendMessage(dialog, win::WM_COMMAND,
                         win::MAKELONG(IDC_SELECT_SYMBOL_LIST1708, win::LBN_SELCHANGE),
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, IDC_SELECT_SYMBOL_LIST1708)));
    });
    EXPECT_EQ(Run(&symbol, &choice, {pickSlot5, Click(win::IDOK)}), kFontDialogOk);
    EXPECT_EQ(symbol.fontSlot, 5);
    EXPECT_EQ(choice.slot, 5);
    EXPECT_EQ(choice.table, kQuickFontTable);
    EXPECT_EQ(gLastSymbolQuickFont, 5);

    // WinFont: the font is registered and the symbol refers to its slot.
    const Step winFontShown = Look([](win::HWND dialog) {
        EXPECT_TRUE(win::IsWindowVisible(win::GetDlgItem(dialog, IDC_SELECT_SYMBOL_SELECT_FONT)));
        EXPECT_EQ(win::IsDlgButtonChecked(dialog, IDC_SELECT_SYMBOL_WINFONT), win::BST_CHECKED);
    });
    // Starts from the object and choice the first run left, so the WinFont is derived from
    // QuickFont 5 and keeps its face.
    EXPECT_EQ(Run(&symbol, &choice, {Click(IDC_SELECT_SYMBOL_WINFONT), winFontShown, Click(win::IDOK)}),
              kFontDialogOk);
    EXPECT_EQ(choice.table, kWinFontTable);
    // The flag decides which table fontSlot counts in. Without it the same number would be taken
    // for a QuickFont.
    EXPECT_NE(symbol.flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(symbol.fontSlot, choice.slot);
    const win::LOGFONTA* registered = DocumentFontLogFont(document, kWinFontTable, choice.slot);
    ASSERT_NE(registered, nullptr);
    EXPECT_STREQ(registered->lfFaceName, "Liberation Serif");

    // Without a target or a choice the dialog does not run.
    EXPECT_EQ(RunSelectSymbolDialog(view.get(), nullptr), kFontDialogCancel);
    // The other half of the guard: a valid choice is not enough while there is no target.
    gSymbolTarget = nullptr;
    EXPECT_EQ(RunSelectSymbolDialog(view.get(), &choice), kFontDialogCancel);
}

// A button whose command opens a nested dialog: the steps run in that
// dialog's own loop (queued before the command opens it), the steps after
// them in the outer dialog again.
Step PressThen(int button, std::vector<Step> steps)
{
    return Look([button, steps](win::HWND dialog) {
        // The command sent below does not return until the nested dialog has closed, so steps
        // queued after it would come too late.
        dialog_script::WhenTheDialogRuns(steps);
        win::SendMessage(dialog, win::WM_COMMAND, win::MAKELONG(button, win::BN_CLICKED),
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, button)));
    });
}

TEST_F(SelectSymbolTest, SelectFontTakesAWinFontInPointsOfTheStaffScale)
{
    // One point is 1804.8 / 72, about 25.07 units, and the fraction is cut off. 12 points give
    // 300.8 and become 300, 72 points give 1804.8 and become 1804.
    document->staffScale = 1804.8; // layout units per inch: 12 points are 300 units
    struct Case
    {
        const char* name;
        const char* points; // null: the font dialog is cancelled
        int height;
    };
    // Sizes from 8 to 72 points are converted. For 6 and 80 the height becomes 512 whatever was
    // entered, and a cancelled font dialog leaves the 256 that QuickFont 3 came with.
    const Case cases[] = {
        {"12 points", "12", -300},
        {"72 points", "72", -1804},
        {"below 8 points", "6", -512},
        {"above 72 points", "80", -512},
        {"cancelled", nullptr, -256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextBearingObject symbol;
        symbol.glyph = 'x';
        FontChoice choice = QuickFont(3);
        std::vector<Step> inFontDialog;
        if (c.points)
        {
            // Copied into a string so that the step owns its text when it runs later.
            const std::string points = c.points;
            inFontDialog.push_back(Look([points](win::HWND font) {
                win::SetDlgItemText(font, cmb3, points.c_str());
            }));
            inFontDialog.push_back(Click(win::IDOK));
        }
        else
            inFontDialog.push_back(Click(win::IDCANCEL));
        // Two closing steps stand in this one script. The one before it ends the font dialog, and
        // this one is then taken up by the symbol dialog underneath.
        inFontDialog.push_back(Click(win::IDOK));
        EXPECT_EQ(Run(&symbol, &choice, {Click(IDC_SELECT_SYMBOL_WINFONT), PressThen(IDC_SELECT_SYMBOL_SELECT_FONT,
                                                                                      inFontDialog)}),
                  kFontDialogOk);
        EXPECT_EQ(choice.table, kWinFontTable);
        EXPECT_NE(symbol.flags & TextBearingObject::kWinFont, 0);
        // The slot is read from the symbol, not from the choice, so this also proves that the
        // object refers to the font that was registered.
        const win::LOGFONTA* font = DocumentFontLogFont(document, kWinFontTable, symbol.fontSlot);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->lfHeight, c.height);
        EXPECT_STREQ(font->lfFaceName, "Liberation Serif");
    }
}

TEST_F(SelectSymbolTest, SelectFontsSelectButtonRegistersTheChosenWinFont)
{
    document->staffScale = 1804.8;
    FontChoice choice = QuickFont(3);
    // Set before the dialog opens, to show that choosing another size does not drop an attribute
    // the choice already had.
    choice.logfont.lfUnderline = 1;
    const std::vector<Step> inFontDialog = {
        Look([](win::HWND font) { win::SetDlgItemText(font, cmb3, "24"); }), Click(win::IDOK),
        Look([](win::HWND dialog) {
            char height[16] = {};
            win::GetDlgItemText(dialog, IDC_SELECT_FONT_HEIGHT_IN_STAFF_LINES, height, sizeof height);
            EXPECT_STREQ(height, "4.69") << "601 units";
            EXPECT_EQ(win::IsDlgButtonChecked(dialog, IDC_SELECT_FONT_SPECIFY_A_WINFONT), win::BST_CHECKED);
        }),
        Click(win::IDOK)};
    // Four steps are nested behind the button: two for the font dialog, then the check of the
    // height and the OK for the dialog that opened it.
    dialog_script::WhenTheDialogRuns({Click(IDC_SELECT_FONT_SPECIFY_A_WINFONT),
                                      PressThen(IDC_SELECT_FONT_SELECT, inFontDialog)});
    // Called directly because the fixture's Run opens a different dialog, so the check for
    // leftover steps is repeated here.
    EXPECT_EQ(RunSelectFontDialog(view.get(), &choice), kFontDialogOk);
    EXPECT_TRUE(dialog_script::Pending().empty());
    EXPECT_EQ(choice.table, kWinFontTable);
    // 24 points are 24 * 1804.8 / 72 = 601.6 units, cut to 601 and stored as a negative character
    // height.
    EXPECT_EQ(choice.logfont.lfHeight, -601);
    EXPECT_EQ(choice.logfont.lfUnderline, 1) << "the underline stays as it was";
    const win::LOGFONTA* registered = DocumentFontLogFont(document, kWinFontTable, choice.slot);
    ASSERT_NE(registered, nullptr);
    EXPECT_STREQ(registered->lfFaceName, "Liberation Serif");
    EXPECT_EQ(registered->lfHeight, -601);
}

TEST_F(SelectSymbolTest, TheGridShowsTheFontsCharactersWithTheCurrentOneInRed)
{
    TextBearingObject symbol;
    symbol.glyph = 'A';
    symbol.fontSlot = 3;
    FontChoice choice = QuickFont(3);
    win::test::Image image;
    win::RECT current{}, other{}, header{};
    // Captures by reference, because the pixels and rectangles are needed after the dialog is
    // gone. The locals outlive it, since Run returns first.
    const Step capture = Look([&](win::HWND dialog) {
        const win::HWND grid = win::GetDlgItem(dialog, kGrid);
        // Lets the waiting messages through before the pixels are read; otherwise the picture
        // could be taken ahead of the grid's painting.
        dialog_script::Pump(dialog);
        image = win::test::ClientPixels(grid);
        // Column 1 of row 4 is 4 * 16 + 1 = 65, the current 'A'. The cell next to it is 66, 'B',
        // and serves as the counterexample.
        win::SendMessage(grid, GM_GETCELLRECT, win::MAKELONG(1, 4), reinterpret_cast<win::LPARAM>(&current));
        win::SendMessage(grid, GM_GETCELLRECT, win::MAKELONG(2, 4), reinterpret_cast<win::LPARAM>(&other));
        // A row of 0xFFFF stands for the heading line above the cells, and column 0xA is the one
        // whose digit is checked.
        win::SendMessage(grid, GM_GETCELLRECT, win::MAKELONG(0xA, 0xFFFF), reinterpret_cast<win::LPARAM>(&header));
        // For a look at the whole dialog.
        if (const char* out = std::getenv("VELMORA_SYMBOL_PNG"))
            win::test::WritePng(win::test::ComposedWindow(dialog), out);
    });
    EXPECT_EQ(Run(&symbol, &choice, {capture, Click(win::IDCANCEL)}), kFontDialogCancel);
    ASSERT_GT(image.width, 0);
    auto count = [&](const win::RECT& r, auto test) {
        int n = 0;
        // Right and bottom are outside the rectangle, as is usual for a RECT.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += test(image.At(x, y)) ? 1 : 0;
        return n;
    };
    // A COLORREF holds red in its lowest byte, then green, then blue. The limits are wide so that
    // smoothed edges of the glyph do not decide the result.
    const auto red = [](win::COLORREF c) { return (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x60 && (c >> 16) < 0x60; };
    const auto dark = [](win::COLORREF c) { return (c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c >> 16) < 0x60; };
    // Grid lines are black, so look inside the cells.
    auto inside = [](win::RECT r) {
        r.left += 3;
        r.top += 3;
        r.right -= 2;
        r.bottom -= 2;
        return r;
    };
    // A lower bound instead of an exact count, since the number of inked pixels depends on how the
    // font is rasterized.
    EXPECT_GT(count(inside(current), red), 10) << "the current 'A' in the playback colour";
    EXPECT_EQ(count(inside(other), red), 0);
    EXPECT_GT(count(inside(other), dark), 10) << "'B' in ink";
    EXPECT_GT(count(inside(header), dark), 3) << "the column digit";
}

// Measures and draws on a memory device context alone, so it needs neither the document nor a
// dialog and does without the fixture.
TEST(SymbolMetricsTest, RelatedMusicSignsShareOneScaleAndTextFontsOne)
{
    ASSERT_NE(gMusicFontName[0], '\0');
    win::HDC dc = win::CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    SymbolMetrics music;
    MeasureSymbolFont(dc, Face(gMusicFontName, -20, 2), 20, &music);
    ASSERT_GT(music.tallest, 0);
    EXPECT_EQ(music.baseHeight, 18);
    // Characters 43 to 46 have to report the box of 42, so that signs of one family are drawn at
    // one scale and do not each fill their own cell.
    for (int c = 43; c <= 46; ++c)
    {
        EXPECT_EQ(music.widths[c], music.widths[42]) << c;
        EXPECT_EQ(music.heights[c], music.heights[42]) << c;
    }
    EXPECT_EQ(music.widths[197], music.widths[219]);
    EXPECT_EQ(music.heights[249], music.heights[245]);

    SymbolMetrics text;
    MeasureSymbolFont(dc, Face("Liberation Serif", -20), 20, &text);
    ASSERT_GT(text.tallest, 0);
    constexpr int kM = 'M', kI = 'i';
    // Checked first, because a font that measured nothing would make the comparison of widths
    // below meaningless.
    EXPECT_GT(text.heights[kM], 0);
    EXPECT_NE(text.widths[kI], text.widths[kM]) << "text characters keep their own boxes";
    // A face that is not there still draws with a substitute, never crashes.
    win::RECT cell{0, 0, 20, 20};
    DrawSymbolCell(dc, Face("Liberation Serif", -20), text, 'M', cell, true, 0, 0);
    win::DeleteDC(dc);
}

// "Select Symbol" pressed in Set Image: the steps run in the nested
// dialog's own loop (queued before the button's command opens it), the
// steps after them in Set Image again.
Step SelectSymbolThen(std::vector<Step> steps)
{
    return Look([steps](win::HWND dialog) {
        // As with PressThen, the inner script has to be waiting before the button's command is
        // sent, for that call returns when the symbol dialog has closed.
        dialog_script::WhenTheDialogRuns(steps);
        win::SendMessage(dialog, win::WM_COMMAND, win::MAKELONG(IDC_SET_IMAGE_SELECT_SYMBOL, win::BN_CLICKED),
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, IDC_SET_IMAGE_SELECT_SYMBOL)));
    });
}

// Builds on the symbol fixture for its QuickFonts and for the TearDown that clears an offer a
// failed test left behind.
class SetImageSymbolTest : public SelectSymbolTest
{
  protected:
    TextBearingObject* NewText(const char* text)
    {
        TextBearingObject* object =
            TextBearingObject::ConstructWithText(document, text, ObjectType::PlainTextBearing);
        EXPECT_NE(object, nullptr);
        // Slot 5 is one of the two slots SetUp fills, so the text has a real font when the dialog
        // reads it.
        object->fontSlot = 5;
        return object;
    }
    int RunSetImage(TextBearingObject* object, std::vector<Step> steps)
    {
        dialog_script::WhenTheDialogRuns(std::move(steps));
        FontChoice choice{};
        // The choice is filled from the object itself, so every run opens on what the previous one
        // stored.
        EXPECT_EQ(object->FillChoice(document, &choice), 1);
        const int result = RunSetImageWindow(view.get(), object, &choice);
        EXPECT_TRUE(dialog_script::Pending().empty());
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        return result;
    }
};

TEST_F(SetImageSymbolTest, TheObjectsAlternativesReplaceTextAndSymbol)
{
    // A text switched to a single symbol takes the offered glyph and its
    // music-font substitution.
    TextBearingObject* text = NewText("Crescendo");
    gSetImageAlternative.text = "Cresc.";
    gSetImageAlternative.symbolGlyph = 173;
    gSetImageAlternative.symbolSubstitution = 1;
    gSetImageAlternative.symbolSlot = 3;
    EXPECT_EQ(RunSetImage(text, {Click(IDC_SET_IMAGE_SINGLE_SYMBOL), Click(win::IDOK)}), kFontDialogOk);
    // This flag tells a text from a single symbol. While it is off, the glyph is what counts.
    EXPECT_EQ(text->flags & TextBearingObject::kOwnsText, 0);
    EXPECT_EQ(text->glyph, 173);
    EXPECT_NE(text->flags & TextBearingObject::kMusicFontSubstitution, 0);
    // The offer is cleared by the run that used it, which is why the way back to a text below has
    // to set it again.
    EXPECT_EQ(gSetImageAlternative.symbolGlyph, 0) << "the offer holds for one run";
    EXPECT_EQ(gSetImageAlternative.text, nullptr);

    // The symbol switched back to a text line takes the offered text.
    gSetImageAlternative.text = "Cresc.";
    gSetImageAlternative.textSlot = 5;
    EXPECT_EQ(RunSetImage(text, {Click(IDC_SET_IMAGE_TEXT_LINE), Click(win::IDOK)}), kFontDialogOk);
    ASSERT_NE(text->flags & TextBearingObject::kOwnsText, 0);
    EXPECT_STREQ(text->text, "Cresc.");
    // The substitution belongs to the symbol, so it must go when the object becomes a text again.
    EXPECT_EQ(text->flags & TextBearingObject::kMusicFontSubstitution, 0);

    // Without an offer: a glyph of 0 becomes the text's first character,
    // and the glyph comes back as a one-character text.
    TextBearingObject* plain = NewText("Calando");
    // No offer is pending and there is no glyph to keep, so the dialog has to derive one from the
    // text.
    plain->glyph = 0;
    EXPECT_EQ(RunSetImage(plain, {Click(IDC_SET_IMAGE_SINGLE_SYMBOL), Click(win::IDOK)}), kFontDialogOk);
    EXPECT_EQ(plain->glyph, 'C');
    EXPECT_EQ(RunSetImage(plain, {Click(IDC_SET_IMAGE_TEXT_LINE), Click(win::IDOK)}), kFontDialogOk);
    // "Calando" comes back as "C": the change to a symbol keeps one character and the rest of the
    // text is gone.
    EXPECT_STREQ(plain->text, "C");
}

TEST_F(SetImageSymbolTest, SelectSymbolPicksTheGlyphOnlyWhenBothDialogsSayOk)
{
    TextBearingObject* symbol = NewText("x");
    // Turns the text into a symbol first. Its glyph is then the text's first character, 'x', the
    // starting point for the cases below.
    EXPECT_EQ(RunSetImage(symbol, {Click(IDC_SET_IMAGE_SINGLE_SYMBOL), Click(win::IDOK)}), kFontDialogOk);
    ASSERT_EQ(symbol->glyph, 'x');
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int result;
        int glyph;
    };
    // Each script picks a cell, answers the symbol dialog and then answers Set Image. The cases
    // share one object, so the 'K' expected in the second and third is the one stored by the
    // first.
    const Case cases[] = {
        {"both OK", {SelectSymbolThen({ClickCharacter('K'), Click(win::IDOK), Click(win::IDOK)})}, kFontDialogOk,
         'K'},
        {"symbol cancelled", {SelectSymbolThen({ClickCharacter('L'), Click(win::IDCANCEL), Click(win::IDOK)})},
         kFontDialogOk, 'K'},
        {"set image cancelled",
         {SelectSymbolThen({ClickCharacter('M'), Click(win::IDOK), Click(win::IDCANCEL)})}, kFontDialogCancel,
         'K'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunSetImage(symbol, c.steps), c.result);
        EXPECT_EQ(symbol->glyph, c.glyph);
        // The symbol dialog needs a target to run, so Set Image has to supply it for the nested
        // call and take it back afterwards, whichever way the dialogs end.
        EXPECT_EQ(gSymbolTarget, nullptr);
    }
    // A music-symbol QuickFont gives the glyph the music-font substitution.
    const Step pickSlot2 = Look([](win::HWND dialog) {
        win::SendDlgItemMessage(dialog, IDC_SELECT_SYMBOL_LIST1708, win::LB_SETCURSEL, 2, 0);
        win::SendMessage(dialog, win::WM_COMMAND,
                         win::MAKELONG(IDC_SELECT_SYMBOL_LIST1708, win::LBN_SELCHANGE),
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, IDC_SELECT_SYMBOL_LIST1708)));
    });
    const win::LOGFONTA music = Face(gMusicFontName, -512, 2);
    // The music face is put into slot 2 just before it is needed, so the cases above worked
    // without it.
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 2, &music), 1);
    EXPECT_EQ(RunSetImage(symbol, {SelectSymbolThen({pickSlot2, ClickCharacter(0x43), Click(win::IDOK),
                                                     Click(win::IDOK)})}),
              kFontDialogOk);
    EXPECT_EQ(symbol->glyph, 0x43);
    // The symbol keeps its code, 0x43, and the flag records that it is meant in the music font.
    EXPECT_NE(symbol->flags & TextBearingObject::kMusicFontSubstitution, 0);
}

} // namespace

#include "shell/CharacterSets.h"

// The offered text font is what the typing language is measured against:
// a symbol switched to the offered text keeps a font of the offer's
// character set, whatever the input locale, and the locale is the user's
// again once the dialog ends.
TEST_F(SetImageSymbolTest, TheOfferedFontStartsTheInputLanguageRule)
{
    constexpr int kGreekLanguage = 0x0408;
    constexpr int kGreekSet = 161;
    // Sets the user's typing language. The assertion that follows makes sure the character set has
    // really changed, since the test would prove nothing otherwise.
    SetInputLocale(kGreekLanguage);
    ASSERT_EQ(gInputCharset, kGreekSet);
    TextBearingObject* symbol = NewText("x");
    // Without its text the object is a symbol, so the dialog opens on the glyph and has to switch
    // to the text line.
    symbol->ReleaseText(document);
    symbol->glyph = 173;
    symbol->fontSlot = 3;
    gSetImageAlternative.text = "Cresc.";
    // Slot 5 was set up with character set 0, so the offered font differs from the Greek input
    // locale, and that difference is what the rule is tested on.
    gSetImageAlternative.textSlot = 5;
    EXPECT_EQ(RunSetImage(symbol, {Click(IDC_SET_IMAGE_TEXT_LINE), Click(win::IDOK)}), kFontDialogOk);
    EXPECT_STREQ(symbol->text, "Cresc.");
    // A WinFont flag here would mean that the dialog had picked a font for the typing language in
    // place of the offered one.
    EXPECT_EQ(symbol->flags & TextBearingObject::kWinFont, 0) << "no font chosen for Greek";
    EXPECT_NE(symbol->charset, kGreekSet);
    EXPECT_EQ(gInputCharset, kGreekSet) << "the user's locale again";
    // The input character set is process-wide and TearDown does not touch it, so the test puts in
    // the values for English by itself.
    SetInputCharset(0, 0x0409);
}
