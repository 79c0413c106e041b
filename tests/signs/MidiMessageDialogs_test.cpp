// The Set Transition and Set MIDI Output Destination dialogs driven as a
// user would: the private copy exchanged on OK, the envelope made and
// freed, the refusal for user bytes, and Cancel leaving everything alone.
#include "DialogScript.h"
#include "model/DocumentPool.h"
#include "model/MidiMessageRoles.h"
#include "shell/Options.h"
#include "signs/EnvelopeEditor.h"
#include "signs/HairpinDialog.h"
#include "signs/HairpinObject.h"
#include "signs/MidiMessageDialogs.h"
#include "tests/model/MemoryStream.h"
#include "tests/signs/SignsFixture.h"
#include "win/dialog.h"
#include "win/input.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// The text is kept as a std::string so that a test can compare the wording after the box has been
// answered and its request is gone.
struct ShownBox
{
    std::string text;
};

// Answers every box at once with IDOK, so no test waits for a user. The context must be the vector
// given to SetMessageBoxHandler, and that vector has to live for as long as a box can be shown.
int RecordShownBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<ShownBox>*>(context)->push_back({request.text});
    return win::IDOK;
}

class MidiMessageDialogs : public SignsFixture
{
  protected:
    // The base runs first because the message is allocated from its document. The tests start from
    // a controller message with value 10, second value 50 and a linear transition, and they change
    // only what their case needs.
    void SetUp() override
    {
        SignsFixture::SetUp();
        win::test::ResetWindowing();
        message = AllocMidiMessage(document);
        // A fatal failure here makes the test framework skip the test body, so the tests use the
        // message without checking it again.
        ASSERT_NE(message, nullptr);
        message->SetKind(MidiMessage::kKindController);
        message->number = 7;
        message->value = 10;
        message->secondValue = 50;
        SetTransitionKind(*message, MidiRoles::kLinear);
        // An interval of 0 is chosen on purpose: the first test relies on the dialog showing and
        // storing 16 in its place.
        message->transitionByte = 0;
    }

    // The box handler and the default destination are global and outlive the fixture. A handler
    // left in place would keep a context pointer to a test's local vector, and a saved default
    // would change what a later test starts with.
    void TearDown() override
    {
        win::SetMessageBoxHandler(nullptr, nullptr);
        gDefaultMidiDestination = 0;
        win::test::ResetWindowing();
        SignsFixture::TearDown();
    }

    static bool Enabled(win::HWND dialog, int id)
    {
        return win::IsWindowEnabled(win::GetDlgItem(dialog, id)) != 0;
    }
    static bool Ticked(win::HWND dialog, int id)
    {
        return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
    }
    // Reads the field as a signed number. No success flag is asked for, so a field without a
    // readable number comes back as 0, the same as a typed 0.
    static int Field(win::HWND dialog, int id)
    {
        return static_cast<int>(win::GetDlgItemInt(dialog, id, nullptr, win::TRUE));
    }

    MidiMessage* message = nullptr;
};

