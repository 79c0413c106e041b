#include "notes/NoteObject.h"

NoteObject* NoteObject::ConstructAt(void* memory, std::uint16_t tick, bool up, std::uint8_t code,
                                    std::int8_t position)
{
    NoteObject* note = ConstructForFactory(memory);
    if (!note)
        return nullptr;
    note->tick = tick;
    note->durationCode = code;
    note->staffPosition = position;
    note->otherStaffPosition = position;
    note->stemUp = up ? 1 : 0;
    note->stemLength = up ? kDefaultStemLength : -kDefaultStemLength;
    return note;
}

NoteObject* NoteObject::ConstructCopy(void* memory, ScoreObject* source)
{
    NoteObject* note = ConstructForFactory(memory);
    if (!note)
        return nullptr;
    note->stemLength = 0;
    note->Assign(source);
    return note;
}
