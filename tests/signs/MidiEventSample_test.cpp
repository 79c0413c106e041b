// MIDI events in the sample score as a user meets them: placed with the
// tool's Insert through dialog 830, edited with dialogs 832, 777 and 837,
// stepped with the value keys, and saved, loaded and saved again.
#include "DialogScript.h"
#include "model/FileIO.h"
#include "model/MidiMessageRoles.h"
#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/Positions.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "shell/UserInterfaceServices.h"
#include "signs/MidiEventDialogs.h"
#include "signs/MidiEventObject.h"
#include "signs/MidiEventTool.h"
#include "signs/MidiMessageDialogs.h"
#include "tests/model/PoolBytes.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/StaffFocusObject.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewLocation.h"
#include "win/controls.h"
#include "win/input.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Runs the MIDI event object, its tool and its dialogs against a copy of a sample score that the
// fixture opens anew for each test. The dialogs are modal: a test first queues the steps a user
// would take, then makes the call that opens the dialog, and checks results once that call has
// returned. Events are put into measure 1 of staff 1, either directly through NewEvent or through
// the prototype's Insert, and EventsIn reads the same cell back. Message boxes are answered by a
// recorder that collects their texts in gBoxTexts. ScoreBytes turns a view's score into file bytes
// in memory for the round-trip comparison.
std::vector<std::uint8_t> ScoreBytes(ScoreView* view)
{
    ScoreFileWriter out;
    // WriteScore reports success as 0. The check is an EXPECT because the fatal ASSERT macros
    // return without a value and so cannot stand in a function that returns one.
    EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
    return out.bytes;
}

// Walks the cell's chain of attached objects and keeps the MIDI events in chain order. The
// pointers still belong to the score, so they may not be used after its view is closed.
std::vector<MidiEventObject*> EventsIn(ScoreDocument* document, int staff, int measure)
{
    std::vector<MidiEventObject*> found;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    // A cell that does not exist gives an empty result instead of a failure, so callers have to
    // check the count themselves.
    for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
        if (o->typeId == ObjectType::MidiEvent)
            found.push_back(static_cast<MidiEventObject*>(o));
    return found;
}

// Global because the recorder is a plain function installed with a null context. SetUp empties it,
// so a test sees just the boxes it raised itself.
std::vector<std::string> gBoxTexts;
// Answers IDOK at once, so the code that raised the box carries on as if the user had confirmed
// it, and no test waits for a click.
int RecordBoxText(const win::MessageBoxRequest& request, void*)
{
    gBoxTexts.push_back(request.text);
    return win::IDOK;
}

// A click on a button that opens a dialog of its own: the click is posted
// and the steps after it queued, so that the new dialog's loop takes them.
dialog_script::Step ClickOpening(int id, std::vector<dialog_script::Step> after)
{
    // The id and the steps are captured by value: the lambda runs when the script reaches this
    // step, long after ClickOpening has returned and its parameters are gone.
    return dialog_script::Look(
        [id, after](win::HWND d)
        {
            // A sent click would return only after the new dialog had closed, so the steps for
            // that dialog would be queued too late. The message has the form a real button uses:
            // the control id in the low word, BN_CLICKED in the high word, and the button's window
            // in the LPARAM.
            win::PostMessage(d, win::WM_COMMAND,
                             static_cast<win::WPARAM>(
                                 win::MAKELONG(static_cast<win::WORD>(id), win::BN_CLICKED)),
                             reinterpret_cast<win::LPARAM>(win::GetDlgItem(d, id)));
            dialog_script::WhenTheDialogRuns(after);
        });
}

