/*
 * Paints rows of the fixture's system and checks where ink appears, or asks the helpers for staff
 * groups, insets, measure numbers and ossia ranges directly. A painting test sets bits on staves,
 * columns or cells, draws, and probes pixel boxes whose edges are worked out from SlotX and
 * StaffY. Tests with a case table reuse one document, so a case sets its fields anew and clears
 * the bitmap before it draws again. Two kinds of hiding are kept apart: hiding a staff in a system
 * edits the document and raises the change count, while empty ossia staves are only marked in a
 * table outside it.
 */
#include "model/ObjectTypes.h"
#include "notes/ChordValues.h"
#include "notes/NoteObject.h"
#include "render/BarlineDrawing.h"
#include "render/PageGeometry.h"
#include "render/StaffRow.h"
#include "render/StyleFonts.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/PoolBytes.h"
#include "tests/render/StaffRowFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

class StaffRowTest : public StaffRowFixture
{
  protected:
    // Links the new note in directly behind the head of voice 0's list. A failed ASSERT leaves
    // only this helper, and the calling test runs on.
    void AddNote(int staff, int measure)
    {
        StaffMeasure* cell = Cell(staff, measure);
        ObjectList* list = cell->VoiceList(0);
        ASSERT_NE(list, nullptr);
        NoteObject* note = document->NewObject<NoteObject>();
        ASSERT_NE(note, nullptr);
        note->previous = list;
        note->next = list->next;
        list->next = note;
    }

    // The key sits in bits 4 to 7 of clefKey, so key 10 is stored as 0xA0 and the other bits are
    // kept. It must fit in four bits. Measure 5 is written too, so that no key change arises at
    // the system's end by accident.
    void SetKey(int fromMeasure, int key)
    {
        for (int s = 1; s <= kStaves; ++s)
            for (int m = fromMeasure; m <= kMeasures + 1; ++m)
                Cell(s, m)->clefKey =
                    static_cast<std::uint16_t>((Cell(s, m)->clefKey & ~0xF0) | (key << 4));
    }

    void PaintAll()
    {
        for (int s = 1; s <= kStaves; ++s)
            PaintStaffRow(system, view, &document->firstPage, s, 1, kMeasures);
    }
};

TEST_F(StaffRowTest, StaffLinesLieWhereTheLineCountPutsThem)
{
    // Bottom-line offsets (in line distances above the staff's y) of the
    // lines drawn: a one-line staff sits on the middle line, staves of two
    // to four lines start one line up.
    struct Case
    {
        int lines;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {0, {}},
        {1, {2}},
        {2, {1, 2}},
        {4, {1, 2, 3, 4}},
        {5, {0, 1, 2, 3, 4}},
        {6, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lines << " lines");
        Clear();
        SetLines(1, c.lines);
        // Two slots wide, so the lines must end at SlotX(3) although the system goes on; the last
        // check of the loop relies on this.
        DrawStaffLines(1, view, SlotX(1), StaffY(1), 2 * kSlotWidth);
        const win::test::Image image = Pixels();
        // Ten pixels are left off at both ends, giving columns 110 to 889, so the exact end points
        // do not matter for finding the rows.
        const int x0 = Px(SlotX(1)) + 10;
        const int x1 = Px(SlotX(3)) - 10;
        std::vector<int> rows = InkedRows(image, x0, x1);
        // A line is a band of rows; keep each band's middle.
        std::vector<int> bands;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // Moves j to the last row that follows on without a gap. Rows 255 and 256 form one
            // band with its middle at 255, and setting i to j lets the outer loop go on behind it.
            size_t j = i;
            while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
                ++j;
            bands.push_back((rows[i] + rows[j]) / 2);
            i = j;
        }
        // Must stop the test on a mismatch, because the loop below uses the band index to read
        // c.steps.
        ASSERT_EQ(c.steps.size(), bands.size());
        for (size_t i = 0; i < bands.size(); ++i)
        {
            // Bands run from the top down and steps from the bottom up, so the index is reversed.
            // With four lines band 0 takes step 4: (1024 - 4 * 128) / 4 is pixel row 128.
            const int expected = Px(StaffY(1) - c.steps[c.steps.size() - 1 - i] * 128);
            EXPECT_NEAR(expected, bands[i], 1) << "line " << i;
        }
        // Nothing outside the x range asked for.
        EXPECT_EQ(0, InkIn(image, Px(SlotX(3)) + 2, 0, kWidth, kHeight));
    }
}

} // namespace

