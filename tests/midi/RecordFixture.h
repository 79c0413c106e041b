#pragma once
// A score view for recording: the converter fed event by event as the
// record handler feeds it, and the raw or transcribed notes read back.
#include "midi/RecordConversion.h"
#include "midi/RecordSettings.h"
#include "midi/SequencerFixture.h"
#include "midi/Transcription.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"

#include <string>
#include <vector>

struct RawNote
{
    int tick;
    int key;
    int length;
    int tieStarts;
    int tieEnds;
    int sounding;
    int attackDelay;
};

class RecordFixture : public SequencerFixture
{
protected:
    void SetUp() override
    {
        SequencerFixture::SetUp();
        gRecordSettings = RecordSettings{};
        DeriveTranscriptionLimits();
        gConversion = ConversionState{};
        PlayerSettings& s = gPlayer.settings;
        s.recordMode = 0;
        s.recordStaff = 1;
        s.splitStaff = 2;
        s.splitKey = 60;
        s.recordSyncMode = 0;
        gPlayer.keepMidi = 0;
        gPlayer.keepRecords = 0;
    }
    void TearDown() override
    {
        gPlayer.recording = 0;
        gPlayer.keepMidi = 0;
        gConversion = ConversionState{};
        SequencerFixture::TearDown();
    }

    // A score whose recording starts at `first` (the count-in measure
    // before it when countIn), converting as an import unless recording.
    void Prepare(int staves, int measures, bool recording = false, bool countIn = false)
    {
        ASSERT_NE(Make(staves, measures), nullptr);
        gPlayer.recording = recording ? 1 : 0;
        gPlayer.firstMeasureCopy = 1;
        gPlayer.firstMeasure = countIn ? 0 : 1;
        gPlayer.lastMeasure = 900;
        InitRecordTracks(view_);
    }

    // One event of the staff at an absolute stream time.
    void Feed(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int staff = 1)
    {
        const StaffTrack& track = gStaffTracks[staff];
        const std::uint32_t delta = time >= track.streamTime ? time - track.streamTime : 0;
        ConvertEvent(view_, staff, delta, status, data1, data2);
    }
    void On(std::uint32_t time, int key, int velocity = 80) { Feed(time, 0x90, key, velocity); }
    void Off(std::uint32_t time, int key) { Feed(time, 0x80, key, 64); }

    std::vector<RawNote> Raw(int measure, int staff = 1, int voice = 0)
    {
        std::vector<RawNote> notes;
        StaffMeasure* cell = StaffMeasureAt(doc_, staff, measure);
        for (ScoreObject* o = cell ? cell->FirstInVoice(voice) : nullptr; o; o = o->next) {
            if (o->typeId != ObjectType::Note)
                continue;
            auto* t = static_cast<TimedObject*>(o);
            notes.push_back({t->tick, -t->staffPosition, t->workA, t->tieStarts, t->tieEnds, t->mark, t->attackDelay});
        }
        return notes;
    }

    // Transcribed voice as "tick:code.dots[flags]" words, rests as "r".
    std::string Written(int measure, int staff = 1, int voice = 0)
    {
        std::string out;
        StaffMeasure* cell = StaffMeasureAt(doc_, staff, measure);
        for (ScoreObject* o = cell ? cell->FirstInVoice(voice) : nullptr; o; o = o->next) {
            if (o->typeId != ObjectType::Note && o->typeId != ObjectType::Rest)
                continue;
            auto* t = static_cast<TimedObject*>(o);
            if (!out.empty())
                out += ' ';
            out += (o->typeId == ObjectType::Rest ? "r" : "") + std::to_string(t->tick) + ":" +
                   std::to_string(t->durationCode) + "." + std::to_string(t->dots);
            if (t->tieStarts)
                out += "~";
            if (t->tieEnds)
                out += "<";
            if (t->tupletKind)
                out += "t";
        }
        return out;
    }

    // A raw note as the converter leaves it, placed by hand.
    TimedObject* RawAt(int measure, int tick, int key, int length, int voice = 0)
    {
        NoteObject* n = Note(1, measure, voice, tick, 9, -key);
        if (n)
            n->workA = static_cast<std::uint16_t>(length);
        return n;
    }
};
