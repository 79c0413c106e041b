// The sample's performance marks as a user meets them: what the score
// holds, the note's status naming its dynamic, the step commands with
// their undo step, and the three properties dialogs.
#include "DialogScript.h"
#include "midi/PlaySettings.h"
#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/Positions.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "model/ViewAccess.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteObject.h"
#include "notes/TimedObject.h"
#include "render/MeasureSpacing.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "shell/UserInterfaceServices.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/PedalMarkObject.h"
#include "signs/PerformanceMarkDialogs.h"
#include "signs/PerformanceMarkServices.h"
#include "signs/PerformanceTools.h"
#include "signs/TempoMarkObject.h"
#include "view/NewScoreView.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ViewLocation.h"
#include "win/dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

namespace
{

// Staff and measure count from 1, the chord index from 0. Only the first voice is walked. The
// result is null when the measure does not exist, when the voice runs out before the index, or
// when the object reached is neither a note nor a rest.
TimedObject* ChordOf(ScoreDocument* document, int staff, int measure, int index)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr;
    for (int i = 0; chord && i < index; ++i)
        chord = NextAfterChord(chord);
    return IsNoteOrRest(chord) ? static_cast<TimedObject*>(chord) : nullptr;
}

// The search uses the type id of T, so the cast fits whatever is found. A null note gives a null
// mark, which lets calls be nested around ChordOf without a check in between.
template <typename T> T* MarkOn(TimedObject* note)
{
    return note ? static_cast<T*>(FindAttachedObject(note, T::kTypeId, 1)) : nullptr;
}

// Returns the text and not a number, so a field showing "0" can be told from an empty one.
std::string Field(win::HWND dialog, int id)
{
    char text[64] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

bool Enabled(win::HWND dialog, int id)
{
    return win::IsWindowEnabled(win::GetDlgItem(dialog, id)) != 0;
}

// Opens a private copy of the sample for each test and looks up the marks that the tests share. A
// missing mark stops the test here, so the bodies use these pointers without checking them.
class PerformanceSample : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The two calls report success differently: the first returns 0, the second 1.
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
        // The test's name is part of the file name, so tests running at the same time do not share
        // a copy, and edits never reach the sample itself. A copy left by an earlier run is
        // overwritten.
        const std::string copy = ::testing::TempDir() + "velmora_performance_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".vl";
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        view = OpenFileByName(copy.c_str());
        ASSERT_NE(view, nullptr);
        document = view->document;
        first = ChordOf(document, 1, 1, 0);
        dynamic = MarkOn<DynamicMarkingObject>(first);
        tempo = MarkOn<TempoMarkObject>(first);
        down = MarkOn<PedalMarkObject>(ChordOf(document, 2, 1, 0));
        up = MarkOn<PedalMarkObject>(ChordOf(document, 2, 2, 0));
        // Finds the last chord of measure 16 by asking for the next index until there is none.
        // With three chords, indexes 1 and 2 succeed, 3 fails, and the loop ends at 2; with a
        // single chord it stays at 0.
        int last = 0;
        while (ChordOf(document, 1, 16, last + 1))
            ++last;
        fermata = MarkOn<TempoMarkObject>(ChordOf(document, 1, 16, last));
        ASSERT_TRUE(dynamic && tempo && down && up && fermata);
    }
    // Also runs after a failed SetUp, when the view may still be null.
    void TearDown() override
    {
        if (view)
            CloseViewWindow(view);
    }

    // Walks the chain and counts its records. The tests compare this with a count taken earlier
    // and do not assume that a cleared history counts as 0.
    int UndoSteps() const
    {
        int count = 0;
        for (UndoRecord* r = document->pool->undoChain; r; r = r->next)
            ++count;
        return count;
    }

    // MakeGrips is given only the view, so the view must first be placed on the mark's staff and
    // measure. The caller frees the returned chain with FreeGripChain.
    SelectionGrip* GripOf(TextBearingObject* mark, int staff, int measure)
    {
        SetViewLocationInSystem(view, SystemOfMeasure(view, measure), staff, measure);
        return mark->MakeGrips(view);
    }

    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    // The chord and the marks below belong to the open document and are valid only until its view
    // is closed.
    TimedObject* first = nullptr;
    DynamicMarkingObject* dynamic = nullptr;
    TempoMarkObject* tempo = nullptr;
    PedalMarkObject* down = nullptr;
    PedalMarkObject* up = nullptr;
    TempoMarkObject* fermata = nullptr;
};