namespace
{

// Set VELMORA_UPDATE_GOLDEN=1 to write the image anew after a deliberate change.
TEST_F(StaffRowTest, RowsWithSeveralBarlineKindsMatchTheStoredImage)
{
    // The barlines alone: no whole rests in the empty measures.
    document->settings.engravingFlags &= static_cast<std::uint8_t>(~kAutoRest);
    // Each measure gets the same key, measure 5 included, so no key change is drawn at the
    // barlines under test.
    for (int s = 1; s <= kStaves; ++s)
        for (int m = 1; m <= kMeasures + 1; ++m)
            Cell(s, m)->clefKey = static_cast<std::uint16_t>((Cell(s, m)->clefKey & ~0xF0) |
                                                             (9 << 4) | (s == 3 ? 3 : 0));
    Column(2)->barlineByte = kDoubleBarline;
    Column(3)->barlineByte = kStartRepeatBarline;
    Column(4)->barlineByte = kEndRepeatBarline;
    Column(5)->barlineByte = kEndSectionBarline;
    document->StaffAt(1)->settingsB |= 0x40;
    // Staves 2 and 3 become a braced pair: 0x02 joins staff 2 to the one below and 0x01 joins
    // staff 3 to the one above. The settingsA bits 0x4000 and 0x2000 do the same for the barlines.
    document->StaffAt(2)->settingsB |= 0x02;
    document->StaffAt(3)->settingsB |= 0x01;
    document->StaffAt(2)->settingsA |= 0x4000;
    document->StaffAt(3)->settingsA |= 0x2000;
    for (int s = 1; s <= kStaves; ++s)
        PaintStaffRow(system, view, &document->firstPage, s, 1, kMeasures);

    const win::test::Image image = Pixels();
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/render/row_barline_kinds.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
    // A run that has just written the image compared nothing, so it is reported as skipped and not
    // as passed.
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}

} // namespace

namespace
{

// Counts GDI calls on a logging DC instead of looking at pixels, because a one-pixel line and a
// thin bar could look the same on a bitmap.
TEST_F(StaffRowTest, ThinStaffLinesAreOnePixelLinesUnlessAPictureOrWideLinesNeedBars)
{
    struct Case
    {
        int zoom;
        int lineWidth;
        std::uint8_t oldMetafile;
        int lines; // one-pixel lines
        int bars;
    };
    // At zoom 12 a pixel covers 128 / 12, about 10.7 units, so a width of 8 is under one pixel and
    // 40 is about 3.7. At zoom 24 a width of 8 is only 1.5 pixels, but there the zoom alone calls
    // for bars. Bars come in addition to the one-pixel lines, which is why such cases expect five
    // of each.
    const Case cases[] = {
        {12, 8, 0, 5, 0},  // under two pixels at zoom 12
        {12, 8, 1, 5, 5},  // the old-style picture always gets bars
        {12, 40, 0, 5, 5}, // two pixels or more
        {24, 8, 0, 5, 5},  // zoom 20 and up
        {16, 8, 0, 10, 0}, // zoom 16 doubles each line
    };
    const std::uint8_t savedOld = gDrawingOldMetafile;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " width " << c.lineWidth << " old "
                                        << int(c.oldMetafile));
        // The view gives up its prepared DC before paintDC and the zoom are replaced, and is
        // prepared again for the new pair.
        ReleaseViewDC(view);
        const win::HDC logging = win::test::CreateLoggingDC();
        view->paintDC = logging;
        view->zoom = c.zoom;
        ASSERT_EQ(1, PrepareViewDC(view));
        document->settings.fixedMetrics[DocumentSettings::StaffLineWid] =
            static_cast<std::int16_t>(c.lineWidth);
        gDrawingOldMetafile = c.oldMetafile;
        // Drops the calls logged while the view was being prepared, so only those of
        // DrawStaffLines are counted.
        win::test::ClearLog(logging);
        DrawStaffLines(1, view, SlotX(1), StaffY(1), kSlotWidth);
        // Put back directly after the drawing, so the setting reaches neither the next case nor
        // another test.
        gDrawingOldMetafile = savedOld;
        EXPECT_EQ(c.lines, static_cast<int>(CallsNamed(logging, "LineTo").size()));
        EXPECT_EQ(c.bars, static_cast<int>(CallsNamed(logging, "PatBlt").size()));
        ReleaseViewDC(view);
        view->paintDC = canvas;
        win::DeleteDC(logging);
    }
    // Returns the view to the canvas and the usual zoom, the state in which TearDown expects to
    // release it.
    view->zoom = kZoom;
    ASSERT_EQ(1, PrepareViewDC(view));
}

TEST_F(StaffRowTest, MeasuresThatHideTheirStaffLinesAreSkipped)
{
    const win::test::Image none = Pixels();
    // When no measure hides its lines the function returns 0 and draws nothing, so a caller cannot
    // take 0 to mean that the lines are done.
    EXPECT_EQ(0, DrawStaffLinesSkippingHidden(system, view, &document->firstPage, 1, 1, kMeasures));
    EXPECT_EQ(0, InkIn(Pixels(), 0, 0, kWidth, kHeight));
    // Bit 0x40 of the column's lock byte hides the staff lines of that measure.
    Column(2)->lockByte = 0x40;
    EXPECT_EQ(1, DrawStaffLinesSkippingHidden(system, view, &document->firstPage, 1, 1, kMeasures));
    const win::test::Image image = Pixels();
    const int top = Px(StaffY(1) - 512) - 2;
    const int bottom = Px(StaffY(1)) + 2;
    // Four pixels are left off on each side, so line ends of the neighbouring slots do not count
    // as ink in slot 2.
    auto inkOverSlot = [&](int slot)
    { return InkIn(image, Px(SlotX(slot)) + 4, top, Px(SlotX(slot + 1)) - 4, bottom); };
    EXPECT_GT(inkOverSlot(1), 0);
    EXPECT_EQ(0, inkOverSlot(2));
    EXPECT_GT(inkOverSlot(3), 0);
    EXPECT_GT(inkOverSlot(4), 0);
}

