// The score clipboard: block copies through the clipboard score, notes
// copies and their paste with splitting and octave keys.
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/MeasureTrim.h"
#include "render/PaginationPages.h"
#include "model/DocumentObserver.h"
#include "model/DocumentPool.h"
#include "model/UndoRecord.h"
#include "model/TextBearingObject.h"
#include "notes/NoteObject.h"
#include "notes/PitchModel.h"
#include "notes/PitchOfNote.h"
#include "render/DocumentFonts.h"
#include "shell/UserInterfaceServices.h"
#include "tests/view/ViewFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreClipboard.h"
#include "view/MarqueeSelection.h"
#include "win/clipboard.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include "tests/model/PoolImage.h"

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// Duration codes as they are stored in a note, not lengths in ticks. The tests set quarters 1024
// ticks apart, so a half takes 2048 and a 4/4 measure 4096.
constexpr int kQuarter = 10;
constexpr int kHalf = 11;


using pool_image::HoldsImage;
using pool_image::ImageOf;
using pool_image::PoolImage;

// Notes whether a notice came while the wait cursor was shown and while
// the document's undo snapshots were held back.
class PasteWatch : public DocumentObserver
{
  public:
    void DocumentChanged(ScoreDocument* document, const DocumentNotice&) override
    {
        // Both flags are latched: one notice during the paste is enough to set them, and a later
        // notice with the arrow cursor back cannot clear them. waitCursor must be set before
        // watching starts.
        sawWait = sawWait || win::GetCursor() == waitCursor;
        sawSuspended = sawSuspended || document->pool->undoSuspended;
    }
    win::HCURSOR waitCursor = nullptr;
    bool sawWait = false;
    bool sawSuspended = false;
};

// The helpers count staves and measures from 1 and work on voice 0 alone. Several of them are void
// functions with ASSERT inside, which on failure leaves the helper but not the test that called
// it.
class ScoreClipboardTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ClearMessageBoxTexts();
    }

    void TearDown() override
    {
        // Key state belongs to the process and not to the score, so a key left down would shift
        // the pastes of later tests.
        for (int key : {win::VK_DOWN, win::VK_UP, win::VK_MENU})
            win::test::KeyUp(key);
        // The block copy and the note copy hang on globals (gClipboardView, gNoteClipboard), so
        // without this the next test would start with them.
        ForgetScoreClipboard();
        ViewFixture::TearDown();
    }

    void Make(int staves, int measures)
    {
        ASSERT_NE(MakeScore(staves, 4, 3, measures), nullptr);
        view->layoutPage = &document->firstPage;
        view->location.page = view->layoutPage;
        // A new view starts with a visible voice mask of 0, so the voices have to be switched on
        // here before anything is copied or pasted.
        view->visibleVoiceMask = ScoreView::kAllVoices;
        SetViewLocation(view, 1, 1);
    }

    StaffMeasure* At(int staff, int measure) { return StaffMeasureAt(document, staff, measure); }

    // Adds a note at the tail of voice 0 without sorting by tick, so a test has to add the notes
    // of a cell in rising tick order. Gives null when the cell does not exist or no note could be
    // made, which is why the callers check the result.
    NoteObject* Note(int staff, int measure, int tick, int code, int position)
    {
        StaffMeasure* cell = At(staff, measure);
        ObjectList* list = cell ? cell->VoiceList(0) : nullptr;
        auto* note = document->NewObject<NoteObject>();
        if (!list || !note)
            return nullptr;
        note->tick = static_cast<std::uint16_t>(tick);
        note->durationCode = static_cast<std::uint8_t>(code);
        note->staffPosition = note->otherStaffPosition = static_cast<std::int8_t>(position);
        InsertChainAfter(LastInChain(list), note);
        return note;
    }

    // Lists voice 0 in chain order. A missing cell gives the same empty result as a cell without
    // notes, so an empty() check alone does not prove that the measure exists. The cast relies on
    // the voice holding nothing but timed objects.
    std::vector<TimedObject*> Voice(int staff, int measure)
    {
        std::vector<TimedObject*> out;
        if (StaffMeasure* cell = At(staff, measure))
            for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
                out.push_back(static_cast<TimedObject*>(o));
        return out;
    }

    // Changes the beats on every staff, since a measure's time is stored once per staff cell. The
    // measure must exist: the cells are used without a null check.
    void SetTime(int measure, int beats)
    {
        for (int s = 1; s <= document->staffCount; ++s)
            At(s, measure)->beats = static_cast<std::uint8_t>(beats);
    }

    // Both ends of the two ranges are included, so (1, 2, 1, 3) is two staves by three measures.
    // Any earlier block copy need not be cleared by the caller.
    void CopyBlock(int firstStaff, int lastStaff, int firstMeasure, int lastMeasure)
    {
        SelectionRange range;
        range.firstStaff = static_cast<std::uint8_t>(firstStaff);
        range.lastStaff = static_cast<std::uint8_t>(lastStaff);
        range.firstMeasure = static_cast<std::uint16_t>(firstMeasure);
        range.lastMeasure = static_cast<std::uint16_t>(lastMeasure);
        ASSERT_TRUE(CopyMeasureRange(view, range));
    }

    void CopyAllNotes()
    {
        ClearScoreClipboard();
        // Halving the limits keeps the rectangle's size within int: INT_MAX / 2 - INT_MIN / 2 is
        // 1073741823 + 1073741824 = 2147483647, just INT_MAX. With the full limits the width would
        // overflow.
        CopyNotesInRect(view, win::RECT{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2});
        ASSERT_TRUE(NoteClipboardHasNotes());
    }

    // Stands at the end of the cell, where the next free tick follows the
    // notes already there.
    void StandAtEnd(int staff, int measure)
    {
        SetViewLocation(view, staff, measure);
        view->caretPosition = {INT_MAX / 4, 0};
    }

    int MidiKey(int staff, int measure, TimedObject* note)
    {
        return NoteMidiKey(At(staff, measure), note, 0, true);
    }
};

