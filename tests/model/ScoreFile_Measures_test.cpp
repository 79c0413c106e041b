// Staff measures with notes and rests in several voices and measures are
// saved, verified, loaded and saved again unchanged; a file cut inside
// them stops with the step's number; beam partners the file places
// outside the measure are read as none.
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreSystem.h"
#include "model/ScoreVerify.h"
#include "model/StaffMeasureRecords.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "tests/model/DocumentFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// An unchecked cast: the object must be a note or a rest, as those in the voice lists here are.
TimedObject* Timed(ScoreObject* object) { return static_cast<TimedObject*>(object); }

// The voice's objects in list order.
std::vector<TimedObject*> Voice(const StaffMeasure* measure, int voice)
{
    std::vector<TimedObject*> objects;
    for (ScoreObject* o = measure->FirstInVoice(voice); o; o = o->next)
        objects.push_back(Timed(o));
    return objects;
}

// Sets both directions, since each object's record stores its own partners. Called twice with a
// shared middle object, it makes a beam of three.
void Beam(TimedObject* from, TimedObject* to)
{
    from->nextInBeam = to;
    to->previousInBeam = from;
}

// Builds small documents by hand and carries them through writing, verifying and loading.
// MakeDocument comes first and its result must be stored in document, because AddNote, AddRest and
// FrontSize work on that member. The measure section starts where the front ends, so FrontSize is
// the base for every offset into a written file.
class ScoreMeasuresFixture : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-muse-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/Duet.vl";
    }
    void TearDown() override
    {
        for (LoadedScore& score : loaded)
            if (score.document)
            {
                DestroyDocument(score.document);
                FreeDocumentPool(score.document);
            }
        std::filesystem::remove_all(folder);
        DocumentFixture::TearDown();
    }

    // Sets system but leaves document to the caller. Returns null if the document can't be made,
    // and system then keeps its old value.
    ScoreDocument* MakeDocument(int staves, int measures)
    {
        DocumentSettings settings = SettingsWithStaves(staves);
        settings.measureCount = static_cast<std::uint16_t>(measures);
        ScoreDocument* doc = Make(settings);
        if (!doc)
            return nullptr;
        system = ConstructSystem(AllocSystem(doc), doc, &doc->firstPage);
        for (int s = 1; s <= staves; ++s)
            doc->StaffAt(s)->timbres[0][Staff::kTimbrePort] = kNoMidiPort;
        return doc;
    }

    // Appends to the end of the voice.
    TimedObject* Add(StaffMeasure* measure, int voice, TimedObject* object)
    {
        // VoiceList gives the list's head, so in an empty voice the loop doesn't move and the
        // object goes right after the head. Nothing is sorted by tick: callers add objects in the
        // order they want them stored.
        ScoreObject* at = measure->VoiceList(voice);
        while (at->next)
            at = at->next;
        InsertChainAfter(at, object);
        return object;
    }
    TimedObject* AddNote(StaffMeasure* measure, int voice, int tick, int position)
    {
        // Built in memory from the document's pool, so the note belongs to that document and must
        // not be deleted by itself.
        auto* note = NoteObject::ConstructAt(document->pool->Alloc(sizeof(NoteObject)),
                                             static_cast<std::uint16_t>(tick), true, 9,
                                             static_cast<std::int8_t>(position));
        return Add(measure, voice, note);
    }
    TimedObject* AddRest(StaffMeasure* measure, int voice, int tick)
    {
        auto* rest = Timed(document->CreateObject(ObjectType::Rest));
        rest->tick = static_cast<std::uint16_t>(tick);
        rest->durationCode = 9;
        return Add(measure, voice, rest);
    }

    // Writes the front and the measures to memory, with no file and no check, for comparing bytes
    // or spoiling them.
    std::vector<std::uint8_t> Written(ScoreDocument* doc, ScoreSystem* view)
    {
        ScoreFileWriter out;
        EXPECT_EQ(WriteScoreThroughMeasures(&out, doc, *view), 0);
        return out.bytes;
    }
    // Writes the front once more just to measure it. The result holds as long as nothing stored in
    // the front has changed since.
    std::size_t FrontSize()
    {
        ScoreFileWriter out;
        EXPECT_EQ(WriteScoreFront(&out, document, *system), 0);
        return out.bytes.size();
    }

    // Walks the staff measures of a file written through them, from the
    // end of the front on.
    static int VerifyMeasures(const std::vector<std::uint8_t>& bytes, std::size_t front,
                              int staves, int measures)
    {
        // Without this the unsigned subtraction below would wrap round to a huge length. The -1
        // counts as a failure, since success is 0.
        if (bytes.size() < front)
            return -1;
        ScoreFileReader in(bytes.data() + front, bytes.size() - front);
        return VerifyMeasureSection(&in, staves, measures);
    }

    std::string folder;
    std::string path;
    ScoreDocument* document = nullptr;
    ScoreSystem* system = nullptr;
    LoadedScore loaded[2];
};
} // namespace

