// Setup QuickFonts (819) and its work table, the Windows font dialog's
// sizes, the best QuickFont for a WinFont and the in-place edit font.
#include "DialogScript.h"
#include "tests/model/ModelFixture.h"

#include "model/ProgramSettings.h"
#include "render/DocumentFonts.h"
#include "resources/resource.h"
#include "text/FontDialogs.h"
#include "text/QuickFontDialogs.h"
#include "win/commdlg.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using dialog_script::Click;
using dialog_script::Look;
using dialog_script::Step;
using dialog_script::Type;

// The list box of QuickFonts in the setup dialog. Pick chooses entries in it, and the rename test
// reads an entry back from it.
constexpr int kList = IDC_SETUP_QUICK_FONTS_LIST1708;

// Builds a LOGFONTA from the few fields these tests compare. The record starts zeroed, so italic
// stays 0 unless a test sets it afterwards.
win::LOGFONTA QuickFace(const char* face, int height, int weight = 400, int charset = 0)
{
    win::LOGFONTA font{};
    // Copying at most LF_FACESIZE - 1 characters leaves the last byte of the zeroed array alone,
    // so a longer name is cut but still terminated.
    std::strncpy(font.lfFaceName, face, win::LF_FACESIZE - 1);
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfCharSet = static_cast<win::BYTE>(charset);
    return font;
}

// A list item chosen as a click would.
Step Pick(int item)
{
    // The item is captured by value because the step runs inside the dialog, after Pick has
    // returned.
    return Look([item](win::HWND dialog) {
        win::SendDlgItemMessage(dialog, kList, win::LB_SETCURSEL, static_cast<win::WPARAM>(item), 0);
        // A list box sends no LBN_SELCHANGE when its selection is set by message, so the
        // notification is sent by hand. Without it the dialog would not hear of the new choice.
        win::SendMessage(dialog, win::WM_COMMAND, win::MAKELONG(kList, win::LBN_SELCHANGE),
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, kList)));
    });
}

// Gives the tests a document whose QuickFonts all start alike except for their numbered names, so
// a difference found later comes from the test itself.
class QuickFontsTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        for (int slot = 0; slot < kQuickFontWorkEntries; ++slot)
        {
            // Two staff lines high: a line counts 128 units here, as the lyric test shows when
            // 3.00 lines become -384.
            const win::LOGFONTA font = QuickFace("Liberation Sans", -256);
            ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, slot, &font), 1);
            std::snprintf(document->textStyles[slot].name, sizeof document->textStyles[slot].name, "Style %d",
                          slot);
        }
        // A marker value. The rename test expects it untouched, and the lyric test expects it
        // replaced by 512.
        document->settings.lyricOffsets[0] = 100;
        // These globals outlive a test, so they are put back to 0 to keep one test's dialog from
        // influencing the next.
        gCurrentQuickFontEntry = 0;
        gSaveQuickFontPreferences = 0;
    }
    // Releases what the tests leave in globals before the base fixture is torn down. Steps still
    // waiting are dropped, or they would run in the next test's dialog.
    void TearDown() override
    {
        FreeQuickFontWorkTable();
        DeleteInPlaceEditFont();
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        ModelFixture::TearDown();
    }
    // Queues the steps, runs the dialog and returns its result. The last step has to close the
    // dialog, as Click(IDOK) or Click(IDCANCEL) does, because the call returns only when the
    // dialog has ended.
    int RunSetup(std::vector<Step> steps)
    {
        dialog_script::WhenTheDialogRuns(std::move(steps));
        const int result = RunSetupQuickFontsDialog(view.get());
        // Steps left over mean that the dialog closed too early and some checks never ran. They
        // are reported, then cleared so that a second RunSetup starts with an empty queue.
        EXPECT_TRUE(dialog_script::Pending().empty()) << "the dialog ended before its steps";
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        return result;
    }
    // A slot without a font gives an empty string, so a comparison fails with a readable message
    // instead of reading through a null pointer.
    std::string Face(int slot)
    {
        const win::LOGFONTA* font = DocumentFontLogFont(document, kQuickFontTable, slot);
        return font ? font->lfFaceName : "";
    }
};

