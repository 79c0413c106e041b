// Tuplets in the score file: nested groups with a tuplet in every style
// saved, loaded and saved again unchanged; the record's parts and its
// size; the fixes for old versions; damaged records.
#include "model/FileIO.h"
#include "model/RecordBytes.h"
#include "model/ScoreFileObjects.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreSystem.h"
#include "notes/NoteDuration.h"
#include "notes/NoteServices.h"
#include "notes/TupletObject.h"
#include "render/MeasureSpacing.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "view/ViewLocation.h"

#include <algorithm>
#include <vector>

namespace
{

// Writes the view's score into memory rather than to disk. WriteScore reports success as 0; a
// failure is recorded by EXPECT but the bytes written so far still come back, so a caller's size
// check can fail as well.
std::vector<std::uint8_t> WrittenTupletScore(ScoreView* view)
{
    ScoreFileWriter out;
    EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
    return out.bytes;
}

// Gives the tests measures with nested groups. Each FillMeasure call adds its two tuplets to the
// shared vector, which the tests then reach by index, so the order of the calls matters.
class TupletScoreFile : public ScoreFileFolder
{
  protected:
    // Measure m: two quarters of a 5:4 group, a triplet of eighths inside
    // it, two more quarters; a "3" on the triplet and a "5" on the group,
    // both in the style.
    void FillMeasure(ScoreView* view, int measure, int style)
    {
        ScoreDocument* document = view->document;
        StaffMeasure* cell = StaffMeasureAt(document, 1, measure);
        // An ASSERT inside this void helper leaves only the helper, not the test that called it. A
        // measure given up halfway shows later as a short tuplets vector.
        ASSERT_NE(cell, nullptr);
        struct Chord
        {
            std::uint8_t code, index, enclosing;
        };
        // Seven notes: only the three eighths carry an enclosing value, since they lie inside the
        // 5:4 group, while the four quarters belong to that group directly and leave it 0.
        const Chord chords[] = {{kQuarter, 1, 0},    {kQuarter, 1, 0},    {kEighth, 0, 0x54},
                                {kEighth, 0, 0x54},  {kEighth, 0, 0x54},  {kQuarter, 1, 0},
                                {kQuarter, 1, 0}};
        std::vector<NoteObject*> notes;
        int tick = 0;
        for (const Chord& c : chords)
        {
            // The last field runs -2, -3 and so on to -8. The subtraction is done in size_t and
            // wraps, and the narrowing cast brings back the small negative number.
            NoteObject* note = AppendNote(document, cell, 0,
                                          {static_cast<std::uint16_t>(tick), c.code, false,
                                           false, static_cast<std::int8_t>(-2 - notes.size())});
            ASSERT_NE(note, nullptr);
            note->tupletKind = 1;
            note->tupletNormal = c.index;
            note->enclosingTuplet = c.enclosing;
            // The duration is asked for after the tuplet fields are set, and the sum becomes the
            // start tick of the next note.
            tick += NoteDurationOf(note);
            notes.push_back(note);
        }
        // AttachTuplet works through the view, so the view is first placed on this measure and its
        // system laid out.
        SetViewLocationInSystem(view, SystemOfMeasure(view, measure), 1, measure);
        LayoutSystemMeasures(view);
        // The triplet starts at the first eighth, notes[2], and the group at the first quarter,
        // notes[0]. The triplet is attached first, so it comes first in tuplets.
        for (auto [note, label] : {std::pair{notes[2], "3"}, std::pair{notes[0], "5"}})
        {
            auto* tuplet =
                static_cast<TupletObject*>(document->CreateObject(ObjectType::Tuplet));
            ASSERT_NE(tuplet, nullptr);
            tuplet->bracket.lineWidth = static_cast<std::int8_t>(TupletLineWidth(document));
            ASSERT_EQ(AttachTuplet(tuplet, view, note, style, label), 1);
            tuplets.push_back(tuplet);
        }
    }