// Gives a test an open score, positioned on its first measure, and closes every view at the end.
// Tests that load further scores hand those views to the fixture through the others list.
class MidiEventSample : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The two calls report success differently, 0 here and 1 for InitFonts. A fatal failure in
        // SetUp skips the test body, but TearDown still runs.
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
        // The running test's name is part of the file name, so tests do not open or overwrite one
        // another's copy.
        const std::string copy = ::testing::TempDir() + "velmora_midievents_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".vl";
        // Overwriting is needed because a copy from an earlier run may still lie in the temporary
        // directory; without the option copy_file would fail on it.
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        view = OpenFileByName(copy.c_str());
        ASSERT_NE(view, nullptr);
        document = view->document;
        // Gives the view a current staff. Tests that read view->location.staff, such as the patch
        // and pan test, depend on this.
        SetViewLocationInSystem(view, SystemOfMeasure(view, 1), 1, 1);
        gBoxTexts.clear();
        win::SetMessageBoxHandler(RecordBoxText, nullptr);
    }
    void TearDown() override
    {
        // Takes the recorder out again so that it does not stay in force after this test.
        win::SetMessageBoxHandler(nullptr, nullptr);
        // Closing these here rather than in the test also covers a test that an ASSERT ends early.
        for (ScoreView* v : others)
            CloseViewWindow(v);
        // The view is null when SetUp stopped before the score was open.
        if (view)
            CloseViewWindow(view);
    }

    // Makes an event of the given kind without any dialog and attaches it to the cell that
    // EventsIn(document, 1, 1) reads. The score owns it from then on. On failure it records an
    // error and returns null, so callers assert on the result before they use it.
    MidiEventObject* NewEvent(int kind)
    {
        MidiEventObject* event = MidiEventObject::ConstructForDocument(document);
        EXPECT_NE(event, nullptr);
        if (!event)
            return nullptr;
        event->message.SetKind(kind);
        event->anchor.tick = 512;
        StaffMeasureAt(document, 1, 1)->Attach(event);
        return event;
    }

    ScoreView* view = nullptr;
    // Borrowed from the view and valid only while that view is open; TearDown closes views and
    // never frees the document itself.
    ScoreDocument* document = nullptr;
    // Extra views a test has loaded. A view is added as soon as it is known to be non-null, so
    // that TearDown closes it whatever happens next.
    std::vector<ScoreView*> others;
};

// Saves the score, loads it from those bytes and saves it again. The two events carry the two
// sorts of attached data, an envelope and a block of user bytes, so both have to pass through the
// writer and the loader.
TEST_F(MidiEventSample, SavedLoadedAndSavedAgainIsByteIdentical)
{
    MidiEventObject* enveloped = NewEvent(MidiMessage::kKindController);
    ASSERT_NE(enveloped, nullptr);
    enveloped->message.number = 11;
    enveloped->message.value = 20;
    // The default envelope starts at the message's value, so the value has to be set first. That
    // is why word 0 is expected to be 20 after loading.
    ASSERT_EQ(MakeDefaultEnvelope(document, &enveloped->message), 1);
    // A negative number too large for one byte shows that both the sign and the full width of an
    // envelope word survive.
    SetEnvelopeWord(enveloped->message.data, 9, -1500);
    MidiEventObject* bytes = NewEvent(MidiMessage::kKindUserBytes);
    ASSERT_NE(bytes, nullptr);
    // The flag is stored apart from the bytes, so it is set here and checked on its own after
    // loading.
    bytes->message.flags |= MidiMessage::kSysEx;
    const std::uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    ASSERT_EQ(bytes->message.SetData(document, sysex, 6), 6);

    const std::vector<std::uint8_t> first = ScoreBytes(view);
    ASSERT_FALSE(first.empty());
    int error = 0;
    int version = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "events", &error, &version);
    ASSERT_NE(back, nullptr) << error;
    others.push_back(back);
    const std::vector<std::uint8_t> again = ScoreBytes(back);
    EXPECT_EQ(again.size(), first.size());
    // FirstDifference gives -1 when it finds no difference. Otherwise the failure output shows the
    // offset, which helps to find the field concerned.
    EXPECT_EQ(FirstDifference(again, first), -1);

    // Equal bytes alone would not reveal a field that the first save had already dropped, since
    // the second save would lack it too. So the loaded events are inspected as well. The count of
    // two also relies on the sample having no MIDI events of its own in this cell.
    const std::vector<MidiEventObject*> loaded = EventsIn(back->document, 1, 1);
    ASSERT_EQ(loaded.size(), 2u);
    bool sawEnvelope = false;
    bool sawBytes = false;
    // The events are told apart by content, so the test does not depend on their order in the
    // chain. The two flags catch an event that matched neither branch, whose checks would
    // otherwise just be skipped.
    for (MidiEventObject* e : loaded)
    {
        if (const std::uint8_t* envelope = FullEnvelope(e->message))
        {
            sawEnvelope = true;
            EXPECT_EQ(EnvelopeWord(envelope, 0), 20);
            EXPECT_EQ(EnvelopeWord(envelope, 9), -1500);
        }
        else if (e->message.Kind() == MidiMessage::kKindUserBytes)
        {
            sawBytes = true;
            ASSERT_EQ(e->message.DataCount(), 6);
            EXPECT_EQ(std::memcmp(e->message.data, sysex, 6), 0);
            EXPECT_TRUE(e->message.flags & MidiMessage::kSysEx);
        }
    }
    EXPECT_TRUE(sawEnvelope);
    EXPECT_TRUE(sawBytes);
}

