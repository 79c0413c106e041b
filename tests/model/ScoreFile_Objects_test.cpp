// Objects attached to staff measures and to notes travel in framed records
// inside "MUSE": texts, lines and MIDI-capable signs are written, verified,
// read back and written again unchanged; a class without a record of its
// own is refused on both sides; a file cut inside an object stops with the
// step's number.
#include "model/BcdNumbers.h"
#include "model/FileIO.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/RecordBytes.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScoreFileObjects.h"
#include "model/StaffMeasureRecords.h"
#include "render/DocumentFonts.h"
#include "signs/ClefObject.h"
#include "tests/model/DocumentFixture.h"
#include "tests/model/VoiceBuilder.h"
#include "text/LineObject.h"
#include "signs/HairpinObject.h"
#include "text/PageMarginObject.h"
#include "text/TextLineObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Builds small scores in memory, turns their measures into bytes with Muse and feeds those bytes,
// whole, patched or cut, to the loader and the verifier. Patches and cuts are placed by adding up
// record sizes from the front of the section or counting back from its end, so the order in which
// MakeDecoratedScore attaches its objects is part of what the tests rely on. Two globals are
// shared with the loader: gReadingFileVersion is put back after each test and gFileErrorDetail is
// cleared before each load. The last two tests need no document and work on single line and margin
// records, including the shorter forms of earlier versions.
constexpr int kTextSlot = 3;
constexpr std::uint16_t kLanguage = 0x0409;

// The helpers check with EXPECT, which records a failure and carries on, so a null document or
// object can still come back from them. Tests have to stop on it themselves with ASSERT before
// using the pointer.
class ScoreFileObjects : public DocumentFixture
{
  protected:
    void TearDown() override
    {
        // The version is a global that outlives the document, so it goes back to the current one
        // here; a value left behind would carry over into the next test in the same process.
        gReadingFileVersion = kCurrentFileVersion;
        DocumentFixture::TearDown();
    }

