// Ties on the notes of one system: where a tie ends, how the end bits and
// hidden accidentals follow insertion and deletion, the side of each tie of
// a chord, the tie metrics and what drawing a tie touches.
#include "model/MeasureColumn.h"
#include "notes/AccidentalCommands.h"
#include "notes/BeamServices.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "notes/TieTargets.h"
#include "notes/TransposeSlurs.h"
#include "render/SelectionGrip.h"
#include "tests/notes/NoteDrawingFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

constexpr int kQuarter = 10;
constexpr int kEighth = 9;
constexpr int kHalf = 11;

class TieTest : public NoteDrawingFixture
{
  protected:
    void SetUp() override
    {
        NoteDrawingFixture::SetUp();
        if (HasFatalFailure())
            return;
        savedVariant = gNewCurveVariant;
        gNewCurveVariant = 0;
    }
    void TearDown() override
    {
        gNewCurveVariant = savedVariant;
        NoteDrawingFixture::TearDown();
    }

    std::vector<TimedObject*> Targets(TimedObject* note, int measure, int create)
    {
        std::vector<TimedObject*> found;
        std::vector<int> measures;
        TieLink* links = FindTieTargets(document, note, 1, measure, 0, create);
        for (TieLink* l = links; l; l = l->next)
        {
            found.push_back(l->note);
            lastMeasures.push_back(l->measure);
        }
        FreeTieLinks(links);
        return found;
    }

    TieObject* Tie(TimedObject* note, int measure)
    {
        Stand(measure);
        TieObject prototype;
        return static_cast<TieObject*>(
            prototype.Insert(view, reinterpret_cast<ObjectValue>(note), 0, 0));
    }

    std::vector<int> lastMeasures;
    std::uint8_t savedVariant = 0;
};

