// The front of the score file: lead-in, header, face table, the view's
// system record and the staff records, written from a document and read
// back into a new one; every truncation and every corrupt count gives its
// own error number.
#include "model/FileIO.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileColumns.h"
#include "model/ScoreSystem.h"
#include "tests/model/DocumentFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Size of the two-byte lead-in: the magic, a zero byte, then the version byte. The header starts
// here in everything Front() writes, so offsets in the tests below are counted from this sum.
constexpr std::size_t kLeadInSize = kScoreFileMagicSize + 2;

// Joins a magic and the bytes after it into one lead-in. The length comes from strlen, so the
// terminating zero is left out; that matters because a zero right after the magic is itself the
// mark of the two-byte form.
std::vector<std::uint8_t> LeadIn(const char* magic, std::vector<std::uint8_t> tail)
{
    std::vector<std::uint8_t> bytes(magic, magic + std::strlen(magic));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

class ScoreFileFront : public DocumentFixture
{
  protected:
    // Builds the document the front is written from, with values per staff that differ from each
    // other, so that a staff record read into the wrong staff shows up. Null if the fixture can't
    // make the document; the callers assert on it.
    ScoreDocument* MakeScore(int staves)
    {
        ScoreDocument* document = Make(SettingsWithStaves(staves));
        if (!document)
            return nullptr;
        // As a load leaves them: a tie point, and a user staff size whose
        // two forms agree.
        document->settings.bcdMetrics[DocumentSettings::TiePoint] = kDefaultTiePointBcd;
        document->settings.userStaffSizeBcd = kDefaultUserStaffSizeBcd;
        // Must match the BCD form set above, as writing and reading again is expected to reproduce
        // the same bytes. The header tests pair 1920 with 0x1500: 15.00 times 128.
        document->settings.userStaffSizeFixed = 1920;
        // Staves are numbered from 1, here and in the system's arrays.
        for (int s = 1; s <= staves; ++s)
        {
            Staff* staff = document->StaffAt(s);
            // The remainder keeps the port within 0 to 7. A port from 8 to 254 would be replaced
            // by 0 on loading, with a notice, and the round trip would no longer be identical.
            staff->timbres[0][Staff::kTimbrePort] = static_cast<std::uint8_t>(s % 8);
            staff->timbres[1][Staff::kTimbrePort] = kNoMidiPort;
            // Negative on purpose: a reader that took the byte as unsigned would return 255 for
            // staff 1 instead of -1.
            staff->baseVelocity = static_cast<std::int8_t>(-s);
        }
        return document;
    }

    // Makes the view's system on the document's first page, with staff offsets that are multiples
    // of step: a step of 1500 and three staves give 1500, 3000 and 4500. A system that came
    // without its offset array counts as a failure, since the loop writes to it.
    ScoreSystem* ViewSystem(ScoreDocument* document, std::int32_t step)
    {
        ScoreSystem* system = ConstructSystem(AllocSystem(document), document, &document->firstPage);
        if (!system || !system->staffOffsets)
            return nullptr;
        system->x = 1234;
        system->y = 4096;
        system->firstMeasure = 1;
        system->lastMeasure = 4;
        for (int s = 1; s <= document->staffCount; ++s)
        {
            system->staffOffsets[s] = step * s;
            // Only staff 2 is hidden, so the flags differ between staves; a document of one staff
            // has no hidden staff.
            system->staffFlags[s] = s == 2 ? ScoreSystem::kHiddenStaff : 0;
        }
        return system;
    }

    std::vector<std::uint8_t> Front(ScoreDocument* document, const ScoreSystem& system)
    {
        ScoreFileWriter out;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. After a failed write the caller gets the bytes written so far, and the
        // test is already marked as failed.
        EXPECT_EQ(WriteScoreFront(&out, document, system), 0);
        return out.bytes;
    }

    // Reads a front into a new document as the loader does; the error
    // number, -1 for a bad lead-in or header.
    int Load(const std::vector<std::uint8_t>& bytes, ScoreDocument** made, ScoreSystem** system,
             std::vector<std::string>* notices)
    {
        ScoreFileReader in(bytes.data(), bytes.size());
        ScoreLeadIn leadIn;
        DocumentSettings settings = DocumentSettings::NewBlock();
        // The lead-in has to be read first: it supplies the version and the header size by which
        // the header is read. If either fails, *made stays as the caller set it, which is why the
        // tests start with null and check before closing.
        if (!ReadLeadIn(&in, &leadIn) ||
            !ReadHeader(&in, leadIn, DocumentSettings::NewBlock(), &settings))
            return -1;
        *made = Make(settings);
        // Kept apart from -1 and the section numbers, so a document that couldn't be made isn't
        // mistaken for an expected refusal.
        if (!*made)
            return -2;
        *system = ConstructSystem(AllocSystem(*made), *made, &(*made)->firstPage);
        // Needs the document and its system to exist already, as the records are read into them. A
        // failure here leaves *made set, so the caller still has a document to close. notices may
        // be null when a test has no interest in them.
        return ReadScoreFront(&in, *made, leadIn, "Tremola", *system, notices);
    }
};
} // namespace