// Covers both ways out of the dialog that Insert opens. Cancel must leave the cell with as many
// events as before, and OK must leave exactly one more.
TEST_F(MidiEventSample, InsertRunsTheDialogAtOnceAndCancelDeletes)
{
    const std::size_t before = EventsIn(document, 1, 1).size();
    ScoreObject* prototype = PrototypeOfType(ObjectType::MidiEvent);
    ASSERT_NE(prototype, nullptr);
    // A point inside measure 1 of staff 1.
    {
        // The point is written relative to measure 1 and converted in place, because
        // insertionPoint holds page coordinates.
        win::POINT inside{300, 200};
        MeasurePointsToPage(view, &inside, 1);
        view->insertionPoint = inside;
    }
    std::string title;
    // The steps must be queued before Insert, which does not return until the dialog is closed.
    // For the same reason the lambda may capture the local title by reference.
    dialog_script::WhenTheDialogRuns({dialog_script::Look(
                                          [&](win::HWND d)
                                          {
                                              char text[64] = {};
                                              win::GetWindowText(d, text, sizeof text);
                                              title = text;
                                          }),
                                      dialog_script::Click(win::IDCANCEL)});
    // The zero second argument means that no chord is given, so the event goes to the view's
    // insertion point. The null result tells the caller that nothing was inserted.
    EXPECT_EQ(prototype->Insert(view, 0, 0, 0), nullptr);
    EXPECT_EQ(title, "MIDI Event");
    EXPECT_EQ(EventsIn(document, 1, 1).size(), before);

    // OK keeps it, silent when "Enable MIDI" was cleared; the value is the
    // staff's first-voice patch.
    Staff* staff = view->location.staff;
    ASSERT_NE(staff, nullptr);
    // The first voice's entry selects one of the staff's timbres, and the mask keeps that index
    // within 0 to 3.
    const int patch = staff->timbres[staff->voiceTimbres[0] & 3][Staff::kTimbrePatch];
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(MidiEventDlgId::Enable), dialog_script::Click(win::IDOK)});
    auto* made = static_cast<MidiEventObject*>(prototype->Insert(view, 0, 0, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(EventsIn(document, 1, 1).size(), before + 1);
    // A single click clears the flag, so the dialog opens with "Enable MIDI" checked.
    EXPECT_FALSE(made->message.flags & MidiMessage::kEnabled);
    EXPECT_FALSE(made->IsHidden()) << "a silent event stays visible";
    EXPECT_EQ(made->message.value, patch);
    EXPECT_EQ(made->glyph, kMidiEventGlyph);
    // Anchored at the click, moved up above the staff.
    win::POINT expected = view->insertionPoint;
    PointsToMeasureRelative(view, &expected, 1);
    // Done in measure-relative units, where a smaller y is higher. The event goes 256 above the
    // click but no lower than -768: a click at 200 would give -56 and so becomes -768, while a
    // click at -600 would give -856 and keep it.
    expected.y = std::min(expected.y - 256, -768);
    MeasurePointsToPage(view, &expected, 1);
    win::POINT placed{};
    MeasurePositionsToPage(view, &placed, &made->anchor, 1);
    // Expected and actual position reach page coordinates by different conversions, so a
    // difference of up to 2 units is accepted.
    EXPECT_NEAR(placed.x, expected.x, 2);
    EXPECT_NEAR(placed.y, expected.y, 2);
}

// OK without an edit returns 0 just as Cancel does and leaves the pool's change count alone, so
// looking at the properties does not count as changing the score. A real edit returns 1 and moves
// the count.
TEST_F(MidiEventSample, UnchangedPropertiesEndAsCancel)
{
    MidiEventObject* event = NewEvent(MidiMessage::kKindController);
    ASSERT_NE(event, nullptr);
    const std::int32_t changes = document->pool->changeCount;
    dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDOK)});
    EXPECT_EQ(event->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0);
    EXPECT_EQ(document->pool->changeCount, changes);
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(MidiEventDlgId::Hide), dialog_script::Click(win::IDOK)});
    EXPECT_EQ(event->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
    EXPECT_TRUE(event->IsHidden());
    EXPECT_NE(document->pool->changeCount, changes);
}

