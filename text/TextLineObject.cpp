/*
 * Draws, measures, edits and copies one-line texts and symbols, with a separate drawing path for
 * the coda sign. Draw and DrawWithBounds share one route: given a rectangle it unites the extents
 * into it, otherwise it paints. The enclosure and format sit in the upper flag bits, and the
 * drawing code picks words, size and placement from them. Moving a mark that steers the repeats,
 * or deleting a line, clears the document's repeatsAnalysed.
 */
#include "text/TextLineObject.h"

#include "model/Bounds.h"
#include "model/DocumentPool.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/TextMacros.h"
#include "render/DocumentFonts.h"
#include "render/DrawingContext.h"
#include "render/DrawingModesColors.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "render/TextDrawing.h"
#include "render/TextDrawingFonts.h"
#include "render/TextDrawingOperations.h"
#include "model/UserServices.h"
#include "text/FontDialogs.h"
#include "text/InPlaceEdit.h"
#include "view/ScoreView.h"
#include "win/gdi.h"

#include <cmath>
#include <cstring>
#include <strings.h>

std::uint8_t gRehearsalEnclosure = 1;
TextLineObject* gSymbolWorkCopy = nullptr;

namespace
{
constexpr char kJazzFace[] = "JAZZ";
constexpr char kJazzWordsFace[] = "DoveDeri";
// Extra room between the sign and a word after it, added when the words use the jazz words face.
constexpr int kWordsGapWithJazz = 128;
constexpr std::uint8_t kUndoEdit = 1;
constexpr std::uint8_t kUndoTextEdit = 6;
constexpr std::uint16_t kEmptyTextBytes = 8;

// The whole text has to match: "FINE" counts, "al Fine" does not.
bool IsFine(const char* text)
{
    return text && strcasecmp(text, "fine") == 0;
}

void MarkRepeatsStale(ScoreDocument* document)
{
    if (document)
        document->repeatsAnalysed = 0;
}

// The coda sign's words by format.
const char* CodaWords(int format)
{
    // The space at the end of formats 1 and 2 and at the start of format 5 faces the sign. Format
    // 4 has no words, so the sign stands alone.
    switch (format)
    {
    case 1:
        return "al Coda ";
    case 2:
        return "to Coda ";
    case 5:
        return " Coda";
    default:
        return nullptr;
    }
}

struct CodaFont
{
    // Left null when no font is found; DrawCoda then draws nothing.
    win::HFONT font = nullptr;
    int character = kCodaGlyph;
    int dx = 0;
    int dy = 0;
    bool jazz = false;
};

// The sign's font: the object's own (the program's music font) or the
// document's music-font record for the sign, at its height.
CodaFont CodaSignFont(TextLineObject* object, ScoreView* view)
{
    CodaFont result;
    ScoreDocument* document = view->document;
    const DocumentMusicFont* fonts = MusicFontOfDocument(document);
    const int record = fonts ? fonts->glyphs[kCodaGlyph].recordIndex : kOwnMusicFontRecord;
    // fontSlot means nothing by itself: the kWinFont flag decides which table it indexes.
    const int table = (object->flags & TextBearingObject::kWinFont) ? kWinFontTable : kQuickFontTable;
    // An index outside the table is treated like the object's own font, which also keeps the array
    // access below in range. Offsets stay 0 and the character stays 226.
    if (record == kOwnMusicFontRecord || record < 0 || record >= kMusicFontRecords)
    {
        const FontVariant* variant = TextStyleFontAtStaffSize(view, table, object->fontSlot, object->OwnerKind());
        result.font = variant ? variant->font : nullptr;
        return result;
    }
    const MusicFontRecord& music = gMusicFontTable[record];
    win::LOGFONTA font = music.logfont;
    const int base = font.lfHeight ? font.lfHeight : kMusicFontHeight;
    int height = static_cast<int>(std::trunc(music.scale * base));
    result.jazz = strcasecmp(font.lfFaceName, kJazzFace) == 0;
    // A section sign is doubled except in the jazz face, and other signs shrink to five eighths in
    // the jazz face alone. From a height of -80, a plain section gets -160, a jazz section stays
    // at -80 and a jazz sign outside a section gets -50.
    if (object->flags & kCodaSectionBit)
    {
        if (!result.jazz)
            height *= 2;
    }
    else if (result.jazz)
        height = height * 5 / 8;
    font.lfHeight = height;
    result.font = FontHandle(CachedFontRef(FaceIndex(font.lfFaceName), &font), view);
    const CharMapEntry* map = music.workingMap ? music.workingMap : music.baseMap;
    if (map)
    {
        if (map[kCodaGlyph].character)
            result.character = map[kCodaGlyph].character;
        // A size of 0 counts as 100, otherwise the offsets would vanish. An offset of 20 on a
        // staff of 75 percent becomes 15.
        int percent = 100;
        if (const Staff* staff = view->location.staff)
            percent = staff->sizePercent ? staff->sizePercent : 100;
        result.dx = map[kCodaGlyph].dx * percent / 100;
        result.dy = map[kCodaGlyph].dy * percent / 100;
    }
    return result;
}

// The words' font: QuickFont 10, or with the jazz music face a face of its
// own when one is installed.
win::HFONT CodaWordsFont(TextLineObject* object, ScoreView* view, bool jazz, bool* dove)
{
    *dove = false;
    const FontVariant* variant =
        TextStyleFontAtStaffSize(view, kQuickFontTable, kJumpMarkQuickFont, object->OwnerKind());
    if (!variant)
        return nullptr;
    if (!jazz || !IsFaceInstalled(kJazzWordsFace))
        return variant->font;
    win::LOGFONTA font = variant->logfont;
    // strncpy fills the rest with zeros, so nothing of the longer old face name can remain behind
    // the new one.
    std::strncpy(font.lfFaceName, kJazzWordsFace, win::LF_FACESIZE - 1);
    // The height grows without its sign, which is put back afterwards because Windows reads
    // negative and positive heights differently. From -160, a section gets -240 and other formats
    // -180.
    const int height = std::abs(font.lfHeight);
    const int grown = height + ((object->flags & kCodaSectionBit) ? height / 2 : height / 8);
    font.lfHeight = font.lfHeight < 0 ? -grown : grown;
    *dove = true;
    return FontHandle(CachedFontRef(FaceIndex(font.lfFaceName), &font), view);
}

// Measuring and painting use the same positions, so the bounds fit what is drawn. The checks that
// can fail for the sign come before the first change to the device context, so an early return has
// nothing to restore.
void DrawCoda(TextLineObject* object, ScoreView* view, win::RECT* bounds)
{
    if (!view || !view->document || !view->location.staff)
        return;
    if (object->IsHidden() && !gShowHidden)
        return;
    win::POINT point{};
    if (!TextBearingPoint(object, view, &point) || !ScoreView::EnsureViewDC(view))
        return;
    const CodaFont sign = CodaSignFont(object, view);
    if (!sign.font)
        return;
    DrawingContext& dc = view->viewDC;
    const win::HGDIOBJ oldFont = dc.SelectObject(sign.font);
    // Both alignments put y on the baseline, which the sums with ascent and descent below depend
    // on.
    const win::UINT oldAlign =
        dc.SetTextAlign(view->mirrored ? win::TA_RIGHT | win::TA_BASELINE : win::TA_LEFT | win::TA_BASELINE);
    const ColorScheme& colours = CurrentColors();
    const bool greyed = (object->flags & (TextBearingObject::kHidden | TextBearingObject::kGrey)) != 0;
    const win::COLORREF current = win::GetTextColor(dc.attributeDC());
    // A hidden or grey sign takes Colour(2), unless the context already draws in Colour(0), which
    // then stays in force.
    const bool changeColour = greyed && current != colours.Colour(0);
    const win::COLORREF oldColour = changeColour ? dc.SetTextColor(colours.Colour(2)) : current;

    const char character = static_cast<char>(sign.character);
    win::SIZE signSize{};
    dc.GetTextExtent(&character, 1, &signSize);
    win::TEXTMETRICA signMetrics{};
    win::GetTextMetrics(dc.attributeDC(), &signMetrics);
    // The sign is centred on the anchor and then shifted by the font's offset: x 1000, width 60
    // and dx 5 give a left edge of 975.
    const int signX = point.x - signSize.cx / 2 + sign.dx;
    const int signY = point.y + sign.dy;
    if (bounds)
        UnionBoundsCoords(bounds, signX, signY - signMetrics.tmAscent, signX + signSize.cx,
                          signY + signMetrics.tmDescent);
    else
        dc.TextOut(signX, signY, &character, 1);
    // Height of the sign's middle, to which the words are aligned. A baseline at 500 with ascent
    // 80 and descent 20 gives 470.
    const int signMiddle = signY - (signMetrics.tmAscent - signMetrics.tmDescent) / 2;

    if (const char* words = CodaWords(object->Format()))
    {
        bool dove = false;
        if (const win::HFONT wordsFont = CodaWordsFont(object, view, sign.jazz, &dove))
        {
            dc.SelectObject(wordsFont);
            const int length = static_cast<int>(std::strlen(words));
            win::SIZE size{};
            dc.GetTextExtent(words, length, &size);
            win::TEXTMETRICA metrics{};
            win::GetTextMetrics(dc.attributeDC(), &metrics);
            // The word of format 5 follows the sign; the words of the other formats end at its
            // left edge.
            const int x = object->Format() == 5 ? signX + signSize.cx + (dove ? kWordsGapWithJazz : 0)
                                                : signX - size.cx;
            // The same sum turned round, so the middles meet although the fonts differ: for a
            // middle at 470, words with ascent 40 and descent 10 get their baseline at 485.
            const int y = signMiddle + (metrics.tmAscent - metrics.tmDescent) / 2;
            if (bounds)
                UnionBoundsCoords(bounds, x, y - metrics.tmAscent, x + size.cx, y + metrics.tmDescent);
            else
                dc.TextOut(x, y, words, length);
        }
    }
    if (changeColour)
        dc.SetTextColor(oldColour);
    dc.SetTextAlign(oldAlign);
    // oldFont was in place before the sign's font, so this one call undoes both font selections.
    dc.SelectObject(oldFont);
}
} // namespace

