// The "RICHEDIT" control: streams in every format and chunking, editing by
// keyboard with formats, the notifications a host relies on, the clipboard,
// positions of characters, and printing into a device context.
#include "controls_test_support.h"
#include "richedit_doc.h"

#include "win/gdi_test.h"
#include "win/richedit.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace wintest
{
namespace
{

// State behind an input stream. The callback gets nothing but an integer cookie, so StreamIn
// passes the address of one of these, and it must stay alive until EM_STREAMIN returns. A chunk
// left at 0 would make the first call deliver nothing, which reads as an empty stream.
struct RichSource
{
    std::string data;
    size_t at = 0;
    size_t chunk = 0; // at most this many per call
    int calls = 0;
};

// Hands out the smallest of what the control asks for, the chunk limit and what is left. Ten bytes
// with a chunk of 4 go out as 4, 4, 2 and then 0; zero bytes with a zero return is the end of the
// stream, so no separate end flag is needed.
DWORD RichFeedChunk(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb)
{
    auto* s = reinterpret_cast<RichSource*>(cookie);
    ++s->calls;
    const size_t n = std::min({static_cast<size_t>(cb), s->chunk, s->data.size() - s->at});
    std::memcpy(buffer, s->data.data() + s->at, n);
    s->at += n;
    *pcb = static_cast<LONG>(n);
    return 0;
}

struct RichSink
{
    std::string data;
    // Compared with a call number that counts from 0, so -1 never matches and 1 makes the second
    // call fail.
    int failAtCall = -1; // the call that reports an error
    int calls = 0;
};

// Collects what the control writes. The failing call appends nothing and reports 0 bytes, so data
// holds exactly the bytes that were accepted before the error.
DWORD RichTakeChunk(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb)
{
    auto* s = reinterpret_cast<RichSink*>(cookie);
    if (s->calls++ == s->failAtCall)
    {
        *pcb = 0;
        // A non-zero return stops the stream, and the same value is expected back in the dwError
        // of the EDITSTREAM.
        return 0x80004005;
    }
    s->data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(cb));
    *pcb = cb;
    return 0;
}

// Wraps the messages the tests send again and again. The helpers that take a window are static and
// keep no state, so a test can use them on several controls at once.
class RichEditTest : public ControlsTest
{
  protected:
    // Makes a multiline control and gives it the focus, because the tests' simulated keys go to
    // the focused window. Pump then handles the messages that this leaves waiting.
    HWND Rich(int cx = 300, int cy = 120)
    {
        HWND h = Make(RICHEDIT_CLASS, ES_MULTILINE | WS_VSCROLL, 10, 10, cx, cy, 4000);
        SetFocus(h);
        Pump();
        return h;
    }
    // Without SFF_SELECTION in the format the whole content is replaced, so a test can stream into
    // the same control repeatedly. The source may live on the stack because SendMessage returns
    // only after the last callback. The result is whatever the control answers.
    static LRESULT StreamIn(HWND h, const std::string& data, WPARAM format, size_t chunk = 4096)
    {
        RichSource s{data, 0, chunk, 0};
        EDITSTREAM es;
        es.dwCookie = reinterpret_cast<DWORD_PTR>(&s);
        es.pfnCallback = RichFeedChunk;
        return SendMessage(h, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
    }
    static std::string StreamOut(HWND h, WPARAM format)
    {
        RichSink s;
        EDITSTREAM es;
        es.dwCookie = reinterpret_cast<DWORD_PTR>(&s);
        es.pfnCallback = RichTakeChunk;
        SendMessage(h, EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
        return s.data;
    }
    // Looks at the control through its own RTF output, parsed back into cells and paragraphs. A
    // check on the result therefore covers the writer and the reader as well as the control. A
    // paragraph mark is one '\r' cell, so indices match the control's character positions.
    static win::detail::rich::Doc Content(HWND h)
    {
        const std::string rtf = StreamOut(h, SF_RTF);
        return win::detail::rich::ReadRtf(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size());
    }
    // The range is half open: 4, 7 selects the characters 4, 5 and 6, and equal ends just place
    // the caret.
    static void Select(HWND h, LONG a, LONG b)
    {
        CHARRANGE r{a, b};
        SendMessage(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    }
    // Gives the format of the selection, or of the caret when nothing is selected. In a mixed
    // selection only the attributes named in dwMask are meaningful.
    static CHARFORMATA Format(HWND h)
    {
        CHARFORMATA cf;
        SendMessage(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        return cf;
    }
    // Uses the rich edit form of EM_POSFROMCHAR, with the result's address in wParam and the index
    // in lParam. The point is in client coordinates.
    static POINTL Pos(HWND h, LONG index)
    {
        POINTL p;
        SendMessage(h, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), index);
        return p;
    }
    void TearDown() override
    {
        // A hook set by a test captures locals of the test body by reference, and those are gone
        // by now. It is cleared before the base class tears down, so that no message sent there
        // can reach it.
        TheHook() = nullptr;
        ControlsTest::TearDown();
    }
};

TEST_F(RichEditTest, TextStreamsInWholeAndInOrderHoweverItIsCut)
{
    std::string text;
    // Every seventh entry ends a line, the others end in a blank.
    for (int i = 0; text.size() < 10000; ++i)
        text += "line " + std::to_string(i) + (i % 7 == 6 ? "\r\n" : " ");
    // The entries up to 1094 take 9996 bytes, so the cut leaves "line" of entry 1095. It does not
    // part a "\r\n", and the output can equal the input byte for byte.
    text.resize(10000);
    HWND h = Rich();
    // Well above the 10000 bytes streamed, so the text limit cannot be what shortens the result.
    SendMessage(h, EM_EXLIMITTEXT, 0, 100000);
    // A chunk of 1 puts the two halves of each "\r\n" into different calls. With 1 << 20 the chunk
    // never limits, and the control's own buffer or the rest of the data does.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20})
    {
        SCOPED_TRACE(chunk);
        StreamIn(h, text, SF_TEXT, chunk);
        EXPECT_EQ(StreamOut(h, SF_TEXT), text);
    }
}

TEST_F(RichEditTest, EveryStreamFormatReadsItsText)
{
    const std::u16string wide = u"caf\u00e9\r\n\u4f60";
    // The stream carries raw bytes, so each UTF-16 unit counts as two.
    const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    const std::u16string wideRtf = u"{\\rtf1 {\\b caf\u00e9}}";
    const std::string utf16Rtf(reinterpret_cast<const char*>(wideRtf.data()), wideRtf.size() * 2);
    struct Case
    {
        const char* name;
        std::string data;
        WPARAM format;
        std::u32string text;
        bool boldStart;
    } cases[] = {
        {"ANSI text", "caf\xe9\r\nx", SF_TEXT, U"caf\u00e9\rx", false},
        {"UTF-16 text", utf16, SF_TEXT | SF_UNICODE, U"caf\u00e9\r\u4f60", false},
        {"RTF", "{\\rtf1 {\\b bold} plain\\par}", SF_RTF, U"bold plain", true},
        {"UTF-16 RTF", utf16Rtf, SF_RTF | SF_UNICODE, U"caf\u00e9", true},
    };
    HWND h = Rich();
    // The expected texts hold one '\r' for each "\r\n", and the RTF case shows that a closing \par
    // adds no character of its own.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Chunks of three bytes cut through two-byte units: the second unit occupies bytes 2 and 3
        // and arrives in two calls. Control words are cut in the same way.
        StreamIn(h, c.data, c.format, 3);
        const auto doc = Content(h);
        EXPECT_EQ(doc.Text(0, doc.size()), c.text);
        Select(h, 0, 1);
        // Asks the control for the format of the first character, independently of the RTF that
        // Content reads.
        EXPECT_EQ((Format(h).dwEffects & CFE_BOLD) != 0, c.boldStart);
    }
}

TEST_F(RichEditTest, StreamingIntoTheSelectionReplacesOnlyIt)
{
    HWND h = Rich();
    StreamIn(h, "one two three", SF_TEXT);
    // Characters 4 to 6 are "two".
    Select(h, 4, 7);
    StreamIn(h, "{\\rtf1 {\\i 2}}", SF_RTF | SFF_SELECTION);
    const auto doc = Content(h);
    EXPECT_EQ(doc.Text(0, doc.size()), U"one 2 three");
    // The three characters shrink to one, so cell 4 is the inserted "2" and cell 5 the blank
    // behind it, which must not inherit the italic.
    EXPECT_TRUE(doc.cells[4].format.effects & CFE_ITALIC);
    EXPECT_FALSE(doc.cells[5].format.effects & CFE_ITALIC);
    // Out of the selection only.
    Select(h, 4, 5);
    EXPECT_EQ(StreamOut(h, SF_TEXT | SFF_SELECTION), "2");
}

TEST_F(RichEditTest, TypedTextTakesTheFormatSetAtTheCaret)
{
    HWND h = Rich();
    Type("Hello");
    Key(VK_RETURN);
    Type("wurld");
    // Four backspaces take "urld" away and leave the "w", so the next typing completes "world".
    for (int i = 0; i < 4; ++i)
        Key(VK_BACK);
    Type("orld");
    // Bold and red from here on.
    CHARFORMATA cf;
    cf.dwMask = CFM_BOLD | CFM_COLOR;
    cf.dwEffects = CFE_BOLD;
    cf.crTextColor = RGB(255, 0, 0);
    // Nothing is selected here, so the format cannot change existing text; it has to wait at the
    // caret for the "!" typed next.
    EXPECT_TRUE(SendMessage(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
    Type("!");
    // Italic on a selection made with the keyboard.
    With(VK_CONTROL, VK_HOME);
    // Shift is pressed and released on its own, with a Pump on either side of the arrows, so the
    // control sees it held while they arrive. Two steps from the start select characters 0 and 1.
    test::KeyDown(VK_SHIFT);
    Pump();
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    test::KeyUp(VK_SHIFT);
    Pump();
    // Clears the bold and the red left from before; dwMask then limits the change to italic.
    cf = CHARFORMATA{};
    cf.dwMask = CFM_ITALIC;
    cf.dwEffects = CFE_ITALIC;
    SendMessage(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));

    const std::string rtf = StreamOut(h, SF_RTF);
    SCOPED_TRACE(rtf);
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0"), std::string::npos);
    const auto doc = Content(h);
    ASSERT_EQ(doc.Text(0, doc.size()), U"Hello\rworld!");
    // "Hello" is 0 to 4, the mark 5, "world" 6 to 10 and "!" 11. So italic is expected below 2,
    // and bold and an explicit colour only at 11. An explicit colour shows as a cleared
    // CFE_AUTOCOLOR.
    for (size_t i = 0; i < doc.size(); ++i)
    {
        SCOPED_TRACE(i);
        const DWORD fx = doc.cells[i].format.effects;
        EXPECT_EQ((fx & CFE_ITALIC) != 0, i < 2);
        EXPECT_EQ((fx & CFE_BOLD) != 0, i == 11);
        EXPECT_EQ((fx & CFE_AUTOCOLOR) == 0, i == 11);
    }
    // A selection of mixed formats reports only what it shares.
    Select(h, 0, 12);
    const CHARFORMATA mixed = Format(h);
    // Italic covers only the first two characters, bold and red only the last, so all three bits
    // must be missing. The face is the same throughout and stays in the mask.
    EXPECT_EQ(mixed.dwMask & (CFM_BOLD | CFM_ITALIC | CFM_COLOR), 0u);
    EXPECT_NE(mixed.dwMask & CFM_FACE, 0u);
    // The italic was the last change, so a single undo must remove it.
    EXPECT_TRUE(SendMessage(h, EM_UNDO, 0, 0));
    EXPECT_EQ(Content(h).cells[0].format.effects & CFE_ITALIC, 0u) << "undo takes the italic away";
}

TEST_F(RichEditTest, AnEmptyRtfTextKeepsItsFormatForWhatIsTyped)
{
    HWND h = Rich();
    StreamIn(h, "{\\rtf1{\\fonttbl{\\f0 Courier New;}}\\f0\\fs28\\b\\par}", SF_RTF);
    // The only \par closes the one paragraph and does not count as text, so the control is empty
    // although it was given a format.
    EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 0);
    // \fs counts half points and yHeight twips, so 28 is 14 points or 280 twips.
    EXPECT_EQ(Format(h).yHeight, 280);
    Type("x");
    const auto doc = Content(h);
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc.cells[0].format.twips, 280);
    EXPECT_EQ(doc.cells[0].format.face, "Courier New");
    EXPECT_TRUE(doc.cells[0].format.effects & CFE_BOLD);
}

TEST_F(RichEditTest, KeysAndTheMouseMoveTheCaretAndSelect)
{
    HWND h = Rich(300, 120);
    StreamIn(h, "one two\r\nthree", SF_TEXT);
    // Reads the selection as a pair of ints so that EXPECT_EQ can compare and print it; a bare
    // caret gives two equal numbers.
    auto sel = [h]
    {
        CHARRANGE r;
        SendMessage(h, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
        return std::make_pair(static_cast<int>(r.cpMin), static_cast<int>(r.cpMax));
    };
    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::pair<int, int> selection;
    };
    // The steps build on each other, each starting from the caret and text the one before left, so
    // their order matters. At first "one two" is 0 to 6, the mark 7 and "three" 8 to 12, with 13
    // the end. Backspace and delete leave "ne two" and "thre"; Enter adds a mark, which makes 6 +
    // 1 + 1 + 4 = 12 characters for ctrl+a.
    const std::vector<Step> steps = {
        {"ctrl+end", [] { With(VK_CONTROL, VK_END); }, {13, 13}},
        {"home", [] { Key(VK_HOME); }, {8, 8}},
        {"up", [] { Key(VK_UP); }, {0, 0}},
        {"end", [] { Key(VK_END); }, {7, 7}},
        {"ctrl+left", [] { With(VK_CONTROL, VK_LEFT); }, {4, 4}},
        {"shift+right twice",
         []
         {
             test::KeyDown(VK_SHIFT);
             Pump();
             Key(VK_RIGHT);
             Key(VK_RIGHT);
             test::KeyUp(VK_SHIFT);
             Pump();
         },
         {4, 6}},
        {"left ends the selection at its start", [] { Key(VK_LEFT); }, {4, 4}},
        {"down lands on the second line, end at its end",
         [] {
             Key(VK_DOWN);
             Key(VK_END);
         },
         {13, 13}},
        {"backspace", [] { Key(VK_BACK); }, {12, 12}},
        {"delete at the start", [] { With(VK_CONTROL, VK_HOME); Key(VK_DELETE); Key(VK_END); }, {6, 6}},
        {"enter splits the paragraph", [] { Key(VK_RETURN); }, {7, 7}},
        {"ctrl+a", [] { With(VK_CONTROL, 'A'); }, {0, 12}},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(sel(), s.selection);
    }
    // Each paragraph mark leaves as "\r\n". The two in a row are the original break and the one
    // that Enter added.
    EXPECT_EQ(StreamOut(h, SF_TEXT), "ne two\r\n\r\nthre");
    With(VK_CONTROL, VK_HOME);

    // A drag selects from where the button went down; a double click a word.
    const POINTL p1 = Pos(h, 1), p6 = Pos(h, 6);
    // The small offsets put the points just inside the line and right of the character's left
    // edge, so they resolve to that character. The simulated mouse needs screen coordinates.
    const POINT a = OnScreen(h, p1.x + 1, p1.y + 4), b = OnScreen(h, p6.x + 1, p6.y + 4);
    test::MouseMove(a.x, a.y);
    test::MouseDown(test::MouseButton::Left);
    test::MouseMove(b.x, b.y);
    test::MouseUp(test::MouseButton::Left);
    Pump();
    EXPECT_EQ(sel(), std::make_pair(1, 6));
    // Sent straight to the window, so it takes client coordinates and does not depend on
    // double-click timing. The point at the end of "two" selects that word, 3 to 6.
    SendMessage(h, WM_LBUTTONDBLCLK, 0, MAKELPARAM(p6.x + 1, p6.y + 4));
    EXPECT_EQ(sel(), std::make_pair(3, 6));
}

TEST_F(RichEditTest, ParagraphFormatsFollowTheirParagraphs)
{
    HWND h = Rich();
    StreamIn(h, "one\r\ntwo\r\nthree", SF_TEXT);
    // The range starts and ends inside paragraphs, yet each paragraph it touches takes the format
    // as a whole.
    Select(h, 5, 9); // "wo" and into "three"
    PARAFORMAT pf;
    pf.dwMask = PFM_ALIGNMENT | PFM_NUMBERING;
    pf.wAlignment = PFA_CENTER;
    pf.wNumbering = PFN_BULLET;
    EXPECT_TRUE(SendMessage(h, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
    const auto doc = Content(h);
    EXPECT_EQ(doc.paras, (std::vector<win::detail::rich::ParaFormat>{
                             {PFA_LEFT, 0}, {PFA_CENTER, PFN_BULLET}, {PFA_CENTER, PFN_BULLET}}));
    // Covers the left-aligned first paragraph and part of the centred second.
    Select(h, 0, 5);
    PARAFORMAT read;
    SendMessage(h, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(read.dwMask & PFM_ALIGNMENT, 0u) << "two paragraphs of different alignment";
    // A bare caret inside "three" reports the format of its paragraph.
    Select(h, 10, 10);
    SendMessage(h, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(read.wAlignment, PFA_CENTER);
    EXPECT_EQ(read.wNumbering, PFN_BULLET);
    // A centred line starts further right than a left one.
    EXPECT_GT(Pos(h, 8).x, Pos(h, 0).x + 20);
}

TEST_F(RichEditTest, TheParentHearsOfSelectionChangesProtectionAndCorrections)
{
    HWND h = Rich();
    // "ab" is 0 and 1, the protected "cd" 2 and 3, and "ef" 4 and 5.
    StreamIn(h, "{\\rtf1 ab{\\protect cd}ef}", SF_RTF);
    // Set only after the text is in, so that loading it is not counted among the notifications.
    SendMessage(h, EM_SETEVENTMASK, 0, ENM_SELCHANGE | ENM_PROTECTED | ENM_CORRECTTEXT);
    std::vector<std::pair<UINT, CHARRANGE>> heard;
    std::vector<UINT> protectedMessages;
    // What the parent answers to a notification: non-zero refuses a protected change or a
    // correction, zero allows it. The hook reads it by reference, so later assignments take effect
    // at once.
    LRESULT answer = 1;
    // Records the notifications sent to the parent and answers them. Returning false leaves other
    // messages to their usual handling; true makes result the answer.
    TheHook() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT& result)
    {
        if (hwnd != parent || msg != WM_NOTIFY)
            return false;
        // Each of these structures begins with an NMHDR, so the code must be checked before the
        // pointer is cast to the larger type.
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == EN_SELCHANGE)
            heard.emplace_back(n->code, reinterpret_cast<const SELCHANGE*>(n)->chrg);
        else if (n->code == EN_PROTECTED)
        {
            heard.emplace_back(n->code, reinterpret_cast<const ENPROTECTED*>(n)->chrg);
            protectedMessages.push_back(reinterpret_cast<const ENPROTECTED*>(n)->msg);
        }
        else if (n->code == EN_CORRECTTEXT)
            heard.emplace_back(n->code, reinterpret_cast<const ENCORRECTTEXT*>(n)->chrg);
        result = answer;
        return true;
    };
    Select(h, 3, 3);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, EN_SELCHANGE);
    EXPECT_EQ(heard[0].second.cpMin, 3);
    // Typing inside the protected run is refused when the parent says so.
    heard.clear();
    // The caret at 3 stands between "c" and "d". A refused key changes nothing, so one
    // EN_PROTECTED and no EN_SELCHANGE is expected.
    Type("x");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, EN_PROTECTED);
    EXPECT_EQ(protectedMessages, std::vector<UINT>{WM_CHAR});
    EXPECT_EQ(Content(h).Text(0, 6), U"abcdef");
    // Formatting it is asked too, and allowed when the parent agrees.
    answer = 0;
    Select(h, 2, 4);
    CHARFORMATA cf;
    cf.dwMask = CFM_BOLD;
    cf.dwEffects = CFE_BOLD;
    EXPECT_TRUE(SendMessage(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
    // The notification names the message that caused it, WM_CHAR for typing and EM_SETCHARFORMAT
    // here.
    EXPECT_EQ(protectedMessages.back(), static_cast<UINT>(EM_SETCHARFORMAT));
    EXPECT_TRUE(Content(h).cells[2].format.effects & CFE_BOLD);
    // Typing over a plain selection is a correction the parent can refuse.
    answer = 1;
    Select(h, 4, 6);
    // Select has just caused an EN_SELCHANGE of its own, which must not be counted with what the
    // typing causes.
    heard.clear();
    Type("z");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, EN_CORRECTTEXT);
    EXPECT_EQ(heard[0].second.cpMin, 4);
    EXPECT_EQ(heard[0].second.cpMax, 6);
    EXPECT_EQ(Content(h).Text(0, 6), U"abcdef");
    answer = 0;
    // The refusal left "ef" selected, so the same key now replaces it and the text gets one
    // character shorter.
    Type("z");
    EXPECT_EQ(Content(h).Text(0, 5), U"abcdz");
}

TEST_F(RichEditTest, TheClipboardCarriesRtfUnderBothNames)
{
    HWND from = Rich(200, 60);
    HWND to = Make(RICHEDIT_CLASS, ES_MULTILINE, 10, 100, 200, 60, 4001);
    // Emptied first, because content left from elsewhere could make the first EM_CANPASTE succeed.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE(SendMessage(to, EM_CANPASTE, 0, 0));
    StreamIn(from, "{\\rtf1 plain {\\b\\cf1 bold}}", SF_RTF);
    // "plain " takes 0 to 5, so this selects just "bold".
    Select(from, 6, 10);
    SendMessage(from, WM_COPY, 0, 0);
    EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormat("Rich Text Format")));
    EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormat("RichEdit Text and Objects")));
    EXPECT_EQ(FromClipboard(), "bold");
    EXPECT_TRUE(SendMessage(to, EM_CANPASTE, 0, 0));
    // A format in wParam asks about that one alone, while 0 asks whether anything on the clipboard
    // can be pasted.
    EXPECT_TRUE(SendMessage(to, EM_CANPASTE, RegisterClipboardFormat("Rich Text Format"), 0));
    EXPECT_FALSE(SendMessage(to, EM_CANPASTE, CF_DIB, 0));
    SendMessage(to, WM_PASTE, 0, 0);
    auto doc = Content(to);
    EXPECT_EQ(doc.Text(0, doc.size()), U"bold");
    EXPECT_TRUE(doc.cells[0].format.effects & CFE_BOLD);
    // Plain text from another program pastes too.
    PutOnClipboard("more");
    EXPECT_TRUE(SendMessage(to, EM_CANPASTE, 0, 0));
    // The first paste left the caret behind "bold", so the new text is appended there.
    SendMessage(to, WM_PASTE, 0, 0);
    doc = Content(to);
    EXPECT_EQ(doc.Text(0, doc.size()), U"boldmore");
    // Cut takes the text away.
    Select(from, 0, 6);
    SendMessage(from, WM_CUT, 0, 0);
    EXPECT_EQ(FromClipboard(), "plain ");
    EXPECT_EQ(Content(from).Text(0, 4), U"bold");
}

