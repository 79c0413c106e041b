// The "Edit" control: single- and multi-line text with selection, the
// clipboard, one level of undo, a length limit, scrolling and the caret.
// Lines end in "\r\n"; a multi-line edit without horizontal scrolling wraps
// its lines at word boundaries.
#include "control_internal.h"

#include "win/clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace win
{
namespace
{

// Both limits count bytes of text, with each line break taking two.
constexpr size_t kDefaultLimit = 30000;
constexpr size_t kMaxLimit = 0x7FFFFFFE;

// One line as displayed, given as a range of Edit::text. Spaces swallowed at a wrap belong to no
// line, so start + length may lie before the next line's start even without a line break.
struct EditLine
{
    size_t start = 0;
    size_t length = 0; // visible characters, without the line break
};

// The kind of the latest edit. Successive edits of one kind share an undo snapshot, while None
// makes the next undoable edit take a new one.
enum class Action
{
    None,
    Typing,
    Deleting
};

// The state of one control, attached at WM_NCCREATE and detached at WM_NCDESTROY. The lines are
// derived from the text, so EditLayout has to run after a change to the text, font, margins, tabs
// or size and before an index is turned into a line or position.
struct Edit
{
    std::string text;
    // The end of the selection that stays put while the caret moves. It may lie on either side of
    // the caret, and equal values mean no selection.
    size_t anchor = 0;
    size_t caret = 0;
    size_t limit = kDefaultLimit;
    bool modified = false;
    // A copy of the whole text, not a difference. Undo swaps it with the live text.
    std::string undoText;
    size_t undoAnchor = 0;
    size_t undoCaret = 0;
    bool canUndo = false;
    Action lastAction = Action::None;
    HFONT font = nullptr;
    // In client coordinates, and used only while formatSet is true; otherwise the rectangle is
    // worked out from the client area and margins.
    RECT format;
    bool formatSet = false;
    int leftMargin = 1;
    int rightMargin = 1;
    // Index into lines of the topmost line shown.
    int firstLine = 0;
    // Pixels by which the text is shifted to the left.
    int xOffset = 0;
    // Zero shows the text as it is.
    char password = 0;
    bool focus = false;
    // True while a mouse drag is extending the selection.
    bool tracking = false;
    std::vector<EditLine> lines{EditLine{}}; // never empty
    std::vector<int> tabs;           // pixels from a line's start
};

// The style is read afresh on each call, so a change such as EM_SETREADONLY takes effect at once.
DWORD EditStyle(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}
bool Multi(HWND hwnd)
{
    return (EditStyle(hwnd) & ES_MULTILINE) != 0;
}
bool Wraps(HWND hwnd)
{
    // Either sign of horizontal scrolling, the automatic style or a scroll bar, turns wrapping
    // off.
    const DWORD s = EditStyle(hwnd);
    return (s & ES_MULTILINE) && !(s & ES_AUTOHSCROLL) && !(s & WS_HSCROLL);
}

size_t SelStart(const Edit& e)
{
    return std::min(e.anchor, e.caret);
}
size_t SelEnd(const Edit& e)
{
    return std::max(e.anchor, e.caret);
}

// The text as shown: password characters in place of the letters.
std::string Shown(const Edit& e, size_t start, size_t length)
{
    // The mask is as long as the text it hides, so text indices and display positions stay in
    // step. Tabs are masked too.
    if (e.password != 0)
        return std::string(length, e.password);
    return e.text.substr(start, length);
}

// A device context with the control's font, released on scope exit.
class FontDC
{
  public:
    // GetDC can fail, which leaves get() null; Width then answers 0 and the layout does not wrap.
    FontDC(HWND hwnd, const Edit& e) : hwnd_(hwnd), hdc_(GetDC(hwnd))
    {
        if (hdc_ != nullptr)
            SelectObject(hdc_, detail::ControlFont(e.font));
    }
    ~FontDC()
    {
        if (hdc_ != nullptr)
            ReleaseDC(hwnd_, hdc_);
    }
    // A copy would release the same device context twice.
    FontDC(const FontDC&) = delete;
    FontDC& operator=(const FontDC&) = delete;
    HDC get() const { return hdc_; }

  private:
    HWND hwnd_;
    HDC hdc_;
};

// The next tab stop after x: the set stops (pixels), then every
// 32 dialog units (8 average characters), as when none are set.
int NextTabStop(HDC hdc, const Edit& e, int x)
{
    for (int stop : e.tabs)
        if (stop > x)
            return stop;
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    // A single stop is repeated as an interval: with one stop at 40, a pen at 95 goes to (95 / 40
    // + 1) * 40 = 120. With none or several, the default spacing takes over past the last one.
    const int every =
        e.tabs.size() == 1 ? e.tabs[0] : std::max<int>(1, static_cast<int>(tm.tmAveCharWidth) * 8);
    return (x / std::max(1, every) + 1) * std::max(1, every);
}

// Width of the text from start, tabs measured from start.
int Width(HDC hdc, const Edit& e, size_t start, size_t length)
{
    if (hdc == nullptr || length == 0)
        return 0;
    const std::string shown = Shown(e, start, length);
    int pen = 0;
    size_t from = 0;
    // Each pass adds the run up to the next tab and then jumps to the stop. If "ab" is 12 pixels
    // wide and the stops lie every 48, the "c" of "ab\tc" begins at 48. As a tab's width depends
    // on where it falls, start should be the beginning of a line.
    while (true)
    {
        const size_t tab = shown.find('\t', from);
        const size_t end = tab == std::string::npos ? shown.size() : tab;
        pen += detail::TextWidth(hdc, shown.substr(from, end - from));
        if (tab == std::string::npos)
            return pen;
        pen = NextTabStop(hdc, e, pen);
        from = tab + 1;
    }
}

// Draws the characters [from, to) of a line starting at lineStart whose
// text begins at x0, each run between tabs in its place.
void DrawSpan(HDC hdc, const Edit& e, int x0, int y, size_t lineStart, size_t from, size_t to)
{
    size_t at = from;
    while (at < to)
    {
        size_t end = at;
        // Under a password character a tab is masked like the rest, so it does not end the run.
        while (end < to && (e.password != 0 || e.text[end] != '\t'))
            ++end;
        if (end > at)
        {
            // The run's place is measured from the line's start rather than from the first
            // character drawn, so a selected part lands exactly on top of the same text drawn
            // before.
            const std::string run = Shown(e, at, end - at);
            TextOutA(hdc, x0 + Width(hdc, e, lineStart, at - lineStart), y, run.data(),
                     static_cast<int>(run.size()));
        }
        // Steps over the tab that ended the run. At the end of the span it goes one past `to`,
        // which ends the loop as well.
        at = end + 1;
    }
}

int LineHeight(HWND hwnd, const Edit& e)
{
    return detail::FontHeight(hwnd, e.font);
}

RECT DefaultFormat(HWND hwnd, const Edit& e)
{
    RECT c{};
    GetClientRect(hwnd, &c);
    c.left += e.leftMargin;
    c.right -= e.rightMargin;
    if (Multi(hwnd))
        c.top += 1;
    else
    {
        // A single line sits in the middle when the control is taller than it.
        const int h = LineHeight(hwnd, e);
        // In a 24-pixel client area with a 13-pixel font the spare 11 gives min(5, 3), so the text
        // starts 3 pixels down. A control lower than its font has negative spare and stays at 0.
        const int spare = (c.bottom - c.top) - h;
        c.top += std::max(0, std::min(spare / 2, 1 + spare / 4));
    }
    // Margins wider than the control leave an empty rectangle, not an inverted one with a negative
    // width.
    if (c.right < c.left)
        c.right = c.left;
    if (c.bottom < c.top)
        c.bottom = c.top;
    return c;
}

RECT Format(HWND hwnd, const Edit& e)
{
    return e.formatSet ? e.format : DefaultFormat(hwnd, e);
}

// Rebuilds the lines from the whole text. Afterwards there is at least one line, the first starts
// at 0 and the starts ascend, which LineOf relies on.
void EditLayout(HWND hwnd, Edit& e)
{
    e.lines.clear();
    if (!Multi(hwnd))
    {
        // A single-line edit has one line holding everything, including when the text is empty.
        e.lines.push_back(EditLine{0, e.text.size()});
        return;
    }
    const bool wrap = Wraps(hwnd);
    const RECT f = Format(hwnd, e);
    const int width = std::max<int>(1, f.right - f.left);
    FontDC dc(hwnd, e);
    size_t pos = 0;
    while (true)
    {
        // The text up to the next line break is one hard line, which the inner loop may split into
        // several displayed ones.
        size_t end = e.text.find("\r\n", pos);
        const size_t hardEnd = end == std::string::npos ? e.text.size() : end;
        size_t start = pos;
        // The hard line wrapped at word boundaries.
        while (wrap && dc.get() != nullptr && hardEnd > start)
        {
            // No character is narrower than a pixel: a line holds at most
            // `width` of them, so only that many are ever measured.
            const size_t span = std::min<size_t>(hardEnd - start, static_cast<size_t>(width) + 1);
            // The rest of the hard line fits, so it is left for the push after the loop.
            if (span == hardEnd - start && Width(dc.get(), e, start, span) <= width)
                break;
            // The longest run from start that fits (widths grow with length).
            size_t lo = start, hi = start + span;
            while (lo < hi)
            {
                // Rounding up is needed because lo = mid must make progress: with hi = lo + 1,
                // rounding down would give mid = lo again and the loop would not end.
                const size_t mid = lo + (hi - lo + 1) / 2;
                if (Width(dc.get(), e, start, mid - start) <= width)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            const size_t fit = lo;
            size_t brk = fit;
            // Goes back to a place next to a space. In "hello world" with 8 characters fitting, it
            // stops at 6, before the "w"; with 5 fitting it stays at 5, on the space itself.
            while (brk > start && e.text[brk] != ' ' && e.text[brk - 1] != ' ')
                --brk;
            // A word longer than the line is cut where it stops fitting. At least one character is
            // taken even if none fits, or the loop would never advance.
            if (brk == start)
                brk = std::max(fit, start + 1);
            size_t next = brk;
            // Spaces at the break are dropped from the display, so the next line starts with a
            // word.
            while (next < hardEnd && e.text[next] == ' ')
                ++next;
            e.lines.push_back(EditLine{start, brk - start});
            start = next;
        }
        // This also makes the empty lines: "a\r\n" gives one line at 0 with length 1 and a second
        // at 3 with length 0, where the caret can stand.
        e.lines.push_back(EditLine{start, hardEnd - start});
        if (end == std::string::npos)
            break;
        pos = end + 2;
    }
}

int LineOf(const Edit& e, size_t index)
{
    // Searching from the end finds the last line that starts at or before the index. An index at a
    // wrap point thus belongs to the lower line, and one inside a line break or among dropped
    // spaces to the line before it.
    for (size_t i = e.lines.size(); i-- > 0;)
    {
        if (e.lines[i].start <= index)
        {
            return static_cast<int>(i);
        }
    }
    return 0;
}

int VisibleLines(HWND hwnd, const Edit& e)
{
    // Only whole lines count: 50 pixels at 13 per line give 3. The result is at least 1, so paging
    // always moves.
    const RECT f = Format(hwnd, e);
    return std::max(1, static_cast<int>((f.bottom - f.top) / std::max(1, LineHeight(hwnd, e))));
}

// Left edge of the line's text before scrolling (its alignment).
int LineLeft(HWND hwnd, const Edit& e, HDC hdc, const EditLine& line)
{
    const RECT f = Format(hwnd, e);
    const DWORD s = EditStyle(hwnd);
    if ((s & (ES_CENTER | ES_RIGHT)) == 0)
        return f.left;
    const int w = Width(hdc, e, line.start, line.length);
    const int room = f.right - f.left;
    // Text that fills or exceeds the room starts at the left edge whatever its alignment, so that
    // the horizontal offset alone decides what shows.
    if (w >= room)
        return f.left;
    // With 100 pixels of room and 40 of text, centring adds 30 on the left. Right alignment wins
    // if both styles are set.
    return (s & ES_RIGHT) ? f.right - w : f.left + (room - w) / 2;
}

// The result is in client coordinates and may lie outside the control when the index is scrolled
// out of view.
POINT PosFromChar(HWND hwnd, const Edit& e, size_t index)
{
    FontDC dc(hwnd, e);
    const int lineIndex = LineOf(e, index);
    const EditLine& line = e.lines[static_cast<size_t>(lineIndex)];
    // An index among spaces dropped at a wrap, or inside a line break, is shown at the end of its
    // line.
    const size_t in = std::min(index - line.start, line.length);
    const RECT f = Format(hwnd, e);
    return POINT{LineLeft(hwnd, e, dc.get(), line) - e.xOffset + Width(dc.get(), e, line.start, in),
                 f.top + (lineIndex - e.firstLine) * LineHeight(hwnd, e)};
}

size_t CharFromPos(HWND hwnd, const Edit& e, POINT pt)
{
    const RECT f = Format(hwnd, e);
    const int h = std::max(1, LineHeight(hwnd, e));
    // A point above the text counts as the line before the first visible one. Dragging above the
    // control therefore moves the caret up a line, and SetSelection scrolls after it.
    int lineIndex = e.firstLine + (pt.y >= f.top ? (pt.y - f.top) / h : -1);
    lineIndex = std::clamp(lineIndex, 0, static_cast<int>(e.lines.size()) - 1);
    const EditLine& line = e.lines[static_cast<size_t>(lineIndex)];
    FontDC dc(hwnd, e);
    const int x = pt.x - LineLeft(hwnd, e, dc.get(), line) + e.xOffset;
    // The last boundary at or left of x, then the nearer of it and the next.
    size_t lo = 0, hi = line.length;
    while (lo < hi)
    {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (Width(dc.get(), e, line.start, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo < line.length)
    {
        // With boundaries at 10 and 18, an x of 13 keeps the left one while 14, the exact middle,
        // takes the right one.
        const int left = Width(dc.get(), e, line.start, lo);
        const int right = Width(dc.get(), e, line.start, lo + 1);
        if (x - left >= right - x)
            ++lo;
    }
    return line.start + lo;
}

void UpdateScrollBars(HWND hwnd, Edit& e)
{
    const DWORD s = EditStyle(hwnd);
    if (s & WS_VSCROLL)
    {
        SCROLLINFO si;
        // SIF_DISABLENOSCROLL greys an unneeded bar instead of removing it, so the client width,
        // and with it the wrapping, does not change as the text grows.
        si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        // The range is inclusive, so the last line's index is its end.
        si.nMax = static_cast<int>(e.lines.size()) - 1;
        si.nPage = static_cast<UINT>(VisibleLines(hwnd, e));
        si.nPos = e.firstLine;
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
    if (s & WS_HSCROLL)
    {
        FontDC dc(hwnd, e);
        // The widest line sets the range, so each line is measured on every update.
        int widest = 0;
        for (const EditLine& l : e.lines)
            widest = std::max(widest, Width(dc.get(), e, l.start, l.length));
        const RECT f = Format(hwnd, e);
        SCROLLINFO si;
        si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        si.nMax = widest;
        si.nPage = static_cast<UINT>(std::max<LONG>(1, f.right - f.left));
        si.nPos = e.xOffset;
        SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
    }
}

void PlaceCaret(HWND hwnd, Edit& e)
{
    // The caret is shared between windows, and without the focus it may be showing somewhere else.
    if (!e.focus)
        return;
    const POINT p = PosFromChar(hwnd, e, e.caret);
    SetCaretPos(p.x, p.y);
}

// Scrolls so that the caret shows; says which way it scrolled (EN_VSCROLL,
// EN_HSCROLL, or 0 and 0), for the caller to announce once it is done.
std::pair<WORD, WORD> ScrollCaretIntoView(HWND hwnd, Edit& e)
{
    const int lineIndex = LineOf(e, e.caret);
    const int visible = VisibleLines(hwnd, e);
    const int oldFirst = e.firstLine, oldX = e.xOffset;
    if (Multi(hwnd))
    {
        if (lineIndex < e.firstLine)
            e.firstLine = lineIndex;
        else if (lineIndex >= e.firstLine + visible)
            e.firstLine = lineIndex - visible + 1;
    }
    // Deleting text can leave the first line beyond the end of the list, even when the caret
    // needed no scrolling.
    e.firstLine = std::clamp(e.firstLine, 0, std::max(0, static_cast<int>(e.lines.size()) - 1));
    if (!Wraps(hwnd))
    {
        FontDC dc(hwnd, e);
        const EditLine& line = e.lines[static_cast<size_t>(lineIndex)];
        const int x = Width(dc.get(), e, line.start, std::min(e.caret - line.start, line.length));
        const RECT f = Format(hwnd, e);
        const int room = std::max<int>(1, f.right - f.left);
        // Leaves a quarter of the width between the caret and the edge, so that typing does not
        // scroll at each character. With 100 pixels of room and no offset, an x of 120 gives an
        // offset of 45 and puts the caret at 75.
        if (x < e.xOffset)
            e.xOffset = std::max(0, x - room / 4);
        else if (x > e.xOffset + room - 1)
            e.xOffset = x - room + room / 4;
        // Everything fits again: no offset.
        if (Width(dc.get(), e, line.start, line.length) < room && !Multi(hwnd))
            e.xOffset = 0;
    }
    else
        e.xOffset = 0;
    // The offsets are compared with their old values, so the caller announces a scroll only if one
    // really happened.
    if (oldFirst != e.firstLine || oldX != e.xOffset)
        InvalidateRect(hwnd, nullptr, TRUE);
    return {oldFirst != e.firstLine ? EN_VSCROLL : WORD{0},
            oldX != e.xOffset ? EN_HSCROLL : WORD{0}};
}

void Announce(HWND hwnd, std::pair<WORD, WORD> scrolled)
{
    if (scrolled.first != 0)
        detail::NotifyCommand(hwnd, scrolled.first);
    // The parent's handler for the first notification may have destroyed the control, so the
    // window is checked before the second.
    if (scrolled.second != 0 && IsWindow(hwnd))
        detail::NotifyCommand(hwnd, scrolled.second);
}

// The window object keeps its own copy of the text, which has to follow each change made here.
void SyncWindowText(HWND hwnd, const Edit& e)
{
    if (WindowObject* w = detail::LookupWindow(hwnd))
        w->text = e.text;
}

// After the text or the selection moved: layout, scroll bars, caret, paint.
std::pair<WORD, WORD> Refresh(HWND hwnd, Edit& e, bool textChanged)
{
    // The layout comes first because scrolling looks up the caret's line, and the scroll bars come
    // after it because they show the resulting offsets. Callers that have already laid out the
    // text pass false.
    if (textChanged)
        EditLayout(hwnd, e);
    const std::pair<WORD, WORD> scrolled = ScrollCaretIntoView(hwnd, e);
    UpdateScrollBars(hwnd, e);
    PlaceCaret(hwnd, e);
    InvalidateRect(hwnd, nullptr, TRUE);
    // The scroll codes are returned rather than sent, so no parent code runs until the state is
    // consistent.
    return scrolled;
}

// Text the control accepts: one line for a single-line edit, case as its
// style says.
std::string Filter(HWND hwnd, std::string s)
{
    const DWORD style = EditStyle(hwnd);
    if (!(style & ES_MULTILINE))
    {
        // Only the first line of a longer text is kept.
        const size_t brk = s.find_first_of("\r\n");
        if (brk != std::string::npos)
            s.resize(brk);
    }
    else
    {
        // Lines end in "\r\n" here; a lone "\n" or "\r" (text from other
        // programs) becomes one.
        std::string lines;
        for (size_t i = 0; i < s.size(); ++i)
        {
            // A complete pair is copied as one, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and the
            // second break is not doubled.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            {
                lines += "\r\n";
                ++i;
            }
            else if (s[i] == '\r' || s[i] == '\n')
                lines += "\r\n";
            else
                lines.push_back(s[i]);
        }
        s.swap(lines);
    }
    // The text is also handed on as a C string, which a zero byte would cut short.
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    // The cast to unsigned char is required, since toupper is undefined for the negative values a
    // plain char may hold.
    if (style & ES_UPPERCASE)
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (style & ES_LOWERCASE)
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Has to be called before the text changes, as it copies the text and selection as they stand.
void SaveUndo(Edit& e)
{
    e.undoText = e.text;
    e.undoAnchor = e.anchor;
    e.undoCaret = e.caret;
    e.canUndo = true;
}

// Replaces the selection. A user's entry that does not fit (the limit, or
// the width of a single line that does not scroll) is cut and the parent
// hears EN_MAXTEXT. Returns false when nothing could change.
bool ReplaceSelection(HWND hwnd, Edit& e, std::string insert, bool undoable, Action action,
                      bool user)
{
    // Filtering comes before the limit is applied because it can change the length: a lone "\n"
    // grows to two bytes.
    insert = Filter(hwnd, std::move(insert));
    const size_t start = SelStart(e), end = SelEnd(e);
    const size_t kept = e.text.size() - (end - start);
    bool truncated = false;
    // The selected text is going away and does not count. With a limit of 10 and 8 characters, 2
    // of them selected, 4 new ones fit. If the text is already beyond a lowered limit, nothing is
    // inserted.
    if (kept + insert.size() > e.limit)
    {
        insert.resize(e.limit > kept ? e.limit - kept : 0);
        truncated = true;
    }
    if (user && !Multi(hwnd) && !(EditStyle(hwnd) & ES_AUTOHSCROLL) && !insert.empty())
    {
        FontDC dc(hwnd, e);
        const int room = Format(hwnd, e).right - Format(hwnd, e).left;
        // A scratch copy for trying out the result. It takes over the password character so that
        // masked text is measured as it will be shown.
        Edit probe;
        probe.password = e.password;
        auto fits = [&](size_t n)
        {
            probe.text = e.text;
            probe.text.replace(start, end - start, insert.substr(0, n));
            return Width(dc.get(), probe, 0, probe.text.size()) <= room;
        };
        if (dc.get() != nullptr && !fits(insert.size()))
        {
            // The full length is known not to fit, so the search for the longest prefix that does
            // starts one below it. If not even one character fits, the insertion becomes empty.
            size_t lo = 0, hi = insert.size() - 1;
            while (lo < hi)
            {
                const size_t mid = lo + (hi - lo + 1) / 2;
                if (fits(mid))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            insert.resize(lo);
            truncated = true;
        }
    }
    // Nothing to remove and nothing to put in. The parent may still have to hear that the input
    // was refused.
    if (insert.empty() && start == end)
    {
        if (truncated)
            detail::NotifyCommand(hwnd, EN_MAXTEXT);
        return false;
    }
    // A run of the same action keeps the snapshot from its start, so typing "abc" and undoing
    // removes all three letters. Action::None takes a new snapshot each time.
    if (undoable && (action == Action::None || e.lastAction != action))
        SaveUndo(e);
    e.lastAction = action;
    e.text.replace(start, end - start, insert);
    // The caret ends up behind the inserted text with nothing selected.
    e.caret = e.anchor = start + insert.size();
    e.modified = true;
    // The stored window text is brought up to date before any notification, as the parent may read
    // it from its handler.
    SyncWindowText(hwnd, e);
    Announce(hwnd, Refresh(hwnd, e, true));
    // The notifications run the parent's code, so they come last; from here on only the handle and
    // local values are used.
    detail::NotifyCommand(hwnd, EN_UPDATE);
    detail::NotifyCommand(hwnd, EN_CHANGE);
    if (truncated)
        detail::NotifyCommand(hwnd, EN_MAXTEXT);
    return true;
}

void SetSelection(HWND hwnd, Edit& e, size_t anchor, size_t caret)
{
    e.anchor = std::min(anchor, e.text.size());
    e.caret = std::min(caret, e.text.size());
    // Never between the two bytes of a line break.
    auto fix = [&](size_t& i)
    {
        // In "ab\r\ncd" the index 3 moves back to 2, so an edit there cannot tear the pair apart.
        if (i > 0 && i < e.text.size() && e.text[i - 1] == '\r' && e.text[i] == '\n')
            --i;
    };
    fix(e.anchor);
    fix(e.caret);
    // Moving the caret ends a run of typing, and what is typed next becomes an undo step of its
    // own.
    e.lastAction = Action::None;
    Announce(hwnd, Refresh(hwnd, e, false));
}

bool ReadOnly(HWND hwnd)
{
    return (EditStyle(hwnd) & ES_READONLY) != 0;
}

void CopySelection(HWND hwnd, const Edit& e)
{
    // Password text must not reach the clipboard in the clear.
    if (e.password != 0 || SelStart(e) == SelEnd(e))
        return;
    const std::string part = e.text.substr(SelStart(e), SelEnd(e) - SelStart(e));
    if (!OpenClipboard(hwnd))
        return;
    EmptyClipboard();
    // One byte more than the text, for the terminating zero that CF_TEXT requires.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, part.size() + 1);
    if (mem != nullptr)
    {
        char* p = static_cast<char*>(GlobalLock(mem));
        std::memcpy(p, part.c_str(), part.size() + 1);
        GlobalUnlock(mem);
        // Once the clipboard accepts the block it belongs to the system, so it is freed here only
        // on failure.
        if (SetClipboardData(CF_TEXT, mem) == nullptr)
            GlobalFree(mem);
    }
    CloseClipboard();
}

void Paste(HWND hwnd, Edit& e)
{
    // The read-only test comes first, so a refused paste does not leave the clipboard open.
    if (ReadOnly(hwnd) || !OpenClipboard(hwnd))
        return;
    std::string data;
    if (HGLOBAL mem = GetClipboardData(CF_TEXT))
    {
        const char* p = static_cast<const char*>(GlobalLock(mem));
        // The length is bounded by the block's size in case the data has no terminating zero.
        if (p != nullptr)
            data.assign(p, strnlen(p, GlobalSize(mem)));
        GlobalUnlock(mem);
    }
    // The clipboard is closed before the text is inserted, because that notifies the parent, whose
    // handler may want to open it.
    CloseClipboard();
    if (!data.empty())
        ReplaceSelection(hwnd, e, data, true, Action::None, true);
}

void Undo(HWND hwnd, Edit& e)
{
    if (!e.canUndo)
        return;
    // Swapping rather than copying keeps the undone state in the buffer, so a second undo brings
    // it back.
    std::swap(e.text, e.undoText);
    std::swap(e.anchor, e.undoAnchor);
    std::swap(e.caret, e.undoCaret);
    e.anchor = std::min(e.anchor, e.text.size());
    e.caret = std::min(e.caret, e.text.size());
    // The next edit must take its own snapshot rather than join the run that was just undone.
    e.lastAction = Action::None;
    e.modified = true;
    SyncWindowText(hwnd, e);
    Announce(hwnd, Refresh(hwnd, e, true));
    detail::NotifyCommand(hwnd, EN_UPDATE);
    detail::NotifyCommand(hwnd, EN_CHANGE);
}

// Bytes from 0x80 up count as letters, so words with characters outside ASCII are not split at
// them.
bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

size_t WordLeft(const Edit& e, size_t i)
{
    // Separators before the caret are skipped first, then the word itself: in "foo bar" both 4 and
    // 3 lead to 0, and 7 leads to 4.
    while (i > 0 && !IsWordChar(e.text[i - 1]))
        --i;
    while (i > 0 && IsWordChar(e.text[i - 1]))
        --i;
    return i;
}

size_t WordRight(const Edit& e, size_t i)
{
    // The reverse order of WordLeft, ending at the start of the next word: in "foo bar" 0 leads to
    // 4.
    while (i < e.text.size() && IsWordChar(e.text[i]))
        ++i;
    while (i < e.text.size() && !IsWordChar(e.text[i]))
        ++i;
    return i;
}

size_t StepLeft(const Edit& e, size_t i)
{
    // A line break is two bytes but a single step, so the caret never rests inside it.
    if (i >= 2 && e.text[i - 2] == '\r' && e.text[i - 1] == '\n')
        return i - 2;
    return i > 0 ? i - 1 : 0;
}

size_t StepRight(const Edit& e, size_t i)
{
    if (i + 1 < e.text.size() && e.text[i] == '\r' && e.text[i + 1] == '\n')
        return i + 2;
    return std::min(i + 1, e.text.size());
}

// The index on another line nearest to the caret's x.
size_t VerticalMove(HWND hwnd, const Edit& e, int lines)
{
    const int from = LineOf(e, e.caret);
    const int to = std::clamp(from + lines, 0, static_cast<int>(e.lines.size()) - 1);
    // On the first or last line there is nowhere to go, so the caret moves to the very start or
    // end of the text.
    if (to == from)
        return lines < 0 ? e.lines[0].start : e.lines.back().start + e.lines.back().length;
    const POINT p = PosFromChar(hwnd, e, e.caret);
    const int h = LineHeight(hwnd, e);
    // Half a line height is added so that the point falls inside the target line and not on its
    // edge.
    return CharFromPos(hwnd, e, POINT{p.x, p.y + (to - from) * h + h / 2});
}

void KeyDown(HWND hwnd, Edit& e, int vk)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool multi = Multi(hwnd);
    size_t to = e.caret;
    bool move = true;
    switch (vk)
    {
    case VK_LEFT:
        // With a selection, a plain arrow key only drops it and leaves the caret at the edge on
        // that side.
        if (!shift && SelStart(e) != SelEnd(e) && !ctrl)
            to = SelStart(e);
        else
            to = ctrl ? WordLeft(e, e.caret) : StepLeft(e, e.caret);
        break;
    case VK_RIGHT:
        if (!shift && SelStart(e) != SelEnd(e) && !ctrl)
            to = SelEnd(e);
        else
            to = ctrl ? WordRight(e, e.caret) : StepRight(e, e.caret);
        break;
    case VK_UP:
        // In a single-line edit the up and down keys act like left and right.
        to = multi ? VerticalMove(hwnd, e, -1) : StepLeft(e, e.caret);
        break;
    case VK_DOWN:
        to = multi ? VerticalMove(hwnd, e, 1) : StepRight(e, e.caret);
        break;
    case VK_PRIOR:
        to = multi ? VerticalMove(hwnd, e, -VisibleLines(hwnd, e)) : e.caret;
        break;
    case VK_NEXT:
        to = multi ? VerticalMove(hwnd, e, VisibleLines(hwnd, e)) : e.caret;
        break;
    case VK_HOME:
        to = ctrl ? 0 : e.lines[static_cast<size_t>(LineOf(e, e.caret))].start;
        break;
    case VK_END:
        if (ctrl)
            to = e.text.size();
        else
        {
            const EditLine& l = e.lines[static_cast<size_t>(LineOf(e, e.caret))];
            to = l.start + l.length;
        }
        break;
    case VK_DELETE:
        move = false;
        if (ReadOnly(hwnd))
            break;
        if (shift)
        {
            // Going through the message gives the key the same checks as any other cut.
            SendMessage(hwnd, WM_CUT, 0, 0);
            break;
        }
        if (SelStart(e) == SelEnd(e))
        {
            if (e.caret >= e.text.size())
                break;
            // With nothing selected, the character after the caret becomes the selection, which
            // the replacement then removes. A line break goes as a whole.
            e.anchor = StepRight(e, e.caret);
        }
        ReplaceSelection(hwnd, e, "", true, Action::Deleting, true);
        break;
    case VK_INSERT:
        move = false;
        if (ctrl)
            SendMessage(hwnd, WM_COPY, 0, 0);
        else if (shift)
            SendMessage(hwnd, WM_PASTE, 0, 0);
        break;
    default:
        move = false;
        break;
    }
    // Shift keeps the anchor and so extends the selection; otherwise both ends move together.
    if (move)
        SetSelection(hwnd, e, shift ? e.anchor : to, to);
}

void Char(HWND hwnd, Edit& e, unsigned char c)
{
    const bool multi = Multi(hwnd);
    switch (c)
    {
    case 0x01: // Ctrl+A
        SetSelection(hwnd, e, 0, e.text.size());
        return;
    case 0x03: // Ctrl+C
        SendMessage(hwnd, WM_COPY, 0, 0);
        return;
    case 0x16: // Ctrl+V
        SendMessage(hwnd, WM_PASTE, 0, 0);
        return;
    case 0x18: // Ctrl+X
        SendMessage(hwnd, WM_CUT, 0, 0);
        return;
    case 0x1A: // Ctrl+Z
        SendMessage(hwnd, WM_UNDO, 0, 0);
        return;
    case 0x1B:
        return;
    default:
        break;
    }
    // The test stands below the control codes so that selecting and copying still work in a
    // read-only edit.
    if (ReadOnly(hwnd))
    {
        MessageBeep(0);
        return;
    }
    if (c == 0x08)
    {
        if (SelStart(e) == SelEnd(e))
        {
            if (e.caret == 0)
                return;
            // Backspace selects the step before the caret and deletes it. The anchor is set
            // directly, not by SetSelection, which would end the undo run, so repeated deletions
            // are undone together.
            e.anchor = StepLeft(e, e.caret);
        }
        ReplaceSelection(hwnd, e, "", true, Action::Deleting, true);
        return;
    }
    if (c == '\r' || c == '\n')
    {
        // Either code inserts the full pair. A single-line edit ignores the key without a beep.
        if (multi)
            ReplaceSelection(hwnd, e, "\r\n", true, Action::Typing, true);
        return;
    }
    if (c == '\t' && !multi)
        return;
    if (c < 0x20 && c != '\t')
        return;
    // This applies to typed characters only; pasted or inserted text is not checked for digits.
    if ((EditStyle(hwnd) & ES_NUMBER) && !std::isdigit(c))
    {
        MessageBeep(0);
        return;
    }
    ReplaceSelection(hwnd, e, std::string(1, static_cast<char>(c)), true, Action::Typing, true);
}

void EditPaint(HWND hwnd, Edit& e)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    const bool grey = ReadOnly(hwnd) || !IsWindowEnabled(hwnd);
    // Read-only and disabled edits ask the parent for static colours, so a parent that handles
    // WM_CTLCOLOREDIT does not affect them.
    HBRUSH brush = detail::ControlBrush(hwnd, hdc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                        grey ? COLOR_BTNFACE : COLOR_WINDOW);
    RECT client{};
    GetClientRect(hwnd, &client);
    // The whole client area is filled here because WM_ERASEBKGND is answered without erasing.
    FillRect(hdc, &client, brush);
    SelectObject(hdc, detail::ControlFont(e.font));
    const RECT f = Format(hwnd, e);
    SaveDC(hdc);
    // Clipping keeps scrolled text out of the margins; RestoreDC takes it away again.
    IntersectClipRect(hdc, f.left, f.top, f.right, f.bottom);
    SetBkMode(hdc, TRANSPARENT);
    // The parent may have chosen the text colour while the brush was fetched, so it is remembered
    // and put back after each highlighted part.
    const COLORREF ink = GetTextColor(hdc);
    const int h = LineHeight(hwnd, e);
    const bool showSel = e.focus || (EditStyle(hwnd) & ES_NOHIDESEL);
    const size_t s0 = SelStart(e), s1 = SelEnd(e);
    for (size_t i = static_cast<size_t>(e.firstLine); i < e.lines.size(); ++i)
    {
        const int y = f.top + static_cast<int>(i - static_cast<size_t>(e.firstLine)) * h;
        if (y >= f.bottom)
            break;
        const EditLine& line = e.lines[i];
        const int x0 = LineLeft(hwnd, e, hdc, line) - e.xOffset;
        DrawSpan(hdc, e, x0, y, line.start, line.start, line.start + line.length);
        // Clamping both ends to the line gives its selected part: for a line at 10 with length 5
        // and a selection from 12 to 30, it is 12 to 15. Lines outside the selection get equal
        // values and no highlight.
        const size_t a = std::clamp(s0, line.start, line.start + line.length);
        const size_t b = std::clamp(s1, line.start, line.start + line.length);
        if (showSel && b > a)
        {
            const int xa = x0 + Width(hdc, e, line.start, a - line.start);
            const int xb = x0 + Width(hdc, e, line.start, b - line.start);
            detail::FillSolid(hdc, RECT{xa, y, xb, y + h}, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            DrawSpan(hdc, e, x0, y, line.start, a, b);
            SetTextColor(hdc, ink);
        }
    }
    RestoreDC(hdc, -1);
    EndPaint(hwnd, &ps);
}

// Moves the view but not the caret, which may scroll out of sight. Codes not listed leave without
// a repaint or notification.
void Scroll(HWND hwnd, Edit& e, bool vertical, WORD code, int thumb)
{
    const int visible = VisibleLines(hwnd, e);
    if (vertical)
    {
        int first = e.firstLine;
        switch (code)
        {
        case SB_LINEUP:
            --first;
            break;
        case SB_LINEDOWN:
            ++first;
            break;
        case SB_PAGEUP:
            first -= visible;
            break;
        case SB_PAGEDOWN:
            first += visible;
            break;
        case SB_TOP:
            first = 0;
            break;
        case SB_BOTTOM:
            // Deliberately too far; the clamp below brings it back to the last full page.
            first = static_cast<int>(e.lines.size());
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            first = thumb;
            break;
        default:
            return;
        }
        // With 10 lines and 4 visible the first line can be at most 6, so the last page stays
        // full.
        first = std::clamp(first, 0, std::max(0, static_cast<int>(e.lines.size()) - visible));
        if (first != e.firstLine)
        {
            e.firstLine = first;
            detail::NotifyCommand(hwnd, EN_VSCROLL);
        }
    }
    else
    {
        const RECT f = Format(hwnd, e);
        const int room = std::max<int>(1, f.right - f.left);
        int x = e.xOffset;
        switch (code)
        {
        case SB_LINELEFT:
            x -= 8;
            break;
        case SB_LINERIGHT:
            x += 8;
            break;
        case SB_PAGELEFT:
            x -= room;
            break;
        case SB_PAGERIGHT:
            x += room;
            break;
        case SB_LEFT:
            x = 0;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            x = thumb;
            break;
        default:
            return;
        }
        e.xOffset = std::max(0, x);
        detail::NotifyCommand(hwnd, EN_HSCROLL);
    }
    UpdateScrollBars(hwnd, e);
    PlaceCaret(hwnd, e);
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT GetLine(const Edit& e, HWND hwnd, WPARAM line, char* buffer)
{
    if (buffer == nullptr)
        return 0;
    // On entry the first two bytes of the buffer hold its capacity. They are copied out before the
    // text overwrites them, and by memcpy because a char buffer need not be aligned.
    WORD size = 0;
    std::memcpy(&size, buffer, sizeof(size));
    const size_t index = Multi(hwnd) ? static_cast<size_t>(line) : 0;
    if (index >= e.lines.size())
        return 0;
    const EditLine& l = e.lines[index];
    const size_t n = std::min<size_t>(l.length, size);
    std::memcpy(buffer, e.text.data() + l.start, n);
    // A zero is added only when there is room, so callers have to rely on the returned count.
    if (n < size)
        buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

LRESULT EditDialogCode(HWND hwnd, const MSG* msg)
{
    LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
    if (!Multi(hwnd))
        return code;
    // A multi-line edit takes all keys, but when asked about a particular key press it leaves
    // Escape, Tab and, without ES_WANTRETURN, Enter to the dialog.
    code |= DLGC_WANTALLKEYS;
    if (msg != nullptr && msg->message == WM_KEYDOWN)
    {
        const int vk = static_cast<int>(msg->wParam);
        if (vk == VK_ESCAPE || vk == VK_TAB ||
            (vk == VK_RETURN && !(EditStyle(hwnd) & ES_WANTRETURN)))
            code &= ~DLGC_WANTALLKEYS;
    }
    return code;
}

size_t ClampIndex(const Edit& e, LPARAM v)
{
    // Narrowing to int first makes a 32-bit -1 negative here too. Negative and oversized positions
    // both mean the end of the text, so a selection from 0 to -1 covers everything.
    const long long i = static_cast<long long>(static_cast<int>(v));
    if (i < 0 || static_cast<size_t>(i) > e.text.size())
        return e.text.size();
    return static_cast<size_t>(i);
}

} // namespace

LRESULT detail::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The state is attached before anything else, so the later creation messages already find it.
    if (msg == WM_NCCREATE)
    {
        Edit* e = AttachControlState<Edit>(hwnd);
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & ES_PASSWORD)
            e->password = '*';
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    Edit* ep = ControlState<Edit>(hwnd);
    // Without state, as before WM_NCCREATE or after WM_NCDESTROY, the default handling has to do.
    if (ep == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    Edit& e = *ep;
    switch (msg)
    {
    case WM_CREATE:
    {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The window name may be a resource number instead of a string and must not be read as
        // text then.
        if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName))
            e.text = Filter(hwnd, cs->lpszName);
        if (e.text.size() > e.limit)
            e.text.resize(e.limit);
        SyncWindowText(hwnd, e);
        EditLayout(hwnd, e);
        UpdateScrollBars(hwnd, e);
        return 0;
    }
    case WM_NCDESTROY:
        DetachControlState<Edit>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        EditPaint(hwnd, e);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        // A new width can change the wrapping. The layout is done here, so Refresh is told the
        // text is unchanged.
        EditLayout(hwnd, e);
        Announce(hwnd, Refresh(hwnd, e, false));
        return 0;
    case WM_GETDLGCODE:
        return EditDialogCode(hwnd, reinterpret_cast<const MSG*>(lParam));
    case WM_SETFONT:
        e.font = reinterpret_cast<HFONT>(wParam);
        EditLayout(hwnd, e);
        if (e.focus)
        {
            // The caret's height is fixed when it is created, so a new font needs a new caret.
            DestroyCaret();
            CreateCaret(hwnd, nullptr, 1, LineHeight(hwnd, e));
            ShowCaret(hwnd);
        }
        Announce(hwnd, Refresh(hwnd, e, false));
        // Refresh marks the window for painting in any case; that is taken back when the sender
        // asked for no redraw.
        if (LOWORD(lParam) == 0)
            ValidateRect(hwnd, nullptr);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(e.font);
    case WM_SETTEXT:
    {
        const char* t = reinterpret_cast<const char*>(lParam);
        e.text = Filter(hwnd, t != nullptr ? t : "");
        if (e.text.size() > e.limit)
            e.text.resize(e.limit);
        e.anchor = e.caret = 0;
        // Text set from outside starts afresh: it cannot be undone and does not count as modified.
        e.canUndo = false;
        e.modified = false;
        e.firstLine = 0;
        e.xOffset = 0;
        e.lastAction = Action::None;
        // The filtered text is passed on in place of the sender's, so the default handling does
        // not store a different version.
        DefWindowProc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(e.text.c_str()));
        Announce(hwnd, Refresh(hwnd, e, true));
        if (!Multi(hwnd))
        {
            NotifyCommand(hwnd, EN_UPDATE);
            NotifyCommand(hwnd, EN_CHANGE);
        }
        return TRUE;
    }
    case WM_GETTEXT:
    {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0)
            return 0;
        // One byte is reserved for the zero, so a buffer of 5 receives at most 4 characters.
        const size_t n = std::min(e.text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buffer, e.text.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(e.text.size());
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        // The flag must be set before PlaceCaret, which does nothing without it.
        e.focus = true;
        CreateCaret(hwnd, nullptr, 1, LineHeight(hwnd, e));
        PlaceCaret(hwnd, e);
        ShowCaret(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyCommand(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e.focus = false;
        e.tracking = false;
        // The window gaining the focus may already have made its own caret, which must not be
        // destroyed.
        if (CaretOwner() == hwnd)
            DestroyCaret();
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyCommand(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        KeyDown(hwnd, e, static_cast<int>(wParam));
        return 0;
    case WM_CHAR:
        Char(hwnd, e, static_cast<unsigned char>(wParam & 0xFF));
        return 0;
    case WM_LBUTTONDOWN:
    {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // Changing the focus runs other windows' code, which may destroy this control, so the
        // state is looked up again and the earlier reference is not used.
        Edit* again = ControlState<Edit>(hwnd);
        if (again == nullptr)
            return 0;
        const size_t at =
            CharFromPos(hwnd, *again, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        SetSelection(hwnd, *again, (wParam & MK_SHIFT) ? again->anchor : at, at);
        again->tracking = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (e.tracking && GetCapture() == hwnd)
        {
            const size_t at =
                CharFromPos(hwnd, e, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // The mouse often moves within one character, and skipping those moves saves a
            // repaint.
            if (at != e.caret)
                SetSelection(hwnd, e, e.anchor, at);
        }
        return 0;
    case WM_LBUTTONUP:
        if (e.tracking)
        {
            // Cleared before the capture is released, as that sends WM_CAPTURECHANGED back to this
            // procedure.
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
        const size_t at = CharFromPos(hwnd, e, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        size_t a = at, b = at;
        // Grows in both directions from the clicked position over word characters; between
        // separators both ends stay equal and nothing is selected.
        while (a > 0 && IsWordChar(e.text[a - 1]))
            --a;
        while (b < e.text.size() && IsWordChar(e.text[b]))
            ++b;
        SetSelection(hwnd, e, a, b);
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (Multi(hwnd))
        {
            // Each full notch scrolls three lines, so a delta of twice WHEEL_DELTA scrolls six. A
            // positive delta goes up.
            const int steps = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
            for (int i = 0; i < std::abs(steps) * 3; ++i)
                Scroll(hwnd, e, true, steps > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_VSCROLL:
    case WM_HSCROLL:
        Scroll(hwnd, e, msg == WM_VSCROLL, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_CUT:
        // Copying refuses password text, so cutting must too, or the text would be deleted without
        // reaching the clipboard.
        if (!ReadOnly(hwnd) && e.password == 0 && SelStart(e) != SelEnd(e))
        {
            CopySelection(hwnd, e);
            ReplaceSelection(hwnd, e, "", true, Action::None, false);
        }
        return 0;
    case WM_COPY:
        CopySelection(hwnd, e);
        return 0;
    case WM_PASTE:
        Paste(hwnd, e);
        return 0;
    case WM_CLEAR:
        if (!ReadOnly(hwnd) && SelStart(e) != SelEnd(e))
            ReplaceSelection(hwnd, e, "", true, Action::None, false);
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        if (!e.canUndo)
            return FALSE;
        Undo(hwnd, e);
        return TRUE;
    case EM_CANUNDO:
        return e.canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        e.canUndo = false;
        e.lastAction = Action::None;
        return 0;
    case EM_GETSEL:
    {
        const size_t a = SelStart(e), b = SelEnd(e);
        if (wParam != 0)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(a);
        if (lParam != 0)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(b);
        // The two positions share one 32-bit result, 16 bits each. Larger ones are reported only
        // through the pointers.
        if (a > 0xFFFF || b > 0xFFFF)
            return -1;
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b)));
    }
    case EM_SETSEL:
    {
        const int start = static_cast<int>(wParam);
        // A negative start drops the selection and leaves the caret where it is.
        if (start < 0)
        {
            SetSelection(hwnd, e, e.caret, e.caret);
            return 0;
        }
        SetSelection(hwnd, e, ClampIndex(e, static_cast<LPARAM>(start)), ClampIndex(e, lParam));
        return 0;
    }
    case EM_REPLACESEL:
    {
        const char* t = reinterpret_cast<const char*>(lParam);
        e.lastAction = Action::None;
        // Text from the program is held to the length limit but not to the control's width, and
        // wParam decides whether it can be undone.
        ReplaceSelection(hwnd, e, t != nullptr ? t : "", wParam != 0, Action::None, false);
        return 0;
    }
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(Multi(hwnd) ? e.lines.size() : 1);
    case EM_LINEINDEX:
    {
        const int line = static_cast<int>(wParam);
        const int index = line < 0 ? LineOf(e, e.caret) : line;
        if (index >= static_cast<int>(e.lines.size()))
            return -1;
        return static_cast<LRESULT>(e.lines[static_cast<size_t>(index)].start);
    }
    case EM_LINELENGTH:
    {
        // A negative position asks for the unselected characters on the lines the selection
        // touches: on a line of 10 with 3 to 6 selected, that is 3 before and 4 after, so 7.
        const int at = static_cast<int>(wParam);
        if (at < 0)
        {
            const EditLine& first = e.lines[static_cast<size_t>(LineOf(e, SelStart(e)))];
            const EditLine& last = e.lines[static_cast<size_t>(LineOf(e, SelEnd(e)))];
            return static_cast<LRESULT>(
                (SelStart(e) - first.start) +
                (last.start + last.length - std::min(SelEnd(e), last.start + last.length)));
        }
        if (static_cast<size_t>(at) > e.text.size())
            return 0;
        return static_cast<LRESULT>(
            e.lines[static_cast<size_t>(LineOf(e, static_cast<size_t>(at)))].length);
    }
    case EM_LINEFROMCHAR:
    {
        const int at = static_cast<int>(wParam);
        return LineOf(e, at < 0 ? SelStart(e) : std::min(static_cast<size_t>(at), e.text.size()));
    }
    case EM_GETLINE:
        return GetLine(e, hwnd, wParam, reinterpret_cast<char*>(lParam));
    case EM_LIMITTEXT:
    {
        // Zero asks for the largest limit. Text already longer than a new limit is kept; only
        // later insertions are held to it.
        e.limit = wParam == 0 ? kMaxLimit : std::min(static_cast<size_t>(wParam), kMaxLimit);
        return 0;
    }
    case EM_SETTABSTOPS:
    {
        const int* stops = reinterpret_cast<const int*>(lParam);
        const int count = static_cast<int>(wParam);
        if (!Multi(hwnd) || count < 0 || (count > 0 && stops == nullptr))
            return FALSE;
        FontDC dc(hwnd, e);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc.get(), &tm);
        // Dialog units: a quarter of the average character width.
        const int avg = std::max<int>(1, static_cast<int>(tm.tmAveCharWidth));
        e.tabs.clear();
        // With an average width of 6, a stop at 32 units becomes 32 * 6 / 4 = 48 pixels. A count
        // of zero leaves the list empty and returns to the default stops.
        for (int i = 0; i < count; ++i)
            e.tabs.push_back(std::max(1, stops[i] * avg / 4));
        EditLayout(hwnd, e);
        Announce(hwnd, Refresh(hwnd, e, false));
        return TRUE;
    }
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(e.limit);
    case EM_GETMODIFY:
        return e.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        e.modified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
    {
        const DWORD s = EditStyle(hwnd);
        SetWindowLongPtr(hwnd, GWL_STYLE,
                         static_cast<LONG_PTR>(wParam ? (s | ES_READONLY) : (s & ~ES_READONLY)));
        // Read-only edits are painted in other colours, so the change has to show at once.
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        if (!Multi(hwnd))
        {
            e.password = static_cast<char>(wParam & 0xFF);
            Announce(hwnd, Refresh(hwnd, e, true));
        }
        return 0;
    case EM_GETPASSWORDCHAR:
        return static_cast<unsigned char>(e.password);
    case EM_GETRECT:
        if (lParam != 0)
            *reinterpret_cast<RECT*>(lParam) = Format(hwnd, e);
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        // A null rectangle goes back to the one derived from the client area and margins.
        if (lParam == 0)
            e.formatSet = false;
        else
        {
            e.format = *reinterpret_cast<const RECT*>(lParam);
            e.formatSet = true;
        }
        EditLayout(hwnd, e);
        // EM_SETRECTNP lays out the text in the same way but leaves the repaint to the sender.
        if (msg == EM_SETRECT)
            Announce(hwnd, Refresh(hwnd, e, false));
        return 0;
    case EM_SETMARGINS:
        // Each margin changes only if its flag is set, so one can be set without knowing the
        // other.
        if (wParam & EC_LEFTMARGIN)
            e.leftMargin = LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            e.rightMargin = HIWORD(lParam);
        EditLayout(hwnd, e);
        Announce(hwnd, Refresh(hwnd, e, false));
        return 0;
    case EM_GETMARGINS:
        return MAKELONG(static_cast<WORD>(e.leftMargin), static_cast<WORD>(e.rightMargin));
    case EM_GETFIRSTVISIBLELINE:
        // A single-line edit has no line to report and answers with the index of the first visible
        // character instead.
        return Multi(hwnd) ? e.firstLine
                           : static_cast<LRESULT>(CharFromPos(
                                 hwnd, e, POINT{Format(hwnd, e).left, Format(hwnd, e).top}));
    case EM_SCROLLCARET:
    {
        const std::pair<WORD, WORD> scrolled = ScrollCaretIntoView(hwnd, e);
        UpdateScrollBars(hwnd, e);
        PlaceCaret(hwnd, e);
        Announce(hwnd, scrolled);
        return TRUE;
    }
    case EM_LINESCROLL:
        if (!Multi(hwnd))
            return FALSE;
        // Unlike the scroll bar, this may bring the last line up to the top of the control.
        e.firstLine = std::clamp(e.firstLine + static_cast<int>(lParam), 0,
                                 std::max(0, static_cast<int>(e.lines.size()) - 1));
        if (!Wraps(hwnd))
        {
            FontDC dc(hwnd, e);
            TEXTMETRICA tm{};
            GetTextMetricsA(dc.get(), &tm);
            e.xOffset = std::max(0, e.xOffset + static_cast<int>(wParam) *
                                                    static_cast<int>(tm.tmAveCharWidth));
        }
        UpdateScrollBars(hwnd, e);
        PlaceCaret(hwnd, e);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_SCROLL:
    {
        if (!Multi(hwnd))
            return FALSE;
        const int before = e.firstLine;
        Scroll(hwnd, e, true, static_cast<WORD>(wParam), 0);
        // The low word is the number of lines really moved after clamping, negative when scrolling
        // up.
        return MAKELONG(static_cast<WORD>(e.firstLine - before), TRUE);
    }
    case EM_POSFROMCHAR:
    {
        // An index equal to the length is accepted and gives the position behind the last
        // character.
        if (static_cast<size_t>(wParam) > e.text.size())
            return -1;
        const POINT p = PosFromChar(hwnd, e, static_cast<size_t>(wParam));
        return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    }
    case EM_CHARFROMPOS:
    {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const size_t at = CharFromPos(hwnd, e, p);
        return MAKELONG(static_cast<WORD>(at), static_cast<WORD>(LineOf(e, at)));
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
