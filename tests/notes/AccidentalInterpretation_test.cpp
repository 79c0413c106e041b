/*
 * Checks the tables that decide whether each chromatic degree is spelled as a raised or a lowered
 * note, from the tables themselves up to the dialog that edits them. A table and a key give the
 * spelling map, and a map once built is kept until it is invalidated, even if its table changes.
 * The dialog is tested first by calling its handlers directly, then as a real window driven by
 * posted keys and clicks. Tables and map are globals shared by all these tests, so the fixtures
 * reset them on both sides of each test.
 */
#include "notes/AccidentalInterpretation.h"
#include "notes/AccidentalInterpretationDialog.h"
#include "notes/PitchModel.h"
#include "render/MusicFonts.h"
#include "tests/shell/DialogScript.h"
#include "win/gdi_test.h"
#include "win/input.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The dialog fixtures below derive from this one, so they too begin with the default tables and
// leave them behind.
class AccidentalInterpretation : public ::testing::Test
{
  protected:
    void SetUp() override { ResetAccidentalInterpretation(); }
    void TearDown() override { ResetAccidentalInterpretation(); }
};

// The tonic of each key's major scale is the letter whose key alteration
// pattern makes it the start of a major scale; the map's shift must bring
// that tonic to entry 0.
TEST_F(AccidentalInterpretation, MapShiftBringsEachTonicToDegreeZero)
{
    // For the key without accidentals the classes 0, 2, 4, 5, 7, 9 and 11 are marked. Candidate 0
    // finds all seven; candidate 5 would fail, because 5 + 5 = 10 is not marked.
    const int major[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int key = 0; key < kKeyIndexCount; ++key)
    {
        SCOPED_TRACE(key);
        // The sounding pitch classes of the key's seven letters.
        int inKey[12] = {};
        // The + 12 keeps the remainder from going negative: a letter at semitone 0 lowered by 1
        // gives -1 + 12 = 11.
        for (int step = 0; step < 7; ++step)
            inKey[(kStepSemitones[step] + kKeyAlterations[key][step] + 12) % 12] = 1;
        int tonic = -1;
        // The first fit can end the search, because seven pitch classes that form a major scale do
        // so from one tonic only.
        for (int candidate = 0; candidate < 12 && tonic < 0; ++candidate)
        {
            bool fits = true;
            for (int degree : major)
                fits = fits && inKey[(candidate + degree) % 12];
            if (fits)
                tonic = candidate;
        }
        ASSERT_GE(tonic, 0);
        // Tonic 7, for example, needs a shift that is 5 modulo 12, so that the two add up to a
        // multiple of 12.
        EXPECT_EQ((kSpellingMapShift[key] + tonic) % 12, 0);
        EnsureSpellingMap(key, false);
        // Reads the map by sounding pitch class and the table by degree: with tonic 7, degree 6 is
        // found at entry (7 + 6) % 12 = 1.
        for (int degree = 0; degree < 12; ++degree)
            EXPECT_EQ(gSpellingMap[(tonic + degree) % 12], kDefaultMajorInterpretation[degree]);
    }
}

// Entry 3 serves as the probe because the two default tables disagree on it: -1 in major, 1 in
// minor.
TEST_F(AccidentalInterpretation, MapFollowsTheMinorFlagAndTableChanges)
{
    EnsureSpellingMap(kNoAccidentalsKey, false);
    EXPECT_EQ(gSpellingMap[3], -1) << "E flat in C major";
    EnsureSpellingMap(kNoAccidentalsKey, true);
    EXPECT_EQ(gSpellingMap[3], 1) << "D sharp by the minor table";
    // Writing to a table does not touch the map. The next call asks for the same key and mode and
    // so keeps the old entry, which is why whoever edits a table has to invalidate the map.
    gMinorInterpretation[3] = -1;
    EnsureSpellingMap(kNoAccidentalsKey, true);
    EXPECT_EQ(gSpellingMap[3], 1) << "a stamped map is kept until invalidated";
    InvalidateSpellingMap();
    EnsureSpellingMap(kNoAccidentalsKey, true);
    EXPECT_EQ(gSpellingMap[3], -1);
}

