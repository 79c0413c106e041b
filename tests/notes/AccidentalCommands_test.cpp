// The Notes tool's accidental buttons on a note, a rest and a chord, what
// a changed accidental does to the ties around the note, the tool's click
// handler, and code that rewrites codes keeping the object in step.
#include "notes/AccidentalCommands.h"

#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MemoryPool.h"
#include "notes/AccidentalObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroupPage.h"
#include "notes/BeamGroups.h"
#include "notes/NoteServices.h"
#include "notes/PitchAccidentals.h"
#include "notes/PitchModel.h"
#include "notes/PitchOfNote.h"
#include "notes/SpellingPasses.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "render/Reformat.h"
#include "tests/notes/NotesPaletteGuard.h"
#include "tests/render/ChordFormatFixture.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace accidental_commands_test
{

namespace
{
namespace A = AccidentalCode;
namespace B = AccidentalButton;
// Passed as the duration of a note or rest; the beam test at the end uses 9 for the shorter value.
constexpr int kQuarter = 10;
// These three widths add up to the offsets the tests expect: a plain accidental sits at -20 from
// the note, a parenthesised one at -20 - 30 - 35 = -85.
constexpr int kGap = 20;
constexpr int kOpenWidth = 30;
constexpr int kCloseWidth = 35;

// Fixes the glyph widths and the accidental gap to known numbers, so that the tests can work out
// an accidental's offset by hand instead of depending on the installed font.
class AccidentalCommandsTest : public ChordFormatFixture
{
  protected:
    void SetUp() override
    {
        // The base fixture goes first, because everything after it works on the document and its
        // music font.
        ChordFormatFixture::SetUp();
        DocumentMusicFont* font = MusicFontOfDocument(document);
        ASSERT_NE(nullptr, font);
        // 40 and 41 are the character codes of the opening and the closing parenthesis. Their
        // widths differ on purpose, so a mix-up of the two sides does not go unnoticed in a sum
        // that leaves one out.
        font->glyphs[40].width = kOpenWidth;
        font->glyphs[41].width = kCloseWidth;
        document->settings.fixedMetrics[DocumentSettings::Accident] = kGap;
        // The accidentals in force live outside the fixture, so they are cleared here and again in
        // TearDown; otherwise one test's sharp could alter the keys read in the next.
        ResetAccidentalsInForce();
    }
    void TearDown() override
    {
        ResetAccidentalsInForce();
        ChordFormatFixture::TearDown();
    }

    // Looks without creating, unlike GetNoteAccidental, so a null result tells a test that the
    // note has no accidental object.
    static AccidentalObject* AccidentalOf(ScoreObject* note)
    {
        return static_cast<AccidentalObject*>(FindAttachedObject(note, ObjectType::Accidental, 0));
    }

    // The reset makes the answer independent of which note was asked about before, so two calls
    // can be compared with each other.
    int Key(TimedObject* note)
    {
        ResetAccidentalsInForce();
        return NoteMidiKey(Cell(), note, 0, true);
    }

    // Held for the whole life of a test, because the tests change the palette's state through this
    // class's static Latch and Select.
    NotesPaletteGuard palette_;
};

// Every row works on a fresh note at its own tick, so no row starts from the result of the one
// before.
TEST_F(AccidentalCommandsTest, EachButtonSetsReplacesRemovesOrParenthesises)
{
    // The code, parenthesised and latched fields describe the state before the press; result,
    // newCode and newParentheses are what must hold after it.
    struct Case
    {
        const char* name;
        int code;
        bool parenthesised;
        bool latched;
        int button;
        int result;
        int newCode;
        bool newParentheses;
    };
    // A button that matches a plain accidental removes it, but on a parenthesised one it only
    // drops the parentheses. Clearing a parenthesised sharp with the Sharp button therefore takes
    // two presses: first to a plain sharp, then to none.
    const Case cases[] = {
        {"sharp onto none", 0, false, false, B::Sharp, 1, A::Sharp, false},
        {"flat onto none", 0, false, false, B::Flat, 1, A::Flat, false},
        {"natural onto none", 0, false, false, B::Natural, 1, A::Natural, false},
        {"double sharp onto none", 0, false, false, B::DoubleSharp, 1, A::DoubleSharp, false},
        {"double flat onto none", 0, false, false, B::DoubleFlat, 1, A::DoubleFlat, false},
        {"sharp onto sharp removes it", A::Sharp, false, false, B::Sharp, 1, A::None, false},
        {"flat onto sharp replaces it", A::Sharp, false, false, B::Flat, 1, A::Flat, false},
        {"sharp onto a parenthesised sharp takes the parentheses away", A::Sharp, true, false,
         B::Sharp, 1, A::Sharp, false},
        {"latched parentheses on a new accidental", 0, false, true, B::Flat, 1, A::Flat, true},
        {"parentheses onto a sharp", A::Sharp, false, false, B::Parentheses, 1, A::Sharp, true},
        {"parentheses off again", A::Sharp, true, false, B::Parentheses, 1, A::Sharp, false},
        {"parentheses onto no accidental do nothing", 0, false, false, B::Parentheses, 0, A::None,
         false},
        {"another button does nothing", A::Flat, false, false, 12, 0, A::Flat, false},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* note = Note(0, tick, kQuarter, 0);
        tick += 512;
        // Rows that start without a code get no object here, so the button itself has to make one.
        // For the others GetNoteAccidental supplies the object that the parentheses are set on.
        if (c.code)
        {
            note->accidentalCode = static_cast<std::uint8_t>(c.code);
            auto* accidental = static_cast<AccidentalObject*>(GetNoteAccidental(note, document));
            ASSERT_NE(nullptr, accidental);
            accidental->SetParenthesised(c.parenthesised);
        }
        // Set for every row, also to false, so that a latch from an earlier row cannot put
        // parentheses around a later accidental.
        NotesPaletteGuard::Latch(B::Parentheses, c.latched);
        EXPECT_EQ(c.result, ApplyAccidentalButton(note, view.get(), c.button));
        EXPECT_EQ(c.newCode, note->accidentalCode);
        AccidentalObject* accidental = AccidentalOf(note);
        // Without a code there may be no object at all, as in the row that puts parentheses onto
        // nothing, so the checks below would not apply.
        if (c.newCode == A::None)
            continue;
        ASSERT_NE(nullptr, accidental);
        // Codes count from 1 while glyphs count from the first accidental glyph, hence the - 1:
        // code 1 shows the first glyph itself.
        EXPECT_EQ(AccidentalObject::kFirstAccidentalGlyph + c.newCode - 1, accidental->glyph);
        EXPECT_EQ(c.newParentheses, accidental->Parenthesised());
        EXPECT_EQ(c.newParentheses ? -kGap - kOpenWidth - kCloseWidth : -kGap,
                  accidental->anchor.dx);
    }
}

// A rest may still hold a code, and pressing any of these buttons must wipe it instead of acting
// on it.
TEST_F(AccidentalCommandsTest, ARestNeverGetsAnAccidental)
{
    RestObject* rest = Rest(0, 0, kQuarter, 0);
    // Only the first button meets this flat. The two after it check that a rest already cleared
    // stays clear.
    rest->accidentalCode = A::Flat;
    for (int button : {B::Sharp, B::Flat, B::Parentheses})
    {
        SCOPED_TRACE(button);
        ApplyAccidentalButton(rest, view.get(), button);
        EXPECT_EQ(0, rest->accidentalCode);
        EXPECT_EQ(nullptr, AccidentalOf(rest));
    }
    // The direct setter is held to the same rule: it reports 1, yet the old sharp is gone and the
    // requested flat is not stored.
    rest->accidentalCode = A::Sharp;
    EXPECT_EQ(1, SetNoteAccidentalCode(rest, view.get(), A::Flat));
    EXPECT_EQ(0, rest->accidentalCode);
    EXPECT_EQ(nullptr, AccidentalOf(rest));
}

// The chord starts mixed, with a flat on the middle note and nothing on the outer two, and one
// press must bring all three to the same sharp.
TEST_F(AccidentalCommandsTest, AChordTakesTheButtonOnEveryNoteAsOneStep)
{
    std::vector<NoteObject*> chord = Chord(0, kQuarter, {-2, 0, 2});
    chord[1]->accidentalCode = A::Flat;
    ASSERT_NE(nullptr, GetNoteAccidental(chord[1], document));
    EXPECT_EQ(1, ApplyAccidentalButtonToChord(chord[0], view.get(), B::Sharp));
    for (NoteObject* n : chord)
    {
        EXPECT_EQ(A::Sharp, n->accidentalCode);
        ASSERT_NE(nullptr, AccidentalOf(n));
        EXPECT_EQ(AccidentalObject::kFirstAccidentalGlyph, AccidentalOf(n)->glyph);
    }
    // Pressed on another member this time. All three notes now carry a plain sharp, so the same
    // button takes it off each of them.
    EXPECT_EQ(1, ApplyAccidentalButtonToChord(chord[2], view.get(), B::Sharp));
    for (NoteObject* n : chord)
        EXPECT_EQ(A::None, n->accidentalCode);
}

// A tie joins two notes of the same sounding key, so what counts is the key after the press and
// not whether the two codes are equal.
TEST_F(AccidentalCommandsTest, AnAccidentalThatChangesTheKeyBreaksTheTie)
{
    struct Case
    {
        const char* name;
        int firstCode;
        int secondCode;
        // Which note the button is pressed on, and the button.
        bool onSecond;
        int button;
        bool tieKept;
    };
    // In the first row only the second note rises, so the keys differ by a semitone and the tie
    // goes. In the third the first note's sharp also reaches the second, which has no code of its
    // own, so both rise and the tie stays. In the fourth the second's own flat overrides that
    // sharp.
    const Case cases[] = {
        {"sharp on the tied-into note", 0, 0, true, B::Sharp, false},
        {"the same sharp on both ends", 0, A::Sharp, false, B::Sharp, true},
        // The first note's sharp holds on to the end of the measure.
        {"sharp on the first, none on the second", 0, 0, false, B::Sharp, true},
        {"the second's own flat against the first's new sharp", 0, A::Flat, false, B::Sharp, false},
        {"the first's flat written again on the tied-into note", A::Flat, 0, true, B::Flat, true},
    };
    // Each pair takes 2048 ticks, with its second note 1024 after the first, so the pairs follow
    // one another in the same cell.
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* first = Note(0, tick, kQuarter, -2);
        NoteObject* second = Note(0, tick + 1024, kQuarter, -2);
        tick += 2048;
        // The tie is marked by hand at both ends; a command that breaks it has to clear both
        // marks.
        first->tieStarts = 1;
        second->tieEnds = 1;
        for (auto [note, code] : {std::pair{first, c.firstCode}, std::pair{second, c.secondCode}})
            if (code)
            {
                note->accidentalCode = static_cast<std::uint8_t>(code);
                ASSERT_NE(nullptr, GetNoteAccidental(note, document));
            }
        ApplyAccidentalButton(c.onSecond ? second : first, view.get(), c.button);
        // Checked separately at each end, since a tie cleared at one end only would leave the
        // other pointing at nothing.
        EXPECT_EQ(c.tieKept, first->tieStarts == 1);
        EXPECT_EQ(c.tieKept, second->tieEnds == 1);
        if (c.tieKept)
        {
            EXPECT_EQ(Key(first), Key(second));
        }
        // Leave no accidental in force for the next pair.
        for (NoteObject* n : {first, second})
            n->accidentalCode = 0;
    }
}

// The note claims to be tied into, but no earlier note exists to start the tie. The press must
// drop the claim together with the accidental hidden for it, and still apply the flat.
TEST_F(AccidentalCommandsTest, ATieEndWithoutASourceIsCleared)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    note->tieEnds = 1;
    note->tieHiddenAccidental = A::Sharp;
    ApplyAccidentalButton(note, view.get(), B::Flat);
    EXPECT_EQ(0, note->tieEnds);
    EXPECT_EQ(0, note->tieHiddenAccidental);
    EXPECT_EQ(A::Flat, note->accidentalCode);
}

