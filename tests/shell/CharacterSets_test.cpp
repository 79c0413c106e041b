// Charset names and code pages, languages, the input locale, clipboard text
// for the locale and the edit-text utilities.
#include "render/DrawingContextServices.h"
#include "shell/CharacterSets.h"
#include "shell/FontLabels.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/imm.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A charset without a name, such as 77, gives the bare face. Otherwise the name follows in
// brackets, and the separator depends on the charset: 0 gives a space ("Arial (Western)"), while
// 238 and 134 give a line break before the bracket.
TEST(Charsets, LabelsNameTheCharsetBesideOrBelowTheFace)
{
    const struct
    {
        int charset;
        const char* face;
        const char* label;
    } cases[] = {
        {0, "Arial", "Arial (Western)"},
        {238, "Arial", "Arial\n(Central European)"},
        {134, "SimSun", "SimSun\n(Chinese - GB2312)"},
        {128, "Gothic", "Gothic (Japanese)"},
        {2, "Tremola", "Tremola (Symbol)"},
        {255, "Terminal", "Terminal (OEM)"},
        {1, "Tahoma", "Tahoma (Default)"},
        {77, "Arial", "Arial"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontCharsetLabel(c.charset, c.face), c.label) << c.charset;

    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "CharsetLabelParent";
    win::RegisterClassEx(&wc);
    win::HWND parent = win::CreateWindowEx(0, "CharsetLabelParent", "", 0, 0, 0, 100, 100, nullptr,
                                           nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id, so this label is control 7 of
    // the parent. SetFontCharsetLabel is given only the parent and that id, and has to find the
    // label from them.
    win::HWND label = win::CreateWindowEx(0, "STATIC", "old", win::WS_CHILD, 0, 0, 50, 20, parent,
                                          reinterpret_cast<win::HMENU>(7), nullptr, nullptr);
    ASSERT_NE(label, nullptr);
    SetFontCharsetLabel(parent, 7, 238, "Arial");
    char text[64];
    win::GetWindowText(label, text, sizeof text);
    EXPECT_STREQ(text, "Arial\n(Central European)");
    SetFontCharsetLabel(parent, 7, 0, nullptr);
    win::GetWindowText(label, text, sizeof text);
    EXPECT_STREQ(text, "Arial\n(Central European)") << "a null face changes nothing";
    win::DestroyWindow(parent);
}

TEST(Charsets, LanguagesAndCodePages)
{
    // The whole language id counts, not just its primary part in the low ten bits: 0x0804 and
    // 0x0404 share primary language 0x04 but lead to code pages 936 and 950. 0x0037 and 0x0000
    // give charset 255, whose code page here is 1252.
    const struct
    {
        std::uint32_t language;
        int charset;
        int codePage;
    } cases[] = {
        {0x0411, 128, 932},  {0x0804, 134, 936},  {0x0404, 136, 950},  {0x0C04, 136, 950},
        {0x0412, 129, 949},  {0x0408, 161, 1253}, {0x0419, 204, 1251}, {0x0415, 238, 1250},
        {0x041F, 162, 1254}, {0x042A, 163, 1258}, {0x041E, 222, 874},  {0x0409, 0, 1252},
        {0x0407, 0, 1252},   {0x0037, 255, 1252}, {0x0000, 255, 1252},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CharsetOfLanguage(c.language), c.charset) << std::hex << c.language;
        EXPECT_EQ(static_cast<int>(CodePageOfCharset(CharsetOfLanguage(c.language))), c.codePage)
            << std::hex << c.language;
    }
    // The lookup must return the address of the very row it started from. If two rows had the same
    // charset, one lookup result could match only one of them, and the sum would fall short of
    // kCharsetRows.
    int rows = 0;
    for (const CharsetRow& row : kCharsetTable)
        rows += FindCharsetRow(row.charset) == &row;
    EXPECT_EQ(rows, kCharsetRows) << "each charset has one row";
}

TEST(Charsets, TheLocaleNameGivesTheLanguage)
{
    // The codeset after the dot and the modifier after the @ leave the language alone, and a bare
    // "zh" means the same as zh_CN. The territory does count: pt_BR gives 0x0416 and pt_PT 0x0816.
    // C, POSIX, an empty or null name and "enx_US" all end at 0x0409.
    const struct
    {
        const char* locale;
        std::uint16_t id;
    } cases[] = {
        {"ja_JP.UTF-8", 0x0411}, {"zh_TW.Big5", 0x0404}, {"zh_CN.GB2312", 0x0804},
        {"zh", 0x0804},          {"pt_BR", 0x0416},      {"pt_PT.UTF-8", 0x0816},
        {"el_GR@euro", 0x0408},  {"C", 0x0409},          {"POSIX", 0x0409},
        {"", 0x0409},            {nullptr, 0x0409},      {"enx_US", 0x0409},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageIdOfLocale(c.locale), c.id) << (c.locale ? c.locale : "(null)");
}

TEST(Charsets, TheKeyboardIsNeverSwitched)
{
    // A known starting language makes the next two results clear: both calls are given 0x0408 and
    // answer 0x0409, the language already in force.
    SetInputCharset(0, 0x0409);
    EXPECT_EQ(SelectKeyboardForCharset(161, 0x0408), 0x0409u);
    EXPECT_EQ(RestoreKeyboardLayout(0x0408), 0x0409u);
    // Unlike the two calls before it, this one does change the input language, and the charset
    // follows from it: 0x0411 brings charset 128.
    EXPECT_EQ(SetInputLocale(0x0411), 0x0411u);
    EXPECT_EQ(gInputCharset, 128);
    // The input charset and language are globals that outlive the test, so the Western values are
    // put back for the tests that run after it.
    SetInputCharset(0, 0x0409);
}

TEST(Charsets, JapaneseTextMatchesTheIconvCommand)
{
    // The text mixes both widths of CP932: the nine kanji, kana and the comma take two bytes each
    // and the four half-width katakana one each, 22 bytes in all. That is far below the limit of
    // 1023, so nothing is cut in this comparison.
    const std::u16string text = u"日本語のテキスト、ｶﾀｶﾅ";
    const std::string converted = ConvertForCharset(text, 128, 1023);
    FILE* pipe = ::popen("printf '%s' '日本語のテキスト、ｶﾀｶﾅ' | iconv -f UTF-8 -t CP932", "r");
    ASSERT_NE(pipe, nullptr);
    std::string expected;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        expected.append(buffer, n);
    // The shell reports the status of the last command in the pipe, so a missing iconv or a
    // character it cannot convert stops the test here, before a partial result is compared.
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(converted, expected);
    EXPECT_EQ(ConvertForCharset(text, 128, 4).size(), 4u);
}

// The fatal assertion needs a function returning void. It leaves only this helper, so the calling
// test goes on after a clipboard that did not open.
void PutClipboard(win::HWND owner, const std::u16string& text)
{
    ASSERT_TRUE(win::OpenClipboard(owner));
    win::EmptyClipboard();
    // CF_UNICODETEXT must end with a zero character, so one more unit is counted. "日本" with its
    // four trailing blanks and breaks is six units, which makes (6 + 1) * 2 = 14 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes);
    std::memcpy(win::GlobalLock(block), text.c_str(), bytes);
    win::GlobalUnlock(block);
    // Once the clipboard has accepted the block, the system owns it. It must be unlocked by then
    // and must not be freed here.
    win::SetClipboardData(win::CF_UNICODETEXT, block);
    win::CloseClipboard();
}

TEST(Charsets, ClipboardTextComesInTheLocalesCodePageWithoutTrailingBreaks)
{
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "ClipboardLocaleOwner";
    win::RegisterClassEx(&wc);
    win::HWND window = win::CreateWindowEx(0, "ClipboardLocaleOwner", "", 0, 0, 0, 10, 10, nullptr,
                                           nullptr, nullptr, nullptr);
    PutClipboard(window, u"日本\r\n\t ");
    // The locale goes in by address, so the call could change it. The checks after it want the
    // text in that locale's code page and the value still 0x0411.
    std::uint32_t locale = 0x0411;
    EXPECT_EQ(GetClipboardTextForLocale(window, &locale), "\x93\xfa\x96\x7b");
    EXPECT_EQ(locale, 0x0411u);

    // A Western locale takes the Windows-1252 text.
    PutClipboard(window, u"Caf\u00e9 \n");
    locale = 0x0409;
    EXPECT_EQ(GetClipboardTextForLocale(window, &locale), "Caf\xe9");

    PutClipboard(window, u" \r\n");
    locale = 0x0411;
    EXPECT_EQ(GetClipboardTextForLocale(window, &locale), "");
    EXPECT_EQ(GetClipboardTextForLocale(nullptr, &locale), "");
    win::DestroyWindow(window);
}

TEST(Charsets, TrimRightRemovesBlanksAndControlsOnly)
{
    // Bytes from 0x80 up must survive: 0xE9 is negative where char is signed, and a plain signed
    // comparison with the space would trim it. Leading blanks stay, and text made only of blanks
    // becomes empty.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"text \t\r\n", "text"}, {"   ", ""}, {"", ""}, {"a\x01\x1f ", "a"},
        {"caf\xe9", "caf\xe9"},  {" lead", " lead"},
    };
    for (const auto& c : cases)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        TrimRight(buffer);
        EXPECT_STREQ(buffer, c.out);
    }
}

