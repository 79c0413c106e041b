/*
 * Tests changing, stepping and deleting time signatures by calling the commands, by running the
 * dialogs from scripted input and by sending messages to the tool handler. The first fixture
 * hand-builds a score of six measure columns, index 0 being the template measure, and compares its
 * meters and column lengths as strings. The second makes a real score through its set-up dialog,
 * so undo takes part too. A beat unit is a shift: beats << unit is the length in ticks, so "4/10"
 * means four quarters, 4096. Dialog steps are queued before the call that opens the dialog,
 * because that call returns after the dialog has closed.
 */
#include "DialogScript.h"
#include "SignsFixture.h"

#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreSystem.h"
#include "model/UndoRecord.h"
#include "shell/UserInterfaceServices.h"
#include "signs/TimeCommands.h"
#include "signs/TimeSetupDialog.h"
#include "signs/TimeSignature.h"
#include "render/MusicFonts.h"
#include "signs/TimeSignatureDialog.h"
#include "view/NewScoreView.h"
#include "view/ViewServices.h"
#include "win/messages.h"

#include <string>

namespace
{
// Compared as exact text, and expected alike from the time signature dialog, the keyboard step and
// the new-score set-up. With a quarter at 1 << 10 ticks, the limits are 512 and 32768 ticks.
constexpr const char* kRefused = "Must be between 2 sixteenth and 32 quarter notes.";

// The fixture's score on a system whose staff 1 has its bottom line at
// y 2000, measures numbered as they are indexed.
class TimeCommandsTest : public SignsFixture
{
  public:
    static constexpr int kBottomLine = 2000;

    void SetUp() override
    {
        // The base fixture comes first because the lines below use the document, view and columns
        // it provides.
        SignsFixture::SetUp();
        system = ConstructSystem(AllocSystem(document), document, &document->firstPage);
        ASSERT_NE(system, nullptr);
        ASSERT_NE(system->staffOffsets, nullptr);
        // With staff 1's offset at 0, the system's y is also the y of that staff's bottom line,
        // which PointAtStep counts from.
        system->y = kBottomLine;
        system->staffOffsets[1] = 0;
        // Measure 0 is the template and belongs to no system, so the system runs from 1 to the
        // last index.
        system->firstMeasure = 1;
        system->lastMeasure = kMeasures - 1;
        view->location.system = system;
        for (int m = 0; m < kMeasures; ++m)
        {
            // The dialog's "through" range works with displayed numbers, not indexes. Here they
            // coincide; DialogRangeEnds pulls them apart.
            columns[m]->displayedNumber = static_cast<std::uint16_t>(m);
            // 4096 ticks is 4 << 10, so the columns agree with the 4/10 meter the tests start
            // from.
            columns[m]->SetLength(4096, 4096);
        }
        // Done last in set-up and again first in tear-down, so that no window state passes from
        // one test to the next.
        win::test::ResetWindowing();
    }

    void TearDown() override
    {
        win::test::ResetWindowing();
        SignsFixture::TearDown();
    }

    // The insertion point that many staff steps above staff 1's bottom line.
    void PointAtStep(int stepsUp) { view->insertionPoint.y = kBottomLine - stepsUp * 64; }

    // Writes the signature straight into the cells, without the commands under test, to prepare a
    // starting state. The range includes toMeasure, and staff index 0 is written as well as the
    // real staves, because Meter compares against it.
    void SetAll(int fromMeasure, int toMeasure, int beats, int unit, int common = 0)
    {
        for (int s = 0; s <= kStaves; ++s)
            for (int m = fromMeasure; m <= toMeasure; ++m)
                SetTimeSignature(Cell(s, m), beats, unit, common);
        // Column lengths are separate from the cells' signatures, so they have to be set too: 6
        // beats of unit 9 give 6 << 9 = 3072. Left alone, the Lengths checks would start from a
        // mismatch.
        for (int m = fromMeasure; m <= toMeasure; ++m)
            columns[m]->SetLength(beats << unit, beats << unit);
    }

    // "beats/unit" of every staff at the measure, or "mixed".
    std::string Meter(int measure)
    {
        // Staff index 0 is the reference. A command that changed some staves and missed others
        // yields "mixed", which fails any comparison with an expected meter.
        const StaffMeasure* first = Cell(0, measure);
        for (int s = 1; s <= kStaves; ++s)
            if (!SameTimeSignature(first, Cell(s, measure)))
                return "mixed";
        // The number after the slash is the stored shift, not the printed denominator: 10 is a
        // quarter, 9 an eighth, 11 a half. A trailing "c" means the signature is drawn as a
        // symbol.
        return std::to_string(first->beats) + "/" + std::to_string(first->beatShift) +
               ((first->clefKey & StaffMeasure::kSymbolTime) ? "c" : "");
    }

    // Joins all measures from index 0 on, so one comparison also catches changes that spill into
    // the template or past the intended end.
    std::string Meters()
    {
        std::string all;
        for (int m = 0; m < kMeasures; ++m)
            all += (m ? " " : "") + Meter(m);
        return all;
    }