// Runs the dialog three times on one message: linear to envelope, back to linear, and to envelope
// again. The Look steps only store what they see; the checks follow once the dialog has returned.
TEST_F(MidiMessageDialogs, EnvelopeMadeFreedAndMadeAgain)
{
    // Each variable starts at a value the test does not expect, so a Look step that never ran
    // would fail the checks instead of passing unnoticed.
    bool envelopeButtonAtFirst = true;
    int intervalShown = 0;
    int scaleShown = 0;
    bool envelopeButtonLater = false;
    // The steps are queued before the dialog is run, because the run call returns only after one
    // of the steps has closed the dialog.
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [&](win::HWND d)
            {
                envelopeButtonAtFirst = Enabled(d, TransitionDlgId::EditEnvelope);
                intervalShown = Field(d, TransitionDlgId::Interval);
            }),
        dialog_script::Click(TransitionDlgId::Envelope),
        dialog_script::Look(
            [&](win::HWND d)
            {
                envelopeButtonLater = Enabled(d, TransitionDlgId::EditEnvelope);
                scaleShown = Field(d, TransitionDlgId::Scale);
            }),
        dialog_script::Click(win::IDOK),
    });
    ASSERT_EQ(RunTransitionDialog(view.get(), message), kMidiDialogOk);
    EXPECT_FALSE(envelopeButtonAtFirst);
    EXPECT_EQ(intervalShown, 16) << "an interval of 0 shows as 16";
    EXPECT_TRUE(envelopeButtonLater);
    EXPECT_EQ(scaleShown, 127);
    // Nothing was typed into the interval field, so OK stores what the field shows and not the 0
    // that the message held.
    EXPECT_EQ(message->transitionByte, 16) << "and is stored as 16";
    ASSERT_EQ(message->TransitionKind(), MidiRoles::kEnvelope);
    const std::uint8_t* envelope = FullEnvelope(*message);
    ASSERT_NE(envelope, nullptr);
    // Sixteen words of two bytes each: the start, the scale and fourteen points, 2 + 14 = 16 words
    // or 32 bytes.
    EXPECT_EQ(message->DataCount(), 32);
    EXPECT_EQ(EnvelopeWord(envelope, 0), 10) << "the start is the message's value";
    EXPECT_EQ(EnvelopeWord(envelope, 1), 127);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(EnvelopeWord(envelope, 2 + i), MidiRoles::kDefaultEnvelopePoints[i]) << i;

    // Back to linear frees the envelope.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(TransitionDlgId::Linear), dialog_script::Click(win::IDOK)});
    ASSERT_EQ(RunTransitionDialog(view.get(), message), kMidiDialogOk);
    EXPECT_EQ(message->TransitionKind(), MidiRoles::kLinear);
    // The pointer and the count have to be cleared together; a count without its block would
    // describe bytes that are no longer there.
    EXPECT_EQ(message->data, nullptr);
    EXPECT_EQ(message->DataCount(), 0);

    // Envelope again: a fresh default one starting at the value.
    message->value = 33;
    // The value and the start field both hold 33 before Envelope is clicked, so the new block has
    // to begin at 33 and not at the 10 of the freed one.
    dialog_script::WhenTheDialogRuns({dialog_script::Type(TransitionDlgId::Start, "33"),
                                      dialog_script::Click(TransitionDlgId::Envelope),
                                      dialog_script::Click(win::IDOK)});
    ASSERT_EQ(RunTransitionDialog(view.get(), message), kMidiDialogOk);
    // The pointer from the first run belongs to the block freed by the switch to linear, so it has
    // to be fetched again.
    envelope = FullEnvelope(*message);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(EnvelopeWord(envelope, 0), 33);
    EXPECT_EQ(EnvelopeWord(envelope, 2), 2048);
}

// The default scale follows the message kind: a controller gets 127, a pitch wheel 16384. That is
// one more than 16383, the highest 14-bit value, so masking it to 14 bits would turn it into 0.
TEST_F(MidiMessageDialogs, PitchWheelEnvelopeScalesTo16384)
{
    message->SetKind(MidiMessage::kKindPitchWheel);
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(TransitionDlgId::Envelope), dialog_script::Click(win::IDOK)});
    ASSERT_EQ(RunTransitionDialog(view.get(), message), kMidiDialogOk);
    const std::uint8_t* envelope = FullEnvelope(*message);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(EnvelopeWord(envelope, 1), 16384) << "the shown scale is kept, not cut to 14 bits";
}

// The data pointer holds either the user's bytes or an envelope, so a user bytes message has no
// room for an envelope. The click must be turned down with a box while the dialog stays open and
// can still end with OK.
TEST_F(MidiMessageDialogs, UserBytesRefuseAnEnvelope)
{
    message->SetKind(MidiMessage::kKindUserBytes);
    // The fixture's message is linear; single is set so that the later check can tell a refused
    // click from a changed transition.
    SetTransitionKind(*message, MidiRoles::kSingle);
    const std::uint8_t bytes[] = {0xF0, 0x7E};
    ASSERT_EQ(message->SetData(document, bytes, 2), 2);
    std::vector<ShownBox> boxes;
    win::SetMessageBoxHandler(RecordShownBox, &boxes);
    bool editEnabled = true;
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(TransitionDlgId::Envelope),
         dialog_script::Look([&](win::HWND d)
                             { editEnabled = Enabled(d, TransitionDlgId::EditEnvelope); }),
         dialog_script::Click(win::IDOK)});
    ASSERT_EQ(RunTransitionDialog(view.get(), message), kMidiDialogOk);
    // Exactly one box: the click is refused once, and OK does not complain a second time.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't mix SysEx and EG types.");
    EXPECT_FALSE(editEnabled);
    EXPECT_EQ(message->TransitionKind(), MidiRoles::kSingle);
    EXPECT_EQ(message->Kind(), MidiMessage::kKindUserBytes);
    // The two bytes must come through the exchange on OK with their block and their count intact.
    ASSERT_NE(message->data, nullptr);
    EXPECT_EQ(message->DataCount(), 2);
    EXPECT_EQ(message->data[0], 0xF0);
}