// The same note is pressed three times, so the sharp is set, removed and set again. The setting is
// thus checked after both adding and removing, and with several bit patterns, so that restoring a
// fixed value would not be enough.
TEST_F(AccidentalCommandsTest, TheFormattingSettingIsGivenBackAfterTheRespacing)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x0002}, std::uint16_t{0x0105}})
    {
        SCOPED_TRACE(flags);
        document->settings.layoutFlags = flags;
        ApplyAccidentalButton(note, view.get(), B::Sharp);
        EXPECT_EQ(flags, document->settings.layoutFlags);
    }
}

// Walks one note through a wrong phase, a locked column, a real click and a miss. The order
// matters, because the note must still be bare when the real click comes.
TEST_F(AccidentalCommandsTest, TheToolHandlerAppliesTheButtonToTheNoteClicked)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    win::POINT head{};
    // The handler is aimed through the view's insertion point; the last two arguments stay 0 in
    // every call.
    ASSERT_EQ(1, note->AnchorPoint(view.get(), &head));
    view->insertionPoint = head;
    NotesPaletteGuard::Select(B::Flat);
    const int tool = 0;

    EXPECT_EQ(0, AccidentalToolHandler(view.get(), 2, tool, nullptr, win::WM_LBUTTONDOWN, 0, 0))
        << "only the first phase";
    EXPECT_EQ(0, note->accidentalCode);

    // The handler still returns 1 here, so the result does not tell a refused click from an
    // applied one; only the note's code does.
    Cell()->column->lockByte = MeasureColumn::kLocked;
    EXPECT_EQ(1, AccidentalToolHandler(view.get(), 1, tool, nullptr, win::WM_LBUTTONDOWN, 0, 0));
    EXPECT_EQ(0, note->accidentalCode) << "a locked column refuses silently";
    Cell()->column->lockByte = 0;

    // The count is zeroed just before the click, so a value other than 0 afterwards can only come
    // from this edit.
    document->pool->keepShadows = 1;
    document->pool->changeCount = 0;
    EXPECT_EQ(1, AccidentalToolHandler(view.get(), 1, tool, nullptr, win::WM_LBUTTONDOWN, 0, 0));
    EXPECT_EQ(A::Flat, note->accidentalCode);
    EXPECT_NE(0, document->pool->changeCount);

    // Nothing under the pointer: the click goes to the edit handler.
    view->insertionPoint = {head.x + 5000, head.y + 5000};
    // Had this click reached the note, Flat on a flat would have removed the accidental; the
    // unchanged code shows that it missed.
    AccidentalToolHandler(view.get(), 1, tool, nullptr, win::WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(A::Flat, note->accidentalCode);
}

