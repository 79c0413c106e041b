// The accidental object of a note: how it is found or made, its glyph and
// offset from the note's code and parentheses, automatic against
// hand placement, the word the score file keeps after a note record, and
// what deleting it does.
#include "notes/AccidentalObject.h"

#include "model/DocumentSettings.h"
#include "model/FileIO.h"
#include "model/RecordBytes.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasureRecords.h"
#include "notes/AccidentalCommands.h"
#include "notes/NoteServices.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "render/ViewFontContext.h"
#include "tests/render/ChordFormatFixture.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace accidental_object_test
{

namespace
{
// The records of the cells, as a save writes them.
int WriteCells(ScoreFileWriter* out, ScoreDocument* document, std::initializer_list<StaffMeasure*> cells)
{
    // The braced cells live until the end of the caller's full expression, so passing begin() and
    // a count is enough and nothing is copied here. The writer's result comes back unchanged, and
    // the tests expect 0.
    return WriteStaffMeasureRecords(out, document, cells.begin(), static_cast<int>(cells.size()));
}

// The duration code handed to Note. Tests that need several such notes put them 1024 ticks apart,
// so each has a time of its own.
constexpr int kQuarter = 10;
// Accidental codes count from 1, so a sharp takes the first accidental glyph, 218, and a flat with
// code 3 takes 220. Code 0 means no accidental.
constexpr int kSharp = 1;
constexpr int kFlat = 3;
// The gap and the widths below differ so that an expected offset shows which of them went into it.
// For example -85 is gap plus both parentheses, while -84 is gap plus head less stem.
constexpr int kGap = 20;
constexpr int kOpenWidth = 30;
constexpr int kCloseWidth = 35;
constexpr int kHalfWidth = 40;
constexpr int kStemWidth = 12;
constexpr int kHeadWidth = 76;

// Works with invented glyph widths instead of a real font, so every expected offset can be added
// up by hand. Nothing is drawn in these tests.
class AccidentalObjectTest : public ChordFormatFixture
{
  protected:
    // The base fixture has to run first because it provides the document that the font and
    // settings are taken from. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ChordFormatFixture::SetUp();
        font = MusicFontOfDocument(document);
        ASSERT_NE(nullptr, font);
        // Each accidental glyph its own width and height so that the
        // extents show which one was taken.
        for (int code = 1; code <= 5; ++code)
        {
            // The glyph index is the first accidental glyph plus code less one: code 1 lands on
            // 218 and code 5 on 222.
            GlyphMetricsEntry& g = font->glyphs[AccidentalObject::kFirstAccidentalGlyph + code - 1];
            g.width = 100 + code;
            g.halfWidth = kHalfWidth;
            g.metrics.m[kGlyphBlackHeight] = static_cast<std::int16_t>(200 + code);
        }
        // Glyphs 40 and 41 are the characters "(" and ")", which the accidental's display text
        // puts around its glyph.
        font->glyphs[40].width = kOpenWidth;
        font->glyphs[41].width = kCloseWidth;
        font->noteheadWidths[0][kNoteheadBlack] = kHeadWidth;
        auto& metrics = document->settings.fixedMetrics;
        metrics[DocumentSettings::Accident] = kGap;
        metrics[DocumentSettings::StemWid] = kStemWidth;
        // The extents are global, so they are replaced as a whole before codes 1 to 5 are filled
        // in. Values left by an earlier test would otherwise shift the columns.
        gAccidentalExtents = AccidentalExtents{};
        for (int code = 1; code <= 5; ++code)
        {
            gAccidentalExtents.reach[code] = 2;
            gAccidentalExtents.up[code] = 2;
            gAccidentalExtents.down[code] = 2;
        }
        // Column state also outlives a test, so it is reset here as well as before each stacking
        // pass.
        ResetAccidentalColumns();
    }

    // Finds the note's accidental or makes it. The code must be set on the note first, since glyph
    // and extents are taken from it when the object is made. The result can be null, and the cast
    // keeps it null.
    AccidentalObject* Made(TimedObject* note)
    {
        return static_cast<AccidentalObject*>(GetNoteAccidental(note, document));
    }

    // Counts the slots of the Windows font table that hold a font. Comparing two counts shows
    // whether an operation in between added one.
    int FontSlotsInUse()
    {
        int count = 0;
        for (int i = 0; i < kDocumentFontSlots; ++i)
            count += DocumentFontLogFont(document, kWinFontTable, i) != nullptr;
        return count;
    }

    // Borrowed from the document in SetUp; the fixture never frees it.
    DocumentMusicFont* font = nullptr;
};

// Covers code 0 too: the object is still made, with the usual gap but with zero glyph, width and
// height.
TEST_F(AccidentalObjectTest, ANotesAccidentalIsMadeOnceWithTheGlyphAndExtentsOfItsCode)
{
    struct Case
    {
        int code;
        int glyph;
        int width;
        int height;
    };
    // Width and height repeat what SetUp stored, 100 plus code and 200 plus code. Code 3 therefore
    // gives glyph 220, width 103 and height 203.
    const Case cases[] = {
        {0, 0, 0, 0},       {1, 218, 101, 201}, {2, 219, 102, 202},
        {3, 220, 103, 203}, {4, 221, 104, 204}, {5, 222, 105, 205},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        NoteObject* note = Note(0, tick, kQuarter, 0);
        tick += 1024;
        // Another attachment first: the accidental goes after it.
        TextBearingObject* accent = GiveAccent(note, 100);
        note->accidentalCode = static_cast<std::uint8_t>(c.code);
        AccidentalObject* accidental = Made(note);
        ASSERT_NE(nullptr, accidental);
        // The accent was the only attachment, so its next pointer shows that the accidental was
        // appended and did not replace it.
        EXPECT_EQ(accent->next, accidental);
        EXPECT_EQ(note, accidental->Note());
        EXPECT_EQ(c.glyph, accidental->glyph);
        EXPECT_EQ(c.width, accidental->imageWidth);
        EXPECT_EQ(c.height, accidental->imageHeight);
        EXPECT_EQ(-kGap, accidental->anchor.dx);
        EXPECT_EQ(0, accidental->anchor.dy);
        EXPECT_FALSE(accidental->PlacedByHand());
        EXPECT_TRUE(accidental->flags & TextBearingObject::kMusicFontSubstitution);
        EXPECT_EQ(accidental, Made(note)) << "found again, not made twice";
        // A second accidental would have been linked behind the first, so the null pointer backs
        // up the identity check above.
        EXPECT_EQ(nullptr, accidental->next);
    }
}

TEST_F(AccidentalObjectTest, NothingButANoteOrRestGetsAnAccidental)
{
    // Both a null object and a cell, which is a score object of another type, must give null and
    // not a new attachment.
    EXPECT_EQ(nullptr, GetNoteAccidental(nullptr, document));
    EXPECT_EQ(nullptr, GetNoteAccidental(Cell(), document));
}

TEST_F(AccidentalObjectTest, TheOffsetMakesRoomForParenthesesAndADisplacedHead)
{
    struct Case
    {
        const char* name;
        bool parenthesised;
        bool noteParentheses;
        bool headFlipped;
        bool stemUp;
        int offset;
    };
    // With the fixture's numbers the offsets are -20, -85, -50, -50, -84 and -20. The flipped head
    // counts only with the stem down, where the offset moves left by the head width less the stem
    // width: -20 + 12 - 76 = -84.
    const Case cases[] = {
        {"plain", false, false, false, true, -kGap},
        {"in parentheses", true, false, false, true, -kGap - kOpenWidth - kCloseWidth},
        // The head's own ")" follows the head, so only "(" comes before.
        {"note in parentheses", false, true, false, true, -kGap - kOpenWidth},
        {"both", true, true, false, true, -kGap - kOpenWidth},
        {"displaced head, stem down", false, false, true, false, -kGap + kStemWidth - kHeadWidth},
        {"displaced head, stem up", false, false, true, true, -kGap},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* note = Note(0, tick, kQuarter, 0);
        tick += 1024;
        note->accidentalCode = kFlat;
        note->parentheses = c.noteParentheses;
        note->headFlipped = c.headFlipped;
        note->stemUp = c.stemUp;
        AccidentalObject* accidental = Made(note);
        ASSERT_NE(nullptr, accidental);
        accidental->SetParenthesised(c.parenthesised);
        EXPECT_EQ(c.parenthesised, accidental->Parenthesised());
        // The enclosure state is a four-bit field in the flags, where 1 means parentheses. Masking
        // with 0x0F00 checks that the whole field is right, not just its lowest bit.
        EXPECT_EQ(c.parenthesised ? 0x0100 : 0, accidental->flags & 0x0F00);
        // Marked as placed by hand on purpose, so the check at the end shows that OnChanged really
        // clears the mark and does not just find it clear.
        accidental->flags |= AccidentalObject::kPlacedByHand;
        // OnChanged takes its view through the general ObjectValue parameter, hence the cast. It
        // recomputes the offset from the note's present state, which was altered after the object
        // was made.
        accidental->OnChanged(reinterpret_cast<ObjectValue>(view.get()));
        EXPECT_EQ(c.offset, accidental->anchor.dx);
        EXPECT_FALSE(accidental->PlacedByHand());
    }
}

TEST_F(AccidentalObjectTest, ParenthesesShowInTheDisplayText)
{
    struct Case
    {
        bool parenthesised;
        bool noteParentheses;
        const char* text;
    };
    // "\xDA" is glyph 218, the sharp. When the note itself is in parentheses the closing one is
    // left out here, whether or not the accidental is enclosed as well, and the opening one is not
    // doubled.
    const Case cases[] = {
        {false, false, "\xDA"},
        {true, false, "(\xDA)"},
        {false, true, "(\xDA"},
        {true, true, "(\xDA"},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        NoteObject* note = Note(0, tick, kQuarter, 0);
        tick += 1024;
        note->accidentalCode = kSharp;
        note->parentheses = c.noteParentheses;
        AccidentalObject* accidental = Made(note);
        ASSERT_NE(nullptr, accidental);
        accidental->SetParenthesised(c.parenthesised);
        EXPECT_STREQ(c.text, accidental->DisplayText(view.get()));
    }
}

// Runs the same chord through the columns three times: automatic, with the lower accidental placed
// by hand, and automatic again. The first pass supplies the offsets that the later ones are
// compared with.
TEST_F(AccidentalObjectTest, TheColumnsPlaceAClusterButKeepAHandPlacedAccidental)
{
    // A second: the lower sharp cannot share the first column.
    std::vector<NoteObject*> chord = Chord(0, kQuarter, {0, 1});
    for (NoteObject* n : chord)
    {
        n->stemUp = 1;
        n->accidentalCode = kSharp;
    }
    AccidentalObject* upper = Made(chord[0]);
    AccidentalObject* lower = Made(chord[1]);
    ASSERT_NE(nullptr, upper);
    ASSERT_NE(nullptr, lower);

    // Every stacking pass starts with a reset; columns still occupied from the previous pass would
    // push the same accidentals further left.
    ResetAccidentalColumns();
    // Given only the first note of the chord, the call places the accidentals of both notes.
    StackAccidentalsStemUp(view.get(), chord[0], 1);
    const int automaticUpper = upper->anchor.dx;
    const int automaticLower = lower->anchor.dx;
    EXPECT_LT(automaticLower, automaticUpper) << "the second column stands further left";

    // Dragged by hand, the lower one stays where it was put.
    SelectionGrip grip{};
    const win::POINT drag{-300, 50};
    // The drag carries 50 units of height as well, but only its sideways part may reach the grip.
    // Dragging is also what sets the hand placement mark.
    lower->DragGrip(&grip, &grip, &drag);
    EXPECT_TRUE(lower->PlacedByHand());
    EXPECT_EQ(0, grip.hitRect.top) << "only sideways";
    // The offset is written directly, so the check after stacking has an exact number that does
    // not depend on how a drag is scaled.
    lower->anchor.dx = -300;
    ResetAccidentalColumns();
    StackAccidentalsStemUp(view.get(), chord[0], 1);
    EXPECT_EQ(-300, lower->anchor.dx);
    // The upper accidental is still placed automatically, and the fixed one below it does not
    // change its column.
    EXPECT_EQ(automaticUpper, upper->anchor.dx);

    // Back to automatic placement.
    lower->OnChanged(reinterpret_cast<ObjectValue>(view.get()));
    ResetAccidentalColumns();
    StackAccidentalsStemUp(view.get(), chord[0], 1);
    // Clearing the mark is enough to get the first automatic offset back; nothing of -300 remains.
    EXPECT_EQ(automaticLower, lower->anchor.dx);
}

// The word has the hidden flag in bit 0, parentheses in bit 1, hand placement in bit 2 and the
// size of the offset in the upper 13 bits. The offset is read back as negative, that is, left of
// the head.
TEST_F(AccidentalObjectTest, TheFileWordKeepsOffsetFlagsAndHandPlacement)
{
    struct Case
    {
        const char* name;
        std::uint16_t word;
        int version;
        int offset;
        bool hidden;
        bool parenthesised;
        bool byHand;
        bool winFont;
    };
    // For example 333 << 3 | 4 is 2668: shifted right by three it gives 333, so the offset is
    // -333, and bit 2 sets hand placement. 0xFFFF sets all three flags and leaves 0x1FFF, or 8191,
    // the largest offset there is.
    const Case cases[] = {
        {"plain", 40 << 3, kCurrentFileVersion, -40, false, false, false, false},
        {"hidden", 40 << 3 | 1, kCurrentFileVersion, -40, true, false, false, false},
        {"parentheses", 75 << 3 | 2, kCurrentFileVersion, -75, false, true, false, false},
        {"by hand", 333 << 3 | 4, kCurrentFileVersion, -333, false, false, true, false},
        {"largest", 0xFFFF, kCurrentFileVersion, -0x1FFF, true, true, true, false},
        {"before the own font", 40 << 3 | 2, 32, -40, false, true, false, true},
        // Below version 10 the word is the offset itself.
        {"oldest", static_cast<std::uint16_t>(-64), 9, -64, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AccidentalObject accidental;
        // Starts without flags, so those found afterwards come from the word and the version
        // alone.
        accidental.flags = 0;
        // A height that is not zero shows that taking a word resets it. The word has no room for a
        // vertical offset.
        accidental.anchor.dy = 7;
        accidental.TakeFileWord(c.word, c.version);
        EXPECT_EQ(c.offset, accidental.anchor.dx);
        EXPECT_EQ(0, accidental.anchor.dy);
        EXPECT_EQ(c.hidden, (accidental.flags & TextBearingObject::kHidden) != 0);
        EXPECT_EQ(c.parenthesised, accidental.Parenthesised());
        EXPECT_EQ(c.byHand, accidental.PlacedByHand());
        EXPECT_EQ(c.winFont, (accidental.flags & TextBearingObject::kWinFont) != 0);
        // Only words in the packed layout can be compared with what FileWord writes. An older word
        // is a plain signed offset and would be written back in the new form.
        if (c.version >= AccidentalObject::kWordVersion)
        {
            EXPECT_EQ(c.word, accidental.FileWord());
        }
    }
    // The word keeps the magnitude: an offset right of the head comes back
    // on the left, and a larger one is cut to what the word holds.
    AccidentalObject right;
    right.anchor.dx = 50;
    // 50 and -50 give the same word, 400. The low bits are also zero, so a newly constructed
    // object carries none of the three flags.
    EXPECT_EQ(50 << 3, right.FileWord());
    right.anchor.dx = -20000;
    // 20000 does not fit into 13 bits and becomes 8191. Without the limit the shift would push
    // high bits out of the word and leave an unrelated offset.
    EXPECT_EQ(0x1FFF << 3, right.FileWord());
}

// Sends four objects through the file: an accidental with all its settings changed, one with only
// its offset changed, a note with a code but no object, and a rest.
TEST_F(AccidentalObjectTest, AMeasureComesBackWithItsAccidentals)
{
    NoteObject* sharp = Note(0, 0, kQuarter, 0);
    NoteObject* flat = Note(0, 1024, kQuarter, 2);
    NoteObject* bare = Note(0, 2048, kQuarter, 4);
    RestObject* rest = Rest(0, 3072, kQuarter, 0);
    sharp->accidentalCode = kSharp;
    flat->accidentalCode = kFlat;
    AccidentalObject* a = Made(sharp);
    AccidentalObject* b = Made(flat);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    a->SetParenthesised(true);
    // Set after Made, which would otherwise have left the default offset of -20.
    a->anchor.dx = -333;
    a->flags |= AccidentalObject::kPlacedByHand;
    // Moved without the hand placement mark, so reading must keep the stored offset and not
    // recompute it.
    b->anchor.dx = -48;
    // A code without an object writes the document's gap.
    bare->accidentalCode = kSharp;
    // A rest's code is never kept.
    rest->accidentalCode = kFlat;

    ScoreFileWriter out;
    ASSERT_EQ(0, WriteCells(&out, document, {Cell()}));
    // A different cell from the one written, so whatever is found in it came from the record.
    StaffMeasure* into = StaffMeasureAt(document, 2, 1);
    ASSERT_NE(nullptr, into);
    {
        ScoreFileReader in(out.bytes.data(), out.bytes.size());
        ASSERT_EQ(0, ReadStaffMeasureRecord(&in, document, into, nullptr, kCurrentFileVersion));
    }
    std::vector<TimedObject*> back;
    for (ScoreObject* o = into->FirstInVoice(0); o; o = o->next)
        back.push_back(static_cast<TimedObject*>(o));
    // Three notes and the rest. Asserted because the loop and the checks below index into the
    // vector.
    ASSERT_EQ(4u, back.size());
    struct Expect
    {
        int code;
        int offset;
        bool parenthesised;
        bool byHand;
    };
    // The third entry never had an object before saving, yet it comes back with one at -20,
    // because its word carried the document's gap.
    const Expect expected[] = {
        {kSharp, -333, true, true}, {kFlat, -48, false, false}, {kSharp, -kGap, false, false}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].code, back[i]->accidentalCode);
        // Uses FindAttachedObject and not Made, since Made would create a missing accidental and
        // hide a failure to read it.
        auto* accidental =
            static_cast<AccidentalObject*>(FindAttachedObject(back[i], ObjectType::Accidental, 0));
        ASSERT_NE(nullptr, accidental);
        EXPECT_EQ(expected[i].offset, accidental->anchor.dx);
        EXPECT_EQ(expected[i].parenthesised, accidental->Parenthesised());
        EXPECT_EQ(expected[i].byHand, accidental->PlacedByHand());
        EXPECT_EQ(AccidentalObject::kFirstAccidentalGlyph + expected[i].code - 1,
                  accidental->glyph);
    }
    // The rest was given a flat's code before saving. It returns with code 0 and no attachment, so
    // no accidental word may be expected after a rest.
    EXPECT_EQ(0, back[3]->accidentalCode);
    EXPECT_EQ(nullptr, FindAttachedObject(back[3], ObjectType::Accidental, 0));

    // Written again, the same bytes.
    ScoreFileWriter again;
    // Saving the cell that was read must not change the file, even though one of its notes has
    // gained an object on the way.
    ASSERT_EQ(0, WriteCells(&again, document, {into}));
    // The bare note now has an object with the gap: the same word.
    EXPECT_EQ(out.bytes, again.bytes);
}