// Pins down the values in the sample file that the later tests build on, such as the tempo of 72
// and the dynamic p. If the sample is edited, this test shows which assumption no longer holds.
TEST_F(PerformanceSample, TheSampleHoldsItsMarks)
{
    EXPECT_EQ(dynamic->glyph, 161);
    EXPECT_EQ(dynamic->message.value, DynamicLevelValue(document, kLevelP));
    EXPECT_TRUE(dynamic->message.flags & MarkMessage::kKeyVelocity);
    EXPECT_TRUE(dynamic->message.flags & MidiMessage::kEnabled);
    EXPECT_EQ(dynamic->message.number, 7);
    EXPECT_EQ(dynamic->OwnerKind(), OwnerKindOf::NoteOrRest);

    EXPECT_EQ(tempo->message.value, 72);
    EXPECT_EQ(tempo->BeatUnit(), 1);
    EXPECT_EQ(tempo->glyph, 240);
    EXPECT_TRUE(tempo->ShowsNumber());
    // Only the low four bits of the destination are compared, here and in the other tests that
    // check where a mark is sent.
    EXPECT_EQ(tempo->message.destination & 0xF, 1);

    EXPECT_EQ(down->glyph, 225);
    EXPECT_EQ(down->message.value, 127);
    EXPECT_EQ(down->message.number, 64);
    EXPECT_EQ(down->message.destination & 0xF, 0)
        << "a brace makes a group only in a score of two staves; the sample has three";
    EXPECT_EQ(up->glyph, 42);
    EXPECT_EQ(up->message.value, 0);

    EXPECT_EQ(fermata->glyph, 216);
    EXPECT_EQ(fermata->message.value, 36) << "half of quarter = 72";
    EXPECT_EQ(fermata->message.TransitionKind(), 1);
    // The byte counts sixteenths, so a whole note gives 16, just as a quarter gives 4 for the
    // fermata placed from the palette further down.
    EXPECT_EQ(fermata->message.transitionByte, 16) << "the whole notes of the last measure";
    EXPECT_FALSE(fermata->ShowsNumber());
}

// Checks the volume part of the note's status text while the governing dynamic is changed step by
// step. The note stands in measure 2 and the dynamic in measure 1, so the mark has to carry on
// past its own measure.
TEST_F(PerformanceSample, TheNoteNamesTheDynamicThatGovernsIt)
{
    const int staffVolume = document->StaffAt(1)->baseVelocity;
    const int p = DynamicLevelValue(document, kLevelP);
    SetViewLocationInSystem(view, SystemOfMeasure(view, 2), 1, 2);
    auto* note = static_cast<NoteObject*>(ChordOf(document, 1, 2, 0));
    ASSERT_NE(note, nullptr);
    note->DescribeStatus(view);
    // With key velocity set, the level is added to the staff's volume. For a staff at 80, a level
    // of -20 and a note velocity of 5, the text would read "Volume=65 (staff 80 + dyna -20 + key
    // velocity 5)".
    const std::string relative = "  Volume=" + std::to_string(staffVolume + p + note->velocity) +
                                 " (staff " + std::to_string(staffVolume) + " + dyna " +
                                 std::to_string(p) + " + key velocity " +
                                 std::to_string(note->velocity) + ")";
    EXPECT_NE(std::string(LastStatusText(0)).find(relative), std::string::npos)
        << LastStatusText(0);

    // A dynamic that sets the volume names its own level; one that is off
    // for playback governs nothing.
    dynamic->message.flags &= static_cast<std::uint16_t>(~MarkMessage::kKeyVelocity);
    note->DescribeStatus(view);
    // Without key velocity the level stands in place of the staff's volume, so the staff drops out
    // of the text. A negative level is shown as 0, and the note's velocity is named but not added
    // to the sum.
    const std::string absolute = "  Volume=" + std::to_string(std::max(p, 0)) + " (dyna " +
                                 std::to_string(std::max(p, 0)) + ", key velocity " +
                                 std::to_string(note->velocity) + ")";
    EXPECT_NE(std::string(LastStatusText(0)).find(absolute), std::string::npos)
        << LastStatusText(0);
    // With the mark disabled, the text has to fall back to the staff's volume and the note's
    // velocity alone.
    dynamic->message.flags &= static_cast<std::uint16_t>(~MidiMessage::kEnabled);
    note->DescribeStatus(view);
    EXPECT_NE(std::string(LastStatusText(0))
                  .find("(staff " + std::to_string(staffVolume) + " + key velocity"),
              std::string::npos)
        << LastStatusText(0);

    // The lower staff is not reached by a mark sent to its own staff only.
    dynamic->message.flags |= MidiMessage::kEnabled | MarkMessage::kKeyVelocity;
    // The flags were restored first, so the missing "dyna" below is due to the mark's destination
    // and not to its being switched off.
    SetViewLocationInSystem(view, SystemOfMeasure(view, 2), 2, 2);
    auto* lower = static_cast<NoteObject*>(ChordOf(document, 2, 2, 0));
    ASSERT_NE(lower, nullptr);
    lower->DescribeStatus(view);
    EXPECT_EQ(std::string(LastStatusText(0)).find("dyna"), std::string::npos) << LastStatusText(0);
    // Only the destination changes between the two checks, so it alone decides whether the lower
    // staff's note names the mark.
    MarkMessage::SetDestination(dynamic->message, 2);
    lower->DescribeStatus(view);
    EXPECT_NE(std::string(LastStatusText(0)).find("dyna " + std::to_string(p)), std::string::npos)
        << LastStatusText(0);
}

