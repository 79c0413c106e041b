/*
 * Gives the voices of each staff MIDI records whose channels should fit the sixteen of one port.
 * The work is done in the staves' computed records: they are filled from the chosen timbres,
 * numbered record by record and, if the numbers pass sixteen, numbered again per staff and at last
 * merged by nearest program. An installing call swaps the results into the timbres, and
 * RestoreStaffMidiRecords puts the old ones back. It has to run before the next assignment, whose
 * first loop overwrites the computed records where the originals wait.
 */
#include "midi/ChannelAssignment.h"

#include "midi/MidiPlayer.h"
#include "midi/PlaySettings.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPercussionChannel = 9;
constexpr int kChannels = 16;
constexpr int kHarp = 46;
constexpr int kFirstNonKeyboard = 24;
constexpr int kNoChannel = -1;
constexpr int kRecord = 4;

bool IsKeyboard(int program)
{
    return program < kFirstNonKeyboard || program == kHarp;
}

int Reserved()
{
    return gPlayer.settings.metronomeOn ? static_cast<int>(gPlayer.settings.metronomeChannel & 0xF) : kNoChannel;
}

int FirstChannel(int reserved)
{
    return reserved == 0 ? 1 : 0;
}

// The loop matters when the two skipped channels are neighbours: with 10 reserved, 8 is followed
// by 11. The result is not held below kChannels; callers compare it to see whether the channels
// sufficed.
int Advance(int n, int reserved)
{
    ++n;
    while (n == kPercussionChannel || n == reserved)
        ++n;
    return n;
}

std::uint8_t* Computed(Staff* staff, int k)
{
    return staff->computedTimbres[k];
}

int Channel(Staff* staff)
{
    return Computed(staff, 0)[Staff::kTimbreChannel];
}

int Program(Staff* staff)
{
    return Computed(staff, 0)[Staff::kTimbrePatch];
}

bool OnFixed(Staff* staff, int reserved)
{
    const int c = Channel(staff);
    return c == kPercussionChannel || (reserved != kNoChannel && c == reserved);
}

void SetChannel(Staff* staff, int channel)
{
    for (int k = 0; k < kVoicesPerStaff; ++k)
        Computed(staff, k)[Staff::kTimbreChannel] = static_cast<std::uint8_t>(channel);
}

void CopyFirst(Staff* staff)
{
    for (int k = 1; k < kVoicesPerStaff; ++k)
        std::memcpy(Computed(staff, k), Computed(staff, 0), kRecord);
}

// Step 4: each staff on its own channels, records of one program sharing one.
int AssignPerRecord(ScoreDocument* document, int reserved)
{
    int n = FirstChannel(reserved);
    for (int s = 1; s <= document->staffCount; ++s) {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            continue;
        // One voice on a fixed channel takes the whole staff there, the last such voice deciding,
        // and the staff uses up no new number.
        int fixed = kNoChannel;
        for (int k = 0; k < kVoicesPerStaff; ++k) {
            const int c = Computed(staff, k)[Staff::kTimbreChannel];
            if (c == kPercussionChannel || (reserved > 0 && c == reserved))
                fixed = c;
        }
        if (fixed != kNoChannel) {
            SetChannel(staff, fixed);
            continue;
        }
        // A keyboard program in any voice goes to the whole staff, the last one found winning: 40,
        // 0, 19 all become 19. CopyFirst spreads the whole first record, not just its program.
        int keyboard = -1;
        for (int k = 0; k < kVoicesPerStaff; ++k)
            if (IsKeyboard(Computed(staff, k)[Staff::kTimbrePatch]))
                keyboard = Computed(staff, k)[Staff::kTimbrePatch];
        if (keyboard >= 0) {
            Computed(staff, 0)[Staff::kTimbrePatch] = static_cast<std::uint8_t>(keyboard);
            CopyFirst(staff);
        }
        for (int k = 0; k < kVoicesPerStaff; ++k) {
            const int program = Computed(staff, k)[Staff::kTimbrePatch];
            int channel = kNoChannel;
            // An earlier record with the program, of this staff or an earlier one.
            for (int t = 1; t <= s && channel == kNoChannel; ++t) {
                // Only records already numbered are searched: all of an earlier staff, but of this
                // staff just those before k, since the later ones still hold their old channels.
                Staff* earlier = document->StaffAt(t);
                for (int j = 0; earlier && j < (t == s ? k : kVoicesPerStaff) && channel == kNoChannel; ++j)
                    if (Computed(earlier, j)[Staff::kTimbrePatch] == program && !OnFixed(earlier, reserved))
                        channel = Computed(earlier, j)[Staff::kTimbreChannel];
            }
            if (channel == kNoChannel) {
                channel = n;
                n = Advance(n, reserved);
            }
            Computed(staff, k)[Staff::kTimbreChannel] = static_cast<std::uint8_t>(channel);
        }
    }
    return n;
}