    // Reads the column lengths in the same order as Meters, so position n of both strings
    // describes the same measure.
    std::string Lengths()
    {
        std::string all;
        for (int m = 0; m < kMeasures; ++m)
            all += (m ? " " : "") + std::to_string(columns[m]->length);
        return all;
    }

    ScoreSystem* system = nullptr;
};

TEST_F(TimeCommandsTest, DialogRangeThroughMeasureFourRefitsOnlyThoseColumns)
{
    Stand(1, 2);
    TimeSignatureDlgValues values;
    TimeSignatureDlgOpen(view.get(), &values);
    EXPECT_EQ(values.beats, 4);
    EXPECT_EQ(values.unit, 10);
    EXPECT_EQ(values.through, 2) << "the current measure's number";
    EXPECT_EQ(values.range, TimeDlgId::UpToChange);
    values.beats = 3;
    values.through = 4;
    // Stands in for typing in the Through field, which selects the matching range. Assigning
    // values.through alone would leave the range at UpToChange.
    TimeSignatureDlgEdited(&values, TimeDlgId::Through);
    ASSERT_EQ(TimeSignatureDlgOk(view.get(), &values), kDialogOk);
    EXPECT_EQ(Meters(), "4/10 4/10 3/10 3/10 3/10 4/10");
    // 3 << 10 is 3072 for measures 2 to 4. Measure 5 keeps 4096 because the range ends at the
    // measure numbered 4.
    EXPECT_EQ(Lengths(), "4096 4096 3072 3072 3072 4096");
    EXPECT_EQ(view->location.measureIndex, 2) << "the location comes back";
}

TEST_F(TimeCommandsTest, DialogRangeEnds)
{
    // Measure 3 is a multi-measure rest numbered 3 to 5; 4 and 5 follow.
    columns[3]->extraMeasures = 2;
    // The rest takes up the numbers 3, 4 and 5, so index 4 shows 6 and index 5 shows 7. From here
    // on index and displayed number differ, and a range end that confused the two would fail
    // below.
    columns[4]->displayedNumber = 6;
    columns[5]->displayedNumber = 7;
    Stand(1, 2);
    struct Case
    {
        // Shown through SCOPED_TRACE, so a failing row can be told from the others.
        const char* name;
        int range;
        int plus;
        int through;
        int end;
    };
    const int last = kMeasures - 1;
    // The expected ends are column indexes. Starting at measure 2, "through 5" falls inside the
    // rest and ends at index 3, while "through 6" ends at index 4. Plus 3 gives 2 + 3 = 5, the
    // last index. A negative count or an earlier number yields the current measure, and an unknown
    // number such as 40 yields the last. The -1 for UpToChange is no index but a marker that
    // leaves the end to be found later.
    const Case cases[] = {
        {"up to the next change", TimeDlgId::UpToChange, 0, 0, -1},
        {"this measure", TimeDlgId::ThisMeasure, 0, 0, 2},
        {"to the end", TimeDlgId::ToEnd, 0, 0, last},
        {"plus one", TimeDlgId::MeasurePlus, 1, 0, 3},
        {"plus past the count", TimeDlgId::MeasurePlus, 3, 0, last},
        {"plus a negative count", TimeDlgId::MeasurePlus, -3, 0, 2},
        {"through a number inside the rest", TimeDlgId::ThroughMeasure, 0, 5, 3},
        {"through the next measure", TimeDlgId::ThroughMeasure, 0, 6, 4},
        {"through the last measure", TimeDlgId::ThroughMeasure, 0, 7, last},
        {"through a number not in the score", TimeDlgId::ThroughMeasure, 0, 40, last},
        {"through an earlier measure", TimeDlgId::ThroughMeasure, 0, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimeSignatureDlgValues values;
        TimeSignatureDlgOpen(view.get(), &values);
        values.range = c.range;
        values.plus = c.plus;
        values.through = c.through;
        EXPECT_EQ(TimeSignatureDlgRangeEnd(view.get(), values), c.end);
    }
}

TEST_F(TimeCommandsTest, AnEndBeforeTheMeasureChangesNothing)
{
    // Measure 1 would otherwise give the template measure the signature
    // although no measure of the score takes it.
    for (int end : {0, -2})
    {
        SCOPED_TRACE(end);
        Stand(1, 1);
        EXPECT_EQ(ChangeBeatsPerMeasure(view.get(), 3, 10, 0, end), 0);
        EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 4/10 4/10");
        EXPECT_EQ(Lengths(), "4096 4096 4096 4096 4096 4096");
    }
}

TEST_F(TimeCommandsTest, DialogRefusesLengthsOutsideTheLimitsAndStaysOpen)
{
    struct Case
    {
        const char* name;
        int beats;
        int unit;
    };
    // In ticks, 33 << 10 is 33792, above 32768; 1 << 4 is 16, below 512; and no beats gives 0.
    const Case cases[] = {{"33/4", 33, 10}, {"1/256", 1, 4}, {"no beats", 0, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimeSignatureDlgValues values;
        TimeSignatureDlgOpen(view.get(), &values);
        values.beats = c.beats;
        values.unit = c.unit;
        // Zero is the answer that keeps the dialog open, as opposed to kDialogOk, which reports
        // that the signature was applied.
        EXPECT_EQ(TimeSignatureDlgOk(view.get(), &values), 0);
        EXPECT_EQ(std::string(LastMessageBoxText()), kRefused);
        EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 4/10 4/10");
    }

    // Run as a dialog: a refused OK leaves it open for another answer.
    dialog_script::WhenTheDialogRuns({dialog_script::Type(TimeDlgId::Beats, "33"),
                                      dialog_script::Click(win::IDOK),
                                      dialog_script::Click(win::IDCANCEL)});
    // Getting kDialogCancel shows that the refused OK did not end the dialog; otherwise the result
    // would differ and the Cancel step would still be pending.
    EXPECT_EQ(RunTimeSignatureDialog(view.get()), kDialogCancel);
    EXPECT_EQ(std::string(LastMessageBoxText()), kRefused);
    EXPECT_TRUE(dialog_script::Pending().empty()) << "Cancel was still to be pressed";
    EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 4/10 4/10");
}

TEST_F(TimeCommandsTest, DialogWindowSpinsAndAppliesToTheMeasure)
{
    using dialog_script::Click;
    using dialog_script::ClickBottom;
    using dialog_script::ClickTop;
    Stand(1, 2);
    // Taken before the dialog runs, from the measure's own unit, and captured by value for the
    // check inside the script.
    const int unitGlyph = BeatUnitGlyph(view->location.staffMeasure->beatShift);
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Look(
             [unitGlyph](win::HWND dialog)
             {
                 // The measure is 4/10, which may be shown as common time, so the button is
                 // enabled at the start.
                 EXPECT_EQ(win::GetDlgItemInt(dialog, TimeDlgId::Beats, nullptr, win::TRUE), 4u);
                 EXPECT_EQ(win::IsDlgButtonChecked(dialog, TimeDlgId::UpToChange), win::BST_CHECKED);
                 EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(dialog, TimeDlgId::CommonCut)));
                 // The unit shows as a note of the music font.
                 const auto font = reinterpret_cast<win::HFONT>(
                     win::SendDlgItemMessage(dialog, TimeDlgId::UnitGlyph, win::WM_GETFONT, 0, 0));
                 win::LOGFONTA shown = {};
                 ASSERT_NE(font, nullptr);
                 ASSERT_GT(win::GetObject(font, sizeof shown, &shown), 0);
                 EXPECT_STREQ(shown.lfFaceName, gMusicLogFont.lfFaceName);
                 char glyph[4] = {};
                 win::GetDlgItemText(dialog, TimeDlgId::UnitGlyph, glyph, sizeof glyph);
                 EXPECT_EQ(static_cast<unsigned char>(glyph[0]), unitGlyph);
             }),
         ClickTop(TimeDlgId::BeatsScroll), ClickBottom(TimeDlgId::UnitScroll),
         dialog_script::Look(
             [](win::HWND dialog)
             {
                 // One click up took the beats from 4 to 5, and one click down took the unit from
                 // 10 to 9. The 5/9 meter has no common or cut form, so the button has gone grey.
                 EXPECT_EQ(win::GetDlgItemInt(dialog, TimeDlgId::Beats, nullptr, win::TRUE), 5u);
                 EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(dialog, TimeDlgId::CommonCut)))
                     << "only 4/4 and 2/2 may be common or cut";
             }),
         Click(TimeDlgId::ThisMeasure), Click(win::IDOK)});
    EXPECT_EQ(RunTimeSignatureDialog(view.get()), kDialogOk);
    EXPECT_TRUE(dialog_script::Pending().empty());
    // ThisMeasure confines 5/9 to measure 2; measure 3 goes back to 4/10 without any further step.
    EXPECT_EQ(Meters(), "4/10 4/10 5/9 4/10 4/10 4/10");

    // Past the most beats the spin beeps and stays.
    win::test::TakeBeeps();
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Type(TimeDlgId::Beats, "32"), ClickTop(TimeDlgId::BeatsScroll),
         dialog_script::Look(
             [](win::HWND dialog)
             {
                 // The measure is now in eighths, and 32 << 9 is 16384 ticks, well within the
                 // length limits. What stops the spin here is the cap of 32 on the beats
                 // themselves.
                 EXPECT_EQ(win::GetDlgItemInt(dialog, TimeDlgId::Beats, nullptr, win::TRUE), 32u);
                 EXPECT_EQ(win::test::TakeBeeps().size(), 1u);
             }),
         Click(win::IDCANCEL)});
    EXPECT_EQ(RunTimeSignatureDialog(view.get()), kDialogCancel);
    EXPECT_TRUE(dialog_script::Pending().empty());
    EXPECT_EQ(Meters(), "4/10 4/10 5/9 4/10 4/10 4/10");
}

