/*
 * Tests how notes are found, linked, taken out, copied and placed in a voice. A voice is a doubly
 * linked list behind a list header, ordered by tick and then by staff position, and neighbouring
 * notes of the same tick form a chord. The first note of a chord owns the stem and its
 * measurements, so inserting or removing at the top has to hand these on, along with beam links
 * and attached objects. Placement depends on where the view stands, which is why tests call Stand
 * first and check the location afterwards.
 */
#include "model/MeasureColumn.h"
#include "notes/AccentObject.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteServices.h"
#include "notes/TieObject.h"
#include "tests/notes/NotesFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Note and Rest put an object straight into a voice, while Make leaves it unlinked for the
// insertion under test to place. The named pointers stay null until a test calls BuildVoice.
class ChordTest : public NotesFixture
{
  protected:
    // A voice of a three-note chord, a rest, a two-note chord and a note.
    void BuildVoice()
    {
        // Heads are added from top to bottom, since smaller positions are higher. Code 10 lasts
        // 1024 ticks, so the four groups follow one another without gaps and fill 4096 ticks.
        a1 = Note(0, 0, 10, -6);
        a2 = Note(0, 0, 10, -4);
        a3 = Note(0, 0, 10, -1);
        rest = Rest(0, 1024, 10, -4);
        b1 = Note(0, 2048, 10, -3);
        b2 = Note(0, 2048, 10, 0);
        c1 = Note(0, 3072, 10, -5);
    }

    // Both staff positions start equal, so a change of otherStaffPosition seen later was made by
    // the code under test. The position cast is signed because places above the bottom line are
    // negative.
    template <typename T> T* Make(int tick, int code, int position)
    {
        T* object = document->NewObject<T>();
        object->tick = static_cast<std::uint16_t>(tick);
        object->durationCode = static_cast<std::uint8_t>(code);
        object->staffPosition = static_cast<std::int8_t>(position);
        object->otherStaffPosition = static_cast<std::int8_t>(position);
        return object;
    }

    // Appends at the end of the note's attached list, so objects keep the order in which the test
    // attached them. The object is handed back for later ownership checks.
    ScoreObject* Attach(TimedObject* note, ScoreObject* object)
    {
        ObjectList* list = EnsureAttachedList(note, document);
        InsertChainAfter(LastInChain(list), object);
        return object;
    }

    NoteObject *a1 = nullptr, *a2 = nullptr, *a3 = nullptr, *b1 = nullptr, *b2 = nullptr,
               *c1 = nullptr;
    RestObject* rest = nullptr;
};

TEST_F(ChordTest, WalksOverAVoiceOfChordsAndRests)
{
    BuildVoice();
    struct Case
    {
        const char* name;
        ScoreObject* object;
        ScoreObject* first;
        ScoreObject* last;
        // Walking back lands on the last note of the group before, walking on lands on the first
        // note of the group after: from the rest these are a3 and b1.
        ScoreObject* previousChord;
        ScoreObject* nextAfter;
        // The two walks inside a chord give null at its edges and do not run on into the
        // neighbouring group. A rest counts as a group of one.
        ScoreObject* previousInChord;
        ScoreObject* nextInChord;
    };
    const Case cases[] = {
        {"top of first chord", a1, a1, a3, nullptr, rest, nullptr, a2},
        {"middle of first chord", a2, a1, a3, nullptr, rest, a1, a3},
        {"bottom of first chord", a3, a1, a3, nullptr, rest, a2, nullptr},
        {"rest", rest, rest, rest, a3, b1, nullptr, nullptr},
        {"top of second chord", b1, b1, b2, rest, c1, nullptr, b2},
        {"bottom of second chord", b2, b1, b2, rest, c1, b1, nullptr},
        {"last note", c1, c1, c1, b2, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.first, FirstChordNote(c.object));
        EXPECT_EQ(c.last, LastChordNote(c.object));
        EXPECT_EQ(c.previousChord, PreviousChord(c.object));
        EXPECT_EQ(c.nextAfter, NextAfterChord(c.object));
        EXPECT_EQ(c.previousInChord, PreviousChordNote(c.object));
        EXPECT_EQ(c.nextInChord, NextChordNote(c.object));
    }
    // A list header leads to its first object; other objects walk nowhere.
    ObjectList* head = Cell()->VoiceField(0);
    EXPECT_EQ(a1, FirstChordNote(head));
    EXPECT_EQ(nullptr, PreviousChord(head));
    EXPECT_EQ(nullptr, NextChordNote(head));
    // The walk back ends in null at the first note; the list header is not handed out as a note.
    EXPECT_EQ(nullptr, PreviousNoteOrRest(a1));
    EXPECT_EQ(a3, PreviousNoteOrRest(rest));
}