// Runs the message dialog three times on one message: user bytes that fit, user bytes that are too
// many, and then a change to another kind. Each run starts from what the previous one left.
TEST_F(MidiEventSample, MessageDialogStoresUserBytesAndRefusesTooMany)
{
    MidiEventObject* event = NewEvent(MidiMessage::kKindController);
    ASSERT_NE(event, nullptr);
    MidiMessage& m = event->message;
    // The buttons for the kinds have consecutive ids, so FirstKind plus the kind number is the
    // button; 6 is user bytes. The text mixes upper and lower case and ends in a single digit on
    // purpose.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(MidiMessageDlgId::FirstKind + 6),
         dialog_script::Type(MidiMessageDlgId::UserBytes, "F0 7e 7F 9"),
         dialog_script::Click(MidiMessageDlgId::SysEx), dialog_script::Click(win::IDOK)});
    ASSERT_EQ(RunMidiMessageDialog(view, &m), kMidiDialogOk);
    ASSERT_EQ(m.Kind(), MidiMessage::kKindUserBytes);
    ASSERT_EQ(m.DataCount(), 4);
    // The lone last digit fills the upper half of its byte, so "9" is stored as 0x90 and not as
    // 0x09.
    const std::uint8_t expected[] = {0xF0, 0x7E, 0x7F, 0x90};
    EXPECT_EQ(std::memcmp(m.data, expected, 4), 0);
    EXPECT_TRUE(m.flags & MidiMessage::kSysEx);

    // 300 bytes: refused with a message, the text stays, the bytes too.
    std::string many;
    // Builds 600 hex digits, which is 300 bytes and so above the limit of 255.
    for (int i = 0; i < 300; ++i)
        many += "11";
    std::string kept;
    // The refused OK leaves the dialog open, so the following steps still act on the same dialog.
    // If OK had closed it, kept would stay empty and the comparison below would fail.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Type(MidiMessageDlgId::UserBytes, many), dialog_script::Click(win::IDOK),
         dialog_script::Look(
             [&](win::HWND d)
             {
                 // Large enough for the 600 characters and the terminating null, so a shortened
                 // text cannot be blamed on the buffer.
                 std::vector<char> text(2048, 0);
                 win::GetDlgItemText(d, MidiMessageDlgId::UserBytes, text.data(),
                                     static_cast<int>(text.size()));
                 kept = text.data();
             }),
         dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(RunMidiMessageDialog(view, &m), kMidiDialogCancel);
    // Exactly one box, so the first run, whose bytes were accepted, raised none.
    ASSERT_EQ(gBoxTexts.size(), 1u);
    EXPECT_EQ(gBoxTexts[0], "At most 255 user bytes can be stored.");
    EXPECT_EQ(kept, many);
    EXPECT_EQ(m.DataCount(), 4);

    // A note: key and velocity above 127 are stored as 127.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(MidiMessageDlgId::FirstKind + 0),
                                      dialog_script::Type(MidiMessageDlgId::Key, "200"),
                                      dialog_script::Type(MidiMessageDlgId::Velocity, "90"),
                                      dialog_script::Click(win::IDOK)});
    ASSERT_EQ(RunMidiMessageDialog(view, &m), kMidiDialogOk);
    EXPECT_EQ(m.Kind(), MidiMessage::kKindNote);
    EXPECT_EQ(m.data, nullptr) << "leaving user bytes frees them";
    // The key is the low byte and the velocity the high byte of one 16-bit value. Here 200 is
    // limited to 127 and 90 is kept, giving 90 * 256 + 127 = 23167.
    EXPECT_EQ(m.value & 0xFF, 127);
    EXPECT_EQ((m.value >> 8) & 0xFF, 90);
}