TEST(Charsets, AnEditTakesAnInsertionUpTo1023Characters)
{
    win::HWND edit = win::CreateWindowEx(0, "EDIT", "", win::WS_POPUP | win::ES_AUTOHSCROLL, 0, 0,
                                         200, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // The control's own limit is raised well above 1023, so the refusal further down comes from
    // ReplaceEditSelection and not from the edit.
    win::SendMessage(edit, win::EM_LIMITTEXT, 4000, 0);
    win::SetWindowText(edit, "Hello world");
    win::SendMessage(edit, win::EM_SETSEL, 6, 11);
    // The last argument decides what is selected afterwards. With true the inserted text stays
    // selected, here "there" from 6 to 11; with false the caret lands behind it, so "!" typed over
    // that selection leaves both ends at 6 + 1 = 7.
    EXPECT_EQ(ReplaceEditSelection(edit, "there", true), 1);
    char text[2048];
    win::GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "Hello there");
    win::DWORD start = 0, end = 0;
    win::SendMessage(edit, win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&start),
                     reinterpret_cast<win::LPARAM>(&end));
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(end, 11u);
    ReplaceEditSelection(edit, "!", false);
    win::SendMessage(edit, win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&start),
                     reinterpret_cast<win::LPARAM>(&end));
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(end, 7u);

    // 1000 characters plus 23 make exactly 1023, which is still accepted. The next single
    // character would make 1024, so the call returns 0 and the text keeps its length.
    const std::string full(1000, 'a');
    win::SetWindowText(edit, full.c_str());
    win::SendMessage(edit, win::EM_SETSEL, 1000, 1000);
    EXPECT_EQ(ReplaceEditSelection(edit, std::string(23, 'b').c_str(), false), 1);
    EXPECT_EQ(ReplaceEditSelection(edit, "c", false), 0) << "1024 characters are refused";
    win::GetWindowText(edit, text, sizeof text);
    EXPECT_EQ(std::strlen(text), 1023u);
    win::DestroyWindow(edit);
}
} // namespace