TEST_F(ScoreFileFront, WrittenLoadedAndWrittenAgainIsByteIdentical)
{
    ScoreDocument* document = MakeScore(3);
    ASSERT_NE(document, nullptr);
    ScoreSystem* system = ViewSystem(document, 1500);
    ASSERT_NE(system, nullptr);
    const std::vector<std::uint8_t> first = Front(document, *system);
    // Guards the indexing below, and shows that something follows the header.
    ASSERT_GT(first.size(), kLeadInSize + kScoreHeaderSize);
    // Zero announces the two-byte form, with the version in the byte after it.
    EXPECT_EQ(first[kScoreFileMagicSize], 0);
    EXPECT_EQ(first[kScoreFileMagicSize + 1], kScoreFileVersion);

    ScoreDocument* loaded = nullptr;
    ScoreSystem* loadedSystem = nullptr;
    std::vector<std::string> notices;
    // Fatal, because everything below dereferences the loaded document and system.
    ASSERT_EQ(Load(first, &loaded, &loadedSystem, &notices), 0);
    EXPECT_TRUE(notices.empty());
    ASSERT_EQ(loaded->staffCount, 3);
    EXPECT_EQ(loaded->measureCount, document->measureCount);
    for (int s = 1; s <= 3; ++s)
    {
        SCOPED_TRACE(s);
        EXPECT_EQ(loaded->StaffAt(s)->timbres[0][Staff::kTimbrePort], s % 8);
        EXPECT_EQ(loaded->StaffAt(s)->timbres[1][Staff::kTimbrePort], kNoMidiPort);
        EXPECT_EQ(loaded->StaffAt(s)->baseVelocity, -s);
        EXPECT_EQ(loadedSystem->staffOffsets[s], 1500 * s);
    }
    EXPECT_TRUE(loadedSystem->IsStaffHidden(2));
    EXPECT_EQ(loadedSystem->x, 1234);
    EXPECT_EQ(loadedSystem->lastMeasure, 4);
    // Covers the fields not compared one by one above: any value lost or altered in loading that
    // the front stores would change the second writing.
    EXPECT_EQ(Front(loaded, *loadedSystem), first);
}

TEST_F(ScoreFileFront, LargeDistancesAreShiftedAndComeBack)
{
    ScoreDocument* document = MakeScore(2);
    ASSERT_NE(document, nullptr);
    ScoreSystem* system = ViewSystem(document, 40000);
    ASSERT_NE(system, nullptr);
    // The offsets are 40000 and 80000. Each is stored in two bytes, which end at 65535, so 80000
    // doesn't fit; shifted right by 1 it becomes 40000 and does. One shift serves the whole
    // system, and since both offsets are even, no low bit is lost.
    EXPECT_EQ(StaffDistanceShift(*system, 2), 1);
    ScoreDocument* loaded = nullptr;
    ScoreSystem* loadedSystem = nullptr;
    ASSERT_EQ(Load(Front(document, *system), &loaded, &loadedSystem, nullptr), 0);
    EXPECT_EQ(loadedSystem->staffOffsets[2], 80000);
}