TEST_F(RichEditTest, CharacterPositionsFollowLinesAndSizes)
{
    HWND h = Rich(200, 200);
    StreamIn(h, "{\\rtf1\\fs20 small\\par\\fs60 Big\\par end}", SF_RTF);
    // "small" and its mark take 0 to 5, so "Big" starts at 6 and "end" at 10.
    const POINTL s0 = Pos(h, 0), s1 = Pos(h, 1), big = Pos(h, 6), end = Pos(h, 10);
    EXPECT_GT(s1.x, s0.x);
    EXPECT_EQ(s1.y, s0.y);
    EXPECT_GT(big.y, s0.y);
    // The 30-point line is about three times as tall as the 10-point one.
    EXPECT_GT(end.y - big.y, 2 * (big.y - s0.y));
    // Long text wraps at the window's width.
    StreamIn(h, std::string(40, 'w') + " " + std::string(40, 'w'), SF_TEXT);
    EXPECT_GT(SendMessage(h, EM_GETLINECOUNT, 0, 0), 1);
    // Character 60 lies in the second run of letters, 41 to 80, so a break at the blank is already
    // enough to move it down.
    EXPECT_GT(Pos(h, 60).y, Pos(h, 0).y);
}

TEST_F(RichEditTest, AHiddenWindowWithoutParentMeasuresItsText)
{
    // As a picture measures rich text: a window never shown, read-only.
    HWND h = CreateWindowEx(36, RICHEDIT_CLASS, "", ES_MULTILINE, 0, 0, 96, 400, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    StreamIn(h, "{\\rtf1\\fs24 first line\\par second}", SF_RTF);
    SendMessage(h, EM_SETREADONLY, TRUE, 0);
    // "first line" and its mark take 0 to 10, so 11 starts the second paragraph.
    EXPECT_GT(Pos(h, 11).y, Pos(h, 0).y);
    EXPECT_GT(Pos(h, 3).x, Pos(h, 0).x);
    // A narrower window wraps into more lines and a taller text.
    const LONG tall = Pos(h, 16).y;
    // Asks for no repaint: the positions must follow the new width even though the window is never
    // drawn.
    MoveWindow(h, 0, 0, 40, 400, FALSE);
    EXPECT_GT(Pos(h, 16).y, tall);
    DestroyWindow(h);
}

TEST_F(RichEditTest, FormatRangeDrawsPageByPage)
{
    HWND h = Rich();
    StreamIn(h, "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\fs24 one\\par {\\cf1 two}\\par three}", SF_RTF);
    HDC log = test::CreateLoggingDC(800, 600, 96);
    FORMATRANGE fr;
    fr.hdc = fr.hdcTarget = log;
    // Format rectangles are in twips, 1440 to the inch, so this page is four inches square.
    fr.rc = RECT{0, 0, 1440 * 4, 1440 * 4};
    fr.rcPage = fr.rc;
    fr.chrg = CHARRANGE{0, -1};
    // The answer is the index where the next page would start. Here everything fits: 3 + 1 + 3 + 1
    // + 5 = 13, the end of the text.
    EXPECT_EQ(SendMessage(h, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&fr)), 13);
    std::string drawn;
    std::set<std::string> colours;
    for (const std::string& call : test::LoggedCalls(log))
    {
        const size_t q = call.find('"');
        // Takes what stands between the first and the last quote of a logged call. Paragraph marks
        // are not drawn, so the words run together.
        if (call.rfind("ExtTextOutW", 0) == 0 && q != std::string::npos)
            drawn += call.substr(q + 1, call.rfind('"') - q - 1);
        if (call.rfind("SetTextColor", 0) == 0)
            colours.insert(call);
    }
    EXPECT_EQ(drawn, "onetwothree");
    EXPECT_EQ(colours.size(), 2u) << "black and red";
    // A band one line high: the next page starts at the second line.
    test::ClearLog(log);
    // 300 twips are 15 points: room for one line of 12-point text but not two. The answer 4 is the
    // start of "two".
    fr.rc = RECT{0, 0, 1440 * 4, 300};
    EXPECT_EQ(SendMessage(h, EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&fr)), 4);
    for (const std::string& call : test::LoggedCalls(log))
        EXPECT_NE(call.rfind("ExtTextOutW", 0), 0u) << "measuring draws nothing";
    // The band draws from the last formatted range, so only the first page's "one" may appear. The
    // log was cleared before measuring, and just one letter is taken from each call, so this
    // expects a call per letter.
    RECT band{10, 20, 200, 60};
    EXPECT_TRUE(SendMessage(h, EM_DISPLAYBAND, 0, reinterpret_cast<LPARAM>(&band)));
    drawn.clear();
    for (const std::string& call : test::LoggedCalls(log))
        if (call.rfind("ExtTextOutW", 0) == 0)
            drawn += call.substr(call.find('"') + 1, 1);
    EXPECT_EQ(drawn, "one");
    // Continues where the first page ended; the next stop, 8, is the start of "three".
    fr.chrg = CHARRANGE{4, -1};
    EXPECT_EQ(SendMessage(h, EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&fr)), 8);
    // A null range lets the control drop what it kept for formatting, which is done before the
    // device context goes away.
    SendMessage(h, EM_FORMATRANGE, FALSE, 0);
    DeleteDC(log);

    // Into a recorded metafile, played back: red ink where "two" is.
    HDC screen = GetDC(nullptr);
    // The metafile frame is in hundredths of a millimetre, so 2540 is an inch. Two inches by one
    // matches both the 2880 by 1440 twips below and the 192 by 96 pixel bitmap at 96 per inch.
    const RECT frame{0, 0, 2540 * 2, 2540};
    HDC rec = CreateEnhMetaFileA(screen, nullptr, &frame, "Velmora");
    ASSERT_NE(rec, nullptr);
    fr.hdc = fr.hdcTarget = rec;
    fr.rc = RECT{0, 0, 1440 * 2, 1440};
    fr.chrg = CHARRANGE{0, -1};
    SendMessage(h, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&fr));
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    ASSERT_NE(emf, nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 192, 96);
    SelectObject(mem, bmp);
    RECT all{0, 0, 192, 96};
    // A new bitmap has no defined content; on white, dark or red pixels can come only from the
    // playback.
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(PlayEnhMetaFile(mem, emf, &all));
    const test::Image img = test::DCPixels(mem);
    int reds = 0, blacks = 0;
    for (COLORREF c : img.pixels)
    {
        // Each comparison adds 0 or 1. The thresholds pass over the blended pixels at the edges of
        // letters.
        reds += GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80;
        blacks += GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60;
    }
    EXPECT_GT(reds, 10);
    EXPECT_GT(blacks, 10);
    // The context goes first, because a bitmap cannot be deleted while it is selected into one.
    DeleteDC(mem);
    DeleteObject(bmp);
    DeleteEnhMetaFile(emf);
    ReleaseDC(nullptr, screen);
}

