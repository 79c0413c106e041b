/*
 * Exercises what a user does to notes: accidentals, beams, values, deleting, moving, the dialogs
 * and the Notes menu. The fixture builds a voice in one measure, and Focus makes the note's beam
 * group and stores its grips in head and active. Command passes both on, so Focus has to come
 * first. Results are read from the notes, from the ticks left in the voice and from the newest
 * undo record. Where a dialog opens, its steps are queued before the call that runs it. Globals
 * that change how commands act are set at both ends of each test.
 */
#include "signs/ClefKeyEditingFixture.h"

#include "model/UndoRecord.h"
#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "notes/AccentObject.h"
#include "notes/AccidentalCommands.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/BeamToggle.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/MoveVoiceDialog.h"
#include "notes/NoteCommands.h"
#include "notes/NoteSettingsDialog.h"
#include "notes/RestObject.h"
#include "notes/RestPlacement.h"
#include "render/SelectionGrip.h"
#include "resources/resource.h"
#include "shell/Options.h"
#include "tests/notes/NotesPaletteGuard.h"
#include "tests/shell/DialogScript.h"
#include "view/ScoreView.h"
#include "view/ScoreViewMessages.h"
#include "win/menu.h"
#include "win/resource.h"
#include "win/input.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// Lengths in ticks, on a scale where a quarter is 1024.
constexpr int kEighth = 512;
constexpr int kSixteenth = 256;
// Duration codes rise by one as the length doubles: 8 for a sixteenth, 9 for an eighth, and 11 for
// the half notes used further down.
constexpr std::uint8_t kEighthCode = 9;
constexpr std::uint8_t kSixteenthCode = 8;

