#pragma once
// The registry of object kinds: each folder that defines score object
// classes registers how to build them, so the model makes objects and
// finds prototypes by type id without naming the classes.
#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScoreObject;

struct ObjectKind
{
    // Bytes a new object of the kind takes in the document's pool.
    std::size_t size = 0;
    // Builds an object in `size` bytes of the document's pool; null memory
    // gives null. Null for a kind the document's factory does not make.
    ScoreObject* (*construct)(void* memory, ScoreDocument* document) = nullptr;
    // The kind's prototype, made on first use.
    ScoreObject* (*prototype)() = nullptr;
};

// Registers (or replaces) the kind of a type id; ids past the last are ignored.
void RegisterObjectKind(std::uint32_t typeId, const ObjectKind& kind);
// The kind registered for a type id, or null.
const ObjectKind* FindObjectKind(std::uint32_t typeId);
// The name of a type id the document's factory makes, for diagnostics;
// null for any other id.
const char* FactoryKindName(std::uint32_t typeId);
// The model's own kinds: systems, measure columns, MIDI symbols and plain
// text bearers (idempotent).
void RegisterModelKinds();

// A kind's prototype: one per class, made on first use, never freed.
template <typename T> ScoreObject* KindPrototype()
{
    static T prototype;
    return &prototype;
}

// A kind whose class builds with T::ConstructForFactory(memory, document).
template <typename T> ObjectKind KindWithDocument()
{
    return {sizeof(T),
            [](void* memory, ScoreDocument* document) -> ScoreObject*
            { return T::ConstructForFactory(memory, document); },
            KindPrototype<T>};
}

// A kind whose class builds with T::ConstructForFactory(memory).
template <typename T> ObjectKind KindFromMemory()
{
    return {sizeof(T), [](void* memory, ScoreDocument*) -> ScoreObject* { return T::ConstructForFactory(memory); },
            KindPrototype<T>};
}

// A kind the document's factory does not make: a prototype only.
template <typename T> ObjectKind PrototypeKind()
{
    return {sizeof(T), nullptr, KindPrototype<T>};
}
