/*
 * Ties the type ids of slurs, ties, accents, accidentals, lyrics, rests, notes, tuplets and beam
 * groups to the classes that implement them, and installs the hook through which chord layout
 * reaches the slur code.
 */
#include "notes/NoteKinds.h"

#include "model/ObjectKinds.h"
#include "model/ObjectTypes.h"
#include "notes/AccentObject.h"
#include "notes/AccidentalObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/LyricObject.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "notes/SlurObject.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "notes/TupletObject.h"
#include "render/ChordFormat.h"

void RegisterNoteKinds()
{
    namespace T = ObjectType;
    // The helper has to suit how a class is constructed: NoteObject, for one, is built from bare
    // memory by ConstructForFactory, so it goes through KindFromMemory.
    RegisterObjectKind(T::Slur, KindWithDocument<SlurObject>());
    RegisterObjectKind(T::Tie, KindFromMemory<TieObject>());
    RegisterObjectKind(T::Accent, KindWithDocument<AccentObject>());
    RegisterObjectKind(T::Accidental, KindWithDocument<AccidentalObject>());
    RegisterObjectKind(T::Lyric, KindWithDocument<LyricObject>());
    RegisterObjectKind(T::Rest, KindFromMemory<RestObject>());
    RegisterObjectKind(T::Note, KindFromMemory<NoteObject>());
    RegisterObjectKind(T::Tuplet, KindFromMemory<TupletObject>());
    // Beam groups are made with their system, never by the factory.
    RegisterObjectKind(T::BeamGroup, PrototypeKind<BeamGroupObject>());
    // A chord laid out again has its slurs fitted again.
    SetChordSlursHook([](ScoreObject* note, ScoreView* view) { FlagNoteSlurs(note, view, 1, 1, 0); });
}
