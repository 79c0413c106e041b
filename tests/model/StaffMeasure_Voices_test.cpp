/*
 * Exercises the four voices of one staff measure: finding free ticks, aligning and shifting
 * chords, repairing damaged chains, and finding the clef and key in force. Time is counted in
 * ticks, 1024 to a quarter, and notes of equal tick in one voice form a chord. Add appends in call
 * order without sorting by tick, which lets the tests build the faulty chains that alignment and
 * repair have to deal with. Tests that try several arrangements empty the voice with DeleteVoice
 * in between.
 */
#include "DocumentFixture.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "signs/ClefObject.h"
#include "signs/KeySignatureObject.h"

#include <vector>

namespace
{

// These are duration codes, not ticks. For both, the length in ticks is 1 shifted left by the
// code: 1024 for 10 and 512 for 9.
constexpr std::uint8_t kQuarter = 10;
constexpr std::uint8_t kEighth = 9;

class StaffMeasureVoices : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        document = Make(SettingsWithStaves(1));
        // A fatal failure in SetUp keeps the test body from running, so the tests use document and
        // measure without checking them.
        ASSERT_NE(document, nullptr);
        measure = StaffMeasureAt(document, 1, 1);
        ASSERT_NE(measure, nullptr);
    }

    // Appends a note (or a rest) at the end of the voice.
    TimedObject* Add(int voice, int tick, std::uint8_t code = kQuarter, int position = 0,
                     bool rest = false)
    {
        // TimedObject is the common base of notes and rests, so the fields below can be set
        // without knowing which one was made.
        auto* note = static_cast<TimedObject*>(
            document->CreateObject(rest ? ObjectType::Rest : ObjectType::Note));
        EXPECT_NE(note, nullptr);
        note->tick = static_cast<std::uint16_t>(tick);
        note->durationCode = code;
        note->staffPosition = static_cast<std::int8_t>(position);
        // VoiceList creates the list if the voice has none and returns its head. An empty voice
        // therefore needs no case of its own: the head is then the last object.
        ScoreObject* last = measure->VoiceList(voice);
        while (last->next)
            last = last->next;
        InsertChainAfter(last, note);
        return note;
    }

    // Collects the voice without its list head, so an expected value names only notes and rests.
    std::vector<ScoreObject*> Voice(int voice)
    {
        std::vector<ScoreObject*> objects;
        for (ScoreObject* o = measure->FirstInVoice(voice); o; o = o->next)
            objects.push_back(o);
        return objects;
    }

    // The type must be a clef or a key signature, because whatever is not a clef is cast to
    // KeySignatureObject.
    ScoreObject* AttachSign(std::uint32_t type, int tick, std::uint8_t code)
    {
        auto* sign = static_cast<TextBearingObject*>(document->CreateObject(type));
        EXPECT_NE(sign, nullptr);
        sign->anchor.tick = static_cast<std::uint16_t>(tick);
        if (type == ObjectType::Clef)
            static_cast<ClefObject*>(sign)->code = code;
        else
            static_cast<KeySignatureObject*>(sign)->code = code;
        measure->Attach(sign);
        return sign;
    }

    ScoreDocument* document = nullptr;
    StaffMeasure* measure = nullptr;
};

TEST_F(StaffMeasureVoices, BadVoicesAndPlaceholders)
{
    // Voices run from 0 to 3. Numbers outside give null or 0, and asking for them must not create
    // a list.
    EXPECT_EQ(measure->FirstInVoice(4), nullptr);
    EXPECT_EQ(measure->VoiceList(-1), nullptr);
    EXPECT_EQ(measure->NextFreeTick(4, 0, 0), 0);
    EXPECT_EQ(measure->LastAtOrBefore(0, 7), nullptr);
    for (ObjectList* voice : measure->voices)
        EXPECT_EQ(voice, nullptr) << "nothing is created for a bad voice";
    // kPlaceholderList is not null but has to read as no list at all. FirstAttached also replaces
    // it with null in the field, and Add can later fill voice 2 although it held one.
    measure->attached = kPlaceholderList;
    measure->voices[2] = kPlaceholderList;
    EXPECT_EQ(measure->FirstAttached(), nullptr);
    EXPECT_EQ(measure->attached, nullptr);
    EXPECT_EQ(measure->FirstInVoice(2), nullptr);
    EXPECT_EQ(measure->IsEmpty(), 1);
    Add(2, 0);
    EXPECT_EQ(measure->VoicesEmpty(), 0);
}