TEST_F(PerformanceSample, StepCommandsAreOneUndoStepEach)
{
    SelectionGrip* grip = GripOf(dynamic, 1, 1);
    ASSERT_NE(grip, nullptr);
    // The history is cleared and then counted, so each command below can be checked against a
    // fixed starting point.
    ScoreDocument::ClearUndoHistory(document);
    const int steps = UndoSteps();
    // One level up changes the glyph from 161 to 162 and takes the value belonging to mp.
    EXPECT_EQ(dynamic->OnCommand(grip, nullptr, DynamicMarkingObject::kCommandLevelUp, 0), 1);
    EXPECT_EQ(dynamic->glyph, 162);
    EXPECT_EQ(dynamic->message.value, DynamicLevelValue(document, kLevelMP));
    EXPECT_EQ(UndoSteps(), steps + 1);
    // Moves the value by one, so it now lies just below the level that the glyph names.
    EXPECT_EQ(dynamic->OnCommand(grip, nullptr, DynamicMarkingObject::kCommandValueDown, 0), 1);
    EXPECT_EQ(dynamic->message.value, DynamicLevelValue(document, kLevelMP) - 1);
    EXPECT_EQ(UndoSteps(), steps + 2);
    EXPECT_NE(std::string(LastStatusText(1))
                  .find("MIDI volume =  " + std::to_string(dynamic->message.value)),
              std::string::npos)
        << LastStatusText(1);

    // The tempo mark's number moves in steps of 16 units.
    SelectionGrip* tempoGrip = GripOf(tempo, 1, 1);
    ASSERT_NE(tempoGrip, nullptr);
    const win::POINT before = tempo->NumberPoint({0, 0});
    EXPECT_EQ(tempo->OnCommand(tempoGrip, nullptr, TempoMarkObject::kCommandNumberUp, 0), 1);
    EXPECT_EQ(tempo->OnCommand(tempoGrip, nullptr, TempoMarkObject::kCommandNumberRight, 0), 1);
    // Vertical positions grow downwards, so moving the number up lowers y by 16 while moving it
    // right raises x by 16.
    EXPECT_EQ(tempo->NumberPoint({0, 0}).y, before.y - 16);
    EXPECT_EQ(tempo->NumberPoint({0, 0}).x, before.x + 16);
    // Four commands have been given, two on the dynamic and two on the tempo mark, and each has
    // added one step.
    EXPECT_EQ(UndoSteps(), steps + 4);
    Views().FreeGripChain(grip);
    Views().FreeGripChain(tempoGrip);
}

// With this play flag set, playback works out the level's value on a copy of the message. Neither
// the mark nor the document's change count may move, because merely playing a score must not count
// as editing it.
TEST_F(PerformanceSample, PlayingWithZuviZuraLeavesTheDocumentAlone)
{
    document->settings.playbackFlags |= PlayFlag::kZuviZura;
    // A value set by hand that the rules would replace, so that the played message and the stored
    // one can be told apart.
    dynamic->message.value = 5;
    const std::int32_t changes = document->pool->changeCount;
    const MidiMessage played = PlayedDynamicMessage(*dynamic, document);
    EXPECT_EQ(played.value, DynamicLevelValue(document, kLevelP));
    EXPECT_EQ(dynamic->message.value, 5);
    EXPECT_EQ(document->pool->changeCount, changes);

    // An edit (Reset) applies the rules to the mark itself, as an undo step.
    SelectionGrip* grip = GripOf(dynamic, 1, 1);
    ASSERT_NE(grip, nullptr);
    ScoreDocument::ClearUndoHistory(document);
    const int steps = UndoSteps();
    // The edit path uses the same rules as playback but writes the result into the mark, so here
    // an undo step and a new change count are expected.
    EXPECT_EQ(dynamic->FollowOwner(reinterpret_cast<ObjectValue>(grip), 0, 0, 1), 1);
    EXPECT_EQ(dynamic->message.value, DynamicLevelValue(document, kLevelP));
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_NE(document->pool->changeCount, changes);
    Views().FreeGripChain(grip);
}