    ScoreDocument* MakeScore()
    {
        // One staff and two measures are the counts the tests pass again by hand to
        // VerifyMeasureSection, which gets no document to take them from. Change them here and
        // those calls must change too.
        DocumentSettings settings = SettingsWithStaves(1);
        settings.measureCount = 2;
        ScoreDocument* document = Make(settings);
        if (!document)
            return nullptr;
        win::LOGFONTA font{};
        // The structure was zeroed above and the copy stops one byte short of the array, so the
        // name keeps its terminating zero however long it is.
        std::strncpy(font.lfFaceName, "Times New Roman", win::LF_FACESIZE - 1);
        font.lfHeight = -40;
        font.lfWeight = 400;
        // Text objects made by New name this slot, so the font has to be in place in the written
        // document and also in the one being loaded. That is why Read starts from MakeScore as
        // well.
        EXPECT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, kTextSlot, &font), 1);
        return document;
    }

    // Creates an object by type id and casts it to T without a check, so the caller must name a
    // class that fits the id. An object that turns out to bear text also gets the font slot and
    // language; others are returned as created.
    template <typename T> T* New(ScoreDocument* document, std::uint32_t type)
    {
        auto* object = static_cast<T*>(document->CreateObject(type));
        EXPECT_NE(object, nullptr);
        // The step up to ScoreObject lets the same template body compile for classes unrelated to
        // text. A null object gives a null result here, so the block is skipped and null is
        // returned.
        if (auto* text = dynamic_cast<TextBearingObject*>(static_cast<ScoreObject*>(object)))
        {
            text->fontSlot = kTextSlot;
            text->language = kLanguage;
        }
        return object;
    }

    // The list object is itself the head of the chain, so on an empty list the last link is the
    // head and the new object becomes its next. Adding at the end keeps the order of the calls,
    // which the tests later check by index.
    static void Append(ObjectList* list, ScoreObject* object)
    {
        InsertChainAfter(LastInChain(list), object);
    }

    // A note may have no list or hold the shared placeholder value, which must not be used as a
    // real list. Either is replaced by a new list owned by the note; later calls find that list
    // and return it.
    static ObjectList* NoteList(ScoreDocument* document, TimedObject* note)
    {
        if (!note->attached || note->attached == kPlaceholderList)
            note->attached = NewObjectList(document, note);
        return note->attached;
    }

    // Measure 1 carries a text line and a tempo mark; the note of measure
    // 2 a lyric on line 1, a dynamic, a MIDI event with user bytes and a
    // line.
    ScoreDocument* MakeDecoratedScore()
    {
        ScoreDocument* document = MakeScore();
        if (!document)
            return nullptr;
        StaffMeasure* first = document->StaffAt(1)->MeasureAt(1);
        auto* text = New<TextLineObject>(document, ObjectType::TextLine);
        EXPECT_GT(text->SetText(document, "Allegro"), 0);
        // The second number is the tick and the fourth is dy, as the checks after loading show:
        // 512 and -20. The negative value makes sure the sign survives the record.
        text->anchor = AnchoredPosition{0, 512, 10, -20};
        auto* tempo = New<MidiSymbolObject>(document, ObjectType::TempoMark);
        tempo->glyph = 'q';
        tempo->message.value = 96;
        Append(first->AttachedList(), text);
        Append(first->AttachedList(), tempo);
        // The clef comes from its own factory and not from New, so no font slot or language is set
        // on it here.
        ClefObject* clef = ClefObject::Create(document);
        EXPECT_NE(clef, nullptr);
        clef->code = 3;
        clef->glyph = 61;
        clef->anchor.tick = 2048;
        Append(first->AttachedList(), clef);

        StaffMeasure* second = document->StaffAt(1)->MeasureAt(2);
        NoteObject* note = AppendNote(document, second, 0, {0, kQuarter});
        EXPECT_NE(note, nullptr);
        auto* dynamic = New<MidiSymbolObject>(document, ObjectType::DynamicMarking);
        dynamic->glyph = 0xAC;
        // A negative value tests sign extension: read back as an unsigned number, -12 would come
        // out as a large positive one.
        dynamic->message.value = -12;
        dynamic->message.number = 7;
        auto* event = New<MidiSymbolObject>(document, ObjectType::MidiEvent);
        // This kind of message carries its bytes outside the object's fixed fields, so the reader
        // has to restore both the count and a separate data pointer.
        event->message.SetKind(MidiMessage::kKindUserBytes);
        const std::uint8_t bytes[3] = {0xB0, 10, 100};
        EXPECT_EQ(event->message.SetData(document, bytes, 3), 3);
        auto* line = New<LineObject>(document, ObjectType::Line);
        line->anchor = AnchoredPosition{0, 0, -64, 32};
        line->dx = 700;
        line->dy = -90;
        line->style = 0x0B;
        line->width = 3;
        auto* lyric = New<TextBearingObject>(document, ObjectType::Lyric);
        EXPECT_GT(lyric->SetText(document, "la"), 0);
        // The lyric's line number sits in bits 8 to 11 of the flags: 0x0100 masked with 0x0F00 and
        // shifted down by eight is 1.
        lyric->flags |= 0x0100;
        // The order of these four calls is the order in the file. The line must stay last, because
        // the cut test finds its end by counting back from the end of the section.
        Append(NoteList(document, note), lyric);
        Append(NoteList(document, note), dynamic);
        Append(NoteList(document, note), event);
        Append(NoteList(document, note), line);
        return document;
    }

    // Returns whatever was written even when an error number is expected, so a caller that expects
    // a refusal should ignore the bytes.
    static std::vector<std::uint8_t> Muse(ScoreDocument* document, int expected = 0)
    {
        ScoreFileWriter out;
        EXPECT_EQ(WriteMeasureSection(&out, document), expected);
        return out.bytes;
    }

    // Loads into a fresh score and hands that score back through the pointer even when reading
    // fails, so the caller can close it. The result is 0, the number of the failed step, or -1 if
    // no document could be made.
    int Read(const std::vector<std::uint8_t>& bytes, ScoreDocument** loaded)
    {
        *loaded = MakeScore();
        if (!*loaded)
            return -1;
        ScoreFileReader in(bytes.data(), bytes.size());
        // Cleared first so that a number left by an earlier failed load cannot be mistaken for
        // this one's.
        gFileErrorDetail = 0;
        const int shown = ReadMeasureSection(&in, *loaded, kCurrentFileVersion);
        // A failed staff measure shows 2662; its own step's number is
        // reported beside it.
        if (shown == ScoreMeasureError::StaffMeasureRecord)
            return gFileErrorDetail;
        // Reached on success or on an error outside a staff measure; in either case no inner
        // number may have been set.
        EXPECT_EQ(gFileErrorDetail, 0);
        return shown;
    }
};

