// The frame's rebar: first start, restoring, invalid stored layouts, saving,
// rebuilding and floating the main tools; and the undo and redo texts.
#include "SettingsFixture.h"
#include "ActiveViewWindow.h"

#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "shell/CommandState.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"
#include "render/Fonts.h"
#include "render/DocumentFonts.h"
#include "shell/ProgramSettings.h"
#include "shell/TextToolbar.h"
#include "shell/Toolbars.h"
#include "shell/UserInterfaceServices.h"
#include "win/input.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace
{

using namespace win;

// Band ids in rebar order, and which are shown.
struct Band
{
    UINT id;
    bool shown;
    // Set from RBBS_BREAK: the band starts a new row of the rebar.
    bool breaks;
};

// Asks the live rebar rather than the settings, so the result shows what a build really made. It
// is a copy, which lets a test compare the bands before and after a rebuild.
std::vector<Band> Bands()
{
    std::vector<Band> out;
    const int n = static_cast<int>(SendMessage(gRebar, RB_GETBANDCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
    {
        REBARBANDINFO info;
        // Only the id and the style are requested; the other fields of info are not to be read.
        info.fMask = RBBIM_ID | RBBIM_STYLE;
        SendMessage(gRebar, RB_GETBANDINFO, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
        out.push_back({info.wID, !(info.fStyle & RBBS_HIDDEN), (info.fStyle & RBBS_BREAK) != 0});
    }
    return out;
}

// Order alone, for comparing with the two order tables below without regard to visibility or row
// breaks.
std::vector<UINT> Ids()
{
    std::vector<UINT> ids;
    for (const Band& b : Bands())
        ids.push_back(b.id);
    return ids;
}

// Reads the values RBand0, RBand1 and so on, at most 16, as text. The list ends at the first value
// that is absent or empty, so with RBand4 missing only RBand0 to RBand3 come back, even if RBand5
// is stored.
std::vector<std::string> StoredLayout()
{
    std::vector<std::string> out;
    for (int n = 0; n < 16; ++n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "RBand%d", n);
        char text[128];
        if (ReadSettingString(kToolbarSection, name, "", text, sizeof text) == 0)
            break;
        out.push_back(text);
    }
    return out;
}

// The order of the descriptor table. A rebuild with reset and the fallback for a stored layout
// with a repeated id also end in this order.
const std::vector<UINT> kTableOrder = {1001, 1002, 1003, 1009, 1004, 1011, 1010, 1005, 1006, 1007, 1008};
// The order a first start writes and follows. Against the table, 1007 and 1005 move up behind
// 1002, and 1004 drops to the last place but one.
const std::vector<UINT> kDefaultOrder = {1001, 1002, 1007, 1005, 1003, 1009, 1011, 1010, 1006, 1004, 1008};

// Gives the tests a frame window on a fresh windowing state with a fake clock, and sets the option
// globals that the rebar build reads. The toolbar handles are program globals too, so they are
// cleared between builds and after the test.
class RebarLayoutTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        test::ResetWindowing();
        test::UseFakeClock(10000);
        SetMessageBoxAnswer(0);
        WNDCLASSEX wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "RebarTestFrame";
        RegisterClassEx(&wc);
        frame = CreateWindowEx(0, "RebarTestFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 600,
                               nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        // Button sizes depend on these two globals, so they are fixed before a build; the size
        // test varies them and rebuilds.
        gSmallToolBars = 1;
        gToolBarText = 1;
        // The shown options at their defaults.
        gFileToolbar = gEditToolbar = gCDToolbar = gViewToolbar = gWinToolbar = gVoxToolbar = gPageToolbar = 1;
        // With these three off, a first start hides three of the eleven bands: 1009, 1011 and
        // 1010.
        gLRToolbar = gTextToolbar = gNoteToolbar = 0;
        gToolsToolbarShown = 1;
    }
    // The rebar goes while the windowing state still knows it, and the handle globals are cleared
    // so that the next test does not meet handles of destroyed windows. The base fixture, set up
    // first, is taken down last.
    void TearDown() override
    {
        if (gRebar != nullptr && IsWindow(gRebar))
            DestroyWindow(gRebar);
        gRebar = nullptr;
        // The descriptors hold pointers to the handle globals, so clearing through them resets the
        // globals themselves. The entry with id 0 marks the end of the table and is not followed.
        for (ToolbarDescriptor& d : gToolbarDescriptors)
            if (d.id != 0)
            {
                *d.toolbar = nullptr;
                *d.tooltip = nullptr;
            }
        test::ResetWindowing();
        SettingsTest::TearDown();
    }
    // Builds the rebar the way the first start of a run does.
    HWND FirstBuild()
    {
        // A test may build several times, so what an earlier build left is removed first. The
        // stored settings are not touched here: what they hold at the call decides the layout.
        if (gRebar != nullptr && IsWindow(gRebar))
            DestroyWindow(gRebar);
        gRebar = nullptr;
        for (ToolbarDescriptor& d : gToolbarDescriptors)
            if (d.id != 0)
                *d.toolbar = *d.tooltip = nullptr;
        ResetRebarForNewRun();
        return CreateRebar(frame, 0);
    }
    HWND frame = nullptr;
};

TEST_F(RebarLayoutTest, DescriptorTableHoldsTheElevenBarsInOrder)
{
    std::vector<UINT> ids;
    for (const ToolbarDescriptor& d : gToolbarDescriptors)
    {
        // The table is longer than its used part; id 0 ends it.
        if (d.id == 0)
            break;
        ids.push_back(d.id);
    }
    EXPECT_EQ(ids, kTableOrder);
    const ToolbarDescriptor* view = FindToolbarDescriptor(1004);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bandStyle, RBBS_BREAK);
    // Three buttons go in at the start, so the entries from index 3 on are extras. The first-start
    // test counts 8 buttons on this bar: these 3 and 5 more.
    EXPECT_EQ(view->initialButtons, 3u);
    EXPECT_EQ(view->buttons[11].idCommand, 40429);
    EXPECT_EQ(view->buttons[3].idCommand, 0);
    EXPECT_EQ(view->buttons[3].dwData, 2u);
    const ToolbarDescriptor* voices = FindToolbarDescriptor(1007);
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(voices->buttons[2].idCommand, 42041);
    EXPECT_EQ(voices->buttons[4].idCommand, 42040);
    const ToolbarDescriptor* file = FindToolbarDescriptor(1001);
    ASSERT_NE(file, nullptr);
    // A module of -1 is the common controls' own image set, which is why the button images of this
    // bar are STD_ indexes.
    EXPECT_EQ(file->bitmapModule, -1);
    EXPECT_EQ(file->buttons[3].iBitmap, STD_PRINT);
    EXPECT_EQ(file->buttons[3].idCommand, 57607);
    // An id outside the table has to give null, not the end entry.
    EXPECT_EQ(FindToolbarDescriptor(1012), nullptr);
}

TEST_F(RebarLayoutTest, FirstStartWritesTheDefaultLayoutAndFollowsIt)
{
    ASSERT_NE(FirstBuild(), nullptr);
    // The first part of a value is the band id and the last its style bits. RBBS_BREAK is 1, so
    // 165 is 164 with the break added. Band 1004 has the break in its descriptor but is stored
    // with 164, and the stored style is the one that counts below.
    EXPECT_EQ(StoredLayout(), (std::vector<std::string>{"1001,182,164", "1002,314,164", "1007,108,164",
                                                        "1005,163,164", "1003,245,164", "1009,162,164",
                                                        "1011,209,164", "1010,225,164", "1006,371,165",
                                                        "1004,324,164", "1008,321,164"}));
    EXPECT_EQ(Ids(), kDefaultOrder);
    for (const Band& b : Bands())
    {
        SCOPED_TRACE(b.id);
        // The stored 164 does not contain RBBS_HIDDEN (8), so these three are hidden by the shown
        // options and not by their stored styles.
        const bool hiddenByDefault = b.id == 1009 || b.id == 1011 || b.id == 1010;
        EXPECT_EQ(b.shown, !hiddenByDefault);
        // The stored styles: only the Tools band (165) starts a row of its own.
        EXPECT_EQ(b.breaks, b.id == 1006);
    }
    EXPECT_EQ(gMainToolsFloating, 0);
    // The bars hold their buttons: View its five extra ones, Voices its three.
    EXPECT_EQ(SendMessage(gViewToolbarWindow, TB_BUTTONCOUNT, 0, 0), 8);
    EXPECT_EQ(SendMessage(gVoiceToolbar, TB_BUTTONCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(gPageToolbarWindow, TB_BUTTONCOUNT, 0, 0), 6);
    EXPECT_EQ(SendMessage(gToolToolbar, TB_COMMANDTOINDEX, 42029, 0), 7);

    // A headless exit saves what the start made.
    SaveRebarLayout();
    // The default of 7 is neither expected value, so a setting that was not written fails the
    // check instead of passing by chance.
    EXPECT_EQ(ReadSettingDword(kToolbarSection, "FloatMainToolBar", 7), 0u);
    EXPECT_EQ(ReadSettingDword(kToolbarSection, "KeepMainToolBar", 7), 1u);
    std::vector<std::string> ids;
    // Every id has four digits, so the first four characters are the id. The rest is dropped
    // because only the order is compared here.
    for (const std::string& v : StoredLayout())
        ids.push_back(v.substr(0, 4));
    EXPECT_EQ(ids, (std::vector<std::string>{"1001", "1002", "1007", "1005", "1003", "1009", "1011", "1010",
                                             "1006", "1004", "1008"}));
    // Hidden bands are stored shown: visibility lives in the shown options.
    for (const std::string& v : StoredLayout())
        EXPECT_EQ(std::stol(v.substr(v.rfind(',') + 1)) & RBBS_HIDDEN, 0) << v;
}

TEST_F(RebarLayoutTest, StoredLayoutsRestoreOrFallBack)
{
    struct Case
    {
        const char* name;
        // Pairs of the number n in RBandn and its text; explicit numbers allow a gap in the
        // sequence.
        std::vector<std::pair<int, const char*>> stored;
        std::vector<UINT> order;
        // Expected after the build for the stored float setting and for both globals that follow
        // it. Each case starts from 1, so 0 means that the build reset it.
        std::uint32_t floatAfter;
    };
    // In the first case reading stops at the gap, giving 1005, 1002, 1006, 1001. The stored RBand5
    // is not reached: 1003 comes fifth because it is the first bar of the table not yet placed.
    // Only the repeated id discards the stored float state; a malformed first value replaces the
    // bands but leaves floating at 1.
    const std::vector<Case> cases = {
        {"value n = 4 missing: four restored, the rest appended in table order",
         {{0, "1005,100,164"}, {1, "1002,120,164"}, {2, "1006,300,165"}, {3, "1001,90,164"}, {5, "1003,10,164"}},
         {1005, 1002, 1006, 1001, 1003, 1009, 1004, 1011, 1010, 1007, 1008},
         1},
        {"the same id twice: the default build",
         {{0, "1001,100,164"}, {1, "1002,100,164"}, {2, "1001,100,164"}},
         kTableOrder,
         0},
        {"a malformed first value: the defaults are written and followed", {{0, "1001;182"}}, kDefaultOrder, 1},
        {"a value naming no bar is skipped",
         {{0, "1002,100,164"}, {1, "4242,100,164"}, {2, "1001,100,164"}},
         {1002, 1001, 1003, 1009, 1004, 1011, 1010, 1005, 1006, 1007, 1008},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteDefaultRebarLayout();
        // Takes out all sixteen values, since a case with fewer bands would otherwise inherit some
        // from the case before: the first stores up to RBand5, the second only up to RBand2.
        for (int n = 0; n < 16; ++n)
        {
            char name[16];
            std::snprintf(name, sizeof name, "RBand%d", n);
            WriteSettingString(kToolbarSection, name, nullptr);
        }
        for (const auto& [n, text] : c.stored)
        {
            char name[16];
            std::snprintf(name, sizeof name, "RBand%d", n);
            WriteSettingString(kToolbarSection, name, text);
        }
        // Both values are the opposite of what the default build writes (0 and 1), so a reset can
        // be told from settings left alone.
        WriteSettingDword(kToolbarSection, "FloatMainToolBar", 1);
        WriteSettingDword(kToolbarSection, "KeepMainToolBar", 0);
        ASSERT_NE(FirstBuild(), nullptr);
        EXPECT_EQ(Ids(), c.order);
        EXPECT_EQ(ReadSettingDword(kToolbarSection, "FloatMainToolBar", 7), c.floatAfter);
        EXPECT_EQ(gMainToolsFloating, c.floatAfter);
        EXPECT_EQ(gMainToolPaletteShown, c.floatAfter);
        // The default build shows every band, including the three that the options have turned
        // off.
        if (c.floatAfter == 0)
        {
            EXPECT_EQ(ReadSettingDword(kToolbarSection, "KeepMainToolBar", 7), 1u);
            for (const Band& b : Bands())
                EXPECT_TRUE(b.shown) << b.id;
        }
        else
        {
            // Floating and not kept: the Tools band is hidden.
            for (const Band& b : Bands())
                EXPECT_TRUE(b.id != 1006 || !b.shown) << b.id;
        }
    }
}

TEST_F(RebarLayoutTest, RebuildKeepsOrderAndVisibilityAndResetGivesTableOrder)
{
    ASSERT_NE(FirstBuild(), nullptr);
    // Band 1002 is shown and 1011 hidden after a first start, so both are turned round. A rebuild
    // that took visibility from the defaults instead of the live bands would fail the comparison.
    HideToolbarBand(1002);
    ShowToolbarBand(1011);
    ShowToolbarBand(4242); // no such band: nothing happens
    const std::vector<Band> before = Bands();
    ASSERT_NE(RebuildRebar(frame, 0, 0), nullptr);
    const std::vector<Band> after = Bands();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].shown, before[i].shown) << after[i].id;
    }
    EXPECT_NE(gTextToolbarDialog, nullptr);
    // The last argument asks for a reset: the order and visibility kept by the call above are
    // given up for the table order with every band shown.
    ASSERT_NE(RebuildRebar(frame, 0, 1), nullptr);
    EXPECT_EQ(Ids(), kTableOrder);
    for (const Band& b : Bands())
        EXPECT_TRUE(b.shown) << b.id;
}

