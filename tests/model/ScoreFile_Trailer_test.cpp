// The sections after the pages: written from a document, verified, read
// into another and written again unchanged; every cut of the file and
// every failed write gives its number, the end of the file after any
// complete section is accepted, and hostile values (paths, counts) are
// refused or made harmless.
#include "model/AnchoredPosition.h"
#include "model/FileIO.h"
#include "model/ObjectList.h"
#include "model/RecordBytes.h"
#include "model/ScoreFileStyles.h"
#include "model/ScoreFileTrailer.h"
#include "model/ScoreFileTrailerIds.h"
#include "model/ScoreFileTrailerSettings.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "render/Fonts.h"
#include "tests/model/DocumentFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds the expected or hostile section bytes by hand, apart from the writer under test. The
// methods append to data and return the same object, so a file is spelled as one chain in the
// order its bytes are stored.
struct Bytes
{
    std::vector<std::uint8_t> data;

    Bytes& Tag(const char* tag)
    {
        // strlen leaves the terminating zero out, so a four-letter tag adds exactly four bytes.
        data.insert(data.end(), tag, tag + std::strlen(tag));
        return *this;
    }
    Bytes& U8(std::uint8_t value)
    {
        data.push_back(value);
        return *this;
    }
    Bytes& U16(std::uint16_t value)
    {
        // Low byte first: 0xAC05 is stored as 05 AC. U32 follows the same order by writing its low
        // half before its high half.
        data.push_back(static_cast<std::uint8_t>(value));
        data.push_back(static_cast<std::uint8_t>(value >> 8));
        return *this;
    }
    Bytes& I16(std::int16_t value) { return U16(static_cast<std::uint16_t>(value)); }
    Bytes& U32(std::uint32_t value)
    {
        U16(static_cast<std::uint16_t>(value));
        return U16(static_cast<std::uint16_t>(value >> 16));
    }
    // Takes the length from the caller instead of looking for a terminator, so a text can hold
    // zero bytes, as the view locations do, or include its own terminating zero, as the chord
    // names do.
    Bytes& Text(const char* text, std::size_t length)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
        data.insert(data.end(), bytes, bytes + length);
        return *this;
    }
    // "FONT" with no entries, the start every later section needs.
    Bytes& EmptyFont() { return Tag("FONT").I16(0); }
    // The id counter is present only when there are records: a count of 0 takes 4 bytes in all,
    // while a count of 2 takes 8 before the first record. The counter argument is ignored for a
    // count of 0.
    Bytes& Uids(std::uint32_t count, std::uint32_t counter)
    {
        U32(count);
        return count ? U32(counter) : *this;
    }
    // One record is 22 bytes: 4 zero bytes, 2 for the measure, 6 for the anchor, 2 for the tick,
    // five single bytes, one zero byte and 2 for the id. The UIDS offsets in kFields depend on
    // this size.
    Bytes& UidsRecord(std::uint8_t kind, std::uint8_t staff, std::uint16_t measure, std::uint8_t voice,
                      std::int16_t tick, std::int8_t position, const std::uint16_t anchor[3],
                      std::uint16_t id)
    {
        U32(0).U16(measure).U16(anchor[0]).U16(anchor[1]).U16(anchor[2]).I16(tick);
        U8(kind).U8(ObjectType::Slur).U8(staff).U8(voice).U8(static_cast<std::uint8_t>(position));
        return U8(0).U16(id);
    }
};

// A slur as the id reader sees it: a type, an anchored position and an id.
class AnchoredSlur final : public ScoreObject
{
  public:
    explicit AnchoredSlur(AnchoredPosition at) : ScoreObject(ObjectType::Slur), position(at) {}
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return &position; }
    // Keeps the id the reader hands over, so a test can tell which slur a record was matched to. A
    // uid still at 0 means that no record reached this slur.
    void SetUid(std::uint16_t id) override { uid = id; }

    // Held by value, so the pointer given out by Anchor and the one passed to AddUidsRecord stay
    // good as long as the slur itself.
    AnchoredPosition position;
    std::uint16_t uid = 0;
};