TEST_F(ScoreClipboardTest, ABlockAtTheLastStaffPastesOnlyTheStavesThatFit)
{
    Make(3, 6);
    // Each cell gets a position of its own: 5, 6, 7 on staff 1 and 9, 10, 11 on staff 2. A pasted
    // note therefore tells which staff and measure it came from.
    for (int s = 1; s <= 2; ++s)
        for (int m = 1; m <= 3; ++m)
            ASSERT_NE(Note(s, m, 0, kQuarter, s * 4 + m), nullptr);
    CopyBlock(1, 2, 1, 3);
    ASSERT_TRUE(ScoreClipboardHasSelection());
    // The copy lives in a score of its own, cut to the size of the block, and the selection that a
    // paste reads points into that score and not into the source.
    EXPECT_EQ(gClipboardSelection.document, gClipboardView->document);
    EXPECT_EQ(gClipboardView->document->staffCount, 2);
    EXPECT_EQ(gClipboardView->document->measureCount, 3);

    // Staff 3 is the last one, so only the block's first staff has a place to go. Its second staff
    // must be dropped and not wrap round to staff 1.
    SetViewLocation(view, 3, 4);
    EXPECT_EQ(PasteSelection(document, view), 1);
    for (int m = 4; m <= 6; ++m)
    {
        SCOPED_TRACE(m);
        const auto pasted = Voice(3, m);
        ASSERT_EQ(pasted.size(), 1u);
        // Measure 4 expects 4 + 1 = 5, the position given to staff 1, measure 1; a note from the
        // block's second staff would show 9 here.
        EXPECT_EQ(pasted[0]->staffPosition, 4 + (m - 3));
        EXPECT_TRUE(Voice(1, m).empty());
        EXPECT_TRUE(Voice(2, m).empty());
    }
    // The source stays as it was.
    EXPECT_EQ(Voice(3, 1).size(), 0u);
    EXPECT_EQ(Voice(1, 1).size(), 1u);
}