// Making an accidental during reading must not register a font with the document, since that would
// alter the font table of the next save.
TEST_F(AccidentalObjectTest, ReadingAccidentalsAddsNoFontSoASavedFileStaysTheSame)
{
    Note(0, 0, kQuarter, 0)->accidentalCode = kSharp;
    ScoreFileWriter out;
    ASSERT_EQ(0, WriteCells(&out, document, {Cell()}));
    // Counted after writing and before reading, so a difference can only come from reading.
    const int fonts = FontSlotsInUse();
    ScoreFileReader in(out.bytes.data(), out.bytes.size());
    StaffMeasure* into = StaffMeasureAt(document, 2, 1);
    ASSERT_NE(nullptr, into);
    ASSERT_EQ(0, ReadStaffMeasureRecord(&in, document, into, nullptr, kCurrentFileVersion));
    // Makes sure an accidental was really created; otherwise an unchanged font count would prove
    // nothing.
    ASSERT_NE(nullptr, FindAttachedObject(into->FirstInVoice(0), ObjectType::Accidental, 0));
    EXPECT_EQ(fonts, FontSlotsInUse());
}

TEST_F(AccidentalObjectTest, ACutAccidentalWordIsAnErrorNotACrash)
{
    NoteObject* sharp = Note(0, 0, kQuarter, 0);
    sharp->accidentalCode = kSharp;
    ScoreFileWriter out;
    ASSERT_EQ(0, WriteCells(&out, document, {Cell()}));
    StaffMeasure* into = StaffMeasureAt(document, 2, 1);
    ASSERT_NE(nullptr, into);
    // Cell, attached count, voice count, the note record, one byte of two.
    const std::size_t cut = kCellRecordSize + 2 + 2 + kNoteRecordSize + 1;
    // The record must be longer than the cut, or the reader would get complete data and no error
    // could be expected.
    ASSERT_LT(cut, out.bytes.size());
    ScoreFileReader in(out.bytes.data(), cut);
    // The error names the accidental as the failing part, so the note record before it was read in
    // full.
    EXPECT_EQ(ScoreMeasureError::ReadAccidental,
              ReadStaffMeasureRecord(&in, document, into, nullptr, kCurrentFileVersion));
}