TEST_F(ScoreMeasuresFixture, NotesAndRestsSaveVerifyLoadAndSaveAgainUnchanged)
{
    document = MakeDocument(2, 3);
    ASSERT_NE(document, nullptr);
    // Measures count from 1; measure 0 is the template checked further down.
    StaffMeasure* m1 = StaffMeasureAt(document, 1, 1);
    StaffMeasure* m2 = StaffMeasureAt(document, 1, 2);
    StaffMeasure* m3 = StaffMeasureAt(document, 1, 3);
    StaffMeasure* lower = StaffMeasureAt(document, 2, 2);
    ASSERT_TRUE(m1 && m2 && m3 && lower);

    // Measure 1: a chord with an accidental, a beam running through a rest,
    // a plain rest, and a plain rest in voice 1.
    AddNote(m1, 0, 0, 2);
    // Same tick as the note before it, so the two form a chord.
    AddNote(m1, 0, 0, 4)->accidentalCode = 3;
    TimedObject* a = AddNote(m1, 0, 1024, 1);
    TimedObject* inBeam = AddRest(m1, 0, 1536);
    TimedObject* b = AddNote(m1, 0, 2048, 0);
    // Two links make one beam of three, with the rest in the middle holding a partner on both
    // sides.
    Beam(a, inBeam);
    Beam(inBeam, b);
    AddRest(m1, 0, 3072)->dots = 1;
    AddRest(m1, 1, 0);
    // Values set by hand, so that finding them again after loading shows they came through the
    // file.
    m1->clefKey = 0x0123;
    m1->beats = 3;
    m1->beatShift = 2;
    m1->showFlags = 5;
    // A beam from measure 2 into measure 3.
    TimedObject* end = AddNote(m2, 0, 3072, -1);
    // The flags on both sides go with the pointers: the two notes lie in different measures, and
    // the beam has to be joined again after both are read.
    end->beamToNextMeasure = 1;
    TimedObject* start = AddNote(m3, 0, 0, -2);
    start->beamFromPreviousMeasure = 1;
    Beam(end, start);
    // A tuplet rest is written with the notes; a cross-staff note.
    TimedObject* triplet = AddRest(lower, 2, 0);
    triplet->tupletKind = 1;
    triplet->tupletActual = 3;
    triplet->tupletNormal = 2;
    AddNote(lower, 3, 512, 3)->crossStaff = 1;

    ScoreSaveOptions options;
    // Measured before the save and captured by value, so the check knows where the measures begin
    // in the temporary file.
    const std::size_t front = FrontSize();
    options.verify = [front](const std::string& temp)
    {
        std::vector<std::uint8_t> bytes;
        // A file that can't be read gives -1, which refuses the save just as a verifier's number
        // would.
        return ReadWholeFile(temp, 1 << 20, &bytes) ? VerifyMeasures(bytes, front, 2, 3) : -1;
    };
    SetDocumentModified(document);
    // The lambda takes these locals by value; members can't be named in a capture list.
    ScoreDocument* doc = document;
    ScoreSystem* view = system;
    ASSERT_EQ(SaveDocumentWith(
                  doc, path,
                  [doc, view](ScoreFileWriter* out) { return WriteScoreThroughMeasures(out, doc, *view); },
                  options),
              0);
    std::vector<std::uint8_t> first;
    ASSERT_TRUE(ReadWholeFile(path, 1 << 20, &first));
    ASSERT_GT(first.size(), FrontSize());

    int error = 0;
    ASSERT_EQ(LoadScoreThroughMeasures(first.data(), first.size(), &loaded[0], &error), 1) << error;
    ScoreDocument* back = loaded[0].document;
    const StaffMeasure* r1 = StaffMeasureAt(back, 1, 1);
    EXPECT_EQ(r1->clefKey, 0x0123);
    EXPECT_EQ(r1->beats, 3);
    EXPECT_EQ(r1->showFlags, 5);
    // Measure 0 was never given a clef here, so its 0x0123 must have been taken over from measure
    // 1 during the load.
    EXPECT_EQ(StaffMeasureAt(back, 1, 0)->clefKey, 0x0123) << "the template follows measure 1";

    const std::vector<TimedObject*> voice0 = Voice(r1, 0);
    // Four notes and two rests. Notes and rests are stored in separate runs, so the order checked
    // below shows that the load merges them by tick: the rest at 1536 comes back between the notes
    // at 1024 and 2048.
    ASSERT_EQ(voice0.size(), 6u);
    const std::uint32_t types[] = {ObjectType::Note, ObjectType::Note, ObjectType::Note,
                                   ObjectType::Rest, ObjectType::Note, ObjectType::Rest};
    const int ticks[] = {0, 0, 1024, 1536, 2048, 3072};
    for (std::size_t i = 0; i < voice0.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(voice0[i]->typeId, types[i]);
        EXPECT_EQ(voice0[i]->tick, ticks[i]);
    }
    EXPECT_EQ(voice0[1]->accidentalCode, 3);
    // The beam is followed in both directions through the rest, although its record is stored
    // apart from those of the notes.
    EXPECT_EQ(voice0[2]->nextInBeam, voice0[3]);
    EXPECT_EQ(voice0[3]->previousInBeam, voice0[2]);
    EXPECT_EQ(voice0[3]->nextInBeam, voice0[4]);
    EXPECT_EQ(voice0[4]->previousInBeam, voice0[3]);
    EXPECT_EQ(voice0[5]->dots, 1);
    EXPECT_EQ(Voice(r1, 1).size(), 1u);

    const std::vector<TimedObject*> tail = Voice(StaffMeasureAt(back, 1, 2), 0);
    const std::vector<TimedObject*> head = Voice(StaffMeasureAt(back, 1, 3), 0);
    ASSERT_EQ(tail.size(), 1u);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(tail[0]->nextInBeam, head[0]) << "the beam is joined across the bar line";
    EXPECT_EQ(head[0]->previousInBeam, tail[0]);

    const std::vector<TimedObject*> tuplet = Voice(StaffMeasureAt(back, 2, 2), 2);
    ASSERT_EQ(tuplet.size(), 1u);
    EXPECT_EQ(tuplet[0]->typeId, ObjectType::Rest);
    EXPECT_EQ(tuplet[0]->tupletActual, 3);
    // at throws if the voice came back empty, where [] would read past the end.
    EXPECT_EQ(Voice(StaffMeasureAt(back, 2, 2), 3).at(0)->crossStaff, 1);

    // Equal bytes also cover the fields that aren't checked one by one above.
    EXPECT_EQ(Written(back, loaded[0].viewSystem), first);
}

