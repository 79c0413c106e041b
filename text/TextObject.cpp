/*
 * Lays out, draws, copies, saves and loads a block of score text whose characters sit in their own
 * chunk of the document's pool. One line breaker, DrawLines, serves both painting and Reflow:
 * Reflow runs it in measuring mode and stores the width breaks it finds in the text as kSoftBreak,
 * and later drawing follows those markers instead of the box width. Measuring and painting need
 * the block's font selected in the view's context, which SelectedFont does and undoes. Text counts
 * as present when kOwnsText is set and the pointer is non-null. Blocks share two globals, one for
 * justification and one for the widest line.
 */
#include "text/TextObject.h"

#include "model/Bounds.h"
#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileObjects.h"
#include "model/ViewAccess.h"
#include "render/DocumentFonts.h"
#include "render/DrawingContext.h"
#include "render/DrawingModesColors.h"
#include "render/StaffRow.h"
#include "notes/PercussionMaps.h"
#include "model/Staff.h"
#include "render/SelectionGrip.h"
#include "render/TextDrawing.h"
#include "render/TextDrawingFonts.h"
#include "render/TextDrawingOperations.h"
#include "text/StaffLabelObject.h"
#include "view/ScoreView.h"
#include "win/codepage.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Number of the gap, counted from 1, that takes the leftover blanks in JustifyLine. It carries
// over from line to line and from block to block, so the wider gap moves about instead of forming
// a column.
std::uint32_t gJustifyRotation = 0;
// Set to zero by DrawLines once it knows there is text, then raised by each measured line. A call
// with empty text leaves the earlier value in place.
std::int32_t gWidestTextLine = 0;