TEST_F(ScoreClipboardTest, AFourFourBlockGoesOntoAnEmptyThreeFourMeasureOnly)
{
    struct Case
    {
        const char* name;
        bool targetFilled;
        int pastedNotes;
        bool refused;
    };
    const Case cases[] = {{"empty 3/4", false, 1, false}, {"filled 3/4", true, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(1, 4);
        // The box texts are collected across cases, so they are cleared for the check below that
        // the accepted paste showed none.
        ClearMessageBoxTexts();
        ASSERT_NE(Note(1, 1, 0, kHalf, 2), nullptr);
        SetTime(3, 3);
        if (c.targetFilled)
        {
            ASSERT_NE(Note(1, 3, 0, kQuarter, -3), nullptr);
        }
        CopyBlock(1, 1, 1, 1);
        SetViewLocation(view, 1, 3);
        // The result is 1 for the refused paste too, so it does not tell whether anything was
        // pasted. The notes, the beats and the message box do.
        EXPECT_EQ(PasteSelection(document, view), 1);
        const auto target = Voice(1, 3);
        ASSERT_EQ(target.size(), 1u);
        if (c.refused)
        {
            EXPECT_EQ(target[0]->staffPosition, -3);
            EXPECT_EQ(At(1, 3)->beats, 3);
            EXPECT_NE(std::string(LastMessageBoxText()).find("Destination must be empty"),
                      std::string::npos);
        }
        else
        {
            EXPECT_EQ(target[0]->staffPosition, 2);
            // The empty measure takes over the block's time along with its note: its beats go from
            // 3 back to 4. In the refused case both the old note and the 3 beats stay.
            EXPECT_EQ(At(1, 3)->beats, 4);
            EXPECT_TRUE(RecentMessageBoxTexts().empty());
        }
        // The next case builds a new score, so the copy taken from this one is dropped before
        // Reset.
        ForgetScoreClipboard();
        Reset();
    }
}

TEST_F(ScoreClipboardTest, AHalfNoteWithAQuarterOfRoomIsSplitAcrossTheBarline)
{
    Make(2, 4);
    ASSERT_NE(Note(1, 1, 0, kHalf, 0), nullptr);
    // Copied before the quarters are added, so that the half is the only note in the copy.
    CopyAllNotes();
    // The quarters fill ticks 0 to 3071 and leave 1024 of the measure's 4096. The half needs 2048,
    // so 1024 stay at tick 3072 and the other 1024 go to tick 0 of measure 3, each as a quarter.
    for (int tick : {0, 1024, 2048})
        ASSERT_NE(Note(2, 2, tick, kQuarter, 1), nullptr);
    StandAtEnd(2, 2);
    EXPECT_EQ(CopyNotesBetweenStaves(view), 1);

    const auto here = Voice(2, 2);
    ASSERT_EQ(here.size(), 4u);
    EXPECT_EQ(here[3]->tick, 3072);
    EXPECT_EQ(here[3]->durationCode, kQuarter);
    const auto next = Voice(2, 3);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]->tick, 0);
    EXPECT_EQ(next[0]->durationCode, kQuarter);
}

