#pragma once
// Engine state shared by the font engine's source files.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace win::fontengine::detail
{

// Guards every FreeType and fontconfig call of the engine.
std::recursive_mutex& Mutex();
// Null when the engine could not start. Call with Mutex() held.
FcConfig* Config();
FT_Library Library();
// A character that only a font serving the national charset has; 0 for
// ANSI, DEFAULT, SYMBOL, OEM and unknown charsets.
char32_t CharsetProbeChar(unsigned char charset);

} // namespace win::fontengine::detail