TEST_F(RebarLayoutTest, TextBandHoldsTheTextToolbarBetweenPlaceholders)
{
    gTextToolbar = 1;
    ASSERT_NE(FirstBuild(), nullptr);
    ASSERT_NE(gTextToolbarDialog, nullptr);
    EXPECT_EQ(GetParent(gTextToolbarDialog), gTextFormatToolbar);
    const int count = static_cast<int>(SendMessage(gTextFormatToolbar, TB_BUTTONCOUNT, 0, 0));
    // The last four buttons are the format buttons, so six leaves at least two placeholders for
    // the dialog to cover. With exactly 6, Bold would be at index 2 and Gray at 5.
    ASSERT_GE(count, 6);
    // Placeholders numbered 1, 2, ... then the placeholder and Bold, Italic, Underline, Gray.
    TBBUTTON b;
    SendMessage(gTextFormatToolbar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(b.idCommand, 1);
    EXPECT_EQ(SendMessage(gTextFormatToolbar, TB_COMMANDTOINDEX, 40222, 0), count - 4);
    EXPECT_EQ(SendMessage(gTextFormatToolbar, TB_COMMANDTOINDEX, 40226, 0), count - 1);
    RECT dialog{}, bold{};
    GetWindowRect(gTextToolbarDialog, &dialog);
    SendMessage(gTextFormatToolbar, TB_GETITEMRECT, static_cast<WPARAM>(count - 4), reinterpret_cast<LPARAM>(&bold));
    // The button rectangle is relative to the bar and the dialog's to the screen, so the edge is
    // converted before comparing. Only x matters, hence the 0 for y. The check lets the dialog
    // reach up to 24 pixels past Bold's left edge.
    POINT boldLeft{bold.left, 0};
    ClientToScreen(gTextFormatToolbar, &boldLeft);
    // The dialog sits over the placeholders, left of the format buttons.
    EXPECT_LE(dialog.right, boldLeft.x + 24);
}

TEST_F(RebarLayoutTest, ButtonSizesFollowSmallButtonsAndTexts)
{
    struct Case
    {
        std::uint8_t small, text;
        UINT bar;
        int width, height; // 0: larger than the case without texts
    };
    // Without texts a button is 7 pixels larger than its image each way: 16 + 7 = 23 and 24 + 7 =
    // 31.
    const Case cases[] = {
        {1, 0, 1002, 23, 23}, // 16-pixel strip
        {0, 0, 1002, 31, 31}, // 24-pixel strip
        {1, 0, 1001, 23, 23}, // the standard images, small
        {0, 0, 1001, 31, 31}, // and large
    };
    for (const Case& c : cases)
    {
        // The sizes flags are cast to int because a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.small) << int(c.text) << " " << c.bar);
        gSmallToolBars = c.small;
        gToolBarText = c.text;
        // The new option values only show in newly made bars, so each case rebuilds before it
        // measures.
        ASSERT_NE(RebuildRebar(frame, 0, 1), nullptr);
        const HWND bar = *FindToolbarDescriptor(c.bar)->toolbar;
        const LRESULT size = SendMessage(bar, TB_GETBUTTONSIZE, 0, 0);
        // The control packs the size into one result, the width in the low word and the height in
        // the high word.
        EXPECT_EQ(LOWORD(size), c.width);
        EXPECT_EQ(HIWORD(size), c.height);
    }
    // Texts on: the File bar's words sit under its images; off, none.
    gSmallToolBars = 1;
    gToolBarText = 1;
    ASSERT_NE(RebuildRebar(frame, 0, 1), nullptr);
    const LRESULT withText = SendMessage(gFileToolbarWindow, TB_GETBUTTONSIZE, 0, 0);
    // Only a lower bound, because the added height depends on the font. After the next rebuild
    // without texts the height has to be exactly 23 again.
    EXPECT_GT(HIWORD(withText), 23);
    gToolBarText = 0;
    ASSERT_NE(RebuildRebar(frame, 0, 1), nullptr);
    EXPECT_EQ(HIWORD(SendMessage(gFileToolbarWindow, TB_GETBUTTONSIZE, 0, 0)), 23);
}

TEST_F(RebarLayoutTest, TextToolbarWithoutDocumentAndItsSizes)
{
    gTextToolbar = 1;
    ASSERT_NE(FirstBuild(), nullptr);
    HWND dialog = gTextToolbarDialog;
    ASSERT_NE(dialog, nullptr);
    for (int id : {3311, 3314, 3318, 3321})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
    for (int command : {40222, 40223, 40224, 40226})
        EXPECT_FALSE(SendMessage(gTextFormatToolbar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0)) << command;
    // Without a document there is no font table to work on, so both messages report 0 and change
    // nothing.
    EXPECT_EQ(SendTextToolbar(dialog, WM_TEXTBAR_GETFONT, 0, 0), 0);
    EXPECT_EQ(SendTextToolbar(dialog, WM_TEXTBAR_SETFONT, 0, 0), 0);

    // The size list holds its 52 sizes, and shows nothing chosen.
    const HWND sizes = GetDlgItem(dialog, 3318);
    EXPECT_EQ(SendMessage(sizes, CB_GETCOUNT, 0, 0), 52);
    // A selection of -1 means that no entry is chosen.
    EXPECT_EQ(SendMessage(sizes, CB_GETCURSEL, 0, 0), -1);
    struct Case
    {
        std::int32_t height;
        const char* shown;
    };
    // Heights count 128 to the point and the sign is dropped: -640 / 128 is 5.00 and 576 / 128 is
    // 4.50. Decimals are cut, not rounded: 4 + 43/128 is 4.3359 and shows as 4.33, where rounding
    // would give 4.34. Sizes below 10 get a leading space; 130.00 simply takes one more character.
    for (const Case& c : {Case{-640, " 5.00"}, Case{576, " 4.50"}, Case{-3840, "30.00"}, Case{-(26 * 128 + 64), "26.50"},
                         Case{-(4 * 128 + 43), " 4.33"}, Case{-(130 * 128), "130.00"}})
    {
        char text[16];
        FormatTextBarSize(c.height, text, sizeof text);
        EXPECT_STREQ(text, c.shown);
    }
}

TEST_F(RebarLayoutTest, FontNamesAreListedOnceEach)
{
    int count = 0;
    // EnumerateFontNames builds the list that TextBarFonts then hands out, so the calls have to
    // come in this order.
    ASSERT_GT(EnumerateFontNames(0, nullptr), 0);
    const TextBarFont* fonts = TextBarFonts(&count);
    ASSERT_NE(fonts, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        // A LOGFONT face name has room for 32 characters including the closing zero.
        ASSERT_LT(std::strlen(fonts[i].name), 32u);
        // Compared without regard to case, since names differing only in case would be the same
        // font listed twice.
        for (const std::string& seen : names)
            EXPECT_NE(strcasecmp(seen.c_str(), fonts[i].name), 0) << fonts[i].name;
        names.emplace_back(fonts[i].name);
    }
    // Face names, as a LOGFONT takes them.
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
    // With a face: the names of its scripts, each with its character set.
    ASSERT_GT(EnumerateFontNames(0, "DejaVu Sans"), 1);
    // Fetched again because the enumeration just made replaced the list; the earlier pointer must
    // not be read any more.
    fonts = TextBarFonts(&count);
    ASSERT_NE(fonts, nullptr);
    std::vector<std::pair<std::string, int>> scripts;
    for (int i = 0; i < count; ++i)
        scripts.emplace_back(fonts[i].name, fonts[i].charset);
    EXPECT_EQ(scripts.front(), (std::pair<std::string, int>{"Western", 0}));
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), std::pair<std::string, int>{"Cyrillic", 204}), scripts.end());
    // A face that is not found empties the list: TextBarFonts then gives null and sets count to 0
    // rather than leaving the old number.
    EXPECT_EQ(EnumerateFontNames(0, "No Such Face Anywhere"), 0);
    EXPECT_EQ(TextBarFonts(&count), nullptr);
    EXPECT_EQ(count, 0);
    FreeTextBarFonts();
}

