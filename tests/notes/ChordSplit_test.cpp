// A chord cut at a tick into two tied chords, and joined again.
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/RestObject.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "tests/notes/NoteDrawingFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Reads results back from voice 0 of staff 1. Voice lists heads, not chords, so a two-head chord
// gives two entries. Ties counts the Tie objects attached to a note; a tie hangs on the note where
// it starts, and a note with no attached list has none.
class ChordSplitTest : public NoteDrawingFixture
{
  protected:
    std::vector<TimedObject*> Voice(int measure)
    {
        std::vector<TimedObject*> out;
        for (ScoreObject* o = Cell(1, measure)->FirstInVoice(0); IsNoteOrRest(o); o = o->next)
            out.push_back(static_cast<TimedObject*>(o));
        return out;
    }
    static int Ties(TimedObject* note)
    {
        int n = 0;
        for (ScoreObject* a = note->attached ? note->attached->First() : nullptr; a; a = a->next)
            n += a->typeId == ObjectType::Tie;
        return n;
    }
};

// A dotted half of two heads cut after a half gives a half and a quarter,
// each head tied to its copy; joined again it is the dotted half.
TEST_F(ChordSplitTest, ASplitChordIsTiedToItsRestAndJoinsBack)
{
    NoteObject* chord = Chord(1, 0, 11, {-4, 0});
    ASSERT_NE(chord, nullptr);
    // Both heads need the dot, since durations are read per note: 2048 + 1024 = 3072 ticks.
    for (ScoreObject* n = chord; n; n = NextChordNote(n))
        static_cast<TimedObject*>(n)->dots = 1;
    Stand(1);
    ASSERT_EQ(chord->SplitAt(view, 2048), 1);
    std::vector<TimedObject*> notes = Voice(1);
    ASSERT_EQ(notes.size(), 4u);
    // The two heads of the first chord come before their copies in the voice, so head i is paired
    // with entry i + 2.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        TimedObject* n = notes[static_cast<std::size_t>(i)];
        TimedObject* k = notes[static_cast<std::size_t>(i + 2)];
        EXPECT_EQ(n->tick, 0);
        EXPECT_EQ(k->tick, 2048);
        EXPECT_EQ(NoteDurationOf(n), 2048);
        EXPECT_EQ(NoteDurationOf(k), 1024);
        EXPECT_EQ(k->staffPosition, n->staffPosition);
        EXPECT_TRUE(n->StartsTie());
        EXPECT_TRUE(k->EndsTie());
        EXPECT_FALSE(k->StartsTie());
        EXPECT_EQ(Ties(n), 1);
    }
    ASSERT_EQ(notes[0]->MatchesNextChord(), 1);
    // The joined 3072 ticks must come back as code 11 with one dot, and the ties made by the split
    // must go, because the copies they led to are no longer in the voice.
    ASSERT_EQ(notes[0]->MergeWithNextChord(view), 1);
    notes = Voice(1);
    ASSERT_EQ(notes.size(), 2u);
    for (TimedObject* n : notes)
    {
        EXPECT_EQ(NoteDurationOf(n), 3072);
        EXPECT_EQ(n->durationCode, 11);
        EXPECT_EQ(n->dots, 1);
        EXPECT_FALSE(n->StartsTie());
        EXPECT_EQ(Ties(n), 0);
    }
}

// An outgoing tie moves to the copy: the split chord's second half keeps
// the tie to the next chord, and a merge takes it back.
TEST_F(ChordSplitTest, AnOutgoingTieStaysAtTheEnd)
{
    NoteObject* first = Chord(1, 0, 11, {-2});
    NoteObject* second = Chord(1, 2048, 11, {-2});
    ASSERT_TRUE(first && second);
    Stand(1);
    ASSERT_NE(ToggleNoteTie(view, first, 0), 0);
    ASSERT_TRUE(first->StartsTie());
    // Cuts the half of 2048 ticks into two quarters, which puts the copy between the first chord
    // and the second.
    ASSERT_EQ(first->SplitAt(view, 1024), 1);
    std::vector<TimedObject*> notes = Voice(1);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1]->tick, 1024);
    EXPECT_TRUE(notes[1]->StartsTie()) << "the copy ties on to the next chord";
    EXPECT_TRUE(notes[1]->EndsTie());
    EXPECT_TRUE(notes[2]->EndsTie());
    // Two ties now exist: a new one from the first half to the copy, and the old one, which now
    // starts at the copy.
    EXPECT_EQ(Ties(notes[0]), 1);
    EXPECT_EQ(Ties(notes[1]), 1);
    ASSERT_EQ(notes[0]->MergeWithNextChord(view), 1);
    notes = Voice(1);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(NoteDurationOf(notes[0]), 2048);
    EXPECT_TRUE(notes[0]->StartsTie());
    // The count is one, not two: the inner tie is dropped and the outgoing one comes back from the
    // copy.
    EXPECT_EQ(Ties(notes[0]), 1);
    EXPECT_TRUE(notes[1]->EndsTie());
}

TEST_F(ChordSplitTest, WhatCannotBeSplitOrJoined)
{
    NoteObject* chord = Chord(1, 0, 10, {-2});
    NoteObject* other = Chord(1, 1024, 10, {-4});
    ASSERT_TRUE(chord && other);
    Stand(1);
    EXPECT_EQ(chord->SplitAt(view, 1000), 0) << "24 ticks would be left";
    // A cut at the chord's own start would leave nothing in front of it.
    EXPECT_EQ(chord->SplitAt(view, 0), 0);
    EXPECT_EQ(chord->MergeWithNextChord(view), 0) << "the next chord's heads stand elsewhere";
    // The refused calls must leave the voice as it was, with no copy left behind.
    EXPECT_EQ(Voice(1).size(), 2u);
    // Set last, because the checks above need ordinary chords. Tick 512 would halve the quarter's
    // 1024 ticks, so the grace flag is what stops this split.
    chord->grace = 1;
    EXPECT_EQ(chord->SplitAt(view, 512), 0);
}

// A rest splits alone and without ties; two rests join.
TEST_F(ChordSplitTest, RestsSplitAndJoinWithoutTies)
{
    RestObject* rest = document->NewObject<RestObject>();
    ASSERT_NE(rest, nullptr);
    rest->durationCode = 12;
    InsertChainAfter(LastInChain(Cell(1, 1)->VoiceList(0)), rest);
    Stand(1);
    ASSERT_EQ(rest->SplitAt(view, 3072), 1);
    std::vector<TimedObject*> items = Voice(1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->typeId, ObjectType::Rest);
    EXPECT_EQ(items[1]->tick, 3072);
    EXPECT_EQ(NoteDurationOf(items[0]), 3072);
    // No undotted code gives 3072 ticks; it is a half of 2048 plus 1024 for the dot.
    EXPECT_EQ(items[0]->dots, 1);
    EXPECT_EQ(NoteDurationOf(items[1]), 1024);
    EXPECT_FALSE(items[0]->StartsTie());
    ASSERT_EQ(items[0]->MergeWithNextChord(view), 1);
    items = Voice(1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(NoteDurationOf(items[0]), 4096);
}
} // namespace