TEST_F(ChordTest, AcrossMeasuresOnlyAChordEndingAtTheBarlineCounts)
{
    StaffMeasure* second = MeasureOf(1, 2);
    // Two halves fill the measure, 0 to 2048 and 2048 to 4096, so the second one ends exactly at
    // the barline.
    NoteObject* before = Note(0, 0, 11, -4);
    NoteObject* last = Note(0, 2048, 11, -4);
    NoteObject* next = Note(0, 0, 10, -4, second);
    EXPECT_EQ(next, NextChordAcrossMeasures(last, document->StaffAt(1), 1, 0, nullptr));
    // The last argument is optional: null was accepted above, and here it receives the measure in
    // which the chord was found.
    StaffMeasure* used = nullptr;
    EXPECT_EQ(next, NextChordAcrossMeasures(last, document->StaffAt(1), 1, 0, &used));
    EXPECT_EQ(second, used);

    // A successful search backwards leaves the view in the measure where it found the chord, so
    // the view has to be put back in measure 2 before the next search.
    Stand(1, 2);
    EXPECT_EQ(last, PreviousChordAcrossMeasures(next, view.get(), 0));
    EXPECT_EQ(1, view->location.measureIndex);

    Stand(1, 2);
    last->durationCode = 10; // ends a half note before the barline
    EXPECT_EQ(nullptr, PreviousChordAcrossMeasures(next, view.get(), 0));
    EXPECT_EQ(before, PreviousChordAcrossMeasures(last, view.get(), 0));
}