TEST_F(RichEditTest, PicturesDrawAtTheirGoalSize)
{
    // A 2 x 2 DIB, bottom row first: blue, white; then red, green; shown 300 twips square.
    const std::string dib =
        "28000000020000000200000001001800000000000000000000000000000000000000000000000000"
        "ff0000ffffff0000" "0000ff00ff000000";
    HWND h = Rich();
    StreamIn(h, "{\\rtf1{\\pict\\dibitmap0\\picwgoal300\\pichgoal300 " + dib + "}}", SF_RTF);
    // A picture takes up a character position but gives no plain text, so this is empty while
    // formatting below still answers 1.
    EXPECT_EQ(StreamOut(h, SF_TEXT), "");
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 40, 40);
    SelectObject(mem, bmp);
    RECT all{0, 0, 40, 40};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FORMATRANGE fr;
    fr.hdc = fr.hdcTarget = mem;
    // 600 twips are 40 pixels, the whole bitmap, so the picture fills only its upper left quarter
    // and the rest shows the white ground.
    fr.rc = RECT{0, 0, 600, 600};
    fr.rcPage = fr.rc;
    fr.chrg = CHARRANGE{0, -1};
    EXPECT_EQ(SendMessage(h, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&fr)), 1);
    const test::Image img = test::DCPixels(mem);
    // 300 twips are 20 pixels at 96 per inch: quarters of 10 pixels.
    EXPECT_EQ(img.At(4, 4), RGB(255, 0, 0));
    EXPECT_EQ(img.At(15, 4), RGB(0, 255, 0));
    EXPECT_EQ(img.At(4, 15), RGB(0, 0, 255));
    // Outside the 20-pixel picture, so it catches one drawn too large.
    EXPECT_EQ(img.At(25, 25), RGB(255, 255, 255));
    DeleteDC(mem);
    DeleteObject(bmp);
    ReleaseDC(nullptr, screen);
}

TEST_F(RichEditTest, AFailedStreamOutSaysSo)
{
    HWND h = Rich();
    StreamIn(h, std::string(10000, 'a'), SF_TEXT);
    RichSink s;
    // The first call succeeds and the second fails, which needs output long enough for two calls;
    // hence the 10000 letters.
    s.failAtCall = 1;
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&s);
    es.pfnCallback = RichTakeChunk;
    const LRESULT written = SendMessage(h, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
    EXPECT_EQ(es.dwError, 0x80004005u);
    // The message answers with the number of bytes the callback accepted, not the number the
    // control tried to write.
    EXPECT_EQ(static_cast<size_t>(written), s.data.size());
    EXPECT_LT(s.data.size(), 10000u);
}

} // namespace
} // namespace wintest