TEST_F(StaffRowTest, GrandStaffSplitsBetweenTwoBracedKeyboardStaves)
{
    struct Case
    {
        const char* name;
        int program2;
        int program3;
        std::uint16_t brace3; // staff 3's brace bits (staff 2 joins below)
        int y;                // from staff 2's bottom line
        int between;
    };
    // Only the space strictly between the staves counts. Staff 3's top line lies 1280 - 512 = 768
    // units below staff 2's bottom line, so 300 is between them while 0, 768 and -100 are not.
    // Both staves also need the same program, and it has to be a keyboard or harp one: 48 on both
    // is refused.
    const Case cases[] = {
        {"piano", 0, 0, 0x01, 300, 1},
        {"harp", 46, 46, 0x01, 300, 1},
        {"strings", 48, 48, 0x01, 300, 0},
        {"different programs", 0, 1, 0x01, 300, 0},
        {"on the bottom line", 0, 0, 0x01, 0, 0},
        {"at the lower top line", 0, 0, 0x01, kStaffGap - 512, 0},
        {"above the upper staff", 0, 0, 0x01, -100, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Assigned whole and not or'ed in, so the join bits of the case before are gone.
        document->StaffAt(2)->settingsB = Staff::kFiveLines | 0x02;
        document->StaffAt(3)->settingsB = static_cast<std::uint16_t>(Staff::kFiveLines | c.brace3);
        for (int s : {2, 3})
        {
            Staff* staff = document->StaffAt(s);
            staff->voiceTimbres[0] = 0;
            staff->timbres[0][Staff::kTimbrePatch] =
                static_cast<std::uint8_t>(s == 2 ? c.program2 : c.program3);
        }
        // The answer has to be the same whichever staff of the pair is asked about.
        EXPECT_EQ(c.between, IsBetweenGrandStaff(system, document, 2, StaffY(2) + c.y));
        EXPECT_EQ(c.between, IsBetweenGrandStaff(system, document, 3, StaffY(2) + c.y));
    }
}

TEST_F(StaffRowTest, ARowAskedBeforeSlotOneIsNoticedAndPaintedFromSlotOne)
{
    // Emptied first, so a message left by earlier code cannot satisfy the search below.
    SetStatusText(0, "");
    // Slot 0 lies before the first measure. The row is still painted, from slot 1 on, and the
    // request leaves a message in the status text.
    PaintStaffRow(system, view, &document->firstPage, 1, 0, kMeasures);
    EXPECT_NE(nullptr, std::strstr(LastStatusText(0), "[Draw.2171]")) << LastStatusText(0);
    const win::test::Image image = Pixels();
    EXPECT_GT(
        InkIn(image, Px(SlotX(1)) + 4, Px(StaffY(1) - 520), Px(SlotX(2)) - 4, Px(StaffY(1)) + 2),
        0);
}

TEST_F(StaffRowTest, LockedMeasuresDrawGreenAndOnlyTheFirstShownStaffIsNumbered)
{
    Column(3)->lockByte = MeasureColumn::kLocked;
    // Mode 2 with an interval of 1 makes a number due at every measure, so a missing number on
    // staves 2 and 3 can only come from the choice of staff.
    document->settings.measureNumbering = 2;
    document->settings.numberingInterval = 1;
    document->settings.numberingPlace = 0;
    for (int m = 1; m <= kMeasures; ++m)
        Column(m)->displayedNumber = static_cast<std::uint16_t>(m);
    PaintAll();
    const win::test::Image image = Pixels();
    // Reads the colour of the barline at a slot's start. The row 448 units up lies midway between
    // the lines at 384 and 512, so staff lines stay out of it. The pixel after the run's first is
    // taken to avoid its edge, and white is returned when no ink is found.
    auto colourAt = [&](int slot, int staff)
    {
        const auto runs =
            RunsInRow(image, Px(StaffY(staff) - 448), Px(SlotX(slot)) - 4, Px(SlotX(slot)) + 8);
        return runs.empty() ? kWhite
                            : image.At(runs[0].first + 1, Px(StaffY(staff) - 448)) & 0xFFFFFF;
    };
    const win::COLORREF locked = colourAt(3, 1);
    EXPECT_EQ(0u, colourAt(2, 1));
    EXPECT_NE(0u, locked);
    EXPECT_NE(kWhite, locked);
    // The exact shade is left open: it must be neither black nor white and have more green than
    // red.
    EXPECT_GT(win::GetGValue(locked), win::GetRValue(locked));
    // Numbers stand above staff 1 only.
    for (int staff = 1; staff <= kStaves; ++staff)
    {
        // The box goes from 80 to 2 pixels above the staff's top line. For staff 2 that is rows
        // 368 to 445, well below staff 1, whose bottom line is at row 256.
        const int top = Px(StaffY(staff) - 512);
        EXPECT_EQ(staff == 1,
                  InkIn(image, Px(SlotX(2)) - 30, top - 80, Px(SlotX(2)) + 50, top - 2) > 0)
            << "staff " << staff;
    }
}

// Each kind of group has one bit for joining above and one for joining below: 0x2000 and 0x4000 in
// settingsA for barlines, 0x10 and 0x20 in settingsB for brackets, 0x01 and 0x02 for braces. The
// functions walk from the asked staff up or down while the joins hold, and a staff with no joins
// is its own top and bottom.
TEST_F(StaffRowTest, GroupsFollowTheJoinBitsOverShownStaves)
{
    struct Case
    {
        const char* name;
        // Entry 0 is filler in all four arrays, because staves count from 1.
        std::uint16_t a[4];     // settingsA of staves 1..3
        std::uint16_t b[4];     // settingsB of staves 1..3
        std::uint8_t hidden[4]; // bit 7 in the system
        std::uint8_t ossia[4];
        int staff;
        int barTop, barBottom, bracketTop, bracketBottom, braceTop, braceBottom;
    };
    const Case cases[] = {
        {"no joins", {0, 0, 0, 0}, {0, 0, 0, 0}, {}, {}, 2, 2, 2, 2, 2, 2, 2},
        {"all joined",
         {0, 0x4000, 0x6000, 0x2000},
         {0, 0x20, 0x30, 0x10},
         {},
         {},
         2,
         1,
         3,
         1,
         3,
         2,
         2},
        {"brace of 2 and 3",
         {0, 0, 0x4000, 0x2000},
         {0, 0, 0x02, 0x01},
         {},
         {},
         3,
         2,
         3,
         3,
         3,
         2,
         3},
        // Staff 1 cannot join above, the last staff cannot join below.
        {"outer bits", {0, 0x2000, 0, 0x4000}, {0, 0x11, 0, 0x22}, {}, {}, 1, 1, 1, 1, 1, 1, 1},
        {"outer bits last", {0, 0, 0, 0x4000}, {0, 0, 0, 0x22}, {}, {}, 3, 3, 3, 3, 3, 3, 3},
        // A hidden neighbour ends the walk.
        {"hidden middle",
         {0, 0x4000, 0x6000, 0x2000},
         {0, 0x20, 0x30, 0x10},
         {0, 0, 0x80, 0},
         {},
         1,
         1,
         1,
         1,
         1,
         1,
         1},
        // An ossia staff while ossia staves are off is not passed.
        {"ossia neighbour",
         {0, 0x4000, 0x6000, 0x2000},
         {0, 0, 0, 0},
         {},
         {0, 0, 0, 1},
         2,
         1,
         2,
         2,
         2,
         2,
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int s = 1; s <= kStaves; ++s)
        {
            Staff* staff = document->StaffAt(s);
            staff->settingsA = c.a[s];
            // The five-line bits are added to each case's joins, so the staves keep their usual
            // lines while the word is overwritten.
            staff->settingsB = static_cast<std::uint16_t>(c.b[s] | Staff::kFiveLines);
            staff->flags = c.ossia[s] ? 0x10 : 0;
            system->staffFlags[s] = c.hidden[s];
        }
        EXPECT_EQ(c.barTop, TopStaffOfBarlineGroup(system, document, c.staff));
        EXPECT_EQ(c.barBottom, BottomStaffOfBarlineGroup(system, document, c.staff));
        EXPECT_EQ(c.bracketTop, TopStaffOfBracket(system, document, c.staff));
        EXPECT_EQ(c.bracketBottom, BottomStaffOfBracket(system, document, c.staff));
        EXPECT_EQ(c.braceTop, TopStaffOfBrace(system, document, c.staff));
        EXPECT_EQ(c.braceBottom, BottomStaffOfBrace(system, document, c.staff));
    }
}

TEST_F(StaffRowTest, InsetsOfStavesOfOtherThanFiveLines)
{
    struct Case
    {
        int lines;
        int percent;
        int top;
        int bottom;
    };
    // Insets are y offsets from the top and bottom line of a five-line staff, positive downwards.
    // Two lines stand on steps 1 and 2, so the top moves down by 2 * 128 = 256 and the bottom up
    // by 128. A single line gets 128 on either side of it. Eight lines reach 3 * 128 = 384 above
    // the usual top. The staff size scales the result: 128 at 75 percent is 96, and 0 percent
    // counts as full size.
    const Case cases[] = {
        {0, 0, 0, 0}, {1, 0, 128, -128}, {2, 0, 256, -128}, {3, 0, 128, -128}, {4, 0, 0, -128},
        {5, 0, 0, 0}, {6, 0, -128, 0},   {8, 0, -384, 0},   {2, 50, 128, -64}, {1, 75, 96, -96},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lines << " lines at " << c.percent << "%");
        SetLines(2, c.lines);
        document->StaffAt(2)->sizePercent = static_cast<std::uint8_t>(c.percent);
        // Starting from 1 shows that a result of 0 was really written and not just left over.
        int top = 1, bottom = 1;
        StaffLineInsets(document, 2, 2, &top, &bottom);
        EXPECT_EQ(c.top, top);
        EXPECT_EQ(c.bottom, bottom);
    }
}