TimedObject* FirstNote(ScoreDocument* document, int measure)
{
    return static_cast<TimedObject*>(document->StaffAt(1)->MeasureAt(measure)->FirstInVoice(0));
}

// Copies the links into a vector so that tests can check the length once and then index. A null
// start gives an empty vector.
std::vector<ScoreObject*> Chain(ScoreObject* first)
{
    std::vector<ScoreObject*> objects;
    for (ScoreObject* o = first; o; o = o->next)
        objects.push_back(o);
    return objects;
}
} // namespace

TEST_F(ScoreFileObjects, AttachedObjectsAreWrittenVerifiedReadAndWrittenAgainUnchanged)
{
    ScoreDocument* document = MakeDecoratedScore();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> bytes = Muse(document);

    // The verifier walks the same bytes without building objects. Being at the end afterwards
    // shows that it stepped over each record by its exact length, not just that it found no error.
    ScoreFileReader check(bytes.data(), bytes.size());
    EXPECT_EQ(VerifyMeasureSection(&check, 1, 2), 0);
    EXPECT_TRUE(check.AtEnd());

    ScoreDocument* loaded = nullptr;
    ASSERT_EQ(Read(bytes, &loaded), 0);
    const std::vector<ScoreObject*> measureObjects =
        Chain(loaded->StaffAt(1)->MeasureAt(1)->FirstAttached());
    // A stopping check, because the lines below index the vector and would run past its end if an
    // object were lost.
    ASSERT_EQ(measureObjects.size(), 3u);
    ASSERT_EQ(measureObjects[0]->typeId, ObjectType::TextLine);
    auto* text = static_cast<TextBearingObject*>(measureObjects[0]);
    EXPECT_STREQ(text->text, "Allegro");
    EXPECT_EQ(text->anchor.tick, 512);
    EXPECT_EQ(text->anchor.dy, -20);
    // The owner must be the measure of the loaded score; it cannot come from the file and has to
    // be set while reading.
    EXPECT_EQ(OwnerOf(text), loaded->StaffAt(1)->MeasureAt(1));
    ASSERT_EQ(measureObjects[1]->typeId, ObjectType::TempoMark);
    EXPECT_EQ(static_cast<MidiSymbolObject*>(measureObjects[1])->message.value, 96);
    ASSERT_EQ(measureObjects[2]->typeId, ObjectType::Clef);
    EXPECT_EQ(static_cast<ClefObject*>(measureObjects[2])->code, 3);
    EXPECT_EQ(static_cast<ClefObject*>(measureObjects[2])->anchor.tick, 2048);

    TimedObject* note = FirstNote(loaded, 2);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->attached, nullptr);
    const std::vector<ScoreObject*> noteObjects = Chain(note->attached->next);
    ASSERT_EQ(noteObjects.size(), 4u);
    ASSERT_EQ(noteObjects[0]->typeId, ObjectType::Lyric);
    EXPECT_STREQ(static_cast<TextBearingObject*>(noteObjects[0])->text, "la");
    // Other flag bits may differ from the lyric's line number, so they are masked out before
    // comparing.
    EXPECT_EQ(static_cast<TextBearingObject*>(noteObjects[0])->flags & 0x0F00, 0x0100);
    EXPECT_EQ(noteObjects[1]->typeId, ObjectType::DynamicMarking);
    EXPECT_EQ(static_cast<MidiSymbolObject*>(noteObjects[1])->message.value, -12);
    EXPECT_EQ(noteObjects[1]->OwnerKind(), OwnerKindOf::NoteOrRest);
    const MidiMessage& event = static_cast<MidiSymbolObject*>(noteObjects[2])->message;
    ASSERT_EQ(event.DataCount(), 3);
    ASSERT_NE(event.data, nullptr);
    EXPECT_EQ(event.data[2], 100);
    ASSERT_EQ(noteObjects[3]->typeId, ObjectType::Line);
    const auto* line = static_cast<LineObject*>(noteObjects[3]);
    EXPECT_EQ(line->dx, 700);
    EXPECT_EQ(line->dy, -90);
    EXPECT_EQ(line->style, 0x0B);

    // Writing again catches fields not compared by hand above, such as the tempo mark's glyph and
    // the line's width.
    EXPECT_EQ(Muse(loaded), bytes);
}