TEST_F(ScoreMeasuresFixture, AFileCutOrSpoiledInsideTheMeasuresStopsWithTheStepsNumber)
{
    document = MakeDocument(1, 1);
    ASSERT_NE(document, nullptr);
    StaffMeasure* m = StaffMeasureAt(document, 1, 1);
    // An accidental adds a two-byte word after the note's record. Without one there is no such
    // word, and the accidental step couldn't be cut.
    AddNote(m, 0, 0, 2)->accidentalCode = 1;
    AddRest(m, 0, 2048);
    const std::vector<std::uint8_t> good = Written(document, system);
    // The offsets follow the stored order: a 4-byte tag, the cell record, a 2-byte attached count,
    // then for voice 0 a 2-byte note count, the note and its accidental word, a 2-byte rest count
    // and the rest.
    const std::size_t tag = FrontSize();
    const std::size_t cell = tag + 4;
    const std::size_t attached = cell + kCellRecordSize;
    const std::size_t voice = attached + 2;
    const std::size_t note = voice + 2;
    const std::size_t word = note + kNoteRecordSize;
    const std::size_t rests = word + 2;
    const std::size_t rest = rests + 2;
    ASSERT_EQ(VerifyMeasures(good, tag, 1, 1), 0);
    // Pins the layout the cuts depend on. The last 3 * 4 bytes are the other three voices, each
    // empty and holding just its two counts of 2 bytes.
    ASSERT_EQ(good.size(), rest + kRestRecordSize + 3 * 4);

    std::vector<std::uint8_t> wrongTag = good;
    wrongTag[tag + 3] = 'X';
    std::vector<std::uint8_t> negative = good;
    // 0xFFFF read as a signed 16-bit count is -1. The loader reports it as BadCount, while the
    // verifier uses its voice count number.
    negative[voice] = 0xFF;
    negative[voice + 1] = 0xFF;
    auto cut = [&good](std::size_t size) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(size));
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int loadError;
        int verifyError;
    };
    using namespace ScoreMeasureError;
    // Each cut ends inside the step it names, or right before it as for the rest count, so the
    // steps ahead of it still succeed. The last row drops one byte of the final voice's rest
    // count, which shows that later voices report the same numbers as the first.
    const Case cases[] = {
        {"no tag", cut(tag + 2), ReadTag, VerifyReadTag},
        {"wrong tag", wrongTag, WrongTag, VerifyWrongTag},
        {"cell", cut(cell + 5), ReadCell, VerifyCell},
        {"attached count", cut(attached + 1), ReadAttachedCount, VerifyAttachedCount},
        {"voice count", cut(voice + 1), ReadVoiceCount, VerifyVoiceCount},
        {"negative voice count", negative, BadCount, VerifyVoiceCount},
        {"note record", cut(note + 27), ReadNote, VerifyNote},
        {"accidental word", cut(word + 1), ReadAccidental, VerifyAccidental},
        {"rest count", cut(rests), ReadRestCount, VerifyRestCount},
        {"rest record", cut(rest + 9), ReadRest, VerifyRest},
        {"later voice", cut(good.size() - 1), ReadRestCount, VerifyRestCount},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadedScore score;
        int error = 0;
        // The detail is global and a tag failure is expected to leave it at 0, so the number from
        // the case before must be cleared.
        gFileErrorDetail = 0;
        EXPECT_EQ(LoadScoreThroughMeasures(c.bytes.data(), c.bytes.size(), &score, &error), 0);
        // Inside a staff measure record the load reports 2662; the
        // record's own number goes to the error report.
        const bool tagStep = c.loadError == ReadTag || c.loadError == WrongTag;
        EXPECT_EQ(error, tagStep ? c.loadError : StaffMeasureRecord);
        EXPECT_EQ(gFileErrorDetail, tagStep ? 0 : c.loadError);
        EXPECT_EQ(score.document, nullptr);
        EXPECT_EQ(VerifyMeasures(c.bytes, tag, 1, 1), c.verifyError);
    }
}

