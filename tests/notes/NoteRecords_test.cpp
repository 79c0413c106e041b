/*
 * Checks that notes and rests survive a round trip through fixed-size byte records, by packing an
 * object, unpacking the bytes into a fresh one and comparing the two. Single notes and chords go
 * through PackNoteRecord and UnpackNoteRecord, with their beam and attachment data carried beside
 * them in a NoteRecordLinks. A rest has two routes: its own Write and Read on a stream, or a note
 * record marked as a rest. Most comparisons go through StoredOf, which flattens an object into
 * integers so that one equality check covers them together.
 */
#include "model/ScoreFile.h"
#include "model/StaffMeasureRecords.h"
#include "notes/ChordNavigation.h"
#include "tests/model/MemoryStream.h"
#include "tests/notes/NotesFixture.h"

#include <gtest/gtest.h>

namespace
{

// Every field the note record keeps, as one comparable tuple.
struct Stored
{
    int tick, code, nudge, position, other, velocity, kind, actual, normal, enclosing;
    int span, release, attack, stem;
    int a, b, c, d, e, f;
    bool operator==(const Stored&) const = default;
};

// The initialisers are matched to the members of Stored by position. All of them are ints, so a
// swapped pair would still compile; keep both lists in the same order. Only the low four bits of
// FlagsC and the top three of FlagsD take part, so FlagsC values 0x1F and 0x0F compare as equal.
Stored StoredOf(const TimedObject& t)
{
    return {
        t.tick,      t.durationCode,    t.nudge,           t.staffPosition, t.otherStaffPosition,
        t.velocity,  t.tupletKind,      t.tupletActual,    t.tupletNormal,  t.enclosingTuplet,
        t.chordSpan, t.releaseDelay,    t.attackDelay,     t.stemLength,    t.FlagsA(),
        t.FlagsB(),  t.FlagsC() & 0x0F, t.FlagsD() & 0xE0, t.FlagsE(),      t.FlagsF()};
}

// GoogleTest picks this up to print a failed comparison. It shows a selection, so two values can
// print alike and still differ in, say, velocity or nudge.
std::ostream& operator<<(std::ostream& out, const Stored& s)
{
    return out << "tick " << s.tick << " code " << s.code << " pos " << s.position << " flags "
               << s.a << ' ' << s.b << ' ' << s.c << ' ' << s.d << ' ' << s.e << ' ' << s.f;
}

class NoteRecordTest : public NotesFixture
{
};

TEST_F(NoteRecordTest, NotesOfEveryKindComeBackFieldForField)
{
    struct Case
    {
        const char* name;
        // Captureless lambdas convert to this plain function pointer, so the table needs no
        // std::function.
        void (*set)(TimedObject*);
    };
    const Case cases[] = {
        {"plain quarter", [](TimedObject*) {}},
        {"dotted grace eighth with accent and slash",
         [](TimedObject* t)
         {
             t->durationCode = 9;
             t->dots = 2;
             t->grace = 1;
             t->graceAccented = 1;
             t->cueSlash = 1;
         }},
        {"custom tuplet with five-bit counts inside an enclosing one",
         [](TimedObject* t)
         {
             t->tupletKind = 2;
             // 17 and 19 are above 15, so each needs a fifth bit; cut to four bits they would come
             // back as 1 and 3.
             t->tupletActual = 17;
             t->tupletNormal = 19;
             t->enclosingTuplet = 0x32;
         }},
        {"cross-staff to the staff above, tied both ways",
         [](TimedObject* t)
         {
             t->crossStaff = 1;
             t->crossToAbove = 1;
             t->otherStaffPosition = -14;
             t->tieStarts = 1;
             t->tieEnds = 1;
             t->tieHiddenAccidental = 3;
         }},
        {"sized, articulated, timbred and delayed",
         [](TimedObject* t)
         {
             t->size = 2;
             t->staccato = 1;
             t->legato = 1;
             t->timbreLess1 = 2;
             t->noOwnTimbre = 0;
             t->velocity = -40;
             // -300 and 612 do not fit in one byte, and the negative values also show whether the
             // sign survives unpacking.
             t->releaseDelay = -300;
             t->attackDelay = 250;
             t->stemLength = 612;
             t->nudge = -7;
         }},
        {"hidden parts and beam bits",
         [](TimedObject* t)
         {
             t->hidden = 1;
             t->soundHidden = 1;
             t->stemHidden = 1;
             t->beamsHidden = 1;
             t->ownBeamBandHidden = 1;
             t->beamFan = 2;
             t->flagB2 = 1;
             t->breakSecondaryBeams = 1;
             t->beamToNextMeasure = 1;
             t->tremolo = 1;
             t->parentheses = 1;
             t->headFlipped = 1;
             t->chordHeadFlipped = 1;
         }},
        {"accidental and tablature head",
         [](TimedObject* t)
         {
             t->accidentalCode = 4;
             t->noteheadKind = 27;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* note = Note(0, 1536, 10, -3);
        // Set before the case runs, so every case also carries a nonzero span that would be missed
        // if the record dropped it.
        note->chordSpan = 7;
        c.set(note);
        // previousInBeam is left alone here and must come back as 0, which shows that the
        // neighbouring link values do not spill into it.
        NoteRecordLinks links;
        links.attachedCount = 2;
        links.nextInBeam = 5;
        std::uint8_t record[kNoteRecordSize] = {};
        PackNoteRecord(*note, false, links, record);
        EXPECT_FALSE(NoteRecordIsRest(record, kScoreFileVersion));

        NoteObject* read = document->NewObject<NoteObject>();
        NoteRecordLinks readLinks;
        UnpackNoteRecord(record, kScoreFileVersion, read, &readLinks);
        EXPECT_EQ(StoredOf(*note), StoredOf(*read));
        EXPECT_EQ(2, readLinks.attachedCount);
        EXPECT_EQ(5, readLinks.nextInBeam);
        EXPECT_EQ(0, readLinks.previousInBeam);
        // Empties the cell before the next pass, which creates its note with the same arguments.
        Cell()->DeleteVoices(view.get());
    }
}

TEST_F(NoteRecordTest, AChordKeepsItsStemOwnerAndOrder)
{
    NoteObject* top = Note(0, 0, 9, -7);
    NoteObject* middle = Note(0, 0, 9, -5);
    NoteObject* bottom = Note(0, 0, 9, -1);
    top->chordSpan = 6;
    top->stemLength = 520;
    std::uint8_t records[3][kNoteRecordSize] = {};
    int i = 0;
    // Starts from the bottom note on purpose: FirstChordNote has to find its way back to the top
    // one, so the records are written top, middle, bottom.
    for (ScoreObject* n = FirstChordNote(bottom); n; n = NextChordNote(n))
        PackNoteRecord(*static_cast<TimedObject*>(n), false, {}, records[i++]);
    ASSERT_EQ(3, i);

    // Read back into a voice of the next measure, in the order written.
    StaffMeasure* into = MeasureOf(1, 2);
    ObjectList* list = into->VoiceList(0);
    for (auto& record : records)
    {
        NoteObject* read = document->NewObject<NoteObject>();
        NoteRecordLinks links;
        UnpackNoteRecord(record, kScoreFileVersion, read, &links);
        // Appending after the current last object keeps the written order. No links were packed,
        // so the chord has to be recognised again from the records and their place in the list.
        InsertChainAfter(LastInChain(list), read);
    }
    auto* first = static_cast<TimedObject*>(into->FirstInVoice(0));
    ASSERT_NE(nullptr, first);
    // Going to the last chord note and back must end at the same object, so the chain holds
    // together in both directions.
    EXPECT_EQ(first, FirstChordNote(LastChordNote(first)));
    const TimedObject* originals[] = {top, middle, bottom};
    int k = 0;
    for (ScoreObject* n = first; n; n = NextChordNote(n), ++k)
    {
        SCOPED_TRACE(k);
        // Stops the test before a chain that is too long could index past originals; the count
        // after the loop catches one that is too short.
        ASSERT_LT(k, 3);
        EXPECT_EQ(StoredOf(*originals[k]), StoredOf(*static_cast<TimedObject*>(n)));
    }
    EXPECT_EQ(3, k);
    EXPECT_EQ(1, first->stemOwner);
    // The span set on the top note is the distance between the outer positions: -1 - (-7) = 6.
    EXPECT_EQ(6, first->chordSpan);
}

TEST_F(NoteRecordTest, RestsComeBackThroughTheirOwnRecord)
{
    RestObject* rest = Rest(0, 3072, 9, -5);
    rest->nudge = -2;
    rest->restOffset = 12;
    rest->dots = 1;
    rest->hidden = 1;
    rest->size = 1;
    rest->tupletKind = 2;
    rest->tupletActual = 18;
    rest->tupletNormal = 16;
    rest->enclosingTuplet = 0x54;
    MemoryStream stream;
    ASSERT_EQ(1, rest->Write(&stream));
    EXPECT_EQ(kRestRecordSize, stream.bytes.size());

    RestObject* read = RestObject::ConstructForFactory(document->pool->Alloc(sizeof(RestObject)));
    // Reads from the stream just written, with no rewind in between. The fields are then compared
    // by name, which takes in restOffset, a field with no member of its own in Stored.
    ASSERT_EQ(1, read->Read(view.get(), &stream));
    EXPECT_EQ(rest->tick, read->tick);
    EXPECT_EQ(rest->nudge, read->nudge);
    EXPECT_EQ(rest->durationCode, read->durationCode);
    EXPECT_EQ(rest->restOffset, read->restOffset);
    EXPECT_EQ(rest->staffPosition, read->staffPosition);
    EXPECT_EQ(rest->tupletKind, read->tupletKind);
    EXPECT_EQ(rest->tupletActual, read->tupletActual);
    EXPECT_EQ(rest->tupletNormal, read->tupletNormal);
    EXPECT_EQ(rest->enclosingTuplet, read->enclosingTuplet);
    EXPECT_EQ(rest->dots, read->dots);
    EXPECT_EQ(rest->hidden, read->hidden);
    EXPECT_EQ(rest->size, read->size);
    EXPECT_EQ(TimedObject::kRestHead, read->noteheadKind);

    // A short record or a failing stream reads and writes nothing.
    MemoryStream shortStream(
        std::vector<std::uint8_t>(stream.bytes.begin(), stream.bytes.end() - 1));
    // One byte less than a full record is enough for Read to return 0.
    EXPECT_EQ(0, read->Read(view.get(), &shortStream));
    MemoryStream full;
    full.writeLimit = 4;
    EXPECT_EQ(0, rest->Write(&full));

    // A rest that carries something travels in a note record marked as a rest.
    std::uint8_t record[kNoteRecordSize] = {};
    PackNoteRecord(*rest, true, {}, record);
    // The mark comes from the true passed to PackNoteRecord, and can be read from the raw bytes
    // before any object is built, so a reader can choose between a note and a rest first.
    EXPECT_TRUE(NoteRecordIsRest(record, kScoreFileVersion));
    RestObject* again = RestObject::ConstructForFactory(document->pool->Alloc(sizeof(RestObject)));
    NoteRecordLinks links;
    UnpackNoteRecord(record, kScoreFileVersion, again, &links);
    EXPECT_EQ(StoredOf(*rest), StoredOf(*again));
}

} // namespace