namespace
{
// Indexed by a block's tracking code and applied by TrackingExtra to half the width of a blank,
// not to the whole of it.
constexpr int kTrackingPercent[] = {-45, -25, 0, 20, 45};
constexpr std::size_t kTextObjectEmptyTextBytes = 8;
constexpr int kCopyrightQuickFont = 17;
constexpr int kLeadingFixed = 1;
// The guitar and bass programs (0-based).
constexpr int kFirstFrettedProgram = 24;
constexpr int kLastFrettedProgram = 39;
constexpr int kTextObjectStaffLineUnits = 128;
constexpr int kMaxBreaks = 4096;

bool IsBlankOrControl(unsigned char c)
{
    // Zero is excluded because it stands for the end of the text, not for a blank to trim.
    return c >= 1 && c <= 32;
}

// Font facts read once per layout or drawing pass. The wide flag picks the measuring and output
// calls, and the code page decides which bytes open a two-byte character.
struct LineFont
{
    win::TEXTMETRICA metrics{};
    int lineHeight = 0;
    bool wide = false;
    win::UINT codePage = 0;
};

// Line height: the font's height, or with the fixed leading the height
// without its internal leading grown by the percentage; a note's figures
// stand closer.
int LineHeight(TextObject* object, ScoreView* view, const win::TEXTMETRICA& tm)
{
    const win::LOGFONTA* font = object->FontChoice(view->document);
    // A LOGFONT height may be negative, so its absolute value is taken; a missing font or a zero
    // height falls back to the metrics of the selected font.
    int h = font && font->lfHeight ? std::abs(static_cast<int>(font->lfHeight)) : tm.tmHeight;
    const int il = tm.tmInternalLeading;
    if (object->IsNoteOwned())
        return h - il;
    // With a height of 100, internal leading of 20 and a percentage of 50, this gives 80 + 40 - 20
    // = 100. The percentage step is integer division and drops the fraction.
    if (object->leadingMode == kLeadingFixed)
        return (h - il) + (object->leadingPercent * (h - il)) / 100 - il;
    return h;
}

// The object's font must already be selected in the view's context, since the metrics come from
// whatever font is current there.
LineFont ReadLineFont(TextObject* object, ScoreView* view)
{
    LineFont f;
    win::GetTextMetrics(view->viewDC.attributeDC(), &f.metrics);
    const int charset = object->Charset(view->document);
    f.wide = IsWideCharset(charset);
    f.codePage = win::CharsetToCodePage(static_cast<win::BYTE>(charset));
    f.lineHeight = LineHeight(object, view, f.metrics);
    return f;
}

int Measure(ScoreView* view, const LineFont& font, const char* text, std::size_t length)
{
    if (length == 0)
        return 0;
    win::SIZE size{};
    if (font.wide)
        view->viewDC.GetTextExtentWide(text, static_cast<int>(length), &size);
    else
        view->viewDC.GetTextExtent(text, static_cast<int>(length), &size);
    return size.cx;
}

bool IsLeadByte(const LineFont& font, unsigned char c)
{
    // The cheap tests come first, so the code page is consulted just for high bytes in a wide
    // character set.
    return font.wide && c >= 0x80 && win::IsDBCSLeadByteEx(font.codePage, c);
}

// A separator ends a word: a byte from 0 to 32 that is not a lead byte.
bool IsSeparator(const LineFont& font, unsigned char c)
{
    return c <= 32 && !IsLeadByte(font, c);
}

// The line stretched by whole blanks; false when it is to be centred.
bool JustifyLine(std::string* line, int lineWidth, int boxWidth, int blank)
{
    // Leading blanks are an indent: they are copied as they stand and don't count as a gap.
    const std::size_t n = line->size();
    std::size_t i = 0;
    while (i < n && (*line)[i] == ' ')
        ++i;
    int gaps = 0;
    // A run of blanks counts once, at its last blank before a visible character, so trailing
    // blanks add no gap.
    for (std::size_t j = i; j < n; ++j)
        if ((*line)[j] == ' ' && j + 1 < n && (*line)[j + 1] != ' ')
            ++gaps;
    if (gaps == 0 || blank <= 0)
        return false;
    const int extra = (boxWidth - lineWidth) / blank;
    if (extra <= 0)
        return false;
    int each = extra / gaps;
    int remainder = extra % gaps;
    // With fewer extra blanks than gaps, the first gaps get one each until they run out: 2 blanks
    // over 5 gaps widen gaps 1 and 2.
    if (each < 1)
    {
        each = 1;
        remainder = 0;
    }
    // The counter wraps to 1 once it passes this line's number of gaps. With 5 blanks over 2 gaps,
    // a value of 1 widens them by 3 and 2, and the next such line by 2 and 3.
    ++gJustifyRotation;
    if (gJustifyRotation > static_cast<std::uint32_t>(gaps))
        gJustifyRotation = 1;
    std::string out(line->begin(), line->begin() + static_cast<std::ptrdiff_t>(i));
    int gap = 0;
    int left = extra;
    while (i < n)
    {
        while (i < n && (*line)[i] != ' ')
            out += (*line)[i++];
        const bool blanks = i < n;
        while (i < n && (*line)[i] == ' ')
            out += (*line)[i++];
        if (blanks && i < n && left > 0)
        {
            ++gap;
            int add = each + (static_cast<std::uint32_t>(gap) == gJustifyRotation ? remainder : 0);
            // The cap keeps the total added at or below the computed extra, so the line cannot
            // outgrow the box through rounding up to one blank per gap.
            add = std::min(add, left);
            out.append(static_cast<std::size_t>(add), ' ');
            left -= add;
        }
    }
    *line = out;
    return true;
}

} // namespace

// Turns a tracking code into extra units per character; a code outside the table gives normal
// spacing. For code 4 and a blank of 20, the result is 45 * 10 / 100 = 4, with the fraction
// dropped.
int TrackingExtra(int code, int blankWidth)
{
    if (code < 0 || code >= static_cast<int>(std::size(kTrackingPercent)))
        return 0;
    return kTrackingPercent[code] * (blankWidth / 2) / 100;
}

void DefaultTextFont(ScoreDocument* document, bool* winFont, int* slot, int* charset)
{
    const FontChoice& choice = document->textFonts[0];
    *winFont = choice.table == kWinFontTable;
    *slot = choice.slot;
    *charset = choice.logfont.lfCharSet;
}

int VisibleRightEdge(ScoreView* view)
{
    return view ? view->visibleArea.right : 0;
}

void FitBoxToVisibleArea(TextObject* object, ScoreView* view, int x)
{
    // This runs before the null test on view, which works because VisibleRightEdge returns 0 for a
    // null view.
    const int edge = VisibleRightEdge(view) - kMinTextBox;
    if (!view || view->visibleArea.right <= view->visibleArea.left || x + object->imageWidth <= edge)
        return;
    const int width = edge - x;
    // If less than the minimum box would remain to the right of x, the box keeps its size and may
    // run past the edge.
    if (width < kMinTextBox)
        return;
    // The height doubles whatever share of the width is lost. With x at 100, a width of 500 and an
    // edge at 400, a box 40 high becomes 300 wide and 80 high.
    object->imageHeight *= 2;
    object->imageWidth = width;
}

