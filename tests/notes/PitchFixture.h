#pragma once
// A document whose staves carry notes for pitch questions: every measure
// of a staff gets one clef and key, notes are appended to voices, and a
// voice can be put on the drum channel with a program or drum key.
#include "model/DocumentFixture.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/TextBearingObject.h"
#include "notes/NoteObject.h"
#include "notes/PitchModel.h"
#include "signs/ClefObject.h"
#include "signs/KeySignatureObject.h"

#include <gtest/gtest.h>

#include <cstdint>

class PitchFixture : public DocumentFixture
{
  protected:
    static constexpr std::uint8_t kQuarterCode = 10;
    static constexpr std::uint8_t kHalfCode = 11;

    struct Written
    {
        int tick;
        int position;
        int accidental = AccidentalCode::None;
        int voice = 0;
    };

    // A document of the given staves, each in treble clef without
    // accidentals in its key.
    void Build(int staves)
    {
        document = Make(SettingsWithStaves(staves));
        ASSERT_NE(document, nullptr);
        ASSERT_GE(document->measureCount, 3);
        for (int s = 1; s <= staves; ++s)
            SetClefKey(s, ClefCode::Treble, kNoAccidentalsKey);
    }

    Staff* StaffNo(int staff) { return document->staves[staff]; }
    StaffMeasure* Cell(int staff, int measure) { return StaffMeasureAt(document, staff, measure); }

    void SetClefKey(int staff, int clef, int key)
    {
        for (int m = 0; m < document->measureCapacity; ++m)
            if (StaffMeasure* cell = StaffNo(staff)->MeasureAt(m))
                cell->clefKey = static_cast<std::uint16_t>(
                    (cell->clefKey & ~(StaffMeasure::kClefMask | StaffMeasure::kKeyMask)) | clef |
                    key << StaffMeasure::kKeyShift);
    }

    // Puts the voice's record on a channel with a program or drum key.
    void SetVoice(int staff, int voice, int channel, int programOrKey)
    {
        Staff* s = StaffNo(staff);
        s->voiceTimbres[voice] = static_cast<std::uint8_t>(voice);
        s->timbres[voice][Staff::kTimbreChannel] = static_cast<std::uint8_t>(channel);
        s->timbres[voice][Staff::kTimbrePatch] = static_cast<std::uint8_t>(programOrKey);
    }

    void SetLines(int staff, int lines)
    {
        Staff* s = StaffNo(staff);
        s->settingsB = static_cast<std::uint16_t>((s->settingsB & ~Staff::kLineCountMask) |
                                                  lines << Staff::kLineCountShift);
    }

    NoteObject* Add(StaffMeasure* cell, const Written& w, std::uint8_t code = kQuarterCode)
    {
        auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
        EXPECT_NE(note, nullptr);
        if (!note)
            return nullptr;
        note->tick = static_cast<std::uint16_t>(w.tick);
        note->durationCode = code;
        note->staffPosition = static_cast<std::int8_t>(w.position);
        note->accidentalCode = static_cast<std::uint8_t>(w.accidental) & 7;
        InsertChainAfter(LastInChain(cell->VoiceList(w.voice)), note);
        return note;
    }

    // A hi-hat or other accent glyph on a note.
    void Mark(NoteObject* note, int glyph)
    {
        if (!note->attached)
            note->attached = NewObjectList(document, note);
        auto* accent = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Accent));
        ASSERT_NE(accent, nullptr);
        accent->glyph = static_cast<std::uint16_t>(glyph);
        InsertChainAfter(LastInChain(note->attached), accent);
    }

    void AttachKeyChange(StaffMeasure* cell, int tick, int key)
    {
        auto* sign =
            static_cast<KeySignatureObject*>(document->CreateObject(ObjectType::KeySignature));
        ASSERT_NE(sign, nullptr);
        sign->anchor.tick = static_cast<std::uint16_t>(tick);
        sign->code = static_cast<std::uint8_t>(key);
        cell->Attach(sign);
    }

    void AttachClefChange(StaffMeasure* cell, int tick, int clef)
    {
        auto* sign = static_cast<ClefObject*>(document->CreateObject(ObjectType::Clef));
        ASSERT_NE(sign, nullptr);
        sign->anchor.tick = static_cast<std::uint16_t>(tick);
        sign->code = static_cast<std::uint8_t>(clef);
        cell->Attach(sign);
    }

    ScoreDocument* document = nullptr;
};