// Builds small scores and puts notes, rests and slurs straight into their lists. The slur records,
// the style slot marks and the two program settings live outside the document, so the fixture has
// to reset them around each test.
class ScoreFileTrailer : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        // Style slot marks and slur records belong to the program, not to a document. Any left by
        // an earlier test would add entries and shift the byte offsets these tests count on.
        ClearStyleSlotMarks();
        ClearUidsRecords();
        // Tests write to these program-wide settings, and loading an old file can change a
        // velocity too, so both are copied here and put back in TearDown.
        std::memcpy(savedVelocities_, gVelocitySettings, sizeof savedVelocities_);
        std::memcpy(savedChordSet_, gChordSymFilename, sizeof savedChordSet_);
    }
    void TearDown() override
    {
        // The records were made from pointers to slurs and notes of the test's documents, so the
        // list is emptied before the base class does its own teardown.
        ClearStyleSlotMarks();
        ClearUidsRecords();
        std::memcpy(gVelocitySettings, savedVelocities_, sizeof savedVelocities_);
        std::memcpy(gChordSymFilename, savedChordSet_, sizeof savedChordSet_);
        DocumentFixture::TearDown();
    }

    ScoreDocument* MakeScore()
    {
        // Two staves and three measures are enough for the places the tests use, the furthest
        // being staff 2, measure 3.
        DocumentSettings settings = SettingsWithStaves(2);
        settings.measureCount = 3;
        return Make(settings);
    }

    static NoteObject* AddNote(ScoreDocument* document, int staff, int measure, int voice,
                               std::uint16_t tick, std::int8_t position)
    {
        StaffMeasure* staffMeasure = StaffMeasureAt(document, staff, measure);
        ObjectList* list = staffMeasure ? staffMeasure->VoiceList(voice) : nullptr;
        // The note takes its memory from the document's pool and is constructed before the list is
        // checked. When the staff, measure or voice is missing, the caller gets null and the note
        // is linked nowhere.
        NoteObject* note = NoteObject::ConstructAt(
            document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(NoteObject))), tick, true,
            10, position);
        if (!list || !note)
            return nullptr;
        AppendToList(list, note);
        return note;
    }

    static RestObject* AddRest(ScoreDocument* document, int staff, int measure, int voice,
                               std::uint16_t tick)
    {
        StaffMeasure* staffMeasure = StaffMeasureAt(document, staff, measure);
        ObjectList* list = staffMeasure ? staffMeasure->VoiceList(voice) : nullptr;
        RestObject* rest = RestObject::ConstructForFactory(
            document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(RestObject))));
        if (!list || !rest)
            return nullptr;
        // The factory constructor takes no tick, so it is set here, before the rest is linked. The
        // id reader finds a rest's slurs through this tick.
        rest->tick = tick;
        AppendToList(list, rest);
        return rest;
    }

    static AnchoredSlur* AddSlur(ScoreDocument* document, ObjectList* list, AnchoredPosition at)
    {
        // The slur is returned even when list is null, and is then linked nowhere, so a non-null
        // result does not prove that the reader can find it.
        auto* slur = document->NewObject<AnchoredSlur>(at);
        if (slur && list)
            AppendToList(list, slur);
        return slur;
    }

    static ObjectList* AttachedOf(ScoreDocument* document, TimedObject* timed)
    {
        // The attached list is made on first use and reused after that, which lets two slurs hang
        // on the same note, as the id matching test needs.
        if (!timed->attached)
            timed->attached = NewObjectList(document, timed);
        return timed->attached;
    }

    static void AppendToList(ObjectList* list, ScoreObject* object)
    {
        // The list head is itself a ScoreObject, so the walk starts there and an empty list needs
        // no special case: the first object gets the head as its previous. Objects stay in the
        // order they were added, which the decoys in the id matching test rely on.
        ScoreObject* last = list;
        while (last->next)
            last = last->next;
        last->next = object;
        object->previous = last;
    }

    // A document with every trailing section filled: one style in each
    // style section, a chord file, one slur record, a view location and
    // its own velocities.
    ScoreDocument* FilledScore()
    {
        ScoreDocument* document = MakeScore();
        if (!document)
            return nullptr;
        win::LOGFONTA bold;
        std::strcpy(bold.lfFaceName, "Arial");
        bold.lfHeight = -16;
        bold.lfWeight = 700;
        // The style keeps a font reference and not the LOGFONTA, so the local structure may go out
        // of scope after this call.
        document->textStyles[3].fontReference = FontRefOfLogFont(&bold, 0, 0);
        std::strcpy(document->textStyles[3].name, "Tempo");
        win::LOGFONTA italic;
        std::strcpy(italic.lfFaceName, "Times New Roman");
        italic.lfHeight = -20;
        italic.lfWeight = 400;
        italic.lfItalic = 1;
        document->textStyles[30].fontReference = FontRefOfLogFont(&italic, 0, 0);
        std::strcpy(document->textStyles[30].name, "Chorus");
        // Filling a style is not enough for this setup: the slots are marked as used as well. The
        // two marks give the one FONT entry and the one QFEX entry that the offsets in kFields
        // assume.
        MarkStyleSlotUsed(3);
        MarkStyleSlotUsed(30);
        std::strcpy(document->chordFileName, "jazz.chd");
        // Distinct values from 100 upwards, so an entry that landed at the wrong index would show
        // up. Entry 0 is 100, which a later test uses to tell the document's velocities from the
        // program's.
        for (int i = 0; i < ScoreDocument::kVelocitySettings; ++i)
            document->velocityOffsets[i] = static_cast<std::uint8_t>(100 + i);
        const std::uint8_t location[8] = {2, 0, 1, 2, 3, 7, 0, 0};
        std::memcpy(document->savedViewLocation, location, sizeof location);
        // This is the value the UIDS section stores as its id counter. It matches the single slur
        // id, 1, that AddFilledRecord uses.
        document->nextObjectId = 1;
        return document;
    }

    struct FilledSlur
    {
        NoteObject* note = nullptr;
        AnchoredSlur* slur = nullptr;
    };

    // The slur of FilledScore: on a note of staff 1, measure 2, voice 1.
    FilledSlur AddFilledSlur(ScoreDocument* document, std::uint16_t id)
    {
        FilledSlur made;
        // Tick 1024 and position 3 end up in the record next to staff, measure and voice, and
        // together they are how the reader finds this note again.
        made.note = AddNote(document, 1, 2, 1, 1024, 3);
        // The last three anchor values, 1024, 5 and -7, are the ones the record carries. The
        // negative value checks that the sign survives the 16-bit field.
        made.slur = made.note ? AddSlur(document, AttachedOf(document, made.note),
                                        AnchoredPosition{0, 1024, 5, -7})
                              : nullptr;
        if (made.slur)
            made.slur->uid = id;
        return made;
    }

    // The record the slur writer adds for it.
    static const UidsRecord* AddRecord(const FilledSlur& made)
    {
        // The id is taken from the slur at the moment of the call, so a slur that was loaded from
        // a file is recorded under its new id.
        return made.slur ? AddUidsRecord(made.slur, 1, 2, 1, made.note, &made.slur->position,
                                         made.slur->uid)
                         : nullptr;
    }

    const UidsRecord* AddFilledRecord(ScoreDocument* document)
    {
        return AddRecord(AddFilledSlur(document, 1));
    }

    std::vector<std::uint8_t> Written(ScoreDocument* document)
    {
        ScoreFileWriter out;
        // A failed write is reported without stopping the test, and the bytes written so far are
        // still returned, so callers compare the size or content themselves.
        EXPECT_EQ(WriteTrailingSections(&out, document), 0);
        return out.bytes;
    }

  private:
    std::uint8_t savedVelocities_[kVelocitySettingCount] = {};
    char savedChordSet_[kChordSetNameSize] = {};
};

