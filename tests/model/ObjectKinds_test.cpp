/*
 * Holds a table with the expected class and size for each object type and checks the registered
 * kinds against it. The rows take class and size from the C++ types themselves, while the ids go
 * through the document's factory, the prototype lookup and the kind registry, so a type registered
 * with the wrong class shows up as a mismatch. Registration has to run before any lookup. The last
 * two tests cover registering twice and creating a type whose kind is empty.
 */
#include "ModelFixture.h"

#include "model/MeasureColumn.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectKinds.h"
#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "model/ScoreSystem.h"
#include "model/TextBearingObject.h"
#include "notes/AccentObject.h"
#include "notes/AccidentalObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/LyricObject.h"
#include "notes/NoteKinds.h"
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
#include "view/MarqueeObject.h"
#include "view/ObjectKindSetup.h"
#include "view/StaffFocusObject.h"
#include "view/ZoomMarqueeObject.h"

#include <cstddef>
#include <typeindex>
#include <typeinfo>

namespace
{

// One expected row. The class is kept as a type_index because a type_info cannot be copied into a
// struct, while a type_index can be stored and compared.
struct KindCase
{
    std::uint32_t id;
    std::type_index type;
    std::size_t size;
    bool made; // by the document's factory, else a prototype only
};

// Class and size both come from T, so they cannot disagree in a row, and the size follows the
// class when fields are added.
template <typename T> KindCase Made(std::uint32_t id)
{
    return {id, typeid(T), sizeof(T), true};
}
// For types the document's factory answers with null though they have a prototype. BeamGroup and
// StaffFocus, for instance, are created through a view instead.
template <typename T> KindCase PrototypeOnly(std::uint32_t id)
{
    return {id, typeid(T), sizeof(T), false};
}

// The classes the factory and the prototype table named before the kinds
// registered themselves.
const KindCase kKinds[] = {
    Made<SlurObject>(ObjectType::Slur),
    Made<TieObject>(ObjectType::Tie),
    Made<TextObject>(ObjectType::Text),
    Made<HairpinObject>(ObjectType::Hairpin),
    Made<LineObject>(ObjectType::Line),
    Made<EllipseObject>(ObjectType::Ellipse),
    Made<BoxObject>(ObjectType::Box),
    Made<ArrowMarkerObject>(ObjectType::ArrowMarker),
    PrototypeOnly<StaffFocusObject>(ObjectType::StaffFocus),
    Made<ClefObject>(ObjectType::Clef),
    Made<KeySignatureObject>(ObjectType::KeySignature),
    Made<TextLineObject>(ObjectType::TextLine),
    PrototypeOnly<ZoomMarqueeObject>(ObjectType::ZoomMarquee),
    Made<MidiSymbolObject>(ObjectType::MidiSymbol),
    Made<DynamicMarkingObject>(ObjectType::DynamicMarking),
    Made<PedalMarkObject>(ObjectType::PedalMark),
    Made<TempoMarkObject>(ObjectType::TempoMark),
    Made<MidiEventObject>(ObjectType::MidiEvent),
    Made<AccentObject>(ObjectType::Accent),
    Made<StaffLabelObject>(ObjectType::StaffLabel),
    PrototypeOnly<BeamGroupObject>(ObjectType::BeamGroup),
    Made<PageMarginObject>(ObjectType::PageMargin),
    Made<AccidentalObject>(ObjectType::Accidental),
    Made<ChordSymbolObject>(ObjectType::ChordSymbol),
    Made<TextBearingObject>(ObjectType::PlainTextBearing),
    Made<RestObject>(ObjectType::Rest),
    Made<WicketteObject>(ObjectType::Wickette),
    Made<MeasureEndObject>(ObjectType::MeasureEnd),
    Made<RepeatEndingObject>(ObjectType::RepeatEnding),
    Made<OctaveLineObject>(ObjectType::OctaveLine),
    Made<LyricObject>(ObjectType::Lyric),
    Made<TupletObject>(ObjectType::Tuplet),
    Made<GuideLineObject>(ObjectType::GuideLine),
    Made<PictureObject>(ObjectType::Picture),
    PrototypeOnly<MarqueeObject>(ObjectType::Marquee),
    Made<NoteObject>(ObjectType::Note),
    Made<ScoreSystem>(ObjectType::System),
    Made<MeasureColumn>(ObjectType::MeasureColumn),
};

// Null means that no class is expected for the id, which the test takes as a case of its own and
// not as an error.
const KindCase* CaseOf(std::uint32_t id)
{
    for (const KindCase& kind : kKinds)
        if (kind.id == id)
            return &kind;
    return nullptr;
}

} // namespace