TEST_F(ScoreClipboardTest, ArrowKeysShiftPastedNotesByAnOctaveWithinTheMidiRange)
{
    Make(2, 4);
    // The lowest note: the position where the key drops below 12.
    NoteObject* low = Note(1, 1, 0, kQuarter, 0);
    ASSERT_NE(low, nullptr);
    // Positions grow downwards.
    while (MidiKey(1, 1, low) >= 12 && low->staffPosition < 100)
        ++low->staffPosition;
    const int lowKey = MidiKey(1, 1, low);
    ASSERT_LT(lowKey, 12);
    NoteObject* mid = Note(1, 2, 0, kQuarter, 0);
    ASSERT_NE(mid, nullptr);
    const int midKey = MidiKey(1, 2, mid);

    struct Case
    {
        const char* name;
        int key;
        int sourceMeasure;
        int sourceKey;
        int expected;
    };
    const Case cases[] = {
        {"Down lowers an octave", win::VK_DOWN, 2, midKey, midKey - 12},
        {"Up raises an octave", win::VK_UP, 2, midKey, midKey + 12},
        {"Down below key 0 keeps the octave", win::VK_DOWN, 1, lowKey, lowKey},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearScoreClipboard();
        SetViewLocation(view, 1, 1);
        CopyNotesInRect(view, win::RECT{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2});
        ASSERT_TRUE(NoteClipboardHasNotes());
        // Only the source note of the case stays in the copy.
        NoteClipNode* chain = gNoteClipboard->first[0];
        ASSERT_NE(chain, nullptr);
        // The copy's chain runs in score order, the note of measure 1 first and that of measure 2
        // after it. Moving the head on leaves the second, cutting the link leaves the first; the
        // midiKey check below confirms which one stayed.
        if (c.sourceMeasure == 2)
            gNoteClipboard->first[0] = chain->nextChord;
        else
        {
            chain->nextChord = nullptr;
        }
        ASSERT_EQ(gNoteClipboard->first[0]->midiKey, c.sourceKey);

        StaffMeasure* cell = At(2, 4);
        // All cases paste into the same cell. Emptying it first removes the note of the case
        // before, so that exactly one note is expected each time.
        cell->DeleteVoices(view);
        SetViewLocation(view, 2, 4);
        view->caretPosition = {INT_MIN / 4, 0};
        // The octave is not an argument: the paste reads it from the keys held down while it runs.
        // The key must go down before the call and come up before the next case, or Down and Up
        // would be held together.
        win::test::KeyDown(c.key);
        EXPECT_EQ(CopyNotesBetweenStaves(view), 1);
        win::test::KeyUp(c.key);
        const auto pasted = Voice(2, 4);
        ASSERT_EQ(pasted.size(), 1u);
        EXPECT_EQ(MidiKey(2, 4, pasted[0]), c.expected);
    }
}