// A text is taken or refused as a whole. Each accepted one is also written out and read back,
// which must give the same bytes.
TEST_F(AccidentalInterpretation, StoredTexts)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // Accepted are exactly twelve values with commas between them, and a space before a value does
    // no harm. Entries 1, 3, 6, 8 and 10 must be 1 or -1, and the other seven must be 0.
    const Case cases[] = {
        {"0,1,0,-1,0,0,1,0,-1,0,-1,0", true},
        {"0,1,0, 1,0,0,1,0, 1,0,-1,0", true},
        {"0,-1,0,-1,0,0,-1,0,-1,0,-1,0", true},
        {"0,1,0,-1,0,0,1,0,-1,0,-1", false},     // eleven values
        {"0,1,0,-1,0,0,1,0,-1,0,-1,0,0", false}, // thirteen
        {"0,2,0,-1,0,0,1,0,-1,0,-1,0", false},   // not a direction
        {"1,1,0,-1,0,0,1,0,-1,0,-1,0", false},   // a diatonic degree moved
        {"0,0,0,-1,0,0,1,0,-1,0,-1,0", false},   // a choice left open
        {"0;1;0;-1;0;0;1;0;-1;0;-1;0", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // The parser never stores a 9, so a first entry that is still 9 shows that a refused text
        // was not partly copied.
        std::int8_t table[kInterpretationSize];
        std::memset(table, 9, sizeof table);
        EXPECT_EQ(ParseInterpretation(c.text, table), c.accepted ? 1 : 0);
        if (!c.accepted)
        {
            EXPECT_EQ(table[0], 9) << "a rejected text leaves the table alone";
            continue;
        }
        char written[64];
        // The longest text has 12 digits, 11 commas and 5 minus signs, 28 characters and the
        // terminator, so 64 bytes are ample.
        ASSERT_GT(FormatInterpretation(table, written, sizeof written), 0);
        std::int8_t again[kInterpretationSize];
        ASSERT_EQ(ParseInterpretation(written, again), 1);
        EXPECT_EQ(std::memcmp(table, again, sizeof table), 0);
    }
}

