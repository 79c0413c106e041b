/*
 * Ties Windows charsets, code pages, languages and font faces together, and uses them to bring
 * pasted and composed text into an edit control in the right code page. InitLocaleInfo derives the
 * user's language and charset from the environment and the screen font and copies them into the
 * input state, so it has to run before anything changes that state. After that, the subclassed
 * edit's WM_INPUTLANGCHANGE and the setter functions update the input state. Paste, input-method
 * results and the choice of input font all read it.
 */
#include "shell/CharacterSets.h"

#include "notes/LyricEntry.h"

#include "win/clipboard.h"
#include "win/codepage.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/imm.h"
#include "win/window.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The faces are upper-case fragments in order of preference, because InputFontEnumProc searches
// for them in an upper-cased face name. The Western row must stay first: ChooseInputFont falls
// back to row 0 for a charset that has no row.
const CharsetRow kCharsetTable[kCharsetRows] = {
    {1252, 0, "Western", {}},
    {1256, 178, "Arabic", {}},
    {1257, 186, "Baltic", {}},
    {950, 136, "Chinese - BIG5", {"MINGLIU", "SIMHEI", "JHENGHEI", "YAHEI"}},
    {1250, 238, "Central European", {}},
    {936, 134, "Chinese - GB2312", {"SIMSUN", "SIMHEI", "JHENGHEI", "YAHEI"}},
    {1253, 161, "Greek", {}},
    {949, 129, "Hangul", {"GULIM", "MALGUN", "BATANG"}},
    {1255, 177, "Hebrew", {}},
    {1361, 130, "Johab", {}},
    {1251, 204, "Cyrillic", {}},
    {932, 128, "Japanese", {"MSGOTHIC", "MSMINCHO", "MEIRYO"}},
    {874, 222, "Thai", {}},
    {1254, 162, "Turkish", {}},
    {1258, 163, "Vietnamese", {}},
};

namespace
{
// A zero alternative makes CharsetOfLanguage ignore the sublanguage and use the first charset.
constexpr LanguageCharsetRow Row(std::uint8_t charset)
{
    return {charset, 0, 0};
}
} // namespace

// Indexed by the low byte of a language id, so the position of each row matters: 0x0411 gives
// index 17 and charset 128. Index 4 is the one row with an alternative, which applies when the
// high byte is 8: 0x0804 gives 134, while 0x0404 and 0x0C04 give 136.
const LanguageCharsetRow kLanguageCharsetTable[kLanguageRows] = {
    Row(255), Row(178), Row(204), Row(0),   {136, 134, 8}, Row(238), Row(0),   Row(0),
    Row(161), Row(0),   Row(0),   Row(0),   Row(0),        Row(177), Row(238), Row(0),
    Row(0),   Row(128), Row(129), Row(0),   Row(0),        Row(238), Row(0),   Row(255),
    Row(238), Row(204), Row(238), Row(238), Row(238),      Row(0),   Row(222), Row(162),
    Row(255), Row(0),   Row(204), Row(204), Row(238),      Row(186), Row(186), Row(186),
    Row(255), Row(178), Row(163), Row(255), Row(255),      Row(0),   Row(255), Row(255),
    Row(255), Row(255), Row(255), Row(255), Row(255),      Row(255), Row(0),
};

// U.S. English until InitLocaleInfo has run.
std::uint32_t gUserLcid = 0x0409;
std::uint32_t gUserLanguage = 0x0409;
std::uint8_t gUserCharset = 0;
// The input state. It starts equal to the user's and changes independently of it afterwards.
std::uint32_t gInputLayout = 0x0409;
std::uint32_t gInputLanguage = 0x0409;
std::uint8_t gInputCharset = 0;

// Null for charsets without a row, such as 1, 2 and 255. Callers must supply their own fallback.
const CharsetRow* FindCharsetRow(int charset)
{
    for (const CharsetRow& row : kCharsetTable)
        if (row.charset == charset)
            return &row;
    return nullptr;
}