// Both dialogs make changes that OK would have stored, and both are cancelled. The message, its
// envelope block and the global default are then compared with what they were before.
TEST_F(MidiMessageDialogs, CancelLeavesMessageEnvelopeAndDefaultAlone)
{
    ASSERT_EQ(MakeDefaultEnvelope(document, message), 1);
    // A point set by hand makes the block differ from what was just built, so the comparison at
    // the end covers edited data too.
    SetEnvelopeWord(message->data, 5, -1000);
    // The structure copy shares the data pointer with the message. Comparing the structures
    // therefore shows that the block was not replaced, but not that its contents are unchanged;
    // the separate copy of the 32 bytes is for that.
    const MidiMessage before = *message;
    std::uint8_t bytes[32];
    std::memcpy(bytes, message->data, 32);
    // The second script picks mode 5 and ticks the save box, so a default stored in spite of
    // Cancel would show up as something other than 1.
    gDefaultMidiDestination = 1;

    dialog_script::WhenTheDialogRuns({dialog_script::Click(TransitionDlgId::Linear),
                                      dialog_script::Type(TransitionDlgId::Interval, "99"),
                                      dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(RunTransitionDialog(view.get(), message), kMidiDialogCancel);
    dialog_script::WhenTheDialogRuns({dialog_script::Click(DestinationDlgId::FirstMode + 5),
                                      dialog_script::Click(DestinationDlgId::LocalVoice1),
                                      dialog_script::Click(DestinationDlgId::SaveAsDefault),
                                      dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(RunOutputDestinationDialog(view.get(), message), kMidiDialogCancel);

    EXPECT_EQ(std::memcmp(message, &before, sizeof before), 0);
    EXPECT_EQ(std::memcmp(message->data, bytes, 32), 0);
    EXPECT_EQ(gDefaultMidiDestination, 1);
}

TEST_F(MidiMessageDialogs, DestinationVoicesModeRemoteStaffAndDefault)
{
    message->flags = static_cast<std::uint16_t>(message->flags & 0x00FF); // no voice bits
    // Mode 0 is the case in which the remote staff and voice controls are disabled; the script
    // later picks mode 3, which enables them.
    SetDestinationMode(*message, 0);
    bool allTicked = true;
    bool remoteAtFirst = true;
    bool remoteLater = false;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [&](win::HWND d)
            {
                // The ids of the four voice boxes follow one another in each group, so adding 0 to
                // 3 reaches them all. One unticked box is enough to make the result false.
                for (int i = 0; i < 4; ++i)
                    allTicked = allTicked && Ticked(d, DestinationDlgId::LocalVoice1 + i) &&
                                Ticked(d, DestinationDlgId::RemoteVoice1 + i);
                remoteAtFirst = Enabled(d, DestinationDlgId::RemoteStaff) ||
                                Enabled(d, DestinationDlgId::RemoteVoice1);
            }),
        dialog_script::Click(DestinationDlgId::LocalVoice1),
        dialog_script::Click(DestinationDlgId::FirstMode + 3),
        dialog_script::Look(
            [&](win::HWND d)
            {
                remoteLater = Enabled(d, DestinationDlgId::RemoteStaff) &&
                              Enabled(d, DestinationDlgId::RemoteVoice1 + 3);
            }),
        dialog_script::Click(DestinationDlgId::RemoteVoice1 + 3),
        dialog_script::Type(DestinationDlgId::RemoteStaff, "2"),
        dialog_script::Click(DestinationDlgId::Timbres),
        dialog_script::Click(DestinationDlgId::SaveAsDefault),
        dialog_script::Click(win::IDOK),
    });
    ASSERT_EQ(RunOutputDestinationDialog(view.get(), message), kMidiDialogOk);
    EXPECT_TRUE(allTicked) << "voice bits 0 mean all four voices";
    EXPECT_FALSE(remoteAtFirst);
    EXPECT_TRUE(remoteLater);
    // Stored bits of 0 are shown as four ticks, so the clicks untick boxes. Local voice 1 clears
    // bit 0 and 1111 becomes 1110; remote voice 4 clears bit 3 and 1111 becomes 0111.
    EXPECT_EQ(VoiceBits(*message, MidiRoles::kLocalVoiceShift), 0b1110);
    EXPECT_EQ(VoiceBits(*message, MidiRoles::kRemoteVoiceShift), 0b0111);
    EXPECT_EQ(DestinationMode(*message), 3);
    EXPECT_EQ(RemoteStaff(*message), 2);
    EXPECT_TRUE(message->flags & MidiRoles::kTimbres);
    EXPECT_EQ(gDefaultMidiDestination, 3);
    EXPECT_EQ(message->TransitionKind(), MidiRoles::kLinear) << "the transition is not touched";
    EXPECT_EQ(message->value, 10);
}

// A short envelope block from a file is replaced by a whole default one
// rather than read past its end.
TEST_F(MidiMessageDialogs, AShortEnvelopeBecomesAWholeOne)
{
    // Ten bytes are five words where an envelope needs sixteen. The count is set to match the
    // block, so the dialog can tell from it that the envelope is not whole.
    SetTransitionKind(*message, MidiRoles::kEnvelope);
    auto* block = static_cast<std::uint8_t*>(document->pool->Alloc(10));
    ASSERT_NE(block, nullptr);
    message->data = block;
    message->SetDataCount(10);
    int startShown = 0;
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Look([&](win::HWND d) { startShown = Field(d, TransitionDlgId::Start); }),
         dialog_script::Type(TransitionDlgId::Scale, "90"), dialog_script::Click(win::IDOK)});
    ASSERT_EQ(RunTransitionDialog(view.get(), message), kMidiDialogOk);
    EXPECT_EQ(startShown, 10) << "without a whole envelope the value is shown";
    const std::uint8_t* envelope = FullEnvelope(*message);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(message->DataCount(), 32);
    // The start comes from the message's value, the scale from the typed 90, and the last word
    // from the default points.
    EXPECT_EQ(EnvelopeWord(envelope, 0), 10);
    EXPECT_EQ(EnvelopeWord(envelope, 1), 90);
    EXPECT_EQ(EnvelopeWord(envelope, 15), 0);
}

