#pragma once
// A note: one head of a chord in a voice list.
#include "notes/TimedObject.h"

#include <new>

class NoteObject : public TimedObject
{
  public:
    // A stem owner with no timbre of its own and the default stem.
    NoteObject() : TimedObject(ObjectType::Note)
    {
        noOwnTimbre = 1;
        stemOwner = 1;
    }
    static NoteObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) NoteObject() : nullptr;
    }
    // A note at a tick with its value and staff position; the stem points
    // the way asked.
    static NoteObject* ConstructAt(void* memory, std::uint16_t tick, bool stemUp,
                                   std::uint8_t durationCode, std::int8_t staffPosition);
    // A copy of another note or rest's fields, without links or attachments.
    static NoteObject* ConstructCopy(void* memory, ScoreObject* source);
};
