/*
 * Checks how the accidentals of a chord are spread over columns to the left of the notes and what
 * horizontal offset each gets. The code under test works on two globals: gAccidentalExtents says
 * how far each kind reaches up and down, and gAccidentalColumns holds the slots taken so far.
 * SetUp fills the extents and glyph widths with round numbers. Tests then build notes, reset the
 * columns, run one placement function and compare slots, offsets and return values. Without the
 * reset, slots from an earlier chord would count as taken.
 */
#include "render/AccidentalStack.h"

#include "model/DocumentSettings.h"
#include "tests/render/ChordFormatFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kQuarter = 10;
constexpr int kSharp = 1;
constexpr int kFlat = 3;
constexpr int kNatural = 5;
// The first column's offset is -kSpaceAfter, and each further column lies two half widths further
// left: -20, -100, -180.
constexpr int kSpaceAfter = 20;
constexpr int kHalfWidth = 40;
constexpr int kOpenWidth = 30;
constexpr int kCloseWidth = 35;

class AccidentalStackTest : public ChordFormatFixture
{
  protected:
    void SetUp() override
    {
        // The base SetUp has to come first, because the font and settings changed below belong to
        // its document.
        ChordFormatFixture::SetUp();
        // Sharps reach two positions each way, flats two up and one down,
        // naturals one each way.
        gAccidentalExtents = AccidentalExtents{};
        gAccidentalExtents.reach[kSharp] = 2;
        gAccidentalExtents.up[kSharp] = 2;
        gAccidentalExtents.down[kSharp] = 2;
        gAccidentalExtents.reach[kFlat] = 2;
        gAccidentalExtents.up[kFlat] = 2;
        gAccidentalExtents.down[kFlat] = 1;
        gAccidentalExtents.reach[kNatural] = 1;
        gAccidentalExtents.up[kNatural] = 1;
        gAccidentalExtents.down[kNatural] = 1;
        DocumentMusicFont* font = MusicFontOfDocument(document);
        ASSERT_NE(nullptr, font);
        // Accidental codes 1 to 5 use consecutive glyphs from kFirstAccidentalGlyph on, so all
        // five get the same width.
        for (int g = kFirstAccidentalGlyph; g < kFirstAccidentalGlyph + 5; ++g)
            font->glyphs[g].halfWidth = kHalfWidth;
        font->glyphs[40].width = kOpenWidth;
        font->glyphs[41].width = kCloseWidth;
        document->settings.fixedMetrics[DocumentSettings::Accident] = kSpaceAfter;
        // The columns are global and would otherwise carry over from the test before.
        ResetAccidentalColumns();
    }

    // The column holding the note's accidental, or -1.
    static int ColumnOf(const TimedObject* note)
    {
        // The slot is found by staff position alone, so the notes of a chord under test need
        // different positions. Slots that hold heads are skipped.
        for (int k = 0; k < AccidentalColumns::kColumns; ++k)
            for (const AccidentalSlot& slot : gAccidentalColumns.slots[k])
                if (!slot.isHead && slot.position == note->staffPosition &&
                    slot.position != AccidentalSlot::kEmpty)
                    return k;
        return -1;
    }

    std::vector<AccidentalObject*> Accidentals(const std::vector<NoteObject*>& notes, int code)
    {
        std::vector<AccidentalObject*> out;
        for (NoteObject* n : notes)
        {
            out.push_back(GiveAccidental(n, code));
            // Starts at 1, which no expected offset equals, so an accidental that was never placed
            // shows up.
            out.back()->anchor.dx = 1;
        }
        return out;
    }
};

TEST_F(AccidentalStackTest, ColumnRoomByTheExtentsOfSlotAndNote)
{
    struct Case
    {
        const char* name;
        int slotPosition;
        bool slotIsHead;
        int noteCode, notePosition;
        int room;
    };
    // Larger positions lie lower. Two sharps need a distance of three, as each reaches two
    // positions. The flat at -2 reaches only one down toward the slot at 0, so it fits where a
    // sharp at the same place does not.
    const Case cases[] = {
        {"sharp three below a sharp", 0, false, kSharp, 3, 1},
        {"sharp two below a sharp", 0, false, kSharp, 2, 0},
        {"sharp three above a sharp", 0, false, kSharp, -3, 1},
        {"sharp two above a sharp", 0, false, kSharp, -2, 0},
        {"sharp two below a head", 0, true, kSharp, 2, 0},
        {"sharp three below a head", 0, true, kSharp, 3, 1},
        {"flat reaches less far down", 0, false, kFlat, -2, 1},
        {"a note without accidental fits anywhere", 0, false, 0, 0, 1},
    };
    NoteObject* note = Note(0, 0, kQuarter, 0);
    ASSERT_NE(nullptr, note);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetAccidentalColumns();
        // The slot is filled by hand, so the room check is tested without relying on the stacking
        // functions.
        AccidentalSlot& slot = gAccidentalColumns.slots[0][0];
        slot.position = static_cast<std::int8_t>(c.slotPosition);
        slot.isHead = c.slotIsHead ? 1 : 0;
        slot.code = c.slotIsHead ? 0 : kSharp;
        note->staffPosition = static_cast<std::int8_t>(c.notePosition);
        note->accidentalCode = static_cast<std::uint8_t>(c.noteCode);
        EXPECT_EQ(c.room, AccidentalColumnHasRoom(0, note));
        EXPECT_EQ(1, AccidentalColumnHasRoom(1, note)) << "an empty column";
    }
}

