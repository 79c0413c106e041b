/*
 * Builds notes in short measures, lays them out, paints them on a memory bitmap and checks where
 * the ink falls, or compares the whole picture with a stored one. Layout writes the stem lengths
 * that painting reads, so a field set between the two reaches the drawing without having shaped
 * the layout. Expected places are worked out in page units and turned into pixels through Device
 * before a box is searched for ink. Loops that paint once per case share one bitmap and one voice
 * list, so they empty both before each case.
 */
#include "notes/BeamGroupPage.h"
#include "tests/notes/NoteDrawingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

// Adds two tools to the fixture: a switch to a mirrored view and a search for the longest upright
// stroke in a box, which is how these tests find a stem.
class NoteDrawingTest : public NoteDrawingFixture
{
  protected:
    void Mirror()
    {
        // The flag changes between releasing and preparing the DC, so the DC that comes back is
        // one prepared for a mirrored view. The text alignment from SetUp is then set again with
        // TA_RIGHT added, and the bitmap is cleared.
        ReleaseViewDC(view);
        view->mirrored = 1;
        ASSERT_EQ(1, PrepareViewDC(view));
        view->viewDC.SetTextAlign(win::TA_BASELINE | win::TA_RIGHT);
        Clear();
    }

    // The screen column of the longest vertical run of ink in the box, and
    // the run's top and bottom rows.
    struct Stem
    {
        // Stays -1 when the box holds no dark pixel, which is what the callers' checks for x >= 0
        // look for.
        int x = -1;
        int top = 0;
        int bottom = 0;
    };
    // Scans column by column, counting dark pixels downward. The box is cut to the image, and x1
    // and y1 are themselves outside it, so a caller may pass limits beyond the bitmap's edges.
    static Stem LongestColumn(const win::test::Image& image, int x0, int y0, int x1, int y1)
    {
        Stem best;
        int bestLength = 0;
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x)
        {
            // The count starts anew in each column, or ink at the foot of one column would join
            // ink at the head of the next.
            int run = 0;
            for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
            {
                run = Dark(image.At(x, y)) ? run + 1 : 0;
                // A tie keeps the first run found, so for a stem several pixels wide with equal
                // columns the leftmost one is reported.
                if (run > bestLength)
                {
                    bestLength = run;
                    // Both rows are inclusive: a run over rows 10 to 14 ends with run 5 at y 14,
                    // giving top 14 - 5 + 1 = 10 and bottom 14. The difference bottom - top is
                    // therefore one less than the pixel count.
                    best = {x, y - run + 1, y};
                }
            }
        }
        return best;
    }
};

TEST_F(NoteDrawingTest, StemsStandRightOfUpHeadsAndLeftOfDownHeadsInBothViewDirections)
{
    struct Case
    {
        bool mirrored;
        int force; // 1 up, 2 down
    };
    // The mirrored cases come last because nothing turns the view back to normal within the test.
    const Case cases[] = {{false, 1}, {false, 2}, {true, 1}, {true, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.mirrored ? "mirrored" : "normal") << " view, "
                                        << (c.force == 1 ? "up" : "down"));
        if (c.mirrored)
            Mirror();
        Clear();
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* note = Chord(1, 1024, 9, {-4});
        LayOut(note, 1, c.force);
        const bool up = c.force == 1;
        // Page y grows downward, so a stem that points up has a negative length.
        ASSERT_EQ(up, note->stemLength < 0);
        PaintMeasures(1, 1);
        const win::test::Image image = Pixels();

        // The head: the ink on the note's own row.
        const int headY = PositionY(-4);
        const win::POINT centre = Device(TickX(1, 1024), headY);
        // The row lies 24 units, or 6 pixels, below the centre of the head. A run counts as the
        // head if it is more than 20 pixels wide and its middle is less than 40 pixels from the
        // tick's x, which leaves out a bare stem crossing the row.
        const auto runs = RunsInRow(image, Device(0, headY + 24).y, 0, kWidth);
        int headLeft = -1;
        int headRight = -1;
        for (const auto& r : runs)
            if (r.second - r.first > 20 && std::abs((r.first + r.second) / 2 - centre.x) < 40)
            {
                headLeft = r.first;
                headRight = r.second;
            }
        ASSERT_GE(headLeft, 0) << "no head found";

        // The stem runs from the head about a stem length away.
        const int reach = std::abs(note->stemLength) / kUnitsPerPixel;
        // The box reaches as far below the head as above it, so a stem pointing the wrong way is
        // found as well and then fails the direction checks below.
        const Stem stem = LongestColumn(image, headLeft - 8, centre.y - reach - 20, headRight + 8,
                                        centre.y + reach + 20);
        ASSERT_GE(stem.x, 0);
        // Three quarters of the length is enough, since the stroke need not start at the head's
        // centre. A stem length of -448 gives a reach of 112 pixels, and the run must then span
        // more than 84.
        EXPECT_GT(stem.bottom - stem.top, reach * 3 / 4);
        if (up)
        {
            EXPECT_LE(std::abs(stem.x - headRight), 5);
            EXPECT_LT(stem.top, centre.y - reach * 3 / 4);
        }
        else
        {
            EXPECT_LE(std::abs(stem.x - headLeft), 5);
            EXPECT_GT(stem.bottom, centre.y + reach * 3 / 4);
        }
        // The flag hangs from the far end on the right of the stem.
        const int farY = up ? stem.top : stem.bottom;
        // The flag is sought over half a stem length, measured from the far end back toward the
        // head.
        const int flagTop = up ? farY : farY - reach / 2;
        const int flagBottom = up ? farY + reach / 2 : farY;
        // The 6 pixels left free on either side keep the stem's own ink out of both boxes. The
        // same two boxes serve the mirrored view, so the flag has to be on the right of the screen
        // there too.
        EXPECT_GT(InkIn(image, stem.x + 6, flagTop, stem.x + 40, flagBottom), 40);
        EXPECT_EQ(0, InkIn(image, stem.x - 40, flagTop, stem.x - 6, flagBottom));
    }
}

