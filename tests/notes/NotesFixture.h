#pragma once
// A document with two staves and a view standing on staff 1, measure 1 of
// a laid-out system, with helpers that append notes and rests to a voice
// in the order given (the voice is built raw, not through the code under
// test).
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreSystem.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "render/ColumnRecords.h"
#include "tests/model/ModelFixture.h"

#include <cstdint>

class NotesFixture : public ModelFixture
{
  protected:
    static constexpr int kSystemX = 1000;
    static constexpr int kSystemY = 2000;
    static constexpr int kTickOrigin = 400;

    void SetUp() override
    {
        ModelFixture::SetUp();
        system = document->NewObject<ScoreSystem>();
        ASSERT_NE(nullptr, system);
        system->x = kSystemX;
        system->y = kSystemY;
        for (int m = 0; m < kMeasures; ++m)
            columns[m]->index = static_cast<std::uint16_t>(m);
        for (int s = 0; s < kColumnRecordSlots; ++s)
            savedRecords[s] = gColumnRecords[s];
        gColumnRecords[1] = ColumnRecord{1, 100, kTickOrigin, 3000};
        Stand(1, 1);
    }

    void TearDown() override
    {
        for (int s = 0; s < kColumnRecordSlots; ++s)
            gColumnRecords[s] = savedRecords[s];
        // Undo steps live outside the document's pool.
        ScoreDocument::ClearUndoHistory(document);
        ModelFixture::TearDown();
    }

    void Stand(int staff, int measure)
    {
        StandAt(staff, measure);
        view->location.system = system;
        view->location.slotInSystem = 1;
    }

    StaffMeasure* Cell() { return view->location.staffMeasure; }

    template <typename T>
    T* Append(int voice, int tick, int code, int position, StaffMeasure* cell = nullptr)
    {
        StaffMeasure* into = cell ? cell : Cell();
        ObjectList* list = into->VoiceList(voice);
        T* object = document->NewObject<T>();
        if (!list || !object)
            return nullptr;
        object->tick = static_cast<std::uint16_t>(tick);
        object->durationCode = static_cast<std::uint8_t>(code);
        object->staffPosition = static_cast<std::int8_t>(position);
        object->otherStaffPosition = static_cast<std::int8_t>(position);
        InsertChainAfter(LastInChain(list), object);
        return object;
    }
    NoteObject* Note(int voice, int tick, int code, int position, StaffMeasure* cell = nullptr)
    {
        NoteObject* note = Append<NoteObject>(voice, tick, code, position, cell);
        // Only the first note of a chord owns the stem.
        if (note && IsNoteOrRest(note->previous) &&
            static_cast<TimedObject*>(note->previous)->tick == tick)
            note->stemOwner = 0;
        return note;
    }
    RestObject* Rest(int voice, int tick, int code, int position, StaffMeasure* cell = nullptr)
    {
        return Append<RestObject>(voice, tick, code, position, cell);
    }
    // Links two chords' first notes as neighbours of one beam.
    static void Beam(TimedObject* a, TimedObject* b)
    {
        a->nextInBeam = b;
        b->previousInBeam = a;
    }
    // The objects of a voice in list order.
    int VoiceObjects(int voice, ScoreObject** out, int capacity)
    {
        int count = 0;
        for (ScoreObject* o = Cell()->FirstInVoice(voice); o && count < capacity; o = o->next)
            out[count++] = o;
        return count;
    }

    ScoreSystem* system = nullptr;
    ColumnRecord savedRecords[kColumnRecordSlots] = {};
};