// Where each field of FilledScore's sections ends, with the number a
// failed write, a read and a verification give when the field is cut.
// A read of 0 is a cut the reader ends on quietly; a verification of 0
// is the end of the file where an optional section may start.
struct Field
{
    const char* name;
    // Offset just past the field. A cut or write limit belongs to the first field whose end is
    // greater than it: 4 bytes hold the whole FONT tag and so fail in the FONT count.
    std::size_t end;
    int write;
    int read;
    int verify;
};
// The ends add up from what FilledScore holds: 4 + 2 + 2 + 72 = 80 for FONT, the same again to 160
// for QFEX, then 4 + 2 + 9 to 175 for UCHD, where 9 is "jazz.chd" with its zero. Changing the
// name, the number of styles or the number of slurs moves all later ends, which must then be
// changed here.
constexpr Field kFields[] = {
    {"FONT tag", 4, StyleFileError::WriteFontTag, TrailerFileError::ReadTagAfterPages,
     StyleFileError::VerifyFontTag},
    {"FONT count", 6, StyleFileError::WriteFontCount, StyleFileError::ReadFontCount,
     StyleFileError::VerifyFontCount},
    {"FONT slot", 8, StyleFileError::WriteFontSlot, 0, StyleFileError::VerifyFontSlot},
    {"FONT record", 80, StyleFileError::WriteFontRecord, 0, StyleFileError::VerifyFontRecord},
    {"QFEX tag", 84, StyleFileError::WriteQfexTag, 0, StyleFileError::VerifyTagAfterFont},
    {"QFEX count", 86, StyleFileError::WriteQfexCount, StyleFileError::ReadQfexCount,
     StyleFileError::VerifyQfexCount},
    {"QFEX slot", 88, StyleFileError::WriteQfexSlot, 0, StyleFileError::VerifyQfexSlot},
    {"QFEX record", 160, StyleFileError::WriteQfexRecord, 0, StyleFileError::VerifyQfexRecord},
    {"UCHD tag", 164, TrailerFileError::WriteUchdTag, 0, TrailerFileError::VerifyTagAfterStyles},
    {"UCHD length", 166, TrailerFileError::WriteUchdLength, TrailerFileError::ReadUchdLength,
     TrailerFileError::VerifyUchdLength},
    {"UCHD name", 175, TrailerFileError::WriteUchdName, TrailerFileError::ReadUchdName,
     TrailerFileError::VerifyUchdName},
    {"UIDS tag", 179, UidsFileError::WriteTag, 0, TrailerFileError::VerifyTagAfterUchd},
    {"UIDS count", 183, UidsFileError::WriteCount, UidsFileError::ReadCount,
     UidsFileError::VerifyCount},
    {"UIDS id counter", 187, UidsFileError::WriteIdCounter, UidsFileError::ReadIdCounter,
     UidsFileError::VerifyIdCounter},
    {"UIDS record", 209, UidsFileError::WriteRecord, UidsFileError::ReadRecord,
     UidsFileError::VerifyRecord},
    {"VLOC tag", 213, TrailerFileError::WriteVlocTag, 0, TrailerFileError::VerifyTagAfterUids},
    {"VLOC bytes", 221, TrailerFileError::WriteVlocBytes, TrailerFileError::ReadVloc,
     TrailerFileError::VerifyVloc},
    {"DYNA tag", 225, TrailerFileError::WriteDynaTag, 0, TrailerFileError::VerifyTagAfterVloc},
    {"DYNA count", 229, TrailerFileError::WriteDynaCount, TrailerFileError::ReadDynaCount,
     TrailerFileError::VerifyDynaCount},
};
// The velocity entries are left out of the table because their write numbers are computed from the
// entry index, while reading and verifying use one number for all of them.
constexpr std::size_t kDynaEntriesStart = 229;
// Two bytes for each of the 11 entries: 229 + 22 = 251.
constexpr std::size_t kFilledSize = kDynaEntriesStart + 2 * kVelocityEntryCount;

// The start of a field: 0 for the first.
std::size_t FieldStart(std::size_t index)
{
    return index == 0 ? 0 : kFields[index - 1].end;
}