TEST_F(TimeCommandsTest, DialogSpinBars)
{
    struct Case
    {
        const char* name;
        int beats;
        int unit;
        int scrollBar;
        int code;
        int beatsAfter;
        int unitAfter;
        // Expected to be 1 for 4/10 and 2/11 and 0 for the other results in the table.
        int commonEnabled;
    };
    // The unit stays within 7 and 12. When the unit goes up, it may fall back to suit the beats:
    // 20 << 12 is 81920 ticks and the unit settles at 11, giving 40960, while 32 beats settle at
    // 10, giving 32768. For 70000 beats no unit is small enough, so the search has to end at 7
    // instead of running on; the typed beats are kept.
    const Case cases[] = {
        {"beats up", 3, 10, TimeDlgId::BeatsScroll, kSpinUp, 4, 10, 1},
        {"beats stop at 32", 32, 10, TimeDlgId::BeatsScroll, kSpinUp, 32, 10, 0},
        {"whole-note beats stop at 16", 16, 12, TimeDlgId::BeatsScroll, kSpinUp, 16, 12, 0},
        {"beats stop at 1", 1, 10, TimeDlgId::BeatsScroll, kSpinDown, 1, 10, 0},
        {"unit up to a half", 2, 10, TimeDlgId::UnitScroll, kSpinUp, 2, 11, 1},
        {"unit down to an eighth", 4, 10, TimeDlgId::UnitScroll, kSpinDown, 4, 9, 0},
        {"unit stops at a whole", 4, 12, TimeDlgId::UnitScroll, kSpinUp, 4, 12, 0},
        {"unit stops at a 32nd", 4, 7, TimeDlgId::UnitScroll, kSpinDown, 4, 7, 0},
        {"32 beats fall back to quarters", 32, 11, TimeDlgId::UnitScroll, kSpinUp, 32, 10, 0},
        {"20 beats fall back to halves", 20, 12, TimeDlgId::UnitScroll, kSpinUp, 20, 11, 0},
        {"typed beats never hang the unit", 70000, 10, TimeDlgId::UnitScroll, kSpinUp, 70000, 7, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimeSignatureDlgValues values;
        TimeSignatureDlgOpen(view.get(), &values);
        values.beats = c.beats;
        values.unit = c.unit;
        // Opening filled in the glyph of the measure's own unit. It is set to the row's unit here
        // so that the glyph check also holds for rows where the unit does not move.
        values.unitGlyph = BeatUnitGlyph(c.unit);
        TimeSignatureDlgScroll(view.get(), &values, c.scrollBar, c.code);
        EXPECT_EQ(values.beats, c.beatsAfter);
        EXPECT_EQ(values.unit, c.unitAfter);
        EXPECT_EQ(values.unitGlyph, BeatUnitGlyph(c.unitAfter));
        EXPECT_EQ(values.commonEnabled, c.commonEnabled);
    }

    // The range spins: plus within 1 .. count - current, through within
    // the current and the last measure's numbers; typing checks the range.
    Stand(1, 3);
    TimeSignatureDlgValues values;
    TimeSignatureDlgOpen(view.get(), &values);
    // Five clicks are more than the range allows. From measure 3 with a last index of 5 the count
    // stops at 5 - 3 = 2.
    for (int i = 0; i < 5; ++i)
        TimeSignatureDlgScroll(view.get(), &values, TimeDlgId::PlusScroll, kSpinUp);
    EXPECT_EQ(values.plus, 2);
    for (int i = 0; i < 5; ++i)
        TimeSignatureDlgScroll(view.get(), &values, TimeDlgId::ThroughScroll, kSpinDown);
    // The dialog opens with the current measure's number, 3, which is already the lowest allowed,
    // so spinning down has no effect.
    EXPECT_EQ(values.through, 3);
    TimeSignatureDlgEdited(&values, TimeDlgId::Plus);
    EXPECT_EQ(values.range, TimeDlgId::MeasurePlus);
}

TEST_F(TimeCommandsTest, KeyboardStepsTheNumeratorAboveTheMiddleLineAndTheUnitBelow)
{
    struct Case
    {
        const char* name;
        int beats;
        int unit;
        int common;
        int stepsUp;
        int step;
        const char* meter;
        int done;
    };
    // Step 4 is the middle line and counts as above: from there up the beats change, from 3 down,
    // even below the staff, the unit does. Refused rows: 33 << 10 is 33792, 2 << 7 is 256 and 16
    // << 12 is 65536, all outside the limits. 4/12 up would be 4 << 13 = 32768, which fits by
    // length, so it is the unit that may not exceed 12.
    const Case cases[] = {
        {"a beat more", 4, 10, 0, 4, 1, "5/10", 1},
        {"a beat less, high above", 4, 10, 0, 9, -1, "3/10", 1},
        {"4/4 becomes 4/2", 4, 10, 0, 1, 1, "4/11", 1},
        {"4/4 becomes 4/8", 4, 10, 0, 3, -1, "4/9", 1},
        {"below the staff", 4, 10, 0, -3, 1, "4/11", 1},
        {"cut time loses its symbol", 2, 11, 1, 5, 1, "3/11", 1},
        {"3/2 to 4/2 takes no symbol", 3, 11, 0, 5, 1, "4/11", 1},
        {"common time loses its symbol as 4/2", 4, 10, 1, 0, 1, "4/11", 1},
        {"no beats left", 1, 10, 0, 4, -1, "1/10", 0},
        {"33 beats", 32, 10, 0, 4, 1, "32/10", 0},
        {"longer than a whole-note beat", 4, 12, 0, 0, 1, "4/12", 0},
        {"two 32nds", 2, 8, 0, 0, -1, "2/8", 0},
        {"16 whole notes", 16, 11, 0, 0, 1, "16/11", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Resets the whole score for each row, since the row before may have altered measures 2 to
        // the end.
        SetAll(0, kMeasures - 1, c.beats, c.unit, c.common);
        Stand(1, 2);
        // A step is 64 units and y grows downwards, so 4 steps up gives y 2000 - 256 = 1744.
        PointAtStep(c.stepsUp);
        EXPECT_EQ(StepTimeSignature(view.get(), c.step), c.done);
        if (!c.done)
        {
            EXPECT_EQ(std::string(LastMessageBoxText()), kRefused);
        }
        const std::string before =
            std::to_string(c.beats) + "/" + std::to_string(c.unit) + (c.common ? "c" : "");
        EXPECT_EQ(Meter(1), before) << "the measure before is left";
        // A step applies from the view's measure to the end of the score. For refused rows the
        // expected meter is the starting one, so this loop also proves that nothing was written.
        for (int m = 2; m < kMeasures; ++m)
            EXPECT_EQ(Meter(m), c.meter) << "measure " << m;
    }
}

TEST_F(TimeCommandsTest, KeyboardStepRefitsToTheEndAndMarksTheChange)
{
    // Measure 4 starts 6/8: a step at measure 2 carries through it.
    SetAll(4, kMeasures - 1, 6, 9);
    system->firstMeasure = 2;
    // The bit is set on both staves beforehand so that the checks below can see the step clear it.
    // The system's first measure was moved to 2 so that the change falls at the start of the
    // system.
    system->staffFlags[1] = 0x10;
    system->staffFlags[2] = 0x10;
    Stand(1, 2);
    PointAtStep(6);
    ASSERT_EQ(StepTimeSignature(view.get(), 1), 1);
    EXPECT_EQ(Meters(), "4/10 4/10 5/10 5/10 5/10 5/10");
    // 5 << 10 is 5120, also for measures 4 and 5, which were 6 << 9 = 3072 before.
    EXPECT_EQ(Lengths(), "4096 4096 5120 5120 5120 5120");
    EXPECT_EQ(system->staffFlags[1] & 0x10, 0) << "the system starting here shows it";
    EXPECT_EQ(system->staffFlags[2] & 0x10, 0);

    // At measure 1 the template measure and its column follow.
    Stand(1, 1);
    // One step above the bottom line is below the middle line, so this step changes the unit.
    // Measure 1 is still 4/10, so its 4 beats are written everywhere, replacing the 5 beats of the
    // later measures.
    PointAtStep(1);
    ASSERT_EQ(StepTimeSignature(view.get(), -1), 1);
    EXPECT_EQ(Meters(), "4/9 4/9 4/9 4/9 4/9 4/9") << "the beats of the view's measure";
    EXPECT_EQ(columns[0]->length, 2048);
}

TEST_F(TimeCommandsTest, KeyboardStepOverNotesThatNoLongerFitAsksAndKeepsThem)
{
    // Fills measure 3 on staff 2 with four quarters, though the view stands on staff 1 at measure
    // 2. The notes that no longer fit are therefore looked for across staves and measures. In 3/10
    // the measure ends at 3072, just where the last rest begins.
    for (int tick : {0, 1024, 2048, 3072})
        PutRest(2, 3, tick);
    Stand(1, 2);
    PointAtStep(6);
    ASSERT_EQ(StepTimeSignature(view.get(), -1), 1);
    EXPECT_NE(std::string(LastMessageBoxText()).find("extend beyond the new beats-per-measure"),
              std::string::npos);
    // The signature changes even in the overfull measure; its column alone keeps the greater
    // length, while the empty measure 4 shrinks to 3 << 10 = 3072.
    EXPECT_EQ(Meter(3), "3/10");
    EXPECT_GE(columns[3]->length, 4096) << "the column stays as long as its notes";
    EXPECT_EQ(columns[4]->length, 3072);
}

TEST_F(TimeCommandsTest, DeletingAChangeRestoresTheMeterBeforeIt)
{
    // Sets up two changes in a row, 2/10 at measure 3 and 3/10 at measure 4, to show that a
    // deletion stops at the next change.
    SetAll(3, 3, 2, 10);
    SetAll(4, kMeasures - 1, 3, 10);

    Stand(1, 3);
    ASSERT_EQ(DeleteTimeSignatureChange(view.get()), 1);
    // Measure 3 takes the 4/10 of measure 2, and the 3/10 from measure 4 on stays.
    EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 3/10 3/10");
    EXPECT_EQ(Lengths(), "4096 4096 4096 4096 3072 3072");

    Stand(1, 4);
    // The meter before measure 4 is now the 4/10 restored by the first deletion, and with no later
    // change it carries to the end.
    ASSERT_EQ(DeleteTimeSignatureChange(view.get()), 1);
    EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 4/10 4/10");
    EXPECT_EQ(Lengths(), "4096 4096 4096 4096 4096 4096");

    // Nothing to take out: the first measure, or one that continues.
    for (int m : {1, 3})
    {
        SCOPED_TRACE(m);
        Stand(1, m);
        EXPECT_EQ(DeleteTimeSignatureChange(view.get()), 0);
        EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 4/10 4/10");
    }

    // A change of the symbol alone is a change too.
    SetAll(2, kMeasures - 1, 4, 10, 1);
    Stand(1, 2);
    // Beats and unit are equal on both sides; the symbol alone differs. The "c" has to vanish from
    // the meters below.
    ASSERT_EQ(DeleteTimeSignatureChange(view.get()), 1);
    EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 4/10 4/10");
}

TEST_F(TimeCommandsTest, ToolHandlerPhasesAndCommands)
{
    // Phase 0 puts up the status text and reports the call as handled.
    EXPECT_EQ(TimeSignatureToolHandler(view.get(), 0, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(std::string(LastStatusText(0)), "Set Time signatures.  Click in a measure");
    for (int phase : {2, 3, 4})
        EXPECT_EQ(TimeSignatureToolHandler(view.get(), phase, nullptr, nullptr, win::WM_COMMAND,
                                           42147, 0),
                  0);
    EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 4/10 4/10") << "only phase 1 edits";

    struct Case
    {
        int command;
        const char* meter;
    };
    // The rows build on one another without a reset: 4, 5, 6, 5 and back to 4 beats. Two commands
    // step up and two step down. Changing the order of the rows changes the expected meters.
    const Case cases[] = {{42147, "5/10"}, {42206, "6/10"}, {42148, "5/10"}, {42207, "4/10"}};
    Stand(1, 3);
    PointAtStep(5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(TimeSignatureToolHandler(view.get(), 1, nullptr, nullptr, win::WM_COMMAND,
                                           static_cast<win::WPARAM>(c.command), 0),
                  1);
        EXPECT_EQ(Meter(3), c.meter);
        EXPECT_EQ(Meter(2), "4/10");
    }
    EXPECT_EQ(TimeSignatureToolHandler(view.get(), 1, nullptr, nullptr, win::WM_COMMAND, 40001, 0),
              0)
        << "other commands go on";

    // Delete takes out the change at the view's measure, and only there.
    PointAtStep(6);
    ASSERT_EQ(TimeSignatureToolHandler(view.get(), 1, nullptr, nullptr, win::WM_COMMAND, 42147, 0),
              1);
    EXPECT_EQ(Meter(3), "5/10");
    Stand(1, 4);
    // Measure 4 merely continues the 5/10 begun at measure 3, so there is nothing to delete and 0
    // lets the command go on to others.
    EXPECT_EQ(TimeSignatureToolHandler(view.get(), 1, nullptr, nullptr, win::WM_COMMAND,
                                       kDeleteCommand, 0),
              0);
    Stand(1, 3);
    EXPECT_EQ(TimeSignatureToolHandler(view.get(), 1, nullptr, nullptr, win::WM_COMMAND,
                                       kDeleteCommand, 0),
              1);
    EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 4/10 4/10");

    // The button messages are taken whatever they do.
    gEntryRollActive = 1;
    EXPECT_EQ(TimeSignatureToolHandler(view.get(), 1, nullptr, nullptr, win::WM_LBUTTONUP, 0, 0),
              1);
    EXPECT_EQ(gEntryRollActive, 0);
    EXPECT_EQ(TimeSignatureToolHandler(view.get(), 1, nullptr, nullptr, win::WM_RBUTTONDOWN, 0, 0),
              1);
}

TEST_F(TimeCommandsTest, AClickWithoutSystemsOnThePageOpensNoDialog)
{
    dialog_script::WhenTheDialogRuns({dialog_script::Type(TimeDlgId::Beats, "3"),
                                      dialog_script::Click(win::IDOK)});
    // With no system on the page the click has no measure to apply to. The message still counts as
    // handled, but the queued steps must remain untouched.
    document->firstPage.firstSystem = nullptr;
    EXPECT_EQ(TimeSignatureToolHandler(view.get(), 1, nullptr, nullptr, win::WM_LBUTTONDOWN, 0, 0),
              1);
    EXPECT_FALSE(dialog_script::Pending().empty()) << "no dialog ran";
    // The steps were left over on purpose and must be dropped, or the next dialog to run would
    // play them.
    dialog_script::Pending().clear();
    EXPECT_EQ(Meters(), "4/10 4/10 4/10 4/10 4/10 4/10");
}

// A real new score: its pages, systems, layout and undo history.
class NewScoreTimeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        gTemplateChosen = 0;
        win::test::ResetWindowing();
        // Remembers the head of the view list, so that tear-down can tell the views a test opened
        // from those that were there already.
        viewsBefore = gViewList;
    }

    void TearDown() override
    {
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        // Closes views from the head until the remembered one is reached. This relies on new views
        // being put in front and on closing a view taking it off the list.
        while (gViewList && gViewList != viewsBefore)
            CloseViewWindow(gViewList);
    }

    ScoreView* MakeScore(int staves, int measures)
    {
        // Has to come before the assignments below, which adjust the settings it prepares.
        // NewScore then runs the set-up dialog, so a test must queue its answers before calling
        // this.
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = static_cast<std::uint8_t>(staves);
        gEditDocumentSettings.measuresPerSystem = static_cast<std::uint8_t>(measures);
        gEditDocumentSettings.systemsPerPage = 1;
        return NewScore(nullptr);
    }

    ScoreView* viewsBefore = nullptr;
};

// The set-up a new score shows, answered as a user does: D major's button,
// the unit one step down (an eighth), six beats and Minor.
TEST_F(NewScoreTimeTest, SetUpGivesEveryMeasureTheChosenKeyAndTime)
{
    // Filled in by reference while the dialog is up and checked after it has closed, when its
    // controls can no longer be read.
    bool opensOnC = false;
    bool keyHasIcon = false;
    std::string beatsShown;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look([&](win::HWND dialog) {
            opensOnC = win::IsDlgButtonChecked(dialog, 1112) == win::BST_CHECKED &&
                       win::IsDlgButtonChecked(dialog, SetupDlgId::Major) == win::BST_CHECKED;
            keyHasIcon = win::SendDlgItemMessage(dialog, 1114, win::BM_GETIMAGE, win::IMAGE_ICON, 0) != 0;
            char text[8] = {};
            win::GetDlgItemText(dialog, SetupDlgId::Beats, text, sizeof text);
            beatsShown = text;
        }),
        dialog_script::Click(1114),
        dialog_script::ClickBottom(SetupDlgId::UnitScroll),
        dialog_script::Type(SetupDlgId::Beats, "6"),
        dialog_script::Click(SetupDlgId::Minor),
        dialog_script::Click(win::IDOK),
    });
    ScoreView* view = MakeScore(2, 4);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(dialog_script::Pending().empty()) << "every step ran in the dialog";
    EXPECT_TRUE(opensOnC) << "opens on the score's key and mode";
    EXPECT_TRUE(keyHasIcon);
    EXPECT_EQ(beatsShown, "4");
    ScoreDocument* document = view->document;
    ASSERT_GE(document->measureCount, 4);
    for (int s = 1; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        EXPECT_TRUE(staff->settingsA & kStaffMinorMode) << "staff " << s;
        for (int m = 1; m <= document->measureCount; ++m)
        {
            SCOPED_TRACE(testing::Message() << "staff " << s << " measure " << m);
            const StaffMeasure* cell = staff->MeasureAt(m);
            ASSERT_NE(cell, nullptr);
            // Two buttons above the one for C gives key 9, as C itself is 7. Choosing Minor leaves
            // this number alone and shows as a flag in the staff's settings instead.
            EXPECT_EQ(cell->Key(), 9);
            EXPECT_EQ(cell->beats, 6);
            EXPECT_EQ(cell->beatShift, 9);
            // 6 << 9 is 3072 ticks, shorter than the 4096 of the 4/4 the dialog opened with, so
            // the columns were refitted too.
            EXPECT_EQ(cell->column->length, 3072);
        }
    }
    EXPECT_EQ(document->StaffAt(1)->MeasureAt(0)->beats, 6) << "appended measures follow";
    EXPECT_EQ(document->pool->changeCount, 0) << "a new score starts unmodified";
}