// Deleting works through the note's code: 0 means nothing is shown, while the attached object
// stays in the list and pointers to it remain valid.
TEST_F(AccidentalObjectTest, DeletingTheSelectedAccidentalClearsTheCodeAndKeepsTheObject)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    note->accidentalCode = kSharp;
    AccidentalObject* accidental = Made(note);
    ASSERT_NE(nullptr, accidental);
    document->pool->keepShadows = 1;
    // Set to zero so that any count found later was caused by the deletion.
    document->pool->changeCount = 0;
    EXPECT_EQ(1, accidental->DeleteSelected(view.get(), accidental, 0, 0));
    EXPECT_EQ(0, note->accidentalCode);
    EXPECT_EQ(accidental, FindAttachedObject(note, ObjectType::Accidental, 0));
    EXPECT_NE(0, document->pool->changeCount);
}

// The accidental drawn through the music font on a memory bitmap at one
// layout unit a pixel.
class AccidentalDrawingTest : public NotesFixture
{
  protected:
    static constexpr int kWidth = 1600;
    static constexpr int kHeight = 1600;
    static constexpr int kHeadX = 900;
    // Much wider than the gap of the other fixture, so that the glyph stays clear of the head at x
    // 900: its centre is expected near 780.
    static constexpr int kDrawGap = 120;