TextLineObject* TextLineObject::ConstructEmpty(ScoreDocument* document)
{
    auto* line = document ? static_cast<TextLineObject*>(document->CreateObject(ObjectType::TextLine)) : nullptr;
    if (!line)
        return nullptr;
    line->flags = static_cast<std::uint16_t>(line->flags & ~kWinFont);
    line->fontSlot = 0;
    // The text is a pool block separate from the line. If it cannot be had, the line goes back, so
    // a caller gets a complete line or null.
    char* empty = static_cast<char*>(document->pool->Alloc(kEmptyTextBytes));
    if (!empty)
    {
        document->pool->Free(line);
        return nullptr;
    }
    std::memset(empty, 0, kEmptyTextBytes);
    line->text = empty;
    line->flags |= kOwnsText;
    return line;
}

TextLineObject* TextLineObject::ConstructWithText(ScoreView* view, const char* text)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    auto* line = static_cast<TextLineObject*>(document->CreateObject(ObjectType::TextLine));
    if (!line)
        return nullptr;
    line->fontSlot = 0;
    // A null or empty text is no failure: SetText is skipped and the line is returned as created.
    if (text && *text && line->SetText(document, text) < 0)
    {
        document->pool->Free(line);
        return nullptr;
    }
    return line;
}

bool TextLineObject::IsFormattedCoda() const
{
    // The two glyph tests together accept exactly 226. A sign of format 0 fails the test below and
    // is drawn by the base.
    if ((flags & kOwnsText) || (glyph & 0xFF) != kCodaGlyph || glyph > 0xFF)
        return false;
    const int format = Format();
    return format == 1 || format == 2 || format == 4 || format == 5;
}

