/*
 * Hands the model one entry for each sign class included here, pairing a type id with a descriptor
 * that a template builds from the class. A new sign class needs both its include and its line in
 * the function.
 */
#include "signs/SignKinds.h"

#include "model/ObjectKinds.h"
#include "model/ObjectTypes.h"
#include "signs/ClefObject.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/GuideLineObject.h"
#include "signs/HairpinObject.h"
#include "signs/KeySignatureObject.h"
#include "signs/MeasureEndObject.h"
#include "signs/MidiEventObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/PedalMarkObject.h"
#include "signs/RepeatEndingObject.h"
#include "signs/TempoMarkObject.h"
#include "signs/WicketteObject.h"

void RegisterSignKinds()
{
    namespace T = ObjectType;
    // The id and the class in the template argument must belong together; they are written
    // separately and this call does not compare them.
    RegisterObjectKind(T::Hairpin, KindWithDocument<HairpinObject>());
    RegisterObjectKind(T::GuideLine, KindWithDocument<GuideLineObject>());
    RegisterObjectKind(T::Clef, KindWithDocument<ClefObject>());
    RegisterObjectKind(T::DynamicMarking, KindWithDocument<DynamicMarkingObject>());
    RegisterObjectKind(T::PedalMark, KindWithDocument<PedalMarkObject>());
    RegisterObjectKind(T::TempoMark, KindWithDocument<TempoMarkObject>());
    RegisterObjectKind(T::MidiEvent, KindWithDocument<MidiEventObject>());
    // The kinds from here on use the other template. RepeatEndingObject, one of them, has a static
    // ConstructForFactory that builds the object in memory handed to it.
    RegisterObjectKind(T::KeySignature, KindFromMemory<KeySignatureObject>());
    RegisterObjectKind(T::Wickette, KindFromMemory<WicketteObject>());
    RegisterObjectKind(T::MeasureEnd, KindFromMemory<MeasureEndObject>());
    RegisterObjectKind(T::RepeatEnding, KindFromMemory<RepeatEndingObject>());
    RegisterObjectKind(T::OctaveLine, KindFromMemory<OctaveLineObject>());
}