// A drawing scope keeps the metrics of each size kind and the pens and
// brushes of the ink calls: inside it the metrics follow the staff size and
// the size kind as they do outside, the ink is the same, and after it a new
// mapping of the DC is seen.
TEST_F(NoteDrawingTest, ADrawingScopeKeepsWhatItMeasuresWithoutChangingIt)
{
    NoteObject* note = Chord(1, 1024, 9, {-4});
    Staff* staff = view->location.staff;
    ASSERT_NE(note, nullptr);
    ASSERT_NE(staff, nullptr);
    const int savedPercent = staff->sizePercent;
    struct Case
    {
        int percent;
        int size;
    };
    // The pairs change the two values separately and return to {0, 0} after others have been
    // measured. Metrics kept under the size kind alone, or under the staff size alone, would come
    // back wrong for some pair.
    const Case cases[] = {{0, 0}, {0, 1}, {75, 0}, {0, 2}, {75, 1}, {0, 0}, {120, 2}};
    std::vector<NoteDrawingMetrics> plain;
    for (const Case& c : cases)
    {
        staff->sizePercent = static_cast<decltype(staff->sizePercent)>(c.percent);
        note->size = static_cast<decltype(note->size)>(c.size);
        // These are measured with no drawing scope open and serve as the reference for the loop
        // below.
        plain.push_back(NoteMetrics(view, note));
    }
    {
        // One scope spans the whole loop, so metrics kept for earlier pairs are still there when
        // later pairs ask for theirs.
        NoteDrawingScope scope;
        for (std::size_t i = 0; i < std::size(cases); ++i)
        {
            SCOPED_TRACE(testing::Message() << "percent " << cases[i].percent << ", size "
                                            << cases[i].size);
            staff->sizePercent = static_cast<decltype(staff->sizePercent)>(cases[i].percent);
            note->size = static_cast<decltype(note->size)>(cases[i].size);
            EXPECT_TRUE(NoteMetrics(view, note) == plain[i]);
        }
    }
    // If the staff size made no difference to the metrics, the equal results above would prove
    // little. The entries compared are {0, 0} and {75, 0}.
    EXPECT_NE(plain[0].blackHead, plain[2].blackHead) << "the staff size shows";
    staff->sizePercent = savedPercent;
    note->size = 0;

    const win::HDC dc = NoteOutputDC(view);
    ASSERT_NE(dc, nullptr);
    // Draws with two line widths and with filled boxes, first in the DC's own text colour, then in
    // red, then in the first colour again. A pen or brush kept without regard to its colour or
    // width would show in the picture.
    const auto ink = [&]
    {
        InkLine(dc, 400, 400, 400, 1600, 12);
        InkLine(dc, 800, 400, 1600, 1200, 40);
        FillInkRect(dc, 2000, 400, 2400, 800);
        // SetTextColor returns the colour it replaces, which is put back before the last two
        // shapes.
        const win::COLORREF saved = win::SetTextColor(dc, win::RGB(200, 0, 0));
        InkLine(dc, 400, 2000, 2400, 2000, 12);
        FillInkRect(dc, 2000, 1000, 2400, 1400);
        win::SetTextColor(dc, saved);
        InkLine(dc, 2800, 400, 2800, 1600, 12);
        FillInkRect(dc, 3000, 400, 3400, 800);
    };
    Clear();
    ink();
    // The picture drawn with no scope open is the one the two scoped drawings must equal pixel for
    // pixel.
    const win::test::Image unkept = Pixels();
    Clear();
    {
        NoteDrawingScope scope;
        ink();
    }
    EXPECT_TRUE(Pixels() == unkept);
    Clear();
    {
        // Here the shapes are drawn twice in the same places, first under the page scope alone and
        // then with a drawing scope nested in it. The inner scope is declared later, so it ends
        // first.
        PageInkScope page;
        ink();
        NoteDrawingScope scope;
        ink();
    }
    EXPECT_TRUE(Pixels() == unkept);
    // Rules out that the pictures agreed merely because they were all blank.
    EXPECT_GT(InkIn(unkept, 0, 0, kWidth, kHeight), 0);

    // A kept brush outlives its drop until the scope ends; another is
    // deleted when dropped.
    const win::COLORREF black = win::RGB(0, 0, 0);
    win::HBRUSH kept = nullptr;
    {
        // The inner block matters: the brush is checked once while the scope is alive and once
        // more after its destructor has run.
        NoteDrawingScope scope;
        kept = InkBrush(black);
        EXPECT_EQ(InkBrush(black), kept);
        DropInkBrush(kept);
        // GetObjectType gives 0 for a handle that no longer names a GDI object, so a nonzero
        // answer means the brush still exists after the drop.
        EXPECT_NE(win::GetObjectType(kept), 0u);
    }
    EXPECT_EQ(win::GetObjectType(kept), 0u) << "the scope's end deletes it";
    const win::HBRUSH own = InkBrush(black);
    ASSERT_NE(own, nullptr);
    DropInkBrush(own);
    EXPECT_EQ(win::GetObjectType(own), 0u);

    int before = 0;
    {
        NoteDrawingScope scope;
        // Measured in a scope of its own that ends before the mapping changes, so the next scope
        // has to measure the DC anew.
        before = NoteMetrics(view, note).pixelX;
    }
    win::SIZE extent{};
    ASSERT_TRUE(win::GetWindowExtEx(dc, &extent));
    // Doubling the window extent over an unchanged viewport makes each pixel cover twice as many
    // logical units, hence the doubled pixelX expected below.
    win::SetWindowExtEx(dc, extent.cx * 2, extent.cy * 2, nullptr);
    {
        NoteDrawingScope scope;
        EXPECT_EQ(NoteMetrics(view, note).pixelX, 2 * before);
    }
    // The mapping is put back because the same DC serves the rest of the fixture.
    win::SetWindowExtEx(dc, extent.cx, extent.cy, nullptr);
}