TEST_F(QuickFontsTest, SetupRenamesAndRestylesOnlyTheEntriesChanged)
{
    // Entry 5 is renamed and entry 7 made bold in one run. The first Look checks that the name
    // field has appeared with the old name, the second that the list shows the typed name before
    // OK is clicked.
    EXPECT_EQ(RunSetup({Pick(5), Click(IDC_SETUP_QUICK_FONTS_SET_NEW_QUICK_NAME),
                        Look([](win::HWND dialog) {
                            EXPECT_TRUE(win::IsWindowVisible(win::GetDlgItem(dialog, IDC_SETUP_QUICK_FONTS_EDIT1204)));
                            char name[40] = {};
                            win::GetDlgItemText(dialog, IDC_SETUP_QUICK_FONTS_EDIT1204, name, sizeof name);
                            EXPECT_STREQ(name, "Style 5");
                        }),
                        Type(IDC_SETUP_QUICK_FONTS_EDIT1204, "Strings"),
                        Look([](win::HWND dialog) {
                            char shown[40] = {};
                            // LB_GETTEXT carries no buffer size, so the array must have room for
                            // the whole entry and its terminator.
                            win::SendDlgItemMessage(dialog, kList, win::LB_GETTEXT, 5,
                                                    reinterpret_cast<win::LPARAM>(shown));
                            EXPECT_STREQ(shown, "Strings");
                        }),
                        Pick(7), Click(IDC_SETUP_QUICK_FONTS_BOLD), Click(win::IDOK)}),
              kFontDialogOk);
    EXPECT_STREQ(document->textStyles[5].name, "Strings");
    const win::LOGFONTA* bold = DocumentFontLogFont(document, kQuickFontTable, 7);
    ASSERT_NE(bold, nullptr);
    // Any weight clearly above the regular 400 counts as bold, so the test does not depend on the
    // exact number the dialog stores.
    EXPECT_GT(bold->lfWeight, 550);
    // Slots 4, 6 and 8 are the neighbours of the two changed entries and would show an index that
    // is off by one. Slots 0 and 63 lie far from both.
    for (int slot : {0, 4, 6, 8, 63})
    {
        SCOPED_TRACE(slot);
        EXPECT_EQ(document->textStyles[slot].name, "Style " + std::to_string(slot));
        EXPECT_EQ(DocumentFontLogFont(document, kQuickFontTable, slot)->lfWeight, 400);
    }
    EXPECT_EQ(document->settings.lyricOffsets[0], 100) << "the lyric QuickFont did not change";
    // The work table must be gone once the dialog has returned. This is checked here because
    // TearDown would free a forgotten one unnoticed.
    EXPECT_EQ(gQuickFontWorkTable, nullptr);
    // Opening the dialog takes no WinFont slot of the document.
    for (int slot = 0; slot < kDocumentFontSlots; ++slot)
        EXPECT_EQ(DocumentFontLogFont(document, kWinFontTable, slot), nullptr) << slot;
}

TEST_F(QuickFontsTest, ChangingTheLyricQuickFontRefitsTheLyricLines)
{
    EXPECT_EQ(RunSetup({Pick(kLyricQuickFont), Type(IDC_SETUP_QUICK_FONTS_HEIGHT_IN_STAFF_LINES, "3.00"),
                        Click(win::IDOK)}),
              kFontDialogOk);
    // 3.00 staff lines of 128 units are 384, stored negative as a character height.
    EXPECT_EQ(DocumentFontLogFont(document, kQuickFontTable, kLyricQuickFont)->lfHeight, -384);
    // The offset becomes the new height plus one staff line, 512 in place of the 100 from SetUp.
    EXPECT_EQ(document->settings.lyricOffsets[0], 384 + 128);

    // Cancel keeps everything.
    EXPECT_EQ(RunSetup({Pick(2), Click(IDC_SETUP_QUICK_FONTS_ITALIC), Click(win::IDCANCEL)}), kFontDialogCancel);
    // The italic box of entry 2 was clicked before Cancel, so a 1 here would mean that the click
    // had reached the document.
    EXPECT_EQ(DocumentFontLogFont(document, kQuickFontTable, 2)->lfItalic, 0);
}

