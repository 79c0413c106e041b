#pragma once
// What the tests ask of the font engine.

namespace win::test
{
// True once this process has started its font engine (fontconfig and the
// font files): from then on the fonts installed on the machine may reach
// its results.
bool FontEngineStarted();
} // namespace win::test