TEST_F(StaffRowTest, MeasureNumbersComeWhenTheNumberingAsksForThem)
{
    struct Case
    {
        const char* name;
        int mode;
        int interval;
        int basis;
        int showChanges;
        int numbers[kMeasures + 1]; // displayed numbers of measures 1..4
        int due[kMeasures + 1];     // per slot 1..4
    };
    // Mode 0 shows no numbers, even over a jump; mode 1 shows one at the system's first slot; mode
    // 2 goes by the interval. With basis 0 and interval 5 the displayed numbers 4, 5, 6, 10 are
    // due at slots 2 and 4. An interval of 0 makes none due. In the restart case 1 after 2 is no
    // multiple of 5 and is due only as a change.
    const Case cases[] = {
        {"every 5 manuscript", 2, 5, 0, 0, {0, 4, 5, 6, 10}, {0, 0, 1, 0, 1}},
        {"every 2 system", 2, 2, 1, 0, {0, 5, 6, 7, 8}, {0, 0, 1, 0, 1}},
        {"every system", 1, 5, 0, 0, {0, 5, 6, 7, 8}, {0, 1, 0, 0, 0}},
        {"interval 0", 2, 0, 0, 0, {0, 5, 6, 7, 8}, {0, 0, 0, 0, 0}},
        {"other basis", 2, 5, 3, 0, {0, 5, 6, 7, 8}, {0, 1, 1, 1, 1}},
        {"none", 0, 1, 0, 1, {0, 1, 12, 20, 21}, {0, 0, 0, 0, 0}},
        // 20 after 12 is a change, shown whatever the interval.
        {"numbering change", 2, 5, 0, 1, {0, 11, 12, 20, 21}, {0, 0, 0, 1, 0}},
        {"change not shown", 2, 5, 0, 0, {0, 11, 12, 20, 21}, {0, 0, 0, 1, 0}},
        {"restart at 1", 2, 5, 0, 1, {0, 1, 2, 1, 2}, {0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DocumentSettings& s = document->settings;
        s.measureNumbering = static_cast<std::uint8_t>(c.mode);
        s.numberingInterval = static_cast<std::uint8_t>(c.interval);
        s.numberingCounts = static_cast<std::uint8_t>(c.basis);
        s.numberingStyle = static_cast<std::uint8_t>(c.showChanges);
        for (int m = 1; m <= kMeasures; ++m)
        {
            Column(m)->displayedNumber = static_cast<std::uint16_t>(c.numbers[m]);
            Column(m)->extraMeasures = 0;
        }
        // Slots and measures coincide here because the system starts with measure 1.
        for (int slot = 1; slot <= kMeasures; ++slot)
            EXPECT_EQ(c.due[slot], MeasureNumberIsDue(system, view, slot)) << "slot " << slot;
    }
}

TEST_F(StaffRowTest, TheNumberOneAtASystemStartIsNeverDrawn)
{
    document->settings.numberingPlace = 0;
    const win::test::Image blank = Pixels();
    const int above = Px(StaffY(1) - 512);
    struct Case
    {
        int slot;
        int number;
        bool drawn;
    };
    // Both conditions are needed for leaving the number out: another number at slot 1 is drawn,
    // and so is a 1 at slot 2.
    for (const Case c : {Case{1, 1, false}, Case{1, 7, true}, Case{2, 1, true}})
    {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " number " << c.number);
        Clear();
        DrawMeasureNumber(system, view, 1, c.slot, c.number);
        const win::test::Image image = Pixels();
        const int x = Px(SlotX(c.slot));
        // The box reaches 40 pixels left and 60 right of the barline, since with place 0 the
        // number is centred on it.
        EXPECT_EQ(c.drawn, InkIn(image, x - 40, above - 80, x + 60, above) > 0);
    }
}

// A number stands in the settings' font with its baseline the vertical
// offset above the top line, wholly clear of it; a style without a font
// draws nothing rather than falling back to the music font, whose digits
// hang across the lines.
TEST_F(StaffRowTest, MeasureNumbersStandClearAboveTheTopLine)
{
    // The top line is at 1024 - 512 = 512 units, pixel row 128. An offset of 128 puts the baseline
    // at row 96, and one of 384 at row 32.
    const int topLine = StaffY(1) - 512;
    struct Case
    {
        const char* name;
        int place;
        int offset;
        bool font;
    };
    // A style without a font of its own draws with the program's default
    // text style of its slot.
    const Case cases[] = {
        {"centred on the barline", 0, 128, true},
        {"right of the barline", 1, 128, true},
        {"higher offset", 1, 384, true},
        {"style without a font", 1, 128, false},
    };
    const FontRef kept = document->textStyles[kMeasureNumberSlot].fontReference;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        document->settings.numberingPlace = static_cast<std::uint8_t>(c.place);
        document->settings.numberOffsetY = c.offset;
        document->textStyles[kMeasureNumberSlot].fontReference = c.font ? kept : EmptyFontRef;
        Clear();
        DrawMeasureNumber(system, view, 1, 2, 48);
        const win::test::Image image = Pixels();
        const int x = Px(SlotX(2));
        const int baseline = Px(topLine - c.offset);
        // Covers the rows from just under the baseline to four below the top line. Staff lines are
        // not in the way, because only the number is drawn.
        EXPECT_EQ(0, InkIn(image, x - 60, baseline + 1, x + 80, Px(topLine) + 4))
            << "nothing reaches below the baseline";
        // Looks up to 100 pixels above the baseline. That is above the bitmap for all the cases,
        // and InkIn cuts the box at row 0.
        EXPECT_GT(InkIn(image, x - 60, baseline - Px(400), x + 80, baseline + 1), 0);
    }
    // The last case emptied the slot, so the reference it held at the start goes back before the
    // document is destroyed.
    document->textStyles[kMeasureNumberSlot].fontReference = kept;
}