TEST_F(QuickFontsTest, ResetTakesTheBuiltInFontsForSlotsUpTo18Only)
{
    // Works on the table without the dialog. It has to be opened before the reset and applied
    // before it is freed, since only applying writes to the document.
    ASSERT_TRUE(OpenQuickFontWorkTable(document, true));
    ResetQuickFontWorkTable();
    // The result counts the entries that were written, so the slots past the built-in ones must
    // not be included.
    EXPECT_EQ(ApplyQuickFontWorkTable(view.get()), kBuiltInQuickFonts);
    FreeQuickFontWorkTable();
    for (int slot = 0; slot < kQuickFontWorkEntries; ++slot)
    {
        SCOPED_TRACE(slot);
        if (slot < kBuiltInQuickFonts)
        {
            TextStyleRecord style;
            win::LOGFONTA builtIn{};
            // The expected font and name are parsed from the built-in text itself, so the test
            // holds no second copy of them.
            ParseQuickFont(slot, BuiltInQuickFontText(slot), &style, &builtIn, false);
            EXPECT_EQ(Face(slot), builtIn.lfFaceName);
            EXPECT_EQ(DocumentFontLogFont(document, kQuickFontTable, slot)->lfHeight, builtIn.lfHeight);
            EXPECT_STREQ(document->textStyles[slot].name, style.name);
        }
        else
        {
            EXPECT_EQ(Face(slot), "Liberation Sans");
            EXPECT_EQ(document->textStyles[slot].name, "Style " + std::to_string(slot));
        }
    }
    // Shows that the loop proved something: had the built-in face equalled the one from SetUp, a
    // reset that did nothing could pass.
    EXPECT_NE(Face(1), "Liberation Sans") << "slot 1 is a music-symbol font";
}

TEST(ChordFileName, BuiltInSetAndShortening)
{
    // Only the built-in set loses its folder and extension, whatever its letter case. Other names
    // keep both and are cut at the end, here after 40 characters.
    const struct
    {
        const char* name;
        const char* shown;
    } cases[] = {
        {"VL Default", "VL Default"},
        {"/home/u/chords/VL Default.CHD", "VL Default"},
        {"C:\\Chords\\vl default.chd", "VL Default"},
        {"Jazz.CHD", "Jazz.CHD"},
        {"/a/very/long/folder/name/that/goes/on/and/on/Jazz.CHD", "/a/very/long/folder/name/that/goes/on/an"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The buffer is 8 bytes larger than the length limit, so the cut must come from the
        // function's own limit.
        char shown[kShownChordFileLength + 8];
        ShownChordFileName(c.name, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown);
    }
}

// The Windows font dialog gets the point size of the height; confirmed
// unchanged, the height stays exactly as it was.
TEST_F(QuickFontsTest, FontDialogSizesRoundTrip)
{
    for (double scale : {1804.8, 1500.0})
        for (int points : {8, 12, 24, 72})
        {
            SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(points));
            document->staffScale = scale;
            // Not a whole number of points: the rounding must not show.
            const int height = -(static_cast<int>(scale * points / 72.0) + 2);
            FontChoice choice{};
            choice.logfont = QuickFace("Liberation Serif", height);
            const std::string shown = std::to_string(points);
            dialog_script::WhenTheDialogRuns({Look([shown](win::HWND font) {
                                                  char size[16] = {};
                                                  win::GetDlgItemText(font, cmb3, size, sizeof size);
                                                  EXPECT_EQ(shown, size);
                                              }),
                                              Click(win::IDOK)});
            EXPECT_TRUE(ChooseWinFont(document, nullptr, &choice));
            // For 12 points at 1804.8 the height is -(300 + 2) = -302, while 12 points converted
            // back give -300. Finding -302 shows that OK did not convert the size again.
            EXPECT_EQ(choice.logfont.lfHeight, height);
            EXPECT_EQ(FontHeightToPoints(document, height), points);
            // The conversion drops the fraction: 1804.8 * 12 / 72 = 300.8 becomes -300.
            EXPECT_EQ(PointsToFontHeight(document, points), -static_cast<int>(scale * points / 72.0));
            dialog_script::Pending().clear();
            win::test::ResetWindowing();
        }
    document->staffScale = 1804.8;
    // 6 and 80 points lie outside the sizes tried above and both give the fixed -512, not the
    // scaled -150 and -2005.
    EXPECT_EQ(PointsToFontHeight(document, 6), -512);
    EXPECT_EQ(PointsToFontHeight(document, 80), -512);
}