// The default major text takes 26 characters and a terminator. In 8 bytes it must give 0 and an
// empty string, not a cut-off text that could be stored by mistake.
TEST_F(AccidentalInterpretation, FormattingNeedsRoom)
{
    char small[8];
    EXPECT_EQ(FormatInterpretation(kDefaultMajorInterpretation, small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    char room[64];
    EXPECT_GT(FormatInterpretation(kDefaultMajorInterpretation, room, sizeof room), 0);
    EXPECT_STREQ(room, "0,1,0,-1,0,0,1,0,-1,0,-1,0");
}

// The two texts are judged separately: the good major one is taken although the minor one is
// refused and falls back to its default.
TEST_F(AccidentalInterpretation, LoadingKeepsDefaultsForBadTexts)
{
    LoadAccidentalInterpretation("0,-1,0,-1,0,0,-1,0,-1,0,-1,0", "garbage");
    EXPECT_EQ(gMajorInterpretation[1], -1);
    EXPECT_EQ(gMajorInterpretation[6], -1);
    EXPECT_EQ(std::memcmp(gMinorInterpretation, kDefaultMinorInterpretation, kInterpretationSize),
              0);
    EnsureSpellingMap(kNoAccidentalsKey, false);
    EXPECT_EQ(gSpellingMap[6], -1) << "the map is rebuilt from the loaded table";
}

} // namespace

namespace
{

// Calls the handlers on a plain dialog object with no window open, so the choices can be checked
// without a message loop.
class InterpretationDialog : public AccidentalInterpretation
{
  protected:
    AccidentalInterpretationDialog dialog;
};

TEST_F(InterpretationDialog, RadioPairsShowTheTables)
{
    dialog.OnInit();
    struct Case
    {
        int id;
        bool checked;
    };
    // A button's id is 1200 for major or 1300 for minor, plus 10 for each interval, plus 0 for
    // raised or 1 for lowered. 1341 is thus minor, interval 4 (semitone 10), lowered. The last
    // four ids belong to no pair and must read as unchecked.
    const Case cases[] = {
        {1200, true},  {1201, false}, // major 1: augmented
        {1210, false}, {1211, true},  // major 3: minor third
        {1300, true},  {1310, true},  // minor 1, 3: raised
        {1340, false}, {1341, true},  // minor 10: lowered
        {1202, false}, {1250, false}, {1199, false}, {1102, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dialog.IsChecked(c.id), c.checked);
    }
}

// Clicks write straight into the global tables, before OK is pressed; that is why both Reset and
// Cancel have to put values back.
TEST_F(InterpretationDialog, OkKeepsChoicesCancelAndResetRestore)
{
    dialog.OnInit();
    EXPECT_EQ(dialog.OnClick(1221), 1); // major 6: diminished fifth
    // The interval argument is an index into the five choices, not a semitone: index 4 stands for
    // semitone 10, which goes from -1 to 1.
    dialog.ToggleInterval(true, 4);     // minor 10: raised
    EXPECT_EQ(gMajorInterpretation[6], -1);
    EXPECT_EQ(gMinorInterpretation[10], 1);
    EXPECT_EQ(dialog.OnClick(kIdInterpretationReset), 1);
    EXPECT_EQ(std::memcmp(gMajorInterpretation, kDefaultMajorInterpretation, kInterpretationSize),
              0);
    EXPECT_EQ(gMinorInterpretation[10], -1);

    EXPECT_EQ(dialog.OnClick(1221), 1);
    // The map is read right afterwards with no call to EnsureSpellingMap, so OK itself has to
    // leave it up to date for the given key and mode.
    dialog.OnOk(kNoAccidentalsKey, false);
    EXPECT_EQ(gSpellingMap[6], -1) << "G flat in C major after OK";

    // Opening again takes the current tables as the state that Cancel returns to, so the -1
    // confirmed above survives and the default 1 does not come back.
    dialog.OnInit();
    dialog.OnClick(1220);
    dialog.OnCancel();
    EXPECT_EQ(gMajorInterpretation[6], -1) << "Cancel goes back to the last OK";
    // An id the dialog does not handle gives 0, where its own buttons give 1.
    EXPECT_EQ(dialog.OnClick(999), 0);
}

} // namespace

namespace
{

// Keys typed once the dialog's loop runs: a message posted before the
// dialog opens reaches this window from inside that loop.
std::vector<int> gScriptKeys;
// Types the stored keys in order when WM_APP arrives, and leaves all other messages to the default
// handling.
win::LRESULT KeyScriptProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (msg != win::WM_APP)
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    for (int key : gScriptKeys)
        win::test::KeyPress(key);
    return 0;
}

// Has to be called before the dialog is run, because that call does not return until the dialog
// closes.
void TypeWhenTheDialogRuns(std::vector<int> keys)
{
    win::WNDCLASS script;
    script.lpfnWndProc = KeyScriptProc;
    script.lpszClassName = "KeyScript";
    win::RegisterClass(&script);
    const win::HWND window = win::CreateWindow("KeyScript", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                               nullptr, nullptr);
    // The keys are stored before the message is posted, since the window procedure finds them only
    // in this global.
    gScriptKeys = std::move(keys);
    // Posted and not sent: a sent message would type the keys at once, before there is a dialog to
    // receive them.
    win::PostMessage(window, win::WM_APP, 0, 0);
}

// The dialog window itself, answered by keys typed into it.
class InterpretationDialogWindow : public AccidentalInterpretation
{
  protected:
    void SetUp() override
    {
        AccidentalInterpretation::SetUp();
        win::test::ResetWindowing();
        // The two calls report success differently: 0 from the first, 1 from the second.
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
    }
    void TearDown() override
    {
        win::test::ResetWindowing();
        AccidentalInterpretation::TearDown();
    }
};

// Both rows make the same change and differ only in the key that closes the dialog. Return gives 1
// and keeps the -1; Escape gives 2 and brings the 1 back.
TEST_F(InterpretationDialogWindow, KeysChooseAPairAndOkOrCancelDecide)
{
    struct Case
    {
        int closingKey;
        int result;
        std::int8_t majorSemitone1;
    };
    // Down moves from "Aug" to "Min" in the first major pair.
    for (const Case c : {Case{win::VK_RETURN, 1, -1}, Case{win::VK_ESCAPE, 2, 1}})
    {
        SCOPED_TRACE(c.closingKey);
        // Needed inside the loop, because the first row leaves its confirmed choice in the table.
        ResetAccidentalInterpretation();
        ASSERT_EQ(gMajorInterpretation[1], 1);
        TypeWhenTheDialogRuns({win::VK_DOWN, c.closingKey});
        EXPECT_EQ(RunAccidentalInterpretationDialog(nullptr, kNoAccidentalsKey, false), c.result);
        EXPECT_EQ(gMajorInterpretation[1], c.majorSemitone1);
        EXPECT_EQ(gMinorInterpretation[1], 1) << "the minor pairs stay";
    }
}

TEST_F(InterpretationDialogWindow, ThePreviewShowsTheSpellingsAndAClickOnAnExampleFlipsIt)
{
    ResetAccidentalInterpretation();
    // The preview writes each degree from the letter the table names.
    struct Note
    {
        bool minor;
        int interval;
        std::int8_t entry;
        int step;
        int code;
    };
    // A degree is written either from the letter below with code 1 or from the letter above with
    // code 3. Semitone 10 is step 5 with code 1 for entry 1, and step 6 with code 3 for entry -1.
    for (const Note n : {Note{false, 0, 1, 0, 1}, Note{false, 0, -1, 1, 3}, Note{true, 4, 1, 5, 1},
                         Note{true, 4, -1, 6, 3}, Note{false, 2, -1, 4, 3}})
    {
        (n.minor ? gMinorInterpretation : gMajorInterpretation)[kInterpretationChoices[n.interval]] =
            n.entry;
        // Neither value is a valid answer, so an output that was left unset fails the comparison.
        int step = -1;
        int code = -1;
        AccidentalInterpretationDialog::PreviewNote(n.minor, n.interval, &step, &code);
        EXPECT_EQ(step, n.step) << n.minor << " " << n.interval;
        EXPECT_EQ(code, n.code) << n.minor << " " << n.interval;
    }

    // The loop above has changed both tables, and the preview picture and the flip check need the
    // defaults.
    ResetAccidentalInterpretation();
    std::int8_t minorBefore[kInterpretationSize];
    std::memcpy(minorBefore, gMinorInterpretation, sizeof minorBefore);
    win::test::Image preview;
    using dialog_script::Step;
    // The first step takes the picture and clicks; the second checks what the click did and closes
    // the dialog. They share locals by reference, which works because the dialog closes before
    // this test goes on.
    dialog_script::RunWhenTheDialogOpens({
        [&](win::HWND dialog) {
            const win::HWND box = win::GetDlgItem(dialog, kIdInterpretationPreview);
            ASSERT_NE(box, nullptr);
            // Both windows are painted at once, since the picture is read from the screen before
            // the message loop would get round to it.
            win::UpdateWindow(dialog);
            win::UpdateWindow(box);
            const win::test::Image screen = win::test::ComposedScreen();
            win::RECT r{};
            win::GetWindowRect(box, &r);
            preview.width = r.right - r.left;
            preview.height = r.bottom - r.top;
            // Pixels are added row by row from the top, the order that the width and height set
            // above imply.
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    preview.pixels.push_back(screen.At(x, y));
            // A click on the middle example of the lower staff (A minor).
            win::test::Click(r.left + (r.right - r.left) * 6 / 10, r.top + (r.bottom - r.top) * 3 / 4);
            // The pointer's messages reach the dialog before the next step.
            win::MSG msg;
            // Only mouse messages are taken, so anything else stays queued. The dialog gets each
            // one first, and what it does not use is dispatched in the usual way.
            while (win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
                if (!win::IsDialogMessage(dialog, &msg))
                {
                    win::TranslateMessage(&msg);
                    win::DispatchMessage(&msg);
                }
        },
        [&](win::HWND dialog) {
            // The click flipped one degree of the minor table, and its pair.
            int flipped = 0;
            // The check does not name the example that was hit; it asks that exactly one of the
            // five degrees changed sign.
            for (int interval = 0; interval < 5; ++interval)
            {
                const int semitone = kInterpretationChoices[interval];
                const bool changed = gMinorInterpretation[semitone] != minorBefore[semitone];
                if (!changed)
                    continue;
                ++flipped;
                EXPECT_EQ(gMinorInterpretation[semitone], -minorBefore[semitone]);
                // This id is the raised button of the pair, so it must be checked when the entry
                // was negative before the click and is positive now.
                EXPECT_EQ(win::IsDlgButtonChecked(dialog, kIdFirstMinorPair + 10 * interval),
                          minorBefore[semitone] < 0 ? win::BST_CHECKED : win::BST_UNCHECKED);
            }
            EXPECT_EQ(flipped, 1);
            EXPECT_EQ(std::memcmp(gMajorInterpretation, kDefaultMajorInterpretation, kInterpretationSize), 0);
            // Closing with Escape makes the run return 2 and lets the last table check show that
            // the flip was undone.
            win::test::KeyPress(win::VK_ESCAPE);
        },
    });
    EXPECT_EQ(RunAccidentalInterpretationDialog(nullptr, kNoAccidentalsKey, false), 2);
    EXPECT_EQ(std::memcmp(gMinorInterpretation, minorBefore, sizeof minorBefore), 0) << "Cancel puts it back";

    ASSERT_GT(preview.width, 40);
    // A rough check that something was drawn, independent of the stored picture; the mask removes
    // the top byte, which holds no colour.
    int ink = 0;
    for (const std::uint32_t pixel : preview.pixels)
        if ((pixel & 0xFFFFFF) < 0x404040)
            ++ink;
    EXPECT_GT(ink, 200) << "staves, clefs and notes";
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/notes/interpretation_preview.png";
    std::string detail;
    // When the stored picture has only just been written there was nothing to compare with, so the
    // test is skipped and not counted as passed.
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(preview, path, &detail);
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}

// No script is set up, so the dialog closes unanswered and reports 2, the same as Cancel.
TEST_F(InterpretationDialogWindow, NobodyAnsweringLeavesTheTables)
{
    // Differs from the default -1, so the check tells a table left alone from one reset to its
    // defaults.
    gMajorInterpretation[3] = 1;
    EXPECT_EQ(RunAccidentalInterpretationDialog(nullptr, kNoAccidentalsKey, false), 2);
    EXPECT_EQ(gMajorInterpretation[3], 1);
}

} // namespace