    // In the order attached: after filling measures 1, 2, 3 in turn, measure m has its triplet at
    // 2(m-1) and its group right after it. The fixture does not free them.
    std::vector<TupletObject*> tuplets;
};

TEST_F(TupletScoreFile, NestedTupletsInEveryStyleSaveLoadAndSaveAgainUnchanged)
{
    ScoreView* made = NewScoreWith(1, 3, false);
    ASSERT_NE(made, nullptr);
    for (int style = 0; style < TupletObject::kStyles; ++style)
        FillMeasure(made, style + 1, style);
    // Two for each of the three styles; this also stops the test if FillMeasure gave up early.
    ASSERT_EQ(tuplets.size(), 6u);
    // The square bracket holds a real line; the curve has its points.
    EXPECT_NE(tuplets[2]->bracket.end.tick + tuplets[2]->bracket.end.dx, 0);
    EXPECT_TRUE(tuplets[4]->points.ticks[3] != 0 || tuplets[4]->points.y[3] != 0);
    // The file keeps the view's place: back where a loaded score opens.
    SetViewLocationInSystem(made, SystemOfMeasure(made, 1), 1, 1);
    const std::string path = Path("Tuplets.vl");
    ASSERT_TRUE(SaveAt(made, path)) << LastMessageBoxText();
    const std::vector<std::uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());
    int error = 0;
    int version = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "Tuplets copy", &error, &version);
    ASSERT_NE(back, nullptr) << error;
    int found = 0;
    for (int m = 1; m <= 3; ++m)
        for (ScoreObject* o = StaffMeasureAt(back->document, 1, m)->FirstInVoice(0); o; o = o->next)
            for (ScoreObject* a = FirstAttachedObject(o); a; a = a->next)
                if (a->typeId == ObjectType::Tuplet)
                {
                    auto* t = static_cast<TupletObject*>(a);
                    // Style s was put into measure s + 1, so measure m must give back m - 1.
                    EXPECT_EQ(t->Style(), m - 1);
                    ++found;
                }
    EXPECT_EQ(found, 6);
    const std::vector<std::uint8_t> again = WrittenTupletScore(back);
    // The sizes must match first: the three-iterator mismatch below does not look for the end of
    // the second vector and would read past a shorter one.
    ASSERT_EQ(again.size(), first.size());
    const auto differs = std::mismatch(first.begin(), first.end(), again.begin());
    EXPECT_TRUE(differs.first == first.end())
        << "first difference at byte " << (differs.first - first.begin());
}