TEST_F(AccidentalCommandsTest, RewrittenCodesKeepTheObjectInStep)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    note->accidentalCode = A::Sharp;
    auto* accidental = static_cast<AccidentalObject*>(GetNoteAccidental(note, document));
    ASSERT_NE(nullptr, accidental);
    // No layout here gives -999, so it shows plainly whether the update worked the offset out
    // again or left it alone.
    accidental->anchor.dx = -999;
    // As spelling and transposition rewrite the code.
    note->accidentalCode = A::DoubleFlat;
    UpdateAccidentalObject(Cell(), note);
    EXPECT_EQ(AccidentalObject::kFirstAccidentalGlyph + A::DoubleFlat - 1, accidental->glyph);
    EXPECT_EQ(-kGap, accidental->anchor.dx);

    // A hand-placed one keeps its place.
    accidental->anchor.dx = -999;
    // The flag protects only the position: the glyph must still follow the new code.
    accidental->flags |= AccidentalObject::kPlacedByHand;
    note->accidentalCode = A::Natural;
    UpdateAccidentalObject(Cell(), note);
    EXPECT_EQ(AccidentalObject::kFirstAccidentalGlyph + A::Natural - 1, accidental->glyph);
    EXPECT_EQ(-999, accidental->anchor.dx);
}
// The parentheses are stored on the object, not in the code, so the button has to create the
// missing object before it can set them.
TEST_F(AccidentalCommandsTest, ACodeWithoutItsObjectGetsOneForParentheses)
{
    // As an older file or an import leaves a note.
    NoteObject* note = Note(0, 0, kQuarter, 0);
    note->accidentalCode = A::Natural;
    ASSERT_EQ(nullptr, AccidentalOf(note));
    EXPECT_EQ(1, ApplyAccidentalButton(note, view.get(), B::Parentheses));
    ASSERT_NE(nullptr, AccidentalOf(note));
    EXPECT_TRUE(AccidentalOf(note)->Parenthesised());
    EXPECT_EQ(A::Natural, note->accidentalCode);
}