bool TextLineObject::SteersRepeats() const
{
    // The Da Capo dialog stores words such as "D.C. al Fine" but leaves the glyph in place, so the
    // glyph still identifies the mark. A coda glyph does not count while the line owns a text.
    if (flags & kOwnsText)
    {
        if (IsFine(text))
            return true;
        // The jump marks keep their words as text.
        return glyph == kDaCapoGlyph || glyph == kDalSegnoGlyph;
    }
    return glyph == kCodaGlyph || glyph == kDalSegnoGlyph || glyph == kDaCapoGlyph;
}

void TextLineObject::Draw(ScoreView* view, int)
{
    DrawWithBounds(view, nullptr);
}

void TextLineObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    if (IsFormattedCoda())
        DrawCoda(this, view, bounds);
    else
        TextBearingObject::DrawWithBounds(view, bounds);
}

int TextLineObject::Read(ScoreView* view, ScoreStream* in)
{
    if (!TextBearingObject::Read(view, in))
        return 0;
    flags = static_cast<std::uint16_t>(flags & ~kMusicFontSubstitution);
    // Kinds this class does not draw: a plain text or glyph instead.
    if (Enclosure() > kLastEnclosure)
        SetEnclosure(0);
    // The four bits can hold 0 to 15, but 3 and 6 to 15 have no layout here; such a sign falls
    // back to format 0.
    const int format = Format();
    if (format == 3 || format > 5)
        SetFormat(0);
    return 1;
}