TEST_F(AccidentalStackTest, AFullColumnHasNoRoomEvenWithoutCollision)
{
    for (int s = 0; s < AccidentalColumns::kSlots; ++s)
    {
        AccidentalSlot& slot = gAccidentalColumns.slots[0][s];
        // Slots stand 6 apart while naturals reach 1, and the note at 40 is far below the last of
        // them. Only the lack of a free slot can refuse it.
        slot.position = static_cast<std::int8_t>(-100 + 6 * s);
        slot.code = kNatural;
    }
    NoteObject* note = Note(0, 0, kQuarter, 40);
    ASSERT_NE(nullptr, note);
    note->accidentalCode = kNatural;
    EXPECT_EQ(0, AccidentalColumnHasRoom(0, note));
}

TEST_F(AccidentalStackTest, ChordsStackIntoColumnsLeftwards)
{
    struct Case
    {
        const char* name;
        std::vector<int> positions; // top first
        int code;
        bool stemUp;
        std::vector<int> columns;
        std::vector<int> offsets;
        // The number of columns the chord uses.
        int result;
    };
    // Sharps at 0, 1 and 2 are all too close to share a column, so each gets its own, with the
    // middle one furthest left. Naturals reach one position, so a distance of two lets all three
    // share column 0.
    const Case cases[] = {
        {"a cluster of seconds needs three columns", {0, 1, 2}, kSharp, true, {0, 2, 1},
         {-20, -180, -100}, 3},
        {"naturals a third apart share one column", {-2, 0, 2}, kNatural, true, {0, 0, 0},
         {-20, -20, -20}, 1},
        {"a second's sharps go to the second column", {0, 1}, kSharp, false, {0, 1},
         {-20, -100}, 2},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<NoteObject*> notes;
        for (int p : c.positions)
            notes.push_back(Note(0, tick, kQuarter, p));
        for (NoteObject* n : notes)
            n->stemUp = c.stemUp ? 1 : 0;
        std::vector<AccidentalObject*> accidentals = Accidentals(notes, c.code);
        // Each chord stands alone, so nothing tucks under a previous chord.
        Cell()->VoiceList(0)->next = notes[0];
        // Linking both ways to the list head leaves the chords of earlier cases out, so a walk
        // back from this chord ends at once.
        notes[0]->previous = Cell()->VoiceList(0);
        ResetAccidentalColumns();
        const int result = c.stemUp ? StackAccidentalsStemUp(view.get(), notes[0], 1)
                                    : StackAccidentalsStemDown(view.get(), notes[0], 1);
        EXPECT_EQ(c.result, result);
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ(c.columns[i], ColumnOf(notes[i])) << "note " << i;
            EXPECT_EQ(c.offsets[i], accidentals[i]->anchor.dx) << "note " << i;
        }
        tick += 1024;
    }
}

TEST_F(AccidentalStackTest, SeventeenNoteChordOverflowsIntoTheNextColumn)
{
    std::vector<NoteObject*> notes;
    // The notes run from -64 to 64 in steps of 8, too far apart for sharps to collide. Only the
    // number of slots per column can push one into the next column.
    for (int i = 0; i < 17; ++i)
        notes.push_back(Note(0, 0, kQuarter, -64 + 8 * i));
    std::vector<AccidentalObject*> accidentals = Accidentals(notes, kSharp);
    ResetAccidentalColumns();
    StackAccidentalsStemDown(view.get(), notes[0], 1);

    int inFirst = 0;
    for (const AccidentalSlot& slot : gAccidentalColumns.slots[0])
        inFirst += slot.position != AccidentalSlot::kEmpty ? 1 : 0;
    EXPECT_EQ(AccidentalColumns::kSlots, inFirst);
    int second = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const int column = ColumnOf(notes[i]);
        ASSERT_GE(column, 0) << "every accidental is placed";
        if (column == 1)
        {
            ++second;
            // Column 1 lies one full accidental width further left: -20 - 80 = -100.
            EXPECT_EQ(-20 - 2 * kHalfWidth, accidentals[i]->anchor.dx);
        }
        else
            EXPECT_EQ(-20, accidentals[i]->anchor.dx);
    }
    EXPECT_EQ(1, second);
}