// Comparing the pointers shows that the object stays attached with code 0. A found object is
// therefore no proof that the note has an accidental; the code decides.
TEST_F(AccidentalCommandsTest, SettingNoCodeClearsTheNoteAndKeepsTheObject)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    ASSERT_EQ(1, SetNoteAccidentalCode(note, view.get(), A::Sharp));
    AccidentalObject* accidental = AccidentalOf(note);
    ASSERT_NE(nullptr, accidental);
    EXPECT_EQ(1, SetNoteAccidentalCode(note, view.get(), 0));
    EXPECT_EQ(0, note->accidentalCode);
    EXPECT_EQ(accidental, AccidentalOf(note));
}

// The code is set without an object, so the setter has to allocate one and fails. It must then
// return 0 and keep the old flat rather than store a sharp that has no object.
TEST_F(AccidentalCommandsTest, AnExhaustedPoolLeavesTheNoteAsItWas)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    note->accidentalCode = A::Flat;
    // The allocator hook is static and shared by all pools, so it is saved here and put back
    // before anything is checked.
    const auto saved = MemoryPool::heapAllocator;
    MemoryPool::heapAllocator = [](std::size_t, std::size_t) -> void* { return nullptr; };
    std::vector<void*> taken;
    // Takes blocks from 65536 bytes down to 8, halving each time and staying at a size until the
    // pool refuses it, so that no gap large enough for an object remains.
    for (std::ptrdiff_t size = 1 << 16; size >= 8; size /= 2)
        while (void* p = document->pool->Alloc(size))
            taken.push_back(p);
    // The outcome is copied into locals first, so that the checks run only after the allocator and
    // the pool's blocks are back.
    const int result = SetNoteAccidentalCode(note, view.get(), A::Sharp);
    const int code = note->accidentalCode;
    ScoreObject* made = AccidentalOf(note);
    MemoryPool::heapAllocator = saved;
    for (void* p : taken)
        document->pool->Free(p);
    EXPECT_EQ(0, result);
    EXPECT_EQ(A::Flat, code);
    EXPECT_EQ(nullptr, made);

    // The same call succeeds once memory is available, which shows that the failed attempt left
    // nothing behind that blocks it.
    EXPECT_EQ(1, SetNoteAccidentalCode(note, view.get(), A::Sharp));
    EXPECT_EQ(A::Sharp, note->accidentalCode);
    EXPECT_NE(nullptr, AccidentalOf(note));
}
TEST_F(AccidentalCommandsTest, AnAccidentalMadeByTheToolTakesTheMusicFontsSlot)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    ASSERT_EQ(1, SetNoteAccidentalCode(note, view.get(), A::Sharp));
    AccidentalObject* accidental = AccidentalOf(note);
    ASSERT_NE(nullptr, accidental);
    const win::LOGFONTA* font = DocumentFontLogFont(document, kWinFontTable, accidental->fontSlot);
    ASSERT_NE(nullptr, font);
    // The configured music font wins; when its name is empty the program's own font is expected.
    EXPECT_STREQ(gMusicFontName[0] ? gMusicFontName : kOwnMusicFontName, font->lfFaceName);
}