TEST_F(ScoreFileObjects, FramesCarryTheOwnerCodeAndType)
{
    ScoreDocument* document = MakeDecoratedScore();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> bytes = Muse(document);
    // The tag, the cell record, then the staff measure's count and its
    // first frame.
    const std::size_t count = 4 + kCellRecordSize;
    // Words are stored low byte first. The count is 3 for the text, the tempo mark and the clef,
    // and the next two bytes form the first frame: type in the low byte, owner code in the high
    // byte.
    EXPECT_EQ(bytes[count] | bytes[count + 1] << 8, 3);
    EXPECT_EQ(bytes[count + 2], ObjectType::TextLine);
    EXPECT_EQ(bytes[count + 3], ObjectOwnerCode::StaffMeasure);

    struct Case
    {
        int kind;
        int code;
    };
    // The kind and the code are separate numberings. A rest's type id given as a kind counts as a
    // note or rest, and the document, which has no code of its own here, falls back to the staff
    // measure's.
    const Case cases[] = {
        {OwnerKindOf::StaffMeasure, ObjectOwnerCode::StaffMeasure},
        {OwnerKindOf::Page, ObjectOwnerCode::Page},
        {OwnerKindOf::MeasureColumn, ObjectOwnerCode::MeasureColumn},
        {OwnerKindOf::NoteOrRest, ObjectOwnerCode::NoteOrRest},
        {static_cast<int>(ObjectType::Rest), ObjectOwnerCode::NoteOrRest},
        {OwnerKindOf::Staff, ObjectOwnerCode::Staff},
        {OwnerKindOf::Document, ObjectOwnerCode::StaffMeasure},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(OwnerCodeOfKind(c.kind), c.code);
    }
    // 289 is 0x0121: owner code 1 in the high byte and type 33 in the low byte, 1 * 256 + 33.
    EXPECT_EQ(ObjectFrameWord(ObjectOwnerCode::Page, ObjectType::PageMargin), 289);
}