// Opens the dialog three times: OK without a change, OK with changes, and Cancel. EditProperties
// returns 1 only in the second case.
TEST_F(PerformanceSample, TheDynamicMarkingDialog)
{
    ScoreDocument::ClearUndoHistory(document);
    const int steps = UndoSteps();
    const std::int32_t changes = document->pool->changeCount;
    const int value = dynamic->message.value;
    // The checks inside the Look step prove nothing if the step never runs; this flag shows that
    // it did.
    bool looked = false;
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Look(
             [&](win::HWND dialog)
             {
                 looked = true;
                 EXPECT_EQ(Field(dialog, DynamicDlgId::Value), std::to_string(value));
                 EXPECT_TRUE(Enabled(dialog, DynamicDlgId::Value));
                 EXPECT_FALSE(Enabled(dialog, DynamicDlgId::SetTransition));
                 EXPECT_EQ(win::IsDlgButtonChecked(dialog, DynamicDlgId::KeyVelocity),
                           static_cast<win::UINT>(win::BST_CHECKED));
             }),
         dialog_script::Click(win::IDOK)});
    EXPECT_EQ(dynamic->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0)
        << "an unchanged dialog ends as Cancel";
    EXPECT_TRUE(looked);
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_EQ(document->pool->changeCount, changes);

    dialog_script::WhenTheDialogRuns({dialog_script::Type(DynamicDlgId::Value, "-30"),
                                      dialog_script::Click(DynamicDlgId::KeyVelocity),
                                      dialog_script::Click(win::IDOK)});
    // The click on the key velocity box unticks it, since the mark starts with it set.
    EXPECT_EQ(dynamic->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
    EXPECT_EQ(dynamic->message.value, -30);
    EXPECT_FALSE(dynamic->message.flags & MarkMessage::kKeyVelocity);
    // Typing a value does not choose another sign: the glyph is still 161 although -30 has been
    // entered.
    EXPECT_EQ(dynamic->glyph, 161);
    EXPECT_NE(document->pool->changeCount, changes);

    // Cancel leaves the mark as it is.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Type(DynamicDlgId::Value, "99"), dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(dynamic->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0);
    EXPECT_EQ(dynamic->message.value, -30);
}

// The highest tempo depends on the beat unit. A quarter allows 480; a dotted quarter lasts one and
// a half times as long, so 480 / 1.5 = 320. A tempo over the limit is lowered in the field itself,
// before OK.
TEST_F(PerformanceSample, TheTempoMarkingDialogKeepsTheTempoUnderTheUnitsHighest)
{
    // Dotted quarter: at most 320.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(TempoDlgId::Dotted),
                                      dialog_script::Type(TempoDlgId::Tempo, "900"),
                                      dialog_script::Look(
                                          [](win::HWND dialog)
                                          {
                                              EXPECT_EQ(Field(dialog, TempoDlgId::Highest), "320");
                                              EXPECT_EQ(Field(dialog, TempoDlgId::Tempo), "320");
                                          }),
                                      dialog_script::Click(win::IDOK)});
    EXPECT_EQ(tempo->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
    EXPECT_EQ(tempo->message.value, 320);
    // The dot adds 4 to the unit: a quarter is 1 and a dotted quarter 5.
    EXPECT_EQ(tempo->BeatUnit(), 5);
    EXPECT_EQ(tempo->glyph, 241);

    // An eighth of 900 lowered to 480 by the switch to a quarter; 400 stays.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(TempoDlgId::Dotted), dialog_script::Click(TempoDlgId::Eighth),
         dialog_script::Type(TempoDlgId::Tempo, "900"),
         dialog_script::Look([](win::HWND dialog)
                             { EXPECT_EQ(Field(dialog, TempoDlgId::Tempo), "900"); }),
         dialog_script::Click(TempoDlgId::Quarter),
         dialog_script::Look(
             [](win::HWND dialog)
             {
                 EXPECT_EQ(Field(dialog, TempoDlgId::Tempo), "480");
                 EXPECT_EQ(Field(dialog, TempoDlgId::Highest), "480");
             }),
         dialog_script::Type(TempoDlgId::Tempo, "400"), dialog_script::Click(TempoDlgId::Eighth),
         dialog_script::Click(TempoDlgId::Quarter),
         dialog_script::Look([](win::HWND dialog)
                             { EXPECT_EQ(Field(dialog, TempoDlgId::Tempo), "400"); }),
         dialog_script::Click(win::IDOK)});
    // The first click on Dotted took off the dot left by the run before. The eighth accepts 900,
    // the quarter cuts it to 480, and the 400 typed later lies under both limits, so switching
    // units leaves it alone.
    EXPECT_EQ(tempo->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
    EXPECT_EQ(tempo->message.value, 400);
    EXPECT_EQ(tempo->BeatUnit(), 1);
    EXPECT_EQ(tempo->glyph, 240);
    EXPECT_EQ(tempo->message.destination & 0xF, 1);

    // A fermata keeps its glyph and shows no number.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(TempoDlgId::ShowNumber), dialog_script::Click(win::IDOK)});
    // The result is not checked, only the mark: clicking the number box must not make a fermata
    // show its tempo.
    fermata->EditProperties(reinterpret_cast<ObjectValue>(view), 0);
    EXPECT_EQ(fermata->glyph, 216);
    EXPECT_FALSE(fermata->ShowsNumber());
}

