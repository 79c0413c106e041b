#pragma once
// Functions of a system library resolved through the library loader the
// first time a feature needs them, so that a program that never plays,
// opens a window or prints does not load those libraries at start-up.
//
// A table is declared from a list macro of the library's functions:
//   #define FOO_FUNCTIONS(X) X(foo_open) X(foo_close)
//   struct FooApi { FOO_FUNCTIONS(VELMORA_LAZY_MEMBER) };
// and filled once by LoadLazyApi; null when the library or any of the
// functions is missing.
#include "win/library.h"

#define VELMORA_LAZY_MEMBER(name) decltype(&::name) name = nullptr;
#define VELMORA_LAZY_RESOLVE(name) ok = ::win::lazy::Resolve(module, #name, &api->name) && ok;

namespace win::lazy
{

template <typename Function> bool Resolve(HMODULE module, const char* name, Function* out)
{
    *out = reinterpret_cast<Function>(GetProcAddress(module, name));
    return *out != nullptr;
}

// The loader's text for the last library that could not be loaded.
const char* LastFailure();
void NoteFailure(const char* soname);

} // namespace win::lazy

// Defines `const Type* Getter()`: the table, loaded on first call (thread
// safe), or null when it cannot be loaded.
#define VELMORA_LAZY_API(Type, Getter, soname, LIST)                                               \
    const Type* Getter()                                                                           \
    {                                                                                              \
        static const Type* loaded = []() -> const Type* {                                         \
            static Type table;                                                                     \
            Type* api = &table;                                                                    \
            ::win::HMODULE module = ::win::LoadLibrary(soname);                                    \
            if (!module)                                                                           \
            {                                                                                      \
                ::win::lazy::NoteFailure(soname);                                                  \
                return nullptr;                                                                    \
            }                                                                                      \
            bool ok = true;                                                                        \
            LIST(VELMORA_LAZY_RESOLVE)                                                             \
            if (!ok)                                                                               \
                ::win::lazy::NoteFailure(soname);                                                  \
            return ok ? api : nullptr;                                                             \
        }();                                                                                       \
        return loaded;                                                                             \
    }