// Works out where each section starts from the bytes just written, then cuts the front inside one
// section after another and expects the error number of that section.
TEST_F(ScoreFileFront, TruncationGivesTheNumberOfTheSectionCut)
{
    ScoreDocument* document = MakeScore(2);
    ASSERT_NE(document, nullptr);
    ScoreSystem* system = ViewSystem(document, 1000);
    ASSERT_NE(system, nullptr);
    const std::vector<std::uint8_t> bytes = Front(document, *system);
    const std::size_t faces = kLeadInSize + kScoreHeaderSize;
    // The count is a word with its low byte first; the shift binds tighter than the or.
    const int faceCount = bytes[faces] | bytes[faces + 1] << 8;
    // The face records come between the two-byte count and the view's system record, so this
    // offset moves with the number of faces.
    const std::size_t view = faces + 2 + kFaceRecordSize * faceCount;
    // After the system record come a two-byte distance for each staff and then a flag byte for
    // each staff: 4 + 2 bytes for two staves.
    const std::size_t staves = view + kSystemRecordSize + 3 * 2;
    struct Case
    {
        const char* name;
        std::size_t cut;
        int error;
    };
    // cut is the number of bytes kept. With two staves, 3 bytes after the system record end in the
    // middle of the second distance, while 5 bytes hold both distances and one of the two flags.
    // The first two cases fail before a document is made, hence -1.
    std::vector<Case> cases = {
        {"inside the lead-in", kScoreFileMagicSize, -1},
        {"inside the header", faces - 1, -1},
        {"face count", faces + 1, ScoreFileError::ReadFaceCount},
        {"view system", view + kSystemRecordSize - 1, ScoreFileError::ReadViewSystem},
        {"staff distances", view + kSystemRecordSize + 3, ScoreFileError::ReadViewDistance},
        {"staff flags", view + kSystemRecordSize + 5, ScoreFileError::ReadViewFlags},
        {"staff record", staves + 40 + 39, ScoreFileError::ReadStaffRecord},
    };
    // Without a face record the same offset would fall into a later section and give another
    // number, so the case is added only when the document wrote at least one face.
    if (faceCount > 0)
        cases.push_back({"face record", faces + 2 + 33, ScoreFileError::ReadFaceRecord});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreDocument* loaded = nullptr;
        ScoreSystem* loadedSystem = nullptr;
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + c.cut);
        EXPECT_EQ(Load(cut, &loaded, &loadedSystem, nullptr), c.error);
        // Closed on each pass, so that half-loaded documents don't pile up over the cases; the
        // lead-in and header cases have none to close.
        if (loaded)
            Close(loaded);
    }
}

// Changes one byte of a good front at a time. The length stays right, so a refusal can only come
// from the value.
TEST_F(ScoreFileFront, CorruptValuesAreRefused)
{
    ScoreDocument* document = MakeScore(2);
    ASSERT_NE(document, nullptr);
    ScoreSystem* system = ViewSystem(document, 1000);
    ASSERT_NE(system, nullptr);
    const std::vector<std::uint8_t> good = Front(document, *system);
    const std::size_t faces = kLeadInSize + kScoreHeaderSize;
    struct Case
    {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
        int error;
    };
    // The good count is at most 64, so its high byte is 0 and a low byte of 65 makes the count 65.
    // A high byte of 0xFF makes the signed word negative: 0xFF01, for instance, is -255. The
    // distance shift lies in the header at offset 188, yet it is refused with the number of the
    // view's system, not with -1, so the header itself is accepted and a document exists by then.
    const Case cases[] = {
        {"face count above 64", faces, 65, ScoreFileError::ReadFaceCount},
        {"negative face count", faces + 1, 0xFF, ScoreFileError::ReadFaceCount},
        {"staff distance shift above 15", kLeadInSize + 188, 16, ScoreFileError::ReadViewSystem},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy, so that one case's damage isn't carried into the next.
        std::vector<std::uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        ScoreDocument* loaded = nullptr;
        ScoreSystem* loadedSystem = nullptr;
        EXPECT_EQ(Load(bytes, &loaded, &loadedSystem, nullptr), c.error);
        if (loaded)
            Close(loaded);
    }
}

TEST_F(ScoreFileFront, OnlyPortsEightTo254AreOutOfRange)
{
    ScoreDocument* document = MakeScore(1);
    ASSERT_NE(document, nullptr);
    // Both ends of the refused range and a legal neighbour: 7 is the highest port kept, and the
    // no-port value is kept as well.
    const std::uint8_t ports[4] = {kNoMidiPort, 8, 254, 7};
    for (int t = 0; t < 4; ++t)
        document->StaffAt(1)->timbres[t][Staff::kTimbrePort] = ports[t];
    ScoreSystem* system = ViewSystem(document, 1000);
    ASSERT_NE(system, nullptr);
    ScoreDocument* loaded = nullptr;
    ScoreSystem* loadedSystem = nullptr;
    std::vector<std::string> notices;
    // A bad port doesn't stop the load: the result is still 0, and the user learns of it through
    // the notices.
    ASSERT_EQ(Load(Front(document, *system), &loaded, &loadedSystem, &notices), 0);
    const std::uint8_t expected[4] = {kNoMidiPort, 0, 0, 7};
    for (int t = 0; t < 4; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(loaded->StaffAt(1)->timbres[t][Staff::kTimbrePort], expected[t]);
    }
    // One notice for each replaced port, 8 and 254; the two kept ports give none.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "Port out of range.");
}