// A refused time keeps the dialog open; Escape then leaves the score as it
// was made.
TEST_F(NewScoreTimeTest, SetUpRefusesABadTimeAndEscapeLeavesTheScore)
{
    bool stillOpen = false;
    // 40 << 10 is 40960 ticks, above the limit of 32768. A key button is pressed before OK so that
    // the test can also tell whether a refused time lets the key through.
    dialog_script::WhenTheDialogRuns({
        dialog_script::Type(SetupDlgId::Beats, "40"),
        dialog_script::Click(1108),
        dialog_script::Click(win::IDOK),
        dialog_script::Look([&](win::HWND dialog) { stillOpen = win::GetDlgItem(dialog, SetupDlgId::Beats) != nullptr; }),
        dialog_script::Press(win::VK_ESCAPE),
    });
    ScoreView* view = MakeScore(1, 3);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(dialog_script::Pending().empty());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(std::string(LastMessageBoxText()), kRefused);
    for (int m = 1; m <= view->document->measureCount; ++m)
    {
        const StaffMeasure* cell = view->document->StaffAt(1)->MeasureAt(m);
        // Still the key of C, so the key picked before the refused OK was dropped together with
        // the 40 beats.
        EXPECT_EQ(cell->Key(), 7);
        EXPECT_EQ(cell->beats, 4);
    }
}