TEST_F(MidiEventSample, SetInstrumentShowsAndTakesTheTransposition)
{
    // The last byte is a signed number of half steps stored as unsigned: -14 is held as 242 and is
    // cast back before it is compared. The dialog should show it as 12 + 2, that is down, a major
    // second and one octave.
    std::uint8_t record[4] = {0, 0, 66, static_cast<std::uint8_t>(-14)};
    bool down = false;
    bool second = false;
    bool major = false;
    // The field is read as an unsigned number, so -1 cannot come from the dialog and would show
    // that the look step never ran.
    int octaves = -1;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [&](win::HWND d)
            {
                down = win::IsDlgButtonChecked(d, InstrumentDlgId::Down) == win::BST_CHECKED;
                second = win::IsDlgButtonChecked(d, InstrumentDlgId::Second) == win::BST_CHECKED;
                major = win::IsDlgButtonChecked(d, InstrumentDlgId::Major) == win::BST_CHECKED;
                octaves = static_cast<int>(
                    win::GetDlgItemInt(d, InstrumentDlgId::Octaves, nullptr, win::FALSE));
            }),
        // Up a perfect fifth.
        dialog_script::Click(InstrumentDlgId::Up),
        dialog_script::Click(InstrumentDlgId::Second + 3),
        dialog_script::Click(InstrumentDlgId::Major),
        dialog_script::Type(InstrumentDlgId::Octaves, "0"),
        dialog_script::Click(win::IDOK),
    });
    ASSERT_EQ(RunSetInstrumentDialog(view, record), kMidiDialogOk);
    EXPECT_TRUE(down);
    EXPECT_TRUE(second);
    EXPECT_TRUE(major);
    EXPECT_EQ(octaves, 1);
    // A perfect fifth up is 7 half steps, with no octaves added. The byte before it keeps its 66,
    // so the dialog changes the transposition alone.
    EXPECT_EQ(static_cast<std::int8_t>(record[3]), 7);
    EXPECT_EQ(record[2], 66);

    // Cancel leaves the record.
    const std::uint8_t before[4] = {record[0], record[1], record[2], record[3]};
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(InstrumentDlgId::None), dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(RunSetInstrumentDialog(view, record), kMidiDialogCancel);
    EXPECT_EQ(std::memcmp(record, before, 4), 0);
}

// The dialog delivers its two results by different routes: the patch is the return value, while
// the pan is written straight into the staff.
TEST_F(MidiEventSample, PatchPanDialogReturnsThePatchAndSetsThePan)
{
    Staff* staff = view->location.staff;
    ASSERT_NE(staff, nullptr);
    // 64 is the middle of the pan range, which the dialog shows as 0.
    staff->pan = 64;
    std::string panText;
    int range = -1;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [&](win::HWND d)
            {
                char text[16] = {};
                win::GetDlgItemText(d, PatchPanDlgId::PanText, text, sizeof text);
                panText = text;
                range = static_cast<int>(
                    win::SendDlgItemMessage(d, PatchPanDlgId::Pan, win::TBM_GETRANGEMAX, 0, 0));
                // The list row is the patch number itself, so selecting row 40 must return 40. The
                // slider goes to 16, its highest position.
                win::SendDlgItemMessage(d, PatchPanDlgId::List, win::LB_SETCURSEL, 40, 0);
                win::SendDlgItemMessage(d, PatchPanDlgId::Pan, win::TBM_SETPOS, win::TRUE, 16);
            }),
        dialog_script::Click(win::IDOK),
    });
    EXPECT_EQ(RunPatchPanDialog(view, 5), 40);
    EXPECT_EQ(panText, "0");
    EXPECT_EQ(range, 16);
    EXPECT_EQ(staff->pan, 127) << "full right is the highest pan value";
    dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDCANCEL)});
    // Cancel returns the patch passed in, so a caller can store the result without asking how the
    // dialog ended.
    EXPECT_EQ(RunPatchPanDialog(view, 5), 5);
}

