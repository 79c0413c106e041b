/*
 * Turns UTF-8 text into bytes of a Windows code page together with the font charset that draws
 * them. ImportedTextFromUtf8 widens the text to UTF-16 and tries the code pages in turn, keeping
 * the one that loses the fewest characters. ImportedRunsFromUtf8 calls it on ever longer pieces to
 * split a text that no single page holds, and UseImportedCharset gives a score object a font of a
 * given charset.
 */
#include "interchange/ImportedText.h"

#include "model/ScoreDocument.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "win/codepage.h"
#include "win/fonts.h"

#include <cstring>
#include <vector>

namespace
{

struct ScriptPage
{
    win::UINT codePage;
    win::BYTE charset;
};

// Western first, then the single-byte pages, then the double-byte ones.
constexpr ScriptPage kScriptPages[] = {
    {1252, win::ANSI_CHARSET},        {1251, win::RUSSIAN_CHARSET},
    {1253, win::GREEK_CHARSET},       {1250, win::EASTEUROPE_CHARSET},
    {1257, win::BALTIC_CHARSET},      {1254, win::TURKISH_CHARSET},
    {1255, win::HEBREW_CHARSET},      {1256, win::ARABIC_CHARSET},
    {1258, win::VIETNAMESE_CHARSET},  {874, win::THAI_CHARSET},
    {936, win::GB2312_CHARSET},       {950, win::CHINESEBIG5_CHARSET},
    {932, win::SHIFTJIS_CHARSET},     {949, win::HANGUL_CHARSET},
};

// Covers the Hiragana and Katakana blocks, which adjoin; Chinese characters are left out because
// they do not tell Japanese from Chinese.
bool IsKana(char32_t c)
{
    return c >= 0x3040 && c <= 0x30FF;
}

bool IsHangul(char32_t c)
{
    return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) ||
           (c >= 0x3130 && c <= 0x318F);
}

// Characters of the text the code page has no byte sequence for.
int Unencodable(win::UINT codePage, const std::vector<win::WCHAR>& wide, std::string* bytes)
{
    const int units = static_cast<int>(wide.size());
    win::BOOL usedDefault = win::FALSE;
    const int size = win::WideCharToMultiByte(codePage, 0, wide.data(), units, nullptr, 0,
                                              nullptr, &usedDefault);
    // A page that cannot convert the text at all counts one more than its units, so it loses to
    // any page that works.
    if (size <= 0)
        return units + 1;
    bytes->assign(static_cast<std::size_t>(size), '\0');
    win::WideCharToMultiByte(codePage, 0, wide.data(), units, bytes->data(), size, nullptr,
                             &usedDefault);
    if (!usedDefault)
        return 0;
    int missing = 0;
    // Reached only when something was lost: each character is converted alone to count the losses.
    // A surrogate pair counts once, so 5 units with one pair the page lacks give 1, not 2.
    for (int i = 0; i < units; ++i)
    {
        const bool pair = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < units;
        const win::WCHAR* unit = wide.data() + i;
        win::BOOL lost = win::FALSE;
        char one[8];
        if (win::WideCharToMultiByte(codePage, 0, unit, pair ? 2 : 1, one, sizeof one, nullptr,
                                     &lost) <= 0 ||
            lost || *unit == 0xFFFD)
            ++missing;
        i += pair ? 1 : 0;
    }
    return missing;
}

bool DoubleByte(int charset)
{
    return charset == win::GB2312_CHARSET || charset == win::CHINESEBIG5_CHARSET ||
           charset == win::SHIFTJIS_CHARSET || charset == win::HANGUL_CHARSET;
}

} // namespace

