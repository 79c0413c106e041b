#pragma once
// Shared libraries loaded at run time by name, and their exports.
//
// A bare name ("Lexivel.DLL", "Lexivel") is looked for as "libLexivel.so"
// (then "Lexivel.so") in the program's own folder first, then through the
// system's library search; a name with a folder loads that file. The
// ModuleObject behind HMODULE/HINSTANCE is defined by this module.
#include "win/types.h"

namespace win {

// The one function type the compiler lets callers cast to any other.
using FARPROC = void (*)();

// Loading the same library twice gives the same handle, counted.
HMODULE LoadLibrary(const char* name);
inline HMODULE LoadLibraryA(const char* name) { return LoadLibrary(name); }
BOOL FreeLibrary(HMODULE module);
// A function or data export; cast the result to the export's type.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Null gives the program itself; a name gives a loaded library, uncounted.
HMODULE GetModuleHandle(const char* name);
// The full path of the program (null module) or of a loaded library; the
// number of characters copied, or the buffer size when it was cut short.
DWORD GetModuleFileName(HMODULE module, char* fileName, DWORD size);

// The loader's own text about the last failure of this thread, or "".
const char* GetLibraryErrorText();

} // namespace win
