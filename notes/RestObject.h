#pragma once
// A rest in a voice list.
#include "notes/TimedObject.h"

#include <new>

// PENDING: rests get their drawing, dragging and default vertical places
// with the notes code.
class RestObject : public TimedObject
{
  public:
    RestObject() : TimedObject(ObjectType::Rest)
    {
        noteheadKind = kRestHead;
        stemOwner = 1;
    }
    static RestObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) RestObject() : nullptr;
    }
    // A copy of another note or rest's fields, without links or attachments.
    static RestObject* ConstructCopy(void* memory, ScoreObject* source)
    {
        RestObject* rest = ConstructForFactory(memory);
        if (rest)
            rest->Assign(source);
        return rest;
    }
    // The 10-byte record of a plain rest; fields outside it keep their
    // values. 1 when done, 0 when the stream fell short.
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
};