// Adds a document, a view on it and an active window for that view, then builds the rebar with the
// text band shown, so that the dialog starts with a document to work on.
class TextToolbarDocumentTest : public RebarLayoutTest
{
  protected:
    void SetUp() override
    {
        RebarLayoutTest::SetUp();
        pool = new DocumentPool();
        document = NewDocument(pool, DocumentSettings::NewBlock());
        ASSERT_NE(document, nullptr);
        // The bar works on the active view's document.
        view = std::make_unique<ScoreView>(document);
        active = std::make_unique<ActiveViewWindow>(view.get());
        // Set after the base SetUp, which turns it off, and before FirstBuild, which reads it.
        gTextToolbar = 1;
        ASSERT_NE(FirstBuild(), nullptr);
        dialog = gTextToolbarDialog;
        ASSERT_NE(dialog, nullptr);
    }
    // Taken down from the outside in: the active window before windowing is reset, and the view
    // before the document it was made on. The document is null if SetUp stopped early.
    void TearDown() override
    {
        active.reset();
        RebarLayoutTest::TearDown();
        view.reset();
        if (document != nullptr)
        {
            DestroyDocument(document);
            FreeDocumentPool(document);
        }
    }
    // The text of the chosen entry of one of the dialog's lists. "(none)" stands for no selection,
    // so a failed comparison prints something readable.
    std::string Selected(int id)
    {
        const HWND list = GetDlgItem(dialog, id);
        const LRESULT i = SendMessage(list, CB_GETCURSEL, 0, 0);
        if (i < 0)
            return "(none)";
        char text[64] = {};
        SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        return text;
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
    bool ButtonEnabled(int command)
    {
        return SendMessage(gTextFormatToolbar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0) != 0;
    }
    bool Checked(int command)
    {
        return SendMessage(gTextFormatToolbar, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0) != 0;
    }
    // The message result carries a pointer to the bar's current choice, or null when nothing is
    // chosen. Callers only read through it and do not free it.
    const FontChoice* Get()
    {
        return reinterpret_cast<const FontChoice*>(SendTextToolbar(dialog, WM_TEXTBAR_GETFONT, 0, 0));
    }

    DocumentPool* pool = nullptr;
    ScoreDocument* document = nullptr;
    // Declared before active, which is built from it and has to go first.
    std::unique_ptr<ScoreView> view;
    std::unique_ptr<ActiveViewWindow> active;
    HWND dialog = nullptr;
};

TEST_F(TextToolbarDocumentTest, QuickFontModeShowsTheDocumentsStyles)
{
    EXPECT_TRUE(Enabled(3311));
    EXPECT_TRUE(Enabled(3314));
    // In this mode the style decides size and script, so those two lists are locked.
    EXPECT_FALSE(Enabled(3318));
    EXPECT_FALSE(Enabled(3321));
    for (int command : {40222, 40223, 40224, 40226})
        EXPECT_FALSE(ButtonEnabled(command)) << command;
    const LRESULT names = SendDlgItemMessage(dialog, 3311, CB_GETCOUNT, 0, 0);
    EXPECT_EQ(names, 19) << "the named default styles; the others are unused";
    EXPECT_EQ(Get(), nullptr) << "no name selected";

    // A QuickFont choice: its size and name are shown, and read back with
    // the style's own LOGFONT.
    const int slot = 3;
    const LOGFONTA* own = DocumentFontLogFont(document, kQuickFontTable, slot);
    ASSERT_NE(own, nullptr);
    FontChoice choice{};
    choice.logfont = *own;
    // Given a height different from the style's to tell two things apart: the size list shows the
    // height passed in, 640 / 128 = 5.00, while reading back gives the style's own height.
    choice.logfont.lfHeight = -640;
    choice.table = 0;
    choice.slot = slot;
    std::snprintf(choice.quickFontName, sizeof choice.quickFontName, "%s", document->textStyles[slot].name);
    EXPECT_EQ(SendTextToolbar(dialog, WM_TEXTBAR_SETFONT, reinterpret_cast<WPARAM>(&choice), 0), 1);
    EXPECT_EQ(Selected(3318), " 5.00");
    EXPECT_EQ(Selected(3311), QuickFontDisplayName(slot, document->textStyles[slot].name));
    const FontChoice* got = Get();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->table, 0);
    EXPECT_EQ(got->slot, slot);
    EXPECT_EQ(got->logfont.lfHeight, own->lfHeight);
    EXPECT_STREQ(got->logfont.lfFaceName, own->lfFaceName);
}