// The keys act on different parts of the value depending on the kind: a patch moves by one program
// and takes its transposition along, while a note changes its velocity.
TEST_F(MidiEventSample, ValueKeysStepThePatchAndItsTransposition)
{
    MidiEventObject* event = NewEvent(MidiMessage::kKindPatch);
    ASSERT_NE(event, nullptr);
    event->message.value = 64;
    SelectionGrip* head = event->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->flags & 0x0100);
    EXPECT_EQ(event->OnCommand(head, nullptr, MidiEventCommand::Increase, 0), 1);
    EXPECT_EQ(event->message.value, 65);
    // The second value follows the patch: program 65 has the table entry -9. The cast restores the
    // sign before the comparison.
    EXPECT_EQ(static_cast<std::int16_t>(event->message.secondValue), -9);
    // Patches stay General MIDI programs: no read past the table.
    event->message.value = 127;
    event->OnCommand(head, nullptr, MidiEventCommand::Increase, 0);
    EXPECT_EQ(event->message.value, 127);

    event->message.SetKind(MidiMessage::kKindNote);
    // Key 60 with velocity 0. Stepping down turns the velocity into 255 without borrowing from the
    // key, so the 16-bit value becomes 0xFF3C, which reads as -196 when signed. That is why the
    // checks mask the bytes.
    event->message.value = static_cast<std::int16_t>(60 | (0 << 8));
    event->OnCommand(head, nullptr, MidiEventCommand::Decrease, 0);
    EXPECT_EQ(event->message.value & 0xFF, 60);
    EXPECT_EQ((event->message.value >> 8) & 0xFF, 255) << "the velocity byte wraps";
    // The chain made by MakeGrips belongs to the caller and has to be handed back once the last
    // command that uses it has run.
    Views().FreeGripChain(head);
}

// The P key on a patch event: dialog 837 picks the patch inside an undo
// step.
TEST_F(MidiEventSample, SetPatchCommandUsesThePatchPanDialog)
{
    MidiEventObject* event = NewEvent(MidiMessage::kKindPatch);
    ASSERT_NE(event, nullptr);
    event->message.value = 3;
    SelectionGrip* head = event->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    const std::int32_t changes = document->pool->changeCount;
    // A list without a selection also reports -1, so both an unselected list and a step that never
    // ran fail the check for 3.
    int selected = -1;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [&](win::HWND d)
            {
                selected = static_cast<int>(
                    win::SendDlgItemMessage(d, PatchPanDlgId::List, win::LB_GETCURSEL, 0, 0));
                win::SendDlgItemMessage(d, PatchPanDlgId::List, win::LB_SETCURSEL, 65, 0);
            }),
        dialog_script::Click(win::IDOK),
    });
    // The steps are queued before the command because the dialog runs inside OnCommand. The edit
    // must also show in the change count.
    EXPECT_EQ(event->OnCommand(head, nullptr, MidiEventCommand::SetPatch, 0), 1);
    EXPECT_EQ(selected, 3) << "the list opens on the event's patch";
    EXPECT_EQ(event->message.value, 65);
    EXPECT_NE(document->pool->changeCount, changes);
    Views().FreeGripChain(head);
}

// The P key on another kind: the value is picked with the Set Channel
// dialog (1..16); Cancel keeps it.
TEST_F(MidiEventSample, SetPatchOnOtherKindsUsesTheChannelDialog)
{
    MidiEventObject* event = NewEvent(MidiMessage::kKindChannelPressure);
    ASSERT_NE(event, nullptr);
    event->message.value = 7;
    SelectionGrip* head = event->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    std::string shown;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [&](win::HWND d)
            {
                char text[16] = {};
                win::GetDlgItemText(d, SetChannelDlgId::Value, text, sizeof text);
                shown = text;
            }),
        dialog_script::Type(SetChannelDlgId::Value, "12"),
        dialog_script::Click(win::IDOK),
    });
    EXPECT_EQ(event->OnCommand(head, nullptr, MidiEventCommand::SetPatch, 0), 1);
    EXPECT_EQ(shown, "7") << "the dialog opens on the event's value";
    EXPECT_EQ(event->message.value, 12);

    dialog_script::WhenTheDialogRuns({
        dialog_script::Type(SetChannelDlgId::Value, "3"),
        dialog_script::Click(win::IDCANCEL),
    });
    // The command returns 1 after Cancel too, so the result says that the key was handled and not
    // that the value changed. The value stays at the 12 accepted before, not the typed 3.
    EXPECT_EQ(event->OnCommand(head, nullptr, MidiEventCommand::SetPatch, 0), 1);
    EXPECT_EQ(event->message.value, 12);
    Views().FreeGripChain(head);
}