// Compares two ways to the same beam: the update made by the button, and a beam group deleted and
// built again from scratch.
TEST_F(AccidentalCommandsTest, TheRespacedBeamIsLaidOutWhereAFullRelayoutPutsIt)
{
    constexpr int kEighth = 9;
    NoteObject* first = Note(0, 0, kEighth, -2);
    NoteObject* second = Note(0, 512, kEighth, -4);
    NoteObject* third = Note(0, 1024, kEighth, -3);
    ASSERT_TRUE(first && second && third);
    Beam(first, second);
    Beam(second, third);
    for (NoteObject* n : {first, second, third})
    {
        // All stems get the same direction and length, so the differences in height between the
        // heads come from the pitches alone.
        n->stemUp = 1;
        n->stemLength = -448;
    }
    // Accidentals take room, so the new flat moves the heads.
    document->settings.layoutFlags = kFormatSpaceAccidentals;
    ASSERT_EQ(1, RebeamVoice(view.get(), 0, 0, 0));
    BeamGroupObject* group = FindBeamGroup(view.get(), first);
    ASSERT_NE(nullptr, group);
    ASSERT_TRUE(group->IsBeam());
    // Copied by value, because the press changes the corners of this same group in place.
    const std::vector<win::POINT> before(std::begin(group->corners), std::end(group->corners));
    const int headBefore = NoteX(second, view.get());

    ASSERT_EQ(1, ApplyAccidentalButton(second, view.get(), B::Flat));
    ASSERT_NE(headBefore, NoteX(second, view.get())) << "the respacing must move the head";
    // Must be copied before the view's groups are deleted, since the group pointer is not to be
    // used after that.
    const std::vector<win::POINT> changed(std::begin(group->corners), std::end(group->corners));

    DeleteViewBeamGroups(view.get());
    ASSERT_EQ(1, RebeamVoice(view.get(), 0, 0, 0));
    BeamGroupObject* fresh = FindBeamGroup(view.get(), first);
    ASSERT_NE(nullptr, fresh);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(fresh->corners[i].x, changed[i].x);
        EXPECT_EQ(fresh->corners[i].y, changed[i].y);
    }
    // Without this the comparison above would also pass for a beam that neither path had moved.
    bool moved = false;
    for (int i = 0; i < 4; ++i)
        moved = moved || before[i].x != changed[i].x || before[i].y != changed[i].y;
    EXPECT_TRUE(moved) << "the beam follows the heads";
}
} // namespace

} // namespace accidental_commands_test