TEST_F(TextToolbarDocumentTest, WinFontModeReadsItsListsIntoANewSlot)
{
    // With no choice given, the last argument selects the mode: 1 for WinFont and, in later tests,
    // 2 for QuickFont. The result is 1 when the mode changes and 0 when it was already set.
    EXPECT_EQ(SendTextToolbar(dialog, WM_TEXTBAR_SETFONT, 0, 1), 1);
    EXPECT_EQ(SendTextToolbar(dialog, WM_TEXTBAR_SETFONT, 0, 1), 0) << "already in WinFont mode";
    EXPECT_TRUE(Enabled(3318));
    EXPECT_TRUE(ButtonEnabled(40222));
    FontChoice choice{};
    choice.table = 1;
    choice.logfont.lfHeight = -3840;
    choice.logfont.lfWeight = 800;
    choice.logfont.lfItalic = 1;
    choice.logfont.lfCharSet = 0;
    std::snprintf(choice.logfont.lfFaceName, sizeof choice.logfont.lfFaceName, "DejaVu Sans");
    // Counted first because 30.00 (3840 / 128) is not among the sizes listed so far and has to be
    // added before it can be selected.
    const LRESULT sizesBefore = SendDlgItemMessage(dialog, 3318, CB_GETCOUNT, 0, 0);
    EXPECT_EQ(SendTextToolbar(dialog, WM_TEXTBAR_SETFONT, reinterpret_cast<WPARAM>(&choice), 0), 1);
    EXPECT_EQ(Selected(3318), "30.00");
    EXPECT_EQ(SendDlgItemMessage(dialog, 3318, CB_GETCOUNT, 0, 0), sizesBefore + 1) << "30.00 added";
    EXPECT_EQ(Selected(3311), "DejaVu Sans");
    EXPECT_EQ(Selected(3321), "Western");
    EXPECT_TRUE(Checked(40222));
    EXPECT_TRUE(Checked(40223));
    EXPECT_FALSE(Checked(40224));
    const FontChoice* got = Get();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->table, 1);
    EXPECT_EQ(got->logfont.lfHeight, -3840);
    EXPECT_EQ(got->logfont.lfWeight, 800);
    EXPECT_EQ(got->logfont.lfItalic, 1);
    EXPECT_EQ(got->logfont.lfCharSet, 0);
    EXPECT_STREQ(got->logfont.lfFaceName, "DejaVu Sans");
    // Reading the choice also enters the font in the document's WinFont table; the slot returned
    // has to lead to that entry.
    const LOGFONTA* stored = DocumentFontLogFont(document, kWinFontTable, got->slot);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->lfFaceName, "DejaVu Sans");
    // A second look gives the same slot.
    const int slot = got->slot;
    // An unchanged choice has to find its existing entry, or every query would use up another
    // slot.
    EXPECT_EQ(Get()->slot, slot);
}