TEST_F(ChordTest, InsertingOrdersByTickThenStaffPosition)
{
    BuildVoice();
    struct Case
    {
        const char* name;
        int tick;
        int position;
        // The object expected directly in front of the new note; the list header stands for a
        // place at the very start.
        ScoreObject* after;
    };
    const Case cases[] = {
        {"above the top of a chord", 0, -8, Cell()->VoiceField(0)},
        {"equal to a chord note goes before it", 0, -4, a1},
        {"below the bottom of a chord", 0, 3, a3},
        {"between two chords", 1536, -4, rest},
        {"after the last chord", 3500, -4, c1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* note = Make<NoteObject>(c.tick, 10, c.position);
        // The search starts from the voice's last note and walks back, so c1 can serve as the
        // entry point for every tick in the table.
        InsertNoteInChord(c1, document, note);
        EXPECT_EQ(c.after, note->previous);
        // Takes the note out again so that the next case meets the same voice.
        UnlinkNoteFromVoice(note, document);
        EXPECT_EQ(nullptr, note->previous);
    }
    // Without a list header walking back nothing happens.
    NoteObject* loose = Make<NoteObject>(0, 10, 0);
    NoteObject* note = Make<NoteObject>(0, 10, 0);
    InsertNoteInChord(loose, document, note);
    EXPECT_EQ(nullptr, note->previous);
}

TEST_F(ChordTest, ANoteAboveALoneDownStemNoteTakesOverTheStem)
{
    NoteObject* old = Note(0, 0, 10, -3);
    // A positive length belongs to a down stem, a negative one to an up stem. The new head is one
    // step of 64 higher, so the stem grows from 448 to 512 and its tip stays where it was.
    old->stemLength = 448;
    old->nudge = 2;
    old->chordSpan = 0;
    NoteObject* high = Make<NoteObject>(0, 10, -4);
    InsertNoteInVoice(Cell(), view.get(), old, high, 0);
    EXPECT_EQ(high, Cell()->FirstInVoice(0));
    EXPECT_EQ(1, high->stemOwner);
    EXPECT_EQ(0, old->stemOwner);
    EXPECT_EQ(512, high->stemLength);
    EXPECT_EQ(1, high->chordSpan);
    // The nudge moves with the stem to the new first note and is cleared on the old one, or it
    // would count twice.
    EXPECT_EQ(2, high->nudge);
    EXPECT_EQ(0, old->nudge);

    // With an up stem the stem length stays.
    NoteObject* up = Note(1, 0, 10, -3);
    up->stemLength = -448;
    up->chordSpan = 2;
    NoteObject* higher = Make<NoteObject>(0, 10, -6);
    InsertNoteInVoice(Cell(), view.get(), up, higher, 1);
    EXPECT_EQ(-448, higher->stemLength);
    // The span grows by the steps between the old top and the new one: 2 + 3 = 5.
    EXPECT_EQ(5, higher->chordSpan);
}

TEST_F(ChordTest, ANewChordNoteTakesTheChordsRhythmAndItsEdgeAttachments)
{
    NoteObject* top = Note(0, 0, 9, -6);
    // These values are set on the existing note alone. Make leaves them untouched on the new one,
    // so finding them there shows that they were taken from the chord.
    top->dots = 1;
    top->staccato = 1;
    top->tupletKind = 1;
    top->velocity = 12;
    top->stemUp = 1;
    ScoreObject* accent = Attach(top, document->NewObject<AccentObject>());
    ScoreObject* tie = Attach(top, document->NewObject<TieObject>());

    NoteObject* bottom = Make<NoteObject>(0, 9, -2);
    InsertNoteInVoice(Cell(), view.get(), top, bottom, 0);
    EXPECT_EQ(1, bottom->dots);
    EXPECT_EQ(1, bottom->staccato);
    EXPECT_EQ(1, bottom->tupletKind);
    EXPECT_EQ(12, bottom->velocity);
    EXPECT_EQ(1, bottom->stemUp);
    // Joining at the bottom does not move the stem, which stays with the first note.
    EXPECT_EQ(0, bottom->stemOwner);
    // The new last note takes the attachments but ties stay.
    EXPECT_EQ(bottom, OwningNoteOrRest(accent));
    EXPECT_EQ(top, OwningNoteOrRest(tie));
}

TEST_F(ChordTest, CrossStaffNotesPullTheRestOfTheChordAcrossWithThem)
{
    MeasureOf(1, 1)->clefKey = 0; // treble
    MeasureOf(2, 1)->clefKey = 3; // bass
    NoteObject* top = Note(0, 0, 10, -6);
    top->crossStaff = 1;
    // Middle C is at 2 in the treble clef and at -10 in the bass clef, a shift of 12. The same
    // shift takes the top note from -6 to -18.
    NoteObject* middleC = Make<NoteObject>(0, 10, 2);
    InsertNoteInVoice(Cell(), view.get(), top, middleC, 0);
    EXPECT_EQ(1, middleC->crossStaff);
    EXPECT_EQ(0, middleC->crossToAbove);
    EXPECT_EQ(-10, middleC->otherStaffPosition);
    EXPECT_EQ(-18, top->otherStaffPosition);

    // Toward the staff above the notes up to the last such note follow.
    Stand(2, 1);
    // The opposite direction: the crossing note is now the lower one, and the note added above it
    // must cross too. Its -10 in the bass clef becomes 2 in the treble clef.
    NoteObject* low = Note(0, 0, 10, -2);
    low->crossStaff = 1;
    low->crossToAbove = 1;
    NoteObject* high = Make<NoteObject>(0, 10, -10);
    InsertNoteInVoice(Cell(), view.get(), low, high, 0);
    EXPECT_EQ(1, high->crossToAbove);
    EXPECT_EQ(2, high->otherStaffPosition);
}

TEST_F(ChordTest, ANewLoneChordJoinsOrBreaksTheBeamItInterrupts)
{
    struct Case
    {
        const char* name;
        int code;
        bool joins;
    };
    const Case cases[] = {{"an eighth joins", 9, true}, {"a quarter breaks", 10, false}};
    int voice = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case has a voice of its own, so the second does not meet the notes and beam left by
        // the first.
        NoteObject* first = Note(voice, 0, 9, -4);
        NoteObject* second = Note(voice, 1024, 9, -4);
        Beam(first, second);
        // Tick 512 lies between the two beamed notes, at 0 and 1024, so the new note interrupts
        // their beam.
        NoteObject* added = Make<NoteObject>(512, c.code, -4);
        InsertNoteInVoice(Cell(), view.get(), first, added, voice);
        EXPECT_EQ(first, added->previous);
        EXPECT_EQ(1, added->stemOwner);
        if (c.joins)
        {
            // Joining means four links, forward and back on either side; one left out would make
            // the beam read differently from its two ends.
            EXPECT_EQ(added, first->nextInBeam);
            EXPECT_EQ(first, added->previousInBeam);
            EXPECT_EQ(second, added->nextInBeam);
            EXPECT_EQ(added, second->previousInBeam);
        }
        else
        {
            // Splitting a beam of two leaves single notes, so the links must be gone at both ends.
            EXPECT_EQ(nullptr, first->nextInBeam);
            EXPECT_EQ(nullptr, second->previousInBeam);
            EXPECT_EQ(nullptr, added->nextInBeam);
        }
        ++voice;
    }
}