namespace
{
TEST(Charsets, TheTextEntryEditPastesInTheInputLocaleAndFollowsItsChanges)
{
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "ImeEditParent";
    win::RegisterClassEx(&wc);
    win::HWND dialog = win::CreateWindowEx(0, "ImeEditParent", "", 0, 0, 0, 300, 100, nullptr,
                                           nullptr, nullptr, nullptr);
    win::HWND edit = win::CreateWindowEx(0, "EDIT", "ab", win::WS_CHILD, 0, 0, 200, 20, dialog,
                                         reinterpret_cast<win::HMENU>(5), nullptr, nullptr);
    win::HWND other = win::CreateWindowEx(0, "EDIT", "", win::WS_CHILD, 0, 30, 200, 20, dialog,
                                          reinterpret_cast<win::HMENU>(6), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // The handling has one set of globals and so serves one edit. The second call finds it taken
    // and leaves edit 5 in place.
    SubclassImeEdit(dialog, 5, 6);
    SubclassImeEdit(dialog, 6, 6);
    EXPECT_EQ(gImeEditId, 5) << "one edit at a time";

    // The system's layout change reaches the input locale.
    win::SendMessage(edit, win::WM_INPUTLANGCHANGE, 128, 0x04110411);
    EXPECT_EQ(gInputLanguage, 0x0411u);
    EXPECT_EQ(gInputCharset, 128);

    PutClipboard(dialog, u"日本\n");
    win::SendMessage(edit, win::EM_SETSEL, 1, 1);
    win::SendMessage(edit, win::WM_PASTE, 0, 0);
    char text[64];
    win::GetWindowText(edit, text, sizeof text);
    // The literal is split because a hex escape takes every hex digit that follows it: "\x7bb"
    // would be read as one escape instead of the byte 0x7B and the letter b.
    EXPECT_STREQ(text, "a\x93\xfa\x96\x7b" "b");

    // Destroying the edit has to clear the saved window procedure, for this is what frees the
    // handling for another edit.
    win::DestroyWindow(edit);
    EXPECT_EQ(gImeEditOldProc, nullptr);
    SubclassImeEdit(dialog, 6, kLyricObjectType);
    EXPECT_EQ(gImeEditId, 6) << "free again once the edit is gone";
    win::DestroyWindow(other);
    win::DestroyWindow(dialog);
    SetInputCharset(0, 0x0409);
}
} // namespace

namespace
{
void PumpAll()
{
    win::MSG msg;
    // PeekMessage returns at once when the queue is empty, which ends the loop. GetMessage would
    // wait there for a message that never comes.
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
}

std::string TextOf(win::HWND edit)
{
    char text[2048];
    win::GetWindowText(edit, text, sizeof text);
    return text;
}

// An input method's result reaches the text-entry edit in the input
// charset's code page, in place of the selection; an edit without the
// handling gets characters of the thread's code page instead.
TEST(Charsets, TheInputMethodsResultComesInTheInputCharsetsCodePage)
{
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "ImeResultParent";
    win::RegisterClassEx(&wc);
    win::HWND dialog = win::CreateWindowEx(0, "ImeResultParent", "", win::WS_VISIBLE, 0, 0, 300, 100,
                                           nullptr, nullptr, nullptr, nullptr);
    win::HWND edit = win::CreateWindowEx(0, "EDIT", "ab", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 200,
                                         20, dialog, reinterpret_cast<win::HMENU>(5), nullptr, nullptr);
    win::HWND plain = win::CreateWindowEx(0, "EDIT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 30, 200,
                                          20, dialog, reinterpret_cast<win::HMENU>(6), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(plain, nullptr);
    win::SendMessage(edit, win::EM_LIMITTEXT, 4000, 0);
    SubclassImeEdit(dialog, 5, 6);
    ASSERT_EQ(gImeEditId, 5);
    win::SendMessage(edit, win::WM_INPUTLANGCHANGE, 128, 0x04110411);
    ASSERT_EQ(gInputCharset, 128);

    // Compose names no window, so the focus set here decides which edit receives the result. The
    // charset must already be 128 by then, as the bytes depend on it.
    win::SetFocus(edit);
    win::SendMessage(edit, win::EM_SETSEL, 1, 1);
    win::test::Compose("日本");
    win::test::Compose("x");
    PumpAll();
    EXPECT_EQ(TextOf(edit), "a\x93\xfa\x96\x7b" "xb") << "each result once, the caret after it";

    // Past 1023 characters the result is refused whole.
    win::SetWindowText(edit, std::string(1022, 'a').c_str());
    // "日" takes two bytes in code page 932, and 1022 + 2 is over the limit. Not even its first
    // byte may be inserted, since half a character would be left at the end.
    win::SendMessage(edit, win::EM_SETSEL, 1022, 1022);
    win::test::Compose("日");
    PumpAll();
    EXPECT_EQ(TextOf(edit), std::string(1022, 'a'));

    win::SetFocus(plain);
    // The input charset is still Japanese here, yet the plain edit does not follow it: "日" has no
    // code in its code page and becomes a question mark, while "é" becomes 0xE9.
    win::test::Compose("日é");
    PumpAll();
    EXPECT_EQ(TextOf(plain), "?\xe9");

    win::DestroyWindow(dialog);
    EXPECT_EQ(gImeEditOldProc, nullptr);
    SetInputCharset(0, 0x0409);
}

TEST(Charsets, AConversionCutAtItsLimitKeepsWholeCharacters)
{
    // The limit counts bytes. With 3, "日" uses two and "本" would need a third and a fourth, so the
    // result stops after two bytes. In the third case "a" leaves one byte free, too few for "日".
    const struct
    {
        std::u16string text;
        int charset;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {u"日本", 128, 3, "\x93\xfa"},
        {u"日本", 128, 4, "\x93\xfa\x96\x7b"},
        {u"a日", 128, 2, "a"},
        {u"abc", 0, 2, "ab"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(ConvertForCharset(c.text, c.charset, c.limit), c.expected);
    }
}
} // namespace

namespace
{
// Fields not set here stay zero. A name longer than the face field is cut and still terminated.
win::LOGFONTA Face(const char* name, int charset, int pitch = win::VARIABLE_PITCH)
{
    win::LOGFONTA lf{};
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", name);
    lf.lfCharSet = static_cast<win::BYTE>(charset);
    lf.lfPitchAndFamily = static_cast<win::BYTE>(pitch);
    return lf;
}

TEST(Charsets, TheInputFontPrefersTheCharsetsFacesElseTheEntryFace)
{
    SetInputCharset(128, 0x0411);
    win::LOGFONTA font{};
    // The installed fonts hold none of the preferred Japanese faces.
    ChooseInputFont(nullptr, &font, 0, "Liberation Sans");
    EXPECT_STREQ(font.lfFaceName, "Liberation Sans");
    EXPECT_EQ(font.lfCharSet, 128);
    ChooseInputFont(nullptr, &font, 128, "");
    EXPECT_STREQ(font.lfFaceName, "Arial Unicode MS");

    // What the enumeration keeps, with the Japanese row chosen above.
    ChooseInputFont(nullptr, &font, 0, nullptr);
    // The callback receives the requested font through its last parameter and compares charsets
    // with it, which is why the face offered with charset 0 is passed over.
    const win::LOGFONTA requested = Face("", 128);
    const auto offer = [&](const win::LOGFONTA& lf, win::DWORD type = win::TRUETYPE_FONTTYPE) {
        return InputFontEnumProc(&lf, nullptr, type, reinterpret_cast<win::LPARAM>(&requested));
    };
    // Returning 1 lets the enumeration go on. These four are turned down for a vertical "@" face,
    // a fixed pitch, a type other than TrueType and a foreign charset, so the first candidate slot
    // stays empty.
    EXPECT_EQ(offer(Face("@MSGothic", 128)), 1);
    EXPECT_EQ(offer(Face("MSGothic Fixed", 128, win::FIXED_PITCH)), 1);
    EXPECT_EQ(offer(Face("MSGothic Raster", 128), 0), 1);
    EXPECT_EQ(offer(Face("MSGothic Other", 0)), 1);
    EXPECT_STREQ(gInputFontCandidates[0], "");
    // A candidate's slot is its rank among the preferred faces, not its order of arrival. This
    // face goes to slot 2 and the search continues, as a better one may still come.
    EXPECT_EQ(offer(Face("Meiryo UI", 128)), 1);
    EXPECT_STREQ(gInputFontCandidates[2], "Meiryo UI");
    EXPECT_EQ(offer(Face("MSGothic", 128)), 0) << "the first preference itself ends the search";
    EXPECT_STREQ(gInputFontCandidates[0], "MSGothic");
    SetInputCharset(0, 0x0409);
}
} // namespace