TEST_F(TextToolbarDocumentTest, TextObjectsTradeChoicesWithTheBar)
{
    // Shown by an object: a bold 30.00 WinFont in the Greek script.
    FontChoice shown{};
    shown.table = 1;
    shown.logfont.lfHeight = -3840;
    shown.logfont.lfWeight = 800;
    shown.logfont.lfUnderline = 1;
    shown.logfont.lfCharSet = 161;
    // This flag goes with the Gray button, checked below as 40226.
    shown.styleFlags = 1;
    std::snprintf(shown.logfont.lfFaceName, sizeof shown.logfont.lfFaceName, "DejaVu Sans");
    ShowFontInTextToolbar(&shown);
    EXPECT_EQ(Selected(3318), "30.00");
    EXPECT_EQ(Selected(3311), "DejaVu Sans");
    EXPECT_EQ(Selected(3321), "Greek");
    EXPECT_TRUE(Checked(40222));
    EXPECT_TRUE(Checked(40224));
    EXPECT_TRUE(Checked(40226));

    // Asked back, the bar completes the object's own choice.
    FontChoice mine{};
    // Height, script and face all differ from what the bar shows, so each field found changed
    // afterwards must have come from the bar.
    mine.logfont.lfHeight = -200;
    mine.logfont.lfCharSet = 0;
    std::snprintf(mine.logfont.lfFaceName, sizeof mine.logfont.lfFaceName, "Liberation Serif");
    ASSERT_EQ(GetTextToolbarFont(&mine), 1);
    EXPECT_EQ(mine.table, 1);
    EXPECT_EQ(mine.logfont.lfHeight, -3840);
    EXPECT_EQ(mine.logfont.lfWeight, 800);
    EXPECT_EQ(mine.logfont.lfItalic, 0);
    EXPECT_EQ(mine.logfont.lfUnderline, 1);
    EXPECT_EQ(mine.logfont.lfCharSet, 161);
    EXPECT_EQ(mine.styleFlags, 1);
    EXPECT_STREQ(mine.logfont.lfFaceName, "DejaVu Sans");
    EXPECT_STREQ(DocumentFontLogFont(document, kWinFontTable, mine.slot)->lfFaceName, "DejaVu Sans");

    // No size and no script chosen: the object's height and character set stay.
    SendDlgItemMessage(dialog, 3318, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendDlgItemMessage(dialog, 3321, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    FontChoice kept{};
    kept.logfont.lfHeight = -200;
    // Neither value is what the bar showed before (-3840 and 161), so finding them unchanged
    // proves that an empty list leaves the field alone.
    kept.logfont.lfCharSet = 204;
    ASSERT_EQ(GetTextToolbarFont(&kept), 1);
    EXPECT_EQ(kept.logfont.lfHeight, -200);
    EXPECT_EQ(kept.logfont.lfCharSet, 204);

    // A QuickFont mode with nothing chosen gives nothing, and the object
    // keeps its choice.
    EXPECT_EQ(SendTextToolbar(dialog, WM_TEXTBAR_SETFONT, 0, 2), 1);
    FontChoice untouched = kept;
    EXPECT_EQ(GetTextToolbarFont(&untouched), 0);
    // The whole structure is compared, so a change to any field would show, not only to those
    // named above.
    EXPECT_EQ(std::memcmp(&untouched, &kept, sizeof kept), 0);

    // Without the bar there is nothing to ask or show.
    DestroyWindow(gTextToolbarDialog);
    gTextToolbarDialog = nullptr;
    // A null handle is a normal state: the query reports 0, and the show call after it only has to
    // return without doing anything.
    EXPECT_EQ(GetTextToolbarFont(&untouched), 0);
    ShowFontInTextToolbar(&shown);
}

TEST_F(TextToolbarDocumentTest, CommandStateLetsTheStyleButtonsServeWinFontsOnly)
{
    struct Case
    {
        LPARAM mode;
        bool winFont;
    };
    // Going 1, 2, 1 covers the change in both directions, so buttons turned off for QuickFont must
    // come on again.
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{1, true}})
    {
        SCOPED_TRACE(c.mode);
        SendTextToolbar(dialog, WM_TEXTBAR_SETFONT, 0, c.mode);
        // Another state first, so that the command state has to set each.
        for (int id : {3311, 3314, 3318, 3321})
            EnableWindow(GetDlgItem(dialog, id), c.winFont ? FALSE : TRUE);
        UpdateCommandState(view.get());
        for (int command : {40222, 40223, 40224, 40226})
            EXPECT_EQ(ButtonEnabled(command), c.winFont) << command;
        // These two serve both modes. In the WinFont cases they were disabled just above, so it is
        // the command state that has to enable them.
        EXPECT_TRUE(Enabled(3311));
        EXPECT_TRUE(Enabled(3314));
        EXPECT_EQ(Enabled(3318), c.winFont);
        EXPECT_EQ(Enabled(3321), c.winFont);
    }
}

