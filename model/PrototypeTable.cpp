#include "model/PrototypeTable.h"

#include "model/MeasureColumn.h"
#include "model/MidiSymbolObject.h"
#include "model/ScoreSystem.h"
#include "model/TextBearingObject.h"
#include "notes/AccentObject.h"
#include "notes/AccidentalObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/LyricObject.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "notes/SlurObject.h"
#include "notes/TieObject.h"
#include "notes/TupletObject.h"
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
#include "text/ArrowMarkerObject.h"
#include "text/BoxObject.h"
#include "text/ChordSymbolObject.h"
#include "text/EllipseObject.h"
#include "text/LineObject.h"
#include "text/PageMarginObject.h"
#include "text/PictureObject.h"
#include "text/StaffLabelObject.h"
#include "text/TextLineObject.h"
#include "text/TextObject.h"

ScoreObject* gPrototypeTable[ObjectType::Count] = {};

namespace
{
// Prototypes of types whose classes live outside the model (the views'
// objects), as they joined.
ScoreObject* gJoined[ObjectType::Count] = {};
} // namespace

void JoinPrototypeTable(std::uint32_t typeId, ScoreObject* prototype)
{
    if (typeId >= ObjectType::Count)
        return;
    gJoined[typeId] = prototype;
    gPrototypeTable[typeId] = prototype;
}

namespace
{

// Each prototype is made on first use and keeps its address for the run.
template <typename T> ScoreObject* Prototype()
{
    static T prototype;
    return &prototype;
}

} // namespace

ScoreObject* PrototypeOfType(std::uint32_t typeId)
{
    namespace T = ObjectType;
    switch (typeId)
    {
    case T::Slur:
        return Prototype<SlurObject>();
    case T::Tie:
        return Prototype<TieObject>();
    case T::Text:
        return Prototype<TextObject>();
    case T::Hairpin:
        return Prototype<HairpinObject>();
    case T::Line:
        return Prototype<LineObject>();
    case T::Ellipse:
        return Prototype<EllipseObject>();
    case T::Box:
        return Prototype<BoxObject>();
    case T::ArrowMarker:
        return Prototype<ArrowMarkerObject>();
    case T::Clef:
        return Prototype<ClefObject>();
    case T::KeySignature:
        return Prototype<KeySignatureObject>();
    case T::TextLine:
        return Prototype<TextLineObject>();
    case T::MidiSymbol:
        return Prototype<MidiSymbolObject>();
    case T::DynamicMarking:
        return Prototype<DynamicMarkingObject>();
    case T::PedalMark:
        return Prototype<PedalMarkObject>();
    case T::TempoMark:
        return Prototype<TempoMarkObject>();
    case T::MidiEvent:
        return Prototype<MidiEventObject>();
    case T::Accent:
        return Prototype<AccentObject>();
    case T::StaffLabel:
        return Prototype<StaffLabelObject>();
    case T::BeamGroup:
        return Prototype<BeamGroupObject>();
    case T::PageMargin:
        return Prototype<PageMarginObject>();
    case T::Accidental:
        return Prototype<AccidentalObject>();
    case T::ChordSymbol:
        return Prototype<ChordSymbolObject>();
    case T::PlainTextBearing:
        return Prototype<TextBearingObject>();
    case T::Rest:
        return Prototype<RestObject>();
    case T::Wickette:
        return Prototype<WicketteObject>();
    case T::MeasureEnd:
        return Prototype<MeasureEndObject>();
    case T::RepeatEnding:
        return Prototype<RepeatEndingObject>();
    case T::OctaveLine:
        return Prototype<OctaveLineObject>();
    case T::Lyric:
        return Prototype<LyricObject>();
    case T::Tuplet:
        return Prototype<TupletObject>();
    case T::GuideLine:
        return Prototype<GuideLineObject>();
    case T::Picture:
        return Prototype<PictureObject>();
    case T::Note:
        return Prototype<NoteObject>();
    case T::System:
        return Prototype<ScoreSystem>();
    case T::MeasureColumn:
        return Prototype<MeasureColumn>();
    default:
        return typeId < ObjectType::Count ? gJoined[typeId] : nullptr;
    }
}

void BuildPrototypeTable()
{
    for (std::uint32_t id = 0; id < ObjectType::Count; ++id)
        gPrototypeTable[id] = PrototypeOfType(id);
}

bool IsPrototype(const ScoreObject* object)
{
    return object && PrototypeOfType(object->typeId) == object;
}