// Pasted notes show the signs the key needs and no more: a C and an F
// sharp in G major stay plain, an F natural keeps its natural with the
// object that draws it, so that the score reads the same once saved and
// opened again (the loader gives every stored code its sign).
TEST_F(ScoreClipboardTest, PastedNotesCarryOnlyTheAccidentalsTheKeyNeeds)
{
    namespace A = AccidentalCode;
    // One step up from the key without accidentals is one sharp, G major, whose signature raises
    // F.
    constexpr int kG = kNoAccidentalsKey + 1;
    Make(1, 4);
    // Starts at cell 0, the one ahead of the first measure, so that the key holds from the very
    // start. The mask clears the old key bits alone and leaves the clef bits in the same word; the
    // shift binds tighter than the |, so it is done before the two are joined.
    for (int m = 0; m <= 4; ++m)
        At(1, m)->clefKey = static_cast<std::uint16_t>(
            (At(1, m)->clefKey & ~StaffMeasure::kKeyMask) | kG << StaffMeasure::kKeyShift);
    NoteObject* c = Note(1, 1, 0, kQuarter, 0);
    NoteObject* fSharp = Note(1, 1, 1024, kQuarter, 0);
    NoteObject* fNatural = Note(1, 1, 2048, kQuarter, 0);
    ASSERT_TRUE(c && fSharp && fNatural);
    // The staff's C and F by their sound in G major.
    const auto placeOn = [&](NoteObject* note, int pitchClass)
    {
        for (int position = -12; position <= 12; ++position)
        {
            note->staffPosition = note->otherStaffPosition = static_cast<std::int8_t>(position);
            if (MidiKey(1, 1, note) % 12 == pitchClass)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(placeOn(c, 0));
    // Found without an accidental on the note: remainder 6 is F sharp, which the key signature
    // gives to the plain F of the staff.
    ASSERT_TRUE(placeOn(fSharp, 6));
    // The same place on the staff as the F sharp, so only the natural separates them. It takes the
    // sound from remainder 6 to 5, which the next check makes sure of before anything is copied.
    fNatural->staffPosition = fNatural->otherStaffPosition = fSharp->staffPosition;
    fNatural->accidentalCode = A::Natural;
    ASSERT_EQ(MidiKey(1, 1, fNatural) % 12, 5);
    SetViewLocation(view, 1, 1);
    CopyAllNotes();
    SetViewLocation(view, 1, 3);
    view->caretPosition = {INT_MIN / 4, 0};
    ASSERT_EQ(CopyNotesBetweenStaves(view), 1);
    const auto pasted = Voice(1, 3);
    ASSERT_EQ(pasted.size(), 3u);
    struct Expected
    {
        const char* name;
        int pitchClass;
        int code;
    };
    const Expected expected[] = {{"C", 0, A::None}, {"F sharp", 6, A::None}, {"F natural", 5, A::Natural}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(MidiKey(1, 3, pasted[i]) % 12, expected[i].pitchClass);
        EXPECT_EQ(pasted[i]->accidentalCode, expected[i].code);
        // The code on the note and the attached object are two separate records of one sign. A
        // code without its object would sound right but not be drawn, so both have to be there or
        // both missing.
        ScoreObject* sign = FindAttachedObject(pasted[i], ObjectType::Accidental, 0);
        EXPECT_EQ(sign != nullptr, expected[i].code != A::None) << "an accidental object draws the sign";
    }
}

TEST_F(ScoreClipboardTest, ATextCopyEmptiesTheScoreClipboard)
{
    Make(1, 2);
    ASSERT_NE(Note(1, 1, 0, kQuarter, 0), nullptr);
    CopyBlock(1, 1, 1, 1);
    ASSERT_TRUE(ScoreClipboardHasSelection());
    // Copying notes clears the score clipboard first and so loses the block above; the block is
    // copied once more afterwards.
    CopyAllNotes();
    CopyBlock(1, 1, 1, 1);

    TextBearingObject* text =
        TextBearingObject::ConstructWithText(document, "Allegro", ObjectType::PlainTextBearing);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->CopyToClipboard(0), 1);
    EXPECT_FALSE(ScoreClipboardHasSelection());
    EXPECT_FALSE(NoteClipboardHasNotes());
    EXPECT_EQ(gClipboardView, nullptr);

    SetViewLocation(view, 1, 2);
    // With nothing to paste the result is 0 and a hint is shown, unlike the refusal of a filled
    // measure, which returns 1 and opens a message box.
    EXPECT_EQ(PasteSelection(document, view), 0);
    EXPECT_STREQ(LastHintText(), "No selection");
    EXPECT_TRUE(Voice(1, 2).empty());
}

TEST_F(ScoreClipboardTest, ClearingTheScoreClipboardEmptiesTheSystemClipboard)
{
    Make(1, 2);
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::EmptyClipboard();
    const char text[] = "x";
    // The size of 2 includes the closing zero that CF_TEXT needs. Once SetClipboardData has taken
    // the handle the clipboard owns the memory, so the test must neither write to it nor free it.
    win::HGLOBAL memory = win::GlobalAlloc(win::GHND, sizeof text);
    std::memcpy(win::GlobalLock(memory), text, sizeof text);
    win::GlobalUnlock(memory);
    win::SetClipboardData(win::CF_TEXT, memory);
    win::CloseClipboard();
    ASSERT_TRUE(win::IsClipboardFormatAvailable(win::CF_TEXT));
    // The text was put there directly and not by a score copy, so this shows that clearing empties
    // the system clipboard whatever it holds.
    ClearScoreClipboard();
    EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_TEXT));
}

TEST_F(ScoreClipboardTest, DuplicatingAMeasureCopiesEveryStaffsNotesIntoTheNext)
{
    Make(2, 3);
    TimedObject* a = Note(1, 1, 0, kQuarter, 1);
    TimedObject* b = Note(1, 1, 1024, kQuarter, 2);
    ASSERT_NE(Note(2, 1, 0, kHalf, -2), nullptr);
    // A beam is linked both ways between notes. The copies must be linked to each other: links
    // taken over as they are would lead from measure 2 back to a and b in measure 1.
    a->nextInBeam = b;
    b->previousInBeam = a;
    DuplicateMeasureContents(document, view, 1);
    const auto upper = Voice(1, 2);
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_EQ(upper[0]->nextInBeam, upper[1]);
    EXPECT_EQ(upper[1]->previousInBeam, upper[0]);
    EXPECT_EQ(upper[1]->staffPosition, 2);
    ASSERT_EQ(Voice(2, 2).size(), 1u);
    EXPECT_EQ(Voice(2, 2)[0]->durationCode, kHalf);
    // Only the measure straight after the source is filled.
    EXPECT_EQ(Voice(1, 3).size(), 0u);
}