// Only the low 16 bits count. A primary language beyond the table gives kNoCharset, so the index
// stays in range.
std::uint8_t CharsetOfLanguage(std::uint32_t languageId)
{
    const unsigned primary = languageId & 0xFF;
    if (primary >= kLanguageRows)
        return kNoCharset;
    const LanguageCharsetRow& row = kLanguageCharsetTable[primary];
    return row.alternative && row.sublanguage == ((languageId >> 8) & 0xFF) ? row.alternative
                                                                               : row.charset;
}

// The three charsets tested first have no row in the table. The result is null for an unknown
// charset, otherwise a constant string that the caller must not free.
const char* CharsetName(int charset)
{
    if (charset == 2)
        return "Symbol";
    if (charset == 255)
        return "OEM";
    if (charset == 1)
        return "Default";
    const CharsetRow* row = FindCharsetRow(charset);
    return row ? row->name : nullptr;
}

std::string FontCharsetLabel(int charset, const char* face)
{
    const char* name = CharsetName(charset);
    std::string text = face ? face : "";
    // A name containing a space goes on a second line: "Arial" with 161 gives "Arial (Greek)", but
    // with 238 the "(Central European)" part follows a line break. An unknown charset leaves the
    // face alone.
    if (name)
        text += (std::strchr(name, ' ') ? "\n(" : " (") + std::string(name) + ")";
    return text;
}

// The longest matching entry wins, so the order of the table does not matter. A null or unmatched
// locale, "C" for instance, gives 0x0409.
std::uint16_t LanguageIdOfLocale(const char* locale)
{
    // Documented language ids of the languages whose text needs a charset
    // of its own, and of the common Western ones.
    static const struct
    {
        const char* name;
        std::uint16_t id;
    } kLocales[] = {
        {"ar", 0x0401}, {"bg", 0x0402}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh", 0x0804},
        {"cs", 0x0405}, {"da", 0x0406}, {"de", 0x0407},    {"el", 0x0408},    {"en_GB", 0x0809},
        {"en", 0x0409}, {"es", 0x0C0A}, {"fi", 0x040B},    {"fr", 0x040C},    {"he", 0x040D},
        {"hu", 0x040E}, {"it", 0x0410}, {"ja", 0x0411},    {"ko", 0x0412},    {"nl", 0x0413},
        {"nb", 0x0414}, {"pl", 0x0415}, {"pt", 0x0816},    {"pt_BR", 0x0416}, {"ro", 0x0418},
        {"ru", 0x0419}, {"hr", 0x041A}, {"sk", 0x041B},    {"sv", 0x041D},    {"th", 0x041E},
        {"tr", 0x041F}, {"uk", 0x0422}, {"sl", 0x0424},    {"et", 0x0425},    {"lv", 0x0426},
        {"lt", 0x0427}, {"vi", 0x042A},
    };
    if (!locale)
        return 0x0409;
    std::string name(locale);
    // Drops the encoding and modifier: "pt_BR.UTF-8" becomes "pt_BR". Without either,
    // find_first_of returns npos and the whole name is kept.
    name = name.substr(0, name.find_first_of(".@"));
    std::uint16_t found = 0x0409;
    std::size_t best = 0;
    for (const auto& entry : kLocales)
    {
        const std::size_t length = std::strlen(entry.name);
        // The entry must end where the name ends or at an underscore, so "de_AT" matches "de" but
        // "den" does not.
        const bool matches = name.compare(0, length, entry.name) == 0 &&
                             (name.size() == length || name[length] == '_');
        // "pt_BR" matches both "pt" and "pt_BR"; the greater length selects 0x0416 rather than
        // 0x0816.
        if (matches && length > best)
        {
            best = length;
            found = entry.id;
        }
    }
    return found;
}