    // What one drawing left on the bitmap. The right and bottom edges lie one past the last inked
    // pixel, so right less left is the width.
    struct Ink
    {
        int count = 0;
        // Starts inside out, with the left edge at the far right and the right edge at -1, so the
        // first inked pixel sets all four sides. A drawing without ink leaves it that way, so
        // check the count before using the box.
        win::RECT box{kWidth, kHeight, -1, -1};
        int darkest = 255;
    };

    void SetUp() override
    {
        NotesFixture::SetUp();
        system->x = 0;
        system->y = 1400;
        gColumnRecords[1].tickOriginX = kHeadX;
        ResetMusicFontTable();
        // The fonts have to be installed before InitFonts, and the view needs its device context
        // before the document's music font can be set up. Each step is asserted because the next
        // relies on it.
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        dc = win::CreateCompatibleDC(nullptr);
        ASSERT_NE(nullptr, dc);
        bitmap = win::CreateCompatibleBitmap(dc, kWidth, kHeight);
        ASSERT_NE(nullptr, bitmap);
        // The previous bitmap is kept because it must be selected again before this one can be
        // deleted.
        oldBitmap = win::SelectObject(dc, bitmap);
        win::SetTextAlign(dc, win::TA_BASELINE);
        win::SetBkMode(dc, win::TRANSPARENT);
        SetViewFontContext(view.get(), {dc, dc, 1});
        ASSERT_EQ(1, SetupDocumentMusicFont(view.get()));
        document->settings.fixedMetrics[DocumentSettings::Accident] = kDrawGap;
        // A global setting that one test switches on, so the old value is saved here and put back
        // in TearDown.
        savedShowHidden = gShowHidden;
        gShowHidden = 0;
        Clear();
    }