TEST_F(AccidentalStackTest, ParenthesesAndUserPlacementMoveOrKeepTheOffset)
{
    struct Case
    {
        const char* name;
        std::uint16_t flags;
        bool noteParentheses;
        int offset;
        int parenthesised;
    };
    // A natural with its own parentheses makes room for both: -20 - 30 - 35 = -85. When the note's
    // parentheses enclose it, only the opening width is added, giving -50. Flag 0x8000 keeps the
    // offset the user chose.
    const Case cases[] = {
        {"plain natural", 0x0000, false, -20, 0},
        {"natural in parentheses", 0x0100, false, -20 - kOpenWidth - kCloseWidth, 1},
        {"note's own parentheses close it", 0x0000, true, -20 - kOpenWidth, 1},
        {"user placed keeps its offset", 0x8000, false, -333, 0},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* note = Note(0, tick, kQuarter, 0);
        ASSERT_NE(nullptr, note);
        note->parentheses = c.noteParentheses ? 1 : 0;
        AccidentalObject* accidental = GiveAccidental(note, kNatural, c.flags);
        ASSERT_NE(nullptr, accidental);
        // Every case starts from -333, so it shows both that the user's offset survives and that
        // the others are replaced.
        accidental->anchor.dx = -333;
        ResetAccidentalColumns();
        EXPECT_EQ(c.parenthesised, PlaceNoteAccidental(document, note, 1));
        EXPECT_EQ(c.offset, accidental->anchor.dx);
        // largestOffset is kept as a positive distance and also takes in user placed accidentals,
        // here 333.
        EXPECT_EQ(-c.offset, gAccidentalColumns.largestOffset);
        tick += 1024;
    }
}

TEST_F(AccidentalStackTest, ApplyZeroLeavesTheOffsets)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    AccidentalObject* accidental = GiveAccidental(note, kSharp);
    ASSERT_NE(nullptr, accidental);
    accidental->anchor.dx = 7;
    // With 0 as the last argument the placement is only measured: largestOffset becomes 20, but
    // the accidental keeps its 7.
    PlaceNoteAccidental(document, note, 0);
    EXPECT_EQ(7, accidental->anchor.dx);
    EXPECT_EQ(20, gAccidentalColumns.largestOffset);
}

TEST_F(AccidentalStackTest, AccidentalsTuckUnderTheChordBeforeWhenClear)
{
    struct Case
    {
        const char* name;
        int previousPosition;
        bool previousUp;
        int position;
        int tuck;
    };
    // Below an upward stem a distance of 4 is enough and 2 is not. Distance alone does not decide,
    // though: 3 and 8 are five apart and still give no tuck.
    const Case cases[] = {
        {"well below an upward stem", -2, true, 2, 1},
        {"too close below an upward stem", -2, true, 0, 0},
        {"both below the staff", 3, true, 8, 0},
        {"beside a downward stem's heads", -6, false, 0, 1},
        {"against a downward stem's heads", -1, false, 0, 0},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* before = Note(0, tick, kQuarter, c.previousPosition);
        before->stemUp = c.previousUp ? 1 : 0;
        // The note follows half a case step later in the same voice, which makes before its
        // previous chord. The next case starts another 512 ticks on.
        NoteObject* note = Note(0, tick + 512, kQuarter, c.position);
        ASSERT_NE(nullptr, GiveAccidental(note, kSharp));
        ResetAccidentalColumns();
        CheckAccidentalsAgainstPreviousChord(note);
        EXPECT_EQ(c.tuck, gAccidentalColumns.tuck);
        // Entries left in column 0 would take room from the chord that is stacked next.
        for (const AccidentalSlot& slot : gAccidentalColumns.slots[0])
            EXPECT_EQ(AccidentalSlot::kEmpty, slot.position) << "column 0 is emptied again";
        tick += 1024;
    }
}

TEST_F(AccidentalStackTest, ExtentsComeFromTheGlyphsWithTheFlatShorterUpwards)
{
    // Static storage keeps the whole glyph table off the stack.
    static GlyphMetricsEntry glyphs[kGlyphCodes];
    for (int code = 1; code <= 5; ++code)
    {
        GlyphMetricsRecord& m = glyphs[kFirstAccidentalGlyph + code - 1].metrics;
        m.m[4] = 130;
        m.m[kGlyphDepth] = 70;
    }
    // This overwrites the extents that SetUp chose; the next test's SetUp puts them back.
    FillAccidentalExtents(glyphs);
    EXPECT_EQ(3, gAccidentalExtents.reach[kSharp]);
    EXPECT_EQ(3, gAccidentalExtents.up[kSharp]);
    // The same metrics give a sharp 3 up and 2 down, while a flat gets one less upwards. Its reach
    // stays at 3, so reach can't be taken from a flat's up value.
    EXPECT_EQ(2, gAccidentalExtents.up[kFlat]);
    EXPECT_EQ(3, gAccidentalExtents.reach[kFlat]);
    EXPECT_EQ(2, gAccidentalExtents.down[kSharp]);
}
} // namespace
