// Auditioned notes on the voice record's port, and the focus stepped from
// note to note with their sound and description.
#include "notes/Audition.h"
#include "render/SelectionGrip.h"
#include "shell/UserInterfaceServices.h"
#include "tests/notes/StepEntryFixture.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using win::DWORD;

// Packs a short MIDI message as midiOutShortMsg takes it, with the status in the lowest byte.
// Msg(0xC2, 40, 0) gives 0x28C2.
constexpr DWORD Msg(int status, int data1, int data2)
{
    return static_cast<DWORD>(status) | static_cast<DWORD>(data1) << 8 |
           static_cast<DWORD>(data2) << 16;
}

// Channel 3 (index 2), program 40, from the fixture's voice records.
constexpr DWORD kProgram = Msg(0xC2, 40, 0);
// Controller 64 is the sustain pedal. Values from 64 up mean down, so 65 presses it and 0 lifts
// it.
constexpr DWORD kSustainOff = Msg(0xB2, 64, 0);
constexpr DWORD kSustainOn = Msg(0xB2, 64, 65);

DWORD On(int key)
{
    return Msg(0x92, key, 113);
}
DWORD Off(int key)
{
    // A note-on with velocity 0 counts as a note-off in MIDI, so the status byte is the same as in
    // On.
    return Msg(0x92, key, 0);
}

class AuditionTest : public StepEntryFixture
{
  protected:
    Staff* TheStaff() { return document->StaffAt(1); }
};

TEST_F(AuditionTest, ANoteSoundsWithItsVoicesProgramAndTransposition)
{
    // Voice 2 uses record 1: port A, channel 6, program 73.
    Staff* staff = TheStaff();
    // Voice 2 is pointed at a second record, so the expected bytes cannot come from the record the
    // other tests use. Channel index 5 appears in the status bytes 0xC5 and 0x95.
    staff->voiceTimbres[2] = 1;
    staff->timbres[1][Staff::kTimbreChannel] = 5;
    staff->timbres[1][Staff::kTimbrePatch] = 73;
    staff->transposition = -2;
    NoteObject* e = Note(2, 0, 10, 0);
    // The third argument starts the note with 1 and stops it with 0. The program is sent before
    // both, and key 64 with a transposition of -2 becomes 62 both times, so the stop matches the
    // start.
    AuditionNote(Cell(), e, 1, 2);
    AuditionNote(Cell(), e, 0, 2);
    // E4 sounds as D4; never a program change to piano.
    EXPECT_EQ(Sent(), (std::vector<DWORD>{Msg(0xC5, 73, 0), Msg(0x95, 62, 113), Msg(0xC5, 73, 0),
                                          Msg(0x95, 62, 0)}));
}

TEST_F(AuditionTest, SustainRepedalAndRelease)
{
    NoteObject* e = Note(0, 0, 10, 0);
    // The pedal goes down, repedalling lifts and presses it again, and the release lifts it before
    // stopping the note. That makes four pedal messages before the program and note-off.
    AuditionSustain(TheStaff(), 1, 0);
    AuditionRepedal(TheStaff(), 0);
    AuditionRelease(Cell(), e, 0);
    EXPECT_EQ(Sent(), (std::vector<DWORD>{kSustainOn, kSustainOff, kSustainOn, kSustainOff,
                                          kProgram, Off(64)}));
}