// Choosing another pedal changes the controller number, the text and whether the value can be
// edited. The title depends on whether the mark presses or releases the pedal.
TEST_F(PerformanceSample, ThePedalControllerDialog)
{
    std::string title;
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Look(
             [&](win::HWND dialog)
             {
                 char text[64] = {};
                 win::GetWindowText(dialog, text, sizeof text);
                 title = text;
                 EXPECT_TRUE(Enabled(dialog, PedalDlgId::Value));
             }),
         dialog_script::Click(PedalDlgId::Soft),
         dialog_script::Look([](win::HWND dialog)
                             { EXPECT_FALSE(Enabled(dialog, PedalDlgId::Value)); }),
         dialog_script::Click(win::IDOK)});
    EXPECT_EQ(down->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
    EXPECT_EQ(title, "Pedal On");
    // In the MIDI standard, controller 67 is the soft pedal and 64 the sustain pedal.
    EXPECT_EQ(down->message.number, 67);
    ASSERT_NE(down->text, nullptr);
    EXPECT_STREQ(down->text, "una corda");
    // The sample's mark started with 0 here, so the dialog's OK has changed the destination as
    // well.
    EXPECT_EQ(down->message.destination & 0xF, 2);

    // Sustain on a release star leaves the value disabled at 0.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(PedalDlgId::Sostenuto),
                                      dialog_script::Click(PedalDlgId::Sustain),
                                      dialog_script::Look(
                                          [&](win::HWND dialog)
                                          {
                                              char text[64] = {};
                                              win::GetWindowText(dialog, text, sizeof text);
                                              title = text;
                                              EXPECT_FALSE(Enabled(dialog, PedalDlgId::Value));
                                              EXPECT_EQ(Field(dialog, PedalDlgId::Value), "0");
                                          }),
                                      dialog_script::Click(win::IDOK)});
    // The script goes to Sostenuto and back, because the mark already uses controller 64 and a
    // click on Sustain alone would change nothing. The release star must return to its value of 0
    // with the field disabled.
    up->EditProperties(reinterpret_cast<ObjectValue>(view), 0);
    EXPECT_EQ(title, "Pedal Off");
    EXPECT_EQ(up->glyph, 42);
    EXPECT_EQ(up->message.value, 0);
    EXPECT_EQ(up->message.number, 64);
}

} // namespace

namespace
{

// Sets values on the tempo mark that lie outside the usual ranges, then checks that it still gives
// a grip with a real area and can be drawn. The same transition values are also tried on the
// dynamic.
TEST_F(PerformanceSample, DamagedValuesStillDraw)
{
    struct Case
    {
        const char* name;
        int tempo;
        int unit;
        int transition;
        int kind;
    };
    const Case cases[] = {
        {"a tempo of 0", 0, 1, 0, 2},
        {"a tempo above the unit's highest", 30000, 0, 1, 2},
        {"a dotted whole, which has no glyph of its own", 120, 7, 0, 2},
        {"a transition kind above 2", 60, 1, 9, 2},
        {"a message kind above 6", 60, 1, 0, 11},
        {"a negative tempo", -5, 3, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All four fields are set in each pass, so nothing carries over from the case before. The
        // largest tempo, 30000, still fits the 16-bit value.
        tempo->message.value = static_cast<std::int16_t>(c.tempo);
        tempo->SetBeatUnit(c.unit);
        MarkMessage::SetTransition(tempo->message, c.transition);
        tempo->message.SetKind(c.kind);
        SelectionGrip* grip = GripOf(tempo, 1, 1);
        ASSERT_NE(grip, nullptr);
        EXPECT_LT(grip->bounds.left, grip->bounds.right);
        EXPECT_LT(grip->bounds.top, grip->bounds.bottom);
        tempo->Draw(view, 0);
        Views().FreeGripChain(grip);

        // The dynamic's rules leave a message of an unknown transition alone.
        MarkMessage::SetTransition(dynamic->message, c.transition);
        // For transitions 0 and 1 the play rules may replace the 17 but must stay within -127 to
        // 127. Transition 9 is unknown to them, so the 17 has to come through unchanged.
        dynamic->message.value = 17;
        document->settings.playbackFlags |= PlayFlag::kZuviZura;
        const MidiMessage played = PlayedDynamicMessage(*dynamic, document);
        if (c.transition > 2)
        {
            EXPECT_EQ(played.value, 17);
        }
        EXPECT_GE(played.value, -127);
        EXPECT_LE(played.value, 127);
    }
}

} // namespace

namespace
{

// All three tools share one view, so each must arm it with its own kind and release it before the
// next is tried.
TEST_F(PerformanceSample, TheToolsArmTheirMarksAndDisarm)
{
    struct Case
    {
        const char* name;
        int (*handler)(ScoreView*, int, const ToolRecord*, win::HWND, win::UINT, win::WPARAM,
                       win::LPARAM);
        std::uint32_t kind;
    };
    const Case cases[] = {
        {"dynamics", DynamicMarkingToolHandler, ObjectType::DynamicMarking},
        {"tempo", TempoMarkToolHandler, ObjectType::TempoMark},
        {"pedal", PedalMarkToolHandler, ObjectType::PedalMark},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the handler is filled in; Call passes the picked and dropped messages on to it.
        ToolRecord tool;
        tool.handler = c.handler;
        EXPECT_EQ(tool.Call(view, kToolPicked), 1);
        EXPECT_EQ(view->toolArmed, 1);
        EXPECT_EQ(view->toolKind, c.kind);
        EXPECT_EQ(view->toolFlags, 6);
        EXPECT_EQ(tool.Call(view, kToolDropped), 1);
        EXPECT_EQ(view->toolArmed, 0);
    }
}

// Tries clicks around the staff, then attaches marks to a chord, where a second mark of the same
// type must be refused with null.
TEST_F(PerformanceSample, ADynamicIsPlacedOffTheStaffAndOncePerChord)
{
    constexpr int kMeasure = 6;
    SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
    LayoutSystemMeasures(view);
    // The palette selections are global and decide which mark Insert creates; these two give the
    // glyph 170 checked below.
    gSYTool.selected = 0;
    gDYTool.selected = 7;
    ScoreObject* tool = PrototypeOfType(ObjectType::DynamicMarking);
    ASSERT_NE(tool, nullptr);
    // Clicks from the staff's reference line, and where the mark goes.
    struct Case
    {
        int click;
        int placed;
    };
    // Offsets grow downwards: the staff's top line is at -512, its reference line at 0, and a mark
    // keeps at least 256 from either. Clicks beyond -768 or 256 stay where they are. Between them
    // the middle, -256, decides: -257 goes up to -768, -256 goes down to 256.
    const Case cases[] = {
        {-1000, -1000}, {-768, -768}, {-700, -768}, {-257, -768}, {-256, 256},
        {0, 256},       {256, 256},   {257, 257},   {500, 500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.click);
        SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
        win::POINT click{300, c.click};
        // The cases count from the measure, while the insertion point is a page position, so the
        // click is converted first.
        MeasurePointsToPage(view, &click, 1);
        view->insertionPoint = click;
        auto* mark = static_cast<DynamicMarkingObject*>(tool->Insert(view, 0, 0, 0));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->glyph, 170) << "the Dynamics palette's ff";
        EXPECT_EQ(gCurrentPerformanceMark, mark);
        EXPECT_EQ(mark->OwnerKind(), OwnerKindOf::StaffMeasure);
        // The conversion back is relative to the view's current measure, so the location is set
        // again after the insert.
        SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
        win::POINT at{};
        AnchoredPositionsToPoints(view, OwnerKindOf::StaffMeasure, &at, &mark->anchor, 1);
        PointsToMeasureRelative(view, &at, 1);
        EXPECT_EQ(at.y, c.placed);
    }