// Builds the object in pool memory, sized for the type asked for, and gives it the document's
// default font and an empty text chunk. Returns null if the document, its pool or either
// allocation is missing, so a caller never gets a block without text.
TextObject* TextObject::Construct(ScoreDocument* document, std::uint32_t type)
{
    if (!document || !document->pool)
        return nullptr;
    void* memory = document->pool->Alloc(static_cast<std::ptrdiff_t>(
        type == ObjectType::StaffLabel ? sizeof(StaffLabelObject) : sizeof(TextObject)));
    if (!memory)
        return nullptr;
    TextObject* block = type == ObjectType::StaffLabel
                            ? static_cast<TextObject*>(new (memory) StaffLabelObject(document))
                            : new (memory) TextObject(document, type);
    bool winFont = false;
    int slot = 0;
    int charset = 0;
    DefaultTextFont(document, &winFont, &slot, &charset);
    block->flags = static_cast<std::uint16_t>(winFont ? block->flags | kWinFont : block->flags & ~kWinFont);
    block->fontSlot = static_cast<std::uint8_t>(slot);
    block->charset = static_cast<std::uint8_t>(charset);
    char* empty = static_cast<char*>(document->pool->Alloc(kTextObjectEmptyTextBytes));
    if (!empty)
    {
        // The object itself came from the pool, so it goes back there when its text chunk cannot
        // be had.
        document->pool->Free(block);
        return nullptr;
    }
    std::memset(empty, 0, kTextObjectEmptyTextBytes);
    block->text = empty;
    // Set once the pointer refers to a terminated string, because ShownText and the layout code
    // read the text whenever this flag and the pointer are both set.
    block->flags |= kOwnsText;
    block->justification = TextJustify::Left;
    block->leadingMode = 0;
    block->leadingPercent = kDefaultLeadingPercent;
    block->tracking = kNormalTracking;
    return block;
}

TextObject* TextObject::ConstructFromText(ScoreDocument* document, const char* text)
{
    auto* block = document ? document->NewObject<TextObject>(document, ObjectType::Text) : nullptr;
    if (!block)
        return nullptr;
    // Null or empty text skips SetText and still yields a block. A negative result means failure,
    // and the new block is returned to the pool.
    if (text && *text && block->SetText(document, text) < 0)
    {
        document->pool->Free(block);
        return nullptr;
    }
    // The font is fixed after the text is set, so it replaces whatever font the steps above left.
    // Clearing kWinFont makes the slot number refer to the other font table.
    block->flags = static_cast<std::uint16_t>(block->flags & ~kWinFont);
    block->fontSlot = kCopyrightQuickFont;
    block->charset = 0;
    return block;
}

// True for a text of exactly one digit: "7" qualifies, "12" does not. DrawWithBounds relies on
// this when it measures and draws a single byte.
bool TextObject::IsCircledFigure() const
{
    return Enclosure() == kCircledFigure && !(flags & kWinFont) && fontSlot == kFingeringQuickFont &&
           text && text[0] >= '0' && text[0] <= '9' && text[1] == 0;
}

// Takes over position, size and style but not the characters. Null, the object itself or another
// type returns 0 and changes nothing.
int TextObject::Assign(ScoreObject* other)
{
    if (!other || other == this ||
        (other->typeId != ObjectType::Text && other->typeId != ObjectType::StaffLabel))
        return 0;
    auto* source = static_cast<TextObject*>(other);
    anchor = source->anchor;
    // Bits 0-4 and 8-15 come over; the working bits stay.
    constexpr std::uint16_t kCopied = 0xFF1F;
    flags = static_cast<std::uint16_t>((flags & ~kCopied) | (source->flags & kCopied));
    fontSlot = source->fontSlot;
    charset = source->charset;
    imageWidth = source->imageWidth;
    imageHeight = source->imageHeight;
    glyph = source->glyph;
    language = source->language;
    leadingPercent = source->leadingPercent;
    justification = source->justification;
    leadingMode = source->leadingMode;
    tracking = source->tracking;
    // Copying the pointer would leave two blocks referring to one chunk, so this block ends up
    // without text until it is given its own.
    text = nullptr;
    return 1;
}