// A note that ends within 16 ticks of the barline goes on into the next
// measure; one that ends 16 ticks or more before it looks in its own.
TEST_F(TieTest, TargetsInsideTheMeasureAndAcrossTheBarline)
{
    struct Case
    {
        const char* what;
        int tick;
        int code;
        int nextTick; // -1: no chord after it in the measure
        int nextPosition;
        int nextMeasurePosition;
        int expectedMeasure; // 0: no target
    };
    const Case cases[] = {
        {"ends at the barline", 3072, kQuarter, -1, 0, -4, 2},
        {"ends 10 ticks early: still the barline", 3062, kQuarter, -1, 0, -4, 2},
        {"ends 16 ticks early: inside, nothing follows", 3056, kQuarter, -1, 0, -4, 0},
        {"next chord of the measure", 0, kQuarter, 1024, -4, -4, 1},
        {"next chord another pitch", 0, kQuarter, 1024, -5, -4, 0},
        {"next chord starts late", 0, kEighth, 1024, -4, -4, 0},
        {"next measure another pitch", 3072, kQuarter, -1, 0, -3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int m = 1; m <= 2; ++m)
            Cell(1, m)->DeleteVoices(view);
        NoteObject* source = Chord(1, c.tick, c.code, {-4});
        if (c.nextTick >= 0)
        {
            ASSERT_NE(Chord(1, c.nextTick, kQuarter, {c.nextPosition}), nullptr);
        }
        NoteObject* inNext = Chord(2, 0, kQuarter, {c.nextMeasurePosition});
        ASSERT_NE(source, nullptr);
        ASSERT_NE(inNext, nullptr);
        lastMeasures.clear();
        const std::vector<TimedObject*> found = Targets(source, 1, 1);
        if (c.expectedMeasure == 0)
        {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(lastMeasures[0], c.expectedMeasure);
        EXPECT_EQ(found[0]->staffPosition, -4);
        // Without create a target must already carry the end bit.
        EXPECT_TRUE(Targets(source, 1, 0).empty());
    }
}

// A tie leads into another voice of the measure only to a note already
// marked as a tie's end that starts where the tied note ends; its own
// voice's next chord comes first. The end finds its source back.
TEST_F(TieTest, ATieLeadsIntoAnotherVoiceOnlyToAMarkedEnd)
{
    struct Case
    {
        const char* what;
        int endTick;       // of the other voice's note
        bool marked;       // it carries the tie-end bit
        int ownNext;       // staff position of the own voice's next chord
        bool intoOther;    // the tie leads to the other voice's note
    };
    const Case cases[] = {
        {"a marked end where the note ends", 1024, true, -1, true},
        {"unmarked", 1024, false, -1, false},
        {"marked but later", 2048, true, -1, false},
        {"the own voice continues the pitch", 1024, true, -4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* source = Chord(1, 0, kQuarter, {-4});
        NoteObject* own = Chord(1, 1024, kHalf, {c.ownNext});
        ASSERT_NE(Chord(1, 0, kQuarter, {2}, 1), nullptr);
        NoteObject* other = Chord(1, c.endTick, kQuarter, {-4}, 1);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(other, nullptr);
        other->tieEnds = c.marked ? 1 : 0;
        own->tieEnds = c.ownNext == -4 ? 1 : 0;
        const std::vector<TimedObject*> found = Targets(source, 1, 1);
        ASSERT_EQ(found.size(), c.intoOther || c.ownNext == -4 ? 1u : 0u);
        if (!found.empty())
            EXPECT_EQ(found[0], c.intoOther ? static_cast<TimedObject*>(other) : own);
        if (!c.intoOther)
            continue;
        source->tieStarts = 1;
        TieLink* sources = FindTieSources(document, other, 1, 1, 1, 0);
        ASSERT_NE(sources, nullptr);
        EXPECT_EQ(sources->note, source);
        FreeTieLinks(sources);
        EXPECT_EQ(other->tieEnds, 1) << "the end keeps its mark";
    }
}

TEST_F(TieTest, GraceNotesAndRestsEndNoTie)
{
    NoteObject* grace = Chord(1, 0, kEighth, {-4});
    ASSERT_NE(grace, nullptr);
    grace->grace = 1;
    ASSERT_NE(Chord(1, 128, kQuarter, {-4}), nullptr);
    EXPECT_TRUE(Targets(grace, 1, 1).empty());

    Cell(1, 1)->DeleteVoices(view);
    NoteObject* note = Chord(1, 0, kQuarter, {-4});
    RestObject* rest = document->NewObject<RestObject>();
    ASSERT_NE(rest, nullptr);
    rest->tick = 1024;
    rest->durationCode = kQuarter;
    rest->tieEnds = rest->tieStarts = 1;
    InsertChainAfter(note, rest);
    note->tieStarts = 1;
    EXPECT_TRUE(Targets(note, 1, 1).empty());
    EXPECT_EQ(rest->tieEnds, 0) << "a stray end bit on the rest is cleared";
    EXPECT_EQ(note->tieStarts, 0);
}

// Before an end-repeat barline a tie goes both to the repeat's first
// measure and on to the next measure; the next one is drawn as a curve.
TEST_F(TieTest, EndRepeatGivesTwoTargets)
{
    Column(3)->barlineByte = 6;
    NoteObject* first = Chord(1, 0, kHalf, {-3});
    NoteObject* source = Chord(2, 2048, kHalf, {-3});
    NoteObject* after = Chord(3, 0, kHalf, {-3});
    ASSERT_TRUE(first && source && after);
    lastMeasures.clear();
    const std::vector<TimedObject*> found = Targets(source, 2, 1);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], after);
    EXPECT_EQ(lastMeasures[0], 3);
    EXPECT_EQ(found[1], first);
    EXPECT_EQ(lastMeasures[1], 1);

    TieObject* tie = Tie(source, 2);
    ASSERT_NE(tie, nullptr);
    EXPECT_TRUE(first->tieEnds && after->tieEnds && source->tieStarts);
    // Drawn from measure 2 the curve ends at the next measure's note: its
    // box reaches into measure 3 but not back into measure 1.
    Stand(2);
    win::RECT box{};
    tie->DrawWithBounds(view, &box);
    EXPECT_GT(box.right, TickX(3, 0));
    EXPECT_GT(box.left, TickX(2, 0));

    // With no note to continue into next, the tie back to the repeat is a
    // short glyph right of its note.
    Cell(1, 3)->DeleteVoices(view);
    ASSERT_NE(Chord(3, 0, kHalf, {-6}), nullptr);
    Stand(2);
    win::RECT glyph{};
    tie->DrawWithBounds(view, &glyph);
    EXPECT_GT(glyph.right, glyph.left);
    EXPECT_GT(glyph.left, TickX(2, 2048));
    EXPECT_LT(glyph.right, TickX(3, 0));
}