    // On a chord: the chord's first note takes it, a second is refused.
    TimedObject* chord = ChordOf(document, 1, kMeasure, 1);
    ASSERT_NE(chord, nullptr);
    auto* onNote = static_cast<DynamicMarkingObject*>(
        tool->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0));
    ASSERT_NE(onNote, nullptr);
    EXPECT_EQ(onNote->anchor.tick, chord->tick);
    EXPECT_EQ(onNote->OwnerKind(), OwnerKindOf::NoteOrRest);
    // Bits 8 to 11 of the flags are the voices, one bit each.
    EXPECT_EQ((onNote->message.flags >> 8) & 0xF, 0xF) << "all voices";
    EXPECT_EQ(tool->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0), nullptr);

    // The pedal likewise, below the staff.
    gSYTool.selected = 7;
    ScoreObject* pedalTool = PrototypeOfType(ObjectType::PedalMark);
    ASSERT_NE(pedalTool, nullptr);
    auto* pedal = static_cast<PedalMarkObject*>(
        pedalTool->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0));
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->message.destination & 0xF, 0) << "braced, but not in a two-staff score";
    EXPECT_EQ(pedalTool->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0), nullptr);
    // In a bracket group the pedal goes to the group.
    Staff* upper = document->StaffAt(1);
    // Setting bit 0x20 makes the staff part of a bracket group for this one insert. The old value
    // goes back before the result is asserted, so a failure cannot leave the group set.
    const std::uint16_t groups = upper->settingsB;
    upper->settingsB = static_cast<std::uint16_t>(upper->settingsB | 0x20);
    // The other chord already carries a pedal and would refuse a second, so a different one is
    // used.
    TimedObject* next = ChordOf(document, 1, kMeasure, 0);
    ASSERT_NE(next, nullptr);
    SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
    auto* grouped = static_cast<PedalMarkObject*>(
        pedalTool->Insert(view, reinterpret_cast<ObjectValue>(next), 0, 0));
    upper->settingsB = groups;
    ASSERT_NE(grouped, nullptr);
    EXPECT_EQ(grouped->message.destination & 0xF, 2);
    // The selection is global, and a later test would otherwise start with the pedal button
    // chosen.
    gSYTool.selected = 0;
}