TEST_F(ScoreFileTrailer, FilledSectionsVerifyReadBackAndWriteTheSameBytes)
{
    ScoreDocument* document = FilledScore();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(AddFilledRecord(document), nullptr);
    const std::vector<std::uint8_t> first = Written(document);
    ASSERT_EQ(first.size(), kFilledSize);

    ScoreFileReader check(first.data(), first.size());
    EXPECT_EQ(VerifyTrailingSections(&check), 0);
    // A result of 0 alone would also come from a verifier that stopped early, so the position is
    // checked too.
    EXPECT_TRUE(check.AtEnd());

    ScoreDocument* copy = MakeScore();
    ASSERT_NE(copy, nullptr);
    // The slur section gives ids to slurs that already exist and creates none. The copy therefore
    // needs its own slur at the same place with the same anchor, here with id 0 so that the id it
    // gets can be seen.
    const FilledSlur copied = AddFilledSlur(copy, 0);
    ASSERT_NE(copied.slur, nullptr);
    ScoreFileReader in(first.data(), first.size());
    ASSERT_EQ(ReadTrailingSections(&in, copy, kCurrentFileVersion), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_STREQ(copy->textStyles[3].name, "Tempo");
    EXPECT_STREQ(copy->textStyles[30].name, "Chorus");
    const win::LOGFONTA* tempo = FontVariantLogFont(copy->textStyles[3].fontReference);
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->lfHeight, -16);
    // The style was made with weight 700, yet 800 is expected: the test pins the weight the font
    // lookup reports, not the one given to it.
    EXPECT_EQ(tempo->lfWeight, 800);
    EXPECT_STREQ(copy->chordFileName, "jazz.chd");
    EXPECT_EQ(0, std::memcmp(copy->velocityOffsets, document->velocityOffsets,
                             sizeof copy->velocityOffsets));
    EXPECT_EQ(0, std::memcmp(copy->savedViewLocation, document->savedViewLocation,
                             sizeof copy->savedViewLocation));
    EXPECT_EQ(copied.slur->uid, 1);
    // The saved id 1 was the only one, so it was renumbered to 1 and the document's counter stands
    // at 1 again. The second file can match the first only because of this.
    EXPECT_EQ(copy->nextObjectId, 1u);

    // Saving the copy: its slur writer adds the slur's record again.
    ClearUidsRecords();
    // The list was emptied first because it still held the first document's record, and two
    // records would make the file 22 bytes longer. The record now made uses the id that loading
    // gave to the copy's slur.
    ASSERT_NE(AddRecord(copied), nullptr);
    EXPECT_EQ(Written(copy), first);
}

TEST_F(ScoreFileTrailer, SlurRecordIsWrittenFieldByField)
{
    ScoreDocument* document = FilledScore();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(AddFilledRecord(document), nullptr);
    RestObject* rest = AddRest(document, 2, 3, 0, 2048);
    ASSERT_NE(rest, nullptr);
    AnchoredSlur* onRest = AddSlur(document, AttachedOf(document, rest), {0, 2048, -1, 0});
    ASSERT_NE(AddUidsRecord(onRest, 2, 3, 0, rest, &onRest->position, 300), nullptr);
    // A record without an object to hang on is refused and leaves the count at 2. This differs
    // from a full list, where the refused record is still counted.
    EXPECT_EQ(AddUidsRecord(onRest, 2, 3, 0, nullptr, &onRest->position, 300), nullptr);
    EXPECT_EQ(UidsRecordCount(), 2u);

    const std::vector<std::uint8_t> bytes = Written(document);
    // 175 is the end of the chord name in kFields, where the UIDS tag starts.
    const std::uint8_t* uids = bytes.data() + 175;
    ASSERT_EQ(std::string(uids, uids + 4), "UIDS");
    // Negative anchor values are stored as 16-bit two's complement, so -7 is written as 65529.
    const std::uint16_t noteAnchor[3] = {1024, 5, static_cast<std::uint16_t>(-7)};
    const std::uint16_t restAnchor[3] = {2048, static_cast<std::uint16_t>(-1), 0};
    Bytes expected;
    expected.Tag("UIDS").Uids(2, 1);
    // The rest's record comes first although it was added second. Its kind is 45, while the record
    // for a slur on a note has kind 56. The counter before them is 1, the document's nextObjectId,
    // even though this record has id 300.
    expected.UidsRecord(45, 2, 3, 0, 2048, 0, restAnchor, 300);
    expected.UidsRecord(56, 1, 2, 1, 1024, 3, noteAnchor, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(uids, uids + expected.data.size()), expected.data);
}

TEST_F(ScoreFileTrailer, EachFailedWriteGivesItsNumber)
{
    ScoreDocument* document = FilledScore();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(AddFilledRecord(document), nullptr);
    std::size_t field = 0;
    // The writer is given room for one byte more in each round, from 0 to 250. At 251 everything
    // fits, so that limit is left out.
    for (std::size_t limit = 0; limit < kFilledSize; ++limit)
    {
        SCOPED_TRACE(limit);
        ScoreFileWriter out;
        out.limit = limit;
        const int result = WriteTrailingSections(&out, document);
        if (limit >= kDynaEntriesStart)
        {
            // Both bytes of an entry share its number: limits 229 and 230 stop in entry 0, 231 and
            // 232 in entry 1, and 250 in entry 10, the last.
            const int entry = static_cast<int>((limit - kDynaEntriesStart) / 2);
            EXPECT_EQ(result, TrailerFileError::WriteDynaFirstEntry + entry);
            continue;
        }
        // The limit only grows, so field carries on from the last round and never has to go back.
        while (limit >= kFields[field].end)
            ++field;
        EXPECT_EQ(result, kFields[field].write) << kFields[field].name;
    }
}

TEST_F(ScoreFileTrailer, EveryCutOfTheFileIsReadAndVerifiedWithItsNumber)
{
    ScoreDocument* document = FilledScore();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(AddFilledRecord(document), nullptr);
    const std::vector<std::uint8_t> bytes = Written(document);
    ASSERT_EQ(bytes.size(), kFilledSize);
    std::size_t field = 0;
    for (std::size_t cut = 0; cut < kFilledSize; ++cut)
    {
        SCOPED_TRACE(cut);
        // These two hold for cuts from 229 on, where the count promises 11 entries and fewer are
        // there. Earlier cuts take their numbers from the table.
        int read = TrailerFileError::ReadDynaEntry;
        int verify = TrailerFileError::VerifyDynaEntries;
        if (cut < kDynaEntriesStart)
        {
            while (cut >= kFields[field].end)
                ++field;
            read = kFields[field].read;
            verify = kFields[field].verify;
            // Where an optional section may start, nothing left is not a
            // fault; the tag after the pages is required (2933 at cut 0).
            if (cut == FieldStart(field) && (cut == 209 || cut == 221))
                verify = 0;
        }
        // A new document for each cut keeps what a partly read file left behind from reaching the
        // next round. It is closed at the end of the round, since there are 251 of them.
        ScoreDocument* copy = MakeScore();
        ASSERT_NE(copy, nullptr);
        ScoreFileReader in(bytes.data(), cut);
        EXPECT_EQ(ReadTrailingSections(&in, copy, kCurrentFileVersion), read);
        ScoreFileReader check(bytes.data(), cut);
        EXPECT_EQ(VerifyTrailingSections(&check), verify);
        Close(copy);
    }
}