int TextObject::CopyFrom(ScoreDocument* target, ScoreDocument* source, TextBearingObject* from)
{
    if (!TextBearingObject::CopyFrom(target, source, from))
        return 0;
    // The source may be another kind of text-bearing object that lacks these four fields, so the
    // cast waits for the type check. The base copy runs first, and its failure stops the whole
    // copy.
    if (from->typeId == ObjectType::Text || from->typeId == ObjectType::StaffLabel)
    {
        auto* block = static_cast<TextObject*>(from);
        leadingPercent = block->leadingPercent;
        justification = block->justification;
        leadingMode = block->leadingMode;
        tracking = block->tracking;
    }
    return 1;
}

ScoreObject* TextObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<TextObject>(target, typeId) : nullptr;
    if (copy && !copy->CopyFrom(target, source, this))
    {
        // A half-made copy goes back to the pool of the target, where it was allocated.
        target->pool->Free(copy);
        return nullptr;
    }
    return copy;
}

win::SIZE* TextObject::Extent(win::SIZE* size, ScoreView*)
{
    if (size)
        *size = win::SIZE{imageWidth, imageHeight};
    return size;
}

void TextObject::ShownText(ScoreView*, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    if ((flags & kOwnsText) && text)
    {
        // strncpy writes no terminator when the text fills the buffer, hence the explicit zero in
        // the last byte. Longer text is cut.
        std::strncpy(out, text, size - 1);
        out[size - 1] = 0;
    }
}

namespace
{
// The text as this view shows it, whole.
std::string ShownCopy(TextObject* object, ScoreView* view)
{
    if (!(object->flags & TextBearingObject::kOwnsText) || !object->text)
        return std::string();
    // The buffer is sized from the stored text, so a version of ShownText that yields longer text
    // has only this much room. Shorter output is trimmed to its terminator afterwards.
    const std::size_t length = std::strlen(object->text);
    std::string copy(length + 1, '\0');
    object->ShownText(view, copy.data(), copy.size());
    copy.resize(std::strlen(copy.c_str()));
    return copy;
}

// Selects the block's font and alignment for as long as it lives, then puts back the previous
// ones. Callers must test ok before measuring or drawing: when it is false nothing was selected
// and the destructor leaves the context alone.
struct SelectedFont
{
    ScoreView* view = nullptr;
    win::HGDIOBJ oldFont = nullptr;
    win::UINT oldAlign = 0;
    bool ok = false;