// Dialog steps as a user takes them: a button pressed from the keyboard,
// a field typed over, a click near the top of a spin bar (one line up).
namespace steps
{
using dialog_script::Step;
// Returns the function as it is; the name marks a step of a script that only checks the dialog.
Step Look(std::function<void(win::HWND)> look)
{
    return look;
}
Step Click(int id)
{
    return [id](win::HWND dialog)
    {
        win::SetFocus(win::GetDlgItem(dialog, id));
        // Return presses OK, while Space works a focused check box or button without closing the
        // dialog.
        win::test::KeyPress(id == win::IDOK ? win::VK_RETURN : win::VK_SPACE);
    };
}
Step Type(int id, const char* text)
{
    return dialog_script::TypeInto(id, text);
}
Step ClickTop(int id)
{
    return [id](win::HWND dialog)
    {
        win::RECT r{};
        win::GetWindowRect(win::GetDlgItem(dialog, id), &r);
        // Two pixels below the top edge lies in the upper of the two arrows, so the value goes up
        // by one.
        win::test::Click((r.left + r.right) / 2, r.top + 2);
        // The click is taken before the steps that follow.
        win::MSG msg;
        // Only mouse messages are taken out here. Anything else that waits in the queue stays for
        // the dialog's own loop.
        while (
            win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
        {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
    };
}
void WhenTheDialogRuns(std::vector<Step> script)
{
    dialog_script::RunWhenTheDialogOpens(std::move(script));
}
// A dialog that closes early, or does not open, leaves steps over. Tests check this so that such a
// script does not pass unnoticed.
bool AllTaken()
{
    return dialog_script::gNextStep == dialog_script::gSteps.size();
}
} // namespace steps

// ------------------------------------------------------------------
// The accidental cycle, as a table of its own.

TEST(NoteCommandCycle, AccidentalCodesFollowTheKeyAndTheDirection)
{
    // {present code, key alteration, direction, next code}; -1 no change.
    struct Case
    {
        // The code returned is the button to click. When it equals the present code, the click
        // takes the accidental away: {1, 0, -1, 1} is a sharp that goes down to none.
        int c, k, direction, next;
    } const cases[] = {
        {0, -1, 1, 5},  {0, 0, 1, 1},   {0, 1, 1, 2},    {0, -1, -1, 4}, {0, 0, -1, 3},
        {0, 1, -1, 5},  {1, -1, 1, 2},  {1, 0, 1, 2},    {1, 1, 1, 2},   {1, -1, -1, 5},
        {1, 0, -1, 1},  {1, 1, -1, 5},  {2, -1, 1, -1},  {2, 0, 1, -1},  {2, 1, 1, -1},
        {2, -1, -1, 1}, {2, 0, -1, 1},  {2, 1, -1, 2},   {3, -1, 1, 5},  {3, 0, 1, 3},
        {3, 1, 1, 5},   {3, -1, -1, 4}, {3, 0, -1, 4},   {3, 1, -1, 4},  {4, -1, 1, 4},
        {4, 0, 1, 3},   {4, 1, 1, 3},   {4, -1, -1, -1}, {4, 0, -1, -1}, {4, 1, -1, -1},
        {5, -1, 1, 1},  {5, 0, 1, 1},   {5, 1, 1, 5},    {5, -1, -1, 5}, {5, 0, -1, 3},
        {5, 1, -1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "code " << c.c << " key " << c.k << " dir " << c.direction);
        // The last argument stands for Ctrl. Without it the key decides what comes next; with it
        // the codes are passed in order.
        EXPECT_EQ(NextAccidentalCode(c.c, c.k, c.direction, false), c.next);
    }
}

TEST(NoteCommandCycle, CtrlStepsThroughAllSixCodes)
{
    std::vector<int> up;
    int code = 0;
    for (int i = 0; i < 6; ++i)
    {
        // The function gives 1 to 5 in turn and then 5 once more. The present code coming back
        // means that it is clicked away, so the sixth step arrives at 0.
        const int next = NextAccidentalCode(code, 0, 1, true);
        // Reaching 0 clicks the present accidental again (it goes).
        code = next == code ? 0 : next;
        up.push_back(code);
    }
    EXPECT_EQ(up, (std::vector<int>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(NextAccidentalCode(0, 0, -1, true), 5);
    EXPECT_EQ(NextAccidentalCode(1, 0, -1, true), 1) << "down to none clicks the sharp away";
}

// ------------------------------------------------------------------

class NoteCommandFixture : public ClefKeyEditingFixture
{
  protected:
    // The options are globals, so they get known values here and again in TearDown; a test that
    // leaves early then hands nothing on. The cell is the measure most helpers work on: first
    // staff, measure 1.
    void SetUp() override
    {
        ClefKeyEditingFixture::SetUp();
        win::test::ResetWindowing();
        gModifierByte = 0;
        gToggleSecondaryBeams = 0;
        gBeamToRests = 1;
        cell = Cell(1, 1);
    }

    void TearDown() override
    {
        gModifierByte = 0;
        gToggleSecondaryBeams = 0;
        gBeamToRests = 1;
        gNoteSettingsNote = nullptr;
        win::test::ResetWindowing();
        ClefKeyEditingFixture::TearDown();
    }

    // Places a note by tick and staff position in measure 1 unless another is given. Positions
    // grow downwards, so -5 is one step above -4.
    NoteObject* At(int tick, int position, std::uint8_t code = kQuarterCode, int measure = 1)
    {
        return Add(Cell(1, measure), {tick, position}, code);
    }

    RestObject* RestAt(int tick, std::uint8_t code)
    {
        auto* rest = static_cast<RestObject*>(document->CreateObject(ObjectType::Rest));
        EXPECT_NE(rest, nullptr);
        rest->tick = static_cast<std::uint16_t>(tick);
        rest->durationCode = code;
        // The rest goes to the end of the voice, whatever its tick. Notes and rests must therefore
        // be added in the order of their ticks.
        InsertChainAfter(LastInChain(cell->VoiceList(0)), rest);
        return rest;
    }

    // A beam is chained in both directions, and both links have to be set for the commands to see
    // the pair as beamed.
    static void Link(TimedObject* a, TimedObject* b)
    {
        a->nextInBeam = b;
        b->previousInBeam = a;
    }

    // Focuses the note: its group's grips, the chain head as the focus and
    // the note's handle as the active one.
    BeamGroupObject* Focus(TimedObject* note)
    {
        // The group is created for the note and then looked up, since the later steps need the
        // object itself.
        Stand(1, 1);
        CreateBeamGroup(view, note, 0, 0, 0);
        BeamGroupObject* group = FindBeamGroup(view, note);
        EXPECT_NE(group, nullptr);
        if (!group)
            return nullptr;
        head = group->MakeGrips(view);
        EXPECT_NE(head, nullptr);
        active = nullptr;
        // The group's grips stand together in the chain, so the walk ends at the first grip of
        // another object. If no grip refers to the note, active stays null.
        for (SelectionGrip* g = head; g && g->object == group; g = g->next)
            if (g->referencedNote == note)
                active = g;
        // The view needs the same two grips as the fixture, because some commands read them from
        // the view. A command may change the voice, so tests call Focus again before the next one.
        view->focusGrip = head;
        view->activeGrip = active;
        return group;
    }

    // Uses the grips stored by the latest Focus. The result is 1 when the group has dealt with the
    // command and 0 when it leaves it to others.
    int Command(BeamGroupObject* group, std::uint32_t id)
    {
        return group->OnCommand(head, active, id, 0);
    }

    // Tests compare this count before and after a command, as the set-up may have left records of
    // its own.
    int UndoSteps() const
    {
        int count = 0;
        for (UndoRecord* r = document->pool->undoChain; r; r = r->next)
            ++count;
        return count;
    }

    // Reads the record at the head of the chain, which is the newest. Without a record the result
    // is an empty vector, so a comparison fails cleanly and no null is followed.
    std::vector<int> Codes() const
    {
        const UndoRecord* r = document->pool->undoChain;
        return r ? std::vector<int>{r->code1, r->code2, r->code3} : std::vector<int>{};
    }

    // Walks the whole chain of the voice. Each object gives one entry, so the list shows what was
    // added or removed as well as what moved.
    std::vector<int> Ticks(int voice = 0, int measure = 1)
    {
        std::vector<int> ticks;
        for (ScoreObject* o = Cell(1, measure)->FirstInVoice(voice); o; o = o->next)
            ticks.push_back(static_cast<TimedObject*>(o)->tick);
        return ticks;
    }

    StaffMeasure* cell = nullptr;
    // Both are set by Focus: the first grip of the group, and the one that refers to the focused
    // note.
    SelectionGrip* head = nullptr;
    SelectionGrip* active = nullptr;
};

TEST_F(NoteCommandFixture, UpOnANoteWithAFlatInTheKeyGivesANatural)
{
    // A key that flattens the note's letter.
    int key = -1;
    // Looks for the first key that lowers the letter at position -4, so the test does not depend
    // on how the keys are numbered. A key still at -1 means that none was found.
    for (int k = 0; k < kKeyIndexCount && key < 0; ++k)
        if (KeyAlterationAtPosition(ClefCode::Treble, k, -4) == -1)
            key = k;
    ASSERT_GE(key, 0);
    SetClefKey(1, ClefCode::Treble, key);
    NoteObject* note = At(0, -4);
    Stand(1, 1);
    const int button = SelectedAccidentalButton();
    // In this key a note without an accidental already sounds flat, so one step up is a natural,
    // code 5, and not a sharp.
    EXPECT_EQ(CycleNoteAccidental(view, note, 1), 1);
    EXPECT_EQ(note->accidentalCode, 5);
    // Down from a natural in that key: the flat of the key again (none).
    EXPECT_EQ(CycleNoteAccidental(view, note, -1), 1);
    EXPECT_EQ(note->accidentalCode, 0);
    EXPECT_EQ(SelectedAccidentalButton(), button) << "the palette's button is left alone";
}

// ------------------------------------------------------------------
// Toggle Beam.

TEST_F(NoteCommandFixture, ToggleBeamJoinsSplitsAndRefuses)
{
    struct Case
    {
        const char* name;
        std::uint8_t secondCode;
        bool beamed;
        bool towardPrevious;
        bool joinedAfter;
    } const cases[] = {
        {"two eighths join toward the next", kEighthCode, false, false, true},
        {"two eighths join toward the previous", kEighthCode, false, true, true},
        {"a beam splits", kEighthCode, true, false, false},
        {"an eighth and a quarter stay apart", kQuarterCode, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cutting the chain at the head of the voice empties it, so each case starts with its own
        // two notes.
        cell->VoiceList(0)->next = nullptr;
        NoteObject* a = At(0, -4, kEighthCode);
        NoteObject* b = At(kEighth, -3, c.secondCode);
        if (c.beamed)
            Link(a, b);
        Stand(1, 1);
        const int steps = UndoSteps();
        // Toward the previous note the command is given on b, otherwise on a; the pair is the same
        // either way.
        ToggleBeamAtNote(c.towardPrevious ? b : a, view, c.towardPrevious ? 1 : 0, 0);
        EXPECT_EQ(a->nextInBeam == b && b->previousInBeam == a, c.joinedAfter);
        // A change must leave one undo step. For the eighth and the quarter, which stay apart, no
        // record is looked for.
        if (c.joinedAfter != c.beamed)
        {
            EXPECT_EQ(UndoSteps(), steps + 1);
            EXPECT_EQ(Codes(), (std::vector<int>{7, 0, 6}));
        }
    }
}

// Two half notes join only as a two-note tremolo, and only with a tremolo
// accent among the first eight marks of the first chord; without one the
// command changes nothing.
TEST_F(NoteCommandFixture, TwoHalfNotesJoinOnlyWithATremoloAccentAmongTheFirstMarks)
{
    struct Case
    {
        const char* name;
        // How many marks with an ordinary glyph are attached before the accent. With 7 the accent
        // is the eighth and still counts; with 8 it is the ninth and is not seen.
        int otherMarksFirst;
        int glyph;
        bool tremolo;
    } const cases[] = {
        {"no accent", 0, 0, false},
        {"an accent of another glyph", 0, 60, false},
        {"a tremolo accent", 0, 214, true},
        {"a tremolo accent after seven other marks", 7, 213, true},
        {"a tremolo accent after eight other marks", 8, 215, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        cell->VoiceList(0)->next = nullptr;
        NoteObject* a = At(0, -4, 11);
        NoteObject* b = At(2048, -4, 11);
        ObjectList* list = EnsureAttachedList(a, document);
        ASSERT_NE(list, nullptr);
        // A glyph of 0 stands for no accent, so the loop makes one mark more than the ordinary
        // ones only when a glyph is given. The last mark made is then the accent.
        for (int i = 0; i < c.otherMarksFirst + (c.glyph ? 1 : 0); ++i)
        {
            AccentObject* mark = document->NewObject<AccentObject>(document);
            ASSERT_NE(mark, nullptr);
            mark->glyph = static_cast<std::uint16_t>(i < c.otherMarksFirst ? 60 : c.glyph);
            InsertChainAfter(LastInChain(list), mark);
        }
        Stand(1, 1);
        // Building the notes and marks changes the document too. The count is cleared here so that
        // the check at the end sees only what the toggle did.
        ClearDocumentModified(document);
        ToggleBeamAtNote(a, view, 0, 0);
        EXPECT_EQ(a->tremolo == 1, c.tremolo);
        EXPECT_EQ(a->nextInBeam == b, c.tremolo);
        EXPECT_EQ(document->pool->changeCount != 0, c.tremolo) << "a refused pair changes nothing";
    }
}

TEST_F(NoteCommandFixture, ToggleBeamJoinsAcrossTheBarlineWhenTheLastEighthEndsThere)
{
    // The voice fills the measure: 2048 + 1024 + 512 + 512 = 4096. The last eighth begins at 3584
    // and ends on the barline, which lets it pair with the first note of measure 2.
    At(0, -4, 11);
    At(2048, -4, kQuarterCode);
    At(3072, -4, kEighthCode);
    NoteObject* last = At(3584, -4, kEighthCode);
    NoteObject* next = At(0, -3, kEighthCode, 2);
    Stand(1, 1);
    ToggleBeamAtNote(last, view, 0, 0);
    EXPECT_EQ(last->nextInBeam, next);
    // The link alone does not say that a barline lies between the notes, so each end carries a
    // flag for it.
    EXPECT_EQ(last->beamToNextMeasure, 1);
    EXPECT_EQ(next->beamFromPreviousMeasure, 1);
}

TEST_F(NoteCommandFixture, SpaceBetweenSixteenthsFirstBreaksOnlyTheSecondaryBeams)
{
    // With this option on, the toggle has three states: full beams, only the secondary beams
    // broken, and split.
    gToggleSecondaryBeams = 1;
    NoteObject* n[4];
    for (int i = 0; i < 4; ++i)
        n[i] = At(i * kSixteenth, -4, kSixteenthCode);
    Link(n[0], n[1]);
    Link(n[1], n[2]);
    Link(n[2], n[3]);
    Stand(1, 1);
    ToggleBeamAtNote(n[1], view, 0, 0);
    EXPECT_EQ(n[1]->nextInBeam, n[2]) << "still beamed";
    // The break is marked on the note to the right of the gap, while the command is given on the
    // note to its left.
    EXPECT_EQ(n[2]->breakSecondaryBeams, 1);
    ToggleBeamAtNote(n[1], view, 0, 0);
    EXPECT_EQ(n[1]->nextInBeam, nullptr) << "then split";
    // The split also clears the mark. If it stayed, the next press would join the notes with their
    // secondary beams still broken.
    EXPECT_EQ(n[2]->breakSecondaryBeams, 0);
    ToggleBeamAtNote(n[1], view, 0, 0);
    EXPECT_EQ(n[1]->nextInBeam, n[2]) << "then joined with full beams";
    EXPECT_EQ(n[2]->breakSecondaryBeams, 0);
}

TEST_F(NoteCommandFixture, WithoutBeamsToRestsOneSpaceJoinsAcrossARest)
{
    NoteObject* a = At(0, -4, kEighthCode);
    RestObject* rest = RestAt(kEighth, kEighthCode);
    NoteObject* b = At(2 * kEighth, -4, kEighthCode);
    Stand(1, 1);
    // With the option off a beam is not meant to end on a rest, so one press goes on over the rest
    // to the next note and makes both links.
    gBeamToRests = 0;
    ToggleBeamAtNote(a, view, 0, 0);
    EXPECT_EQ(a->nextInBeam, rest);
    EXPECT_EQ(rest->nextInBeam, b);

    // With the option on each press takes one neighbour.
    cell->VoiceList(0)->next = nullptr;
    NoteObject* c = At(0, -4, kEighthCode);
    RestObject* r2 = RestAt(kEighth, kEighthCode);
    NoteObject* d = At(2 * kEighth, -4, kEighthCode);
    gBeamToRests = 1;
    ToggleBeamAtNote(c, view, 0, 0);
    EXPECT_EQ(c->nextInBeam, r2);
    // The press stops at the rest. Reaching the second note would take another press, given on the
    // rest.
    EXPECT_EQ(r2->nextInBeam, nullptr);
    EXPECT_EQ(d->previousInBeam, nullptr);
}

// ------------------------------------------------------------------
// The group's commands with their undo codes.

TEST_F(NoteCommandFixture, CommandsOfAFocusedNoteWithTheirUndoCodes)
{
    struct Case
    {
        std::uint32_t id;
        // The three codes expected in the newest undo record. Most cases share the first two and
        // differ in the last; the dot has a first code of its own.
        std::vector<int> codes;
        // Tells from the note alone whether the command took effect. Halving a quarter gives code
        // 9, an eighth.
        std::function<bool(NoteObject*)> done;
    } const cases[] = {
        {NoteCommandId::CueSize, {7, 0, 5}, [](NoteObject* n) { return n->size == 2; }},
        {NoteCommandId::Staccato, {7, 0, 6}, [](NoteObject* n) { return n->staccato == 1; }},
        {NoteCommandId::Legato, {7, 0, 6}, [](NoteObject* n) { return n->legato == 1; }},
        {NoteCommandId::FirstNotehead + 3,
         {7, 0, 5},
         [](NoteObject* n) { return n->noteheadKind == TimedObject::kFirstFretHead + 3; }},
        {NoteCommandId::HideNote,
         {7, 0, 8},
         [](NoteObject* n) { return n->hidden && n->stemHidden; }},
        {NoteCommandId::IncreaseValue,
         {7, 0, 6},
         [](NoteObject* n) { return n->accidentalCode == 1; }},
        {NoteCommandId::HalveValue, {7, 0, 5}, [](NoteObject* n) { return n->durationCode == 9; }},
        {NoteCommandId::DotNote, {17, 0, 6}, [](NoteObject* n) { return n->dots == 1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Every case starts from a new quarter note, so the effect of one command cannot hide a
        // failure of the next.
        cell->VoiceList(0)->next = nullptr;
        NoteObject* note = At(0, -4);
        At(kQuarter, -2);
        BeamGroupObject* group = Focus(note);
        ASSERT_NE(group, nullptr);
        ASSERT_NE(active, nullptr);
        const int steps = UndoSteps();
        EXPECT_EQ(Command(group, c.id), 1);
        EXPECT_TRUE(c.done(note));
        // Exactly one step must be added, since a command that left two would need two undos.
        EXPECT_EQ(UndoSteps(), steps + 1);
        EXPECT_EQ(Codes(), c.codes);
    }
}

TEST_F(NoteCommandFixture, SpaceOnAFocusedNoteTogglesTheBeamTowardThePointerSide)
{
    NoteObject* a = At(0, -4, kEighthCode);
    NoteObject* b = At(kEighth, -3, kEighthCode);
    BeamGroupObject* group = Focus(b);
    ASSERT_NE(group, nullptr);
    // The pointer right of the handle pairs the chord with the one before.
    view->mousePoint = {active->point.x + 10, active->point.y};
    EXPECT_EQ(Command(group, NoteCommandId::ToggleBeam), 1);
    EXPECT_EQ(a->nextInBeam, b);
    EXPECT_EQ(Codes(), (std::vector<int>{7, 0, 6}));
}

TEST_F(NoteCommandFixture, FocusSteppingIsTheGroupsAndChangesNothing)
{
    NoteObject* note = At(0, -4);
    At(kQuarter, -2);
    for (std::uint32_t id : {NoteCommandId::NextNote, NoteCommandId::PreviousNote,
                             NoteCommandId::NextTopNote, NoteCommandId::PreviousTopNote})
    {
        // The group is focused again for each command, because a step moves the focus away from
        // the note.
        SCOPED_TRACE(id);
        BeamGroupObject* group = Focus(note);
        ASSERT_NE(group, nullptr);
        const int steps = UndoSteps();
        // The result is 1, so the group has dealt with the command, and yet no undo record appears
        // and no note moves.
        EXPECT_EQ(Command(group, id), 1);
        EXPECT_EQ(UndoSteps(), steps);
        EXPECT_EQ(Ticks(), (std::vector<int>{0, kQuarter}));
    }
}

TEST_F(NoteCommandFixture, IntervalsAddAHeadOnceAndOnlyTheOctaveKeepsTheAccidental)
{
    NoteObject* note = At(0, -4);
    note->accidentalCode = 1;
    BeamGroupObject* group = Focus(note);
    ASSERT_NE(group, nullptr);
    // The interval commands count from a second, so + 6 is the octave: seven positions down, from
    // -4 to 3. The octave is the same letter and takes the sharp over.
    EXPECT_EQ(Command(group, NoteCommandId::FirstIntervalBelow + 6), 1); // octave below
    ASSERT_NE(NextChordNote(FirstChordNote(note)), nullptr);
    auto* low = static_cast<TimedObject*>(LastChordNote(note));
    EXPECT_EQ(low->staffPosition, 3);
    EXPECT_EQ(low->accidentalCode, 1);
    EXPECT_EQ(Codes(), (std::vector<int>{7, 0, 1}));

    // FirstChordNote gives the highest head and LastChordNote the lowest. The second above lands
    // on -5, another letter, and so starts without an accidental.
    group = Focus(note);
    Command(group, NoteCommandId::FirstIntervalAbove); // a second above
    auto* high = static_cast<TimedObject*>(FirstChordNote(note));
    EXPECT_EQ(high->staffPosition, -5);
    EXPECT_EQ(high->accidentalCode, 0);
    // The count is taken after the first second was added, so the repeat is measured by itself.
    const int steps = UndoSteps();
    group = Focus(note);
    Command(group, NoteCommandId::FirstIntervalAbove);
    EXPECT_EQ(UndoSteps(), steps) << "the head is there already";
}

TEST_F(NoteCommandFixture, ModifiersWithoutAFocusedNoteLeaveTheCommandToOthers)
{
    NoteObject* note = At(0, -4);
    BeamGroupObject* group = Focus(note);
    ASSERT_NE(group, nullptr);
    active = head; // the stem handle
    view->activeGrip = head;
    // With a modifier held and no note handle active the group returns 0, and the key can serve
    // another command.
    gModifierByte = 1;
    EXPECT_EQ(Command(group, NoteCommandId::CueSize), 0);
    gModifierByte = 0;
    EXPECT_EQ(Command(group, NoteCommandId::Staccato), 0) << "needs a focused note";
    // The cue size can apply to the whole group, so it works from the stem handle. Staccato above
    // needs a single note and is left to others.
    EXPECT_EQ(Command(group, NoteCommandId::CueSize), 1);
}

TEST_F(NoteCommandFixture, NudgeByTheKeyHeld)
{
    NoteObject* note = At(0, -4);
    BeamGroupObject* group = Focus(note);
    ASSERT_NE(group, nullptr);
    // The cases run on one note and each starts from the value left by the one before. Velocity
    // goes up to 3 and then down until it stops at -127.
    struct Case
    {
        // The key that is held chooses what Nudge changes.
        int key;
        int amount;
        int repeat;
        std::function<int(NoteObject*)> value;
        // Delays move by 8 for each step: two steps make 16, and 200 more would pass 1024, where
        // the value stops for this quarter note. The notehead kind does not stop but wraps, from 0
        // down to the last kind and back up to 0.
        int expected;
    } const cases[] = {
        {'V', 1, 3, [](NoteObject* n) { return n->velocity; }, 3},
        {'V', -1, 300, [](NoteObject* n) { return n->velocity; }, -127},
        {'A', 1, 2, [](NoteObject* n) { return n->attackDelay; }, 16},
        {'A', 1, 200, [](NoteObject* n) { return n->attackDelay; }, 1024},
        {'R', -1, 300, [](NoteObject* n) { return n->releaseDelay; }, -1024},
        {win::VK_MENU, -1, 1, [](NoteObject* n) { return n->noteheadKind; }, kLastHeadKind},
        {win::VK_MENU, 1, 1, [](NoteObject* n) { return n->noteheadKind; }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        win::test::KeyDown(c.key);
        for (int i = 0; i < c.repeat; ++i)
            group->Nudge(view, c.amount, 0);
        // The key is released in each round; if it stayed down, it would also decide the next case
        // and the check without a key.
        win::test::KeyUp(c.key);
        EXPECT_EQ(c.value(note), c.expected);
    }
    // No key: the accidental.
    group->Nudge(view, -1, 0);
    EXPECT_EQ(note->accidentalCode, 3);
}

TEST_F(NoteCommandFixture, DeletingTheOnlyNoteOfAChordMovesTheVoiceEarlier)
{
    NoteObject* first = At(0, -4);
    At(kQuarter, -3);
    At(2 * kQuarter, -2);
    BeamGroupObject* group = Focus(first);
    ASSERT_NE(group, nullptr);
    const int steps = UndoSteps();
    // The chord goes as a whole, so the later notes close the gap: 1024 and 2048 become 0 and
    // 1024.
    EXPECT_EQ(group->DeleteSelected(view, group, 0, 0), 1);
    EXPECT_EQ(Ticks(), (std::vector<int>{0, kQuarter}));
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(Codes(), (std::vector<int>{11, 29, 12}));

    // One head of a chord goes alone; the chord keeps its place.
    NoteObject* top = static_cast<NoteObject*>(cell->FirstInVoice(0));
    auto* lower = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(lower, nullptr);
    lower->durationCode = kQuarterCode;
    lower->staffPosition = 0;
    lower->stemOwner = 0;
    InsertChainAfter(top, lower);
    group = Focus(lower);
    ASSERT_NE(group, nullptr);
    group->DeleteSelected(view, group, 0, 0);
    // The top note still fills the place, so nothing after it moves.
    EXPECT_EQ(Ticks(), (std::vector<int>{0, kQuarter}));
    EXPECT_EQ(NextChordNote(top), nullptr);
}

TEST_F(NoteCommandFixture, ToggleNoteRestTurnsOverInPlaceAndNothingMoves)
{
    std::vector<NoteObject*> notes;
    // Four quarters at positions -4, -3, -2 and -1. The different pitches make it possible to see
    // later that a neighbour kept its own.
    for (int q = 0; q < 4; ++q)
        notes.push_back(At(q * kQuarter, -4 + q));
    auto typesAt = [this]
    {
        std::vector<int> types;
        for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
            types.push_back(o->typeId);
        return types;
    };
    const std::vector<int> allTicks{0, kQuarter, 2 * kQuarter, 3 * kQuarter};
    const int note = ObjectType::Note;
    const int rest = ObjectType::Rest;
    // The second, then the first and the last (the ends of the voice).
    struct Case
    {
        // The place in the voice to turn over. The voice is not rebuilt between cases, so each
        // list of types includes the rests made before.
        int index;
        std::vector<int> types;
    };
    const Case cases[] = {
        {1, {note, rest, note, note}},
        {0, {rest, rest, note, note}},
        {3, {rest, rest, note, rest}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        int i = 0;
        ScoreObject* target = cell->FirstInVoice(0);
        while (i++ < c.index)
            target = target->next;
        BeamGroupObject* group = Focus(static_cast<TimedObject*>(target));
        ASSERT_NE(group, nullptr);
        // This flag makes DeleteSelected turn the note into a rest and leave the ticks alone. It
        // is cleared right after the call, since any later deletion would also turn over.
        gToggleNoteRestActive = 1;
        EXPECT_EQ(group->DeleteSelected(view, group, 0, 0), 1);
        gToggleNoteRestActive = 0;
        EXPECT_EQ(Ticks(), allTicks);
        EXPECT_EQ(typesAt(), c.types);
    }
    auto* second = static_cast<TimedObject*>(cell->FirstInVoice(0)->next);
    EXPECT_EQ(second->durationCode, kQuarterCode);
    // A rest does not keep the pitch of the note. Its position is the one that the placement rule
    // gives for its length and voice.
    EXPECT_EQ(second->staffPosition, RestPosition(cell, view, kQuarterCode, 0));
    EXPECT_EQ(static_cast<TimedObject*>(second->next)->staffPosition, -2) << "the third kept its pitch";

    // And back: the rest becomes a note of its length on the middle line.
    BeamGroupObject* group = Focus(second);
    ASSERT_NE(group, nullptr);
    gToggleNoteRestActive = 1;
    group->DeleteSelected(view, group, 0, 0);
    gToggleNoteRestActive = 0;
    EXPECT_EQ(Ticks(), allTicks);
    auto* back = static_cast<TimedObject*>(cell->FirstInVoice(0)->next);
    EXPECT_EQ(back->typeId, ObjectType::Note);
    EXPECT_EQ(back->durationCode, kQuarterCode);
    EXPECT_EQ(back->staffPosition, -4);
}

TEST_F(NoteCommandFixture, CtrlHalveSplitsTheNoteAndCtrlDoubleMergesItAgain)
{
    NoteObject* note = At(0, -4);
    At(kQuarter, -2);
    BeamGroupObject* group = Focus(note);
    ASSERT_NE(group, nullptr);
    // With Ctrl held the value commands work on time as well: halving leaves two tied eighths at 0
    // and 512, and the next note stays at 1024.
    win::test::KeyDown(win::VK_CONTROL);
    EXPECT_EQ(Command(group, NoteCommandId::HalveValue), 1);
    EXPECT_EQ(Ticks(), (std::vector<int>{0, kEighth, kQuarter}));
    EXPECT_EQ(note->durationCode, kEighthCode);
    EXPECT_EQ(note->tieStarts, 1) << "the halves are tied";
    // The split has changed the voice, so the grips are made anew. Ctrl is still down, and
    // doubling therefore takes the second half back in.
    group = Focus(note);
    EXPECT_EQ(Command(group, NoteCommandId::DoubleValue), 1);
    win::test::KeyUp(win::VK_CONTROL);
    EXPECT_EQ(Ticks(), (std::vector<int>{0, kQuarter}));
    EXPECT_EQ(note->durationCode, kQuarterCode);
}

TEST_F(NoteCommandFixture, ShiftDeleteGivesTheNoteThePalettesValue)
{
    NotesPaletteGuard palette;
    NotesPaletteGuard::Select(3); // quarter notes
    NoteObject* note = At(0, -4, kEighthCode);
    At(kEighth, -2);
    BeamGroupObject* group = Focus(note);
    ASSERT_NE(group, nullptr);
    // With this modifier DeleteSelected changes the length and does not remove the note. TearDown
    // clears the byte.
    gModifierByte = 4;
    EXPECT_EQ(group->DeleteSelected(view, group, 0, 0), 1);
    EXPECT_EQ(note->durationCode, note->PaletteDurationCode());
    // The eighth becomes a quarter, 512 ticks longer, which pushes the next note from 512 to 1024.
    EXPECT_EQ(Ticks(), (std::vector<int>{0, kQuarter})) << "the next note moved on";
}

TEST_F(NoteCommandFixture, MoveBeatAndCrossStaffWithTheirUndoCodes)
{
    At(0, -4);
    NoteObject* note = At(kQuarter, -2);
    MeasureColumn* column = cell->column;
    // The widths on both sides of the note are kept. The checks compare their ratio, which does
    // not depend on how wide the measure as a whole is drawn.
    const int before = column->TickToX(kQuarter) - column->TickToX(0);
    const int after = column->TickToX(2 * kQuarter) - column->TickToX(kQuarter);
    BeamGroupObject* group = Focus(note);
    ASSERT_NE(group, nullptr);
    // The pointer is placed relative to the active handle, so it has to be set after Focus.
    view->mousePoint = {active->point.x - 10, active->point.y};
    EXPECT_EQ(Command(group, NoteCommandId::MoveBeatLeft), 1);
    EXPECT_LT(static_cast<double>(column->TickToX(kQuarter) - column->TickToX(0)) /
                  (column->TickToX(2 * kQuarter) - column->TickToX(kQuarter)),
              static_cast<double>(before) / after)
        << "the space before the note narrowed";
    // Moving the beat changes only the spacing on the page; the note keeps its time.
    EXPECT_EQ(note->tick, kQuarter);
    EXPECT_EQ(Codes(), (std::vector<int>{7, 0, 7}));

    group = Focus(note);
    EXPECT_EQ(Command(group, NoteCommandId::CrossStaff), 1);
    EXPECT_EQ(note->crossStaff, 1);
    EXPECT_EQ(note->crossToAbove, 0) << "the first staff of two crosses down";
    EXPECT_EQ(Codes(), (std::vector<int>{7, 0, 6}));
    // The same command a second time brings the note back, and its position for the other staff
    // again equals its own.
    group = Focus(note);
    Command(group, NoteCommandId::CrossStaff);
    EXPECT_EQ(note->crossStaff, 0);
    EXPECT_EQ(note->otherStaffPosition, note->staffPosition);
}

// ------------------------------------------------------------------
// Dialogs.

TEST_F(NoteCommandFixture, NoteSettingsDelayRangesFollowTheValue)
{
    struct Case
    {
        std::uint8_t code;
        // The limit follows the length of the note: 1024 for a quarter, both ways, with twice that
        // for a late release. Nothing goes past 4096, so the last two codes share the same limits.
        int attack;
        int releaseHigh;
    } const cases[] = {
        {9, 512, 1024}, {10, 1024, 2048}, {11, 2048, 4096}, {12, 4096, 4096}, {13, 4096, 4096}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // A note outside any document is enough, because the range is worked out from its duration
        // and its present delays.
        NoteObject note;
        note.durationCode = c.code;
        SetNoteDelayRange(&note);
        EXPECT_EQ(gNoteDelayRange.attackLow, -c.attack);
        EXPECT_EQ(gNoteDelayRange.attackHigh, c.attack);
        EXPECT_EQ(gNoteDelayRange.releaseLow, -c.attack);
        EXPECT_EQ(gNoteDelayRange.releaseHigh, c.releaseHigh);
    }
    NoteObject wide;
    wide.durationCode = 10;
    // 3000 lies past the 1024 of a quarter. A range that stayed narrow would cut an existing value
    // merely because the dialog was opened.
    wide.attackDelay = 3000;
    SetNoteDelayRange(&wide);
    EXPECT_EQ(gNoteDelayRange.attackHigh, 3000) << "widened to the note's own value";
}

TEST_F(NoteCommandFixture, NoteSettingsOkHoldsTypedValuesToTheirRanges)
{
    using namespace steps;
    NoteObject* note = At(0, -4);
    Stand(1, 1);
    // The dialog finds its note through this global; TearDown sets it back to null.
    gNoteSettingsNote = note;
    WhenTheDialogRuns(
        {Look(
             [](win::HWND dialog)
             {
                 char text[64] = {};
                 win::GetDlgItemText(dialog, IDC_NOTE_SETTINGS_TEXT3179, text, sizeof text);
                 EXPECT_EQ(std::string(text), "(-1024 - 1024)");
                 win::GetDlgItemText(dialog, IDC_NOTE_SETTINGS_NOTE_ATTRIBUTES, text, sizeof text);
                 EXPECT_EQ(std::string(text), "Quarter note");
                 // The accent choice belongs to grace notes, so it is disabled for this ordinary
                 // quarter.
                 EXPECT_FALSE(
                     win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_NOTE_SETTINGS_ACCENTED)));
             }),
         Type(IDC_NOTE_SETTINGS_RELATIVE_KV, "200"), Type(IDC_NOTE_SETTINGS_TIMBRE, "7"),
         Type(IDC_NOTE_SETTINGS_ATTACK_DELAY, "-99999"),
         Type(IDC_NOTE_SETTINGS_RELEASE_DELAY, "5000"), Click(IDC_NOTE_SETTINGS_STACCATO),
         Click(win::IDOK)});
    EXPECT_EQ(OpenNoteSettings(note, view), 1);
    EXPECT_TRUE(AllTaken());
    // Each typed value is past its limit and is held there: 200 gives 127, -99999 gives -1024 and
    // 5000 gives 2048.
    EXPECT_EQ(note->velocity, 127);
    EXPECT_EQ(note->noOwnTimbre, 0);
    // The timbre is stored one less than shown. The typed 7 is held at 4 and stored as 3.
    EXPECT_EQ(note->timbreLess1, 3);
    EXPECT_EQ(note->attackDelay, -1024);
    EXPECT_EQ(note->releaseDelay, 2048);
    EXPECT_EQ(note->staccato, 1);
    EXPECT_EQ(Codes(), (std::vector<int>{7, 0, 6}));

    // Timbre 0 leaves the note without one; Cancel changes nothing.
    WhenTheDialogRuns({Type(IDC_NOTE_SETTINGS_TIMBRE, "0"), Click(win::IDOK)});
    EXPECT_EQ(OpenNoteSettings(note, view), 1);
    EXPECT_EQ(note->noOwnTimbre, 1);
    WhenTheDialogRuns({Type(IDC_NOTE_SETTINGS_RELATIVE_KV, "-5"), Click(win::IDCANCEL)});
    EXPECT_EQ(OpenNoteSettings(note, view), 0);
    EXPECT_EQ(note->velocity, 127);
    // The working copy must be gone once the dialog has closed, also after Cancel.
    EXPECT_EQ(gNoteSettingsCopy, nullptr);
}

TEST_F(NoteCommandFixture, NoteSettingsSpinsStopAtTheirLimits)
{
    using namespace steps;
    NoteObject* note = At(0, -4);
    // One below the limit, so the first of the two clicks reaches 127 and the second must not pass
    // it. The timbre already stands at its highest and must stay there.
    note->velocity = 126;
    note->noOwnTimbre = 0;
    note->timbreLess1 = 3;
    Stand(1, 1);
    gNoteSettingsNote = note;
    WhenTheDialogRuns({ClickTop(IDC_NOTE_SETTINGS_RELATIVE_KV_ARROWS),
                       ClickTop(IDC_NOTE_SETTINGS_RELATIVE_KV_ARROWS),
                       ClickTop(IDC_NOTE_SETTINGS_TIMBRE_ARROWS), Click(win::IDOK)});
    EXPECT_EQ(OpenNoteSettings(note, view), 1);
    EXPECT_EQ(note->velocity, 127);
    EXPECT_EQ(note->timbreLess1, 3);
}

TEST_F(NoteCommandFixture, MoveVoiceListsTheButtonsByVoiceAndClampsTheRange)
{
    using namespace steps;
    for (int m = 1; m <= 3; ++m)
        At(0, -4, kQuarterCode, m);
    Stand(1, 1);
    // Without an active grip there is no selected note, so the choice to start from it must be
    // disabled.
    view->activeGrip = nullptr;
    WhenTheDialogRuns(
        {Look(
             [](win::HWND dialog)
             {
                 char text[8] = {};
                 // The label on a button is not its index: the button for index 2 shows "2" and
                 // the one for index 1 shows "3". Moves are therefore chosen by control id and not
                 // by label.
                 win::GetDlgItemText(dialog, kMoveVoiceFromFirst + 2, text, sizeof text);
                 EXPECT_EQ(std::string(text), "2") << "voice index 2";
                 win::GetDlgItemText(dialog, kMoveVoiceFromFirst + 1, text, sizeof text);
                 EXPECT_EQ(std::string(text), "3") << "voice index 1";
                 EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(dialog, kMoveVoiceToFirst)))
                     << "not into itself";
                 EXPECT_FALSE(win::IsWindowEnabled(
                     win::GetDlgItem(dialog, IDC_MOVE_VOICE_FROM_SELECTED_NOTE_REST)));
             }),
         Click(kMoveVoiceToFirst + 2), Type(IDC_MOVE_VOICE_THROUGH, "99"), Click(win::IDOK)});
    EXPECT_EQ(MoveVoiceCommand(view, 1, 1), 1);
    EXPECT_TRUE(AllTaken());
    EXPECT_EQ(gMoveVoice.lastMeasure, document->measureCount) << "held to the spin range";
    // The range went to the end of the score, so all three measures must have moved, from voice
    // index 0 to 2.
    for (int m = 1; m <= 3; ++m)
    {
        SCOPED_TRACE(m);
        EXPECT_EQ(Cell(1, m)->FirstInVoice(0), nullptr);
        EXPECT_NE(Cell(1, m)->FirstInVoice(2), nullptr);
    }
    EXPECT_EQ(Codes(), (std::vector<int>{5, 0, 6}));
}

TEST_F(NoteCommandFixture, MoveVoiceThroughBeforeFromIsHeldAtFromAndCancelKeepsTheVoices)
{
    using namespace steps;
    for (int m = 1; m <= 3; ++m)
        At(0, -4, kQuarterCode, m);
    Stand(1, 2);
    view->activeGrip = nullptr;
    // The move starts in measure 2, so the typed 1 is held at 2 and only that measure loses its
    // voice; its neighbours on both sides keep theirs.
    WhenTheDialogRuns({Type(IDC_MOVE_VOICE_THROUGH, "1"), Click(win::IDOK)});
    EXPECT_EQ(MoveVoiceCommand(view, 1, 2), 1);
    EXPECT_EQ(gMoveVoice.firstMeasure, 2);
    EXPECT_EQ(gMoveVoice.lastMeasure, 2);
    EXPECT_NE(Cell(1, 1)->FirstInVoice(0), nullptr);
    EXPECT_EQ(Cell(1, 2)->FirstInVoice(0), nullptr);
    EXPECT_NE(Cell(1, 3)->FirstInVoice(0), nullptr);

    WhenTheDialogRuns({Click(win::IDCANCEL)});
    EXPECT_EQ(MoveVoiceCommand(view, 1, 3), 0);
    EXPECT_NE(Cell(1, 3)->FirstInVoice(0), nullptr);
}

TEST_F(NoteCommandFixture, AnAltDragMovesTheNotesBeatThroughTheSpaceWorker)
{
    At(0, -4);
    NoteObject* note = At(kQuarter, -2);
    At(2 * kQuarter, -2);
    Stand(1, 1);
    MeasureColumn* column = cell->column;
    // The lambda holds the column and not its positions, so each call measures the spacing as it
    // is at that moment. The cast keeps the division from dropping the fraction.
    const auto ratio = [column]
    {
        return static_cast<double>(column->TickToX(kQuarter) - column->TickToX(0)) /
               (column->TickToX(2 * kQuarter) - column->TickToX(kQuarter));
    };
    const double before = ratio();
    EXPECT_EQ(MoveNoteBeat(view, note, true), 1);
    EXPECT_GT(ratio(), before) << "later: more room before the note";
    // The second move is compared with the result of the first and not with the start, since the
    // two need not cancel out exactly.
    const double later = ratio();
    EXPECT_EQ(MoveNoteBeat(view, note, false), 1);
    EXPECT_LT(ratio(), later);
    EXPECT_EQ(note->tick, kQuarter);
}

TEST_F(NoteCommandFixture, NoteSettingsAccentOfAGraceNoteReachesTheWholeBeam)
{
    using namespace steps;
    // Two grace chords of one beam.
    NoteObject* a = At(0, -4, kEighthCode);
    // The second grace chord stands one grace step after the first. The flag and the link below
    // make the two one beam.
    NoteObject* b = At(TimedObject::kGraceTicks, -3, kEighthCode);
    a->grace = b->grace = 1;
    Link(a, b);
    Stand(1, 1);
    gNoteSettingsNote = a;
    WhenTheDialogRuns({Look(
                           [](win::HWND dialog) {
                               // Both notes start without the accent, so the dialog has to open
                               // with the other button set.
                               EXPECT_EQ(
                                   win::IsDlgButtonChecked(dialog, IDC_NOTE_SETTINGS_UNACCENTED),
                                   win::BST_CHECKED);
                           }),
                       Click(IDC_NOTE_SETTINGS_ACCENTED), Click(win::IDOK)});
    EXPECT_EQ(OpenNoteSettings(a, view), 1);
    EXPECT_EQ(a->graceAccented, 1);
    // Only a was opened in the dialog. The change reaches b through the beam link.
    EXPECT_EQ(b->graceAccented, 1);
}

TEST_F(NoteCommandFixture, MoveVoiceFromTheSelectedNoteMovesOnlyWhatFollowsIt)
{
    using namespace steps;
    At(0, -4);
    NoteObject* focused = At(kQuarter, -3);
    At(2 * kQuarter, -2);
    // Focus sets the active grip, and with it the dialog opens with the start at the selected note
    // already chosen.
    BeamGroupObject* group = Focus(focused);
    ASSERT_NE(group, nullptr);
    WhenTheDialogRuns(
        {Look(
             [](win::HWND dialog)
             {
                 EXPECT_EQ(win::IsDlgButtonChecked(dialog, IDC_MOVE_VOICE_FROM_SELECTED_NOTE_REST),
                           win::BST_CHECKED);
                 EXPECT_EQ(win::IsDlgButtonChecked(dialog, kMoveVoiceFromFirst), win::BST_CHECKED);
             }),
         Click(kMoveVoiceToFirst + 1), Click(win::IDOK)});
    EXPECT_EQ(Command(group, NoteCommandId::MoveVoice), 1);
    // The note before the focused one stays in its voice. The two that move keep their ticks, so
    // the new voice begins at 1024.
    EXPECT_EQ(Ticks(0), (std::vector<int>{0}));
    EXPECT_EQ(Ticks(1), (std::vector<int>{kQuarter, 2 * kQuarter}));
    EXPECT_EQ(Codes(), (std::vector<int>{5, 0, 6}));
}

} // namespace

namespace
{
// The item of the command in the menu or one of its sub-menus.
bool MenuHolds(win::HMENU menu, win::UINT command)
{
    for (int i = 0; menu && i < win::GetMenuItemCount(menu); ++i)
    {
        if (win::HMENU sub = win::GetSubMenu(menu, i))
        {
            if (MenuHolds(sub, command))
                return true;
        }
        else if (win::GetMenuItemID(menu, i) == command)
            return true;
    }
    return false;
}

// The menu is known by the command id of its first item, so the search does not depend on its
// title or its place in the bar. The result is null when no sub-menu begins with that item.
win::HMENU NotesMenu(win::HMENU bar)
{
    for (int i = 0; bar && i < win::GetMenuItemCount(bar); ++i)
        if (win::HMENU sub = win::GetSubMenu(bar, i); sub && win::GetMenuItemID(sub, 0) == 40158)
            return sub;
    return nullptr;
}
} // namespace

// The selection's note commands are on the Notes menu, and chosen there
// with a note focused they act on that note.
TEST_F(NoteCommandFixture, TheNotesMenuCommandsActOnTheFocusedNote)
{
    using namespace steps;
    win::HMENU bar = win::LoadMenu(win::GetModuleHandle(nullptr), "CHILDMENU");
    ASSERT_NE(bar, nullptr);
    win::HMENU notes = NotesMenu(bar);
    ASSERT_NE(notes, nullptr);
    struct Case
    {
        win::UINT command;
        // Empty when the command opens no dialog; then nothing is queued before it is sent.
        std::vector<dialog_script::Step> dialog;
        std::function<bool(const NoteObject*)> done;
    };
    // Two steps of transposing take the note from -4 to -6, since positions fall as the pitch
    // rises.
    const std::vector<Case> cases = {
        {ID_NOTES_FAN_LEFT, {}, [](const NoteObject* n) { return n->beamFan == 1; }},
        {ID_NOTES_FAN_RIGHT, {}, [](const NoteObject* n) { return n->beamFan == 2; }},
        {ID_NOTES_TRANSPOSE,
         {Type(IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE, "2"), Click(win::IDOK)},
         [](const NoteObject* n) { return n->staffPosition == -6; }},
        {ID_NOTES_HIDE_SOUND, {}, [](const NoteObject* n) { return n->soundHidden == 1; }},
        {ID_NOTES_HIDE_STEM, {}, [](const NoteObject* n) { return n->stemHidden == 1; }},
        {ID_NOTES_HIDE_HEAD, {}, [](const NoteObject* n) { return n->hidden == 1; }},
        {ID_NOTES_ATTACK_DELAY,
         {Type(1108, "64"), Click(win::IDOK)},
         [](const NoteObject* n) { return n->attackDelay == 64; }},
        {ID_NOTES_RELEASE_DELAY,
         {Type(1108, "-8"), Click(win::IDOK)},
         [](const NoteObject* n) { return n->releaseDelay == -8; }},
        {ID_NOTES_KEY_VELOCITY,
         {Type(1108, "20"), Click(win::IDOK)},
         [](const NoteObject* n) { return n->velocity == 20; }},
        {ID_NOTES_TIMBRE,
         {Look([](win::HWND dialog) { win::SendMessage(dialog, win::WM_COMMAND, 1113, 0); }),
          Click(win::IDOK)},
         [](const NoteObject* n) { return n->noOwnTimbre == 0 && n->timbreLess1 == 2; }},
        {ID_NOTES_HIDE_BEAMS, {}, [](const NoteObject* n) { return n->beamsHidden == 1; }},
        {ID_NOTE_HIDE_LOWEST_BEAM, {}, [](const NoteObject* n) { return n->ownBeamBandHidden == 1; }},
        {ID_NOTES_HIDE_ALL, {},
         [](const NoteObject* n) { return n->hidden && n->stemHidden && n->beamsHidden; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(MenuHolds(notes, c.command)) << "not on the Notes menu";
        // The voices are emptied before each case so that the command meets a new note without the
        // flags of the last one.
        cell->DeleteVoices(view);
        NoteObject* note = At(0, -4);
        ASSERT_NE(note, nullptr);
        ASSERT_NE(Focus(note), nullptr);
        const int steps = UndoSteps();
        if (!c.dialog.empty())
            WhenTheDialogRuns(c.dialog);
        // The command goes in at the view, as it does from the menu, and has to find its way to
        // the focused group by the view's grips.
        EXPECT_EQ(ScoreView::OnCommand(view, c.command, 0), 1);
        EXPECT_EQ(dialog_script::gNextStep, dialog_script::gSteps.size()) << "the dialog ran";
        EXPECT_TRUE(c.done(note));
        EXPECT_EQ(UndoSteps(), steps + 1) << "one undo step";
        // The script is emptied by hand, so a case without a dialog compares 0 with 0 and is not
        // judged by steps left from an earlier one.
        dialog_script::gSteps.clear();
        dialog_script::gNextStep = 0;
    }
    // The menu was loaded without a window to own it, so it is destroyed here; its sub-menus go
    // with it.
    win::DestroyMenu(bar);
}