// A note at the start of a measure is tied from the measure before it; the
// first measure of a repeat also from the measure that ends the repeat,
// which a measure inside the repeat never is.
TEST_F(TieTest, TieSourcesComeFromThePreviousMeasureAndRepeatEnds)
{
    ASSERT_GE(document->measureCount, 3);
    Column(3)->barlineByte = 6;
    NoteObject* first = Chord(1, 0, kHalf, {-3});
    NoteObject* inside = Chord(2, 0, kHalf, {-3});
    NoteObject* source = Chord(2, 2048, kHalf, {-3});
    NoteObject* after = Chord(3, 0, kHalf, {-3});
    ASSERT_TRUE(first && source && after && inside);
    ASSERT_NE(Tie(source, 2), nullptr);
    inside->tieEnds = 1;
    struct Case
    {
        const char* what;
        TimedObject* note;
        int measure;
        bool tied;
    };
    const Case cases[] = {
        {"the measure after the source", after, 3, true},
        {"the first measure of the repeat", first, 1, true},
        {"a measure inside the repeat", inside, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TieLink* links = FindTieSources(document, c.note, 1, c.measure, 0, 0);
        if (!c.tied)
        {
            EXPECT_EQ(links, nullptr);
            FreeTieLinks(links);
            continue;
        }
        ASSERT_NE(links, nullptr);
        EXPECT_EQ(links->note, source);
        EXPECT_EQ(links->measure, 2);
        EXPECT_EQ(links->next, nullptr);
        FreeTieLinks(links);
    }
}

TEST_F(TieTest, InsertingAndDeletingKeepTheEndBitsAndHiddenAccidentals)
{
    NoteObject* source = Chord(1, 3072, kQuarter, {-4});
    NoteObject* target = Chord(2, 0, kQuarter, {-4});
    ASSERT_TRUE(source && target);
    source->accidentalCode = 1;
    target->accidentalCode = 0;
    TieObject* tie = Tie(source, 1);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(NoteTie(source), tie);
    EXPECT_EQ(source->tieStarts, 1);
    EXPECT_EQ(target->tieEnds, 1);
    EXPECT_EQ(target->tieHiddenAccidental, 1) << "the sharp passes on, hidden";
    EXPECT_EQ(tie->TieVoice(), 0);

    // Toggling unties: both bits and the hidden accidental go.
    Stand(1);
    EXPECT_EQ(ToggleNoteTie(view, source, 0), 0);
    EXPECT_EQ(NoteTie(source), nullptr);
    EXPECT_EQ(source->tieStarts, 0);
    EXPECT_EQ(target->tieEnds, 0);
    EXPECT_EQ(target->tieHiddenAccidental, 0);
    // And ties again.
    EXPECT_NE(ToggleNoteTie(view, source, 0), 0);
    EXPECT_NE(NoteTie(source), nullptr);
    EXPECT_EQ(target->tieEnds, 1);

    // The note's Tie/Untie command unties and ties again, in an undo step.
    Stand(1);
    SelectionGrip grip{};
    grip.locator.view = view;
    EXPECT_EQ(source->OnCommand(&grip, nullptr, kCommandTie, 0), 1);
    EXPECT_EQ(NoteTie(source), nullptr);
    EXPECT_EQ(source->OnCommand(&grip, nullptr, kCommandTie, 0), 1);
    ASSERT_NE(NoteTie(source), nullptr);
    EXPECT_LT(static_cast<TieObject*>(NoteTie(source))->controlDy, 0) << "first variant: above";

    // Removing the tie ends at the target takes the source's tie away.
    Stand(2);
    EXPECT_EQ(DetachTieEnd(view, target, 0, 0), 1);
    EXPECT_EQ(target->tieEnds, 0);
    EXPECT_EQ(NoteTie(source), nullptr);
    EXPECT_EQ(source->tieStarts, 0);

    // A note without a following note of its pitch gets no tie.
    NoteObject* alone = Chord(3, 0, kQuarter, {-6});
    ASSERT_NE(alone, nullptr);
    Stand(3);
    EXPECT_EQ(ToggleNoteTie(view, alone, 0), 0);
    EXPECT_EQ(alone->tieStarts, 0);
}

// A single tie arches away from the stems: down when both stems point up,
// up when they point down. Three ties of a chord: top up, bottom down,
// middle by its place.
TEST_F(TieTest, RebuildingChordTiesChoosesEachSide)
{
    struct Case
    {
        bool stemsUp;
        bool expectUp;
    };
    for (const Case c : {Case{true, false}, Case{false, true}})
    {
        SCOPED_TRACE(c.stemsUp);
        for (int m = 1; m <= 2; ++m)
            Cell(1, m)->DeleteVoices(view);
        NoteObject* source = Chord(1, 3072, kQuarter, {-2});
        NoteObject* target = Chord(2, 0, kQuarter, {-2});
        ASSERT_TRUE(source && target);
        source->stemUp = target->stemUp = c.stemsUp ? 1 : 0;
        ASSERT_NE(Tie(source, 1), nullptr);
        Stand(1);
        RebuildChordTies(view, source, 0, 0);
        auto* tie = static_cast<TieObject*>(NoteTie(source));
        ASSERT_NE(tie, nullptr);
        EXPECT_EQ(tie->controlDy < 0, c.expectUp);
    }

    for (int m = 1; m <= 2; ++m)
        Cell(1, m)->DeleteVoices(view);
    NoteObject* chord = Chord(1, 3072, kQuarter, {-6, -4, -2});
    ASSERT_NE(Chord(2, 0, kQuarter, {-6, -4, -2}), nullptr);
    ASSERT_NE(chord, nullptr);
    std::vector<TimedObject*> notes;
    for (ScoreObject* n = chord; n; n = NextChordNote(n))
        notes.push_back(static_cast<TimedObject*>(n));
    ASSERT_EQ(notes.size(), 3u);
    for (TimedObject* n : notes)
        ASSERT_NE(Tie(n, 1), nullptr);
    Stand(1);
    RebuildChordTies(view, chord, 0, 0);
    const bool expected[3] = {true, true, false};
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE(i);
        auto* tie = static_cast<TieObject*>(NoteTie(notes[i]));
        ASSERT_NE(tie, nullptr);
        EXPECT_EQ(tie->controlDy < 0, expected[i]);
    }
}