void InitLocaleInfo()
{
    const char* locale = nullptr;
    // The POSIX order of precedence. A variable set to an empty text counts as unset.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
        {
            locale = value;
            break;
        }
    gUserLcid = LanguageIdOfLocale(locale);
    gUserLanguage = gUserLcid & 0xFFFF;
    // Stays 0, Western, when the context or the font cannot be made.
    gUserCharset = 0;
    // An information context of the screen: the font's charset needs no
    // pixels, and the screen's surface is not made for it.
    if (win::HDC dc = win::CreateICA("DISPLAY", nullptr, nullptr, nullptr))
    {
        win::HFONT font = win::CreateFontA(18, 0, 0, 0, 500, 0, 0, 0, win::DEFAULT_CHARSET, 0, 0, 0,
                                           0, "MS Shell Dlg");
        if (font)
        {
            const win::HGDIOBJ old = win::SelectObject(dc, font);
            gUserCharset = static_cast<std::uint8_t>(win::GetTextCharset(dc));
            // The font must be out of the context before it is deleted.
            win::SelectObject(dc, old);
            win::DeleteObject(font);
        }
        win::DeleteDC(dc);
    }
    gInputLanguage = gUserLcid;
    gInputLayout = gUserLanguage;
    gInputCharset = gUserCharset;
}

// Leaves the layout as it is and reports the current one, as SelectKeyboardForCharset does, so
// callers can use the result as the active layout.
std::uint32_t RestoreKeyboardLayout(std::uint32_t)
{
    return gInputLayout;
}

std::uint32_t SelectKeyboardForCharset(int, std::uint32_t)
{
    return gInputLayout;
}

std::uint32_t SetInputLocale(std::uint32_t layout)
{
    // The system's one layout stays; the program records the locale asked for.
    gInputLanguage = layout;
    // The charset follows from the language here, whereas SetInputCharset takes it from the
    // caller. gInputLayout is left unchanged.
    gInputCharset = CharsetOfLanguage(layout & 0xFFFF);
    return layout;
}

void SetInputCharset(std::uint8_t charset, std::uint32_t layout)
{
    gInputLayout = layout;
    gInputLanguage = layout & 0xFFFF;
    gInputCharset = charset;
}