TEST_F(ScoreFileTrailer, EndOfFileAfterEachOptionalSectionIsAccepted)
{
    ScoreDocument* document = FilledScore();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> bytes = Written(document);
    // Without slur records "UIDS" is its tag and a zero count.
    const std::size_t afterUids = 160 + 4 + 2 + 9 + 4 + 4;
    // The tag and the 8 location bytes.
    const std::size_t afterVloc = afterUids + 12;
    ASSERT_EQ(bytes.size(), afterVloc + 4 + 4 + 22);
    for (std::size_t end : {afterUids, afterVloc, bytes.size()})
    {
        SCOPED_TRACE(end);
        ScoreFileReader check(bytes.data(), end);
        EXPECT_EQ(VerifyTrailingSections(&check), 0);
        ScoreDocument* copy = MakeScore();
        ASSERT_NE(copy, nullptr);
        ScoreFileReader in(bytes.data(), end);
        EXPECT_EQ(ReadTrailingSections(&in, copy, kCurrentFileVersion), 0);
        EXPECT_STREQ(copy->chordFileName, "jazz.chd");
        const bool withDyna = end == bytes.size();
        // Without a DYNA section the document ends up with the program's velocity settings; with
        // it, entry 0 is the 100 set by FilledScore.
        EXPECT_EQ(copy->velocityOffsets[0], withDyna ? 100 : gVelocitySettings[0]);
        Close(copy);
    }
}

TEST_F(ScoreFileTrailer, VerifierAcceptsTheFinalSectionItKnows)
{
    ScoreDocument* document = FilledScore();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> bytes = Written(document);
    struct Case
    {
        const char* tail;
        std::size_t length;
        int verify;
    };
    // After its tag this section needs six bytes: ten in all pass, nine are one short, and two
    // letters are not even a whole tag. The length is passed along because the tail is not plain
    // text.
    const Case cases[] = {
        {"WKFO\1\2\3\4\5\6", 10, 0},
        {"WKFO\1\2\3\4\5", 9, TrailerFileError::VerifyWkfo},
        {"WK", 2, TrailerFileError::VerifyTagAfterDyna},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        Bytes file;
        file.data = bytes;
        file.Text(c.tail, c.length);
        ScoreFileReader check(file.data.data(), file.data.size());
        EXPECT_EQ(VerifyTrailingSections(&check), c.verify);
    }
}

TEST_F(ScoreFileTrailer, VerifierRefusesSectionsOutOfOrder)
{
    struct Case
    {
        const char* label;
        Bytes file;
        int verify;
    };
    // Each chain starts on a temporary and is copied into its case before that temporary goes
    // away. Several rows end right after the tag or length at fault, so the number must come from
    // that field and not from later data.
    Case cases[] = {
        {"FONT misspelt", Bytes().Tag("FONX").I16(0), StyleFileError::VerifyFontTagWrong},
        {"UCHD where QFEX belongs", Bytes().EmptyFont().Tag("UCHD"),
         StyleFileError::VerifyTagAfterFontWrong},
        {"UIDS where UCHD belongs", Bytes().EmptyFont().Tag("QFEX").I16(0).Tag("UIDS"),
         TrailerFileError::VerifyTagAfterStylesWrong},
        {"UCHD length 0", Bytes().EmptyFont().Tag("QFEX").I16(0).Tag("UCHD").I16(0),
         TrailerFileError::VerifyUchdLengthRange},
        {"UCHD length 521", Bytes().EmptyFont().Tag("QFEX").I16(0).Tag("UCHD").I16(521),
         TrailerFileError::VerifyUchdLengthRange},
        {"VLOC where UIDS belongs",
         Bytes().EmptyFont().Tag("QFEX").I16(0).Tag("UCHD").I16(1).U8(0).Tag("VLOC"),
         TrailerFileError::VerifyTagAfterUchdWrong},
        {"tags in any letter case",
         Bytes().Tag("font").I16(0).Tag("QfEx").I16(0).Tag("uchd").I16(1).U8(0).Tag("uids").U32(0),
         0},
        {"nothing after QFCS is looked at", Bytes().EmptyFont().Tag("QFCS").I16(1).U8(0).Tag("ZZ"),
         0},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScoreFileReader check(c.file.data.data(), c.file.data.size());
        EXPECT_EQ(VerifyTrailingSections(&check), c.verify);
    }
}