    SelectedFont(TextObject* object, ScoreView* v) : view(v)
    {
        if (!view || !view->document || !ScoreView::EnsureViewDC(view))
            return;
        const win::HFONT font = FontForStyle(view, object);
        if (!font)
            return;
        oldFont = view->viewDC.SelectObject(font);
        // A mirrored view anchors text at its right end, so the same x marks the opposite side of
        // the block.
        oldAlign = view->viewDC.SetTextAlign(view->mirrored ? win::TA_TOP | win::TA_RIGHT
                                                             : win::TA_TOP | win::TA_LEFT);
        ok = true;
    }
    ~SelectedFont()
    {
        if (!ok)
            return;
        view->viewDC.SetTextAlign(oldAlign);
        view->viewDC.SelectObject(oldFont);
    }
};

// The box the text needs when the stored one is too small.
win::SIZE LayoutSize(TextObject* object, ScoreView* view)
{
    win::SIZE box{object->imageWidth, object->imageHeight};
    const std::string copy = ShownCopy(object, view);
    if (copy.empty())
        return box;
    SelectedFont selected(object, view);
    if (!selected.ok)
        return box;
    const LineFont font = ReadLineFont(object, view);
    // A stored box at least one average character wide and one ascent high is kept, even if the
    // text does not fit in it.
    if (box.cx >= font.metrics.tmAveCharWidth && box.cy >= font.metrics.tmAscent)
        return box;
    int widest = 0;
    int lines = 0;
    const int pageWidth = view->document->pageWidth;
    std::size_t start = 0;
    while (start <= copy.size())
    {
        std::size_t end = copy.find('\r', start);
        if (end == std::string::npos)
            end = copy.size();
        std::string line = copy.substr(start, end - start);
        std::replace(line.begin(), line.end(), kSoftBreak, ' ');
        // Soft breaks count as blanks here, so the width is that of the unwrapped line, held to
        // the page width.
        widest = std::max(widest, std::min(Measure(view, font, line.data(), line.size()), pageWidth));
        ++lines;
        if (end >= copy.size())
            break;
        // A carriage return with a line feed counts as one break. Text ending in a return gets a
        // last empty line: "ab\r" counts as two lines.
        start = end + 1;
        if (start < copy.size() && copy[start] == '\n')
            ++start;
    }
    int width = widest;
    // DrawLines wraps as soon as a line's width reaches that of the box, so a box exactly as wide
    // as its widest line would break it. The added blank gives the room.
    if (copy.find_first_of(std::string(" \1", 2)) != std::string::npos)
        width += Measure(view, font, " ", 1);
    const int height = lines * font.lineHeight;
    // The stored size takes part in the maximum, so this step can enlarge the box but not shrink
    // it.
    box.cx = std::max({box.cx, width, kMinLayoutWidth});
    box.cy = std::max({box.cy, height, kMinLayoutHeight});
    return box;
}
// A note's block hides what lies beneath it; a fretted instrument's block
// clear of its staff is drawn without clearing.
bool ClearsBackground(ScoreView* view, const win::RECT& area)
{
    const Staff* staff = view->location.staff;
    const int program = staff ? VoiceProgram(staff, 0) : 0;
    // A missing staff gives program 0 and returns here, so the staff pointer is non-null below.
    if (program < kFirstFrettedProgram || program > kLastFrettedProgram)
        return true;
    const int bottom = StaffBottomLineY(view->location.system, view->document, view->location.staffIndex);
    // The band reaches up from the bottom line by 128 units per staff line, 640 for five lines.
    // The block clears its background if its top or bottom edge falls inside that band.
    const int top = bottom - StaffLines(staff) * kTextObjectStaffLineUnits;
    const auto within = [&](int y) { return y >= top && y <= bottom; };
    return within(area.top) || within(area.bottom);
}
} // namespace

win::SIZE* TextObject::Layout(win::SIZE* size, ScoreView* view)
{
    const win::SIZE box = LayoutSize(this, view);
    imageWidth = box.cx;
    imageHeight = box.cy;
    if (size)
        *size = box;
    return size;
}