// The limit counts bytes of the converted text, not characters. A charset without a row is
// converted with code page 1252.
std::string ConvertForCharset(const std::u16string& text, int charset, std::size_t limit)
{
    const CharsetRow* row = FindCharsetRow(charset);
    const win::UINT page = row ? row->codePage : 1252;
    // Two bytes per UTF-16 unit are enough, since the code pages in the table use at most two
    // bytes per character. The extra two keep the buffer from being empty.
    std::vector<char> out(text.size() * 2 + 2, '\0');
    const int n = win::WideCharToMultiByte(page, 0, reinterpret_cast<const win::WCHAR*>(text.data()),
                                           static_cast<int>(text.size()), out.data(),
                                           static_cast<int>(out.size()), nullptr, nullptr);
    std::string result(out.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    if (result.size() <= limit)
        return result;
    // Cut before the character that passes the limit, never inside one.
    std::string cut;
    // Only text over the limit gets here. It is converted again one character at a time, because
    // the byte length of each is needed to find the cut.
    for (std::size_t i = 0; i < text.size();)
    {
        // A high surrogate is taken together with the unit after it, so a pair is converted as one
        // character.
        const std::size_t units =
            i + 1 < text.size() && text[i] >= 0xD800 && text[i] < 0xDC00 ? 2 : 1;
        char bytes[8];
        const int m = win::WideCharToMultiByte(page, 0, reinterpret_cast<const win::WCHAR*>(text.data() + i),
                                               static_cast<int>(units), bytes, sizeof bytes, nullptr, nullptr);
        // With a limit of 3, two double-byte characters give 2 bytes: the second would make 4. A
        // failed conversion also ends the text here.
        if (m <= 0 || cut.size() + static_cast<std::size_t>(m) > limit)
            break;
        cut.append(bytes, static_cast<std::size_t>(m));
        i += units;
    }
    return cut;
}

// The locale is both input and output: the language wanted on entry, 0 meaning the input language,
// and the language used on return. It is written only when there is text to return. The clipboard
// keeps ownership of its blocks, so they are unlocked but not freed.
std::string GetClipboardTextForLocale(win::HWND window, std::uint32_t* locale)
{
    if (!window || !locale || !win::IsClipboardFormatAvailable(win::CF_TEXT) ||
        !win::OpenClipboard(window))
        return {};
    std::uint32_t language = *locale ? *locale : gInputLanguage;
    // The clipboard's own locale is consulted only when the request names no language or just the
    // user's. Any other requested language takes precedence.
    if (language == 0 || language == gUserLcid)
        if (win::HGLOBAL block = win::GetClipboardData(win::CF_LOCALE))
        {
            const auto* lcid = static_cast<const std::uint32_t*>(win::GlobalLock(block));
            if (lcid && win::GlobalSize(block) >= 4 && *lcid != gUserLcid)
                language = *lcid;
            win::GlobalUnlock(block);
        }
    std::string text;
    const std::uint8_t charset = (language & 0xFF) < kLanguageRows ? CharsetOfLanguage(language)
                                                                   : kNoCharset;
    // Unicode text is converted only for a definite charset. Otherwise, or when that yields no
    // text, the CF_TEXT bytes below are used as they stand.
    if (charset != 1 && charset != 2 && charset != kNoCharset)
        if (win::HGLOBAL block = win::GetClipboardData(win::CF_UNICODETEXT))
        {
            const auto* wide = static_cast<const char16_t*>(win::GlobalLock(block));
            if (wide)
            {
                std::u16string units(wide, std::char_traits<char16_t>::length(wide));
                const std::string converted = ConvertForCharset(units, charset, units.size() * 2);
                if (converted.size() > 1)
                    text = converted;
            }
            win::GlobalUnlock(block);
        }
    if (text.empty())
        if (win::HGLOBAL block = win::GetClipboardData(win::CF_TEXT))
        {
            const char* bytes = static_cast<const char*>(win::GlobalLock(block));
            // The length is bounded by the block size, so a block without a terminator is not read
            // past its end.
            if (bytes)
                text.assign(bytes, strnlen(bytes, win::GlobalSize(block)));
            win::GlobalUnlock(block);
        }
    win::CloseClipboard();
    // TrimRight writes zeros into the buffer but cannot change the string's size, so the resize
    // must follow. Text of nothing but blanks ends up empty and leaves the locale unchanged.
    TrimRight(text.data());
    text.resize(std::strlen(text.c_str()));
    if (!text.empty())
        *locale = language;
    return text;
}

// Rebuilds the whole text around the selection. Returns 1 when the text was set, or 0, with the
// control unchanged, when the result would exceed kEditTextMax. A null text deletes the selection.
int ReplaceEditSelection(win::HWND edit, const char* text, bool select)
{
    char current[kEditTextMax + 1] = {};
    win::GetWindowText(edit, current, sizeof current);
    win::DWORD start = 0;
    win::DWORD end = 0;
    win::SendMessage(edit, win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&start),
                     reinterpret_cast<win::LPARAM>(&end));
    const std::size_t length = std::strlen(current);
    // Both ends are clamped to the text actually copied, and end is at least start. That keeps the
    // subtraction and the pointer offset below within the buffer.
    start = std::min<win::DWORD>(start, static_cast<win::DWORD>(length));
    end = std::max(start, std::min<win::DWORD>(end, static_cast<win::DWORD>(length)));
    const std::size_t inserted = text ? std::strlen(text) : 0;
    if (start + inserted + (length - end) > kEditTextMax)
        return 0;
    // With "abcdef", a selection from 2 to 4 and "X" inserted, this gives "abXef" and a caret at
    // 3.
    std::string result(current, start);
    result += text ? text : "";
    result += current + end;
    win::SetWindowText(edit, result.c_str());
    win::UpdateWindow(edit);
    const auto caret = static_cast<win::WPARAM>(start + inserted);
    // Either the inserted text stays selected or the caret is placed after it.
    win::SendMessage(edit, win::EM_SETSEL, select ? start : caret, static_cast<win::LPARAM>(caret));
    return 1;
}

// Removes trailing bytes from 1 to 32, so line ends and tabs go as well as spaces. Trail bytes of
// double-byte characters lie above 32 and are kept.
void TrimRight(char* text)
{
    if (!text)
        return;
    std::size_t n = std::strlen(text);
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) >= 1 &&
           static_cast<unsigned char>(text[n - 1]) <= 32)
        text[--n] = '\0';
}

// One edit control can be subclassed at a time, and a non-null procedure here marks it as active.
win::WNDPROC gImeEditOldProc = nullptr;
win::HWND gImeEditDialog = nullptr;
int gImeEditId = 0;
std::uint8_t gImeEditObjectType = 0;