TEST_F(ChordTest, TakingNotesOutRepairsTheChord)
{
    BuildVoice();
    // The span is the distance from the top head to the bottom one, here from -6 to -1.
    a1->chordSpan = 5;
    a1->stemLength = 448;
    ScoreObject* accent = Attach(a1, document->NewObject<AccentObject>());

    // The first note passes the stem and its attachments to the next.
    DetachNoteFromChord(a1, view.get(), 0, 0);
    EXPECT_EQ(nullptr, a1->previous);
    EXPECT_EQ(a2, Cell()->FirstInVoice(0));
    EXPECT_EQ(1, a2->stemOwner);
    // From a2 at -4 to a3 at -1 three steps remain. The stem now starts two steps lower, so it
    // loses 2 * 64 and becomes 320, with its tip in the same place.
    EXPECT_EQ(3, a2->chordSpan);
    EXPECT_EQ(448 - 64 * 2, a2->stemLength);
    EXPECT_EQ(a2, OwningNoteOrRest(accent));

    // The last note leaves a smaller span.
    DetachNoteFromChord(a3, view.get(), 0, 0);
    // One head is left, so the span is 0, and its next link must skip a3 and lead to the rest.
    EXPECT_EQ(0, a2->chordSpan);
    EXPECT_EQ(rest, a2->next);
}

TEST_F(ChordTest, TakingALoneBeamedChordOutJoinsItsNeighbours)
{
    NoteObject* first = Note(0, 0, 9, -4);
    NoteObject* middle = Note(0, 512, 9, -4);
    NoteObject* last = Note(0, 1024, 9, -4);
    // Two calls chain the three notes into one beam, with the middle note linked on both sides.
    Beam(first, middle);
    Beam(middle, last);
    DetachNoteFromChord(middle, view.get(), 0, 0);
    EXPECT_EQ(last, first->nextInBeam);
    EXPECT_EQ(first, last->previousInBeam);
    EXPECT_EQ(nullptr, middle->nextInBeam);
    EXPECT_EQ(nullptr, middle->previousInBeam);
    EXPECT_EQ(last, first->next);
}

