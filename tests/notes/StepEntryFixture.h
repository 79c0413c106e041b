#pragma once
// A document and view on recording MIDI devices with the Notes tool picked:
// what step entry enters, what it echoes and how often it advances.
#include "view/PaletteDefinitions.h"
#include "midi/MidiPlayer.h"
#include "notes/PitchOfNote.h"
#include "notes/StepEntry.h"
#include "render/PageGeometry.h"
#include "shell/Options.h"
#include "tests/notes/NotesFixture.h"
#include "win/mm_test.h"

#include <algorithm>
#include <vector>

// The Notes palette's selected button while no value key has pressed one
// (Note Heads: not a value button, so no note goes in).
constexpr std::uint8_t kNoValuePressed = 7;
// The quarter-note button: played keys enter quarters.
constexpr std::uint8_t kQuarterButton = 3;

class StepEntryFixture : public NotesFixture
{
  protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        // The system on the page, so that the pointer may move onto notes.
        system->x = kPageLeftOrigin + kSystemX;
        system->y = kPageTopOrigin + kSystemY;
        document->pageWidth = std::max<std::int32_t>(document->pageWidth, 16384);
        // C major in both measures of staff 1.
        for (int m = 1; m < kMeasures; ++m)
        {
            StaffMeasure* cell = MeasureOf(1, m);
            cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) |
                                                       (7 << StaffMeasure::kKeyShift));
        }
        UseRecordingDevices(2);
        ResetStepEntry();
        savedTool = gMainTool.selected;
        savedButton = gNTool.selected;
        savedAllow = gAllowStepEntry;
        gMainTool.selected = kNotesButton;
        gNTool.selected = kQuarterButton;
        gAllowStepEntry = 1;
        gPlayer.thruPorts = 0;
        Staff* staff = document->StaffAt(1);
        // Port A, channel 3, program 40 for every voice.
        for (int r = 0; r < 4; ++r)
        {
            staff->timbres[r][Staff::kTimbrePort] = 0;
            staff->timbres[r][Staff::kTimbreChannel] = 2;
            staff->timbres[r][Staff::kTimbrePatch] = 40;
            staff->voiceTimbres[r] = 0;
        }
        view->insertionPoint = {system->x + kTickOrigin, staff->StepToY(system, -4)};
        StepEntryHooks& hooks = StepEntryServices();
        baseAdvance = hooks.advance;
        hooks.advance = [this](ScoreView* v, TimedObject* note, int ticks, int voice)
        {
            advances.push_back(ticks);
            baseAdvance(v, note, ticks, voice);
        };
        baseNextMeasure = hooks.nextMeasure;
        hooks.nextMeasure = [this](ScoreView* v)
        {
            ++nextMeasures;
            baseNextMeasure(v);
        };
    }

    void TearDown() override
    {
        ResetStepEntry();
        gMainTool.selected = savedTool;
        gNTool.selected = savedButton;
        gAllowStepEntry = savedAllow;
        gPlayer.CloseAllPorts();
        NotesFixture::TearDown();
    }

    // Only recording devices: port A plays on output 1, port B on output 2.
    static void UseRecordingDevices(win::UINT outputs)
    {
        gPlayer.CloseAllPorts();
        win::test::MidiDeviceSetup setup;
        setup.synthesizer = false;
        setup.alsa = false;
        setup.recordingOutputs = outputs;
        setup.recordingInputs = 1;
        win::test::SetUpMidiDevices(setup);
        gPlayer.InitDevices();
        for (win::UINT n = 1; n <= outputs; ++n)
            gPlayer.portMap[n - 1] = static_cast<std::uint8_t>(OutId(n) + 1);
        ASSERT_EQ(gPlayer.OpenMidiOutPort(static_cast<int>(OutId(1)) + 1), win::MMSYSERR_NOERROR);
        win::test::ClearRecordedMidiOut(OutId(1));
    }

    static win::UINT OutId(win::UINT n) { return win::test::RecordingOutputId(n); }

    static std::vector<win::DWORD> Sent(win::UINT n = 1)
    {
        std::vector<win::DWORD> messages;
        for (const win::test::RecordedMidi& m : win::test::RecordedMidiOut(OutId(n)))
            messages.push_back(m.message);
        return messages;
    }

    // What the staff's port gets for played messages with the pedal up: each
    // message echoed, and after every key entered the audition's release on
    // the staff's channel 3 (sustain off, its program 40, the key off).
    static std::vector<win::DWORD> EchoedWithReleases(const std::vector<win::DWORD>& played)
    {
        std::vector<win::DWORD> sent;
        for (win::DWORD m : played)
        {
            sent.push_back(m);
            const win::DWORD key = (m >> 8) & 0x7F;
            if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0)
                sent.insert(sent.end(), {0x000040B2u, 0x000028C2u, 0x00000092u | key << 8});
        }
        return sent;
    }

    void Play(win::DWORD message) { MidiStepEntry(view.get(), nullptr, message); }

    // The sounding keys of the voice's chords, chord by chord (top first
    // within a chord, as the voice keeps them).
    std::vector<std::vector<int>> Chords(int voice = 0)
    {
        std::vector<std::vector<int>> chords;
        int lastTick = -1;
        for (ScoreObject* o = Cell()->FirstInVoice(voice); o; o = o->next)
        {
            auto* t = static_cast<TimedObject*>(o);
            if (t->tick != lastTick)
                chords.emplace_back();
            lastTick = t->tick;
            chords.back().push_back(
                o->typeId == ObjectType::Note ? NoteMidiKey(Cell(), t, voice, true) : -1);
        }
        return chords;
    }

    std::vector<int> advances;
    int nextMeasures = 0;
    std::function<void(ScoreView*, TimedObject*, int, int)> baseAdvance;
    std::function<void(ScoreView*)> baseNextMeasure;
    std::uint8_t savedTool = 0;
    std::uint8_t savedButton = 0;
    std::uint8_t savedAllow = 1;
};