TEST_F(NoteDrawingTest, DotsGoOneStepUpFromALineAndSpreadInClusters)
{
    // Dots are listed in the order of the notes, top first. The position lists stay valid because
    // the array is initialised in place, which keeps their backing storage alive as long as the
    // array itself.
    struct Case
    {
        const char* name;
        std::initializer_list<int> positions;
        std::vector<int> dots;
    };
    // Even positions are lines and odd ones spaces, and a smaller number is higher. In the cluster
    // {-5, -4, -3} the first dot stays at -5; the note on line -4 would go up to -5, which is
    // taken, so it goes down to -3; the last note then finds -3 taken and ends at -1.
    const Case cases[] = {
        {"a space", {-3}, {-3}},
        {"a line", {-4}, {-5}},
        {"a line below the staff", {2}, {1}},
        {"a third on lines", {-6, -4}, {-7, -5}},
        {"a second, space above", {-5, -4}, {-5, -3}},
        {"a second, line above", {-4, -3}, {-5, -3}},
        {"a cluster of three", {-5, -4, -3}, {-5, -3, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clear();
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* chord = Chord(1, 1024, 10, c.positions);
        LayOut(chord, 1, 1);
        std::vector<int> dots;
        for (ScoreObject* n = chord; n; n = NextChordNote(n))
        {
            static_cast<TimedObject*>(n)->dots = 1;
            dots.push_back(DotPosition(static_cast<TimedObject*>(n)));
        }
        EXPECT_EQ(c.dots, dots);

        // Each dot is drawn right of the heads at its place, and nowhere else.
        PaintMeasures(1, 1);
        const win::test::Image image = Pixels();
        // DotOffset is counted from the x of the tick, so it is added to TickX to reach the column
        // of the dots.
        const int x = TickX(1, 1024) + DotOffset(chord, view);
        for (int p = -12; p <= 4; ++p)
        {
            // Positions are 64 units, or 16 pixels, apart, so a box reaching 3 or 4 pixels up and
            // down does not touch that of its neighbour. Blankness is asked of the odd positions,
            // and p & 1 picks those out for negative values such as -5 as well.
            const win::POINT at = Device(x, PositionY(p));
            const int ink = InkIn(image, at.x - 2, at.y - 3, at.x + 16, at.y + 4);
            const bool expected = std::find(c.dots.begin(), c.dots.end(), p) != c.dots.end();
            SCOPED_TRACE(p);
            if (expected)
            {
                EXPECT_GT(ink, 8);
            }
            else if (p & 1)
            {
                EXPECT_EQ(0, ink);
            }
        }
    }
}

TEST_F(NoteDrawingTest, HiddenHeadsAndStemsShowOnlyGreyedWhileHiddenObjectsAreShown)
{
    // The top staff line is position -8, so a note at -10 needs a ledger line. The blank bitmap
    // expected below thus covers the ledger line as well as the head and stem.
    NoteObject* note = Chord(1, 1024, 10, {-10});
    LayOut(note, 1, 1);
    note->hidden = 1;
    note->stemHidden = 1;
    gShowHidden = 0;
    PaintMeasures(1, 1);
    EXPECT_EQ(0, InkIn(Pixels(), 0, 0, kWidth, kHeight));

    // The bitmap is still blank from the first pass, so what is counted next comes from this
    // painting.
    gShowHidden = 1;
    PaintMeasures(1, 1);
    const win::test::Image image = Pixels();
    int ink = 0;
    int black = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // One colour channel is enough to tell white, grey and black apart. Anything below 255
            // counts as ink and anything below 64 as black, so many inked pixels with no black
            // ones means that the whole drawing is grey.
            const int level = image.At(x, y) & 0xFF;
            ink += level < 255;
            black += level < 64;
        }
    EXPECT_GT(ink, 200);
    EXPECT_EQ(0, black);

    // Only the head hidden: the stem is drawn in ink.
    Clear();
    // The head is still marked hidden, so with hidden objects switched off again the ink found
    // must come from the stem.
    gShowHidden = 0;
    note->stemHidden = 0;
    PaintMeasures(1, 1);
    EXPECT_GT(InkIn(Pixels(), 0, 0, kWidth, kHeight), 20);
}

// A tablature head keeps its stem unless the document's "Auto hide
// tablature stems" option is on; an ordinary head keeps it either way.
TEST_F(NoteDrawingTest, TablatureHeadsLoseTheirStemsOnlyUnderTheDocumentsOption)
{
    struct Case
    {
        int kind;
        bool option;
        bool stem;
    };
    // The first two rows differ in the option alone. The third has the option on with an ordinary
    // head, to show that it does not reach beyond tablature.
    const Case cases[] = {
        {TimedObject::kFirstFretHead + 3, false, true},
        {TimedObject::kFirstFretHead + 3, true, false},
        {0, true, true},
    };
    // The whole flag byte is saved, since the cases change one bit of it and must leave the others
    // as they were.
    const std::uint8_t flags = document->settings.engravingFlags;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.option ? ", hidden" : ""));
        document->settings.engravingFlags = static_cast<std::uint8_t>(
            c.option ? flags | kAutoHideTablatureStems : flags & ~kAutoHideTablatureStems);
        Clear();
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* note = Chord(1, 1024, 10, {-4});
        LayOut(note, 1, 1);
        // The kind is set after the layout, so each case is laid out as an ordinary quarter and
        // has a stem length to measure against, even where the stem is not drawn.
        note->noteheadKind = static_cast<std::uint8_t>(c.kind);
        PaintMeasures(1, 1);
        const win::POINT centre = Device(TickX(1, 1024), PositionY(-4));
        const int reach = std::abs(note->stemLength) / kUnitsPerPixel;
        ASSERT_GT(reach, 20);
        // Only the note is painted: the longest upright run anywhere is its
        // stem when it has one.
        const Stem stem = LongestColumn(Pixels(), 0, 0, kWidth, kHeight);
        // Half the stem length is the dividing mark: a run above it is taken for a stem, a shorter
        // one for an upright stroke of the head itself.
        EXPECT_EQ(stem.bottom - stem.top > reach / 2, c.stem)
            << "the longest run is " << stem.bottom - stem.top;
        if (c.stem)
        {
            EXPECT_LT(stem.top, centre.y - reach / 2) << "above the head";
        }
    }
    document->settings.engravingFlags = flags;
}