TEST_F(ChordTest, AnObjectWhoseNeighboursDoNotPointBackStaysLinked)
{
    BuildVoice();
    NoteObject* stray = Make<NoteObject>(0, 10, 0);
    // a1 and a2 still point at each other, not at the stray. Unlinking it through its own pointers
    // would rewrite links it is no part of, so the call hands it back and changes nothing.
    stray->previous = a1;
    stray->next = a2;
    EXPECT_EQ(stray, UnlinkNoteFromVoice(stray, document));
    EXPECT_EQ(a1, stray->previous);
    EXPECT_EQ(a2, a1->next);

    // The rest is properly linked, so its two neighbours are joined to each other.
    EXPECT_EQ(rest, UnlinkNoteFromVoice(rest, document));
    EXPECT_EQ(b1, a3->next);
    EXPECT_EQ(a3, b1->previous);
}

TEST_F(ChordTest, CopiesCarryTheFieldsAndAttachedObjects)
{
    NoteObject* note = Note(0, 512, 9, -3);
    note->dots = 2;
    note->stemLength = 300;
    auto* accent = static_cast<AccentObject*>(Attach(note, document->NewObject<AccentObject>()));
    accent->glyph = 192;
    auto* copy = static_cast<TimedObject*>(CopyTimedObject(note, view.get(), document));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(ObjectType::Note, copy->typeId);
    EXPECT_EQ(512, copy->tick);
    EXPECT_EQ(2, copy->dots);
    EXPECT_EQ(300, copy->stemLength);
    // The copy is not in any voice yet; the caller has to insert it.
    EXPECT_EQ(nullptr, copy->previous);
    ScoreObject* copied = FirstAttachedObject(copy);
    ASSERT_NE(nullptr, copied);
    // Attached objects are duplicated, not shared, and the duplicate names the copy as its owner.
    // The original note keeps its own accent.
    EXPECT_NE(accent, copied);
    EXPECT_EQ(192, static_cast<TextBearingObject*>(copied)->glyph);
    EXPECT_EQ(copy, OwningNoteOrRest(copied));

    // The placeholder is a marker in place of a real list, and copying a note that carries it
    // gives null. This comes last because it overwrites the pointer to the accent's list.
    note->attached = kPlaceholderList;
    EXPECT_EQ(nullptr, CopyTimedObject(note, view.get(), document));
}

TEST_F(ChordTest, NotesArePlacedOnTheSystemsMeasureAndStaff)
{
    NoteObject* note = Note(0, 0, 10, -4);
    // A nudge of 2 shows up below as 32 units of x, 16 for each.
    note->nudge = 2;
    win::POINT p{};
    ASSERT_EQ(1, NotePosition(note, view.get(), &p));
    EXPECT_EQ(kSystemX + kTickOrigin + 32, p.x);
    EXPECT_EQ(kSystemY - 4 * 64, p.y);

    document->StaffAt(1)->sizePercent = 75;
    // Steps shrink with the staff: 4 * 64 * 75 / 100 = 192 units above the origin.
    EXPECT_EQ(kSystemY - 4 * 64 * 75 / 100, NoteY(note, view.get()));

    note->crossStaff = 1;
    // A crossing note takes its height from otherStaffPosition and the size of the other staff, so
    // the 75 percent of staff 1 no longer applies and two steps are the full 128 units.
    note->otherStaffPosition = 2;
    EXPECT_EQ(2, CrossStaffIndex(note, document, 1));
    EXPECT_EQ(kSystemY + 2 * 64, NoteY(note, view.get()));
    // There is no staff above the first, so the index stays at 1.
    note->crossToAbove = 1;
    EXPECT_EQ(1, CrossStaffIndex(note, document, 1));

    ASSERT_EQ(1, note->AnchorPoint(view.get(), &p));
    // The anchor lies 57 units right of the note's x, 76 scaled to 75 percent. A flipped head on
    // an up stem moves it two more such units, to 171.
    EXPECT_EQ(kSystemX + kTickOrigin + 32 + 76 * 75 / 100, p.x);
    note->crossStaff = 0;
    note->headFlipped = 1;
    note->stemUp = 1;
    ASSERT_EQ(1, note->AnchorPoint(view.get(), &p));
    EXPECT_EQ(kSystemX + kTickOrigin + 32 + 3 * (76 * 75 / 100), p.x);
}