TEST_F(QuickFontsTest, BestQuickFontWeighsWeightHeightAndCharacterSet)
{
    // Slots 0-63 are all regular 2-line fonts; a few differ.
    const win::LOGFONTA boldLarge = QuickFace("Liberation Serif", -601, 700);
    // Charset 161 is Greek. The height -601 is 24 points at a scale of 1804.8, where 601.6 loses
    // its fraction.
    const win::LOGFONTA boldLargeGreek = QuickFace("Liberation Serif", -601, 700, 161);
    const win::LOGFONTA boldSmall = QuickFace("Liberation Serif", -300, 700);
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 9, &boldSmall), 1);
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 11, &boldLargeGreek), 1);
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 12, &boldLarge), 1);
    win::LOGFONTA italic = boldLarge;
    italic.lfItalic = 1;
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 13, &italic), 1);
    // Slot 11 comes before 12 with the same weight and height, so only its character set rules it
    // out. For -310, slot 9 is 10 units away and slots 11 to 13 are 291 away. In the last case
    // slot 0 wins although its face differs, because its weight and height fit.
    const struct
    {
        const char* name;
        win::LOGFONTA wanted;
        int slot;
    } cases[] = {
        {"bold 24 points: the same character set first", boldLarge, 12},
        {"italic breaks the tie", italic, 13},
        {"the Greek one only for Greek", boldLargeGreek, 11},
        {"small bold: nearest height", QuickFace("Liberation Serif", -310, 700), 9},
        {"regular two lines: the first of equals", QuickFace("Liberation Serif", -256, 400), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BestQuickFont(document, c.wanted), c.slot);
    }
}

// The edit font shows the text at its size in the view: the height scaled
// by the zoom, and at most the maximum when one is given.
TEST_F(QuickFontsTest, InPlaceEditFontFollowsTheZoom)
{
    // The pixels are height * zoom / 128: 256 * 4 / 128 = 8 and 1024 * 4 / 128 = 32. A maximum of
    // 0 sets no limit, while kTextDialogEditFontMax brings 32 down to 25.
    const struct
    {
        int zoom;
        int height;
        int maximum;
        int pixels;
    } cases[] = {{4, -256, 0, 8}, {8, -256, 0, 16}, {4, -1024, 0, 32}, {4, -1024, kTextDialogEditFontMax, 25},
                 {16, -256, kTextDialogEditFontMax, 25}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(c.height));
        view->zoom = c.zoom;
        const win::LOGFONTA font = QuickFace("Liberation Serif", c.height);
        ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 6, &font), 1);
        FontChoice choice{};
        choice.table = kQuickFontTable;
        choice.slot = 6;
        // The caller's record takes the document's font.
        const win::HFONT made = CreateInPlaceEditFont(view.get(), &choice, c.maximum);
        ASSERT_NE(made, nullptr);
        // The font is also kept in the global, through which TearDown deletes it, so the test does
        // not delete the handle itself.
        EXPECT_EQ(made, gInPlaceEditFont);
        EXPECT_EQ(choice.logfont.lfHeight, c.height);
        EXPECT_STREQ(choice.logfont.lfFaceName, "Liberation Serif");
        win::LOGFONTA shown{};
        ASSERT_NE(win::GetObject(made, sizeof shown, &shown), 0);
        EXPECT_EQ(shown.lfHeight, -c.pixels);
    }
    // Without a view no font is made, and the one from the last round is given up too.
    EXPECT_EQ(CreateInPlaceEditFont(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(gInPlaceEditFont, nullptr);
}

} // namespace