TEST_F(NewScoreTimeTest, ToolClickRunsTheDialogUnderUndo)
{
    // Answers the set-up dialog that MakeScore opens, keeping the default 4/4. The script for the
    // time signature dialog is queued later, once that one has closed.
    dialog_script::WhenTheDialogRuns({dialog_script::Press(win::VK_ESCAPE)});
    ScoreView* view = MakeScore(1, 4);
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    SetViewLocation(view, 1, 2);
    dialog_script::WhenTheDialogRuns({dialog_script::Type(TimeDlgId::Beats, "3"),
                                      dialog_script::Click(TimeDlgId::ThisMeasure),
                                      dialog_script::Click(win::IDOK)});
    ASSERT_EQ(TimeSignatureToolHandler(view, 1, nullptr, nullptr, win::WM_LBUTTONDOWN, 0, 0), 1);
    Staff* staff = document->StaffAt(1);
    EXPECT_EQ(staff->MeasureAt(1)->beats, 4);
    EXPECT_EQ(staff->MeasureAt(2)->beats, 3);
    EXPECT_EQ(staff->MeasureAt(3)->beats, 4);
    EXPECT_EQ(staff->MeasureAt(2)->column->length, 3072);
    ASSERT_NE(document->pool->undoChain, nullptr);
    // The newest undo step has to carry the time signature's type, which ties the edit made in the
    // dialog to the step that Undo takes back.
    EXPECT_EQ(document->pool->undoChain->code2, kTimeSignatureType);

    Undo(document, view, false);
    EXPECT_EQ(staff->MeasureAt(2)->beats, 4);
    // Undo has to bring back the column length along with the signature; restoring the beats alone
    // would leave a 4/4 measure 3072 ticks long.
    EXPECT_EQ(staff->MeasureAt(2)->column->length, 4096);

    // What the tool passes on leaves no undo step open behind it.
    EXPECT_EQ(TimeSignatureToolHandler(view, 1, nullptr, nullptr, win::WM_COMMAND, 40001, 0), 0);
    EXPECT_EQ(TimeSignatureToolHandler(view, 1, nullptr, nullptr, win::WM_KEYDOWN, 'A', 0), 0);
    EXPECT_EQ(document->pool->stepOpen, 0);
}

} // namespace