TEST_F(ChordTest, ABeamAcrossTheBarlineMeasuresFromItsFirstMeasure)
{
    gColumnRecords[2] = ColumnRecord{2, 3100, 3200, 2000};
    Stand(1, 2);
    NoteObject* note = Note(0, 1024, 9, -4);
    const int own = NoteX(note, view.get());
    EXPECT_EQ(kSystemX + 3200 + columns[2]->TickToX(1024), own);
    // An offset of -1 says that the beam starts one measure earlier. The same tick 1024 is then
    // measured from the origin and column of measure 1.
    note->beamStartOffset = -1;
    EXPECT_EQ(kSystemX + kTickOrigin + columns[1]->TickToX(1024),
              NoteXAcrossMeasures(note, view.get()));
    // The view is back where it stood.
    EXPECT_EQ(2, view->location.measureIndex);
    // NoteX takes no account of the beam offset, so it gives the same x as before.
    EXPECT_EQ(own, NoteX(note, view.get()));
}

TEST_F(ChordTest, MeasureRepeatStates)
{
    StaffMeasure* second = MeasureOf(1, 2);
    NoteObject* sign = Note(0, 0, 12, -4, second);
    sign->noteheadKind = TimedObject::kOneBarRepeatHead;
    // The state is 2 while measure 1 is empty and becomes 3 once a note stands there, so the
    // result depends on the measure before the sign as well.
    EXPECT_EQ(2, RepeatMeasureState(document, 1, 2));
    EXPECT_EQ(0, RepeatMeasureState(document, 1, 1)); // measure 1 never counts
    Note(0, 0, 12, -4, MeasureOf(1, 1));
    EXPECT_EQ(3, RepeatMeasureState(document, 1, 2));
    EXPECT_EQ(0, RepeatMeasureState(document, 2, 2));
    EXPECT_EQ(0, RepeatMeasureState(document, 9, 2));
}


// Joining over a barline needs a next chord of the same heads (or a rest);
// grace chords never join.
TEST_F(ChordTest, MatchesNextChordComparesHeadByHead)
{
    struct Case
    {
        const char* name;
        std::vector<int> first;
        std::vector<int> next; // empty: a rest
        bool graceNext;
        int matches;
    };
    const Case cases[] = {
        {"same two heads", {-4, -2}, {-4, -2}, false, 1},
        {"one head moved", {-4, -2}, {-4, -1}, false, 0},
        {"a head more", {-4}, {-4, -2}, false, 0},
        {"a rest follows", {-4}, {}, false, 1},
        {"grace chord follows", {-4}, {-4}, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectList* list = Cell()->VoiceList(0);
        ASSERT_NE(list, nullptr);
        // Cutting the chain at the header empties the voice, so each case starts without the notes
        // of the one before.
        list->next = nullptr;
        NoteObject* head = nullptr;
        for (int p : c.first)
        {
            NoteObject* n = Note(0, 0, 10, p);
            // Keeps the first note made, the top of the chord, as the one to ask.
            head = head ? head : n;
        }
        if (c.next.empty())
        {
            ASSERT_NE(Rest(0, 1024, 10, -4), nullptr);
        }
        for (int p : c.next)
            Note(0, 1024, 10, p)->grace = c.graceNext ? 1 : 0;
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->MatchesNextChord(), c.matches);
    }
    ObjectList* list = Cell()->VoiceList(0);
    list->next = nullptr;
    RestObject* rest = Rest(0, 0, 10, -4);
    Rest(0, 1024, 10, -4);
    EXPECT_EQ(rest->MatchesNextChord(), 1);
    list->next = nullptr;
    rest = Rest(0, 0, 10, -4);
    // The rule is not symmetrical: a chord matches a following rest, as in the table, but a rest
    // does not match a following chord.
    Note(0, 1024, 10, -4);
    EXPECT_EQ(rest->MatchesNextChord(), 0);
}

} // namespace