// "Edit Envelope..." opens the editor on the dialog's copy with the dialog
// disabled; OK in the editor and then in the dialog reaches the message.
TEST_F(MidiMessageDialogs, EditEnvelopeOpensTheEditorOnTheCopy)
{
    // The flag is global, so it is cleared first; otherwise a request left by earlier code would
    // satisfy the check below.
    gMidiRepaintRequested = false;
    bool editorOpen = false;
    bool dialogDisabled = false;
    bool dialogEnabledAfter = false;
    const MidiMessage* messageSeen = nullptr;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Click(TransitionDlgId::Envelope),
        dialog_script::Type(TransitionDlgId::Start, "25"),
        dialog_script::Click(TransitionDlgId::EditEnvelope),
        dialog_script::Look(
            [&](win::HWND)
            {
                // The step's own window is ignored here because the editor is active at this
                // moment. The dialog is reached as the editor's owner, which has to be asked for
                // before the editor closes.
                const win::HWND editor = EnvelopeEditorWindow();
                editorOpen = editor != nullptr;
                // The editor is the active window now; its owner is the dialog.
                const win::HWND d = editor ? win::GetWindow(editor, win::GW_OWNER) : nullptr;
                dialogDisabled = d && !win::IsWindowEnabled(d);
                messageSeen = message;
                // SendMessage returns only when the editor has handled its OK, so the dialog's
                // state can be read straight afterwards. The script's last click needs the dialog
                // enabled again.
                if (editor)
                    win::SendMessage(editor, win::WM_COMMAND, win::IDOK, 0);
                dialogEnabledAfter = win::IsWindowEnabled(d) != 0;
            }),
        dialog_script::Click(win::IDOK),
    });
    ASSERT_EQ(RunTransitionDialog(view.get(), message), kMidiDialogOk);
    EXPECT_TRUE(editorOpen);
    EXPECT_TRUE(dialogDisabled);
    EXPECT_TRUE(dialogEnabledAfter);
    EXPECT_EQ(messageSeen, message);
    EXPECT_TRUE(gMidiRepaintRequested);
    const std::uint8_t* envelope = FullEnvelope(*message);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(EnvelopeWord(envelope, 0), 25) << "the start field went into the envelope";
    gMidiRepaintRequested = false;
}