using ObjectKinds = ModelFixture;

TEST_F(ObjectKinds, EveryIdGivesTheClassAndSizeItAlwaysHad)
{
    RegisterObjectKinds();
    // Goes two ids past the last one, so a lookup that misjudges its upper end by one is caught as
    // well.
    for (std::uint32_t id = 0; id <= ObjectType::Last + 2; ++id)
    {
        SCOPED_TRACE(id);
        const KindCase* expected = CaseOf(id);
        ScoreObject* object = document->CreateObject(id);
        ScoreObject* prototype = PrototypeOfType(id);
        // Three outcomes are possible. An unknown id gives null from all four lookups, a
        // prototype-only id has a kind and a prototype but no factory object or name, and a made
        // id has everything.
        if (!expected)
        {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(prototype, nullptr);
            EXPECT_EQ(FindObjectKind(id), nullptr);
            EXPECT_EQ(FactoryKindName(id), nullptr);
            continue;
        }
        const ObjectKind* kind = FindObjectKind(id);
        ASSERT_NE(kind, nullptr);
        // The registry stores the size separately from the class, so it could go wrong while the
        // class is right; for Note it must equal sizeof(NoteObject).
        EXPECT_EQ(kind->size, expected->size);
        ASSERT_NE(prototype, nullptr);
        EXPECT_EQ(std::type_index(typeid(*prototype)), expected->type);
        EXPECT_EQ(prototype->typeId, id);
        // A second lookup must return the same address, so prototypes can be compared by pointer.
        EXPECT_EQ(PrototypeOfType(id), prototype) << "one prototype for the run";
        if (!expected->made)
        {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(FactoryKindName(id), nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(std::type_index(typeid(*object)), expected->type);
        EXPECT_EQ(object->typeId, id);
        EXPECT_TRUE(pool->Owns(object));
        EXPECT_NE(FactoryKindName(id), nullptr);
    }
    EXPECT_EQ(document->CreateObject(1000), nullptr);
    EXPECT_EQ(PrototypeOfType(1000), nullptr);
}

TEST_F(ObjectKinds, RegisteringAgainChangesNothing)
{
    RegisterObjectKinds();
    // Kept to show that registering again does not build a new prototype, which would leave
    // earlier pointers to it out of date.
    ScoreObject* before = PrototypeOfType(ObjectType::Note);
    RegisterObjectKinds();
    // Registers the note group alone, on top of the full registration, so a repeat of one part
    // must be as harmless as a repeat of the whole.
    RegisterNoteKinds();
    EXPECT_EQ(PrototypeOfType(ObjectType::Note), before);
    ScoreObject* note = document->CreateObject(ObjectType::Note);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(typeid(*note), typeid(NoteObject));
}

TEST_F(ObjectKinds, AKindNeverRegisteredIsNamed)
{
#ifdef NDEBUG
    // NDEBUG compiles assertions out, so the creation below would not stop the program and there
    // would be no message to match.
    GTEST_SKIP() << "the assertion is in debug builds only";
#else
    // The statement runs in a child process, so replacing the Tuplet kind with an empty one does
    // not reach the other tests. The pattern is matched against the child's error output, and the
    // backslashes make the parentheses around 51 literal.
    EXPECT_DEATH(
        {
            RegisterObjectKind(ObjectType::Tuplet, ObjectKind{});
            document->CreateObject(ObjectType::Tuplet);
        },
        "object kind Tuplet \\(51\\) was never registered");
#endif
}