// Does nothing while another edit is subclassed. ImeEditProc frees the place when that edit is
// destroyed.
void SubclassImeEdit(win::HWND dialog, int editId, int objectType)
{
    if (gImeEditOldProc)
        return;
    win::HWND edit = dialog ? win::GetDlgItem(dialog, editId) : nullptr;
    if (!edit)
        return;
    // Stored before the procedure is installed, because ImeEditProc reads the object type.
    gImeEditDialog = dialog;
    gImeEditId = editId;
    gImeEditObjectType = static_cast<std::uint8_t>(objectType);
    gImeEditOldProc = reinterpret_cast<win::WNDPROC>(win::SetWindowLongPtr(
        edit, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&ImeEditProc)));
}

namespace
{
// In bytes, as the input method counts: room for 2047 UTF-16 units.
constexpr std::size_t kResultBytesMax = 4094;

// The input method's result in the input charset's code page, put in
// place of the selection. The layer's input method has no composition font
// of its own, so the input charset stands for its charset.
win::LRESULT TakeCompositionResult(win::HWND window, win::WPARAM wParam, win::LPARAM lParam)
{
    win::HIMC context = win::ImmGetContext(window);
    if (!context)
        return win::CallWindowProc(gImeEditOldProc, window, win::WM_IME_COMPOSITION, wParam, lParam);
    std::u16string result(kResultBytesMax / 2, u'\0');
    const win::LONG bytes = win::ImmGetCompositionStringW(context, win::GCS_RESULTSTR, result.data(),
                                                          static_cast<win::DWORD>(kResultBytesMax));
    win::ImmReleaseContext(window, context);
    // The returned length is in bytes, so 6 means three units. A negative value is an error and is
    // treated as an empty result, which leaves the selection untouched.
    result.resize(bytes > 0 ? static_cast<std::size_t>(bytes) / 2 : 0);
    const std::string text = ConvertForCharset(result, gInputCharset, kEditTextMax);
    if (!text.empty())
        ReplaceEditSelection(window, text.c_str(), false);
    return 0;
}
} // namespace

// Messages pass through the lyric editor first when the object type calls for it, then through the
// cases below, and those not answered there reach the edit's original procedure.
win::LRESULT ImeEditProc(win::HWND window, win::UINT message, win::WPARAM wParam,
                         win::LPARAM lParam)
{
    // A local copy, because WM_DESTROY clears the global before the last call to the original
    // procedure.
    const win::WNDPROC previous = gImeEditOldProc;
    if (!previous)
        return win::DefWindowProc(window, message, wParam, lParam);
    if (gImeEditObjectType == kLyricObjectType)
    {
        // The lyric editor advances on Tab, so the dialog leaves it here.
        if (message == win::WM_GETDLGCODE)
            return win::CallWindowProc(previous, window, message, wParam, lParam) | win::DLGC_WANTTAB;
        // Zero means the lyric editor has dealt with the message. Any other result lets it
        // continue below.
        if (LyricEditProc(window, message, wParam, lParam) == 0)
            return 0;
    }
    switch (message)
    {
    case win::WM_PASTE:
        {
            // Starts from the input language, so the pasted text is converted for the keyboard in
            // use unless the clipboard's locale overrides it. The edit's own paste is not run,
            // which would insert the text a second time.
            std::uint32_t locale = gInputLanguage;
            const std::string text = GetClipboardTextForLocale(window, &locale);
            if (!text.empty())
                ReplaceEditSelection(window, text.c_str(), true);
        }
        return 0;
    case win::WM_IME_COMPOSITION:
        // The result is taken whole, so no characters follow it.
        if (lParam & static_cast<win::LPARAM>(win::GCS_RESULTSTR))
            return TakeCompositionResult(window, wParam, lParam);
        break;
    case win::WM_DESTROY:
        // The original procedure is put back before the state is cleared, so a later
        // SubclassImeEdit can take another edit.
        win::SetWindowLongPtr(window, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(previous));
        gImeEditOldProc = nullptr;
        gImeEditDialog = nullptr;
        return win::CallWindowProc(previous, window, message, wParam, lParam);
    case win::WM_INPUTLANGCHANGEREQUEST:
        return win::DefWindowProc(window, message, wParam, lParam);
    case win::WM_INPUTLANGCHANGE:
        // lParam holds the layout, whose low word is the language id, and wParam holds the
        // charset. Later pastes and compositions use these values.
        gInputLayout = static_cast<std::uint32_t>(lParam);
        gInputLanguage = gInputLayout & 0xFFFF;
        gInputCharset = static_cast<std::uint8_t>(wParam);
        break;
    default:
        break;
    }
    return win::CallWindowProc(previous, window, message, wParam, lParam);
}