TEST_F(StaffMeasureVoices, NextFreeTick)
{
    Add(0, 0, kQuarter);
    Add(1, 0, kEighth);
    Add(1, 512, kEighth, 0, true);
    TimedObject* grace = Add(2, 0, kEighth);
    grace->grace = 1;
    TimedObject* dotted = Add(3, 0, kQuarter);
    dotted->dots = 1;
    struct Case
    {
        int voice;
        int tick;
        int expected;
    };
    // The answer is the end of the last chord that starts at least 16 ticks before the given tick,
    // or 0 if there is none. In voice 1 at 520 the rest at 512 is only 8 ticks back, so the eighth
    // before it counts and ends at 512. The dotted quarter ends at 1024 + 512 = 1536.
    const Case cases[] = {
        {0, 2048, 1024}, // the end of the quarter
        {0, 10, 0},      // the note starts less than 16 ticks before
        {0, 15, 0},      {0, 16, 1024}, {1, 2000, 1024},
        {1, 520, 512},   {2, 500, 128}, // grace notes count 128 ticks
        {3, 4000, 1536}, {3, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "voice " << c.voice << " tick " << c.tick);
        EXPECT_EQ(measure->NextFreeTick(c.voice, c.tick, 0), c.expected);
    }
    measure->DeleteVoice(nullptr, 3);
    EXPECT_EQ(measure->NextFreeTick(3, 700, 0), 0) << "an empty voice";
}

TEST_F(StaffMeasureVoices, AlignVoiceTicksMovesNearbyChordsToTheGrid)
{
    TimedObject* first = Add(0, 0, kQuarter);
    TimedObject* a = Add(0, 1000, kEighth, -2);
    TimedObject* b = Add(0, 1000, kEighth, 1);
    TimedObject* off = Add(0, 1490, kEighth);
    measure->AlignVoiceTicks(0);
    EXPECT_EQ(first->tick, 0);
    // 1000 is 24 ticks short of 1024, where the first quarter ends, and both notes of the chord
    // are drawn there.
    EXPECT_EQ(a->tick, 1024);
    EXPECT_EQ(b->tick, 1024) << "the whole chord moves";
    EXPECT_EQ(off->tick, 1504) << "rounded up to the entry grid";

    measure->DeleteVoice(nullptr, 0);
    TimedObject* kept = Add(0, 960, kEighth);
    measure->AlignVoiceTicks(0);
    EXPECT_EQ(kept->tick, 960) << "already on the grid";

    // Every chord on the grid but out of order: the later one still moves
    // to the free tick of the chord before it.
    measure->DeleteVoice(nullptr, 0);
    Add(0, 0, kEighth);
    TimedObject* ahead = Add(0, 544, kEighth);
    // Behind ahead in the chain but with the lower tick, 512 against 544. Raising it to 544 keeps
    // the ticks from going back.
    TimedObject* behind = Add(0, 512, kEighth);
    measure->AlignVoiceTicks(0);
    EXPECT_EQ(ahead->tick, 544);
    EXPECT_EQ(behind->tick, 544);
}

TEST_F(StaffMeasureVoices, ShiftTicksStopsBeforeANegativeTick)
{
    TimedObject* notes[] = {Add(0, 1024), Add(0, 2048), Add(0, 3072)};
    // 1024 - 2000 would be negative, so no note moves, not even the later ones that have room. The
    // answer is still 1.
    EXPECT_EQ(ShiftTicksFrom(notes[0], 0, -2000), 1);
    EXPECT_EQ(notes[0]->tick, 1024);
    EXPECT_EQ(notes[2]->tick, 3072);

    EXPECT_EQ(measure->ShiftVoiceTicks(0, 2040, 100), 1);
    EXPECT_EQ(notes[0]->tick, 1024);
    EXPECT_EQ(notes[1]->tick, 2148) << "within 16 ticks of the start counts";
    EXPECT_EQ(notes[2]->tick, 3172);
    EXPECT_EQ(measure->ShiftVoiceTicks(3, 0, 100), 1) << "an empty voice";
    EXPECT_EQ(measure->ShiftVoiceTicks(9, 0, 100), 1);

    ScoreObject* loose = document->CreateObject(ObjectType::Note);
    ASSERT_NE(loose, nullptr);
    // The one shift here that answers 0; empty and invalid voices answer 1 although nothing moves.
    EXPECT_EQ(ShiftTicksFrom(loose, 0, 10), 0) << "no list head";
}