TEST_F(ScoreFileTrailer, ChordFileKeepsOnlyItsBaseName)
{
    struct Case
    {
        const char* stored;
        const char* kept;
    };
    // Both kinds of slash and the drive colon end a directory part, whatever system the test runs
    // on. "D:evil.chd" has no slash, so the colon alone must cut it. What is left after the cut is
    // dropped if it is "." or "..": "chords/.." leaves ".." and so gives an empty name.
    const Case cases[] = {
        {"jazz.chd", "jazz.chd"},
        {"C:\\Chords\\jazz.chd", "jazz.chd"},
        {"..\\..\\windows\\evil.chd", "evil.chd"},
        {"/etc/passwd", "passwd"},
        {"../../home/user/.ssh/id", "id"},
        {"D:evil.chd", "evil.chd"},
        {"..", ""},
        {"chords/..", ""},
        {"chords\\.", ""},
        {"chords/", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        char kept[ScoreDocument::kChordFileNameSize];
        ChordFileBaseName(c.stored, kept, sizeof kept);
        EXPECT_STREQ(kept, c.kept);

        ScoreDocument* document = MakeScore();
        ASSERT_NE(document, nullptr);
        Bytes file;
        // The stored length counts the terminating zero: 9 for "jazz.chd". The empty name
        // therefore has length 1, the shortest that is accepted.
        const auto length = static_cast<std::int16_t>(std::strlen(c.stored) + 1);
        // UCHD follows FONT directly and the reader takes it, while the verifier refuses the same
        // order with VerifyTagAfterFontWrong. Files for the reader can be shorter than files for
        // the verifier.
        file.EmptyFont().Tag("UCHD").I16(length).Text(c.stored, std::strlen(c.stored) + 1);
        ScoreFileReader in(file.data.data(), file.data.size());
        EXPECT_EQ(ReadTrailingSections(&in, document, kCurrentFileVersion), 0);
        EXPECT_STREQ(document->chordFileName, c.kept);
        Close(document);
    }
}

TEST_F(ScoreFileTrailer, ChordNameLengthOutsideItsRangeEndsTheSections)
{
    std::strcpy(gChordSymFilename, "Program.chd");
    // The accepted range is 1 to 520, so these are the values just outside both ends and a
    // negative one. The reader returns 0 for them but goes no further.
    for (std::int16_t length : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{521}})
    {
        SCOPED_TRACE(length);
        ScoreDocument* document = MakeScore();
        ASSERT_NE(document, nullptr);
        // The document starts with values of its own so that the test can see them replaced: after
        // the load the chord file and the velocities are those of the program, not "own.chd" and
        // 77.
        std::strcpy(document->chordFileName, "own.chd");
        document->velocityOffsets[4] = 77;
        Bytes file;
        // The DYNA section behind the bad length is well formed and would set entry 4 to 5. That
        // the entry equals the program's setting shows it was not read.
        file.EmptyFont().Tag("UCHD").I16(length).Tag("DYNA").U32(1).U16(0xAC05);
        ScoreFileReader in(file.data.data(), file.data.size());
        EXPECT_EQ(ReadTrailingSections(&in, document, kCurrentFileVersion), 0);
        EXPECT_STREQ(document->chordFileName, "Program.chd");
        EXPECT_EQ(document->velocityOffsets[4], gVelocitySettings[4]);
        Close(document);
    }
    // A name of the longest length is read whole.
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    // 519 letters and the zero that c_str supplies make the longest length, 520.
    const std::string longName(519, 'c');
    Bytes file;
    file.EmptyFont().Tag("UCHD").I16(520).Text(longName.c_str(), 520);
    ScoreFileReader in(file.data.data(), file.data.size());
    EXPECT_EQ(ReadTrailingSections(&in, document, kCurrentFileVersion), 0);
    EXPECT_EQ(std::string(document->chordFileName), longName);
}

TEST_F(ScoreFileTrailer, SectionsAreLookedForInTheirOrderAndByVersion)
{
    struct Case
    {
        const char* label;
        int version;
        Bytes file;
        bool velocitiesRead;
        bool locationRead;
    };
    // In all rows the data would set velocity entry 4 to 5, and in three of them the first
    // location byte to 5, so one value each tells whether the section was reached. The reader
    // moves forward only: DYNA before VLOC is read, but VLOC is then no longer looked for.
    Case cases[] = {
        {"VLOC and DYNA without the sections before them", 41,
         Bytes().EmptyFont().Tag("VLOC").Text("\5\0\1\2\3\4\0\0", 8).Tag("DYNA").U32(1).U16(0xAC05),
         true, true},
        {"files before version 27 end after FONT", 26,
         Bytes().EmptyFont().Tag("VLOC").Text("\5\0\1\2\3\4\0\0", 8).Tag("DYNA").U32(1).U16(0xAC05),
         false, false},
        {"nothing is read after QFCS", 30,
         Bytes().EmptyFont().Tag("QFCS").I16(0).Tag("DYNA").U32(1).U16(0xAC05), false, false},
        {"an unknown tag ends the sections", 41,
         Bytes().EmptyFont().Tag("ABCD").Tag("DYNA").U32(1).U16(0xAC05), false, false},
        {"a section out of order is not read", 41,
         Bytes().EmptyFont().Tag("DYNA").U32(1).U16(0xAC05).Tag("VLOC").Text("\5\0\1\2\3\4\0\0", 8),
         true, false},
        {"no FONT, no sections", 41,
         Bytes().Tag("DYNA").U32(1).U16(0xAC05), false, false},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScoreDocument* document = MakeScore();
        ASSERT_NE(document, nullptr);
        ScoreFileReader in(c.file.data.data(), c.file.data.size());
        // Stopping early is not an error here: old version, unknown tag and even a wrong first tag
        // all return 0. A file that ends before the first tag is complete does give a number,
        // ReadTagAfterPages.
        EXPECT_EQ(ReadTrailingSections(&in, document, c.version), 0);
        EXPECT_EQ(document->velocityOffsets[4], c.velocitiesRead ? 5 : gVelocitySettings[4]);
        EXPECT_EQ(document->savedViewLocation[0], c.locationRead ? 5 : 0);
        Close(document);
    }
}

