/*
 * Measures music glyphs through GDI and keeps one process-wide table for the own music font.
 * BuiltInGlyphMetrics fills it on the first successful call, with MeasureOwnFont running
 * GetGlyphMetrics code by code, and later calls return the same pointer. ForgetBuiltInGlyphMetrics
 * frees the table, so pointers handed out earlier dangle and the next request measures again.
 */
#include "render/GlyphMetrics.h"

#include "model/ScoreDocument.h"
#include "render/Fonts.h"
#include "render/MusicFonts.h"
#include "win/gdi.h"

#include <cstring>
#include <memory>
#include <strings.h>

win::DWORD GetGlyphMetrics(win::HDC dc, unsigned character, GlyphMetricsRecord* out)
{
    if (!dc || !out)
        return win::GDI_ERROR;
    win::TEXTMETRICA text;
    win::GetTextMetrics(dc, &text);
    win::GLYPHMETRICS glyph;
    win::MAT2 identity;
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    const win::DWORD result =
        win::GetGlyphOutline(dc, character, win::GGO_METRICS, &glyph, 0, nullptr, &identity);
    const auto word = [](long value) { return static_cast<std::int16_t>(value); };
    const long height = static_cast<long>(glyph.gmBlackBoxY);
    const long width = static_cast<long>(glyph.gmBlackBoxX);
    std::int16_t* m = out->m;
    m[0] = word(text.tmAscent);
    m[1] = word(text.tmDescent);
    m[2] = word(text.tmAscent - glyph.gmptGlyphOrigin.y);
    m[3] = word(glyph.gmCellIncY - text.tmAscent);
    m[4] = word(glyph.gmptGlyphOrigin.y);
    // Ink below the baseline: height 350 with origin y 300 gives 50; negative when the glyph sits
    // wholly above it.
    m[5] = word(height - glyph.gmptGlyphOrigin.y);
    m[6] = word(glyph.gmCellIncX);
    m[7] = word(height + text.tmAscent);
    m[8] = word(width);
    m[9] = word(height);
    m[10] = word(glyph.gmptGlyphOrigin.x);
    // Room right of the ink up to the advance; negative when the ink overhangs it.
    m[11] = word(glyph.gmCellIncX - glyph.gmptGlyphOrigin.x - width);
    return result;
}

namespace
{

std::unique_ptr<GlyphMetricsEntry[]> gBuiltIn;

bool MeasureOwnFont(GlyphMetricsEntry* table)
{
    win::LOGFONTA logFont;
    logFont.lfHeight = kMusicFontHeight;
    logFont.lfWeight = 400;
    logFont.lfCharSet = win::SYMBOL_CHARSET;
    std::strncpy(logFont.lfFaceName, kOwnMusicFontName, win::LF_FACESIZE - 1);
    const win::HDC dc = win::CreateCompatibleDC(nullptr);
    const win::HFONT font = win::CreateFontIndirect(&logFont);
    if (!dc || !font)
    {
        if (dc)
            win::DeleteDC(dc);
        if (font)
            win::DeleteObject(font);
        return false;
    }
    const win::HGDIOBJ old = win::SelectObject(dc, font);
    // CreateFontIndirect succeeds even for a missing font, as GDI substitutes another, so the face
    // really selected decides.
    char face[33] = {};
    win::GetTextFace(dc, sizeof face, face);
    const bool own = strcasecmp(face, kOwnMusicFontName) == 0;
    // Codes below 32 keep the zeros the table was made with.
    for (int code = 32; own && code < kGlyphCodes; ++code)
    {
        GlyphMetricsEntry& entry = table[code];
        GetGlyphMetrics(dc, static_cast<unsigned>(code), &entry.metrics);
        win::INT width = 0;
        win::GetCharWidth(dc, static_cast<win::UINT>(code), static_cast<win::UINT>(code), &width);
        entry.width = width;
        entry.halfWidth = width >> 1;
    }
    // GDI does not delete a font still selected in a DC, so the old one goes back first.
    win::SelectObject(dc, old);
    win::DeleteObject(font);
    win::DeleteDC(dc);
    return own;
}

} // namespace

const GlyphMetricsEntry* BuiltInGlyphMetrics()
{
    if (!gBuiltIn)
    {
        // Filled aside and moved in only on success, so a failure leaves gBuiltIn null and the
        // next call tries again.
        auto table = std::make_unique<GlyphMetricsEntry[]>(kGlyphCodes);
        if (!MeasureOwnFont(table.get()))
            return nullptr;
        gBuiltIn = std::move(table);
    }
    return gBuiltIn.get();
}

void ForgetBuiltInGlyphMetrics()
{
    gBuiltIn.reset();
}