// Blocks of before still hold the same bytes (blocks added since may stay).

TEST_F(ScoreClipboardTest, APasteIsOneUndoStepThatPutsTheScoreBackByteForByte)
{
    struct Case
    {
        const char* name;
        int measures;
        int targetMeasure;
        // The block is three measures long and ends at targetMeasure + 2. From 3 it ends at 5,
        // inside the six; from 5 it ends at 7 and from 11 at 13, one more than the score had.
        int measuresAfter;
    };
    // Twelve measures fill the first page: the last case adds a page.
    const Case cases[] = {{"inside the score", 6, 3, 6},
                          {"past the end, growing it", 6, 5, 7},
                          {"past the page's end, adding a page", 12, 11, 13}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(2, c.measures);
        for (int m = 1; m <= 3; ++m)
            ASSERT_NE(Note(1, m, 0, kQuarter, m), nullptr);
        ASSERT_NE(Note(2, 2, 0, kHalf, -1), nullptr);
        CopyBlock(1, 2, 1, 3);
        document->pool->keepShadows = 1;
        // Taken after the notes and the copy, so that the set-up is not part of the step the paste
        // makes. The image and the step count that follow are the state Undo has to bring back.
        ScoreDocument::TakeUndoSnapshot(document);
        const PoolImage before = ImageOf(document->pool);
        const int steps = UndoChainLength(document->pool->undoChain);

        SetViewLocation(view, 1, c.targetMeasure);
        ASSERT_EQ(PasteSelection(document, view), 1);
        EXPECT_EQ(document->measureCount, c.measuresAfter);
        EXPECT_EQ(Voice(1, c.targetMeasure + 2).size(), 1u);
        EXPECT_EQ(document->pool->undoSuspended, 0) << "snapshots taken again";
        EXPECT_EQ(UndoChainLength(document->pool->undoChain), steps + 1) << "one step";

        Undo(document, view, false);
        EXPECT_TRUE(HoldsImage(document->pool, before));
        EXPECT_EQ(document->measureCount, c.measures);
        // The measure after the target is checked because the target of the first case, measure 3,
        // holds a source note of its own and is not empty after the undo.
        EXPECT_TRUE(Voice(1, c.targetMeasure + 1).empty());
        ForgetScoreClipboard();
    }
}

TEST_F(ScoreClipboardTest, APasteRunsUnderTheWaitCursorWithSnapshotsHeldAndPutsBothBack)
{
    Make(1, 4);
    ASSERT_NE(Note(1, 1, 0, kQuarter, 2), nullptr);
    CopyBlock(1, 1, 1, 1);
    // The cursor before the paste must differ from the wait cursor, or putting it back could not
    // be told from never having changed it.
    const win::HCURSOR cross = win::LoadCursor(nullptr, win::IDC_CROSS);
    PasteWatch watch;
    watch.waitCursor = win::LoadCursor(nullptr, win::IDC_WAIT);
    ASSERT_NE(watch.waitCursor, cross);
    watch.Observe(document);
    win::SetCursor(cross);
    SetViewLocation(view, 1, 3);
    EXPECT_EQ(PasteSelection(document, view), 1);
    // The watch is a local and is gone before TearDown deals with the document, so it stops
    // observing here.
    watch.Observe(nullptr);
    // Both flags start false, so these checks also fail if the paste sends no notice at all.
    EXPECT_TRUE(watch.sawWait) << "the wait cursor while the paste ran";
    EXPECT_TRUE(watch.sawSuspended) << "no undo snapshots inside the paste";
    EXPECT_EQ(win::GetCursor(), cross);
    EXPECT_EQ(document->pool->undoSuspended, 0);
    EXPECT_EQ(Voice(1, 3).size(), 1u);
}

