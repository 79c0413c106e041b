#include "notes/NoteDrawingTies.h"

#include "render/MusicFonts.h"

#include <cstdint>

int FindTieSources(TimedObject*, ScoreView*, TieSourceList* out)
{
    if (out)
        out->count = 0;
    return 0;
}

void FreeTieLinks(TieSourceList* list)
{
    if (list)
        list->count = 0;
}

void DrawContinuationGlyph(ScoreObject* tie, ScoreView* view, int glyph, int x, int y)
{
    if (glyph <= 0 || glyph > 255)
        return;
    const std::uint8_t g[] = {static_cast<std::uint8_t>(glyph)};
    DrawMusicGlyphs(view, tie, g, 1, x, y, 0);
}