// The byte after the magic picks the form. Zero means that the version is in the next byte; any
// other value is a one-byte form that carries the version in its low four bits.
TEST(ScoreFileLeadIn, FormsAndTheirVersions)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ok;
        int version;
        int headerVersion;
        std::size_t headerSize;
    };
    // For the one-byte form the header version is the whole byte and the file version its low
    // half: 0x1F gives 31 and 15, 0x29 gives 41 and 9. Byte 17 (0x11) has the short header, 18
    // (0x12) the full one. The oldest form, "vL" alone, has no header at all. The magic is
    // compared with regard to case.
    const Case cases[] = {
        {"oldest", LeadIn("vL", {}), true, 1, 1, 0},
        {"two-byte", LeadIn(kScoreFileMagic, {0, 41}), true, 41, 41, kScoreHeaderSize},
        {"two-byte old", LeadIn(kScoreFileMagic, {0, 5}), true, 5, 5, kScoreHeaderSize},
        {"one-byte 0x1F", LeadIn(kScoreFileMagic, {0x1F}), true, 15, 0x1F, kScoreHeaderSize},
        {"one-byte 0x29", LeadIn(kScoreFileMagic, {0x29}), true, 9, 0x29, kScoreHeaderSize},
        {"one-byte 17", LeadIn(kScoreFileMagic, {17}), true, 1, 17, kShortScoreHeaderSize},
        {"one-byte 18", LeadIn(kScoreFileMagic, {18}), true, 2, 18, kScoreHeaderSize},
        {"magic in other case", LeadIn("VELMORANOTEWERKSFORWINDOWS", {0, 41}), false, 0, 0, 0},
        {"two-byte without version", LeadIn(kScoreFileMagic, {0}), false, 0, 0, 0},
        {"empty", {}, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreFileReader in(c.bytes.data(), c.bytes.size());
        ScoreLeadIn leadIn;
        ASSERT_EQ(ReadLeadIn(&in, &leadIn), c.ok);
        // A refused lead-in promises nothing about its fields, so they aren't compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(leadIn.version, c.version);
        EXPECT_EQ(leadIn.headerVersion, c.headerVersion);
        EXPECT_EQ(leadIn.headerSize, c.headerSize);
    }
}