TEST_F(ScoreClipboardTest, DuplicatingASystemCopiesTheViewsMeasureIntoTheNext)
{
    Make(2, 4);
    ASSERT_NE(Note(1, 2, 0, kQuarter, 3), nullptr);
    ASSERT_NE(Note(2, 2, 0, kHalf, -2), nullptr);
    // A decoy in the system's first measure: position 5 in measure 3 would mean that the copy
    // started from the system and not from the view's location, which gives 3.
    ASSERT_NE(Note(1, 1, 0, kQuarter, 5), nullptr);
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    SetViewLocation(view, 1, 2);
    EXPECT_EQ(system->Duplicate(view), nullptr) << "no object of its own";
    ASSERT_EQ(Voice(1, 3).size(), 1u);
    EXPECT_EQ(Voice(1, 3)[0]->staffPosition, 3);
    ASSERT_EQ(Voice(2, 3).size(), 1u);
    EXPECT_EQ(Voice(2, 3)[0]->durationCode, kHalf);
    EXPECT_EQ(Voice(1, 2).size(), 1u) << "measure 1 is not the one copied";
    EXPECT_TRUE(Voice(1, 4).empty());
}

TEST_F(ScoreClipboardTest, ABlockCopyCarriesAWinFontTextIntoTheClipboardScoresFontTable)
{
    Make(1, 2);
    win::LOGFONTA font{};
    font.lfHeight = -40;
    std::strcpy(font.lfFaceName, "Courier New");
    constexpr int kSlot = 9;
    ASSERT_EQ(SetDocumentFontLogFont(document, kWinFontTable, kSlot, &font), 1);
    auto* line = document->NewObject<TextBearingObject>(ObjectType::TextLine);
    ASSERT_NE(line, nullptr);
    // The flag makes fontSlot an index into the Win font table of the document that holds the
    // text. A clone with the bare number would point into the clipboard score's table, where the
    // font has to be entered as well.
    line->flags = TextBearingObject::kWinFont;
    line->fontSlot = kSlot;
    ASSERT_NE(At(1, 1)->AttachedList(), nullptr);
    InsertChainAfter(LastInChain(At(1, 1)->AttachedList()), line);

    CopyBlock(1, 1, 1, 1);
    ScoreDocument* clip = gClipboardView->document;
    auto* clone = static_cast<TextBearingObject*>(StaffMeasureAt(clip, 1, 1)->FirstAttached());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->typeId, ObjectType::TextLine);
    // Looked up through the clone's own slot and not kSlot, since the font may stand at another
    // slot in the clipboard score's table.
    const win::LOGFONTA* carried = DocumentFontLogFont(clip, kWinFontTable, clone->fontSlot);
    ASSERT_NE(carried, nullptr) << "the font is in the clipboard score's table";
    EXPECT_STREQ(carried->lfFaceName, "Courier New");
    EXPECT_EQ(carried->lfHeight, -40);
}

// The limit itself is outside: a distance of 15 is still one place, in either order, while 116 -
// 100 = 16 is not.
TEST(TicksCloseTest, TicksWithinSixteenAreOnePlace)
{
    EXPECT_TRUE(TicksClose(100, 115));
    EXPECT_TRUE(TicksClose(115, 100));
    EXPECT_FALSE(TicksClose(100, 116));
}

} // namespace

namespace
{

TEST_F(ScoreClipboardTest, DeletingMeasuresOfTheClipboardScoreKeepsItsPageAndSystem)
{
    EnsureClipboardScoreSize(1, 4);
    ASSERT_NE(gClipboardView, nullptr);
    ScoreDocument* clip = gClipboardView->document;
    ScoreSystem* system = clip->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    SetViewLocation(gClipboardView, 1, 1);
    // Takes measures 2 and 3 out of four, so two are left and the last measure of both page and
    // system must drop from 4 to 2. The system must be the same object as before, not one built
    // anew.
    DeleteMeasureRange(gClipboardView, 2, 3);
    EXPECT_EQ(clip->measureCount, 2);
    EXPECT_EQ(clip->firstPage.firstSystem, system);
    EXPECT_EQ(clip->firstPage.lastMeasure, 2);
    EXPECT_EQ(system->lastMeasure, 2);
}

} // namespace