ImportedText ImportedTextFromUtf8(const char* utf8)
{
    ImportedText result;
    if (!utf8 || !*utf8)
        return result;
    int length = static_cast<int>(std::strlen(utf8));
    // A text cut to its length limit may end inside a character: that
    // character is cut off with the rest.
    for (int back = 1; back <= 3 && back <= length; ++back)
    {
        // With a text ending in E2 82, back 1 finds a continuation byte and back 2 the lead byte
        // of a three-byte character; 3 > 2, so both bytes go. Were the third byte there, 3 > 3
        // would fail and nothing would be cut.
        const auto c = static_cast<unsigned char>(utf8[length - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        if (c >= 0xC0 && (c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2) > back)
            length -= back;
        break;
    }
    if (length == 0)
        return result;
    const int units = win::MultiByteToWideChar(win::CP_UTF8, 0, utf8, length, nullptr, 0);
    if (units <= 0)
    {
        // Text that cannot be widened is passed on byte for byte under the ANSI charset.
        result.bytes = utf8;
        return result;
    }
    std::vector<win::WCHAR> wide(static_cast<std::size_t>(units));
    win::MultiByteToWideChar(win::CP_UTF8, 0, utf8, length, wide.data(), units);
    int badInput = 0;
    bool kana = false, hangul = false;
    for (win::WCHAR unit : wide)
    {
        badInput += unit == 0xFFFD ? 1 : 0;
        kana = kana || IsKana(unit);
        hangul = hangul || IsHangul(unit);
    }
    // Kana and Hangul name their page; Chinese characters try the Chinese
    // pages before the Japanese one.
    std::vector<ScriptPage> order;
    // A script's page goes in at position 1, so 1252 keeps its place at the front. With both kana
    // and Hangul the order starts 1252, 949, 932. The Chinese pages hold kana too and would
    // otherwise claim a Japanese text first.
    for (const ScriptPage& page : kScriptPages)
        if ((kana && page.codePage == 932) || (hangul && page.codePage == 949))
            order.insert(order.begin() + (order.empty() ? 0 : 1), page);
        else
            order.push_back(page);
    int fewest = -1;
    for (const ScriptPage& page : order)
    {
        if (!win::IsValidCodePage(page.codePage))
            continue;
        std::string bytes;
        const int missing = Unencodable(page.codePage, wide, &bytes);
        // Strictly fewer, so on a tie the earlier page in the order stays.
        if (fewest < 0 || missing < fewest)
        {
            fewest = missing;
            result.bytes = bytes;
            result.charset = page.charset;
        }
        // Characters already damaged in the input are lost on any page, so a page that loses no
        // more than those cannot be bettered.
        if (missing <= badInput)
            break;
    }
    result.replaced = fewest < 0 ? 0 : fewest;
    return result;
}

std::vector<ImportedText> ImportedRunsFromUtf8(const char* utf8)
{
    // Null and empty texts also end here, as one empty run, so the loop below has a text to read.
    ImportedText whole = ImportedTextFromUtf8(utf8);
    if (whole.replaced == 0)
        return {whole};
    std::vector<ImportedText> runs;
    std::string run;
    ImportedText stored;
    for (const char* p = utf8; *p;)
    {
        // One character: its lead byte and the continuation bytes after it.
        const char* end = p + 1;
        while (*end && (static_cast<unsigned char>(*end) & 0xC0) == 0x80)
            ++end;
        const std::string character(p, end);
        p = end;
        // The whole run is converted again with the character added, because one more character
        // may move it to another page.
        ImportedText longer = ImportedTextFromUtf8((run + character).c_str());
        const ImportedText own = ImportedTextFromUtf8(character.c_str());
        // A character no code page holds stays in the run, replaced; a
        // letter of a single-byte script after a double-byte run takes its
        // own script's font rather than the double-byte page's forms.
        const bool ownScript = static_cast<unsigned char>(character[0]) >= 0x80 &&
                               DoubleByte(stored.charset) && !DoubleByte(own.charset);
        // If the run has lost 0 characters, would lose 1 with this one, and the character alone
        // loses 0, the run is closed and a new one starts with it.
        if (!run.empty() && own.replaced == 0 && (longer.replaced > stored.replaced || ownScript))
        {
            runs.push_back(stored);
            run = character;
            stored = ImportedTextFromUtf8(run.c_str());
            continue;
        }
        run += character;
        stored = longer;
    }
    if (!run.empty())
        runs.push_back(stored);
    return runs;
}

bool UseImportedCharset(ScoreDocument* document, TextBearingObject* object, int charset)
{
    if (!document || !object || charset == win::ANSI_CHARSET)
        return true;
    object->charset = static_cast<std::uint8_t>(charset);
    const win::LOGFONTA* current = object->FontChoice(document);
    // The font is changed in a copy, so the one the object uses now is not altered for others that
    // share it.
    win::LOGFONTA font{};
    if (current)
        font = *current;
    else
    {
        font.lfHeight = -160;
        font.lfWeight = 400;
    }
    font.lfCharSet = static_cast<win::BYTE>(charset);
    const int slot = AddDocumentFont(document, &font, 0, 0);
    if (slot < 0)
        return false;
    object->fontSlot = static_cast<std::uint8_t>(slot);
    object->flags = static_cast<std::uint16_t>(object->flags | TextBearingObject::kWinFont);
    return true;
}
