/*
 * Draws the bracket and the brace that stand left of a system, as glyphs of the music font. The
 * column and the hooks share BracketSpanOf, so their ends meet at the same heights. BraceShapeOf
 * works out the brace's geometry without touching the device; DrawBrace then builds a font of that
 * size, draws the two halves and puts the device state back. Here y grows downward, so a smaller
 * value is higher on the page.
 */
#include "render/Brackets.h"

#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "render/BarlineDrawing.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/StaffRow.h"
#include "render/ViewFontContext.h"
#include "render/ViewDrawingState.h"

#include <algorithm>

namespace
{

constexpr int kRowStaffHeight = 512;
constexpr int kHookShift = 64;
constexpr int kFiveLines = 5;
constexpr std::uint16_t kBracketBits = 0x70;
constexpr int kBraceWeight = 400;
constexpr int kBraceWidth = 405;
constexpr int kWideBraceWidth = 460;
constexpr int kSingleBraceWidth = 320;
constexpr int kWideBraceHalfSpan = 1536;
constexpr int kWideBraceShift = 32;
constexpr int kSingleBraceShift = 16;

Staff* StaffOf(ScoreDocument* document, int staff)
{
    // Staff numbers run from 1 to staffCount; anything outside gives null.
    return document && staff >= 1 && staff <= document->staffCount ? document->StaffAt(staff)
                                                                   : nullptr;
}

int BracketsStaffY(const ScoreSystem* system, int staff)
{
    // Without an offset table each staff falls on the system's own y.
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

int BracketsMetric(ScoreDocument* document, int metric)
{
    return document->settings.fixedMetrics[metric];
}

struct BracketSpan
{
    int top;
    int bottom;
};

// Hooks stand on the outer lines; a lone staff of four or two lines moves
// them to look centred, and staves of more than five lines use their insets.
BracketSpan BracketSpanOf(ScoreSystem* system, ScoreDocument* document, int topStaff,
                          int bottomStaff)
{
    // Both staves are dereferenced untested, so callers must have passed Usable first.
    const Staff* upper = StaffOf(document, topStaff);
    const Staff* lower = StaffOf(document, bottomStaff);
    BracketSpan span{BracketsStaffY(system, topStaff) -
                         ScaleToStaff(upper->sizePercent, kRowStaffHeight),
                     BracketsStaffY(system, bottomStaff)};
    if (topStaff == bottomStaff)
    {
        const int lines = upper->LineCount();
        // Both ends move together, keeping the height: four lines shift the span up by 64, two
        // lines shift it down by 64.
        const int shift = lines == 4 ? -kHookShift : lines == 2 ? kHookShift : 0;
        span.top += shift;
        span.bottom += shift;
    }
    int topInset = 0;
    int bottomInset = 0;
    StaffLineInsets(document, topStaff, bottomStaff, &topInset, &bottomInset);
    if (upper->LineCount() > kFiveLines)
        span.top += topInset;
    if (lower->LineCount() > kFiveLines)
        span.bottom += bottomInset;
    return span;
}

void DrawGlyphAt(ViewDrawingState* view, int glyph, int x, int y)
{
    const std::uint8_t code = static_cast<std::uint8_t>(glyph);
    DrawMusicGlyphs(view, nullptr, &code, 1, x, y, 0);
}

bool Usable(ScoreSystem* system, ViewDrawingState* view, int topStaff, int bottomStaff)
{
    ScoreDocument* document = view ? view->document : nullptr;
    // The pointer and staff tests come first, so a device context is asked for only when there is
    // something to draw.
    return system && document && StaffOf(document, topStaff) && StaffOf(document, bottomStaff) &&
           topStaff <= bottomStaff && ViewDrawingState::EnsureViewDC(view);
}

} // namespace

void DrawBracketColumn(ScoreSystem* system, ViewDrawingState* view, int staff, int topStaff,
                       int bottomStaff)
{
    if (!Usable(system, view, topStaff, bottomStaff))
        return;
    ScoreDocument* document = view->document;
    const Staff* owner = StaffOf(document, staff);
    // The lower bound of 1 keeps the loop below moving; a step of 0 would never reach the top.
    const int step = std::max(ScaleToStaff(owner ? owner->sizePercent : 0, kRowStaffHeight), 1);
    const int x = system->x - BracketsMetric(document, DocumentSettings::Bracket);
    const BracketSpan span = BracketSpanOf(system, document, topStaff, bottomStaff);
    // Each segment rises one staff height from its baseline.
    int y = span.bottom;
    for (; y - step > span.top; y -= step)
        DrawGlyphAt(view, kBracketColumnGlyph, x, y);
    // The last segment hangs from the top instead of following the spacing, so it overlaps its
    // neighbour rather than overshooting. With bottom 2000, top 800 and step 512 the baselines are
    // 2000, 1488 and then 1312.
    DrawGlyphAt(view, kBracketColumnGlyph, x, span.top + step);
}

void DrawBracketEnd(ScoreSystem* system, ViewDrawingState* view, int topStaff, int bottomStaff,
                    int atBottom)
{
    if (!Usable(system, view, topStaff, bottomStaff))
        return;
    ScoreDocument* document = view->document;
    const int x = system->x - BracketsMetric(document, DocumentSettings::Bracket);
    const BracketSpan span = BracketSpanOf(system, document, topStaff, bottomStaff);
    if (atBottom)
        DrawGlyphAt(view, kBracketBottomGlyph, x, span.bottom);
    else
        DrawGlyphAt(view, kBracketTopGlyph, x, span.top);
}

BraceShape BraceShapeOf(ScoreSystem* system, ViewDrawingState* view, int topStaff, int bottomStaff)
{
    BraceShape shape{};
    ScoreDocument* document = view ? view->document : nullptr;
    // Unknown staves or a null system give an all-zero shape.
    if (!system || !StaffOf(document, topStaff) || !StaffOf(document, bottomStaff))
        return shape;
    shape.top = StaffTopLineY(system, document, topStaff);
    shape.bottom = StaffBottomLineY(system, document, bottomStaff);
    const int h = (shape.bottom - shape.top) / 2;
    shape.middleY = shape.top + h;
    // The font height is a little over three times the padded half span: h = 448 gives 16 + 1536 =
    // 1552.
    shape.height = ((h + 64) >> 5) + 3 * (h + 64);
    shape.width = kBraceWidth;
    shape.x = system->x - BracketsMetric(document, DocumentSettings::Brace);
    const bool bracketed = (StaffOf(document, topStaff)->settingsB & kBracketBits) ||
                           (StaffOf(document, bottomStaff)->settingsB & kBracketBits);
    // A bracket on either end staff pushes the brace further left by the bracket's distance, so
    // the two stand side by side.
    if (bracketed)
        shape.x -= BracketsMetric(document, DocumentSettings::Bracket);
    if (h > kWideBraceHalfSpan)
    {
        shape.width = kWideBraceWidth;
        shape.x -= kWideBraceShift;
    }
    // This comes after the wide case on purpose of order: the single-staff width replaces any
    // earlier one, while the x shifts add up.
    if (topStaff == bottomStaff)
    {
        shape.width = kSingleBraceWidth;
        shape.x += kSingleBraceShift;
    }
    return shape;
}

void DrawBrace(ScoreSystem* system, ViewDrawingState* view, int topStaff, int bottomStaff)
{
    if (!Usable(system, view, topStaff, bottomStaff))
        return;
    const BraceShape shape = BraceShapeOf(system, view, topStaff, bottomStaff);
    // A brace wholly above or below the update area is dropped before a font is created for it.
    if (shape.bottom < view->updateRect.top || shape.top > view->updateRect.bottom)
        return;
    win::LOGFONTA logFont = gMusicLogFont;
    logFont.lfWeight = kBraceWeight;
    // The brace halves are designed on the em: the height is asked as an
    // em height, or the face's tall cell would shrink them.
    logFont.lfHeight = -shape.height;
    logFont.lfWidth = shape.width;
    const win::HFONT font = win::CreateFontIndirectA(&logFont);
    if (!font)
        return;
    DrawingContext& dc = view->viewDC;
    const win::HGDIOBJ oldFont = SelectViewFont(view, font);
    // A mirrored view anchors the glyph at its right edge instead of its left.
    const win::UINT oldAlign =
        dc.SetTextAlign(view->mirrored ? win::TA_BASELINE | win::TA_RIGHT : win::TA_BASELINE);
    const char upper = static_cast<char>(kBraceUpperGlyph);
    const char lower = static_cast<char>(kBraceLowerGlyph);
    // Both halves are drawn at the same point on the middle line, one glyph for the part above it
    // and one for the part below.
    dc.TextOut(shape.x, shape.middleY, &upper, 1);
    dc.TextOut(shape.x, shape.middleY, &lower, 1);
    dc.SetTextAlign(MirroredTextAlign(view, oldAlign));
    // The old font must be selected back before the deletion, because GDI objects may not be
    // deleted while selected into a device context.
    SelectViewFont(view, oldFont);
    win::DeleteObject(font);
}