// One round of merging staves by nearest program.
int MergeOnce(ScoreDocument* document, int reserved, int n)
{
    for (int s = 1; s <= document->staffCount && n > kChannels; ++s) {
        Staff* staff = document->StaffAt(s);
        if (!staff || OnFixed(staff, reserved))
            continue;
        Staff* nearest = nullptr;
        for (int t = 1; t <= document->staffCount; ++t) {
            Staff* other = document->StaffAt(t);
            if (!other || other == staff || OnFixed(other, reserved) || Program(other) == Program(staff))
                continue;
            // The strict comparison lets the earlier staff win a tie: for program 40, staves with
            // 38 and 42 give whichever comes first.
            if (!nearest || std::abs(Program(other) - Program(staff)) < std::abs(Program(nearest) - Program(staff)))
                nearest = other;
        }
        if (!nearest)
            continue;
        const int program = Program(staff);
        // All staves with the old program change together; one left behind would keep that
        // program, and so a channel of its own, in use.
        for (int t = 1; t <= document->staffCount; ++t) {
            Staff* same = document->StaffAt(t);
            if (!same || Program(same) != program)
                continue;
            for (int k = 0; k < kVoicesPerStaff; ++k) {
                Computed(same, k)[Staff::kTimbrePatch] = static_cast<std::uint8_t>(Program(nearest));
                Computed(same, k)[Staff::kTimbreChannel] = static_cast<std::uint8_t>(Channel(nearest));
            }
        }
        // Renumbering after each merge brings n up to date, so the round stops as soon as the
        // channels suffice.
        n = AssignChannelsPerStaff(document, 0);
    }
    return n;
}

// Merges staves by nearest program until the channels suffice.
int MergeByNearestProgram(ScoreDocument* document, int reserved, int n)
{
    // The pass limit ends the loop even if no staff finds another program to merge with.
    for (int pass = 0; n > kChannels && pass < kMaxStaves; ++pass)
        n = MergeOnce(document, reserved, n);
    return n;
}

} // namespace

// Judges a staff by its first record and returns the next free number. With no metronome and
// programs 0, 40, 0, 40 on ordinary channels, the staves get 0, 1, 2, 1 when keyboards stay apart
// (result 3), and 0, 1, 0, 1 otherwise (result 2).
int AssignChannelsPerStaff(ScoreDocument* document, int keyboardsApart)
{
    const int reserved = Reserved();
    int n = FirstChannel(reserved);
    if (!document)
        return n;
    for (int s = 1; s <= document->staffCount; ++s) {
        Staff* staff = document->StaffAt(s);
        if (!staff || OnFixed(staff, reserved))
            continue;
        int channel = kNoChannel;
        if (!(keyboardsApart && IsKeyboard(Program(staff))))
            for (int t = 1; t < s && channel == kNoChannel; ++t) {
                Staff* earlier = document->StaffAt(t);
                if (earlier && !OnFixed(earlier, reserved) && Program(earlier) == Program(staff))
                    channel = Channel(earlier);
            }
        if (channel == kNoChannel) {
            channel = n;
            n = Advance(n, reserved);
        }
        SetChannel(staff, channel);
    }
    return n;
}

// Returns 0 without a document or an open port, 1 when the play flag is off, and otherwise the
// next free channel number. Without install the computed records are still filled, but the timbres
// stay as they are.
int AssignEasyMidiChannels(ScoreDocument* document, int install)
{
    if (!document)
        return 0;
    for (int s = 1; s <= document->staffCount; ++s)
        if (Staff* staff = document->StaffAt(s))
            for (int v = 0; v < kVoicesPerStaff; ++v)
                std::memcpy(staff->computedTimbres[v], staff->timbres[staff->voiceTimbres[v] & 3], kRecord);
    if (!PlayFlagSet(document, PlayFlag::kZuviZura))
        return 1;
    const int reserved = Reserved();
    int n = AssignPerRecord(document, reserved);
    // n is the next free number, so 16 still fits: channels up to 15 are taken. Only a larger n
    // means that a record got a channel that does not exist.
    if (n > kChannels) {
        // From here a staff has a single channel, so its voices must first agree on one record.
        for (int s = 1; s <= document->staffCount; ++s)
            if (Staff* staff = document->StaffAt(s); staff && Channel(staff) != kPercussionChannel)
                CopyFirst(staff);
        n = AssignChannelsPerStaff(document, 1);
        if (n > kChannels)
            n = AssignChannelsPerStaff(document, 0);
        if (n > kChannels)
            n = MergeByNearestProgram(document, reserved, n);
    }
    int port = -1;
    for (int p = 0; p < kPlayerPorts && port < 0; ++p)
        if (gPlayer.PortDevice(p) != 0)
            port = p;
    if (port < 0)
        return 0;
    for (int s = 1; s <= document->staffCount; ++s) {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            continue;
        staff->recordsReplaced = 0;
        if (!install)
            continue;
        for (int k = 0; k < kVoicesPerStaff; ++k) {
            // Each voice now uses the record of its own number, so the old choice is kept for the
            // restore.
            staff->savedVoiceTimbres[k] = staff->voiceTimbres[k];
            staff->voiceTimbres[k] = static_cast<std::uint8_t>(k);
            staff->computedTimbres[k][Staff::kTimbrePort] = static_cast<std::uint8_t>(port);
            std::uint8_t swap[kRecord];
            // After the swap the timbres hold the assigned records, port included, and the
            // computed records hold the originals.
            std::memcpy(swap, staff->computedTimbres[k], kRecord);
            std::memcpy(staff->computedTimbres[k], staff->timbres[k], kRecord);
            std::memcpy(staff->timbres[k], swap, kRecord);
        }
        staff->recordsReplaced = 1;
    }
    return n;
}

void RestoreStaffMidiRecords(ScoreDocument* document)
{
    if (!document)
        return;
    const bool on = PlayFlagSet(document, PlayFlag::kZuviZura);
    for (int s = 1; s <= document->staffCount; ++s) {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            continue;
        // Only staves marked by an installing call are copied back; clearing the mark below makes
        // a second call change nothing.
        if (staff->recordsReplaced && on)
            for (int k = 0; k < kVoicesPerStaff; ++k) {
                staff->voiceTimbres[k] = staff->savedVoiceTimbres[k];
                std::memcpy(staff->timbres[k], staff->computedTimbres[k], kRecord);
            }
        staff->recordsReplaced = 0;
    }
}