TEST_F(ScoreFileTrailer, VelocityEntriesAreMatchedByTheirGlyph)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    Bytes file;
    // The high byte of an entry picks the setting and the low byte is its value, so the order in
    // the file does not matter: 0xB850 sets entry 10 to 0x50, 0x9EF0 sets entry 9 to 0xF0 and
    // 0xA814 sets entry 0 to 0x14. 0xC07F matches no setting and is skipped.
    file.EmptyFont().Tag("DYNA").U32(4).U16(0xB850).U16(0xC07F).U16(0x9EF0).U16(0xA814);
    ScoreFileReader in(file.data.data(), file.data.size());
    ASSERT_EQ(ReadTrailingSections(&in, document, kCurrentFileVersion), 0);
    std::uint8_t expected[kVelocityEntryCount];
    // Settings the file does not name keep the program's values, so the expected array starts as a
    // copy of them.
    std::memcpy(expected, gVelocitySettings, sizeof expected);
    expected[0] = 0x14;
    expected[9] = 0xF0;
    expected[10] = 0x50;
    EXPECT_EQ(0, std::memcmp(document->velocityOffsets, expected, sizeof expected));
}

TEST_F(ScoreFileTrailer, OldFilesSetTheProgramsChannelVolumeFromTheirs)
{
    struct Case
    {
        int version;
        std::uint8_t value;
        std::uint8_t programAfter;
    };
    // The first row changes the program's setting; the other two each move one condition past its
    // limit, the value from 80 to 81 or the version from 38 to 39, and leave it at 100. The
    // document takes the file's value in all three.
    const Case cases[] = {{38, 80, 80}, {38, 81, 100}, {39, 80, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.value));
        // Set again in each round, because the first round leaves the program's value at 80.
        gVelocitySettings[10] = 100;
        ScoreDocument* document = MakeScore();
        ASSERT_NE(document, nullptr);
        Bytes file;
        file.EmptyFont().Tag("DYNA").U32(1).U16(static_cast<std::uint16_t>(0xB800 | c.value));
        ScoreFileReader in(file.data.data(), file.data.size());
        ASSERT_EQ(ReadTrailingSections(&in, document, c.version), 0);
        EXPECT_EQ(document->velocityOffsets[10], c.value);
        EXPECT_EQ(gVelocitySettings[10], c.programAfter);
        Close(document);
    }
}

TEST_F(ScoreFileTrailer, CountsLargerThanTheFileAreRefusedBeforeAnythingIsMade)
{
    struct Case
    {
        const char* label;
        Bytes file;
        int read;
        int verify;
    };
    const std::uint16_t anchor[3] = {0, 0, 0};
    // A complete start in the order the verifier demands, so that both reader and verifier get as
    // far as the section under test. The rows copy it, since the chained calls change the object
    // they run on.
    const Bytes prefix = Bytes().EmptyFont().Tag("QFEX").I16(0).Tag("UCHD").I16(1).U8(0);
    // Two different guards are tested. A UIDS count over the limit is refused as a range error,
    // while 1000 is within the limit and fails at the first record that is not there. A huge id
    // counter is no fault by itself: with one record and id 65535 the file loads.
    Case cases[] = {
        {"UIDS count above the limit", Bytes(prefix).Tag("UIDS").Uids(0xFFFFFFFF, 0),
         UidsFileError::ReadCountRange, UidsFileError::VerifyCountRange},
        {"UIDS count just above the limit", Bytes(prefix).Tag("UIDS").Uids(kMaxUidsRecords + 1, 0),
         UidsFileError::ReadCountRange, UidsFileError::VerifyCountRange},
        {"UIDS count beyond the file", Bytes(prefix).Tag("UIDS").Uids(1000, 5),
         UidsFileError::ReadRecord, UidsFileError::VerifyRecord},
        {"UIDS with a huge id counter",
         Bytes(prefix).Tag("UIDS").Uids(1, 0xFFFFFFFF).UidsRecord(60, 1, 1, 0, 0, 0, anchor, 65535),
         0, 0},
        {"DYNA count beyond the file",
         Bytes(prefix).Tag("UIDS").Uids(0, 0).Tag("DYNA").U32(0xFFFFFFFF).U16(0xAC00),
         TrailerFileError::ReadDynaEntry, TrailerFileError::VerifyDynaEntries},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScoreDocument* document = MakeScore();
        ASSERT_NE(document, nullptr);
        ScoreFileReader in(c.file.data.data(), c.file.data.size());
        EXPECT_EQ(ReadTrailingSections(&in, document, kCurrentFileVersion), c.read);
        ScoreFileReader check(c.file.data.data(), c.file.data.size());
        EXPECT_EQ(VerifyTrailingSections(&check), c.verify);
        Close(document);
    }
}