TEST_F(TieTest, TieMetricsChangesReachEveryTie)
{
    NoteObject* above = Chord(1, 3072, kQuarter, {-6});
    NoteObject* below = Chord(1, 3072, kQuarter, {-2}, 1);
    ASSERT_TRUE(above && below);
    ASSERT_NE(Chord(2, 0, kQuarter, {-6}), nullptr);
    ASSERT_NE(Chord(2, 0, kQuarter, {-2}, 1), nullptr);
    TieObject* up = Tie(above, 1);
    gNewCurveVariant = 1;
    Stand(1);
    view->location.currentVoice = 1;
    TieObject prototype;
    auto* down =
        static_cast<TieObject*>(prototype.Insert(view, reinterpret_cast<ObjectValue>(below), 0, 0));
    ASSERT_TRUE(up && down);
    ASSERT_LT(up->startDy, 0);
    ASSERT_GT(down->startDy, 0);
    const int thickness = up->Thickness();

    DocumentSettings before = document->settings;
    before.fixedMetrics[DocumentSettings::TieOffY] = 40;
    DocumentSettings after = before;
    after.fixedMetrics[DocumentSettings::TieOffY] = 80;
    after.fixedMetrics[DocumentSettings::TieWid] =
        static_cast<std::int16_t>(before.fixedMetrics[DocumentSettings::TieWid] + 6);
    ApplyTieMetricsChange(document, before, after);
    EXPECT_EQ(up->startDy, -45);
    EXPECT_EQ(up->endDy, -45);
    EXPECT_EQ(down->startDy, 45);
    EXPECT_EQ(up->Thickness(), thickness + 6);
}