TEST_F(AuditionTest, RestsAndOtherObjectsAreSilent)
{
    RestObject* rest = Rest(0, 0, 10, -4);
    AuditionNote(Cell(), rest, 1, 0);
    // A staff is a score object but no note, so it must be passed over like the null pointer after
    // it.
    AuditionNote(Cell(), TheStaff(), 1, 0);
    AuditionNote(Cell(), nullptr, 1, 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(AuditionTest, APortThatCannotBeOpenedIsSilentWithoutAMessage)
{
    UseRecordingDevices(2);
    // Port B's device is held by another program; port C has no device.
    win::HMIDIOUT other = nullptr;
    // Opening the device here keeps it busy, so the audition's own attempt to open it fails.
    ASSERT_EQ(win::midiOutOpen(&other, OutId(2), 0, 0, win::CALLBACK_NULL), win::MMSYSERR_NOERROR);
    NoteObject* e = Note(0, 0, 10, 0);
    ClearMessageBoxTexts();
    for (int port : {1, 2})
    {
        SCOPED_TRACE(port);
        TheStaff()->timbres[0][Staff::kTimbrePort] = static_cast<std::uint8_t>(port);
        // Tried three times per port, since every further attempt has to stay as quiet as the
        // first.
        for (int i = 0; i < 3; ++i)
        {
            AuditionRepedal(TheStaff(), 0);
            AuditionNote(Cell(), e, 1, 0);
            AuditionRelease(Cell(), e, 0);
        }
    }
    EXPECT_TRUE(RecentMessageBoxTexts().empty());
    EXPECT_TRUE(win::test::RecordedMidiOut(OutId(2)).empty());
    // Nothing may be sent to the first device in place of the port that failed.
    EXPECT_TRUE(Sent(1).empty());
    win::midiOutClose(other);

    // Once the device is free it opens on demand.
    TheStaff()->timbres[0][Staff::kTimbrePort] = 1;
    // The earlier failures must not be remembered: the same port is tried again and now works.
    AuditionNote(Cell(), e, 1, 0);
    EXPECT_EQ(Sent(2), (std::vector<DWORD>{kProgram, On(64)}));
}

// Adds a small layout to step through: two notes at tick 0 forming a chord, and a single note at
// tick 1024.
class AuditionFocusTest : public AuditionTest
{
  protected:
    void SetUp() override
    {
        AuditionTest::SetUp();
        // One page with the one system of measures 1 and 2.
        system->firstMeasure = 1;
        system->lastMeasure = 2;
        // System and page are linked both ways, and the measure ranges agree, so a search for the
        // neighbouring note can go from either one.
        system->page = &document->firstPage;
        document->firstPage.firstSystem = system;
        document->firstPage.firstMeasure = 1;
        document->firstPage.lastMeasure = 2;
        document->measureCount = 2;
        top = Note(0, 0, 10, -2);     // G4
        bottom = Note(0, 0, 10, 2);   // C4
        after = Note(0, 1024, 10, 0); // E4
    }

    win::POINT AnchorOf(TimedObject* note)
    {
        win::POINT p{};
        EXPECT_EQ(note->AnchorPoint(view.get(), &p), 1);
        return p;
    }

    // Stepping starts from the note at the insertion point, so a test picks the current note by
    // placing the point on its anchor.
    void PointAt(TimedObject* note) { view->insertionPoint = AnchorOf(note); }

    // The bytes of FocusAndSound on a note of the key.
    static std::vector<DWORD> Focused(int key)
    {
        // A repedal, the program and note-on, then the pedal lifted and the program and note-off.
        // The note is therefore released before the step returns.
        return {kSustainOff, kSustainOn, kProgram, On(key), kSustainOff, kProgram, Off(key)};
    }

    NoteObject* top = nullptr;
    NoteObject* bottom = nullptr;
    NoteObject* after = nullptr;
};

TEST_F(AuditionFocusTest, TabVisitsEachNoteOfTheChordThenTheNextChord)
{
    PointAt(top);
    StepFocusNote(Cell(), view.get(), 0, nullptr, 0);
    // A forward step sends one more pedal release before the usual bytes; stepping back does not.
    std::vector<DWORD> expected{kSustainOff};
    for (DWORD m : Focused(60))
        expected.push_back(m);
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(view->insertionPoint.x, AnchorOf(bottom).x);
    EXPECT_EQ(view->insertionPoint.y, AnchorOf(bottom).y);
    EXPECT_EQ(std::string(LastStatusText(1)), "Tick 0 Length 1024");

    // Emptied between steps, so each comparison sees the messages of one step only.
    win::test::ClearRecordedMidiOut(OutId(1));
    StepFocusNote(Cell(), view.get(), 0, nullptr, 0);
    expected = {kSustainOff};
    for (DWORD m : Focused(64))
        expected.push_back(m);
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(std::string(LastStatusText(1)), "Tick 1024 Length 1024");
}

TEST_F(AuditionFocusTest, ANoteHandleNamesTheCurrentNote)
{
    SelectionGrip grip{};
    grip.referencedNote = bottom;
    // Moved away from all notes, so only the grip can tell that the lower note is current. The
    // step then leads to the note after the chord.
    view->insertionPoint = {0, 0};
    StepFocusNote(Cell(), view.get(), 0, &grip, 0);
    EXPECT_EQ(view->insertionPoint.x, AnchorOf(after).x);
}

TEST_F(AuditionFocusTest, TabAtTheLastNoteOfTheSystemsLastMeasureDoesNothing)
{
    system->lastMeasure = 1;
    PointAt(after);
    const win::POINT before = view->insertionPoint;
    StepFocusNote(Cell(), view.get(), 0, nullptr, 0);
    // The pedal is lifted before the search for a next note, so that one message is sent even when
    // there is nowhere to go.
    EXPECT_EQ(Sent(), std::vector<DWORD>{kSustainOff});
    EXPECT_EQ(view->insertionPoint.x, before.x);
    EXPECT_EQ(view->location.measureIndex, 1);
}

TEST_F(AuditionFocusTest, ShiftTabGoesBackThroughTheChord)
{
    PointAt(after);
    // Direction 1 steps back. From the last note it reaches the chord's lower note, key 60, and
    // the next step goes up to key 67.
    StepFocusNote(Cell(), view.get(), 1, nullptr, 0);
    EXPECT_EQ(Sent(), Focused(60)) << "the last note of the previous chord";
    EXPECT_EQ(view->insertionPoint.y, AnchorOf(bottom).y);
    win::test::ClearRecordedMidiOut(OutId(1));
    StepFocusNote(Cell(), view.get(), 1, nullptr, 0);
    EXPECT_EQ(Sent(), Focused(67)) << "the note above it in the chord";
}

TEST_F(AuditionFocusTest, CtrlTabSkipsToTheNextChordsTopNote)
{
    StepFocusNextChord(Cell(), view.get(), top, 0);
    EXPECT_EQ(Sent(), Focused(64));
    EXPECT_EQ(view->insertionPoint.x, AnchorOf(after).x);

    win::test::ClearRecordedMidiOut(OutId(1));
    // Stepping back by chords lands on the top note, key 67, where stepping back by notes would
    // stop at key 60 first.
    StepFocusPreviousChord(view.get(), after, 0);
    EXPECT_EQ(Sent(), Focused(67));
    EXPECT_EQ(view->insertionPoint.y, AnchorOf(top).y);

    // The staff's last chord with nothing in the next measure: nothing.
    win::test::ClearRecordedMidiOut(OutId(1));
    StepFocusNextChord(Cell(), view.get(), after, 0);
    // Unlike the step by notes, this one sends no pedal release when it finds nothing.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(view->location.measureIndex, 1);
}

TEST_F(AuditionFocusTest, CtrlTabAtTheLastChordGoesOnIntoTheNextMeasure)
{
    NoteObject* next = Note(0, 0, 10, -1, MeasureOf(1, 2)); // F4
    ASSERT_NE(next, nullptr);
    StepFocusNextChord(Cell(), view.get(), after, 0);
    // The view's location has to follow into measure 2, or the next step would start from the
    // wrong measure.
    EXPECT_EQ(view->location.measureIndex, 2);
    EXPECT_EQ(Sent(), Focused(65));
}
} // namespace