// Packs one block, checks some bytes at their fixed offsets, then reads the same bytes as version
// 41 and as version 32 to show which fields an older file takes from elsewhere.
TEST(ScoreFileHeader, PackedFieldsAndOlderRules)
{
    DocumentSettings settings = DocumentSettings::NewBlock();
    settings.orientation = 2;
    settings.staffCount = 7;
    settings.measureCount = 300;
    settings.numberOffsetX = -5;
    for (int i = 0; i < 8; ++i)
        settings.lyricOffsets[i] = static_cast<std::int16_t>(100 + 10 * i);
    // Makes the step between the first two offsets 30, while the stored offsets 4 and 5 remain 10
    // apart. Without this, continuing the step would give the stored 140 as well, and the two
    // versions couldn't be told apart.
    settings.lyricOffsets[1] = 130;
    settings.layoutFlags = 0x1234;
    settings.paperSize = 2;
    std::uint8_t header[kScoreHeaderSize];
    PackHeader(settings, header);
    EXPECT_EQ(header[71], 1);
    EXPECT_EQ(header[73], 1);
    EXPECT_EQ(header[191], 7);
    // 300 is stored as 0x2C, 0x01, low byte first.
    EXPECT_EQ(header[192] | header[193] << 8, 300);
    EXPECT_EQ(header[198], 2);
    EXPECT_EQ(header[199], 41);

    struct Case
    {
        const char* name;
        int version;
        std::int16_t lyric5;
        std::uint8_t flags225;
        std::uint16_t layoutFlags;
        std::uint8_t paper;
    };
    // As version 32 the fifth lyric offset is the fourth plus the step between the first two, 130
    // + 30 = 160, instead of the stored 140. The playback flags become 7 and the layout flags 47
    // whatever the bytes say, and paper size 2 is read as 3.
    const Case cases[] = {
        {"version 41 reads offsets 5 to 8", 41, 140, settings.playbackFlags2, 0x1234, 2},
        {"version 32 continues the step", 32, 130 + 30, 7, 47, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes(header, header + kScoreHeaderSize);
        ScoreFileReader in(bytes.data(), bytes.size());
        // Filled in by hand rather than read, so the same header bytes can pass as either version.
        ScoreLeadIn leadIn{c.version, c.version, kScoreHeaderSize};
        DocumentSettings read = DocumentSettings::Constructed();
        ASSERT_TRUE(ReadHeader(&in, leadIn, DocumentSettings::NewBlock(), &read));
        EXPECT_EQ(read.orientation, 2);
        EXPECT_EQ(read.measureCount, 300);
        EXPECT_EQ(read.numberOffsetX, -5);
        EXPECT_EQ(read.lyricOffsets[4], c.lyric5);
        EXPECT_EQ(read.playbackFlags2, c.flags225);
        EXPECT_EQ(read.layoutFlags, c.layoutFlags);
        EXPECT_EQ(read.paperSize, c.paper);
    }
}

// Writes one column with one spacing segment, then reads those same bytes under five versions. The
// byte layout stays that of the current record; only the rules applied to it change.
TEST_F(ScoreFileFront, ColumnRecordsAndTheirOlderForms)
{
    ScoreDocument* document = MakeScore(1);
    ASSERT_NE(document, nullptr);
    MeasureColumn* column = ColumnAt(document, 1);
    ASSERT_NE(column, nullptr);
    column->barlineByte = 0x32;
    column->length = 3072;
    column->playingLength = 2944;
    column->extraMeasures = 2;
    column->displayedNumber = 9;
    column->repeatNumbers[1] = 2;
    column->lockByte = 0x81;
    SpacingSegment* segment = AllocSpacingSegment(document);
    ASSERT_NE(segment, nullptr);
    *segment = SpacingSegment{7, 1024, 512, 3000, nullptr};
    column->spacing = segment;

    ScoreFileWriter out;
    ASSERT_EQ(WriteColumnRecord(&out, *column), 0);
    // The segment follows its column record directly.
    ASSERT_EQ(out.bytes.size(), kColumnRecordSize + kSpacingSegmentSize);

    struct Case
    {
        const char* name;
        int version;
        std::uint8_t barline;
        std::uint16_t playing;
        std::uint16_t displayed;
        std::uint8_t lock;
    };
    // The stored playing length 2944 counts only from version 41: version 40 leaves 0, and 32 and
    // older take the length, 3072. By version 19 the displayed number is dropped to 0. The lock
    // byte 0x81 loses its high bit at 32 and is 0 at 7. At 7 each half of the barline byte has its
    // codes 2 and 3 exchanged, so 0x32 becomes 0x23.
    const Case cases[] = {
        {"current", 41, 0x32, 2944, 9, 0x81},
        {"playing length not yet computed", 40, 0x32, 0, 9, 0x81},
        {"playing length is the length", 32, 0x32, 3072, 9, 0x01},
        {"displayed number computed", 19, 0x32, 3072, 0, 0x01},
        {"barline codes 2 and 3 traded, no lock byte", 7, 0x23, 3072, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Read into the second column, so the first one keeps the values that were written.
        MeasureColumn* target = ColumnAt(document, 2);
        ASSERT_NE(target, nullptr);
        ScoreFileReader in(out.bytes.data(), out.bytes.size());
        ASSERT_EQ(ReadColumnRecord(&in, target, c.version, nullptr, document), 0);
        EXPECT_EQ(target->barlineByte, c.barline);
        EXPECT_EQ(target->playingLength, c.playing);
        EXPECT_EQ(target->displayedNumber, c.displayed);
        EXPECT_EQ(target->lockByte, c.lock);
        // Version 7 is left out here: nothing is asserted about its spacing.
        if (c.version >= 13)
        {
            ASSERT_NE(target->spacing, nullptr);
            EXPECT_EQ(target->spacing->reserved, 0);
            EXPECT_EQ(target->spacing->rate, 3000);
            EXPECT_EQ(target->spacing->next, nullptr);
        }
    }
    // The missing byte is the last of the segment. The column record itself is therefore complete,
    // and the error must be the segment's.
    std::vector<std::uint8_t> cut(out.bytes.begin(), out.bytes.end() - 1);
    ScoreFileReader in(cut.data(), cut.size());
    EXPECT_EQ(ReadColumnRecord(&in, ColumnAt(document, 2), 41, nullptr, document),
              ScoreColumnError::ReadSegment);
    column->spacing = nullptr;
}