// The document's Tie curvature is read, never repaired in place: a value
// below 16 shapes ties with 84 and stays as it is.
TEST_F(TieTest, FlatCurvatureIsNotWrittenBack)
{
    document->settings.fixedMetrics[DocumentSettings::TieHump] = 10;
    NoteObject* source = Chord(1, 0, kHalf, {-4});
    ASSERT_NE(Chord(3, 0, kHalf, {-4}), nullptr);
    ASSERT_NE(Chord(1, 2048, kHalf, {-4}), nullptr);
    TieObject* tie = Tie(source, 1);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(document->settings.fixedMetrics[DocumentSettings::TieHump], 10);
    EXPECT_EQ(std::abs(tie->controlDy), TieObject::kDefaultCurvature);
}

// Drawing a tie inks the page between its notes and changes no byte of the
// notes or the tie.
TEST_F(TieTest, DrawingInksBetweenTheNotesAndChangesNothing)
{
    NoteObject* source = Chord(1, 0, kHalf, {-4});
    NoteObject* target = Chord(1, 2048, kHalf, {-4});
    ASSERT_TRUE(source && target);
    TieObject* tie = Tie(source, 1);
    ASSERT_NE(tie, nullptr);
    std::vector<std::uint8_t> before(sizeof(TieObject) + 2 * sizeof(NoteObject));
    const auto snapshot = [&]
    {
        std::vector<std::uint8_t> bytes;
        for (const void* p : {static_cast<const void*>(tie), static_cast<const void*>(source),
                              static_cast<const void*>(target)})
        {
            const std::size_t size = p == tie ? sizeof(TieObject) : sizeof(NoteObject);
            const auto* b = static_cast<const std::uint8_t*>(p);
            bytes.insert(bytes.end(), b, b + size);
        }
        return bytes;
    };
    before = snapshot();
    Stand(1);
    Clear();
    tie->Draw(view, 0);
    EXPECT_EQ(snapshot(), before);
    // Ink above the heads (the tie arches up) half way between the notes.
    const win::test::Image image = Pixels();
    const win::POINT middle = Device((TickX(1, 0) + TickX(1, 2048)) / 2, PositionY(-4));
    int inked = 0;
    for (int y = middle.y - 80; y < middle.y; ++y)
        inked += (image.At(middle.x, y) & 0xFF) < 0x80;
    EXPECT_GT(inked, 0);
    int below = 0;
    for (int y = middle.y + 5; y < middle.y + 40; ++y)
        below += (image.At(middle.x, y) & 0xFF) < 0x80;
    EXPECT_EQ(below, 0);
}

// The drawn tie arches by its height: a cubic curve whose control points
// stand the height above its ends rises three quarters of it, filled
// between the outer and the inner curve, never a flat line.
TEST_F(TieTest, ADrawnTieArchesByThreeQuartersOfItsHeight)
{
    struct Case
    {
        const char* name;
        int variant; // 0 above, 1 below
    };
    for (const Case& c : {Case{"above", 0}, Case{"below", 1}})
    {
        SCOPED_TRACE(c.name);
        gNewCurveVariant = static_cast<std::uint8_t>(c.variant);
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* source = Chord(1, 0, kHalf, {-4});
        NoteObject* target = Chord(1, 2048, kHalf, {-4});
        ASSERT_TRUE(source && target);
        TieObject* tie = Tie(source, 1);
        ASSERT_NE(tie, nullptr);
        const int height = std::abs(tie->controlDy);
        ASSERT_GE(height, 74) << "a tie between notes this far apart has a height";
        EXPECT_EQ(tie->controlDy < 0, c.variant == 0) << "arching the tool's way";
        Stand(1);
        win::RECT bounds{};
        tie->DrawWithBounds(view, &bounds);
        const int rise = bounds.bottom - bounds.top;
        EXPECT_NEAR(rise, 3 * height / 4, height / 8) << "the arch of the outer curve";
        EXPECT_GT(bounds.right - bounds.left, 4 * height) << "from note to note";
    }
}