TEST_F(ScoreFileTrailer, SlurIdsGoToTheObjectsTheRecordsName)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    StaffMeasure* staffMeasure = StaffMeasureAt(document, 1, 2);
    ASSERT_NE(staffMeasure, nullptr);
    AnchoredSlur* onMeasure = AddSlur(document, staffMeasure->AttachedList(), {0, 100, 5, -7});
    // Same tick as the real note but position 4 instead of 3, and added first, so a search by tick
    // alone would stop at the wrong note.
    NoteObject* decoyNote = AddNote(document, 1, 2, 1, 1024, 4);
    NoteObject* note = AddNote(document, 1, 2, 1, 1024, 3);
    RestObject* rest = AddRest(document, 1, 2, 1, 2048);
    ASSERT_TRUE(onMeasure && decoyNote && note && rest);
    AnchoredSlur* onDecoy = AddSlur(document, AttachedOf(document, decoyNote), {0, 1024, 1, 2});
    // On the same note as onNote and ahead of it in the list, but with 3 instead of 2 as the last
    // anchor value. It must keep uid 0, which shows that the whole anchor is compared.
    AnchoredSlur* otherAnchor = AddSlur(document, AttachedOf(document, note), {0, 1024, 1, 3});
    AnchoredSlur* onNote = AddSlur(document, AttachedOf(document, note), {0, 1024, 1, 2});
    AnchoredSlur* onRest = AddSlur(document, AttachedOf(document, rest), {0, 2048, 0, 0});
    ASSERT_TRUE(onDecoy && otherAnchor && onNote && onRest);

    const std::uint16_t measureAnchor[3] = {100, 5, static_cast<std::uint16_t>(-7)};
    const std::uint16_t noteAnchor[3] = {1024, 1, 2};
    const std::uint16_t restAnchor[3] = {2048, 0, 0};
    Bytes file;
    // Six records and a counter of 10, so the id table reaches 10 and has room for all the saved
    // ids below.
    file.EmptyFont().Tag("UIDS").Uids(6, 10);
    // Kind 60 stands for a slur in the measure's own attached list, so voice, tick and position
    // are left at 0.
    file.UidsRecord(60, 1, 2, 0, 0, 0, measureAnchor, 7);
    file.UidsRecord(56, 1, 2, 1, 1024, 3, noteAnchor, 9);
    // The same saved id gets the same new id.
    file.UidsRecord(45, 1, 2, 1, 2048, 0, restAnchor, 7);
    // Places the score does not have.
    file.UidsRecord(56, 200, 60000, 9, 1024, 3, noteAnchor, 3);
    // Staff 2 and measure 3 do exist in this score, but no slur was put there, so the record finds
    // nothing.
    file.UidsRecord(60, 2, 3, 0, 0, 0, measureAnchor, 4);
    // The newest id, equal to the saved counter, is still in the table.
    file.UidsRecord(56, 1, 2, 1, 1024, 4, noteAnchor, 10);
    ScoreFileReader in(file.data.data(), file.data.size());
    ASSERT_EQ(ReadTrailingSections(&in, document, kCurrentFileVersion), 0);

    // New ids are given in the order in which saved ids first appear: 7 becomes 1, 9 becomes 2, 3
    // becomes 3, 4 becomes 4 and 10 becomes 5. Ids 3 and 4 use up a number although their records
    // match no slur, so onDecoy gets 5 and the document's counter ends at 5.
    EXPECT_EQ(onMeasure->uid, 1);
    EXPECT_EQ(onNote->uid, 2);
    EXPECT_EQ(onRest->uid, 1);
    EXPECT_EQ(onDecoy->uid, 5);
    EXPECT_EQ(otherAnchor->uid, 0);
    EXPECT_EQ(document->nextObjectId, 5u);
}

TEST_F(ScoreFileTrailer, AnIdPastTheIdsTheFileHandedOutStopsTheLoad)
{
    const std::uint16_t anchor[3] = {100, 5, 0};
    struct Case
    {
        const char* label;
        std::uint32_t count;
        std::uint32_t counter;
        std::uint16_t id;
        int read;
    };
    // The table has room for ids up to the larger of count and counter.
    const Case cases[] = {
        {"the saved counter", 2, 10, 10, 0},
        {"one past the saved counter", 2, 10, 11, UidsFileError::ReadRecord},
        {"far past it", 2, 10, 300, UidsFileError::ReadRecord},
        {"the count when it is larger", 3, 1, 3, 0},
        {"one past the count", 3, 1, 4, UidsFileError::ReadRecord},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScoreDocument* document = MakeScore();
        ASSERT_NE(document, nullptr);
        Bytes file;
        file.EmptyFont().Tag("UIDS").Uids(c.count, c.counter);
        // Fills the file with count - 1 records of id 1, which is valid in all cases, so the id
        // under test comes last and the number of records agrees with the count.
        for (std::uint32_t i = 1; i < c.count; ++i)
            file.UidsRecord(60, 1, 2, 0, 0, 0, anchor, 1);
        file.UidsRecord(60, 1, 2, 0, 0, 0, anchor, c.id);
        ScoreFileReader in(file.data.data(), file.data.size());
        // The score holds no slurs, so the records match nothing. The id is checked against the
        // table all the same.
        EXPECT_EQ(ReadTrailingSections(&in, document, kCurrentFileVersion), c.read);
        Close(document);
    }
}

TEST_F(ScoreFileTrailer, WriterRefusesASlurListThatLostRecords)
{
    ScoreDocument* document = FilledScore();
    ASSERT_NE(document, nullptr);
    NoteObject* note = AddNote(document, 1, 1, 0, 0, 0);
    ASSERT_NE(note, nullptr);
    AnchoredSlur* slur = AddSlur(document, AttachedOf(document, note), {0, 0, 0, 0});
    ASSERT_NE(slur, nullptr);
    // The same slur can be recorded again and again, so one object is enough to fill the list to
    // its limit. SetUp emptied the list, and FilledScore adds no record of its own.
    for (std::uint32_t i = 0; i < kMaxUidsRecords; ++i)
        ASSERT_NE(AddUidsRecord(slur, 1, 1, 0, note, &slur->position, 1), nullptr);
    ScoreFileWriter full;
    // A list that is exactly full still writes without error.
    EXPECT_EQ(WriteTrailingSections(&full, document), 0);

    EXPECT_EQ(AddUidsRecord(slur, 1, 1, 0, note, &slur->position, 1), nullptr);
    // The refused record is not kept but is counted. The count is then one more than the records
    // held, and that difference is how the writer learns that some are missing.
    EXPECT_EQ(UidsRecordCount(), kMaxUidsRecords + 1);
    ScoreFileWriter out;
    EXPECT_EQ(WriteTrailingSections(&out, document), UidsFileError::WrittenDiffers);
}
} // namespace