// Splits the text into lines and draws or just measures them. The outer loop makes one line per
// turn; the inner loop adds words until the width, a return, a soft break or the end stops it,
// leaving lineEnd as the end of this line and next as the start of the following one. The font
// must already be selected.
void TextObject::DrawLines(TextLinesResult* result, ScoreView* view, int x, int y, int width,
                           int height, bool measureOnly)
{
    result->breakCount = 0;
    result->size = win::SIZE{width, height};
    DrawingContext& dc = view->viewDC;
    const LineFont font = ReadLineFont(this, view);
    // Measured before tracking is applied, because the tracking amount is derived from the plain
    // blank.
    const int blank = Measure(view, font, " ", 1);
    const int extra = TrackingExtra(tracking, blank);
    dc.SetTextCharacterExtra(extra);
    std::string copy = ShownCopy(this, view);
    if (copy.empty())
    {
        dc.SetTextCharacterExtra(0);
        return;
    }
    // With markers present the width no longer wraps anything. This is noted up front because the
    // loop overwrites the markers in the copy with blanks.
    const bool markers = copy.find(kSoftBreak) != std::string::npos;
    gWidestTextLine = 0;
    const std::size_t n = copy.size();
    // Reads past the end yield 0, so the loops can look one byte ahead without a separate length
    // check.
    const auto at = [&](std::size_t i) { return i < n ? static_cast<unsigned char>(copy[i]) : 0; };
    std::size_t start = 0;
    int pen = y;
    bool ended = false;
    for (;;)
    {
        std::size_t scan = start;
        std::size_t lineEnd = start;
        std::size_t next = start;
        bool firstWord = true;
        bool overflow = false;
        for (;;)
        {
            const std::size_t wordStart = scan;
            // A two-byte character is stepped over as a whole, so its second byte is not tested as
            // a separator.
            while (scan < n && !IsSeparator(font, at(scan)))
                scan += IsLeadByte(font, at(scan)) && at(scan + 1) ? 2 : 1;
            scan = std::min(scan, n);
            if (scan > wordStart)
            {
                // Measured from the start of the line, so blanks and tracking between the words
                // are included.
                const int w = Measure(view, font, copy.data() + start, scan - start);
                if (!markers && w >= width)
                {
                    overflow = true;
                    // A first word that is too wide stays whole on its own line. The blanks and
                    // one line break after it are skipped too, otherwise that break would add an
                    // empty line.
                    if (firstWord)
                    {
                        lineEnd = scan;
                        std::size_t p = scan;
                        while (at(p) == ' ')
                            ++p;
                        if (at(p) == '\r')
                            p += at(p + 1) == '\n' ? 2 : 1;
                        while (at(p) == ' ')
                            ++p;
                        next = p;
                    }
                    else
                    {
                        // The line stops before the word that did not fit, and that word opens the
                        // next line. If "aa bb" is 50 wide in a box of 50, the next line starts at
                        // index 3.
                        lineEnd = wordStart;
                        next = wordStart;
                    }
                    break;
                }
                gWidestTextLine = std::max(gWidestTextLine, w);
                firstWord = false;
            }
            const unsigned char c = at(scan);
            if (c == 0)
            {
                lineEnd = scan;
                next = scan;
                ended = true;
                break;
            }
            if (c == '\r')
            {
                lineEnd = scan;
                next = scan + (at(scan + 1) == '\n' ? 2 : 1);
                break;
            }
            const bool softBreak = c == static_cast<unsigned char>(kSoftBreak);
            // Tabs, other control bytes and soft breaks become blanks in the local copy; the
            // object's own text is untouched.
            copy[scan] = ' ';
            if (softBreak)
            {
                lineEnd = scan;
                next = scan + 1;
                break;
            }
            ++scan;
        }
        if (next <= start)
            next = scan;
        std::size_t end = lineEnd;
        while (end > start && IsBlankOrControl(at(end - 1)))
            --end;
        // Records just the breaks forced by width, at the blank after the trimmed line: index 2
        // for "aa bb". A word followed directly by a return is skipped, as no blank is there to
        // turn into a marker.
        if (overflow && at(end) == ' ' && result->breaks && result->breakCount < result->breakCapacity)
            result->breaks[result->breakCount++] = end;
        if (end > start)
        {
            std::string line = copy.substr(start, end - start);
            std::replace(line.begin(), line.end(), kSoftBreak, ' ');
            const int w = Measure(view, font, line.data(), line.size());
            gWidestTextLine = std::max(gWidestTextLine, w);
            int dx = 0;
            switch (justification)
            {
            case TextJustify::Centre:
                dx = (!markers && w > width) ? -((w - width) / 2) : (width - w) / 2;
                break;
            case TextJustify::Right:
                dx = width - w;
                break;
            case TextJustify::Full:
                // Applies to a paragraph's last line as well. A line without gaps, or with less
                // than one blank to spare, is centred instead: 60 wide in a box of 100, it moves
                // right by 20.
                if (!JustifyLine(&line, w, width, blank))
                    dx = (!markers && w > width) ? -((w - width) / 2) : (width - w) / 2;
                break;
            default:
                break;
            }
            if (!measureOnly)
            {
                const int px = static_cast<std::int16_t>(x + dx);
                const int py = static_cast<std::int16_t>(pen);
                if (font.wide)
                    dc.TextOutWide(px, py, line.data(), static_cast<int>(line.size()));
                else
                    dc.TextOut(px, py, line.data(), static_cast<int>(line.size()));
            }
            dc.SetTextCharacterExtra(extra);
        }
        pen += font.lineHeight;
        // A line is drawn if its top lies inside the box, so the last may reach below it. With a
        // height of 100 and lines of 40, tops at 0, 40 and 80 give three lines. The test on next
        // ends the loop when no progress was made.
        if (!(next > start) || ended || static_cast<std::int16_t>(pen) >= y + height)
            break;
        start = next;
    }
    dc.SetTextCharacterExtra(0);
    // The width is a little more than the widest line because a line as wide as its box would wrap
    // when laid out again.
    result->size = win::SIZE{gWidestTextLine + blank - 1, pen - y + font.metrics.tmDescent};
}