SelectionGrip* TextLineObject::MakeGrips(ScoreView* view)
{
    SelectionGrip* grip = TextBearingObject::MakeGrips(view);
    if (!grip || !view || !view->document || !(flags & kOwnsText) || !text || !std::strchr(text, '%'))
        return grip;
    // The grip covers the text the macros expand to.
    char expanded[kDisplayTextSize] = {};
    ExpandTextMacros(view, text, expanded, sizeof expanded);
    const win::LOGFONTA* font = FontChoice(view->document);
    win::SIZE raw{};
    win::SIZE shown{};
    // When the font or a width is unknown, the base's grip stays as it is.
    if (!font || !MeasureTextInFont(view, text, *font, &raw) || !MeasureTextInFont(view, expanded, *font, &shown))
        return grip;
    // Half the difference comes off either side, so the centre stays put: widths of 200 raw and
    // 120 expanded move both edges in by 40. A difference below 4, or a text that grows when
    // expanded, leaves the grip alone.
    const int d = (raw.cx - shown.cx) / 2;
    if (d < 2)
        return grip;
    for (win::RECT* rect : {&grip->bounds, &grip->anchorRect, &grip->textRect})
    {
        rect->left += d;
        rect->right -= d;
    }
    return grip;
}

void TextLineObject::BeginDrag(SelectionGrip* grip)
{
    TextBearingObject::BeginDrag(grip);
    // Inside this class FontChoice names the method that MakeGrips calls, so the struct of that
    // name needs the leading colons below.
    ScoreView* view = grip ? grip->View() : nullptr;
    ::FontChoice choice{};
    if (view && view->document && FillChoice(view->document, &choice))
        User().ShowTextToolbarFont(&choice);
}

int TextLineObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    // Read before the base's drop, so the grip is not needed afterwards.
    ScoreView* view = grip ? grip->View() : nullptr;
    const int result = TextBearingObject::DropAt(grip, second);
    if (view && SteersRepeats())
        MarkRepeatsStale(view->document);
    return result;
}

int TextLineObject::DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue a, ObjectValue b)
{
    // The document is fetched first and the flag cleared whatever the line was, so the object need
    // not be read once it has been deleted.
    ScoreDocument* document = view ? view->document : nullptr;
    ScoreObject::DeleteSelected(view, object, a, b);
    MarkRepeatsStale(document);
    return 1;
}

int TextLineObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                              ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    switch (command & 0xFFFF)
    {
    case TextLineCommand::EditText:
    {
        if (!document)
            return 0;
        // Da Capo and Dal Segno marks own their words too, but go to their dialog: typing over the
        // words would leave the format bits out of step with them.
        const bool mark = glyph == kCodaGlyph || glyph == kDalSegnoGlyph || glyph == kDaCapoGlyph;
        if (!(flags & kOwnsText) || mark)
            return EditProperties(reinterpret_cast<ObjectValue>(view), 0);
        std::uint8_t suspended = 0;
        if (document->pool)
        {
            // The former value is kept and put back, so a suspension that was already in force
            // outlasts the edit. The undo step is closed after that.
            suspended = document->pool->undoSuspended;
            document->pool->undoSuspended = 1;
        }
        const int result = EditTextInPlace(this, view);
        if (document->pool)
            document->pool->undoSuspended = suspended;
        ScoreDocument::EndUndoStep(document, view, kUndoEdit, ObjectType::TextLine, kUndoTextEdit);
        return result == 2 ? 0 : 1;
    }
    case TextLineCommand::ToggleVerticalPositioning:
    {
        if (!document)
            return 0;
        win::POINT point{};
        // kFromStaffLine takes part in how an anchor is read. The position is therefore taken out
        // as a point under the old setting and stored again under the new one; flipping the flag
        // between the two calls keeps the line where it is.
        AnchorToPoint(view, &point, &anchor);
        flags ^= kFromStaffLine;
        PointToAnchor(view, &point, &anchor);
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, kUndoEdit, ObjectType::TextLine, kUndoTextEdit);
        return 1;
    }
    default:
        return TextBearingObject::OnCommand(grip, second, command, parameter);
    }
}

ScoreObject* TextLineObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<TextLineObject>(target) : nullptr;
    if (copy && !copy->CopyFrom(target, source, this))
    {
        // The copy was allocated by the target document, so it has to go back to that document's
        // pool.
        target->pool->Free(copy);
        return nullptr;
    }
    return copy;
}