// Fields no dialog writes, as a damaged file may hold them: every dialog
// opens on them, shows something and leaves them as they were on Cancel.
TEST_F(MidiEventSample, OddFieldsOpenEveryDialogAndCancelKeepsThem)
{
    // One message to build: the name labels a failure, and the numbers go into the message through
    // its setters, without passing a dialog that could limit them.
    struct Case
    {
        const char* name;
        int kind;
        int transition;
        int value;
        int mode;
    };
    const Case cases[] = {
        {"kind 9", 9, 0, 5, 0},
        {"transition kind 7", MidiMessage::kKindController, 7, 5, 0},
        {"patch 300", MidiMessage::kKindPatch, 0, 300, 0},
        {"negative patch", MidiMessage::kKindPatch, 0, -40, 0},
        {"mode 12", MidiMessage::kKindController, 1, 5, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEventObject* event = NewEvent(c.kind);
        ASSERT_NE(event, nullptr);
        // A reference into the event, so the dialogs that take the message directly and the one
        // opened by EditProperties all work on the same fields. The copy taken below is what they
        // are compared with.
        MidiMessage& m = event->message;
        SetTransitionKind(m, c.transition);
        SetDestinationMode(m, c.mode);
        m.value = static_cast<std::int16_t>(c.value);
        const MidiMessage before = m;
        std::string description;
        // Each dialog needs its own queued Cancel, given just before the call that opens it, since
        // the calls run one after another and not nested.
        dialog_script::WhenTheDialogRuns(
            {dialog_script::Look(
                 [&](win::HWND d)
                 {
                     char text[256] = {};
                     win::GetDlgItemText(d, MidiEventDlgId::Description, text, sizeof text);
                     description = text;
                 }),
             dialog_script::Click(win::IDCANCEL)});
        EXPECT_EQ(event->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0);
        dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDCANCEL)});
        EXPECT_EQ(RunMidiMessageDialog(view, &m), kMidiDialogCancel);
        dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDCANCEL)});
        EXPECT_EQ(RunTransitionDialog(view, &m), kMidiDialogCancel);
        dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDCANCEL)});
        EXPECT_EQ(RunOutputDestinationDialog(view, &m), kMidiDialogCancel);
        // Compares the whole message at once after all four dialogs. This includes the data
        // pointer, so a replaced data block would be noticed as well.
        EXPECT_EQ(std::memcmp(&m, &before, sizeof before), 0);

        // The value keys keep a patch a General MIDI program.
        SelectionGrip* head = event->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        // Even from 300 or -40 one step must land within 0 to 127, with the second value matching
        // the table for the new program. For the other kinds the command just has to cope with the
        // odd fields.
        event->OnCommand(head, nullptr, MidiEventCommand::Increase, 0);
        if (c.kind == MidiMessage::kKindPatch)
        {
            EXPECT_GE(m.value, 0);
            EXPECT_LE(m.value, 127);
            EXPECT_EQ(static_cast<std::int16_t>(m.secondValue), TranspositionOfPatch(m.value));
        }
        Views().FreeGripChain(head);
    }
}

// First the palette side, where picking the tool arms the view and dropping it disarms it, then an
// insertion onto a chord in place of a free point.
TEST_F(MidiEventSample, TheToolArmsAndAChordTakesOneEvent)
{
    ToolRecord tool;
    tool.handler = MidiEventToolHandler;
    tool.index = kMidiEventButton;
    tool.stringId = kMidiEventStatusString;
    // Cleared first so that the text checked below must come from picking the tool.
    SetStatusText(0, "");
    EXPECT_EQ(tool.Call(view, kToolPicked), 1);
    EXPECT_EQ(view->toolArmed, 1);
    EXPECT_EQ(view->toolKind, ObjectType::MidiEvent);
    EXPECT_EQ(view->toolFlags, 6);
    EXPECT_EQ(std::string(LastStatusText(0)), "MIDI Event");
    EXPECT_EQ(tool.Call(view, kToolDropped), 1);
    EXPECT_EQ(view->toolArmed, 0);

    StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
    ASSERT_NE(cell, nullptr);
    ScoreObject* chord = cell->FirstInVoice(0);
    ASSERT_TRUE(IsNoteOrRest(chord));
    ScoreObject* prototype = PrototypeOfType(ObjectType::MidiEvent);
    ASSERT_NE(prototype, nullptr);
    dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDOK)});
    // Passing the chord as the second argument attaches the event to that chord, which is why it
    // is looked up there and not among the cell's own attached objects.
    auto* made = static_cast<MidiEventObject*>(
        prototype->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FindAttachedObject(chord, ObjectType::MidiEvent, 0), made);
    EXPECT_TRUE(made->flags & TextBearingObject::kFromStaffLine);
    // A second one on the same chord is refused before any dialog opens.
    EXPECT_EQ(prototype->Insert(view, reinterpret_cast<ObjectValue>(chord), 0, 0), nullptr);
}