TEST_F(StaffRowTest, AKeyWithFewerSharpsCancelsTheOthersFirst)
{
    // The two groups of signs are set far apart so each can be probed alone: the naturals start 25
    // pixels after the barline, the new key sits around pixel 200.
    MeasureXRecord& r = view->measureX[3];
    r.naturalsX = 100;
    r.keyX = 800;
    // No staff lines to tell apart from the glyphs.
    SetLines(1, 0);
    struct Case
    {
        int from;
        int to;
        bool naturals;
    };
    for (const Case c : {Case{10, 8, true}, Case{8, 10, false}, Case{10, 4, true}})
    {
        SCOPED_TRACE(testing::Message() << "key " << c.from << " to " << c.to);
        Clear();
        // The order matters: the first call writes the old key into all measures, and the second
        // overwrites it from measure 3 on, which leaves the change at slot 3.
        SetKey(1, c.from);
        SetKey(3, c.to);
        PaintStaffRow(system, view, &document->firstPage, 1, 1, kMeasures);
        const win::test::Image image = Pixels();
        const int x = Px(SlotX(3));
        // Between the barline and the new key, above the bottom line.
        EXPECT_EQ(c.naturals,
                  InkIn(image, x + 20, Px(StaffY(1) - 900), x + 170, Px(StaffY(1) - 140)) > 40);
        // The new key must appear in all cases, so a missing natural cannot be explained by a row
        // that was not painted.
        EXPECT_GT(InkIn(image, x + 190, Px(StaffY(1) - 900), x + 300, Px(StaffY(1) - 140)), 0);
    }
}