    void TearDown() override
    {
        gShowHidden = savedShowHidden;
        ForgetViewFontContext(view.get());
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
        // TearDown also runs when SetUp stopped early, and then there may be no context yet.
        // Otherwise the order matters: deselect the bitmap, delete it, then delete the context.
        if (dc)
        {
            win::SelectObject(dc, oldBitmap);
            win::DeleteObject(bitmap);
            win::DeleteDC(dc);
        }
        NotesFixture::TearDown();
    }

    void Clear() { win::PatBlt(dc, 0, 0, kWidth, kHeight, win::WHITENESS); }

    // Clears first, so each result covers a single drawing and results can be compared with each
    // other.
    Ink Drawn(AccidentalObject* accidental)
    {
        Clear();
        accidental->Draw(view.get(), 0);
        const win::test::Image image = win::test::DCPixels(dc);
        Ink ink;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                // The top byte of a COLORREF is no colour, so it is masked off before comparing
                // with white.
                const win::COLORREF c = image.At(x, y) & 0xFFFFFF;
                if (c == 0xFFFFFF)
                    continue;
                ++ink.count;
                ink.box.left = std::min<long>(ink.box.left, x);
                ink.box.top = std::min<long>(ink.box.top, y);
                ink.box.right = std::max<long>(ink.box.right, x + 1);
                ink.box.bottom = std::max<long>(ink.box.bottom, y + 1);
                // Red alone is enough to tell black from grey: 0 is full ink, and a greyed
                // accidental stays above 0.
                ink.darkest = std::min<int>(ink.darkest, win::GetRValue(c));
            }
        return ink;
    }

    AccidentalObject* Accidental(NoteObject* note, int code)
    {
        note->accidentalCode = static_cast<std::uint8_t>(code);
        return static_cast<AccidentalObject*>(GetNoteAccidental(note, document));
    }

    int Width(int glyph) { return MusicFontOfDocument(document)->glyphs[glyph].width; }

    win::HDC dc = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;
    std::uint8_t savedShowHidden = 0;
};