// The index is the rank of the preferred face, so a lower slot is the better match.
char gInputFontCandidates[5][32] = {};

namespace
{
// Passes the row to InputFontEnumProc, so ChooseInputFont must set it before the enumeration
// starts.
const CharsetRow* gInputFontRow = &kCharsetTable[0];
} // namespace

// Called once for each font; 1 continues the enumeration and 0 ends it. It accepts only
// proportional TrueType faces of the wanted charset and skips names starting with '@', which are
// the variants for vertical text.
int InputFontEnumProc(const win::LOGFONTA* font, const win::TEXTMETRICA*, win::DWORD fontType,
                      win::LPARAM requested)
{
    const auto* wanted = reinterpret_cast<const win::LOGFONTA*>(requested);
    if (!font || !wanted || !(fontType & win::TRUETYPE_FONTTYPE) ||
        font->lfCharSet != wanted->lfCharSet || font->lfFaceName[0] == '@' ||
        (font->lfPitchAndFamily & 0x03) != win::VARIABLE_PITCH)
        return 1;
    std::string upper(font->lfFaceName, strnlen(font->lfFaceName, 32));
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < 4 && gInputFontRow->faces[i]; ++i)
    {
        // A fragment may stand anywhere in the name: for charset 134, "Microsoft YaHei" contains
        // the fourth preference and fills slot 3. "SimSun" equals the first one and ends the
        // search.
        if (upper.find(gInputFontRow->faces[i]) == std::string::npos)
            continue;
        std::snprintf(gInputFontCandidates[i], sizeof gInputFontCandidates[i], "%s",
                      font->lfFaceName);
        // An exact match of the first preference ends the search.
        return i == 0 && upper == gInputFontRow->faces[0] ? 0 : 1;
    }
    return 1;
}

// Sets the charset, pitch and face and leaves the other fields to the caller. A preferred face is
// searched for only when the input charset differs from the object's; otherwise the entry's own
// face is used.
void ChooseInputFont(win::HWND window, win::LOGFONTA* font, int objectCharset,
                     const char* entryFace)
{
    if (!font)
        return;
    font->lfCharSet = gInputCharset;
    font->lfPitchAndFamily = 0;
    // An empty face name makes the enumeration cover all faces of the charset rather than one
    // family.
    font->lfFaceName[0] = '\0';
    if (gInputCharset != objectCharset)
    {
        // Clears the candidates of an earlier call, which may belong to another charset.
        std::memset(gInputFontCandidates, 0, sizeof gInputFontCandidates);
        const CharsetRow* row = FindCharsetRow(gInputCharset);
        gInputFontRow = row ? row : &kCharsetTable[0];
        if (win::HDC dc = win::GetDC(window))
        {
            win::EnumFontFamiliesExA(dc, font, InputFontEnumProc,
                                     reinterpret_cast<win::LPARAM>(font), 0);
            win::ReleaseDC(window, dc);
        }
        for (int i = 0; i < 5; ++i)
            if (gInputFontCandidates[i][0])
            {
                std::memcpy(font->lfFaceName, gInputFontCandidates[i], sizeof font->lfFaceName);
                font->lfFaceName[sizeof font->lfFaceName - 1] = '\0';
                return;
            }
    }
    // Also reached when the search finds nothing, as with a row that lists no faces.
    std::snprintf(font->lfFaceName, sizeof font->lfFaceName, "%s",
                  entryFace && *entryFace ? entryFace : "Arial Unicode MS");
}