// Swaps markers for blanks in place, so the length stays the same. Call it before Reflow when the
// width has changed: while markers remain, DrawLines ignores the width and reports no new breaks.
void TextObject::ClearSoftBreaks()
{
    if (!(flags & kOwnsText) || !text)
        return;
    for (char* c = text; *c; ++c)
        if (*c == kSoftBreak)
            *c = ' ';
}

void TextObject::Reflow(ScoreView* view)
{
    if (!view || !view->document)
        return;
    // Must come first, so that a block with no usable box yet gets one for DrawLines to wrap
    // against.
    Layout(nullptr, view);
    SelectedFont selected(this, view);
    if (!selected.ok)
        return;
    std::size_t breaks[kMaxBreaks];
    TextLinesResult result;
    const bool label = typeId == ObjectType::StaffLabel;
    if (!label)
    {
        result.breaks = breaks;
        result.breakCapacity = kMaxBreaks;
    }
    DrawLines(&result, view, 0, 0, imageWidth, imageHeight, true);
    // A label's markers would land in its full name: a label keeps none.
    if (!label && (flags & kOwnsText) && text)
    {
        const std::size_t length = std::strlen(text);
        // Break positions refer to the shown text, which may differ from the stored one, so each
        // is checked for range and for a blank before it is overwritten.
        for (std::size_t i = 0; i < result.breakCount; ++i)
            if (breaks[i] < length && text[breaks[i]] == ' ')
                text[breaks[i]] = kSoftBreak;
    }
    // The width stays (justified lines keep their place); only a word wider
    // than the box widens it.
    imageWidth = std::max<int>({imageWidth, result.size.cx, 1});
    // Unlike the width, the height is replaced by the measured one and can shrink.
    imageHeight = std::max<int>(result.size.cy, 1);
}

bool TextObject::BoxCorner(ScoreView* view, win::POINT* point)
{
    return TextBearingPoint(this, view, point);
}

void TextObject::Draw(ScoreView* view, int)
{
    DrawWithBounds(view, nullptr);
}

// With a rectangle given, the block's extent is added to it and the text is not painted; with
// null, the block is painted. Hidden blocks are skipped in both cases unless gShowHidden is set.
void TextObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    if (!view || !view->document)
        return;
    if (IsHidden() && !gShowHidden)
        return;
    win::POINT corner{};
    if (!BoxCorner(view, &corner))
        return;
    // Painting changes nothing: a box too small is laid out for this drawing only.
    win::SIZE box{imageWidth, imageHeight};
    if (box.cx < kMinTextBox || box.cy < kMinTextBox)
        box = LayoutSize(this, view);
    SelectedFont selected(this, view);
    if (!selected.ok)
        return;
    DrawingContext& dc = view->viewDC;
    const ColorScheme& colours = CurrentColors();
    const win::COLORREF current = win::GetTextColor(dc.attributeDC());
    // Grey replaces the current colour unless that is already Colour(0). The old colour is put
    // back at the end under the same condition.
    const bool grey = (flags & (kHidden | kGrey)) && current != colours.Colour(0);
    const win::COLORREF oldColour = grey ? dc.SetTextColor(colours.Colour(2)) : current;
    const win::RECT area{corner.x, corner.y, corner.x + box.cx, corner.y + box.cy};

    if (IsNoteOwned() && IsCircledFigure())
    {
        win::TEXTMETRICA tm{};
        win::GetTextMetrics(dc.attributeDC(), &tm);
        // The figure is placed by its baseline, so the ascent is added to the corner: 100 plus an
        // ascent of 30 puts it at 130. SelectedFont restores the alignment on return.
        dc.SetTextAlign(view->mirrored ? win::TA_BASELINE | win::TA_RIGHT
                                       : win::TA_BASELINE | win::TA_LEFT);
        win::POINT at{corner.x, corner.y + tm.tmAscent};
        win::SIZE digit{};
        dc.GetTextExtent(text, 1, &digit);
        if (bounds)
            UnionBoundsCoords(bounds, at.x, at.y - tm.tmAscent, at.x + digit.cx, at.y + tm.tmDescent);
        else
            dc.TextOut(at.x, at.y, text, 1);
        // Moves to the middle of the digit, less a quarter of the internal leading, before the
        // ellipse is drawn. A digit 20 wide with a leading of 8 moves the point by 10 - 2 = 8.
        at.x += digit.cx / 2 - tm.tmInternalLeading / 4;
        DrawTextEnclosure(view, &at, text, 1, &digit, &tm, kEnclosureEllipse, this, bounds, 0);
    }
    else if (bounds)
    {
        UnionBoundsCoords(bounds, area.left, area.top, area.right, area.bottom);
    }
    else
    {
        // The fill has to come before the text, or it would cover it.
        if (IsNoteOwned() && ClearsBackground(view, area))
            dc.FillRect(&area, colours.Brush(ColorScheme::kFirstBrush));
        TextLinesResult result;
        DrawLines(&result, view, corner.x, corner.y, box.cx, box.cy);
    }
    if (grey)
        dc.SetTextColor(oldColour);
}