TEST_F(AccidentalDrawingTest, ASharpStandsLeftOfTheHeadOnTheNotesLine)
{
    NoteObject* note = Note(0, 0, kQuarter, -4);
    AccidentalObject* sharp = Accidental(note, kSharp);
    ASSERT_NE(nullptr, sharp);
    const int headX = NoteX(note, view.get());
    const int y = NoteY(note, view.get());
    ASSERT_EQ(kHeadX, headX);
    const Ink ink = Drawn(sharp);
    // Guards the box checks below, which mean nothing when little or no ink was found.
    ASSERT_GT(ink.count, 100);
    EXPECT_EQ(0, ink.darkest) << "drawn in the ink colour";
    // Centred on the head's x less the gap, within the glyph's bearings.
    const int centre = (ink.box.left + ink.box.right) / 2;
    // The anchor is the middle of the glyph: 900 - 120 = 780. The 48 pixels of slack allow for
    // uneven space on the two sides of the glyph.
    EXPECT_LT(std::abs(centre - (headX - kDrawGap)), 48);
    EXPECT_LT(ink.box.right, headX);
    EXPECT_LT(ink.box.top, y);
    EXPECT_GT(ink.box.bottom, y);
    EXPECT_LE(ink.box.right - ink.box.left, Width(AccidentalObject::kFirstAccidentalGlyph) + 16);

    // Measuring draws nothing and covers what drawing inks.
    Clear();
    win::RECT bounds{};
    sharp->DrawWithBounds(view.get(), &bounds);
    // Drawing after measuring inks as many pixels as before, so measuring leaves the accidental's
    // appearance unchanged.
    EXPECT_EQ(0, Drawn(sharp).count - ink.count);
    EXPECT_LE(bounds.left, ink.box.left + 8);
    EXPECT_GE(bounds.right, ink.box.right - 8);
}

