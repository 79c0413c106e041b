/*
 * Lays out a string in a rectangle and either measures it or draws it with TextOutA. The text is
 * cut into paragraphs, and each one goes through mark removal, tab expansion and wrapping in that
 * order, ending as Line entries that pair the shown text with the index of its underlined letter.
 * Ellipsis shortening then edits those lines in place. Measuring and drawing both work from the
 * same finished list. Widths come from the font selected in the device context, so the caller
 * selects it first.
 */
#include "win/gdi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace win
{

namespace
{

struct Line
{
    std::string text;
    int underline = -1; // index in text of the mnemonic letter, or -1
};

int Width(HDC hdc, const std::string& s)
{
    if (s.empty())
        return 0;
    SIZE size{};
    GetTextExtentPoint32A(hdc, s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
}

// Removes the "&" marks; the position of the underlined letter in the result.
std::string StripPrefix(const std::string& in, UINT format, int* underline)
{
    *underline = -1;
    if (format & DT_NOPREFIX)
        return in;
    std::string out;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // A mark takes the next character with it, so "&&" leaves one "&" and no underline. Only
        // the first marked letter counts: "A&&B &C" becomes "A&B C" with underline 4.
        if (in[i] == '&' && i + 1 < in.size())
        {
            ++i;
            // out.size() is the index the letter is about to take. DT_HIDEPREFIX still drops the
            // mark but leaves the index at -1.
            if (in[i] != '&' && *underline < 0 && !(format & DT_HIDEPREFIX))
                *underline = static_cast<int>(out.size());
        }
        else if (in[i] == '&')
        {
            // An "&" at the very end has no letter to mark and is dropped.
            continue;
        }
        out.push_back(in[i]);
    }
    return out;
}

std::string ExpandTabs(HDC hdc, const std::string& s)
{
    if (s.find('\t') == std::string::npos)
        return s;
    // Tab stops every eight average characters, filled with spaces.
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    const int stop = std::max(1, static_cast<int>(tm.tmAveCharWidth) * 8);
    const int space = std::max(1, Width(hdc, " "));
    std::string out;
    for (char c : s)
    {
        if (c != '\t')
        {
            out.push_back(c);
            continue;
        }
        const int x = Width(hdc, out);
        // The next stop strictly past x: with stops every 48 units, x = 48 and x = 50 both give
        // 96.
        const int target = (x / stop + 1) * stop;
        do
            out.push_back(' ');
        while (Width(hdc, out) < target && (Width(hdc, out) - x) < stop + space);
    }
    return out;
}

// Splits a paragraph into lines no wider than `width` at blanks; a single
// word wider than that stays whole on its own line.
void WrapParagraph(HDC hdc, const std::string& para, int underline, int width,
                   std::vector<Line>* out)
{
    size_t start = 0;
    while (true)
    {
        if (start >= para.size())
        {
            // An empty paragraph still yields one line, which keeps blank lines in the height.
            if (start == 0)
                out->push_back(Line{std::string(), -1});
            return;
        }
        size_t end = start;
        size_t lastBreak = std::string::npos;
        while (end < para.size())
        {
            // Noted before the width test, so that a blank which is itself the overflowing
            // character can serve as the break.
            if (para[end] == ' ')
                lastBreak = end;
            // The end > start test lets one character through whatever the width, so each round
            // moves forward.
            if (Width(hdc, para.substr(start, end - start + 1)) > width && end > start)
                break;
            ++end;
        }
        size_t cut = end;
        size_t next = end;
        if (end < para.size())
        {
            if (lastBreak != std::string::npos && lastBreak >= start)
            {
                // In a fixed-width font with room for five characters, "one two" overflows at
                // index 5; the blank at 3 is the cut and the next line starts at 4.
                cut = lastBreak;
                next = lastBreak + 1;
            }
            else
            {
                // A word longer than the line: it runs to its end.
                while (cut < para.size() && para[cut] != ' ')
                    ++cut;
                next = cut < para.size() ? cut + 1 : cut;
            }
        }
        std::string text = para.substr(start, cut - start);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        // Rebased from the paragraph to this line; a letter outside start..cut belongs to another
        // line and gives -1 here.
        const int u = (underline >= static_cast<int>(start) && underline < static_cast<int>(cut))
                          ? underline - static_cast<int>(start)
                          : -1;
        out->push_back(Line{text, u});
        while (next < para.size() && para[next] == ' ')
            ++next;
        if (next >= para.size())
            return;
        start = next;
    }
}

std::string WithEllipsis(HDC hdc, const std::string& text, int width)
{
    if (Width(hdc, text) <= width)
        return text;
    std::string kept = text;
    // The dots count towards the width. If even they are too wide, nothing of the text is kept and
    // they are returned alone.
    while (!kept.empty() && Width(hdc, kept + "...") > width)
        kept.pop_back();
    return kept + "...";
}

} // namespace

int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format)
{
    if (hdc == nullptr || text == nullptr || rect == nullptr)
        return 0;
    const size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    std::string source(text, length);
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    const int lineHeight =
        tm.tmHeight + ((format & DT_EXTERNALLEADING) ? static_cast<int>(tm.tmExternalLeading) : 0);
    const int width = rect->right - rect->left;

    // Paragraphs, each with its mnemonic.
    std::vector<Line> lines;
    std::vector<std::string> paragraphs;
    if (format & DT_SINGLELINE)
    {
        paragraphs.push_back(source);
    }
    else
    {
        size_t start = 0;
        // Runs one past the end, so that the last paragraph, which no line break closes, is stored
        // too.
        for (size_t i = 0; i <= source.size(); ++i)
        {
            if (i == source.size() || source[i] == '\n' || source[i] == '\r')
            {
                paragraphs.push_back(source.substr(start, i - start));
                if (i + 1 < source.size() && source[i] == '\r' && source[i + 1] == '\n')
                    ++i;
                start = i + 1;
            }
        }
    }
    for (const std::string& para : paragraphs)
    {
        int underline = -1;
        std::string shown = StripPrefix(para, format, &underline);
        if (format & DT_EXPANDTABS)
            shown = ExpandTabs(hdc, shown);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
            WrapParagraph(hdc, shown, underline, width, &lines);
        else
            lines.push_back(Line{shown, underline});
    }
    // An empty string has come through as one empty line; dropping it makes the height 0.
    if (source.empty())
        lines.clear();
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
    {
        for (Line& line : lines)
        {
            const std::string cut = WithEllipsis(hdc, line.text, width);
            if (cut != line.text)
            {
                // The last three characters are the dots, so a letter at or past them was cut
                // away. "Save" cut to "Sa..." has size 5: underline 1 stays, underline 2 is
                // cleared.
                if (line.underline >= static_cast<int>(cut.size()) - 3)
                    line.underline = -1;
                line.text = cut;
            }
        }
    }

    int widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, Width(hdc, line.text));
    const int height = static_cast<int>(lines.size()) * lineHeight;

    // Measuring ends before the context is changed. The top left corner stays put, and wrapping
    // has used the width that was passed in.
    if (format & DT_CALCRECT)
    {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    int y = rect->top;
    if (format & DT_SINGLELINE)
    {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    // The clip and the alignment set below last only until RestoreDC at the end.
    const int saved = SaveDC(hdc);
    if (!(format & DT_NOCLIP))
        IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    // Makes x and y mean the top left corner of a line, whatever alignment the caller had set.
    SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    const COLORREF color = GetTextColor(hdc);
    const int top = y;
    for (const Line& line : lines)
    {
        const int w = Width(hdc, line.text);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        if (!(format & DT_PREFIXONLY) && !line.text.empty())
            TextOutA(hdc, x, y, line.text.data(), static_cast<int>(line.text.size()));
        if (line.underline >= 0 && line.underline < static_cast<int>(line.text.size()))
        {
            // The letter's extent is the difference between two prefix widths, with and without
            // it.
            const int from = x + Width(hdc, line.text.substr(0, static_cast<size_t>(line.underline)));
            const int to =
                x + Width(hdc, line.text.substr(0, static_cast<size_t>(line.underline) + 1));
            const int underY = y + tm.tmAscent + 1;
            const HPEN pen = CreatePen(PS_SOLID, 1, color);
            const HGDIOBJ oldPen = SelectObject(hdc, pen);
            MoveToEx(hdc, from, underY, nullptr);
            LineTo(hdc, to, underY);
            // The pen has to leave the context before it can be deleted.
            SelectObject(hdc, oldPen);
            DeleteObject(pen);
        }
        y += lineHeight;
    }
    RestoreDC(hdc, saved);
    // For centred or bottom text the result runs from the rectangle's top to the text's bottom: a
    // rectangle 40 high with a line of 16 starts at 12 and returns 28.
    return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))
               ? top - rect->top + height
               : height;
}

} // namespace win