TEST_F(TextToolbarDocumentTest, UserChoicesGoToTheFrameAndTheFocusBackToTheScore)
{
    // WinFont mode enables the size list, which could not take the focus otherwise.
    SendTextToolbar(dialog, WM_TEXTBAR_SETFONT, 0, 1);
    const HWND sizes = GetDlgItem(dialog, 3318);
    SetFocus(sizes);
    // Entering and opening the list keep the keyboard there.
    for (WORD code : {WORD(CBN_SETFOCUS), WORD(CBN_DROPDOWN)})
    {
        // A notification carries the control id in the low word and the code in the high word.
        SendTextToolbar(dialog, WM_COMMAND, MAKELONG(3318, code), reinterpret_cast<LPARAM>(sizes));
        EXPECT_EQ(GetFocus(), sizes) << code;
    }
    // Selecting by message sends no notification of its own, so the close-up that a user's choice
    // would cause is sent by hand next.
    SendMessage(sizes, CB_SETCURSEL, 3, 0);
    SendTextToolbar(dialog, WM_COMMAND, MAKELONG(3318, CBN_CLOSEUP), reinterpret_cast<LPARAM>(sizes));
    EXPECT_EQ(GetFocus(), active->Window());
    MSG msg;
    bool posted = false;
    // The command is posted, not sent, so it is looked for in the queue. The loop goes on after a
    // match to leave no command behind.
    while (PeekMessage(&msg, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        posted = posted || LOWORD(msg.wParam) == 40228;
    EXPECT_TRUE(posted) << "the size command reaches the frame";
}

class UndoTextTest : public ::testing::Test
{
};

TEST_F(UndoTextTest, StepsAreDescribedByTheirCodes)
{
    auto* pool = new DocumentPool();
    ScoreDocument* document = NewDocument(pool, DocumentSettings::NewBlock());
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(UndoDescription(document), "Undo");
    EXPECT_STREQ(RedoDescription(document), "Redo");
    EXPECT_STREQ(UndoDescription(nullptr), "Undo");
    struct Case
    {
        // The first code gives the object word, the second a more exact word that replaces it if
        // there is one, and the third the operation. So 1, 56, 12 reads Delete Note, since 56 puts
        // Note in place of Item.
        std::uint8_t code1, code2, code3;
        const char* undo;
    };
    const Case cases[] = {
        {1, 56, 12, "Undo - Delete Note"},
        {5, 0, 5, "Undo - Change Measure"},
        {1, 30, 1, "Undo - Add Item"},    // type 30 has no word: the object word stays
        {26, 0, 20, "Undo -  Setting"},   // operation 20 has no word
        {200, 0, 200, "Undo -  "},        // codes beyond the tables
    };
    // One record on the stack serves all the cases. It is zeroed, so nothing is linked behind it
    // when it heads a chain.
    UndoRecord record{};
    UndoRecord* const savedUndo = pool->undoChain;
    UndoRecord* const savedRedo = pool->redoChain;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.undo);
        record.code1 = c.code1;
        record.code2 = c.code2;
        record.code3 = c.code3;
        pool->undoChain = &record;
        pool->redoChain = &record;
        EXPECT_STREQ(UndoDescription(document), c.undo);
        // Skipping the four letters of "Undo" leaves the part that both texts share.
        EXPECT_EQ(std::string(RedoDescription(document)), "Redo" + std::string(c.undo + 4));
    }
    // The chains must be put back before the document is destroyed, so that the pool no longer
    // points to a record on the stack.
    pool->undoChain = savedUndo;
    pool->redoChain = savedRedo;
    DestroyDocument(document);
    FreeDocumentPool(document);
}

} // namespace