TEST_F(StaffRowTest, ChangesAtTheSystemEndShowUnlessSuppressed)
{
    // 400 units are 100 pixels, the width of the box searched for the clef to the left of barline
    // 3.
    document->settings.fixedMetrics[DocumentSettings::ClefChange] = 400;
    view->measureX[kMeasures + 1].timeX = 300;
    struct Case
    {
        const char* name;
        bool clefChange;    // measure 3 on takes the bass clef
        bool timeChange;    // measure 5 (after the system) starts 3/4
        std::uint8_t lock5; // lock byte of the column after the system
        std::uint8_t hide2; // hide byte of staff 1's measure 2
        bool clefDrawn;
        bool courtesyTime;
    };
    const Case cases[] = {
        {"nothing changes", false, false, 0, 0, false, false},
        {"clef change", true, false, 0, 0, true, false},
        {"clef change hidden", true, false, 0, 0x20, false, false},
        {"courtesy time", false, true, 0, 0, false, true},
        {"no courtesy time", false, true, 0x02, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clear();
        for (int s = 1; s <= kStaves; ++s)
            for (int m = 1; m <= kMeasures + 1; ++m)
            {
                StaffMeasure* cell = Cell(s, m);
                // Written for all cells in each case, so a clef, time or hide byte from the case
                // before cannot linger.
                cell->clefKey =
                    static_cast<std::uint16_t>((7 << 4) | (c.clefChange && m >= 3 ? 3 : 0));
                cell->beats = static_cast<std::uint8_t>(c.timeChange && m > kMeasures ? 3 : 4);
                cell->beatShift = 10;
                // The changed clef belongs to measure 3 but is drawn at the end of measure 2, so
                // it is measure 2's hide byte that suppresses it.
                cell->hideFlags = s == 1 && m == 2 ? c.hide2 : 0;
            }
        Column(kMeasures + 1)->lockByte = c.lock5;
        // Measure 5 is counted only while painting, so that there is a measure behind the system
        // whose time signature can be announced.
        document->measureCount = kMeasures + 1;
        PaintStaffRow(system, view, &document->firstPage, 1, 1, kMeasures);
        document->measureCount = kMeasures;
        const win::test::Image image = Pixels();
        const int top = Px(StaffY(1) - 900);
        const int bottom = Px(StaffY(1) + 300);
        // Staff lines run through both places: count columns with more ink.
        auto glyphInk = [&](int x0, int x1)
        { return InkIn(image, x0, top, x1, bottom) - 5 * (x1 - x0) * 3; };
        const int barline3 = Px(SlotX(3));
        // glyphInk takes off three pixel rows for each of the five staff lines. Over these 92
        // columns that is 1380 pixels, more than the 920 that lines two pixels thick need, so only
        // a clef brings the rest above 100.
        EXPECT_EQ(c.clefDrawn, glyphInk(barline3 - 100, barline3 - 8) > 100);
        const int end = Px(SlotX(kMeasures + 1));
        // Plain ink is enough here, because the staff lines stop at the system's end. Eight pixels
        // are skipped to get past the closing barline.
        EXPECT_EQ(c.courtesyTime, InkIn(image, end + 8, top, end + 400, bottom) > 100);
    }
}

TEST_F(StaffRowTest, AnOssiaStaffShowsOnlyOverTheMeasuresItHoldsMusicIn)
{
    document->StaffAt(3)->flags |= 0x10;
    AddNote(3, 2);
    AddNote(3, 3);
    // Filled in parallel, one entry a run: the first two arrays hold slots, the other two
    // measures. The last argument of OssiaStaffRuns is their length.
    int first[4], last[4], firstMeasure[4], lastMeasure[4];
    // Measures 2 and 3 both hold a note and adjoin, so they make a single run.
    ASSERT_EQ(1, OssiaStaffRuns(system, document, 3, first, last, firstMeasure, lastMeasure, 4));
    EXPECT_EQ(2, first[0]);
    EXPECT_EQ(3, last[0]);
    EXPECT_EQ(2, firstMeasure[0]);
    EXPECT_EQ(3, lastMeasure[0]);
    // Another staff has the whole system as its one range.
    EXPECT_EQ(0, OssiaStaffRuns(system, document, 2, first, last, firstMeasure, lastMeasure, 4));
    // The return value of 0 does not mean that nothing was filled in: entry 0 still holds the
    // range from slot 1 to 4, which a caller can use as it is.
    EXPECT_EQ(1, first[0]);
    EXPECT_EQ(kMeasures, last[0]);

    PaintStaffRow(system, view, &document->firstPage, 3, 1, kMeasures);
    const win::test::Image image = Pixels();
    const int top = Px(StaffY(3) - 512) - 4;
    const int bottom = Px(StaffY(3)) + 4;
    auto inkOverSlot = [&](int slot)
    { return InkIn(image, Px(SlotX(slot)) + 20, top, Px(SlotX(slot + 1)) - 20, bottom); };
    // The ossia staff's lines must be missing over the measures without music, not just its notes.
    EXPECT_EQ(0, inkOverSlot(1));
    EXPECT_GT(inkOverSlot(2), 0);
    EXPECT_GT(inkOverSlot(3), 0);
    EXPECT_EQ(0, inkOverSlot(4));
    // With ossia staves shown everywhere it is an ordinary staff.
    gOssiaStaves = 1;
    EXPECT_EQ(0, OssiaStaffRuns(system, document, 3, first, last, firstMeasure, lastMeasure, 4));
    EXPECT_EQ(1, IsStaffShownInSystem(system, document, 3));
}

TEST_F(StaffRowTest, PaintingLeavesTheDocumentAsItWas)
{
    // The odd settings come before the snapshot, so only what painting itself writes can show up
    // as a difference.
    Column(3)->barlineByte = 0x56;
    Column(2)->lockByte = MeasureColumn::kLocked;
    document->StaffAt(3)->flags |= 0x10;
    document->settings.measureNumbering = 2;
    document->settings.numberingInterval = 1;
    for (int m = 1; m <= kMeasures; ++m)
        Column(m)->displayedNumber = static_cast<std::uint16_t>(m);
    const std::int32_t changes = pool->changeCount;
    const std::vector<std::uint8_t> before = PoolBytes(*pool);
    HideEmptyOssiaStaves(&document->firstPage);
    PaintAll();
    // A result of -1 means the two byte blocks are equal; any other value is the place where they
    // first differ.
    EXPECT_EQ(FirstDifference(PoolBytes(*pool), before), -1)
        << "the document's bytes are as they were";
    // A system whose origin lies left of the page is left for the layout.
    system->x = PageLeftX(&document->firstPage, view) - 5000;
    // Moving the system has itself changed the document's bytes, so the second paint needs a
    // snapshot of its own.
    const std::vector<std::uint8_t> moved = PoolBytes(*pool);
    PaintAll();
    EXPECT_EQ(FirstDifference(PoolBytes(*pool), moved), -1)
        << "the document's bytes are as they were";
    // Covers both paints, since the count was read before the first one.
    EXPECT_EQ(changes, pool->changeCount);
}

TEST_F(StaffRowTest, EmptyOssiaStavesHideAsViewStateOnly)
{
    document->StaffAt(3)->flags |= 0x10;
    const std::int32_t changes = pool->changeCount;
    const std::int32_t offset = system->staffOffsets[3];
    HideEmptyOssiaStaves(&document->firstPage);
    // The mark is stored by the system's row on the page and the staff, and IsStaffShownInSystem
    // takes it into account. The system's own flags and offsets stay as they are, so hiding
    // neither counts as a change nor moves the staff.
    EXPECT_EQ(1, IsStaffAutoHidden(system->row, 3));
    EXPECT_EQ(0, IsStaffShownInSystem(system, document, 3));
    EXPECT_EQ(0, system->staffFlags[3]);
    EXPECT_EQ(offset, system->staffOffsets[3]);
    EXPECT_EQ(changes, pool->changeCount);
    // Once it holds a note it comes back at the next paint.
    AddNote(3, 4);
    // The table is worked out again on each call, so the old mark goes away once the staff has
    // music.
    HideEmptyOssiaStaves(&document->firstPage);
    EXPECT_EQ(0, IsStaffAutoHidden(system->row, 3));
    EXPECT_EQ(changes, pool->changeCount);
}

TEST_F(StaffRowTest, TheAutoHiddenTableHoldsEveryStaffOfEveryRow)
{
    struct Case
    {
        int row;
        int staff;
        int kept;
    };
    // The last two rows outside the table, one past the end and one before it, are refused, and so
    // is a staff number one past the last bit of a row. With a row taken as a run of bits, that
    // number could otherwise land on the first bit of row 1.
    const Case cases[] = {
        {0, 1, 1},
        {kAutoHiddenRows - 1, ScoreDocument::kMaxStaves, 1},
        // The row of a system continued from the previous page.
        {DocumentSettings::kMaxSystemsPerPage, ScoreDocument::kMaxStaves, 1},
        {kAutoHiddenRows, 1, 0},
        {-1, 1, 0},
        {0, kAutoHiddenRowBytes * 8, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " staff " << c.staff);
        ClearAutoHiddenStaves();
        EXPECT_EQ(c.kept, MarkStaffAutoHidden(c.row, c.staff));
        EXPECT_EQ(c.kept, IsStaffAutoHidden(c.row, c.staff));
        // Nothing else is touched.
        int marked = 0;
        // Counts the marks in the whole table: exactly one after a mark that was kept, none after
        // a refused one. This would reveal a mark that went to a wrong place.
        for (int r = 0; r < kAutoHiddenRows; ++r)
            for (int s = 0; s < kAutoHiddenRowBytes * 8; ++s)
                marked += IsStaffAutoHidden(r, s);
        EXPECT_EQ(c.kept, marked);
    }
}

TEST_F(StaffRowTest, HidingAStaffInASystemIsAnEdit)
{
    const std::int32_t changes = pool->changeCount;
    EXPECT_EQ(1, HideStaffInSystem(system, document, 2));
    EXPECT_TRUE(system->IsStaffHidden(2));
    EXPECT_EQ(0, IsStaffShownInSystem(system, document, 2));
    // This is the contrast to the automatic hiding of ossia staves, which leaves the change count
    // alone.
    EXPECT_GT(pool->changeCount, changes);
    // Already hidden, or the last shown staff: refused.
    EXPECT_EQ(0, HideStaffInSystem(system, document, 2));
    EXPECT_EQ(1, HideStaffInSystem(system, document, 3));
    // With staves 2 and 3 hidden, staff 1 is the last one shown. It is refused so that a system
    // cannot end up with no staff at all.
    EXPECT_EQ(0, HideStaffInSystem(system, document, 1));
    EXPECT_FALSE(system->IsStaffHidden(1));
    EXPECT_EQ(1, UnhideStaffInSystem(system, document, 2));
    EXPECT_EQ(1, IsStaffShownInSystem(system, document, 2));
}

TEST_F(StaffRowTest, AutoRestPutsAWholeRestInEveryEmptyMeasureOnly)
{
    AddNote(1, 2);
    // Paints the same row with the flag on or off and changes nothing else, so the pixels that
    // differ between two results are the rests.
    auto inkPerMeasure = [this](bool autoRest)
    {
        document->settings.engravingFlags = static_cast<std::uint8_t>(
            autoRest ? document->settings.engravingFlags | kAutoRest
                     : document->settings.engravingFlags & ~kAutoRest);
        Clear();
        PaintStaffRow(system, view, &document->firstPage, 1, 1, kMeasures);
        return Pixels();
    };
    const win::test::Image without = inkPerMeasure(false);
    const win::test::Image with = inkPerMeasure(true);
    // The staff's height, between the measure's start signs and its end.
    const int top = Px(StaffY(1) - 8 * 64) - 4;
    const int bottom = Px(StaffY(1)) + 4;
    for (int m = 1; m <= kMeasures; ++m)
    {
        SCOPED_TRACE(m);
        // Starts at the content and not at the slot, since slot 1 has its start signs first: (400
        // + 1140) / 4 = 385.
        const int left = Px(system->x + view->measureX[m].contentX);
        const int right = Px(SlotX(m + 1) - Column(m)->trailingGap);
        int added = 0;
        // The bounds start crossed over, left at the right edge and right at the left edge, so the
        // first differing pixel sets both.
        int addedLeft = right;
        int addedRight = left;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (with.At(x, y) != without.At(x, y))
                {
                    ++added;
                    addedLeft = std::min(addedLeft, x);
                    addedRight = std::max(addedRight, x);
                }
        if (m == 2)
        {
            EXPECT_EQ(added, 0) << "a measure with music has no rest of its own";
            continue;
        }
        EXPECT_GT(added, 20);
        // Centred in the measure.
        EXPECT_LT(std::abs((addedLeft + addedRight) / 2 - (left + right) / 2), 4);
    }
}

TEST_F(StaffRowTest, EmptyAndGraceOnlyCells)
{
    EXPECT_EQ(1, StaffMeasureIsEmpty(Cell(1, 1)));
    // An empty cell also counts as having only grace notes, so a caller that means at least one
    // must ask StaffMeasureIsEmpty as well.
    EXPECT_EQ(1, CellHasOnlyGraceNotes(Cell(1, 1)));
    AddNote(1, 1);
    EXPECT_EQ(0, StaffMeasureIsEmpty(Cell(1, 1)));
    EXPECT_EQ(0, CellHasOnlyGraceNotes(Cell(1, 1)));
    // Size 2 makes the same note a grace note. One note of normal size was enough to give 0 above.
    static_cast<NoteObject*>(Cell(1, 1)->FirstInVoice(0))->size = 2;
    EXPECT_EQ(1, CellHasOnlyGraceNotes(Cell(1, 1)));
}

} // namespace