// Places tempo marks after the sample's tempo of 72 in measure 1 and checks that their values are
// derived from it.
TEST_F(PerformanceSample, AccelerandoRitardandoAndFermatasFollowTheSamplesTempo)
{
    constexpr int kMeasure = 3;
    ScoreObject* tool = PrototypeOfType(ObjectType::TempoMark);
    ASSERT_NE(tool, nullptr);
    struct Case
    {
        int button;
        int glyph;
        int from, to;
    };
    // The target lies 40 away from the tempo in force: 72 + 40 = 112 for the first mark and 72 -
    // 40 = 32 for the second.
    const Case cases[] = {{5, 175, 72, 112}, {6, 176, 72, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.glyph);
        SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
        LayoutSystemMeasures(view);
        win::POINT click{400, -300};
        MeasurePointsToPage(view, &click, 1);
        view->insertionPoint = click;
        gSYTool.selected = c.button;
        auto* mark =
            static_cast<TempoMarkObject*>(tool->Insert(view, 0, OwnerKindOf::StaffMeasure, 0));
        // Reset before the assert, so that a failed insert does not leave the global selection
        // changed.
        gSYTool.selected = 0;
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->glyph, c.glyph);
        EXPECT_EQ(mark->message.value, c.from);
        EXPECT_EQ(MarkMessage::SecondValue(mark->message), c.to);
        EXPECT_EQ(mark->message.TransitionKind(), 1);
        EXPECT_FALSE(mark->ShowsNumber());
        // Above the staff: 768 over its reference line at least.
        SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
        win::POINT at{};
        AnchoredPositionsToPoints(view, OwnerKindOf::StaffMeasure, &at, &mark->anchor, 1);
        PointsToMeasureRelative(view, &at, 1);
        // The click at -300 fell inside the staff, whose top line is at -512; the mark is raised
        // to 256 above that line.
        EXPECT_EQ(at.y, -768);
        // Removed so that the second case starts from the sample's 72 again and finds no other
        // tempo mark in the measure.
        mark->Delete(view, nullptr, 0);
    }

    // A fermata from the ornaments palette: half of 72 for the shortest
    // note at its tick in any staff (the upper staff's dotted quarter, the
    // lower staff's half, the percussion staff's quarter: 4).
    TimedObject* chord = ChordOf(document, 1, 2, 0);
    ASSERT_NE(chord, nullptr);
    SetViewLocationInSystem(view, SystemOfMeasure(view, 2), 1, 2);
    LayoutSystemMeasures(view);
    // Both palettes are global, so their selections are kept and put back straight after the
    // insert.
    const int savedN = gNTool.selected;
    const int savedE = gETool.selected;
    gNTool.selected = 11;
    gETool.selected = 33;
    ScoreObject* accents = PrototypeOfType(ObjectType::Accent);
    ASSERT_NE(accents, nullptr);
    auto* below = static_cast<TempoMarkObject*>(
        accents->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0));
    gNTool.selected = savedN;
    gETool.selected = savedE;
    ASSERT_NE(below, nullptr);
    // The accent tool was asked, yet the object must be a tempo mark: a fermata changes the tempo.
    EXPECT_EQ(below->typeId, ObjectType::TempoMark);
    EXPECT_EQ(below->glyph, 217);
    EXPECT_EQ(below->message.value, 36);
    // In sixteenths the dotted quarter is 6, the half 8 and the quarter 4, and the smallest of
    // them is taken.
    EXPECT_EQ(below->message.transitionByte, 4) << "a quarter: four sixteenths";
    EXPECT_EQ(PlaceFermata(view, chord, 216), nullptr) << "one tempo mark a note";
}

TEST_F(PerformanceSample, AFermataPlacedAboveANoteStaysAboveTheStaff)
{
    constexpr int kMeasure = 2;
    TimedObject* chord = ChordOf(document, 1, kMeasure, 1);
    ASSERT_NE(chord, nullptr);
    // PlaceFermata gives null for a note that already has a tempo mark, so the chord must not have
    // one yet.
    ASSERT_EQ(FindAttachedObject(chord, ObjectType::TempoMark, 0), nullptr);
    SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
    LayoutSystemMeasures(view);
    // The click lands on the head, inside the staff.
    win::POINT click{400, -256};
    MeasurePointsToPage(view, &click, 1);
    view->insertionPoint = click;
    TempoMarkObject* mark = PlaceFermata(view, chord, TempoMarkObject::kFermataAbove);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->glyph, TempoMarkObject::kFermataAbove);
    SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
    win::POINT at{};
    ASSERT_EQ(mark->AnchorToPoint(view, &at, &mark->anchor), 1);
    PointsToMeasureRelative(view, &at, 1);
    EXPECT_LE(at.y, -768) << "256 over the top line at least";
}