namespace
{

// Leftovers of a longer score in the column two past a measure.
void MarkColumnPast(ScoreDocument* document, int measure)
{
    // The column may lie past the score's end: with six measures and the last pasted one at 7,
    // this writes column 9. Any values but zero would do, as the test only asks whether they were
    // cleared.
    MeasureColumn* column = ColumnAt(document, measure + 2);
    ASSERT_NE(column, nullptr);
    column->barlineByte = 0x33;
    column->repeatCount = 4;
    column->extraMeasures = 3;
}

TEST_F(ScoreClipboardTest, APastePastTheEndEndsTheScoreAtTheLastPastedMeasure)
{
    struct Case
    {
        const char* name;
        int measures;
        int targetMeasure;
        // Says whether the leftovers must be gone. Inside the score, column 7 of eight belongs to
        // a real measure and must keep its values; past the end they must be cleared, or they
        // would show up when the score grows again.
        bool trimmed;
    };
    const Case cases[] = {{"inside the score", 8, 3, false},
                          {"past the end", 6, 5, true},
                          {"past the page's end", 12, 11, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(2, c.measures);
        for (int m = 1; m <= 3; ++m)
            ASSERT_NE(Note(1, m, 0, kQuarter, m), nullptr);
        CopyBlock(1, 2, 1, 3);
        const int lastPasted = c.targetMeasure + 2;
        MarkColumnPast(document, lastPasted);
        SetViewLocation(view, 2, c.targetMeasure);
        // Set to another voice than the 0 that Voice() reads. The pasted note is still expected in
        // voice 0, so a block keeps its own voices, and the view must keep this one.
        view->location.currentVoice = 1;

        ASSERT_EQ(PasteSelection(document, view), 1);
        const MeasureColumn* past = ColumnAt(document, lastPasted + 2);
        ASSERT_NE(past, nullptr);
        EXPECT_EQ(past->barlineByte == 0, c.trimmed);
        EXPECT_EQ(past->repeatCount == 0, c.trimmed);
        EXPECT_EQ(past->extraMeasures == 0, c.trimmed);
        const ScorePage* last = &document->firstPage;
        // Pages are chained from firstPage, so the walk ends at the last page there is. One left
        // over behind the music would fail the two checks on it; pageIndex counts from 0, hence
        // the + 1.
        while (last->next)
            last = static_cast<const ScorePage*>(last->next);
        EXPECT_EQ(last->lastMeasure, document->measureCount) << "no page past the end";
        EXPECT_EQ(document->settings.pageCount, last->pageIndex + 1);
        EXPECT_EQ(view->location.staffIndex, 2);
        EXPECT_EQ(view->location.measureIndex, c.targetMeasure);
        EXPECT_EQ(view->location.currentVoice, 1);
        EXPECT_EQ(Voice(2, lastPasted).size(), 1u);
        ForgetScoreClipboard();
        Reset();
    }
}

TEST_F(ScoreClipboardTest, APastePastTheEndIsOneBlockPasteUndoStep)
{
    Make(2, 12);
    ASSERT_NE(Note(1, 1, 0, kQuarter, 1), nullptr);
    CopyBlock(1, 2, 1, 3);
    document->pool->keepShadows = 1;
    ScoreDocument::TakeUndoSnapshot(document);
    const int steps = UndoChainLength(document->pool->undoChain);
    SetViewLocation(view, 1, 11);
    ASSERT_EQ(PasteSelection(document, view), 1);
    ASSERT_EQ(UndoChainLength(document->pool->undoChain), steps + 1);
    // The head of the chain is the newest record, here the one the paste has just added.
    const UndoRecord* step = document->pool->undoChain;
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->code1, 7);
    EXPECT_EQ(step->code2, 0);
    EXPECT_EQ(step->code3, 4) << "the trim inside leaves the paste's own codes";
}

} // namespace
