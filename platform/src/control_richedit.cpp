// The "RICHEDIT" control: the document of richedit_doc.h laid out in lines
// through gdi, with caret, selection, keyboard and mouse editing, the
// clipboard, streams and printing into any device context.
#include "control_internal.h"
#include "richedit_doc.h"

#include "win/clipboard.h"
#include "win/input.h"
#include "win/richedit.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace win
{
namespace
{

namespace rich = detail::rich;
using rich::Cell;
using rich::CharFormat;
using rich::Doc;
using rich::ParaFormat;

// In force until a limit is set, and again when EM_LIMITTEXT or EM_EXLIMITTEXT passes zero or
// less.
constexpr size_t kDefaultLimit = 32767;
// Free pixels to the left and right of the text; TextArea takes half as much at the top.
constexpr int kMargin = 2;
// A quarter of an inch at 1440 twips to the inch, so 24 pixels at 96 dpi. GetParaFormat reports
// the same value as the start indent of a bulleted paragraph.
constexpr LONG kBulletIndentTwips = 360;
constexpr size_t kStreamChunk = 4096;

// One laid-out line, with indexes into doc.cells where start <= end <= next. For "ab cd" broken
// after "ab", the first line has start 0, end 2 and next 3: the space at 2 is neither drawn nor
// given to the second line. y counts from the top of the document, before scrolling. A box holds
// for the document and width it was made from.
struct LineBox
{
    size_t start = 0; // first character
    size_t end = 0;   // after the last shown character (the mark excluded)
    size_t next = 0;  // the next line's first character
    int y = 0;
    int height = 0;
    int ascent = 0;
    int x = 0; // left edge of the text
    // Index of the paragraph in doc.paras; readers cap it at the last entry.
    size_t para = 0;
    bool firstOfPara = false;
};

// Size of one cell in pixels. A picture stands on the baseline, so its height counts as ascent and
// its descent is 0.
struct Glyph
{
    int width = 0;
    int ascent = 0;
    int descent = 0;
};

// Fonts and measures for one device context at one resolution.
class Measurer
{
  public:
    Measurer(HDC hdc) : hdc_(hdc)
    {
        dpiX_ = std::max(1, GetDeviceCaps(hdc, LOGPIXELSX));
        dpiY_ = std::max(1, GetDeviceCaps(hdc, LOGPIXELSY));
    }
    ~Measurer()
    {
        // The fonts belong to this object, so a handle returned by Font must not be used after the
        // Measurer is gone.
        for (auto& f : fonts_)
            DeleteObject(f.second);
    }
    // A copy would delete the same fonts a second time.
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    HDC dc() const { return hdc_; }
    int dpiX() const { return dpiX_; }
    int dpiY() const { return dpiY_; }
    // 720 twips at 96 dpi are 48 pixels. The product is formed in long long, because a large
    // coordinate times the resolution can pass the int range.
    int TwipsToX(LONG t) const { return static_cast<int>(static_cast<long long>(t) * dpiX_ / 1440); }
    int TwipsToY(LONG t) const { return static_cast<int>(static_cast<long long>(t) * dpiY_ / 1440); }

    // Creates a font the first time a format is seen and returns the same handle afterwards. That
    // is what lets metrics_ and widths_ use the handle as their key.
    HFONT Font(const CharFormat& f)
    {
        for (auto& entry : fonts_)
            if (entry.first == f)
                return entry.second;
        LOGFONTA lf{};
        // A negative lfHeight asks for the character height without internal leading. Adding 720
        // rounds to the nearest pixel: 220 twips at 96 dpi give (21120 + 720) / 1440 = 15, where
        // plain division would give 14.
        lf.lfHeight = -std::max(1, static_cast<int>((static_cast<long long>(f.twips) * dpiY_ + 720) / 1440));
        lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
        lf.lfUnderline = (f.effects & CFE_UNDERLINE) ? 1 : 0;
        lf.lfStrikeOut = (f.effects & CFE_STRIKEOUT) ? 1 : 0;
        lf.lfCharSet = f.charset;
        // lf was zeroed, so copying at most LF_FACESIZE - 1 bytes leaves a terminator in place.
        std::strncpy(lf.lfFaceName, f.face.c_str(), LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectA(&lf);
        fonts_.emplace_back(f, font);
        return font;
    }

    // Layout, caret placing, mouse hits and drawing add up the widths from here, which keeps them
    // in step. For a text cell its font stays selected in the DC afterwards.
    Glyph Measure(const Cell& c)
    {
        if (c.ch == rich::kPictureChar && c.picture)
            return Glyph{std::max(1, TwipsToX(c.picture->goalWidth)),
                         std::max(1, TwipsToY(c.picture->goalHeight)), 0};
        HFONT font = Font(c.format);
        SelectObject(hdc_, font);
        TEXTMETRICW tm{};
        auto metric = metrics_.find(font);
        if (metric == metrics_.end())
        {
            GetTextMetricsW(hdc_, &tm);
            metric = metrics_.emplace(font, tm).first;
        }
        tm = metric->second;
        Glyph g{0, static_cast<int>(tm.tmAscent), static_cast<int>(tm.tmDescent)};
        // A paragraph mark has no width but keeps the height of its font, which LayOut needs for
        // an empty line.
        if (c.ch == U'\r')
            return g;
        // A tab is measured as a space and widened further down, so the two share one cache entry.
        const auto key = std::make_pair(font, c.ch == U'\t' ? U' ' : c.ch);
        auto it = widths_.find(key);
        if (it == widths_.end())
        {
            // A character beyond U+FFFF becomes two UTF-16 units, which have to be measured
            // together.
            const std::u16string units = rich::ToUtf16(std::u32string(1, key.second));
            SIZE size{};
            GetTextExtentPoint32W(hdc_, reinterpret_cast<LPCWSTR>(units.data()),
                                  static_cast<int>(units.size()), &size);
            it = widths_.emplace(key, static_cast<int>(size.cx)).first;
        }
        g.width = it->second;
        if (c.ch == U'\t')
            g.width = std::max(g.width, TwipsToX(720)); // a tab takes half an inch
        return g;
    }

  private:
    HDC hdc_;
    int dpiX_ = 96;
    int dpiY_ = 96;
    std::vector<std::pair<CharFormat, HFONT>> fonts_;
    std::map<HFONT, TEXTMETRICW> metrics_;
    std::map<std::pair<HFONT, char32_t>, int> widths_;
};

// Lines of the document wrapped to width pixels, from y 0.
std::vector<LineBox> LayOut(const Doc& doc, Measurer& m, int width)
{
    // Breaks lines greedily: the outer loop takes one paragraph per turn, the inner one a line.
    // The result holds at least one line, even for an empty document. doc.paras must not be empty,
    // since its last entry serves as the fallback.
    std::vector<LineBox> lines;
    const int bulletIndent = m.TwipsToX(kBulletIndentTwips);
    int y = 0;
    size_t para = 0;
    size_t i = 0;
    while (true)
    {
        const ParaFormat& pf = doc.paras[std::min(para, doc.paras.size() - 1)];
        const int indent = pf.numbering == PFN_BULLET ? bulletIndent : 0;
        const int room = std::max(1, width - indent);
        bool first = true;
        // One paragraph.
        while (true)
        {
            LineBox line;
            line.start = i;
            line.para = para;
            line.firstOfPara = first;
            int x = 0, ascent = 0, descent = 0;
            // SIZE_MAX means that no space has been seen on this line yet.
            size_t lastSpace = SIZE_MAX;
            size_t j = i;
            for (; j < doc.size() && doc.cells[j].ch != U'\r'; ++j)
            {
                const Glyph g = m.Measure(doc.cells[j]);
                // The test j > i lets a character wider than the room stand on a line by itself.
                // Without it the line would stay empty and i would not advance.
                if (x + g.width > room && j > i)
                    break;
                x += g.width;
                if (doc.cells[j].ch == U' ')
                    lastSpace = j;
            }
            size_t end = j;
            size_t next = j;
            if (j < doc.size() && doc.cells[j].ch != U'\r')
            {
                // Wrapped: at the last space when there is one.
                if (lastSpace != SIZE_MAX && lastSpace >= i)
                {
                    // The line ends before the space and the next one starts behind it. When there
                    // was no space, the line is cut right before the character that did not fit.
                    end = lastSpace;
                    next = lastSpace + 1;
                }
            }
            else if (j < doc.size())
                next = j + 1; // past the mark
            // Metrics of what is shown (the mark's font gives an empty line its height).
            int shownWidth = 0;
            // Measured again, because the first pass also counted the characters behind the last
            // space, which now belong to the next line. They must affect neither this line's
            // height nor its alignment.
            for (size_t k = i; k < end; ++k)
            {
                const Glyph g = m.Measure(doc.cells[k]);
                shownWidth += g.width;
                ascent = std::max(ascent, g.ascent);
                descent = std::max(descent, g.descent);
            }
            // A line that shows nothing still needs a height for the caret. It comes from the
            // mark, else from the character before, else from a default format.
            if (end == i)
            {
                const Glyph g = j < doc.size() ? m.Measure(doc.cells[j])
                                : i > 0       ? m.Measure(Cell{U'\r', doc.cells[i - 1].format, {}})
                                              : m.Measure(Cell{U'\r', CharFormat{}, {}});
                ascent = g.ascent;
                descent = g.descent;
            }
            line.end = end;
            line.next = next;
            line.y = y;
            line.ascent = ascent;
            line.height = std::max(1, ascent + descent);
            // With room 200 and text 120 wide, 80 are spare: centred text starts at 40 and
            // right-aligned text at 80, plus the indent in both cases.
            const int spare = std::max(0, room - shownWidth);
            line.x = indent + (pf.alignment == PFA_CENTER  ? spare / 2
                               : pf.alignment == PFA_RIGHT ? spare
                                                           : 0);
            y += line.height;
            lines.push_back(line);
            first = false;
            // The scan stopped at a mark or at the end of the text, so the paragraph is done.
            // Otherwise the next turn continues it from next.
            const bool paraEnds = j >= doc.size() || doc.cells[j].ch == U'\r';
            i = next;
            if (paraEnds && (end == j))
                break;
            if (i >= doc.size() && j >= doc.size())
                break;
        }
        if (i >= doc.size())
        {
            // A final mark starts one more, empty, paragraph.
            if (!doc.cells.empty() && doc.cells.back().ch == U'\r' && lines.back().next == doc.size() &&
                lines.back().end != doc.size())
            {
                ++para;
                // The caret can stand behind a final mark, so that place gets a line of its own
                // with start, end and next at doc.size().
                LineBox last;
                last.start = last.end = last.next = doc.size();
                last.para = para;
                last.firstOfPara = true;
                const Glyph g = m.Measure(Cell{U'\r', doc.cells.back().format, {}});
                last.y = y;
                last.ascent = g.ascent;
                last.height = std::max(1, g.ascent + g.descent);
                const ParaFormat& lpf = doc.paras[std::min(para, doc.paras.size() - 1)];
                last.x = lpf.numbering == PFN_BULLET ? bulletIndent : 0;
                if (lpf.alignment == PFA_CENTER)
                    last.x += std::max(0, width - last.x) / 2;
                else if (lpf.alignment == PFA_RIGHT)
                    last.x = width;
                lines.push_back(last);
            }
            break;
        }
        ++para;
    }
    return lines;
}

// Finds the last line that starts at or before index. An index on a boundary belongs to the lower
// line, and the end of the text to the last one. An empty list gives 0 too, so test the list
// before using the result as an index.
size_t LineOfIndex(const std::vector<LineBox>& lines, size_t index)
{
    for (size_t l = lines.size(); l-- > 0;)
        if (lines[l].start <= index)
            return l;
    return 0;
}

// x of a character within its line, from the line's text edge.
int XInLine(const Doc& doc, Measurer& m, const LineBox& line, size_t index)
{
    int x = 0;
    // Stops at line.end, so an index on the mark or on a dropped space gives the right edge of the
    // text.
    for (size_t k = line.start; k < std::min(index, line.end); ++k)
        x += m.Measure(doc.cells[k]).width;
    return x;
}

// Draws one line, run by run. left and top say where the document's origin falls in the DC, so the
// caller has already taken the scroll or page offset off top. The selection is s0 up to but not
// including s1, in document indexes.
void DrawLine(const Doc& doc, Measurer& m, const LineBox& line, int left, int top, size_t s0,
              size_t s1, bool showSelection, COLORREF highlight, COLORREF highlightText)
{
    HDC hdc = m.dc();
    const int baseline = top + line.y + line.ascent;
    if (line.firstOfPara && doc.paras[std::min(line.para, doc.paras.size() - 1)].numbering == PFN_BULLET)
    {
        // The bullet takes the font of the paragraph's first character, which is the mark if the
        // paragraph is empty, and stands in the indent to the left of line.x.
        const CharFormat f = line.start < doc.size() ? doc.cells[line.start].format : CharFormat{};
        SelectObject(hdc, m.Font(f));
        TEXTMETRICW tm{};
        GetTextMetricsW(hdc, &tm);
        SetTextColor(hdc, RGB(0, 0, 0));
        const WCHAR bullet = 0x2022;
        TextOutW(hdc, left, baseline - static_cast<int>(tm.tmAscent), &bullet, 1);
    }
    int x = left + line.x;
    size_t k = line.start;
    while (k < line.end)
    {
        const Cell& c = doc.cells[k];
        if (c.ch == rich::kPictureChar && c.picture)
        {
            const Glyph g = m.Measure(c);
            std::vector<std::uint32_t> pixels;
            if (rich::DecodePicture(*c.picture, &pixels))
            {
                BITMAPINFO bi{};
                bi.bmiHeader.biWidth = c.picture->width;
                // A negative height tells GDI that the rows run from top to bottom.
                bi.bmiHeader.biHeight = -c.picture->height;
                bi.bmiHeader.biPlanes = 1;
                bi.bmiHeader.biBitCount = 32;
                bi.bmiHeader.biCompression = BI_RGB;
                StretchDIBits(hdc, x, baseline - g.ascent, g.width, g.ascent, 0, 0,
                              c.picture->width, c.picture->height, pixels.data(), &bi,
                              DIB_RGB_COLORS, SRCCOPY);
            }
            // A picture has no text colour to switch, so its selection is shown by inverting it.
            if (showSelection && k >= s0 && k < s1)
            {
                RECT r{x, baseline - g.ascent, x + g.width, baseline};
                InvertRect(hdc, &r);
            }
            x += g.width;
            ++k;
            continue;
        }
        // A run of one format, one selection state.
        const bool selected = showSelection && k >= s0 && k < s1;
        size_t e = k;
        int width = 0;
        std::u32string text;
        // A run ends where the format or the selection state changes or a picture begins. text
        // gets one entry per cell, with a tab as a space, so that text[q - k] matches doc.cells[q]
        // below.
        while (e < line.end && doc.cells[e].format == c.format && doc.cells[e].ch != rich::kPictureChar &&
               (showSelection && e >= s0 && e < s1) == selected)
        {
            width += m.Measure(doc.cells[e]).width;
            text.push_back(doc.cells[e].ch == U'\t' ? U' ' : doc.cells[e].ch);
            ++e;
        }
        HFONT font = m.Font(c.format);
        SelectObject(hdc, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(hdc, &tm);
        // TextOutW takes the top of the text, so subtracting this font's own ascent puts runs of
        // different sizes on one baseline.
        const int y = baseline - static_cast<int>(tm.tmAscent);
        if (selected)
        {
            // Covers the height of the line rather than that of the font, so a selection across
            // mixed sizes has no steps.
            detail::FillSolid(hdc, RECT{x, top + line.y, x + width, top + line.y + line.height},
                              highlight);
            SetTextColor(hdc, highlightText);
        }
        else
            SetTextColor(hdc, (c.format.effects & CFE_AUTOCOLOR) ? RGB(0, 0, 0) : c.format.color);
        // Characters one by one at their measured places, so that drawing and
        // hit-testing agree.
        int cx = x;
        for (size_t q = k; q < e; ++q)
        {
            const std::u16string units = rich::ToUtf16(std::u32string(1, text[q - k]));
            if (text[q - k] != U' ')
                TextOutW(hdc, cx, y, reinterpret_cast<LPCWSTR>(units.data()),
                         static_cast<int>(units.size()));
            cx += m.Measure(doc.cells[q]).width;
        }
        if ((c.format.effects & CFE_UNDERLINE) && width > 0)
        {
            // Spaces are not drawn above, so the font's own underline would have gaps; this bar
            // goes under the whole run. At 200 twips and 96 dpi its thickness is 13 / 16 = 0,
            // raised to 1 pixel.
            const int uy = baseline + std::max(1, static_cast<int>(tm.tmDescent) / 2);
            const COLORREF ink = selected ? highlightText
                                 : (c.format.effects & CFE_AUTOCOLOR) ? RGB(0, 0, 0)
                                                                      : c.format.color;
            detail::FillSolid(hdc, RECT{x, uy, x + width, uy + std::max(1, m.TwipsToY(c.format.twips) / 16)}, ink);
        }
        x += width;
        k = e;
    }
}

// Decides how undo groups edits: consecutive Typing changes share one saved state, while Other
// saves a state of its own.
enum class Change
{
    Typing,
    Other
};

// The state of one control. doc holds the text, and lines is derived from it: after a change of
// doc or of the width it must be rebuilt with Relayout, since painting, caret and mouse code reach
// into doc.cells through it. Replace and Changed keep the parts in step after an edit.
struct RichEdit
{
    Doc doc;
    // The end that stays put while a selection is extended. caret is the moving end and may lie
    // before it; equal values mean that nothing is selected. SelStart and SelEnd put the two in
    // order.
    size_t anchor = 0;
    size_t caret = 0;
    CharFormat defaultFormat;
    CharFormat insertFormat;
    // True after a format was set with nothing selected. Moving the caret or replacing text clears
    // it.
    bool insertFormatSet = false;
    DWORD eventMask = 0;
    bool modified = false;
    // Counted in cells, so a paragraph mark and a picture are one each.
    size_t limit = kDefaultLimit;
    bool focus = false;
    bool tracking = false;
    bool hideSelection = false;
    // Index in lines of the topmost line shown. Scrolling goes by whole lines, not by pixels.
    int firstLine = 0;
    LONG targetWidth = 0; // twips; 0: the window's width
    LPARAM langOptions = 0;
    COLORREF background = 0;
    bool backgroundSet = false;
    std::vector<LineBox> lines;
    // One level of undo.
    Doc undoDoc;
    size_t undoAnchor = 0, undoCaret = 0;
    bool canUndo = false;
    Change lastChange = Change::Other;
    // The band EM_FORMATRANGE laid out for EM_DISPLAYBAND.
    FORMATRANGE band{};
    bool bandSet = false;
    // The range last looked at by NotifySelection. The starting value matches no selection, so the
    // first one counts as a change.
    CHARRANGE notified{-1, -1};
};

RichEdit* State(HWND hwnd)
{
    return detail::ControlState<RichEdit>(hwnd);
}

DWORD RichEditStyle(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}
// Read from the window style on each call, so EM_SETREADONLY has nothing to change but the style
// bit.
bool ReadOnly(HWND hwnd)
{
    return (RichEditStyle(hwnd) & ES_READONLY) != 0;
}
size_t SelStart(const RichEdit& e)
{
    return std::min(e.anchor, e.caret);
}
size_t SelEnd(const RichEdit& e)
{
    return std::max(e.anchor, e.caret);
}

RECT TextArea(HWND hwnd)
{
    RECT c{};
    GetClientRect(hwnd, &c);
    c.left += kMargin;
    c.top += kMargin / 2;
    // Keeps the area at least 1 pixel wide, however small the window gets.
    c.right = std::max(c.left + 1, c.right - kMargin);
    return c;
}

class WindowDC
{
  public:
    explicit WindowDC(HWND hwnd) : hwnd_(hwnd), hdc_(GetDC(hwnd)) {}
    ~WindowDC()
    {
        if (hdc_ != nullptr)
            ReleaseDC(hwnd_, hdc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return hdc_; }

  private:
    HWND hwnd_;
    HDC hdc_;
};

// Lays out the whole document, at the width from EM_SETTARGETDEVICE or, when that is 0, at the
// window's. If no DC can be had, the old lines stay.
void Relayout(HWND hwnd, RichEdit& e)
{
    WindowDC dc(hwnd);
    if (dc.get() == nullptr)
        return;
    Measurer m(dc.get());
    const RECT area = TextArea(hwnd);
    const int width = e.targetWidth > 0 ? m.TwipsToX(e.targetWidth) : area.right - area.left;
    e.lines = LayOut(e.doc, m, width);
}

int VisibleHeight(HWND hwnd)
{
    const RECT area = TextArea(hwnd);
    RECT c{};
    GetClientRect(hwnd, &c);
    return std::max(1, static_cast<int>(c.bottom - area.top));
}

// Gives the top left corner of a character in client coordinates. A character scrolled out of view
// gets a position outside the client area, with a negative y when it lies above.
POINT CharPos(HWND hwnd, RichEdit& e, size_t index)
{
    const RECT area = TextArea(hwnd);
    if (e.lines.empty())
        return POINT{area.left, area.top};
    WindowDC dc(hwnd);
    Measurer m(dc.get());
    const size_t l = LineOfIndex(e.lines, std::min(index, e.doc.size()));
    const LineBox& line = e.lines[l];
    const int scroll = e.lines[std::min<size_t>(static_cast<size_t>(e.firstLine), e.lines.size() - 1)].y;
    return POINT{area.left + line.x + XInLine(e.doc, m, line, index), area.top + line.y - scroll};
}

// The counterpart of CharPos: the index at which a click puts the caret. Points above the first
// line or below the last are taken as lying on that line.
size_t IndexAt(HWND hwnd, RichEdit& e, POINT pt)
{
    if (e.lines.empty())
        return 0;
    const RECT area = TextArea(hwnd);
    const int scroll = e.lines[std::min<size_t>(static_cast<size_t>(e.firstLine), e.lines.size() - 1)].y;
    const int y = pt.y - area.top + scroll;
    size_t l = 0;
    while (l + 1 < e.lines.size() && y >= e.lines[l].y + e.lines[l].height)
        ++l;
    const LineBox& line = e.lines[l];
    WindowDC dc(hwnd);
    Measurer m(dc.get());
    int x = area.left + line.x;
    for (size_t k = line.start; k < line.end; ++k)
    {
        const int w = m.Measure(e.doc.cells[k]).width;
        // The middle of a character decides. For one that is 10 wide at x 20, a click at 24 goes
        // before it and one at 25 behind it.
        if (pt.x < x + w / 2)
            return k;
        x += w;
    }
    return line.end;
}

// The caret is made anew each time because its height follows the line it stands on. Without the
// focus nothing is done, as the system has a single caret that belongs to the focused window.
void PlaceCaret(HWND hwnd, RichEdit& e)
{
    if (!e.focus || e.lines.empty())
        return;
    const size_t l = LineOfIndex(e.lines, e.caret);
    DestroyCaret();
    CreateCaret(hwnd, nullptr, 1, e.lines[l].height);
    const POINT p = CharPos(hwnd, e, e.caret);
    SetCaretPos(p.x, p.y);
    ShowCaret(hwnd);
}

void ScrollToCaret(HWND hwnd, RichEdit& e)
{
    if (e.lines.empty())
        return;
    const int l = static_cast<int>(LineOfIndex(e.lines, e.caret));
    // This also brings firstLine back into the list after the text got shorter, since l is a valid
    // index.
    if (l < e.firstLine)
        e.firstLine = l;
    const int visible = VisibleHeight(hwnd);
    while (e.firstLine < l &&
           e.lines[static_cast<size_t>(l)].y + e.lines[static_cast<size_t>(l)].height -
                   e.lines[static_cast<size_t>(e.firstLine)].y >
               visible)
        ++e.firstLine;
}

void RichEditUpdateScrollBar(HWND hwnd, RichEdit& e)
{
    if (!(RichEditStyle(hwnd) & WS_VSCROLL))
        return;
    SCROLLINFO si;
    // SIF_DISABLENOSCROLL greys the bar when everything fits instead of removing it. Removal would
    // widen the client area and could change the line breaks.
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = std::max(0, static_cast<int>(e.lines.size()) - 1);
    int perPage = 0;
    const int visible = VisibleHeight(hwnd);
    // Counts the lines that fit completely from firstLine on. Line heights differ, so the page
    // size depends on the scroll position.
    for (size_t l = static_cast<size_t>(e.firstLine); l < e.lines.size(); ++l)
    {
        if (e.lines[l].y + e.lines[l].height - e.lines[static_cast<size_t>(e.firstLine)].y > visible)
            break;
        ++perPage;
    }
    si.nPage = static_cast<UINT>(std::max(1, perPage));
    si.nPos = e.firstLine;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Three letters and one picture give SEL_TEXT, SEL_MULTICHAR and SEL_OBJECT together; a single
// letter gives SEL_TEXT alone.
WORD SelectionType(const RichEdit& e)
{
    const size_t a = SelStart(e), b = SelEnd(e);
    if (a == b)
        return SEL_EMPTY;
    WORD type = 0;
    size_t objects = 0, text = 0;
    for (size_t i = a; i < b; ++i)
        (e.doc.cells[i].ch == rich::kPictureChar ? objects : text)++;
    if (text > 0)
        type |= text > 1 ? (SEL_TEXT | SEL_MULTICHAR) : SEL_TEXT;
    if (objects > 0)
        type |= objects > 1 ? (SEL_OBJECT | SEL_MULTIOBJECT) : SEL_OBJECT;
    return type;
}

void NotifySelection(HWND hwnd, RichEdit& e)
{
    const CHARRANGE now{static_cast<LONG>(SelStart(e)), static_cast<LONG>(SelEnd(e))};
    if (now.cpMin == e.notified.cpMin && now.cpMax == e.notified.cpMax)
        return;
    // Stored before the mask is tested, so a range chosen while ENM_SELCHANGE was off is not
    // reported later.
    e.notified = now;
    if (!(e.eventMask & ENM_SELCHANGE))
        return;
    SELCHANGE sc;
    sc.chrg = now;
    sc.seltyp = SelectionType(e);
    detail::SendNotify(hwnd, &sc.nmhdr, EN_SELCHANGE);
}

// After the text or the selection changed.
void Refresh(HWND hwnd, RichEdit& e, bool textChanged)
{
    // The order matters: scrolling is worked out from the lines, and the scroll bar and the
    // caret's pixel position from the new firstLine.
    if (textChanged)
        Relayout(hwnd, e);
    ScrollToCaret(hwnd, e);
    RichEditUpdateScrollBar(hwnd, e);
    PlaceCaret(hwnd, e);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Caps both ends at the length of the text. It also ends a run of typing, so that the next typed
// character saves a fresh undo state, and drops a format that was set for the old caret position.
void SetSelection(HWND hwnd, RichEdit& e, size_t anchor, size_t caret)
{
    e.anchor = std::min(anchor, e.doc.size());
    e.caret = std::min(caret, e.doc.size());
    e.insertFormatSet = false;
    e.lastChange = Change::Other;
    Refresh(hwnd, e, false);
    NotifySelection(hwnd, e);
}

// The format typed text takes: the one set for the caret, else that of the
// character before it (the one after at the start).
CharFormat InsertionFormat(const RichEdit& e)
{
    if (e.insertFormatSet)
        return e.insertFormat;
    const size_t at = SelStart(e);
    // A mark before the caret belongs to the previous paragraph, so at the start of a paragraph
    // the character behind the caret is preferred.
    if (at > 0 && e.doc.cells[at - 1].ch != U'\r')
        return e.doc.cells[at - 1].format;
    if (at < e.doc.size())
        return e.doc.cells[at].format;
    if (at > 0)
        return e.doc.cells[at - 1].format;
    // Reached with an empty document, where there is no neighbour to copy from.
    return e.doc.tail ? *e.doc.tail : e.defaultFormat;
}

// A range counts as protected as soon as one character in it is. An empty range is an insertion
// point and counts only between two protected characters, so text can still be added at either end
// of a protected run.
bool Protected(const RichEdit& e, size_t from, size_t to)
{
    if (from == to)
    {
        // Inside a protected run: both neighbours protected.
        return from > 0 && from < e.doc.size() &&
               (e.doc.cells[from - 1].format.effects & CFE_PROTECTED) &&
               (e.doc.cells[from].format.effects & CFE_PROTECTED);
    }
    for (size_t i = from; i < std::min(to, e.doc.size()); ++i)
        if (e.doc.cells[i].format.effects & CFE_PROTECTED)
            return true;
    return false;
}

// True when the change may go ahead.
bool AskProtected(HWND hwnd, RichEdit& e, size_t from, size_t to, UINT msg, WPARAM wParam,
                  LPARAM lParam)
{
    // Without ENM_PROTECTED the parent is not asked, and the change goes ahead.
    if (!(e.eventMask & ENM_PROTECTED) || !Protected(e, from, to))
        return true;
    // Hands the parent the message that caused the change and its parameters, so that it can
    // decide by them. An answer of 0 permits the change.
    ENPROTECTED p;
    p.msg = msg;
    p.wParam = wParam;
    p.lParam = lParam;
    p.chrg = CHARRANGE{static_cast<LONG>(from), static_cast<LONG>(to)};
    return detail::SendNotify(hwnd, &p.nmhdr, EN_PROTECTED) == 0;
}

// Concerns text that is about to be overwritten, so an empty selection passes without a question.
// An answer of 0 lets the change through.
bool AskCorrection(HWND hwnd, RichEdit& e)
{
    if (!(e.eventMask & ENM_CORRECTTEXT) || SelStart(e) == SelEnd(e))
        return true;
    ENCORRECTTEXT c;
    c.chrg = CHARRANGE{static_cast<LONG>(SelStart(e)), static_cast<LONG>(SelEnd(e))};
    c.seltyp = SelectionType(e);
    return detail::SendNotify(hwnd, &c.nmhdr, EN_CORRECTTEXT) == 0;
}

// Copies the whole document, so the cost grows with its length. It must run before the edit, while
// doc still holds the old text.
void SaveUndo(RichEdit& e)
{
    e.undoDoc = e.doc;
    e.undoAnchor = e.anchor;
    e.undoCaret = e.caret;
    e.canUndo = true;
}

// Closes an edit of doc. The window text and the lines are brought up to date before the notices
// go out, so a handler that asks for text or positions gets the new ones. EN_UPDATE comes before
// EN_CHANGE, and the selection is reported last.
void Changed(HWND hwnd, RichEdit& e)
{
    e.modified = true;
    if (WindowObject* w = detail::LookupWindow(hwnd))
        w->text = rich::ToAnsi(e.doc.Text(0, e.doc.size()));
    Refresh(hwnd, e, true);
    if (e.eventMask & ENM_UPDATE)
        detail::NotifyCommand(hwnd, EN_UPDATE);
    if (e.eventMask & ENM_CHANGE)
        detail::NotifyCommand(hwnd, EN_CHANGE);
    NotifySelection(hwnd, e);
}

// Replaces the selection with a fragment, within the length limit.
bool Replace(HWND hwnd, RichEdit& e, Doc fragment, Change change)
{
    const size_t a = SelStart(e), b = SelEnd(e);
    // Example: limit 10, 8 cells, 3 of them selected, 7 to insert. 5 stay, and 5 + 7 is over the
    // limit, so the fragment is cut to 5 cells and EN_MAXTEXT is sent.
    const size_t kept = e.doc.size() - (b - a);
    if (kept + fragment.size() > e.limit)
    {
        const size_t room = e.limit > kept ? e.limit - kept : 0;
        fragment = fragment.Slice(0, room);
        detail::NotifyCommand(hwnd, EN_MAXTEXT);
    }
    // Nothing goes in and nothing comes out, so neither an undo state nor a notice is due.
    if (fragment.size() == 0 && a == b)
        return false;
    // Typing saves a state just at the start of a run, so that one undo takes back the whole run.
    if (change == Change::Other || e.lastChange != change)
        SaveUndo(e);
    e.lastChange = change;
    e.doc.Erase(a, b);
    e.doc.Insert(a, fragment);
    e.anchor = e.caret = a + fragment.size();
    e.insertFormatSet = false;
    Changed(hwnd, e);
    // Set once more, because a handler called from Changed may move the selection. SetSelection
    // resets this to Other, which would split the run of typing.
    e.lastChange = change;
    return true;
}

// A user's entry (typing, pasting): protection and correction are asked first.
bool UserReplace(HWND hwnd, RichEdit& e, Doc fragment, Change change, UINT msg, WPARAM wParam,
                 LPARAM lParam)
{
    // This stops entries by the user. EM_REPLACESEL calls Replace directly and so works on a
    // read-only control as well.
    if (ReadOnly(hwnd))
    {
        MessageBeep(0);
        return false;
    }
    if (!AskProtected(hwnd, e, SelStart(e), SelEnd(e), msg, wParam, lParam))
        return false;
    // A fragment without cells is a plain deletion and needs no question about correction.
    if (fragment.size() > 0 && !AskCorrection(hwnd, e))
        return false;
    return Replace(hwnd, e, std::move(fragment), change);
}

Doc Typed(const RichEdit& e, char32_t c)
{
    Doc d = rich::FromText(std::u32string(1, c), InsertionFormat(e), ParaFormat{});
    // A new paragraph mark keeps the paragraph's format on both sides.
    const ParaFormat pf = e.doc.paras[std::min(e.doc.ParaOf(SelStart(e)), e.doc.paras.size() - 1)];
    for (auto& p : d.paras)
        p = pf;
    return d;
}

// The text as other programs expect it: a mark becomes CR LF and pictures are left out. An "a", a
// mark and a "b" are 3 cells but 4 characters, so lengths taken from here are not document
// indexes.
std::string PlainText(const Doc& d)
{
    std::u32string text;
    for (const Cell& c : d.cells)
    {
        if (c.ch == U'\r')
            text += U"\r\n";
        else if (c.ch != rich::kPictureChar)
            text.push_back(c.ch);
    }
    return rich::ToAnsi(text);
}

// Registering a name again returns the same id, so nothing has to be remembered between calls.
UINT RtfFormat()
{
    return RegisterClipboardFormat(CF_RTF);
}
UINT ObjectsFormat()
{
    return RegisterClipboardFormat(CF_RETEXTOBJ);
}

// Once SetClipboardData succeeds, the memory belongs to the clipboard and must not be freed here.
// After a failure it still belongs to this function.
void Put(UINT format, const void* data, size_t size)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    if (mem == nullptr)
        return;
    std::memcpy(GlobalLock(mem), data, size);
    GlobalUnlock(mem);
    if (SetClipboardData(format, mem) == nullptr)
        GlobalFree(mem);
}

void CopySelection(HWND hwnd, const RichEdit& e)
{
    // With nothing selected the clipboard keeps what it had, since this returns before
    // EmptyClipboard.
    if (SelStart(e) == SelEnd(e) || !OpenClipboard(hwnd))
        return;
    EmptyClipboard();
    const Doc part = e.doc.Slice(SelStart(e), SelEnd(e));
    std::u32string text;
    for (const Cell& c : part.cells)
    {
        if (c.ch == U'\r')
            text += U"\r\n";
        else if (c.ch != rich::kPictureChar)
            text.push_back(c.ch);
    }
    std::u16string wide = rich::ToUtf16(text);
    // Text on the clipboard ends with a zero, and the size passed on includes it.
    wide.push_back(u'\0');
    Put(CF_UNICODETEXT, wide.data(), wide.size() * 2);
    const std::string rtf = rich::WriteRtf(part);
    Put(RtfFormat(), rtf.c_str(), rtf.size() + 1);
    // The same RTF under a second format name, the one ClipboardFragment looks for first.
    Put(ObjectsFormat(), rtf.c_str(), rtf.size() + 1);
    CloseClipboard();
}

bool Pasteable(UINT format)
{
    return format == CF_TEXT || format == CF_UNICODETEXT || format == RtfFormat() ||
           format == ObjectsFormat();
}

bool CanPaste(UINT format)
{
    // A specific format must be one this control can read and also be present; 0 asks for any of
    // the four.
    if (format != 0)
        return Pasteable(format) && IsClipboardFormatAvailable(format);
    for (UINT f : {ObjectsFormat(), RtfFormat(), static_cast<UINT>(CF_UNICODETEXT),
                   static_cast<UINT>(CF_TEXT)})
        if (IsClipboardFormatAvailable(f))
            return true;
    return false;
}

// The clipboard's content in the first of the formats asked for.
bool ClipboardFragment(HWND hwnd, const RichEdit& e, UINT only, Doc* out)
{
    if (!OpenClipboard(hwnd))
        return false;
    bool found = false;
    // Goes from the richest format to the plainest, so that formatting survives when the source
    // offers it. A nonzero only narrows the choice to that one format.
    for (UINT f : {ObjectsFormat(), RtfFormat(), static_cast<UINT>(CF_UNICODETEXT),
                   static_cast<UINT>(CF_TEXT)})
    {
        if ((only != 0 && f != only) || !IsClipboardFormatAvailable(f))
            continue;
        HGLOBAL mem = GetClipboardData(f);
        const auto* p = static_cast<const std::uint8_t*>(mem ? GlobalLock(mem) : nullptr);
        if (p == nullptr)
            continue;
        // The block can be larger than the text in it, so the text is read up to its zero but not
        // beyond this size.
        const size_t size = GlobalSize(mem);
        if (f == CF_UNICODETEXT)
        {
            size_t n = 0;
            // n counts bytes in steps of one UTF-16 unit, and n + 1 < size keeps an odd last byte
            // out of the reading.
            while (n + 1 < size && (p[n] != 0 || p[n + 1] != 0))
                n += 2;
            *out = rich::FromText(rich::FromUtf16(p, n), InsertionFormat(e), ParaFormat{});
        }
        else if (f == CF_TEXT)
            *out = rich::FromText(rich::FromAnsi(std::string(reinterpret_cast<const char*>(p),
                                                             strnlen(reinterpret_cast<const char*>(p), size))),
                                  InsertionFormat(e), ParaFormat{});
        else
            *out = rich::ReadRtf(p, strnlen(reinterpret_cast<const char*>(p), size));
        GlobalUnlock(mem);
        found = true;
        break;
    }
    CloseClipboard();
    return found;
}

void Paste(HWND hwnd, RichEdit& e, UINT only, UINT msg)
{
    Doc fragment;
    // A read-only control ignores the paste here, without the beep that UserReplace would give.
    if (ReadOnly(hwnd) || !ClipboardFragment(hwnd, e, only, &fragment))
        return;
    // An empty result leaves the selection alone instead of deleting it.
    if (fragment.size() > 0)
        UserReplace(hwnd, e, std::move(fragment), Change::Other, msg, only, 0);
}

void DeleteSelection(HWND hwnd, RichEdit& e, UINT msg, WPARAM wParam)
{
    if (SelStart(e) == SelEnd(e) || ReadOnly(hwnd))
        return;
    if (!AskProtected(hwnd, e, SelStart(e), SelEnd(e), msg, wParam, 0))
        return;
    // Deleting is replacing with a fragment that has no cells. It still carries one ParaFormat,
    // because the code here counts on paras having a last entry.
    Replace(hwnd, e, Doc{{}, {ParaFormat{}}, std::nullopt}, Change::Other);
}

// Everything above 0x7F counts as part of a word, so accented letters do not split one.
bool IsWordChar(char32_t c)
{
    return c > 0x7F || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '_';
}

// The movement keys work out a new caret position in to, and the shared last line applies it,
// keeping the anchor when Shift is held. Keys that edit or run a command return before that.
void RichEditKeyDown(HWND hwnd, RichEdit& e, int vk)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    size_t to = e.caret;
    const size_t n = e.doc.size();
    if (ctrl)
    {
        switch (vk)
        {
        case 'A':
            SetSelection(hwnd, e, 0, n);
            return;
        case 'C':
            CopySelection(hwnd, e);
            return;
        case 'X':
            // Cut, paste and undo are sent as messages, so that a key takes the same way through
            // the window procedure as a menu command would.
            SendMessage(hwnd, WM_CUT, 0, 0);
            return;
        case 'V':
            SendMessage(hwnd, WM_PASTE, 0, 0);
            return;
        case 'Z':
            SendMessage(hwnd, EM_UNDO, 0, 0);
            return;
        default:
            break;
        }
    }
    switch (vk)
    {
    case VK_LEFT:
        // Without Shift a selection collapses to its near end instead of moving the caret by one.
        if (!shift && SelStart(e) != SelEnd(e))
            to = SelStart(e);
        else if (ctrl)
        {
            // Skips the gap first and then the word: from the end of "foo bar" the caret goes to
            // 4.
            while (to > 0 && !IsWordChar(e.doc.cells[to - 1].ch))
                --to;
            while (to > 0 && IsWordChar(e.doc.cells[to - 1].ch))
                --to;
        }
        else if (to > 0)
            --to;
        break;
    case VK_RIGHT:
        if (!shift && SelStart(e) != SelEnd(e))
            to = SelEnd(e);
        else if (ctrl)
        {
            // Skips the rest of the word and then the gap: from 0 in "foo bar" the caret goes to
            // 4, the start of the next word.
            while (to < n && IsWordChar(e.doc.cells[to].ch))
                ++to;
            while (to < n && !IsWordChar(e.doc.cells[to].ch))
                ++to;
        }
        else if (to < n)
            ++to;
        break;
    case VK_UP:
    case VK_DOWN:
    {
        const size_t l = LineOfIndex(e.lines, e.caret);
        // There is no line beyond this one, so the caret goes to the start or the end of the text.
        if ((vk == VK_UP && l == 0) || (vk == VK_DOWN && l + 1 >= e.lines.size()))
            to = vk == VK_UP ? 0 : n;
        else
        {
            const POINT p = CharPos(hwnd, e, e.caret);
            const LineBox& target = e.lines[vk == VK_UP ? l - 1 : l + 1];
            const int dy = target.y - e.lines[l].y;
            // Aims at the middle of the neighbouring line, straight above or below the caret.
            // IndexAt adds the scroll offset back, so this works for a line outside the view as
            // well.
            to = IndexAt(hwnd, e, POINT{p.x, p.y + dy + target.height / 2});
        }
        break;
    }
    case VK_HOME:
        to = ctrl ? 0 : e.lines.empty() ? 0 : e.lines[LineOfIndex(e.lines, e.caret)].start;
        break;
    case VK_END:
        to = ctrl ? n : e.lines.empty() ? n : e.lines[LineOfIndex(e.lines, e.caret)].end;
        break;
    case VK_DELETE:
        if (ReadOnly(hwnd))
            return;
        if (SelStart(e) == SelEnd(e))
        {
            if (e.caret >= n)
                return;
            // Selects the next character first, so that the protection test and Replace both see a
            // range of one.
            e.anchor = e.caret + 1;
        }
        if (AskProtected(hwnd, e, SelStart(e), SelEnd(e), WM_KEYDOWN, static_cast<WPARAM>(vk), 0))
            Replace(hwnd, e, Doc{{}, {ParaFormat{}}, std::nullopt}, Change::Other);
        else
            e.anchor = e.caret;
        return;
    default:
        return;
    }
    SetSelection(hwnd, e, shift ? e.anchor : to, to);
}

void Char(HWND hwnd, RichEdit& e, WPARAM wParam)
{
    char32_t c = static_cast<char32_t>(wParam);
    // A byte from the upper half of the ANSI code page is turned into its Unicode character; below
    // 0x80 the two agree.
    if (c < 0x100 && c >= 0x80)
        c = rich::FromAnsi(std::string(1, static_cast<char>(c)))[0];
    if (c == 0x08)
    {
        if (ReadOnly(hwnd))
            return;
        if (SelStart(e) == SelEnd(e))
        {
            if (e.caret == 0)
                return;
            // Works like Delete but toward the start: the character before the caret is selected
            // first and then removed.
            e.anchor = e.caret - 1;
        }
        if (AskProtected(hwnd, e, SelStart(e), SelEnd(e), WM_CHAR, wParam, 0))
            Replace(hwnd, e, Doc{{}, {ParaFormat{}}, std::nullopt}, Change::Other);
        else
            e.anchor = e.caret;
        return;
    }
    // The document knows a single mark character, '\r', and layout breaks paragraphs at nothing
    // else.
    if (c == '\n')
        c = '\r';
    // Drops control codes such as 3, which Ctrl+C delivers as WM_CHAR although the key down has
    // already done the copying.
    if (c < 0x20 && c != '\r' && c != '\t')
        return;
    UserReplace(hwnd, e, Typed(e, c), Change::Typing, WM_CHAR, wParam, 0);
}

void RichEditPaint(HWND hwnd, RichEdit& e)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    const bool grey = !IsWindowEnabled(hwnd);
    HBRUSH brush = detail::ControlBrush(hwnd, hdc, WM_CTLCOLOREDIT, grey ? COLOR_BTNFACE : COLOR_WINDOW);
    if (e.backgroundSet)
        detail::FillSolid(hdc, client, e.background);
    else
        FillRect(hdc, &client, brush);
    SaveDC(hdc);
    IntersectClipRect(hdc, client.left, client.top, client.right, client.bottom);
    // Text is drawn without a background box, which would otherwise cover the highlight and the
    // window's background.
    SetBkMode(hdc, TRANSPARENT);
    Measurer m(hdc);
    const RECT area = TextArea(hwnd);
    // The selection shows with the focus, or without it under ES_NOHIDESEL. EM_HIDESELECTION
    // overrides both.
    const bool show = (e.focus || (RichEditStyle(hwnd) & ES_NOHIDESEL)) && !e.hideSelection;
    if (!e.lines.empty())
    {
        const int scroll = e.lines[std::min<size_t>(static_cast<size_t>(e.firstLine), e.lines.size() - 1)].y;
        for (size_t l = static_cast<size_t>(e.firstLine); l < e.lines.size(); ++l)
        {
            // The lines that follow lie lower still, so drawing can stop here.
            if (area.top + e.lines[l].y - scroll > client.bottom)
                break;
            DrawLine(e.doc, m, e.lines[l], area.left, area.top - scroll, SelStart(e), SelEnd(e), show,
                     GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
    }
    // Brings back the DC's earlier font, so the fonts of m are no longer selected when m deletes
    // them at the end of the function.
    RestoreDC(hdc, -1);
    EndPaint(hwnd, &ps);
}

// Applies the set fields of a CHARFORMAT.
void ApplyChar(CharFormat& f, const CHARFORMATA& cf)
{
    const DWORD mask = cf.dwMask;
    // For these effects the CFM_ mask bits have the same values as the CFE_ bits, so one bit both
    // tests the mask and carries the setting.
    for (DWORD bit : {CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT, CFE_PROTECTED})
        if (mask & bit)
            f.effects = (f.effects & ~bit) | (cf.dwEffects & bit);
    // 20 twips are one point, so the size stays between 1 and 1638 points.
    if (mask & CFM_SIZE)
        f.twips = std::clamp<LONG>(cf.yHeight, 20, 32760);
    if (mask & CFM_COLOR)
    {
        // The automatic colour travels with CFM_COLOR: a caller that sets a colour without
        // CFE_AUTOCOLOR turns the automatic one off.
        f.effects = (f.effects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
        f.color = cf.crTextColor & 0xFFFFFF;
    }
    if (mask & CFM_FACE)
    {
        // The name may fill the array without a zero, and then LF_FACESIZE - 1 characters are
        // taken. An empty name keeps the old face.
        const char* end = static_cast<const char*>(std::memchr(cf.szFaceName, 0, LF_FACESIZE));
        const std::string face(cf.szFaceName, end != nullptr ? end : cf.szFaceName + LF_FACESIZE - 1);
        if (!face.empty())
            f.face = face;
    }
    if (mask & CFM_CHARSET)
        f.charset = cf.bCharSet;
}

// Fills out from a single format. mask tells the caller which values hold for the whole range; the
// fields are written whether their bit is set or not.
void Describe(const CharFormat& f, DWORD mask, CHARFORMATA* out)
{
    out->dwMask = mask;
    out->dwEffects = f.effects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT |
                                  CFE_PROTECTED | CFE_AUTOCOLOR);
    out->yHeight = f.twips;
    out->yOffset = 0;
    out->crTextColor = (f.effects & CFE_AUTOCOLOR) ? 0 : f.color;
    out->bCharSet = f.charset;
    out->bPitchAndFamily = 0;
    std::memset(out->szFaceName, 0, sizeof(out->szFaceName));
    std::strncpy(out->szFaceName, f.face.c_str(), LF_FACESIZE - 1);
}

LRESULT GetCharFormat(RichEdit& e, WPARAM which, CHARFORMATA* out)
{
    // A larger structure is accepted as well, and just its leading part is filled.
    if (out == nullptr || out->cbSize < sizeof(CHARFORMATA))
        return 0;
    if (which == SCF_DEFAULT)
    {
        Describe(e.defaultFormat, CFM_ALL, out);
        return CFM_ALL;
    }
    const size_t a = SelStart(e), b = SelEnd(e);
    if (a == b)
    {
        Describe(InsertionFormat(e), CFM_ALL, out);
        return CFM_ALL;
    }
    // The first selected character is the reference for the rest. If "ab" has a bold and b plain,
    // CFM_BOLD is cleared from the mask while dwEffects still shows the bold of a.
    const CharFormat& f = e.doc.cells[a].format;
    DWORD mask = CFM_ALL;
    for (size_t i = a + 1; i < b; ++i)
    {
        const CharFormat& g = e.doc.cells[i].format;
        for (DWORD bit : {CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT, CFE_PROTECTED})
            if ((f.effects & bit) != (g.effects & bit))
                mask &= ~bit;
        if (f.twips != g.twips)
            mask &= ~CFM_SIZE;
        // Two automatic colours count as equal, whatever their color fields hold.
        if ((f.effects & CFE_AUTOCOLOR) != (g.effects & CFE_AUTOCOLOR) ||
            (!(f.effects & CFE_AUTOCOLOR) && f.color != g.color))
            mask &= ~CFM_COLOR;
        if (f.face != g.face)
            mask &= ~CFM_FACE;
        if (f.charset != g.charset)
            mask &= ~CFM_CHARSET;
    }
    Describe(f, mask, out);
    return mask;
}

LRESULT SetCharFormat(HWND hwnd, RichEdit& e, WPARAM which, LPARAM lParam)
{
    const auto* cf = reinterpret_cast<const CHARFORMATA*>(lParam);
    if (cf == nullptr || cf->cbSize < sizeof(CHARFORMATA))
        return FALSE;
    if (which & SCF_ALL)
    {
        if (!AskProtected(hwnd, e, 0, e.doc.size(), EM_SETCHARFORMAT, which, lParam))
            return FALSE;
        ApplyChar(e.defaultFormat, *cf);
        for (Cell& c : e.doc.cells)
            ApplyChar(c.format, *cf);
    }
    else if (which & (SCF_SELECTION | SCF_WORD))
    {
        const size_t a = SelStart(e), b = SelEnd(e);
        if (a == b)
        {
            CharFormat f = InsertionFormat(e);
            ApplyChar(f, *cf);
            // With nothing selected no text changes. The format waits for the next typed
            // character, and those after it pick it up from their neighbour through
            // InsertionFormat.
            e.insertFormat = f;
            e.insertFormatSet = true;
            return TRUE;
        }
        if (!AskProtected(hwnd, e, a, b, EM_SETCHARFORMAT, which, lParam))
            return FALSE;
        SaveUndo(e);
        for (size_t i = a; i < b; ++i)
            ApplyChar(e.doc.cells[i].format, *cf);
    }
    else
    {
        // The default format: for text that comes without one.
        ApplyChar(e.defaultFormat, *cf);
        // No cell has changed, so there is nothing to lay out or to report.
        return TRUE;
    }
    // Makes typing that follows save its own undo state instead of joining this change.
    e.lastChange = Change::Other;
    Changed(hwnd, e);
    return TRUE;
}

std::pair<size_t, size_t> SelectedParas(const RichEdit& e)
{
    const size_t first = e.doc.ParaOf(SelStart(e));
    size_t last = e.doc.ParaOf(SelEnd(e));
    // A selection that ends right behind a mark touches the next paragraph without holding
    // anything of it. In "ab", mark, "cd" the range 0..3 gives paragraph 0 alone. The pair
    // returned includes both ends.
    if (SelEnd(e) > SelStart(e) && SelEnd(e) > 0 && e.doc.cells[SelEnd(e) - 1].ch == U'\r')
        last = std::max(first, last - 1);
    return {first, std::min(last, e.doc.paras.size() - 1)};
}

LRESULT GetParaFormat(const RichEdit& e, PARAFORMAT* out)
{
    if (out == nullptr || out->cbSize < sizeof(PARAFORMAT))
        return 0;
    const auto [first, last] = SelectedParas(e);
    const ParaFormat& p = e.doc.paras[first];
    // A bit stays set while the selected paragraphs agree on its value. Indents, offset and tab
    // stops are reported as fixed values, so their bits are not cleared.
    DWORD mask = PFM_ALIGNMENT | PFM_NUMBERING | PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET |
                 PFM_TABSTOPS;
    for (size_t i = first + 1; i <= last; ++i)
    {
        if (e.doc.paras[i].alignment != p.alignment)
            mask &= ~PFM_ALIGNMENT;
        if (e.doc.paras[i].numbering != p.numbering)
            mask &= ~PFM_NUMBERING;
    }
    out->dwMask = mask;
    out->wAlignment = p.alignment;
    out->wNumbering = p.numbering;
    out->dxStartIndent = p.numbering == PFN_BULLET ? kBulletIndentTwips : 0;
    out->dxRightIndent = 0;
    out->dxOffset = 0;
    out->cTabCount = 0;
    return mask;
}

LRESULT SetParaFormat(HWND hwnd, RichEdit& e, LPARAM lParam)
{
    const auto* pf = reinterpret_cast<const PARAFORMAT*>(lParam);
    if (pf == nullptr || pf->cbSize < sizeof(PARAFORMAT))
        return FALSE;
    const auto [first, last] = SelectedParas(e);
    // The format applies to whole paragraphs, so the question about protection covers them too and
    // not just the selection.
    const size_t from = e.doc.ParaStart(first), to = e.doc.ParaEnd(last);
    if (!AskProtected(hwnd, e, from, to, EM_SETPARAFORMAT, 0, lParam))
        return FALSE;
    SaveUndo(e);
    for (size_t i = first; i <= last; ++i)
    {
        if (pf->dwMask & PFM_ALIGNMENT)
            e.doc.paras[i].alignment = pf->wAlignment;
        // Numbering other than bullets is stored as none.
        if (pf->dwMask & PFM_NUMBERING)
            e.doc.paras[i].numbering = pf->wNumbering == PFN_BULLET ? PFN_BULLET : 0;
    }
    e.lastChange = Change::Other;
    Changed(hwnd, e);
    return TRUE;
}

LRESULT StreamIn(HWND hwnd, RichEdit& e, WPARAM format, EDITSTREAM* es)
{
    if (es == nullptr || es->pfnCallback == nullptr)
        return 0;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> chunk(kStreamChunk);
    es->dwError = 0;
    // The callback delivers data until it reports an error or hands over nothing. After an error,
    // what has arrived so far is still read in, and the caller finds the code in dwError.
    while (true)
    {
        LONG got = 0;
        const DWORD error =
            es->pfnCallback(es->dwCookie, chunk.data(), static_cast<LONG>(chunk.size()), &got);
        if (error != 0)
        {
            es->dwError = error;
            break;
        }
        if (got <= 0)
            break;
        // The count is capped at the size of the chunk, whatever the callback reports.
        data.insert(data.end(), chunk.begin(), chunk.begin() + std::min<LONG>(got, static_cast<LONG>(chunk.size())));
    }
    Doc fragment;
    const bool unicode = (format & SF_UNICODE) != 0;
    // The low four bits name the kind of data; flags such as SFF_SELECTION and SF_UNICODE lie
    // above them.
    if ((format & 0x0F) == SF_RTF || (format & 0x0F) == SF_RTFNOOBJS)
    {
        if (unicode)
        {
            const std::string bytes = rich::Utf16RtfToBytes(data.data(), data.size());
            fragment = rich::ReadRtf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
        else
            fragment = rich::ReadRtf(data.data(), data.size());
    }
    else
    {
        const std::u32string text =
            unicode ? rich::FromUtf16(data.data(), data.size())
                    : rich::FromAnsi(std::string(reinterpret_cast<const char*>(data.data()), data.size()));
        // Plain text put into the selection takes on the format around it, while a whole new
        // document starts from the default format.
        const CharFormat f = (format & SFF_SELECTION) ? InsertionFormat(e) : e.defaultFormat;
        fragment = rich::FromText(text, f, ParaFormat{});
    }
    if (format & SFF_SELECTION)
    {
        if (!AskProtected(hwnd, e, SelStart(e), SelEnd(e), EM_STREAMIN, format,
                          reinterpret_cast<LPARAM>(es)))
            return 0;
        const size_t n = fragment.size();
        Replace(hwnd, e, std::move(fragment), Change::Other);
        return static_cast<LRESULT>(n);
    }
    // Unlike Replace, loading a whole document cuts it to the limit without sending EN_MAXTEXT.
    if (fragment.size() > e.limit)
        fragment = fragment.Slice(0, e.limit);
    e.doc = std::move(fragment);
    // Caret, scroll position and undo belong to the old text, so they are reset before Changed
    // lays out the new one.
    e.anchor = e.caret = 0;
    e.firstLine = 0;
    e.canUndo = false;
    e.insertFormatSet = false;
    Changed(hwnd, e);
    return static_cast<LRESULT>(e.doc.size());
}

LRESULT StreamOut(const RichEdit& e, WPARAM format, EDITSTREAM* es)
{
    if (es == nullptr || es->pfnCallback == nullptr)
        return 0;
    const Doc part = (format & SFF_SELECTION) ? e.doc.Slice(SelStart(e), SelEnd(e)) : e.doc;
    std::string bytes;
    if ((format & 0x0F) == SF_RTF || (format & 0x0F) == SF_RTFNOOBJS)
        bytes = rich::WriteRtf(part);
    else if (format & SF_UNICODE)
    {
        std::u32string text;
        for (const Cell& c : part.cells)
            if (c.ch == U'\r')
                text += U"\r\n";
            else if (c.ch != rich::kPictureChar)
                text.push_back(c.ch);
        const std::u16string wide = rich::ToUtf16(text);
        bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    }
    else
        bytes = PlainText(part);
    es->dwError = 0;
    size_t done = 0;
    std::vector<std::uint8_t> chunk;
    // Hands out up to kStreamChunk bytes at a time, so 10000 bytes go as 4096, 4096 and 1808. A
    // callback may take fewer, and the next chunk then starts behind those. The result counts the
    // bytes accepted.
    while (done < bytes.size())
    {
        const size_t n = std::min(kStreamChunk, bytes.size() - done);
        chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(done),
                     bytes.begin() + static_cast<std::ptrdiff_t>(done + n));
        LONG taken = 0;
        const DWORD error =
            es->pfnCallback(es->dwCookie, chunk.data(), static_cast<LONG>(n), &taken);
        if (error != 0)
        {
            es->dwError = error;
            break;
        }
        if (taken <= 0)
            break;
        done += std::min(static_cast<size_t>(taken), n);
    }
    return static_cast<LRESULT>(done);
}

// Lays out [cpMin, cpMax) to rc's width in hdc; draws the lines that fit
// rc's height at origin (device units) when draw; the first index left over.
LRESULT FormatBand(const RichEdit& e, const FORMATRANGE& fr, bool draw, const POINT* origin)
{
    if (fr.hdc == nullptr)
        return 0;
    const size_t n = e.doc.size();
    // cpMin is forced into the document, and a negative cpMax stands for the end of the text.
    const size_t from = static_cast<size_t>(std::clamp<LONG>(fr.chrg.cpMin, 0, static_cast<LONG>(n)));
    const size_t to = fr.chrg.cpMax < 0 ? n : std::min(static_cast<size_t>(fr.chrg.cpMax), n);
    Measurer m(fr.hdc);
    // rc is in twips: 12240 of them at 600 dpi are 5100 pixels.
    const int width = std::max(1, m.TwipsToX(fr.rc.right - fr.rc.left));
    const int height = std::max(1, m.TwipsToY(fr.rc.bottom - fr.rc.top));
    // Lays out the whole document for this device, apart from the lines on the screen, and starts
    // at the line that holds from. A caller that passes the result as the next cpMin, with the
    // same width, gets one page after another.
    const std::vector<LineBox> lines = LayOut(e.doc, m, width);
    size_t l = LineOfIndex(lines, from);
    if (l >= lines.size())
        return static_cast<LRESULT>(to);
    const int top = lines[l].y;
    const POINT at = origin != nullptr ? *origin : POINT{m.TwipsToX(fr.rc.left), m.TwipsToY(fr.rc.top)};
    size_t next = from;
    if (draw)
    {
        SaveDC(fr.hdc);
        SetBkMode(fr.hdc, TRANSPARENT);
    }
    for (; l < lines.size(); ++l)
    {
        const LineBox& line = lines[l];
        if (line.start >= to && !(line.start == to && to == from))
            break;
        // The test next != from lets the first line through even when it is taller than the page.
        // Otherwise the same index would come back, and a printing loop would not advance.
        if (line.y + line.height - top > height && next != from)
            break;
        if (draw)
        {
            // A copy cut off at to, so that text behind the range stays off the page.
            LineBox clipped = line;
            clipped.end = std::min(line.end, to);
            DrawLine(e.doc, m, clipped, at.x, at.y - top, 0, 0, false, 0, 0);
        }
        next = std::min(line.next, to);
        // A line that takes up no characters, such as the empty one behind a final mark, ends the
        // band.
        if (line.next <= line.start)
        {
            next = to;
            break;
        }
    }
    if (draw)
        RestoreDC(fr.hdc, -1);
    return static_cast<LRESULT>(std::max(next, from == to ? to : next));
}

LRESULT GetTextRange(const RichEdit& e, TEXTRANGEA* range)
{
    if (range == nullptr || range->lpstrText == nullptr)
        return 0;
    const size_t n = e.doc.size();
    const size_t a = static_cast<size_t>(std::clamp<LONG>(range->chrg.cpMin, 0, static_cast<LONG>(n)));
    // Not allowed below a, so that b - a cannot wrap around.
    const size_t b = range->chrg.cpMax < 0 ? n : std::clamp<size_t>(static_cast<size_t>(range->chrg.cpMax), a, n);
    std::u32string text = e.doc.Text(a, b);
    std::string bytes = rich::ToAnsi(text);
    // The caller provides room for b - a characters and a zero. A character may turn into more
    // than one byte, so the bytes are cut to that number.
    bytes.resize(std::min(bytes.size(), b - a));
    std::memcpy(range->lpstrText, bytes.data(), bytes.size());
    range->lpstrText[bytes.size()] = '\0';
    return static_cast<LRESULT>(bytes.size());
}

// Positions are line indexes, and a page counts as five lines. The caret keeps its place in the
// text and may scroll out of view.
void VScroll(HWND hwnd, RichEdit& e, WORD code, int thumb)
{
    int first = e.firstLine;
    const int count = static_cast<int>(e.lines.size());
    switch (code)
    {
    case SB_LINEUP:
        --first;
        break;
    case SB_LINEDOWN:
        ++first;
        break;
    case SB_PAGEUP:
        first -= 5;
        break;
    case SB_PAGEDOWN:
        first += 5;
        break;
    case SB_TOP:
        first = 0;
        break;
    case SB_BOTTOM:
        first = count - 1;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        first = thumb;
        break;
    default:
        return;
    }
    // The last line can scroll up to the top of the window, but no further.
    e.firstLine = std::clamp(first, 0, std::max(0, count - 1));
    RichEditUpdateScrollBar(hwnd, e);
    PlaceCaret(hwnd, e);
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT Create(HWND hwnd, RichEdit& e, LPARAM lParam)
{
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    // lpszName may hold a resource number instead of a pointer, and such a value must not be read
    // as text.
    if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName) && *cs->lpszName)
        e.doc = rich::FromText(rich::FromAnsi(cs->lpszName), e.defaultFormat, ParaFormat{});
    // Laid out directly rather than through Changed: the first text does not count as a
    // modification and sends no notices.
    Relayout(hwnd, e);
    RichEditUpdateScrollBar(hwnd, e);
    return 0;
}

} // namespace

namespace detail
{

LRESULT RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        AttachControlState<RichEdit>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    // The state lives from WM_NCCREATE to WM_NCDESTROY. Messages outside that span get the default
    // handling.
    RichEdit* ep = State(hwnd);
    if (ep == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    RichEdit& e = *ep;
    switch (msg)
    {
    case WM_CREATE:
        return Create(hwnd, e, lParam);
    case WM_NCDESTROY:
        DetachControlState<RichEdit>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        RichEditPaint(hwnd, e);
        return 0;
    case WM_ERASEBKGND:
        // RichEditPaint fills the background itself, so nothing is erased here.
        return 1;
    case WM_SIZE:
        Refresh(hwnd, e, true);
        return 0;
    case WM_GETDLGCODE:
    {
        LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        // Gives these keys back, so that a dialog can use them for cancel, for moving the focus
        // and for its default button. ES_WANTRETURN keeps Return for the text.
        if (m != nullptr && m->message == WM_KEYDOWN &&
            (m->wParam == VK_ESCAPE || m->wParam == VK_TAB ||
             (m->wParam == VK_RETURN && !(RichEditStyle(hwnd) & ES_WANTRETURN))))
            code &= ~DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETFONT:
        // A window font has no effect, since the characters carry their own formats.
        return 0;
    case WM_SETTEXT:
    {
        const char* t = reinterpret_cast<const char*>(lParam);
        e.doc = rich::FromText(rich::FromAnsi(t != nullptr ? t : ""), e.defaultFormat, ParaFormat{});
        e.anchor = e.caret = 0;
        e.firstLine = 0;
        e.canUndo = false;
        e.modified = false;
        // Stores the text with the window as well. Because Changed is not used here, modified
        // stays false and no EN_CHANGE goes out.
        DefWindowProc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(t != nullptr ? t : ""));
        Refresh(hwnd, e, true);
        NotifySelection(hwnd, e);
        return TRUE;
    }
    case WM_GETTEXT:
    {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0)
            return 0;
        const std::string text = PlainText(e.doc);
        // wParam counts the closing zero, so 5 leaves room for 4 characters.
        const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        // Counts a mark as two characters, so the length agrees with what WM_GETTEXT delivers.
        return static_cast<LRESULT>(PlainText(e.doc).size());
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        // Set first, because PlaceCaret does nothing without it.
        e.focus = true;
        PlaceCaret(hwnd, e);
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyCommand(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e.focus = false;
        e.tracking = false;
        // Another window may already have made its own caret, which must not be destroyed.
        if (CaretOwner() == hwnd)
            DestroyCaret();
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyCommand(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        RichEditKeyDown(hwnd, e, static_cast<int>(wParam));
        return 0;
    case WM_CHAR:
        Char(hwnd, e, wParam);
        return 0;
    case WM_LBUTTONDOWN:
    {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // Handlers that run during SetFocus may have destroyed the control, so its state is looked
        // up again.
        RichEdit* again = State(hwnd);
        if (again == nullptr)
            return 0;
        const size_t at = IndexAt(hwnd, *again, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // With Shift the old anchor stays and the selection stretches to the click; otherwise both
        // ends go there and dragging starts from them.
        SetSelection(hwnd, *again, (wParam & MK_SHIFT) ? again->anchor : at, at);
        again->tracking = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (e.tracking && GetCapture() == hwnd)
        {
            const size_t at = IndexAt(hwnd, e, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // Saves the repaint and the notice while the pointer stays on the same character.
            if (at != e.caret)
                SetSelection(hwnd, e, e.anchor, at);
        }
        return 0;
    case WM_LBUTTONUP:
        if (e.tracking)
        {
            // Cleared before the capture is released, so the WM_CAPTURECHANGED that follows finds
            // the drag already over.
            e.tracking = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        e.tracking = false;
        return 0;
    case WM_LBUTTONDBLCLK:
    {
        const size_t at = IndexAt(hwnd, e, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        size_t a = at, b = at;
        // Grows to both sides over word characters: index 5 in "foo bar" selects 4..7.
        while (a > 0 && IsWordChar(e.doc.cells[a - 1].ch))
            --a;
        while (b < e.doc.size() && IsWordChar(e.doc.cells[b].ch))
            ++b;
        SetSelection(hwnd, e, a, b);
        return 0;
    }
    case WM_RBUTTONUP:
    {
        // The parent offers its context menu.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // WM_CONTEXTMENU carries screen coordinates, while the mouse message came with client
        // ones.
        ClientToScreen(hwnd, &p);
        if (const HWND target = NotifyTarget(hwnd))
            SendMessage(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_MOUSEWHEEL:
    {
        // Scrolls three lines per wheel notch: a delta of 240 is two notches and moves the view up
        // by 6 lines.
        const int steps = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        for (int i = 0; i < std::abs(steps) * 3; ++i)
            VScroll(hwnd, e, steps > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return 0;
    }
    case WM_VSCROLL:
        VScroll(hwnd, e, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_CUT:
        if (!ReadOnly(hwnd) && SelStart(e) != SelEnd(e) &&
            AskProtected(hwnd, e, SelStart(e), SelEnd(e), WM_CUT, 0, 0))
        {
            // Copied before Replace, which removes the text.
            CopySelection(hwnd, e);
            Replace(hwnd, e, Doc{{}, {ParaFormat{}}, std::nullopt}, Change::Other);
        }
        return 0;
    case WM_COPY:
        CopySelection(hwnd, e);
        return 0;
    case WM_PASTE:
        Paste(hwnd, e, 0, WM_PASTE);
        return 0;
    case EM_PASTESPECIAL:
        Paste(hwnd, e, static_cast<UINT>(wParam), WM_PASTE);
        return 0;
    case WM_CLEAR:
        DeleteSelection(hwnd, e, WM_CLEAR, 0);
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        if (!e.canUndo)
            return FALSE;
        // Swapping rather than copying back keeps the undone state, so a second undo brings the
        // change back.
        std::swap(e.doc, e.undoDoc);
        std::swap(e.anchor, e.undoAnchor);
        std::swap(e.caret, e.undoCaret);
        e.anchor = std::min(e.anchor, e.doc.size());
        e.caret = std::min(e.caret, e.doc.size());
        e.lastChange = Change::Other;
        Changed(hwnd, e);
        return TRUE;
    case EM_CANUNDO:
        return e.canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        e.canUndo = false;
        return 0;
    case EM_CANPASTE:
        return CanPaste(static_cast<UINT>(wParam)) ? TRUE : FALSE;
    case EM_GETSEL:
    {
        const size_t a = SelStart(e), b = SelEnd(e);
        if (wParam != 0)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(a);
        if (lParam != 0)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(b);
        // Larger indexes do not fit into two 16-bit halves. The values written through the
        // pointers are still complete.
        if (a > 0xFFFF || b > 0xFFFF)
            return -1;
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b)));
    }
    case EM_SETSEL:
    case EM_EXSETSEL:
    {
        LONG a = 0, b = 0;
        if (msg == EM_SETSEL)
        {
            a = static_cast<LONG>(static_cast<int>(wParam));
            b = static_cast<LONG>(static_cast<int>(lParam));
        }
        else if (const auto* r = reinterpret_cast<const CHARRANGE*>(lParam))
        {
            a = r->cpMin;
            b = r->cpMax;
        }
        const LONG n = static_cast<LONG>(e.doc.size());
        // A negative start drops the selection and leaves the caret where it is, 0 and -1 select
        // everything, and another negative end stands for the end of the text. The first index
        // becomes the anchor and the second the caret.
        if (a < 0)
            SetSelection(hwnd, e, e.caret, e.caret);
        else if (a == 0 && b == -1)
            SetSelection(hwnd, e, 0, static_cast<size_t>(n));
        else
            SetSelection(hwnd, e, static_cast<size_t>(std::min(a, n)),
                         static_cast<size_t>(b < 0 ? n : std::min(b, n)));
        return static_cast<LRESULT>(SelEnd(e));
    }
    case EM_EXGETSEL:
        if (auto* r = reinterpret_cast<CHARRANGE*>(lParam))
        {
            r->cpMin = static_cast<LONG>(SelStart(e));
            r->cpMax = static_cast<LONG>(SelEnd(e));
        }
        return 0;
    case EM_REPLACESEL:
    {
        const char* t = reinterpret_cast<const char*>(lParam);
        if (!AskProtected(hwnd, e, SelStart(e), SelEnd(e), EM_REPLACESEL, wParam, lParam))
            return 0;
        Doc d = rich::FromText(rich::FromAnsi(t != nullptr ? t : ""), InsertionFormat(e),
                               e.doc.paras[std::min(e.doc.ParaOf(SelStart(e)), e.doc.paras.size() - 1)]);
        if (!wParam)
            e.lastChange = Change::Other;
        Replace(hwnd, e, std::move(d), Change::Other);
        return 0;
    }
    case EM_GETCHARFORMAT:
        return GetCharFormat(e, wParam, reinterpret_cast<CHARFORMATA*>(lParam));
    case EM_SETCHARFORMAT:
        return SetCharFormat(hwnd, e, wParam, lParam);
    case EM_GETPARAFORMAT:
        return GetParaFormat(e, reinterpret_cast<PARAFORMAT*>(lParam));
    case EM_SETPARAFORMAT:
        return SetParaFormat(hwnd, e, lParam);
    case EM_GETEVENTMASK:
        return static_cast<LRESULT>(e.eventMask);
    case EM_SETEVENTMASK:
    {
        const DWORD old = e.eventMask;
        e.eventMask = static_cast<DWORD>(lParam);
        return static_cast<LRESULT>(old);
    }
    case EM_STREAMIN:
        return StreamIn(hwnd, e, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_STREAMOUT:
        return StreamOut(e, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_GETMODIFY:
        return e.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        e.modified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
    {
        const DWORD s = RichEditStyle(hwnd);
        SetWindowLongPtr(hwnd, GWL_STYLE,
                         static_cast<LONG_PTR>(wParam ? (s | ES_READONLY) : (s & ~ES_READONLY)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT:
    {
        const LPARAM v = msg == EM_LIMITTEXT ? static_cast<LPARAM>(wParam) : lParam;
        // Zero does not mean unlimited here; it brings back the default limit.
        e.limit = v <= 0 ? kDefaultLimit : static_cast<size_t>(v);
        return 0;
    }
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(e.limit);
    case EM_SETTARGETDEVICE:
        // lParam is the line width in twips, and 0 goes back to wrapping at the window's width.
        e.targetWidth = static_cast<LONG>(std::max<LPARAM>(0, lParam));
        Refresh(hwnd, e, true);
        return TRUE;
    case EM_SETLANGOPTIONS:
        e.langOptions = lParam;
        return TRUE;
    case EM_GETLANGOPTIONS:
        return e.langOptions;
    case EM_SETBKGNDCOLOR:
    {
        // Reports the colour in effect until now, which is the system's when none was set.
        const COLORREF old = e.backgroundSet ? e.background : GetSysColor(COLOR_WINDOW);
        // A nonzero wParam goes back to the system colour, and the colour passed along is then not
        // used for painting.
        e.backgroundSet = wParam == 0;
        e.background = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(old);
    }
    case EM_HIDESELECTION:
        e.hideSelection = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_SETOLECALLBACK:
        return FALSE;
    case EM_GETOLEINTERFACE:
        // No interface is offered, so the caller's pointer is cleared and does not keep a stale
        // value.
        if (lParam != 0)
            *reinterpret_cast<void**>(lParam) = nullptr;
        return 0;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(std::max<size_t>(1, e.lines.size()));
    case EM_LINEINDEX:
    {
        const int line = static_cast<int>(wParam);
        // A negative line number stands for the line with the caret.
        const size_t l = line < 0 ? LineOfIndex(e.lines, e.caret) : static_cast<size_t>(line);
        if (l >= e.lines.size())
            return -1;
        return static_cast<LRESULT>(e.lines[l].start);
    }
    case EM_LINELENGTH:
    {
        const int at = static_cast<int>(wParam);
        if (e.lines.empty())
            return 0;
        // The parameter is a character index, not a line number. The length leaves out the mark
        // and a space dropped at the break.
        const size_t l = LineOfIndex(e.lines, at < 0 ? e.caret : static_cast<size_t>(at));
        return static_cast<LRESULT>(e.lines[l].end - e.lines[l].start);
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR:
    {
        const LPARAM at = msg == EM_LINEFROMCHAR ? static_cast<LPARAM>(static_cast<int>(wParam)) : lParam;
        return static_cast<LRESULT>(LineOfIndex(e.lines, at < 0 ? SelStart(e) : static_cast<size_t>(at)));
    }
    case EM_LINESCROLL:
        // lParam is a number of lines relative to the current top, and the sum is capped to the
        // lines there are.
        e.firstLine = std::clamp(e.firstLine + static_cast<int>(lParam), 0,
                                 std::max(0, static_cast<int>(e.lines.size()) - 1));
        RichEditUpdateScrollBar(hwnd, e);
        PlaceCaret(hwnd, e);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_SCROLLCARET:
        ScrollToCaret(hwnd, e);
        RichEditUpdateScrollBar(hwnd, e);
        PlaceCaret(hwnd, e);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_POSFROMCHAR:
    {
        auto* out = reinterpret_cast<POINTL*>(wParam);
        // The index doc.size() is accepted: it is the place behind the last character.
        if (out == nullptr || lParam < 0 || static_cast<size_t>(lParam) > e.doc.size())
            return 0;
        const POINT p = CharPos(hwnd, e, static_cast<size_t>(lParam));
        out->x = p.x;
        out->y = p.y;
        return 0;
    }
    case EM_CHARFROMPOS:
    {
        const auto* p = reinterpret_cast<const POINTL*>(lParam);
        if (p == nullptr)
            return 0;
        return static_cast<LRESULT>(IndexAt(hwnd, e, POINT{p->x, p->y}));
    }
    case EM_GETTEXTRANGE:
        return GetTextRange(e, reinterpret_cast<TEXTRANGEA*>(lParam));
    case EM_FORMATRANGE:
    {
        const auto* fr = reinterpret_cast<const FORMATRANGE*>(lParam);
        if (fr == nullptr)
        {
            e.bandSet = false;
            return 0;
        }
        // Kept for EM_DISPLAYBAND, together with the caller's DC handle, which therefore has to
        // stay valid until then. A null lParam, handled above, ends this.
        e.band = *fr;
        e.bandSet = true;
        return FormatBand(e, *fr, wParam != 0, nullptr);
    }
    case EM_DISPLAYBAND:
    {
        const auto* r = reinterpret_cast<const RECT*>(lParam);
        if (!e.bandSet || r == nullptr)
            return FALSE;
        const POINT origin{r->left, r->top};
        // Lays the same range out again and draws it at the corner of the given rectangle instead
        // of the one in band.rc.
        FormatBand(e, e.band, true, &origin);
        return TRUE;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace detail

void RegisterRichEditClass()
{
    // Both class names lead to the same procedure. CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to
    // arrive at all.
    detail::RegisterControlClass(RICHEDIT_CLASS, detail::RichEditProc, CS_DBLCLKS, IDC_IBEAM, -1);
    detail::RegisterControlClass(RICHEDIT_CLASS20A, detail::RichEditProc, CS_DBLCLKS, IDC_IBEAM, -1);
}

} // namespace win