TEST_F(ScoreFileObjects, ObjectsWithoutARecordAreRefusedOnBothSides)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    // A rest's record is its measure's: in a note's list it has none, so
    // the list cannot be saved. Nor can a file be loaded that puts a staff
    // label (whose record is its staff's) in such a list.
    ScoreObject* chord = document->CreateObject(ObjectType::Rest);
    ASSERT_NE(chord, nullptr);
    NoteObject* note = AppendNote(document, document->StaffAt(1)->MeasureAt(1), 0, {0, kHalf});
    ASSERT_NE(note, nullptr);
    Append(NoteList(document, note), chord);
    // Only the error number matters here; the incomplete bytes are dropped.
    Muse(document, ScoreMeasureError::WriteWithoutRecord);

    // A file naming the type in a staff measure's list and in a note's; a
    // measure ruler marker is never written, so one in a file is refused too.
    note->attached->next = nullptr;
    // With the rest unlinked, the note's list is empty and the score can be saved, giving valid
    // bytes to patch.
    const std::vector<std::uint8_t> clean = Muse(document);
    for (std::uint32_t type : {ObjectType::StaffLabel, ObjectType::ArrowMarker})
    {
        SCOPED_TRACE(type);
        std::vector<std::uint8_t> bytes = clean;
        const std::size_t attachedCount = 4 + kCellRecordSize;
        // Nothing is attached to this measure, so the count word is zero and setting its low byte
        // makes it 1.
        bytes[attachedCount] = 1;
        const std::uint16_t frame = ObjectFrameWord(ObjectOwnerCode::StaffMeasure, type);
        // Just the frame word is put in, low byte first, with no record behind it. The refusal
        // therefore has to come from the type in the frame and not from the contents of a record.
        bytes.insert(bytes.begin() + attachedCount + 2,
                     {static_cast<std::uint8_t>(frame), static_cast<std::uint8_t>(frame >> 8)});
        ScoreDocument* loaded = nullptr;
        EXPECT_EQ(Read(bytes, &loaded), ScoreMeasureError::AttachedUnsupported);
        ScoreFileReader check(bytes.data(), bytes.size());
        EXPECT_EQ(VerifyMeasureSection(&check, 1, 2), ScoreMeasureError::VerifyAttached);
    }
}

// A type id that names no class at all is corrupt data, not a class whose
// record is still to come.
TEST_F(ScoreFileObjects, TypeIdsOfNoClassAreCorruptData)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(AppendNote(document, document->StaffAt(1)->MeasureAt(1), 0, {0, kHalf}), nullptr);
    const std::vector<std::uint8_t> good = Muse(document);
    const std::size_t attachedCount = 4 + kCellRecordSize;
    // The inner number is the one left in gFileErrorDetail; the outer one is the same for these
    // cases and is checked in the loop.
    struct Case
    {
        std::uint32_t type;
        int inner;
    };
    // A note is a known class but not one that can stand in this list, so it is treated like the
    // unknown ids. The arrow marker is recognised and refused with a number of its own.
    const Case cases[] = {
        {3, ScoreMeasureError::ReadAttached},
        {0x5A, ScoreMeasureError::ReadAttached},
        {0xDB, ScoreMeasureError::ReadAttached},
        {ObjectType::Note, ScoreMeasureError::ReadAttached},
        {ObjectType::ArrowMarker, ScoreMeasureError::AttachedUnsupported},
        // A picture's record is read as it stands, content and all; what
        // follows it is no longer the note record.
        {ObjectType::Picture, ScoreMeasureError::ReadNote},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        std::vector<std::uint8_t> bytes = good;
        bytes[attachedCount] = 1;
        const std::uint16_t frame = ObjectFrameWord(ObjectOwnerCode::StaffMeasure, c.type);
        bytes.insert(bytes.begin() + attachedCount + 2,
                     {static_cast<std::uint8_t>(frame), static_cast<std::uint8_t>(frame >> 8)});
        ScoreDocument* loaded = MakeScore();
        ASSERT_NE(loaded, nullptr);
        ScoreFileReader in(bytes.data(), bytes.size());
        gFileErrorDetail = 0;
        // Calls the reader directly and not through Read, since Read would swap the outer number
        // for the inner one and both are wanted here.
        EXPECT_EQ(ReadMeasureSection(&in, loaded, kCurrentFileVersion),
                  ScoreMeasureError::StaffMeasureRecord);
        EXPECT_EQ(gFileErrorDetail, c.inner);
        Close(loaded);
    }
}