// Dialog 830's buttons open the message dialogs on its copy: a controller
// chosen in 832, a gradual transition, a destination from 838; Set
// Transition is offered once the transition is gradual.
TEST_F(MidiEventSample, TheEventDialogEditsItsCopyThroughTheMessageDialogs)
{
    MidiEventObject* event = NewEvent(MidiMessage::kKindPatch);
    ASSERT_NE(event, nullptr);
    // A single occurrence is needed at the start, so that the later change of Set Transition from
    // disabled to enabled can be seen.
    SetTransitionKind(event->message, MidiRoles::kSingle);
    // Both flags start with the opposite of what is expected, so a look step that never runs fails
    // the test.
    bool transitionAtFirst = true;
    bool transitionLater = false;
    std::string description;
    // The step lists are built from the innermost outwards, because each opening click carries the
    // steps that follow it. These first pick a mode and close the destination dialog; from Gradual
    // on they act on dialog 830 again.
    const std::vector<dialog_script::Step> afterDestination = {
        dialog_script::Click(DestinationDlgId::FirstMode + 1),
        dialog_script::Click(win::IDOK),
        dialog_script::Click(MidiEventDlgId::Gradual),
        dialog_script::Look(
            [&](win::HWND d)
            {
                transitionLater =
                    win::IsWindowEnabled(win::GetDlgItem(d, MidiEventDlgId::SetTransition)) != 0;
                char text[256] = {};
                win::GetDlgItemText(d, MidiEventDlgId::Description, text, sizeof text);
                description = text;
            }),
        dialog_script::Click(win::IDOK),
    };
    // The first four steps fill in and close the message dialog. The look step then finds dialog
    // 830 in front again, with the transition still single, before the destination dialog is
    // opened.
    const std::vector<dialog_script::Step> afterMessage = {
        dialog_script::Click(MidiMessageDlgId::FirstKind + MidiMessage::kKindController),
        dialog_script::Type(MidiMessageDlgId::Control, "11"),
        dialog_script::Type(MidiMessageDlgId::Amount, "-20"),
        dialog_script::Click(win::IDOK),
        dialog_script::Look(
            [&](win::HWND d)
            {
                transitionAtFirst =
                    win::IsWindowEnabled(win::GetDlgItem(d, MidiEventDlgId::SetTransition)) != 0;
            }),
        ClickOpening(MidiEventDlgId::SetDestination, afterDestination),
    };
    dialog_script::WhenTheDialogRuns({ClickOpening(MidiEventDlgId::SetMidi, afterMessage)});
    // One call covers the whole nested run. Nothing is checked on the event until it returns, when
    // the accepted copy has been stored.
    EXPECT_EQ(event->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 1);
    EXPECT_FALSE(transitionAtFirst) << "a single occurrence has no transition to set";
    EXPECT_TRUE(transitionLater);
    // The description must name the chosen controller number, which shows that dialog 830
    // refreshed its text after the message dialog closed.
    EXPECT_NE(description.find("11"), std::string::npos) << description;
    const MidiMessage& m = event->message;
    EXPECT_EQ(m.Kind(), MidiMessage::kKindController);
    EXPECT_EQ(m.number, 11);
    EXPECT_EQ(m.value, -20);
    EXPECT_EQ(m.TransitionKind(), MidiRoles::kLinear);
    // The buttons for the modes are numbered like those for the kinds, so FirstMode + 1 stores
    // mode 1.
    EXPECT_EQ(DestinationMode(m), 1);
}

} // namespace