// Writes the fixed fields, a two-byte length and then the characters without a terminator. It
// needs gRecordDocument to be set and returns 0 if not, or if a write falls short. A block without
// text is stored with length 0.
int TextObject::Write(ScoreStream* out)
{
    ScoreDocument* document = gRecordDocument;
    if (!document)
        return 0;
    const std::size_t length =
        (flags & kOwnsText) && text ? ::strnlen(text, kMaxTextBlockLength) : 0;
    std::uint8_t record[kRecordFields + 2];
    if (!PutTextBlockFields(record, document, *this, length, true))
        return 0;
    // Low byte first: a length of 300 is stored as 0x2C, 0x01.
    record[kRecordFields] = static_cast<std::uint8_t>(length);
    record[kRecordFields + 1] = static_cast<std::uint8_t>(length >> 8);
    if (out->WriteBytes(record, sizeof record) != sizeof record ||
        (length && out->WriteBytes(text, length) != length))
        return 0;
    return 1;
}

namespace
{
// A version-15 record whose 26th byte is really the length's first: the
// length word read after 26 bytes is out of range.
bool ShortVersion15Record(ScoreStream* in)
{
    auto* reader = dynamic_cast<ScoreFileReader*>(in);
    if (!reader)
        return false;
    // Looks ahead on a copy of the reader, because Read must still take the record from its start.
    ScoreFileReader ahead = *reader;
    std::uint8_t probe[TextObject::kRecordFields + 2];
    // Too few bytes for the longer form means the record can only be the short one.
    if (!ahead.Bytes(probe, sizeof probe))
        return true;
    const int length = probe[TextObject::kRecordFields] | probe[TextObject::kRecordFields + 1] << 8;
    return length > TextObject::kProbeLengthLimit;
}
} // namespace

// Mirrors Write, but first settles how many field bytes the file version has, since a wrong size
// would shift the length word and all that follows it. Returns 0 on a short read, a rejected
// length or a failed allocation.
int TextObject::Read(ScoreView* view, ScoreStream* in)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    if (!document || !in)
        return 0;
    const int version = gReadingFileVersion;
    const bool compatibility = gVersion15Variant != 0;
    std::size_t size = kRecordFields;
    if (version < 15 || (version == 15 && compatibility))
        size = kOldRecordFields;
    else if (version == 15 && ShortVersion15Record(in))
        size = kOldRecordFields;
    // Zero-filled, so the field bytes that an old, shorter record lacks read as 0.
    std::uint8_t record[kRecordFields] = {};
    if (in->ReadBytes(record, size) != size)
        return 0;
    // The block is marked as having no text before anything else can fail, and gets the flag back
    // once its new chunk is complete.
    text = nullptr;
    flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
    if (!GetTextBlockFields(record, document, this, version, true))
        return 0;
    std::uint16_t length = 0;
    if (!ReadU16(in, &length))
        return 0;
    if (compatibility && length > kProbeLengthLimit)
        return 0;
    // One byte more than the stored length, for the terminator that the file does not hold.
    auto* chunk = static_cast<char*>(document->pool->Alloc(static_cast<std::ptrdiff_t>(length) + 1));
    if (!chunk)
        return 0;
    if (in->ReadBytes(chunk, length) != length)
    {
        document->pool->Free(chunk);
        return 0;
    }
    chunk[length] = 0;
    text = chunk;
    flags |= kOwnsText;
    return 1;
}