// No steps are queued, so both calls have to return on their own without waiting in a dialog.
TEST_F(MidiMessageDialogs, NoMessageEndsWithCancel)
{
    EXPECT_EQ(RunTransitionDialog(view.get(), nullptr), kMidiDialogCancel);
    EXPECT_EQ(RunOutputDestinationDialog(view.get(), nullptr), kMidiDialogCancel);
}

// The block's length byte decides how much is read; the second value's
// high byte, which disagrees, is brought in line. A cut block fails.
TEST_F(MidiMessageDialogs, AUserBytesLengthThatDisagreesReadsTheStatedBytesOnly)
{
    // Sixteen bytes in all: twelve of fixed fields, three of the block and one that belongs to
    // whatever comes next. Words are stored low byte first.
    const std::vector<std::uint8_t> record = {
        5,    0,          // value
        7,    200,        // second value: high byte says 200 bytes
        0x61, 0x11,       // enabled, user bytes, voices
        0x00, 0x01,       // single occurrence, remote staff 1
        16,   0,          // interval, controller
        3,    0x61,       // the block's length, the low flag byte
        0xF0, 0x01, 0xF7, // the block
        0xAA,             // what follows the record
    };
    MemoryStream in(record);
    MidiMessage read;
    // Read returns the message itself on success and null on failure.
    ASSERT_EQ(read.Read(document, &in), &read);
    EXPECT_EQ(read.DataCount(), 3);
    EXPECT_EQ(read.secondValue & 0xFF, 7);
    ASSERT_NE(read.data, nullptr);
    EXPECT_EQ(read.data[2], 0xF7);
    EXPECT_EQ(in.Remaining(), 1u) << "nothing past the stated length was read";
    // The block came from the document that Read was given, so it is released through the same
    // document before the local message ends.
    read.FreeData(document);

    // Thirteen bytes hold the twelve fixed ones and only one of the three block bytes. The read
    // must fail and leave no block for the caller to free.
    MemoryStream cut(std::vector<std::uint8_t>(record.begin(), record.begin() + 13));
    MidiMessage partial;
    EXPECT_EQ(partial.Read(document, &cut), nullptr);
    EXPECT_EQ(partial.data, nullptr);
}

// The hairpin dialog's "Set Output Destination..." button opens dialog 838
// on the hairpin's copy; OK in both takes the destination only.
TEST_F(MidiMessageDialogs, TheHairpinDialogOpensTheDestinationDialog)
{
    HairpinObject* hairpin = HairpinObject::ConstructNew(document);
    ASSERT_NE(hairpin, nullptr);
    // A known starting mode, so that the 2 checked at the end can only come from the dialog.
    SetDestinationMode(hairpin->message, 0);
    const int from = hairpin->From();
    const int to = hairpin->To();
    std::string title;
    // The button's dialog runs its own loop: its steps are queued when the
    // click is posted, so that loop takes them.
    const std::vector<dialog_script::Step> inner = {
        dialog_script::Look(
            [&](win::HWND d)
            {
                char text[64] = {};
                win::GetWindowText(d, text, sizeof text);
                title = text;
            }),
        dialog_script::Click(DestinationDlgId::FirstMode + 2),
        dialog_script::Click(win::IDOK),
        dialog_script::Click(win::IDOK),
    };
    // The two OK clicks that end the inner steps go to different dialogs: the first closes the
    // destination dialog and its loop, the second closes the hairpin dialog.
    dialog_script::WhenTheDialogRuns({dialog_script::Look(
        [&](win::HWND d)
        {
            const win::HWND button = win::GetDlgItem(d, HairpinDlgId::OutputDestination);
            // The click is posted, not sent. Sending it would open the second dialog inside this
            // call, before its steps could be queued.
            win::PostMessage(d, win::WM_COMMAND,
                             static_cast<win::WPARAM>(
                                 win::MAKELONG(HairpinDlgId::OutputDestination, win::BN_CLICKED)),
                             reinterpret_cast<win::LPARAM>(button));
            dialog_script::WhenTheDialogRuns(inner);
        })});
    EXPECT_EQ(RunHairpinDialog(view.get(), hairpin, false), kHairpinDialogOk);
    EXPECT_EQ(title, "Set MIDI Output Destination");
    EXPECT_EQ(DestinationMode(hairpin->message), 2);
    EXPECT_EQ(hairpin->From(), from);
    EXPECT_EQ(hairpin->To(), to);
}

} // namespace