TEST_F(TupletScoreFile, TheRecordIsTheTextRecordTheBracketBlockAndThePointBlock)
{
    ScoreView* made = NewScoreWith(1, 1, false);
    ASSERT_NE(made, nullptr);
    FillMeasure(made, 1, TupletObject::kCurvedBracket);
    TupletObject* tuplet = tuplets[0];
    tuplet->points.spare = 0xA5;
    ScoreFileWriter out;
    // Write gets only the writer, so the document is supplied through this global, and the earlier
    // value is put back right after the call.
    ScoreDocument* before = gRecordDocument;
    gRecordDocument = made->document;
    const int size = tuplet->Write(&out);
    gRecordDocument = before;
    // A one-character number is a glyph: no text follows the 24 bytes.
    EXPECT_EQ(size, 24 + 22 + 18);
    // The text record takes bytes 0 to 23, the bracket block 24 to 45 and the point block 46 to
    // 63. The bytes are indexed next, so a wrong size has to end the test here.
    ASSERT_EQ(out.bytes.size(), 64u);
    EXPECT_EQ(out.bytes[22], '3');
    EXPECT_EQ(out.bytes[63], 0xA5) << "the spare byte is kept";

    // Reads one record as if it came from a file of the given version, attached to the given note.
    // Both globals are restored before returning, so one read does not affect the next. The result
    // is 1 for a full record and 0 for a short one.
    const auto readBack = [&](const std::vector<std::uint8_t>& bytes, int version,
                              ScoreObject* note, TupletObject* into)
    {
        const std::uint16_t keptVersion = gReadingFileVersion;
        ScoreObject* keptOwner = gReadingAttachedOwner;
        gReadingFileVersion = static_cast<std::uint16_t>(version);
        gReadingAttachedOwner = note;
        ScoreFileReader in(bytes.data(), bytes.size());
        const int ok = into->Read(made, &in);
        gReadingFileVersion = keptVersion;
        gReadingAttachedOwner = keptOwner;
        return ok;
    };
    auto* copy = static_cast<TupletObject*>(made->document->CreateObject(ObjectType::Tuplet));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(readBack(out.bytes, kCurrentFileVersion, nullptr, copy), 1);
    EXPECT_EQ(copy->points.spare, 0xA5);
    EXPECT_EQ(copy->Style(), TupletObject::kCurvedBracket);
    // One cut in each block: 10 in the text record, 30 in the bracket block, 50 in the point
    // block. At 63 only the spare byte is missing, and that must fail too.
    for (std::size_t cut : {std::size_t{10}, std::size_t{30}, std::size_t{50}, std::size_t{63}})
    {
        SCOPED_TRACE(cut);
        const std::vector<std::uint8_t> shorter(out.bytes.begin(),
                                                out.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(readBack(shorter, kCurrentFileVersion, nullptr, copy), 0);
    }

    // Older files: absolute ticks below version 6, no x offsets below 3.
    std::vector<std::uint8_t> old = out.bytes;
    const auto put16 = [&](std::size_t at, int value)
    {
        // Low byte first, as the record stores its 16-bit values.
        old[at] = static_cast<std::uint8_t>(value);
        old[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put16(24 + 2, 1536);  // start tick
    put16(24 + 4, 40);    // start dx
    put16(24 + 8 + 2, 1280); // end tick, before the start
    NoteObject* note = made->document->NewObject<NoteObject>();
    ASSERT_NE(note, nullptr);
    note->tick = 1024;
    ASSERT_EQ(readBack(old, 5, note, copy), 1);
    // The start becomes relative to the note: 1536 - 1024 = 512.
    EXPECT_EQ(copy->bracket.start.tick, 512);
    // The end becomes relative to the start, and 1280 - 1536 is negative, so it is held at 0.
    EXPECT_EQ(copy->bracket.end.tick, 0);
    EXPECT_EQ(copy->bracket.start.dx, 40);
    ASSERT_EQ(readBack(old, 2, note, copy), 1);
    EXPECT_EQ(copy->bracket.start.dx, 0);
    put16(24 + 8 + 2, 2048);
    ASSERT_EQ(readBack(old, 5, note, copy), 1);
    // With the end after the start the difference is kept: 2048 - 1536 = 512.
    EXPECT_EQ(copy->bracket.end.tick, 512);

    // A style no drawing has reads as the number alone.
    std::vector<std::uint8_t> styled = out.bytes;
    // Setting both low bits gives 3 whatever style was there, one past the last of the styles 0 to
    // 2.
    styled[9] = static_cast<std::uint8_t>(styled[9] | 0x03);
    ASSERT_EQ(readBack(styled, kCurrentFileVersion, nullptr, copy), 1);
    EXPECT_EQ(copy->Style(), TupletObject::kNumberOnly);
}

TEST_F(TupletScoreFile, ACutTupletRecordFailsItsList)
{
    ScoreView* made = NewScoreWith(1, 1, false);
    ASSERT_NE(made, nullptr);
    FillMeasure(made, 1, TupletObject::kSquareBracket);
    ScoreFileWriter out;
    ScoreDocument* before = gRecordDocument;
    gRecordDocument = made->document;
    ASSERT_EQ(WriteObjectList(&out, made->document, tuplets[0]), ObjectListResult::Done);
    gRecordDocument = before;
    ASSERT_EQ(out.bytes.size(), 2u + 64u) << "the tuplet with its frame";
    ScoreObject* tail = made->document->CreateObject(ObjectType::Tuplet);
    ASSERT_NE(tail, nullptr);
    ScoreFileReader whole(out.bytes.data(), out.bytes.size());
    // The complete list must read first, so that the failure below can only come from the missing
    // bytes.
    EXPECT_EQ(ReadObjectList(&whole, made, &tail, 1, true), ObjectListResult::Done);
    // 61 of 66 bytes are left. The frame accounts for only two, so at least three bytes of the
    // record itself are gone.
    ScoreFileReader cut(out.bytes.data(), out.bytes.size() - 5);
    EXPECT_EQ(ReadObjectList(&cut, made, &tail, 1, true), ObjectListResult::Failed);
}

} // namespace