// The beat unit shows as a whole note of the music font inside its box:
// its ink is there and clear of the box's edges, for every unit the
// scroll bar steps through.
TEST_F(TimeCommandsTest, TheBeatUnitShowsAsAWholeNote)
{
    // The real music fonts are needed because this test judges the painted pixels, not the
    // character code in the control.
    ASSERT_EQ(InstallMusicFonts(), 0);
    ASSERT_EQ(InitFonts(), 1);
    Stand(1, 2);
    struct Ink
    {
        int count = 0;
        // The box starts inside out, so the first dark pixel sets all four sides. With no ink at
        // all the count stays 0 and the check on it fails.
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
        int width = 0, height = 0;
    };
    std::vector<Ink> inks;
    auto look = dialog_script::Look(
        [&inks](win::HWND dialog)
        {
            const win::HWND glyph = win::GetDlgItem(dialog, TimeDlgId::UnitGlyph);
            // Forces a repaint before the pixels are read; otherwise the image could still show
            // the unit from before the click.
            win::InvalidateRect(glyph, nullptr, win::TRUE);
            win::UpdateWindow(glyph);
            const win::test::Image image = win::test::WindowPixels(glyph);
            Ink ink;
            ink.width = image.width;
            ink.height = image.height;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if ((image.At(x, y) & 0xFF) < 96)
                    {
                        ++ink.count;
                        ink.left = std::min(ink.left, x);
                        ink.right = std::max(ink.right, x);
                        ink.top = std::min(ink.top, y);
                        ink.bottom = std::max(ink.bottom, y);
                    }
            inks.push_back(ink);
        });
    // Looks at three units: the quarter it opens with, the half after one click up, and the eighth
    // after two clicks down, which lead from 11 past 10 to 9.
    dialog_script::WhenTheDialogRuns({look, dialog_script::ClickTop(TimeDlgId::UnitScroll), look,
                                      dialog_script::ClickBottom(TimeDlgId::UnitScroll),
                                      dialog_script::ClickBottom(TimeDlgId::UnitScroll), look,
                                      dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(RunTimeSignatureDialog(view.get()), kDialogCancel);
    ASSERT_EQ(inks.size(), 3u);
    for (const Ink& ink : inks)
    {
        EXPECT_GT(ink.count, 40) << "a note, not a sliver";
        EXPECT_GT(ink.bottom - ink.top, ink.height / 3) << "stem and head";
        // The strict comparisons keep the outermost row and column of pixels free on every side,
        // so a note cut off by its box touches an edge and fails.
        EXPECT_GT(ink.left, 0);
        EXPECT_GT(ink.top, 0);
        EXPECT_LT(ink.right, ink.width - 1);
        EXPECT_LT(ink.bottom, ink.height - 1);
    }
}