TEST_F(ScoreMeasuresFixture, BeamPartnersOutsideTheMeasureAreReadAsNone)
{
    document = MakeDocument(1, 1);
    ASSERT_NE(document, nullptr);
    StaffMeasure* m = StaffMeasureAt(document, 1, 1);
    TimedObject* a = AddNote(m, 0, 0, 2);
    TimedObject* b = AddNote(m, 0, 1024, 3);
    Beam(a, b);
    const std::vector<std::uint8_t> good = Written(document, system);
    // The first note follows the 4-byte tag, the cell record and the two 2-byte counts for
    // attached objects and notes. These notes have no accidental, so the second record starts
    // right after the first.
    const std::size_t first = FrontSize() + 4 + kCellRecordSize + 2 + 2;
    const std::size_t second = first + kNoteRecordSize;
    // Offsets of the two partner fields inside a note record, each 2 bytes with the low byte
    // first.
    const std::size_t next = 26;
    const std::size_t previous = 24;

    struct Case
    {
        const char* name;
        std::size_t at;
        std::uint16_t index;
    };
    // Partners are stored as positions in the voice counting from 1. With two notes, 3 is just
    // past the end and 1 in the first note's own record names itself.
    const Case cases[] = {
        {"past the voice's count", first + next, 3},
        {"far past it", first + next, 0xFFFF},
        {"itself", first + next, 1},
        {"previous past the count", second + previous, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        bytes[c.at] = static_cast<std::uint8_t>(c.index);
        bytes[c.at + 1] = static_cast<std::uint8_t>(c.index >> 8);
        LoadedScore score;
        int error = 0;
        ASSERT_EQ(LoadScoreThroughMeasures(bytes.data(), bytes.size(), &score, &error), 1) << error;
        const std::vector<TimedObject*> voice = Voice(StaffMeasureAt(score.document, 1, 1), 0);
        ASSERT_EQ(voice.size(), 2u);
        // The two directions are read independently: a bad next in the first note clears that
        // pointer alone, and the second note still names the first as its previous partner. The
        // last row is the mirror of this.
        const bool spoiledFirst = c.at == first + next;
        EXPECT_EQ(voice[0]->nextInBeam, spoiledFirst ? nullptr : voice[1]);
        EXPECT_EQ(voice[1]->previousInBeam, spoiledFirst ? voice[0] : nullptr);
        EXPECT_EQ(voice[0]->previousInBeam, nullptr);
        EXPECT_EQ(voice[1]->nextInBeam, nullptr);
        // This score is a local that TearDown doesn't know of, so each round releases its own
        // document and pool.
        DestroyDocument(score.document);
        FreeDocumentPool(score.document);
    }
}

namespace
{
// Chords a file holds off the entry grid come onto it as the staff measure
// is read, notes and rests alike; chords on it stay. Written again, the
// document gives a file that reads back as it is.
TEST_F(ScoreMeasuresFixture, ChordsStoredOffTheEntryGridAreAlignedAsTheyAreRead)
{
    document = MakeDocument(1, 1);
    ASSERT_NE(document, nullptr);
    StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
    ASSERT_NE(cell, nullptr);
    struct Case
    {
        const char* name;
        int voice;
        // The three lists run side by side: entry i has its tick as stored, whether it is a rest,
        // and its tick after loading.
        std::vector<int> stored;
        std::vector<bool> rests;
        std::vector<int> read;
    };
    // Both notes at 1000 move to 1024 together, so the chord isn't split, and the rest at 960
    // stays since it is already on the grid. The rest at 2000 moves to 2016, which shows that
    // rests are aligned as well.
    const Case cases[] = {
        {"a chord 24 ticks before the grid", 0, {0, 1000, 2048}, {false, false, false}, {0, 1024, 2048}},
        {"a chord of two notes, and a rest on the grid", 1, {960, 1000, 1000}, {true, false, false}, {960, 1024, 1024}},
        {"a rest off the grid after a note", 2, {0, 2000}, {false, true}, {0, 2016}},
        {"a voice on the grid", 3, {0, 512, 1536}, {false, true, false}, {0, 512, 1536}},
    };
    // Each case has a voice of its own, so one measure and one file carry all four. Notes take
    // their index as position, which keeps the two in the chord apart.
    for (const Case& c : cases)
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            if (c.rests[i])
                AddRest(cell, c.voice, c.stored[i]);
            else
                AddNote(cell, c.voice, c.stored[i], static_cast<int>(i));

    // Writing keeps the ticks as they stand, so this file really holds the chords off the grid.
    const std::vector<std::uint8_t> stored = Written(document, system);
    int error = 0;
    ASSERT_EQ(LoadScoreThroughMeasures(stored.data(), stored.size(), &loaded[0], &error), 1) << error;
    const StaffMeasure* read = StaffMeasureAt(loaded[0].document, 1, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<TimedObject*> voice = Voice(read, c.voice);
        ASSERT_EQ(voice.size(), c.read.size());
        for (std::size_t i = 0; i < voice.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(voice[i]->typeId, c.rests[i] ? ObjectType::Rest : ObjectType::Note);
            EXPECT_EQ(voice[i]->tick, c.read[i]);
        }
    }

    const std::vector<std::uint8_t> aligned = Written(loaded[0].document, loaded[0].viewSystem);
    // Had the bytes been equal, the first file would have had nothing to align and the test would
    // show nothing.
    EXPECT_NE(aligned, stored);
    ASSERT_EQ(LoadScoreThroughMeasures(aligned.data(), aligned.size(), &loaded[1], &error), 1) << error;
    // Loading the aligned file moves nothing more: a second pass gives the same bytes, so repeated
    // opening and saving doesn't make notes drift.
    EXPECT_EQ(Written(loaded[1].document, loaded[1].viewSystem), aligned);
}
} // namespace