TEST_F(AccidentalDrawingTest, AParenthesisedFlatKeepsItsRightEdgeAndReachesFurtherLeft)
{
    NoteObject* note = Note(0, 0, kQuarter, -4);
    AccidentalObject* flat = Accidental(note, kFlat);
    ASSERT_NE(nullptr, flat);
    const Ink plain = Drawn(flat);
    ASSERT_GT(plain.count, 50);

    flat->SetParenthesised(true);
    // The offset has to be recomputed after enclosing, so that it includes the widths of both
    // parentheses.
    flat->OnChanged(reinterpret_cast<ObjectValue>(view.get()));
    const Ink enclosed = Drawn(flat);
    const int parentheses = Width(40) + Width(41);
    // With zero widths the left edge check would ask for almost no movement.
    ASSERT_GT(parentheses, 0);
    EXPECT_GT(enclosed.count, plain.count);
    EXPECT_LT(std::abs(enclosed.box.right - plain.box.right), 48);
    // Half the added width is asked for, not all of it, because glyph widths include blank space
    // that leaves no ink.
    EXPECT_LT(enclosed.box.left, plain.box.left - parentheses / 2);
    EXPECT_LT(enclosed.box.right, NoteX(note, view.get()));
}

TEST_F(AccidentalDrawingTest, HiddenOrClearedAccidentalsDrawByTheRules)
{
    NoteObject* note = Note(0, 0, kQuarter, -4);
    AccidentalObject* sharp = Accidental(note, kSharp);
    ASSERT_NE(nullptr, sharp);

    sharp->flags |= TextBearingObject::kHidden;
    EXPECT_EQ(0, Drawn(sharp).count) << "hidden";
    gShowHidden = 1;
    const Ink greyed = Drawn(sharp);
    EXPECT_GT(greyed.count, 0);
    EXPECT_GT(greyed.darkest, 0) << "grey, not black";
    gShowHidden = 0;
    // The complement is computed as an int, so it is cast back to the 16 bits of the flags.
    sharp->flags &= static_cast<std::uint16_t>(~TextBearingObject::kHidden);

    // In a voice the view does not show: greyed.
    view->visibleVoiceMask = 2;
    // The mask has only bit 1 set, while the note is in voice 0. The drawing is greyed here and
    // not left out, although hidden objects are switched off.
    EXPECT_GT(Drawn(sharp).darkest, 0);
    view->visibleVoiceMask = ScoreView::kAllVoices;

    note->hidden = 1;
    EXPECT_EQ(0, Drawn(sharp).count) << "on a hidden note";
    note->hidden = 0;

    sharp->DeleteSelected(view.get(), sharp, 0, 0);
    EXPECT_EQ(0, Drawn(sharp).count) << "deleted: the note has no code";
}
} // namespace