TEST_F(ScoreFileObjects, CutOrCorruptObjectsStopWithTheirStep)
{
    ScoreDocument* document = MakeDecoratedScore();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> bytes = Muse(document);
    // Skips the four-byte tag, the cell record and the two-byte object count, and so points at the
    // first frame word.
    const std::size_t measureFrame = 4 + kCellRecordSize + 2;
    // The line on the note of measure 2 is followed by voice 0's plain-rest
    // count and both counts of voices 1 to 3: seven zero words.
    const std::size_t lineEnd = bytes.size() - 7 * 2;
    struct Case
    {
        const char* name;
        std::size_t cut;
        int load;
        int verify;
    };
    // The cuts leave one byte of the two-byte frame, then ten bytes of the record after a whole
    // frame, then a line record three bytes short. The first two fail in the measure's list, the
    // last in the note's, which has its own pair of numbers.
    const Case cases[] = {
        {"inside the first frame word", measureFrame + 1, ScoreMeasureError::ReadAttached,
         ScoreMeasureError::VerifyAttached},
        {"inside the text line's record", measureFrame + 2 + 10, ScoreMeasureError::ReadAttached,
         ScoreMeasureError::VerifyAttached},
        {"inside the note's line", lineEnd - 3, ScoreMeasureError::ReadNoteAttached,
         ScoreMeasureError::VerifyNoteAttached},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + c.cut);
        ScoreDocument* loaded = nullptr;
        EXPECT_EQ(Read(cut, &loaded), c.load);
        Close(loaded);
        ScoreFileReader check(cut.data(), cut.size());
        EXPECT_EQ(VerifyMeasureSection(&check, 1, 2), c.verify);
    }

    std::vector<std::uint8_t> badOwner = bytes;
    // The second byte of the frame is the owner code, and one past the last code is the smallest
    // value out of range. The type byte stays valid, so the owner alone causes the refusal.
    badOwner[measureFrame + 1] = ObjectOwnerCode::Last + 1;
    ScoreDocument* loaded = nullptr;
    EXPECT_EQ(Read(badOwner, &loaded), ScoreMeasureError::ReadAttached);
}

// A hairpin in a staff measure: read back whole, and cut inside its record
// it stops the list with the list's error.
TEST_F(ScoreFileObjects, AHairpinReadsBackAndACutRecordStopsItsList)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    auto* hairpin = New<HairpinObject>(document, ObjectType::Hairpin);
    ASSERT_NE(hairpin, nullptr);
    hairpin->SetValues(4, 30);
    // The second position gets values of its own in each member, so a reader that mixed up the two
    // ends or their members would fail SameAs.
    hairpin->positions[1] = AnchoredPosition{1, 512, 40, -87};
    hairpin->lineWidth = 7;
    Append(document->StaffAt(1)->MeasureAt(1)->AttachedList(), hairpin);
    const std::vector<std::uint8_t> bytes = Muse(document);
    ScoreDocument* loaded = nullptr;
    ASSERT_EQ(Read(bytes, &loaded), 0);
    ScoreObject* read = loaded->StaffAt(1)->MeasureAt(1)->FirstAttached();
    // Searches by type and does not assume the hairpin is first; the check after the loop stops
    // the test if it is missing.
    while (read && read->typeId != ObjectType::Hairpin)
        read = read->next;
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(static_cast<HairpinObject*>(read)->SameAs(*hairpin));
    Close(loaded);

    // The hairpin's record begins after the tag, the cell record, the object count and the frame
    // word, the last two taking two bytes each.
    const std::size_t record = 4 + kCellRecordSize + 2 + 2;
    // Zero keeps the whole frame but nothing of the record, which shows that a complete frame
    // alone is not accepted. The other cuts fall early and late within the record.
    for (const std::size_t into : {std::size_t{0}, std::size_t{10}, std::size_t{37}})
    {
        SCOPED_TRACE(into);
        const std::vector<std::uint8_t> cut(
            bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(record + into));
        EXPECT_EQ(Read(cut, &loaded), ScoreMeasureError::ReadAttached);
        Close(loaded);
        ScoreFileReader check(cut.data(), cut.size());
        EXPECT_EQ(VerifyMeasureSection(&check, 1, 2), ScoreMeasureError::VerifyAttached);
    }
}

