#include "notes/LyricLines.h"

#include "model/ScoreDocument.h"
#include "model/TextBearingObject.h"
#include "model/ViewAccess.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"

#include <cstdlib>

namespace
{
constexpr int kLyricStyleSlot = 4;
// Offsets below this mark a line that is not in use.
constexpr int kUnusedLineOffset = -512;
constexpr int kLineClearance = 128;
} // namespace

void FitLyricLinesToFont(ScoreView* view)
{
    ScoreDocument* document = Views().Document(view);
    FontChoice lyric;
    if (!document || !FillFontChoice(document, kQuickFontTable, kLyricStyleSlot, 0, &lyric))
        return;
    const int height = std::abs(static_cast<int>(lyric.logfont.lfHeight));
    for (std::int16_t& offset : document->settings.lyricOffsets)
    {
        if (offset < kUnusedLineOffset)
            continue;
        if (offset < height)
            offset = static_cast<std::int16_t>(height + kLineClearance);
        return;
    }
}

void SpaceLyricLinesForEntry(ScoreView* view)
{
    ScoreDocument* document = Views().Document(view);
    if (!document)
        return;
    std::int16_t* offsets = document->settings.lyricOffsets;
    for (int line = 0; line < kLyricLines; ++line)
        if (offsets[line] != 0)
            return;
    FitLyricLinesToFont(view);
    const int step = offsets[0];
    if (step <= 0)
        return;
    for (int line = 1; line < kLyricLines; ++line)
        offsets[line] = static_cast<std::int16_t>((line + 1) * step);
}