// A drag held to one direction: the pointer and the insertion point take
// the dragged point's height at their own x, on the view's page only.
TEST_F(AccidentalObjectTest, AConstrainedDragMovesTheInsertionPointToTheHeightOnThePage)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    note->accidentalCode = 1;
    AccidentalObject* accidental = Made(note);
    ASSERT_NE(nullptr, accidental);
    ScoreView* shown = view.get();
    // The layout page comes first, and the page of the view's location stands in when there is
    // none.
    ScorePage* page = shown->layoutPage ? shown->layoutPage : shown->location.page;
    ASSERT_NE(nullptr, page);
    SelectionGrip grip{};
    grip.locator.view = shown;
    grip.object = accidental;
    // The middle of the page in both directions, so that a move of 256 still ends on the page.
    const int x = (PageLeftX(page, shown) + PageRightX(page, shown)) / 2;
    const int y = (kPageTopOrigin + document->pageTop) / 2;
    view->insertionPoint = {x, y};

    win::POINT point{x + 300, y + 256};
    accidental->ConstrainDrag(&grip, &point);
    // The point was 300 to the right, but only its height is taken over.
    EXPECT_EQ(view->insertionPoint.x, x);
    EXPECT_EQ(view->insertionPoint.y, y + 256);

    // Below the page nothing moves.
    point = {x, document->pageTop + 1000};
    accidental->ConstrainDrag(&grip, &point);
    // The height from the first drag is still there: a point off the page is ignored and not moved
    // to the page's edge.
    EXPECT_EQ(view->insertionPoint.y, y + 256);
}

} // namespace accidental_object_test