// A new accidental on a tied-to note that changes its key takes the tie
// away; cutting a chord or a barline deletes the ties that leave it.
TEST_F(TieTest, AccidentalsAndCutsRemoveTiesWithBothEnds)
{
    NoteObject* source = Chord(1, 3072, kQuarter, {-4});
    NoteObject* target = Chord(2, 0, kQuarter, {-4});
    ASSERT_TRUE(source && target);
    ASSERT_NE(Tie(source, 1), nullptr);
    Stand(2);
    target->accidentalCode = 1;
    PropagateNoteAccidental(target, view, 0);
    EXPECT_EQ(NoteTie(source), nullptr);
    EXPECT_EQ(source->tieStarts, 0);
    EXPECT_EQ(target->tieEnds, 0);

    struct Case
    {
        const char* what;
        bool barline;
    };
    for (const Case c : {Case{"the chord", false}, Case{"the barline", true}})
    {
        SCOPED_TRACE(c.what);
        target->accidentalCode = 0;
        NoteObject* lower = Chord(2, 0, kQuarter, {-2}, 0, 2);
        NoteObject* upper = Chord(1, 3072, kQuarter, {-2}, 0, 2);
        ASSERT_TRUE(lower && upper);
        ASSERT_NE(Tie(source, 1), nullptr);
        Stand(1, 2);
        TieObject prototype;
        ASSERT_NE(prototype.Insert(view, reinterpret_cast<ObjectValue>(upper), 0, 0), nullptr);
        Stand(1);
        if (c.barline)
            CutTiesAndBeamsAtBarline(view, 1);
        else
            CutTiesAndBeamsOfChord(view, source, 0, 0);
        EXPECT_EQ(NoteTie(source), nullptr);
        EXPECT_EQ(target->tieEnds, 0);
        EXPECT_EQ(view->location.measureIndex, 1) << "the view stays where it was";
        EXPECT_EQ(view->location.staffIndex, 1);
        // The barline cuts every staff; the chord only its own.
        EXPECT_EQ(NoteTie(upper) == nullptr, c.barline);
        Cell(2, 1)->DeleteVoices(view);
        Cell(2, 2)->DeleteVoices(view);
    }
}

// After notes moved, the ties of the range are made again: a tie whose end
// still sounds its key stays, one whose end moved away goes with its bits.
TEST_F(TieTest, RebuildingARangeKeepsOnlyTiesThatStillMatch)
{
    NoteObject* kept = Chord(1, 2048, kHalf, {-4});
    NoteObject* keptEnd = Chord(2, 0, kHalf, {-4});
    NoteObject* lost = Chord(3, 2048, kHalf, {-6});
    NoteObject* lostEnd = Chord(4, 0, kHalf, {-6});
    ASSERT_TRUE(kept && keptEnd && lost && lostEnd);
    ASSERT_NE(Tie(kept, 1), nullptr);
    ASSERT_NE(Tie(lost, 3), nullptr);
    lostEnd->staffPosition = lostEnd->otherStaffPosition = -7;
    RebuildTiesAndSlursInRange(document->StaffAt(1), view, 1, 0, 4, 0xFFFF, 0);
    EXPECT_NE(NoteTie(kept), nullptr);
    EXPECT_EQ(keptEnd->tieEnds, 1);
    EXPECT_EQ(NoteTie(lost), nullptr);
    EXPECT_EQ(lost->tieStarts, 0);
    EXPECT_EQ(lostEnd->tieEnds, 0) << "no tie reaches it any more";
}

} // namespace
