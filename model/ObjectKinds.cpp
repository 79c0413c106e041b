/*
 * Keeps the table of object kinds, indexed by type id, through which the model can build an object
 * or reach its prototype. RegisterObjectKind fills a slot and FindObjectKind hands out a pointer
 * to it, so a kind must be registered before it is looked up. RegisterModelKinds enters the four
 * kinds of the model itself. The table of names is separate: a name can be found whether or not
 * its kind is registered.
 */
#include "model/ObjectKinds.h"

#include "model/MeasureColumn.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/TextBearingObject.h"

#include <new>

namespace
{
// Both tables are set up at compile time, so registering works even while other globals are still
// being constructed.
ObjectKind gKinds[ObjectType::Count] = {};
// Tells a registered kind from an empty slot; a registered kind may itself have a null construct.
bool gKindRegistered[ObjectType::Count] = {};

struct FactoryKind
{
    std::uint32_t id;
    const char* name;
};

// The ids the document's factory makes, by name.
constexpr FactoryKind kFactoryKinds[] = {
    {ObjectType::Slur, "Slur"},
    {ObjectType::Tie, "Tie"},
    {ObjectType::Text, "Text"},
    {ObjectType::Hairpin, "Hairpin"},
    {ObjectType::Line, "Line"},
    {ObjectType::Ellipse, "Ellipse"},
    {ObjectType::Box, "Box"},
    {ObjectType::ArrowMarker, "ArrowMarker"},
    {ObjectType::Clef, "Clef"},
    {ObjectType::KeySignature, "KeySignature"},
    {ObjectType::TextLine, "TextLine"},
    {ObjectType::MidiSymbol, "MidiSymbol"},
    {ObjectType::DynamicMarking, "DynamicMarking"},
    {ObjectType::PedalMark, "PedalMark"},
    {ObjectType::TempoMark, "TempoMark"},
    {ObjectType::MidiEvent, "MidiEvent"},
    {ObjectType::Accent, "Accent"},
    {ObjectType::StaffLabel, "StaffLabel"},
    {ObjectType::PageMargin, "PageMargin"},
    {ObjectType::Accidental, "Accidental"},
    {ObjectType::ChordSymbol, "ChordSymbol"},
    {ObjectType::PlainTextBearing, "PlainTextBearing"},
    {ObjectType::Rest, "Rest"},
    {ObjectType::Wickette, "Wickette"},
    {ObjectType::MeasureEnd, "MeasureEnd"},
    {ObjectType::RepeatEnding, "RepeatEnding"},
    {ObjectType::OctaveLine, "OctaveLine"},
    {ObjectType::Lyric, "Lyric"},
    {ObjectType::Tuplet, "Tuplet"},
    {ObjectType::GuideLine, "GuideLine"},
    {ObjectType::Picture, "Picture"},
    {ObjectType::Note, "Note"},
    {ObjectType::System, "System"},
    {ObjectType::MeasureColumn, "MeasureColumn"},
};
} // namespace

void RegisterObjectKind(std::uint32_t typeId, const ObjectKind& kind)
{
    // Valid ids run from 0 to 64, so 65 is the first one ignored.
    if (typeId >= ObjectType::Count)
        return;
    gKinds[typeId] = kind;
    gKindRegistered[typeId] = true;
}

const ObjectKind* FindObjectKind(std::uint32_t typeId)
{
    // The pointer leads into the table: registering the id again changes what earlier callers see
    // through it. The range test comes first, as it guards the index.
    return typeId < ObjectType::Count && gKindRegistered[typeId] ? &gKinds[typeId] : nullptr;
}

// The text is a string literal, so callers may keep the pointer and must not free it.
const char* FactoryKindName(std::uint32_t typeId)
{
    for (const FactoryKind& kind : kFactoryKinds)
        if (kind.id == typeId)
            return kind.name;
    return nullptr;
}

void RegisterModelKinds()
{
    // The size given must be that of the class built, because construct places the object straight
    // into that memory. Only the address of KindPrototype is stored here, so registering makes no
    // prototype.
    RegisterObjectKind(ObjectType::MidiSymbol,
                       {sizeof(MidiSymbolObject),
                        [](void* memory, ScoreDocument*) -> ScoreObject*
                        { return memory ? new (memory) MidiSymbolObject() : nullptr; },
                        KindPrototype<MidiSymbolObject>});
    RegisterObjectKind(ObjectType::PlainTextBearing,
                       {sizeof(TextBearingObject),
                        [](void* memory, ScoreDocument*) -> ScoreObject*
                        { return TextBearingObject::ConstructPlainTextBearing(memory); },
                        KindPrototype<TextBearingObject>});
    // A system is built with the document's first page, so the document must not be null once
    // there is memory; only the memory is tested.
    RegisterObjectKind(ObjectType::System,
                       {sizeof(ScoreSystem),
                        [](void* memory, ScoreDocument* document) -> ScoreObject*
                        { return memory ? new (memory) ScoreSystem(document, &document->firstPage) : nullptr; },
                        KindPrototype<ScoreSystem>});
    RegisterObjectKind(ObjectType::MeasureColumn,
                       {sizeof(MeasureColumn),
                        [](void* memory, ScoreDocument* document) -> ScoreObject*
                        { return memory ? new (memory) MeasureColumn(document) : nullptr; },
                        KindPrototype<MeasureColumn>});
}