TEST_F(StaffMeasureVoices, LastAtOrBefore)
{
    Add(0, 0);
    TimedObject* second = Add(0, 1024);
    // A chord may start up to 15 ticks after the given tick and still be found: 1024 - 1009 is 15,
    // but 1024 - 1008 is 16 and gives the note before it.
    EXPECT_EQ(measure->LastAtOrBefore(1009, 0), second);
    EXPECT_EQ(measure->LastAtOrBefore(1008, 0), measure->FirstInVoice(0));
    EXPECT_EQ(measure->LastAtOrBefore(0, 1), nullptr);
}

TEST_F(StaffMeasureVoices, RepairTakesARepeatedHeadOutOfTheChord)
{
    TimedObject* a = Add(0, 0, kQuarter, -2);
    TimedObject* twin = Add(0, 0, kQuarter, -2);
    TimedObject* b = Add(0, 0, kQuarter, 3);
    TimedObject* c = Add(0, 1024, kQuarter, 0);
    // twin has the tick and position of a, so it is taken out and a is joined to b. c stays
    // although its position 0 is below 3, because positions have to rise only within a chord.
    EXPECT_EQ(measure->RepairVoiceChain(0), 1);
    EXPECT_EQ(Voice(0), (std::vector<ScoreObject*>{a, b, c}));
    EXPECT_EQ(b->previous, a);
    (void)twin;
}