TEST(ScoreFileLineRecord, OlderFormsAndStyles)
{
    LineObject line;
    line.anchor = AnchoredPosition{1, 2, 3, 4};
    line.dx = -300;
    line.dy = 40;
    line.reserved = 5;
    line.style = 0x0A;
    line.width = 6;
    ScoreFileWriter out;
    ASSERT_TRUE(WriteLineRecord(&out, line));
    ASSERT_EQ(out.bytes.size(), kLineRecordSize);

    // anchor, dx and dy as i32, reserved, a skipped byte, width.
    const std::vector<std::uint8_t> old = {1,    0,    2,  0, 3, 0, 4, 0,  0xD4, 0xFE,
                                           0xFF, 0xFF, 40, 0, 0, 0, 5, 99, 6};
    // The older bytes spell -300 as D4 FE FF FF, the low byte first and the sign carried through
    // four bytes. Eight bytes of anchor, eight of dx and dy and three single bytes make nineteen.
    struct Case
    {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        int version;
        std::uint8_t style;
    };
    // The first two cases read the same bytes and differ only in version: 0x0A stays as it is at
    // 41 and becomes 3 at 32. The nineteen-byte form has no style, so 0 is expected and the
    // skipped 99 must not show up in it.
    const Case cases[] = {
        {"current", &out.bytes, 41, 0x0A},
        {"arrow bit made a wavy line", &out.bytes, 32, 3},
        {"nineteen bytes", &old, 14, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreFileReader in(c.bytes->data(), c.bytes->size());
        LineObject read;
        ASSERT_TRUE(ReadLineRecord(&in, &read, c.version));
        // Reading has to use up the form completely, since the next record in a real file starts
        // right behind it.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(read.anchor.dy, 4);
        EXPECT_EQ(read.dx, -300);
        EXPECT_EQ(read.dy, 40);
        EXPECT_EQ(read.width, 6);
        EXPECT_EQ(read.style, c.style);
        // One byte less must make the read fail in each form, even though the missing byte is the
        // last one.
        ScoreFileReader cut(c.bytes->data(), c.bytes->size() - 1);
        EXPECT_FALSE(ReadLineRecord(&cut, &read, c.version));
    }
}

TEST(ScoreFileMarginRecord, WrittenWithItsFrameAndReadInBothForms)
{
    PageMarginObject margin;
    margin.rect = win::RECT{-10, 20, 3072, 1536};
    // Four different values, 0x0150 to 0x0153, so that a margin read into the wrong place is
    // noticed.
    for (int i = 0; i < 4; ++i)
        margin.margins[i] = 0x0150 + i;
    ScoreFileWriter out;
    ASSERT_TRUE(WritePageMarginRecord(&out, margin));
    // The writer puts the two-byte frame in front of the record, while the reader below expects it
    // to be consumed already. That is why the readers start at offset 2.
    ASSERT_EQ(out.bytes.size(), 2 + kPageMarginRecordSize);
    EXPECT_EQ(out.bytes[0] | out.bytes[1] << 8, 289);

    // One inch is 3072 units at this staff size.
    DocumentSettings settings;
    settings.staffSizeCode = 9;
    ScoreFileReader in(out.bytes.data() + 2, kPageMarginRecordSize);
    PageMarginObject read;
    ASSERT_TRUE(ReadPageMarginRecord(&in, &read, 41, settings));
    EXPECT_EQ(read.rect.left, -10);
    EXPECT_EQ(read.rect.bottom, 1536);
    EXPECT_EQ(read.margins[3], 0x0153);

    // Before version 9 only the rectangle is there; its centimetres are
    // worked out from it.
    ScoreFileReader old(out.bytes.data() + 2, 8);
    // Eight bytes are the four 16-bit sides of the rectangle. The object still holds the margins
    // of the previous read, so the checks below also show that they are replaced.
    ASSERT_TRUE(ReadPageMarginRecord(&old, &read, 8, settings));
    EXPECT_TRUE(old.AtEnd());
    EXPECT_EQ(read.rect.right, 3072);
    // The right side is 3072 units, one inch or 2.54 cm, kept as decimal digits in hex: 0x0254.
    // The bottom is 1536, half an inch or 1.27 cm, so the next margin is 0x0127.
    EXPECT_EQ(read.margins[2], 0x0254);
    EXPECT_EQ(read.margins[3], 0x0127);
    EXPECT_EQ(read.margins[1], UnitsToBcdCm(settings, 20));
}