// Places an octave line on a note and on the staff, and near the measure's start, and checks that
// its label stays with the beginning of the bracket.
TEST_F(PerformanceSample, AnOctaveLinesLabelStandsAboveAtTheLinesStart)
{
    constexpr int kMeasure = 3;
    ScoreObject* tool = PrototypeOfType(ObjectType::OctaveLine);
    ASSERT_NE(tool, nullptr);
    struct Case
    {
        bool onNote;
        int x; // from the measure's first beat
    };
    // Near the measure's start the label lies in the measure before.
    for (const Case c : {Case{true, 400}, Case{false, 400}, Case{false, 40}})
    {
        const bool onNote = c.onNote;
        SCOPED_TRACE(std::string(onNote ? "on a note" : "on the staff") + " at " +
                     std::to_string(c.x));
        TimedObject* chord = ChordOf(document, 1, kMeasure, 0);
        ASSERT_NE(chord, nullptr);
        SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
        LayoutSystemMeasures(view);
        win::POINT click{c.x, -900};
        MeasurePointsToPage(view, &click, 1);
        view->insertionPoint = click;
        // A value of 0 in place of a chord puts the line on the staff.
        auto* line = static_cast<OctaveLineObject*>(
            tool->Insert(view, onNote ? reinterpret_cast<ObjectValue>(chord) : 0, 0, 0));
        ASSERT_NE(line, nullptr);
        SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), 1, kMeasure);
        BracketCorners k;
        line->bracket.ComputeCorners(view, line, &k);
        win::POINT label{};
        ASSERT_EQ(line->LabelPoint(view, &label), 1);
        // The label's baseline lies under the line by its offset, left of
        // the start; far from the end and above the staff.
        EXPECT_EQ(k.p1.x, click.x);
        // For the click at 40 the label lands at 40 - 320 = -280, which is before the measure; for
        // the click at 400 it lands at 80, inside it.
        EXPECT_EQ(label.x, k.p1.x - 320);
        EXPECT_EQ(label.y, k.p1.y + 128);
        // Together with the offset of 320, this asks for a bracket more than 704 units long.
        EXPECT_LT(label.x, k.p2.x - 1024);
        win::POINT relative = label;
        PointsToMeasureRelative(view, &relative, 1);
        EXPECT_LT(relative.y, -512) << "above the staff's top line";
        // Drawn, the label ends before the bracket's middle, at its height.
        win::RECT drawn{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        // The qualified call runs the base class's drawing even if the octave line overrides it,
        // so the bounds are those of the text and not of the bracket.
        line->TextBearingObject::DrawWithBounds(view, &drawn);
        ASSERT_LT(drawn.left, drawn.right);
        EXPECT_LT(drawn.right, (k.p1.x + k.p2.x) / 2);
        EXPECT_LE(drawn.top, k.p1.y);
        EXPECT_GE(drawn.bottom, k.p1.y);
        // Removed so that the next case places its line in the same measure without this one.
        line->Delete(view, nullptr, 0);
    }
}

} // namespace

namespace
{

// Releasing the A key while the pedal tool is active switches its palette entry between the press
// and the release variant, and new marks follow the entry.
TEST_F(PerformanceSample, TheAKeySwitchesThePedalVariant)
{
    ASSERT_NE(gSYTool.table, nullptr);
    // Entry 7 is read and written below, so the table needs at least eight entries.
    ASSERT_GT(gSYTool.buttonCount, 7);
    const int savedSelected = gSYTool.selected;
    const std::uint8_t savedIndex = gSYTool.table[7].index;
    gSYTool.selected = 7;
    // The entry starts from a known variant, whatever an earlier test or user setting left there;
    // the old index is put back at the end.
    gSYTool.table[7].index = PedalMarkObject::kDownVariant;
    ToolRecord tool;
    tool.handler = PedalMarkToolHandler;
    ASSERT_EQ(tool.Call(view, kToolPicked), 1);
    EXPECT_EQ(PedalMarkToolHandler(view, kToolEvent, &tool, nullptr, win::WM_KEYUP, 'A', 0), 1);
    EXPECT_EQ(gSYTool.table[7].index, PedalMarkObject::kUpVariant);
    // The new mark takes its glyph from the selected palette entry, so the key's effect can be
    // seen without placing anything in a measure.
    PedalMarkObject* mark = PedalMarkObject::ConstructNew(document);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->glyph, 42) << "the tool now places the release star";
    // Another key leaves the variant to the edit handler.
    PedalMarkToolHandler(view, kToolEvent, &tool, nullptr, win::WM_KEYUP, 'B', 0);
    EXPECT_EQ(gSYTool.table[7].index, PedalMarkObject::kUpVariant);
    // Lowercase works as well, and a second press returns to the first variant.
    EXPECT_EQ(PedalMarkToolHandler(view, kToolEvent, &tool, nullptr, win::WM_KEYUP, 'a', 0), 1);
    EXPECT_EQ(gSYTool.table[7].index, PedalMarkObject::kDownVariant) << "and back";
    // The tool is dropped before the globals are restored, so the view is not left armed.
    tool.Call(view, kToolDropped);
    gSYTool.selected = savedSelected;
    gSYTool.table[7].index = savedIndex;
}

} // namespace