TEST_F(StaffMeasureVoices, RepairCutsTheChainAtTheFirstFault)
{
    enum Fault
    {
        TickGoesBack,
        PositionGoesDownInAChord,
        BrokenBackLink,
        BrokenBackLinkPartnerPointsBack
    };
    struct Case
    {
        const char* name;
        Fault fault;
        bool linkKept;
    };
    // Each fault is put on the third note, so the chain is always cut behind b. The beam link from
    // b to d survives only when the back link is broken and d still names b as its beam partner.
    const Case cases[] = {
        {"tick goes back", TickGoesBack, false},
        {"position goes down in a chord", PositionGoesDownInAChord, false},
        {"broken back link", BrokenBackLink, false},
        // as a beam across the barline, whose partner points back
        {"broken back link, partner points back", BrokenBackLinkPartnerPointsBack, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        measure->DeleteVoice(nullptr, 0);
        TimedObject* a = Add(0, 0, kQuarter, 0);
        TimedObject* b = Add(0, 1024, kQuarter, -3);
        TimedObject* d = Add(0, 2048, kQuarter, 0);
        a->nextInBeam = b;
        b->previousInBeam = a;
        b->nextInBeam = d;
        d->previousInBeam = b;
        switch (c.fault)
        {
        case TickGoesBack:
            d->tick = 512;
            break;
        case PositionGoesDownInAChord:
            // Moves d into the chord of b, where its position -5 lies below -3.
            d->tick = 1024;
            d->staffPosition = -5;
            break;
        case BrokenBackLink:
            d->previous = a;
            // Together with the broken back link this leaves nothing in d that points to b, so b
            // loses its beam link as well.
            d->previousInBeam = nullptr;
            break;
        case BrokenBackLinkPartnerPointsBack:
            d->previous = a;
            break;
        }
        measure->RepairVoiceChain(0);
        EXPECT_EQ(Voice(0), (std::vector<ScoreObject*>{a, b}));
        EXPECT_EQ(b->next, nullptr);
        EXPECT_EQ(b->nextInBeam, c.linkKept ? d : nullptr);
        EXPECT_EQ(a->nextInBeam, b) << "the links before the fault stay";
    }
}

TEST_F(StaffMeasureVoices, RepairMendsBeamLinks)
{
    TimedObject* a = Add(0, 0, kEighth);
    TimedObject* b = Add(0, 512, kEighth);
    TimedObject* c = Add(0, 1024, kEighth);
    a->previousInBeam = a; // points at itself, counts as none
    a->nextInBeam = b;
    b->previousInBeam = a;
    b->nextInBeam = c;
    c->previousInBeam = b;
    // Only the link of a to itself is removed; the proper links between a, b and c stay.
    measure->RepairVoiceChain(0);
    EXPECT_EQ(a->previousInBeam, nullptr);
    EXPECT_EQ(Voice(0), (std::vector<ScoreObject*>{a, b, c}));
    EXPECT_EQ(c->previousInBeam, b);

    // The next chord after b is c, so a link to a is wrong. Repair clears it and also cuts the
    // chain behind b, which takes c out of the voice.
    b->nextInBeam = a; // a forward link that skips the next chord
    measure->RepairVoiceChain(0);
    EXPECT_EQ(b->nextInBeam, nullptr);
    EXPECT_EQ(Voice(0), (std::vector<ScoreObject*>{a, b}));
}

TEST_F(StaffMeasureVoices, ClefAndKeyInForce)
{
    measure->clefKey = 0x0051; // clef 1, key 5
    EXPECT_EQ(measure->ClefAt(700), 1) << "nothing attached";
    AttachSign(ObjectType::Clef, 256, 2);
    AttachSign(ObjectType::Clef, 768, 4);
    AttachSign(ObjectType::KeySignature, 512, 3);
    struct Case
    {
        int tick;
        int clef;
        int key;
    };
    // A sign takes effect just after its own tick: at 256 the clef is still 1, at 257 it is 2.
    // Clef and key are looked up separately, so the key signature at 512 leaves the clef alone.
    // Before the first sign the values from clefKey hold.
    const Case cases[] = {{0, 1, 5},   {256, 1, 5}, {257, 2, 5}, {512, 2, 5},
                          {513, 2, 3}, {768, 2, 3}, {769, 4, 3}, {4000, 4, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(measure->ClefAt(c.tick), c.clef);
        EXPECT_EQ(measure->KeyAt(c.tick), c.key);
    }
}

TEST_F(StaffMeasureVoices, AttachMarksTheDocumentAndCopySettingsKeepsTheSignatures)
{
    const auto before = static_cast<std::uint32_t>(document->pool->changeCount);
    AttachSign(ObjectType::Clef, 0, 2);
    EXPECT_GT(static_cast<std::uint32_t>(document->pool->changeCount), before);
    ASSERT_NE(measure->FirstAttached(), nullptr);
    EXPECT_EQ(measure->FirstAttached()->typeId, ObjectType::Clef);

    measure->clefKey = 0x03A7;
    measure->beats = 6;
    measure->beatShift = 9;
    measure->hideFlags = 5;
    StaffMeasure* next = StaffMeasureAt(document, 1, 2);
    next->clefKey = 0x0200;
    ASSERT_EQ(next->Assign(measure), 1);
    // The low nine bits come from the source, 0x01A7, and the bit 0x0200 that next already had is
    // kept, which gives 0x03A7.
    EXPECT_EQ(next->clefKey, (0x03A7 & 0x01FF) | 0x0200);
    EXPECT_EQ(next->beats, 6);
    // The hide flags and the attached clef stay with the source measure.
    EXPECT_EQ(next->hideFlags, 0);
    EXPECT_EQ(next->attached, nullptr);
    // beatShift was copied too: a beat lasts 1 shifted left by 9, or 512 ticks, and six of them
    // make 3072.
    EXPECT_EQ(next->TimeSignatureTicks(), 6 * 512);
    // A document is no staff measure, so nothing can be taken over and the answer is 0.
    EXPECT_EQ(next->Assign(document), 0);

    // The second argument picks between setting and clearing bits: 0x05 with 0x0A set is 0x0F, and
    // clearing 0x02 leaves 0x0D.
    measure->SetHideFlags(0x0A, 1);
    measure->SetHideFlags(0x02, 0);
    EXPECT_EQ(measure->hideFlags, 0x0D);
    measure->SetShowFlags(0x03, 1);
    EXPECT_EQ(measure->showFlags, 0x03);
}

} // namespace