TEST_F(NoteDrawingTest, GraceEighthsGetTheirSlashUnlessAccentedOrBeamedAfterTheFirst)
{
    struct Case
    {
        const char* name;
        bool accented;
        bool beamedFromBefore;
        bool cue;
        bool slash;
    };
    // The last row is accented like the second but has the cue bit set, which shows that this bit
    // brings the slash even where the accent alone would suppress it.
    const Case cases[] = {
        {"plain grace eighth", false, false, false, true},
        {"accented", true, false, false, false},
        {"beamed after the first chord", false, true, false, false},
        {"a cue chord with its slash bit", true, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clear();
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* note = Chord(1, 1024, 9, {-3});
        note->grace = 1;
        LayOut(note, 1, 1);
        note->size = 2;
        note->graceAccented = c.accented;
        note->cueSlash = c.cue;
        // Stands in for an earlier chord of a beam. It lives on the stack for this one case, so
        // the link to it is cleared right after drawing, before it goes out of scope while the
        // note stays in the voice.
        NoteObject other;
        if (c.beamedFromBefore)
            note->previousInBeam = &other;
        Stand(1);
        const int x = TickX(1, 1024);
        const int y = PositionY(-3);
        // Called directly instead of through Draw, so no head is painted into the box searched
        // below, which reaches down to the centre of the head.
        DrawStemAndFlag(note, view, x, y);
        note->previousInBeam = nullptr;
        // The slash crosses the stem; left of the stem only the slash inks.
        const int stemX = StemX(note, view, x, true);
        // The box runs from the stem's far end down to the head, starting a quarter of a head
        // width and 8 units left of the stem. It stops 4 units, one pixel, short of it.
        const win::POINT from =
            Device(stemX - NoteMetrics(view, note).blackHead / 4 - 8, y + note->stemLength);
        const win::POINT to = Device(stemX - 4, y);
        const int ink = InkIn(Pixels(), from.x, from.y, to.x, to.y);
        if (c.slash)
            EXPECT_GT(ink, 5);
        else
            EXPECT_EQ(0, ink);
    }
}

TEST_F(NoteDrawingTest, OnlyTheFirstChordOfABeamedGraceGroupIsSlashed)
{
    // Measure 1: three unaccented grace eighths beamed; measure 2: the same
    // with the first one accented.
    NoteObject* groups[2][3] = {};
    for (int measure = 1; measure <= 2; ++measure)
    {
        NoteObject** g = groups[measure - 1];
        for (int i = 0; i < 3; ++i)
        {
            // The three chords stand at ticks 512, 1280 and 2048. Their grace flag and size are
            // set before the layout, so the beam is laid out for small notes.
            g[i] = Chord(measure, 512 + i * 768, 9, {-3});
            ASSERT_NE(nullptr, g[i]);
            g[i]->grace = 1;
            g[i]->size = 2;
        }
        g[0]->graceAccented = measure == 2;
        BeamChords({g[0], g[1], g[2]}, measure, 1);
    }
    PaintMeasures(1, 2);
    const win::test::Image image = Pixels();

    struct Case
    {
        const char* name;
        int measure;
        int chord;
        bool slash;
    };
    const Case cases[] = {
        {"first chord of the group", 1, 0, true},
        {"second chord", 1, 1, false},
        {"last chord", 1, 2, false},
        {"accented first chord", 2, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* note = groups[c.measure - 1][c.chord];
        ASSERT_LT(note->stemLength, 0);
        const int stemX = StemX(note, view, TickX(c.measure, note->tick), true);
        const int headY = PositionY(-3);
        const int farY = headY + note->stemLength;
        // The stem length as a positive number. With s = 240, the box below covers the part from
        // 80 to 180 units under the stem's end, clear of the beam above and the head beneath.
        const int s = headY - farY;
        // Left of the stem, below the beam band and above the head, only a
        // slash inks.
        const win::POINT from = Device(stemX - NoteMetrics(view, note).blackHead / 4, farY + s / 3);
        const win::POINT to = Device(stemX - 4, farY + 3 * s / 4);
        const int ink = InkIn(image, from.x, from.y, to.x, to.y);
        if (c.slash)
            EXPECT_GT(ink, 3);
        else
            EXPECT_EQ(0, ink);
    }
}

TEST_F(NoteDrawingTest, ABeamCarriedIntoTheNextSystemContinuesThere)
{
    // The system ends after measure 2; measure 3 opens a second system
    // 1600 units lower at the same x, so the wrap moves x back by two
    // measures.
    constexpr int kDrop = 1600;
    // Copies the page, x and staff layout of the first system, so the two differ in height, row
    // and measures, and positions on the second are those of the first plus kDrop.
    ScoreSystem second;
    second.page = system->page;
    second.x = system->x;
    second.y = system->y + kDrop;
    second.firstMeasure = 3;
    second.lastMeasure = 4;
    second.row = 1;
    second.staffOffsets = system->staffOffsets;
    second.staffFlags = system->staffFlags;
    second.next = nullptr;
    system->lastMeasure = 2;
    system->next = &second;
    view->measureX[kMeasureXSlots + 1] = MeasureXRecord{};
    const int shift = 2 * kMeasureWidth;

    // Up-stem eighths: the last of measure 2 beamed to the first of 3.
    NoteObject* before = Chord(2, 2560, 9, {-3});
    NoteObject* after = Chord(3, 0, 9, {-3});
    ASSERT_TRUE(before && after);
    before->nextInBeam = after;
    after->previousInBeam = before;
    // Besides the two pointers, both chords carry a flag for the barline between them. The offset
    // of 1 says that the second chord is one measure after the one where the beam starts.
    before->beamToNextMeasure = 1;
    after->beamFromPreviousMeasure = 1;
    after->beamStartOffset = 1;
    LayOut(before, 2, 1);
    Stand(2);
    ASSERT_EQ(1, DrawBeam(before, view, 0));
    DrawPendingLedgerLines(view);
    // The second system lives on this test's stack, so it is unlinked and the measure range
    // restored before the picture is examined.
    system->next = nullptr;
    system->lastMeasure = kMeasures;
    const win::test::Image image = Pixels();

    ASSERT_LT(after->stemLength, 0);
    const int headY = PositionY(-3) + kDrop;
    // Measure 3 starts at 2 * 3300 = 6600 units in the column records. Taking the shift away puts
    // its first tick where tick 0 of measure 1 would be, which is where the second system begins.
    const int stemX = StemX(after, view, TickX(3, 0) - shift, true);
    const int beamY = headY + after->stemLength;
    // The carried chord's stem stands in the second system.
    const win::POINT top = Device(stemX, beamY);
    const win::POINT foot = Device(stemX, headY);
    const Stem stem = LongestColumn(image, top.x - 3, top.y - 8, top.x + 6, foot.y + 2);
    EXPECT_NEAR(top.x, stem.x, 3);
    EXPECT_NEAR(top.y, stem.top, 6);
    EXPECT_NEAR(foot.y, stem.bottom, 6);
    // Its head is drawn there.
    const int head = NoteMetrics(view, after).blackHead;
    // An up stem stands at the right of its head, so the head lies within one head width left of
    // stemX. The box keeps 16 units away from both sides, so the stem's ink is not counted.
    const win::POINT h0 = Device(stemX - head + 16, headY - 16);
    const win::POINT h1 = Device(stemX - 16, headY + 16);
    EXPECT_GT(InkIn(image, h0.x, h0.y, h1.x, h1.y), 4);
    // The band comes in from the system's start to the stem at the beam's
    // height, and none of it is left floating where the system would have
    // gone on had there been room.
    const win::POINT b0 = Device(system->x + 64, beamY - 48);
    const win::POINT b1 = Device(stemX - 64, beamY + 96);
    const int bandInk = InkIn(image, b0.x, b0.y, b1.x, b1.y);
    // The width is in pixels, so this asks for more than two inked rows per column on average, as
    // a band across the whole stretch gives and a stray line does not.
    EXPECT_GT(bandInk, (b1.x - b0.x) * 2);
    // In the first system the band runs from the stem of measure 2's chord
    // to the system's end.
    const int firstStem = StemX(before, view, TickX(2, 2560), true);
    const int firstBeamY = PositionY(-3) + before->stemLength;
    const win::POINT r0 = Device(firstStem + 64, firstBeamY - 48);
    const win::POINT r1 = Device(system->x + shift - 64, firstBeamY + 96);
    EXPECT_GT(InkIn(image, r0.x, r0.y, r1.x, r1.y), (r1.x - r0.x) * 2);
}

TEST_F(NoteDrawingTest, ABeamedChordBeyondThePagesMeasuresDrawsNoStemOrHead)
{
    struct Case
    {
        const char* name;
        int pageLastMeasure;
        bool carriedChordDrawn;
    };
    const Case cases[] = {
        {"page shows both measures", 2, true},
        {"page ends before the carried chord", 1, false},
    };
    ScorePage* page = view->layoutPage;
    ASSERT_NE(nullptr, page);
    const auto savedFirst = page->firstMeasure;
    const auto savedLast = page->lastMeasure;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clear();
        Cell(1, 1)->DeleteVoices(view);
        Cell(1, 2)->DeleteVoices(view);
        // Up-stem eighths, the second over the barline in measure 2.
        NoteObject* before = Chord(1, 2560, 9, {-3});
        NoteObject* after = Chord(2, 0, 9, {-3});
        ASSERT_TRUE(before && after);
        before->nextInBeam = after;
        after->previousInBeam = before;
        before->beamToNextMeasure = 1;
        after->beamFromPreviousMeasure = 1;
        after->beamStartOffset = 1;
        LayOut(before, 1, 1);
        page->firstMeasure = 1;
        // The range is changed after the layout and restored right after the drawing, so both
        // cases lay out the same beam and differ only in what the page lets through.
        page->lastMeasure = static_cast<std::int16_t>(c.pageLastMeasure);
        Stand(1);
        ASSERT_EQ(1, DrawBeam(before, view, 0));
        DrawPendingLedgerLines(view);
        page->firstMeasure = savedFirst;
        page->lastMeasure = savedLast;
        const win::test::Image image = Pixels();

        // Below the band: the carried chord's stem and head, and for
        // comparison the first chord's.
        const int headY = PositionY(-3);
        // The beam line is where the stem ends, and 160 units below it is taken to be clear of the
        // band, so ink from there down belongs to stems and heads.
        const int bandBottom = headY + after->stemLength + 160;
        int inkNearChords = 0;
        for (NoteObject* chord : {before, after})
        {
            const int measure = chord == before ? 1 : 2;
            const int stemX = StemX(chord, view, TickX(measure, chord->tick), true);
            const int head = NoteMetrics(view, chord).blackHead;
            // The box holds one chord: from just left of its head to just right of its stem, and
            // down to one position below the head's centre.
            const win::POINT from = Device(stemX - head - 16, bandBottom);
            const win::POINT to = Device(stemX + 32, headY + 64);
            const int ink = InkIn(image, from.x, from.y, to.x, to.y);
            inkNearChords += ink;
            if (chord == before || c.carriedChordDrawn)
                EXPECT_GT(ink, 20);
            else
                EXPECT_EQ(0, ink);
        }
        // Nothing of the chords is drawn anywhere else along the staff.
        const win::POINT stripTop = Device(0, bandBottom);
        const win::POINT stripBottom = Device(0, headY + 64);
        // The ink of the full strip must equal the sum of the two boxes, so a stem or head drawn
        // at a wrong place fails here even if both boxes look right.
        EXPECT_EQ(inkNearChords, InkIn(image, 0, stripTop.y, image.width, stripBottom.y));
    }
}

TEST_F(NoteDrawingTest, APartialBeamPointsBackAfterADottedEighthAndForwardBeforeOne)
{
    struct Case
    {
        const char* name;
        int sixteenthFirst;
        bool back;
    };
    for (const Case& c :
         {Case{"dotted eighth, 16th", 0, true}, Case{"16th, dotted eighth", 1, false}})
    {
        SCOPED_TRACE(c.name);
        Clear();
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* a = Chord(1, 0, c.sixteenthFirst ? 8 : 9, {-1});
        NoteObject* b = Chord(1, 1536, c.sixteenthFirst ? 9 : 8, {-1});
        (c.sixteenthFirst ? b : a)->dots = 1;
        BeamChords({a, b}, 1, 1);
        PaintMeasures(1, 1);
        // The partial band belongs to the shorter note, so the measurements are taken at the
        // 16th's stem, whichever side it is on.
        NoteObject* sixteenth = c.sixteenthFirst ? a : b;
        const NoteDrawingMetrics m = NoteMetrics(view, sixteenth);
        const int stemX = StemX(sixteenth, view, TickX(1, sixteenth->tick), true);
        // The secondary band's middle row at the 16th's stem.
        const int lineY = PositionY(-1) + sixteenth->stemLength;
        // The beam line is the top edge of the primary band. The secondary band starts
        // beamSeparation below it, and half a thickness more reaches its middle: with a separation
        // of 60 and a thickness of 40, that is 80 units down.
        const int bandY = lineY + m.beamSeparation + m.beamThickness / 2;
        const win::POINT stem = Device(stemX, bandY);
        const auto runs = RunsInRow(Pixels(), stem.y);
        // Points into runs at the run that touches the stem, give or take a pixel. It stays null
        // if there is none, and the assertion below then ends the test.
        const std::pair<int, int>* band = nullptr;
        for (const auto& r : runs)
            if (r.first <= stem.x + 1 && r.second >= stem.x - 1)
                band = &r;
        ASSERT_NE(nullptr, band);
        // The band is one head wide less a sixteenth of the document's head. With both heads 160
        // units wide that is 150 units, or 37 whole pixels.
        const int length = (m.blackHead - m.documentHead / 16) / kUnitsPerPixel;
        if (c.back)
        {
            // A band pointing back starts its full length left of the stem and ends at the stem.
            // The other branch asks for the mirror image.
            EXPECT_LE(std::abs(stem.x - band->first - length), 3);
            EXPECT_LE(band->second - stem.x, 4);
        }
        else
        {
            EXPECT_LE(std::abs(band->second - stem.x - length), 3);
            EXPECT_LE(stem.x - band->first, 2);
        }
    }
}

TEST_F(NoteDrawingTest, AStemTheLinePassesAboveIsWrittenBackUpOnTheRightOfItsHead)
{
    NoteObject* a = Chord(1, 0, 9, {-3});
    NoteObject* b = Chord(1, 1024, 9, {-3});
    NoteObject* c = Chord(1, 2048, 9, {-3});
    // Forces the stems down, so b starts out with a positive length that painting has to turn
    // round.
    BeamChords({a, b, c}, 1, 2);
    ASSERT_GT(b->stemLength, 0);
    // The outer chords' stems now point up: the line runs above b's head.
    a->stemLength = -448;
    // With both outer ends 448 units above heads at the same position, the line is level, 112
    // pixels above b's head.
    c->stemLength = -448;
    PaintMeasures(1, 1);
    // The layout is not run again, so the new direction and length were written by the painting
    // itself.
    EXPECT_EQ(1, b->stemUp);
    EXPECT_LT(b->stemLength, 0);
    // Its stem end meets the middle of the primary band.
    const NoteDrawingMetrics m = NoteMetrics(view, b);
    EXPECT_NEAR(PositionY(-3) + b->stemLength, PositionY(-3) - 448, m.beamThickness);
    const win::test::Image image = Pixels();
    const win::POINT head = Device(TickX(1, 1024), PositionY(-3));
    // The box ends at the row of the head's centre and reaches 140 pixels up, so a stem still
    // pointing down would lie outside it.
    const Stem stem = LongestColumn(image, head.x - 10, head.y - 140, head.x + 60, head.y);
    ASSERT_GE(stem.x, 0);
    EXPECT_GT(stem.x, head.x + 30);
}

TEST_F(NoteDrawingTest, AChordIsPaintedByItsFirstNoteAndABeamByItsFirstChord)
{
    NoteObject* chord = Chord(1, 0, 10, {-12, -4});
    LayOut(chord, 1, 1);
    NoteObject* a = Chord(1, 1024, 9, {-3});
    NoteObject* b = Chord(1, 2048, 9, {-3});
    BeamChords({a, b}, 1, 1);
    Stand(1);
    NoteObject* second = static_cast<NoteObject*>(NextChordNote(chord));
    ASSERT_NE(nullptr, second);
    // Draw is called on a lower note of a chord and on a later chord of a beam. Both must leave
    // the bitmap blank, and flushing the ledger lines shows that nothing was queued either.
    second->Draw(view, 0);
    b->Draw(view, 0);
    DrawPendingLedgerLines(view);
    EXPECT_EQ(0, InkIn(Pixels(), 0, 0, kWidth, kHeight));

    chord->Draw(view, 0);
    a->Draw(view, 0);
    DrawPendingLedgerLines(view);
    const win::test::Image image = Pixels();
    // Looks at the 40 pixels to the right of a tick and 6 pixels either way from a position. The
    // four checks below include the two heads whose own Draw painted nothing.
    const auto inkAt = [&](int tick, int position)
    {
        const win::POINT p = Device(TickX(1, tick), PositionY(position));
        return InkIn(image, p.x, p.y - 6, p.x + 40, p.y + 6);
    };
    EXPECT_GT(inkAt(0, -12), 50);
    EXPECT_GT(inkAt(0, -4), 50);
    EXPECT_GT(inkAt(1024, -3), 50);
    EXPECT_GT(inkAt(2048, -3), 50);
}

namespace
{
// Vertical runs of ink along one pixel column: (first, last) rows.
std::vector<std::pair<int, int>> RunsInColumn(const win::test::Image& image, int x, int y0, int y1)
{
    // Any pixel that is not pure white counts, grey edges included. Rows are cut to the image but
    // the column is not, so x must lie inside it.
    std::vector<std::pair<int, int>> runs;
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
    {
        if ((image.At(x, y) & 0xFFFFFF) == 0xFFFFFF)
            continue;
        // A row directly under the last run extends it, and any other starts a new one. Inked rows
        // 5, 6 and 9 give (5, 6) and (9, 9).
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.emplace_back(y, y);
    }
    return runs;
}
} // namespace

TEST_F(NoteDrawingTest, FannedSecondaryBeamsOpenTowardTheEndTheSettingNames)
{
    struct Case
    {
        const char* name;
        int fan;
        bool openLeft;
    };
    for (const Case& c : {Case{"fan to the left", 1, true}, Case{"fan to the right", 2, false}})
    {
        SCOPED_TRACE(c.name);
        Clear();
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* n[4];
        for (int i = 0; i < 4; ++i)
            n[i] = Chord(1, i * 768, 8, {-1});
        BeamChords({n[0], n[1], n[2], n[3]}, 1, 1);
        // The fan is set on the first chord after the layout, so it changes how the bands are
        // drawn but not the stem lengths used to find them.
        n[0]->beamFan = static_cast<std::uint8_t>(c.fan);
        PaintMeasures(1, 1);
        const win::test::Image image = Pixels();
        const int lineY = PositionY(-1) + n[0]->stemLength;
        const win::POINT top = Device(0, lineY);
        // Both columns lie 8 pixels inside the outer stems. On a stem the bands would be joined by
        // its ink and count as a single run.
        const int x0 = Device(StemX(n[0], view, TickX(1, 0), true), 0).x + 8;
        const int x3 = Device(StemX(n[3], view, TickX(1, 2304), true), 0).x - 8;
        const auto left = RunsInColumn(image, x0, top.y - 10, top.y + 60);
        const auto right = RunsInColumn(image, x3, top.y - 10, top.y + 60);
        // Open: the two bands stand apart; closed: they lie on each other.
        EXPECT_EQ(c.openLeft ? 2u : 1u, left.size());
        EXPECT_EQ(c.openLeft ? 1u : 2u, right.size());
    }
}

TEST_F(NoteDrawingTest, StemsPointingAwayFromTheBeamSideRunThroughToTheSecondaryBand)
{
    // Two 16ths below the beam with stems up, two above it with stems down.
    NoteObject* n[4] = {Chord(1, 0, 8, {2}), Chord(1, 768, 8, {2}), Chord(1, 1536, 8, {-12}),
                        Chord(1, 2304, 8, {-12})};
    BeamChords({n[0], n[1], n[2], n[3]}, 1, 1);
    // The common beam line is put at position -5, between the heads at 2 and those at -12.
    const int lineY = PositionY(-5);
    for (int i = 0; i < 4; ++i)
    {
        const int position = i < 2 ? 2 : -12;
        // Gives each stem the length that ends on the line: (-5 - 2) * 64 = -448 for the lower
        // heads and (-5 + 12) * 64 = 448 for the upper ones.
        n[i]->stemLength = static_cast<std::int16_t>(lineY - PositionY(position));
    }
    PaintMeasures(1, 1);
    // The layout was asked for up stems, so painting must follow the sign of the length given
    // here.
    EXPECT_EQ(0, n[2]->stemUp);
    EXPECT_GT(n[2]->stemLength, 0);
    const NoteDrawingMetrics m = NoteMetrics(view, n[0]);
    const win::test::Image image = Pixels();
    // Between the down-stem chords: the secondary band lies below the primary.
    const int between = Device((TickX(1, 1536) + TickX(1, 2304)) / 2, 0).x;
    const win::POINT line = Device(0, lineY);
    const auto runs = RunsInColumn(image, between, line.y - 30, line.y + 60);
    // Exactly two runs means that the bands are apart at this column and that no stem or head
    // falls into it.
    ASSERT_EQ(2u, runs.size());
    EXPECT_LE(std::abs(runs[0].first - line.y), 2);
    EXPECT_GT(runs[1].first, runs[0].second);
    // The down stem reaches from its head through the primary band into the
    // secondary one.
    const Stem stem = LongestColumn(image, Device(TickX(1, 1536), 0).x - 4, 0,
                                    Device(TickX(1, 1536), 0).x + 4, kHeight);
    ASSERT_GE(stem.x, 0);
    // Halfway between the bottom of the primary band and the top of the secondary one. With a
    // thickness of 40 and a separation of 60, the gap runs from 40 to 60 units and this is 50.
    const int gap = Device(0, lineY + (m.beamThickness + m.beamSeparation) / 2).y;
    EXPECT_LT(stem.top, Device(0, PositionY(-11)).y);
    EXPECT_GT(stem.bottom, gap);
    // The stem's column is inked in the gap while the column between the chords is not, so the ink
    // there is the stem and not a band.
    EXPECT_TRUE(Dark(image.At(stem.x, gap)));
    EXPECT_FALSE(Dark(image.At(between, gap)));
    // It stops inside the secondary band: nothing below the band.
    EXPECT_LE(stem.bottom, Device(0, lineY + m.beamSeparation + m.beamThickness).y + 1);
}

// Set VELMORA_UPDATE_GOLDEN=1 to write the pictures anew after a deliberate change.
TEST_F(NoteDrawingTest, ChordsWithSecondsDotsAndStemsBothWaysMatchTheStoredImage)
{
    // The staff lines go down first, and the notes are painted over them once everything has been
    // laid out.
    DrawStaffLines(1, 2);
    struct Placed
    {
        int measure;
        int tick;
        int code;
        std::initializer_list<int> positions;
        int dots;
        int force;
    };
    const Placed chords[] = {
        {1, 0, 10, {-5, -4}, 0, 1},        // a second, stem up
        {1, 768, 10, {-5, -4}, 0, 2},      // the same, stem down
        {1, 1536, 11, {-7, -6, -4}, 1, 2}, // dotted half with a second
        {1, 2304, 10, {-2, 0}, 1, 1},      // dotted quarter third on lines
        {1, 3072, 12, {-1, 0}, 1, 0},      // dotted whole second
        {2, 0, 10, {-12, -10}, 0, 2},      // ledger lines above
        {2, 1024, 11, {2, 4}, 0, 1},       // ledger lines below
        {2, 2048, 10, {-11, 3}, 0, 0},     // both sides
        {2, 3072, 9, {-3}, 2, 1},          // double-dotted eighth
    };
    for (const Placed& p : chords)
    {
        NoteObject* chord = Chord(p.measure, p.tick, p.code, p.positions);
        ASSERT_NE(nullptr, chord);
        // The dots are set on each note of the chord and before the layout, so the layout already
        // sees a dotted chord.
        for (ScoreObject* n = chord; n; n = NextChordNote(n))
            static_cast<TimedObject*>(n)->dots = static_cast<std::uint8_t>(p.dots);
        LayOut(chord, p.measure, p.force);
    }
    PaintMeasures(1, 2);
    ExpectGolden("chords.png");
}

TEST_F(NoteDrawingTest, FlagsOfEighthTo128thUpAndDownMatchTheStoredImage)
{
    DrawStaffLines(1, 2);
    DrawStaffLines(2, 2);
    for (int i = 0; i < 5; ++i)
    {
        // Codes run from 9 for the eighth down to 5 for the 128th, one less for each further flag.
        const int code = 9 - i;
        LayOut(Chord(1, i * 768, code, {-1}), 1, 1);
        LayOut(Chord(2, i * 768, code, {-7}), 2, 2);
    }
    for (int i = 0; i < 5; ++i)
    {
        // A grace eighth with its slash, and an accented one without.
        NoteObject* grace = Chord(1, i * 768 + 384, 9, {-3}, 0, 2);
        grace->grace = 1;
        grace->size = 2;
        // The odd ones, the second and the fourth, are accented. The stems of the first three
        // point up and those of the last two down, so both kinds appear in both directions.
        grace->graceAccented = i & 1;
        Stand(1);
        gIsForceStemUD = i < 3 ? 1 : 2;
        // LayOut takes its cell from staff 1, so the staff 2 notes are laid out by hand, with the
        // forced direction set just before and cleared just after.
        LayoutChordOrGroup(Cell(2, 1), view, grace, 0);
        gIsForceStemUD = 0;
    }
    PaintMeasures(1, 2);
    PaintMeasures(1, 1, 2);
    ExpectGolden("flags.png");
}

TEST_F(NoteDrawingTest, BeamsOfEighthsMixedValuesAndAcrossTheBarlineMatchTheStoredImage)
{
    DrawStaffLines(1, 2);
    DrawStaffLines(2, 2);
    // Four eighths rising.
    NoteObject* e[4];
    // The positions go -2, -3, -4, -5, one step higher with each note, which gives the beam a
    // slope. No stem direction is forced here, so the layout chooses it.
    for (int i = 0; i < 4; ++i)
        e[i] = Chord(1, i * 512, 9, {-2 - i});
    BeamChords({e[0], e[1], e[2], e[3]}, 1);
    // Dotted eighth and 16th; 16th and dotted eighth.
    NoteObject* a = Chord(1, 2048, 9, {-1});
    a->dots = 1;
    NoteObject* b = Chord(1, 2816, 8, {-2});
    BeamChords({a, b}, 1);
    NoteObject* c = Chord(1, 3072, 8, {0});
    NoteObject* d = Chord(1, 3456, 9, {-1});
    d->dots = 1;
    BeamChords({c, d}, 1);
    // Eighth, two 16ths, a 32nd pair, an eighth; a chord of a third inside.
    NoteObject* m1 = Chord(2, 0, 9, {-6});
    NoteObject* m2 = Chord(2, 512, 8, {-5, -3});
    NoteObject* m3 = Chord(2, 1024, 8, {-4});
    NoteObject* m4 = Chord(2, 1536, 7, {-3});
    NoteObject* m5 = Chord(2, 2048, 7, {-2});
    NoteObject* m6 = Chord(2, 2560, 9, {-1});
    BeamChords({m1, m2, m3, m4, m5, m6}, 2);
    // Staff 2: eighths across the barline, then 16ths with the secondary
    // beams broken.
    NoteObject* x1 = Chord(1, 3584, 9, {-3}, 0, 2);
    NoteObject* x2 = Chord(2, 0, 9, {-5}, 0, 2);
    // The links are written out because BeamChords ends in LayOut, which works on staff 1. All of
    // them must be in place before the layout is run on the first chord.
    x1->nextInBeam = x2;
    x2->previousInBeam = x1;
    x1->beamToNextMeasure = 1;
    x2->beamFromPreviousMeasure = 1;
    x2->beamStartOffset = 1;
    // The view has to stand on staff 2 in the measure of the beam's first chord before that chord
    // is laid out.
    Stand(1, 2);
    LayoutChordOrGroup(Cell(2, 1), view, x1, 0);
    NoteObject* s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = Chord(2, 1024 + i * 640, 8, {-4 + (i & 1)}, 0, 2);
    s[2]->breakSecondaryBeams = 1;
    Stand(2, 2);
    s[0]->nextInBeam = s[1];
    s[1]->previousInBeam = s[0];
    s[1]->nextInBeam = s[2];
    s[2]->previousInBeam = s[1];
    s[2]->nextInBeam = s[3];
    s[3]->previousInBeam = s[2];
    LayoutChordOrGroup(Cell(2, 2), view, s[0], 0);
    PaintMeasures(1, 2);
    PaintMeasures(1, 2, 2);
    ExpectGolden("beams.png");
}

TEST_F(NoteDrawingTest, ArticulationsShapedHeadsAndParenthesesMatchTheStoredImage)
{
    DrawStaffLines(1, 2);
    DrawStaffLines(2, 2);
    struct Marked
    {
        int tick;
        int position;
        int force;
        bool staccato;
        bool legato;
    };
    const Marked marked[] = {
        {0, -3, 1, true, false},    {512, -4, 1, true, false}, {1024, -5, 2, true, false},
        {1536, -6, 2, false, true}, {2048, -1, 1, true, true}, {2560, -7, 2, true, true},
    };
    for (const Marked& k : marked)
    {
        NoteObject* note = Chord(1, k.tick, 10, {k.position});
        // The marks are set before the layout, so whatever room or place they need can be taken
        // into account there.
        note->staccato = k.staccato;
        note->legato = k.legato;
        LayOut(note, 1, k.force);
    }
    // A chord keeps its marks on the head away from the stem.
    NoteObject* chord = Chord(1, 3200, 10, {-6, -2});
    chord->staccato = 1;
    LayOut(chord, 1, 1);
    // Shaped heads 1 to 6 as quarters and as promoted halves, the slash.
    for (int kind = 1; kind <= 6; ++kind)
    {
        // The six kinds take ticks 0 to 2560 on both staves, quarters on the first and halves on
        // the second, which leaves tick 3200 free for the note in parentheses.
        NoteObject* q = Chord(2, (kind - 1) * 512, 10, {-4});
        q->noteheadKind = static_cast<std::uint8_t>(kind);
        LayOut(q, 2, 1);
        NoteObject* h = Chord(2, (kind - 1) * 512, 11, {-4}, 0, 2);
        h->noteheadKind = static_cast<std::uint8_t>(kind);
        Stand(2, 2);
        gIsForceStemUD = 1;
        LayoutChordOrGroup(Cell(2, 2), view, h, 0);
        gIsForceStemUD = 0;
    }
    // A note in parentheses without an accidental.
    NoteObject* p = Chord(2, 3200, 10, {-3});
    p->parentheses = 1;
    LayOut(p, 2, 1);
    // Staff 2, measure 1: a second in a chord with dots and staccato.
    NoteObject* second = Chord(1, 512, 10, {-4, -3}, 0, 2);
    second->staccato = 1;
    for (ScoreObject* n = second; n; n = NextChordNote(n))
        static_cast<TimedObject*>(n)->dots = 1;
    Stand(1, 2);
    gIsForceStemUD = 2;
    LayoutChordOrGroup(Cell(2, 1), view, second, 0);
    gIsForceStemUD = 0;
    PaintMeasures(1, 2);
    // PaintMeasures handles one staff at a time, so staff 2 needs a pass of its own before the
    // picture is compared.
    PaintMeasures(1, 2, 2);
    ExpectGolden("marks.png");
}

} // namespace
