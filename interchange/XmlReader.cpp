#include "interchange/XmlReader.h"

#include "interchange/InterchangeMessages.h"
#include "interchange/NodePool.h"
#include "model/UserServices.h"
#include "win/codepage.h"
#include "win/messages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

XmlReaderState gXmlReader;

const XmlEntity XmlEntities[kXmlEntityCount] = {
    {"&excl;", '!'},   {"&quot;", '"'},  {"&num;", '#'},     {"&dollar;", '$'},
    {"&percnt;", '%'}, {"&amp;", '&'},   {"&apos;", '\''},   {"&lpar;", '('},
    {"&rpar;", ')'},   {"&ast;", '*'},   {"&plus;", '+'},    {"&comma;", ','},
    {"&hyphen;", '-'}, {"&period;", '.'}, {"&sol;", '/'},    {"&colon;", ':'},
    {"&semi;", ';'},   {"&lt;", '<'},    {"&equals;", '='},  {"&gt;", '>'},
    {"&quest;", '?'},  {"&commat;", '@'}, {"&lsqb;", '['},   {"&bsol;", '\\'},
    {"&rsqb;", ']'},   {"&circ;", '^'},  {"&horbar;", '_'},  {"&grave;", '`'},
    {"&lcub;", '{'},   {"&verbar;", '|'}, {"&rcub;", '}'},   {"&tilde;", '~'},
};

namespace
{

constexpr int kByteLineMax = 2046;
// A UTF-16 unit becomes at most three bytes of UTF-8.
constexpr int kUnitLineMax = (kXmlLineSize - 1) / 3;
constexpr int kWideMax = 8191;

// Reader details the shared state does not show.
struct LineInput
{
    int length = 0;
    unsigned char pushback[4] = {};
    int pushed = 0;
    bool tagPending = false; // the current tag has been read and not yet used
    bool malformed = false;  // text stood where a tag had to begin
    std::uint32_t lineNumber = 1;
    bool damaged = false; // a bad byte ended the input
    bool otherEncoding = false; // the declaration names an encoding other than UTF-8
    // The rest of a line whose bad bytes grew it past the line buffer: read
    // first by the next line.
    char carry[kXmlLineSize] = {};
    int carried = 0;
    int openElements = 0; // elements open around the input (the declaration aside)
    // Lengths of the current tag's name, attribute and content texts (up to
    // a zero byte they may hold).
    int tagLength = 0;
    int attributeLength = 0;
    int contentLength = 0;
};
LineInput gInput;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The characters that end a run of a tag's name, its attributes or the
// content after it, one table lookup a character.
constexpr std::uint8_t kEndsName = 1;
constexpr std::uint8_t kEndsAttributes = 2;
constexpr std::uint8_t kEndsContent = 4;
constexpr std::uint8_t kZeroByte = 8;
struct CharClasses
{
    std::uint8_t of[256];
    constexpr CharClasses() : of()
    {
        for (const char c : {' ', '\t', '\r', '\n'})
            of[static_cast<unsigned char>(c)] = kEndsName;
        of[static_cast<unsigned char>('>')] = kEndsName | kEndsAttributes;
        of[static_cast<unsigned char>('/')] = kEndsName | kEndsAttributes;
        of[static_cast<unsigned char>('<')] = kEndsContent;
        of[0] = kZeroByte;
    }
};
constexpr CharClasses kClasses;

std::uint8_t ClassOf(char c)
{
    return kClasses.of[static_cast<unsigned char>(c)];
}

// The first place from at, before end, of a byte of a class in stops or a
// zero byte; end when there is none.
template <std::uint8_t stops>
int ScanRun(const char* line, int at, int end)
{
    constexpr std::uint8_t ends = stops | kZeroByte;
    while (at < end && !(ClassOf(line[at]) & ends))
        ++at;
    return at;
}

// The input is read in blocks; the reader takes its bytes from here.
constexpr int kBlockSize = 1 << 16;
unsigned char gBlock[kBlockSize];
int gBlockAt = 0;
int gBlockEnd = 0;

bool FillBlock()
{
    if (!gXmlReader.input)
        return false;
    gBlockAt = 0;
    gBlockEnd = static_cast<int>(std::fread(gBlock, 1, kBlockSize, gXmlReader.input));
    return gBlockEnd > 0;
}

int ReadInputByte()
{
    if (gInput.pushed > 0)
        return gInput.pushback[--gInput.pushed];
    if (gBlockAt >= gBlockEnd && !FillBlock())
        return EOF;
    return gBlock[gBlockAt++];
}

// Appends input bytes to line[n] up to and including a line feed, at most
// up to max bytes; the new length.
int ReadBytesUpToLineFeed(char* line, int n, int max)
{
    while (n < max) {
        if (gInput.pushed > 0) {
            const int b = ReadInputByte();
            line[n++] = static_cast<char>(b);
            if (b == '\n')
                break;
            continue;
        }
        if (gBlockAt >= gBlockEnd && !FillBlock())
            break;
        const int available = std::min(gBlockEnd - gBlockAt, max - n);
        const void* feed = std::memchr(gBlock + gBlockAt, '\n', static_cast<std::size_t>(available));
        const int take = feed ? static_cast<int>(static_cast<const unsigned char*>(feed) - (gBlock + gBlockAt)) + 1
                              : available;
        std::memcpy(line + n, gBlock + gBlockAt, static_cast<std::size_t>(take));
        gBlockAt += take;
        n += take;
        if (feed)
            break;
    }
    return n;
}

bool IsAscii(const char* text, int length)
{
    std::uint64_t any = 0;
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        any |= word;
    }
    for (; i < length; ++i)
        any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080u) == 0;
}

void PushBackBytes(const char* bytes, int count)
{
    for (int i = count - 1; i >= 0 && gInput.pushed < 4; --i)
        gInput.pushback[gInput.pushed++] = static_cast<unsigned char>(bytes[i]);
}

// Bytes at the end of a cut line that begin an unfinished UTF-8 character.
int UnfinishedUtf8(const char* line, int length)
{
    for (int back = 1; back <= 3 && back <= length; ++back) {
        const auto c = static_cast<unsigned char>(line[length - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        if (c < 0xC0)
            return 0;
        const int needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        return needed > back ? back : 0;
    }
    return 0;
}

// The first byte of the line that no well-formed file holds: a control
// character other than tab and line ends, or (when the bytes are UTF-8)
// one that is not part of a whole character; length when there is none.
int FirstBadByte(const char* line, int length, bool utf8)
{
    constexpr std::uint64_t kLow = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    for (int i = 0; i < length;) {
        // Eight printable ASCII bytes at a time: no high bit, none below a blank.
        std::uint64_t word;
        if (i + 8 <= length) {
            std::memcpy(&word, line + i, sizeof word);
            if (((word | ((word - kLow * 0x20) & ~word)) & kHigh) == 0) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return i;
        if (!utf8 || c < 0x80) {
            ++i;
            continue;
        }
        const int size = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (size == 0 || i + size > length)
            return i;
        for (int k = 1; k < size; ++k)
            if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80)
                return i;
        i += size;
    }
    return length;
}

// Every byte that is not part of a whole UTF-8 character becomes the
// replacement character (counted); what no longer fits the line buffer is
// carried to the next line. The new length.
int ReplaceBadUtf8(char* line, int n, bool* lineEnded)
{
    static char out[kXmlLineSize];
    const int room = kXmlLineSize - 2; // a blank may follow the line
    int o = 0, i = 0;
    bool any = false;
    while (i < n) {
        const auto c = static_cast<unsigned char>(line[i]);
        int size = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        for (int k = 1; k < size; ++k)
            if (i + k >= n || (static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80)
                size = 0;
        if (size == 0) {
            if (o + 3 > room)
                break;
            out[o++] = '\xEF';
            out[o++] = '\xBF';
            out[o++] = '\xBD';
            ++i;
            ++gXmlReader.replacedBytes;
            any = true;
            continue;
        }
        if (o + size > room)
            break;
        std::memcpy(out + o, line + i, static_cast<std::size_t>(size));
        o += size;
        i += size;
    }
    if (!any)
        return n;
    if (i < n) {
        gInput.carried = n - i;
        std::memcpy(gInput.carry, line + i, static_cast<std::size_t>(gInput.carried));
        *lineEnded = false;
    }
    std::memcpy(line, out, static_cast<std::size_t>(o));
    return o;
}

// The tree holds UTF-8, so texts in every script come through.
int ToUtf8(const win::WCHAR* wide, int units, char* out, int size)
{
    if (units <= 0)
        return 0;
    return win::WideCharToMultiByte(win::CP_UTF8, 0, wide, units, out, size, nullptr, nullptr);
}

int ReadByteLine()
{
    char* line = gXmlReader.line;
    // A line in another encoding may grow to twice its bytes as UTF-8.
    const int most = gInput.otherEncoding ? kByteLineMax / 2 : kByteLineMax;
    int n = gInput.carried;
    if (n > 0) {
        std::memcpy(line, gInput.carry, static_cast<std::size_t>(n));
        gInput.carried = 0;
    }
    if (n == 0 || line[n - 1] != '\n')
        n = ReadBytesUpToLineFeed(line, n, std::max(most, n));
    if (n == 0)
        return 0;
    bool lineEnded = line[n - 1] == '\n';
    if (!lineEnded && n == kByteLineMax && gXmlReader.utf8Conversion) {
        // A cut line keeps whole characters; the rest starts the next line.
        const int partial = UnfinishedUtf8(line, n);
        PushBackBytes(line + n - partial, partial);
        n -= partial;
    }
    // A declaration that names another encoding (ISO-8859-1): its bytes are
    // not UTF-8 and are not damage.
    if (gInput.lineNumber == 1) {
        const std::string_view first(line, static_cast<std::size_t>(n));
        const std::size_t at = first.find("encoding");
        const std::size_t quote = at == first.npos ? at : first.find_first_of("\"'", at);
        if (quote != first.npos && quote + 6 <= first.size()) {
            const std::string_view name = first.substr(quote + 1, 5);
            gInput.otherEncoding = !(name.size() == 5 && (name[0] | 0x20) == 'u' &&
                                     (name[1] | 0x20) == 't' && (name[2] | 0x20) == 'f' &&
                                     name[3] == '-' && name[4] == '8');
        }
    }
    if (gXmlReader.utf8Conversion && !gInput.otherEncoding)
        n = ReplaceBadUtf8(line, n, &lineEnded);
    // A damaged file is read up to its first bad byte.
    if (const int bad = FirstBadByte(line, n, gXmlReader.utf8Conversion != 0 && !gInput.otherEncoding);
        bad < n) {
        n = bad;
        gInput.damaged = true;
        gXmlReader.damagedLine = gInput.lineNumber;
        if (n == 0)
            return 0;
    } else if (lineEnded) {
        ++gInput.lineNumber;
    }
    // The blank stands behind a line end only, never inside a cut line.
    if (lineEnded)
        line[n++] = ' ';
    // UTF-8 stays as it is; a file in the ANSI code page becomes UTF-8.
    if (gXmlReader.utf8Conversion && gInput.otherEncoding && !IsAscii(line, n)) {
        static win::WCHAR wide[kWideMax];
        static char utf8[kXmlLineSize];
        const int units = win::MultiByteToWideChar(win::CP_ACP, 0, line, n, wide, kWideMax);
        const int bytes = ToUtf8(wide, units, utf8, kXmlLineSize - 1);
        if (bytes > 0) {
            std::memcpy(line, utf8, static_cast<std::size_t>(bytes));
            n = bytes;
        }
    }
    return n;
}

int ReadUnitLine(bool bigEndian)
{
    static win::WCHAR units[kXmlLineSize];
    int n = 0;
    bool sawAny = false;
    while (n < kUnitLineMax) {
        const int first = ReadInputByte();
        if (first == EOF)
            break;
        const int second = ReadInputByte();
        if (second == EOF)
            break;
        sawAny = true;
        const auto unit = static_cast<win::WCHAR>(bigEndian ? (first << 8 | second)
                                                             : (second << 8 | first));
        if (bigEndian && unit == 13)
            continue;
        if (bigEndian && unit == 0)
            break;
        units[n++] = unit;
        if (unit == 10)
            break;
    }
    if (!sawAny)
        return 0;
    if (n == kUnitLineMax && units[n - 1] >= 0xD800 && units[n - 1] < 0xDC00) {
        // A surrogate pair is not split between lines.
        const win::WCHAR high = units[--n];
        const char bytes[2] = {static_cast<char>(bigEndian ? high >> 8 : high & 0xFF),
                               static_cast<char>(bigEndian ? high & 0xFF : high >> 8)};
        PushBackBytes(bytes, 2);
    }
    const int bytes = ToUtf8(units, n, gXmlReader.line, kXmlLineSize - 1);
    return bytes > 0 ? bytes : 0;
}

bool FetchLine()
{
    if (gXmlReader.endOfInput)
        return false;
    int n;
    do {
        if (gInput.damaged) {
            gXmlReader.endOfInput = 1;
            gInput.length = 0;
            gXmlReader.line[0] = '\0';
            return false;
        }
        switch (gXmlReader.encoding) {
        case XmlEncoding::Utf16LittleEndian:
            n = ReadUnitLine(false);
            break;
        case XmlEncoding::Utf16BigEndian:
            n = ReadUnitLine(true);
            break;
        default:
            n = ReadByteLine();
            break;
        }
        if (n == 0 && (!gXmlReader.input || std::feof(gXmlReader.input) ||
                       std::ferror(gXmlReader.input)) &&
            gInput.pushed == 0) {
            gXmlReader.endOfInput = 1;
            gInput.length = 0;
            gXmlReader.line[0] = '\0';
            return false;
        }
    } while (n == 0);
    gXmlReader.line[n] = '\0';
    gInput.length = n;
    gXmlReader.position = 0;
    return true;
}

// The next character, 0 once the input has ended.
char NextChar()
{
    if (gXmlReader.position >= gInput.length && !FetchLine()) {
        gXmlReader.current = 0;
        return 0;
    }
    gXmlReader.current = gXmlReader.line[gXmlReader.position++];
    return gXmlReader.current;
}

bool AtEnd()
{
    return gXmlReader.endOfInput && gXmlReader.position >= gInput.length;
}

char SkipBlanks(char c)
{
    while (IsBlank(c) && !AtEnd())
        c = NextChar();
    return c;
}

// Reads characters into out up to (not including) one of the class stops;
// what does not fit is dropped. Returns the stopping character; *length
// is the length of the text up to a zero byte it holds.
template <std::uint8_t stops>
char ReadRun(char c, char* out, int capacity, int* length)
{
    int n = 0;
    int zeroAt = -1;
    while (!(c == 0 && AtEnd()) && !(ClassOf(c) & stops)) {
        if (n < capacity - 1) {
            if (c == 0 && zeroAt < 0)
                zeroAt = n;
            out[n++] = c;
        }
        // The rest of the run within the current line, without a call a
        // character (a zero byte goes the slow way).
        const char* line = gXmlReader.line;
        const int from = gXmlReader.position;
        const int at = ScanRun<stops>(line, from, gInput.length);
        const int take = std::min(at - from, capacity - 1 - n);
        if (take > 0) {
            std::memcpy(out + n, line + from, static_cast<std::size_t>(take));
            n += take;
        }
        gXmlReader.position = at;
        c = NextChar();
    }
    out[n] = '\0';
    *length = zeroAt < 0 ? n : zeroAt;
    return c;
}

bool SameBytes(const char* a, const char* b, std::size_t length)
{
    if (length > 16)
        return std::memcmp(a, b, length) == 0;
    for (std::size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Decodes the entities of a text of the given length; its new length.
int DecodeEntities(char* text, int length)
{
    if (length < 16) {
        int i = 0;
        while (i < length && text[i] != '&')
            ++i;
        if (i == length)
            return length;
    } else if (!std::memchr(text, '&', static_cast<std::size_t>(length))) {
        return length;
    }
    DecodeXmlEntities(text);
    return static_cast<int>(std::strlen(text));
}

void SkipPast(char target)
{
    char c = gXmlReader.current;
    while (c != target && !AtEnd())
        c = NextChar();
}

// A comment ends at "-->" (it may hold "<" and ">"); a declaration at ">".
void SkipDeclaration()
{
    char c = NextChar();
    if (c != '-' || NextChar() != '-') {
        SkipPast('>');
        return;
    }
    int dashes = 0;
    c = NextChar();
    while (!AtEnd()) {
        if (c == '>' && dashes >= 2)
            return;
        dashes = c == '-' ? dashes + 1 : 0;
        c = NextChar();
    }
}

void SkipProcessingInstruction()
{
    char previous = 0;
    char c = gXmlReader.current;
    while (!AtEnd()) {
        if (previous == '?' && c == '>')
            return;
        previous = c;
        c = NextChar();
    }
}

int ReadTagFromFile()
{
    XmlReaderState& r = gXmlReader;
    r.tagName[0] = r.attributeText[0] = r.contentText[0] = '\0';
    gInput.tagLength = gInput.attributeLength = gInput.contentLength = 0;
    r.emptyTag = 0;
    for (;;) {
        char c = SkipBlanks(r.current);
        if (c == 0 && AtEnd())
            return 0;
        if (c != '<' && gInput.openElements == 0) {
            gInput.malformed = true;
            r.endOfInput = 1;
            gInput.length = 0;
            return 0;
        }
        if (c != '<') {
            // Text between elements (mixed content) is passed over.
            while (c != '<' && !(c == 0 && AtEnd()))
                c = NextChar();
            if (c != '<')
                return 0;
        }
        c = NextChar();
        if (c == '!') {
            SkipDeclaration();
            NextChar();
            continue;
        }
        if (c == '?') {
            char word[4] = {};
            for (int i = 0; i < 3; ++i)
                word[i] = NextChar();
            const char after = NextChar();
            if (std::strcmp(word, "xml") != 0 || !(IsBlank(after) || after == '?')) {
                SkipProcessingInstruction();
                NextChar();
                continue;
            }
            std::strcpy(r.tagName, "?xml");
            gInput.tagLength = 4;
            c = after;
        } else {
            // The first character is taken whatever it is ("/" of a closing tag).
            r.tagName[0] = c;
            int run = 0;
            c = ReadRun<kEndsName>(NextChar(), r.tagName + 1, kXmlNameSize - 1, &run);
            gInput.tagLength = r.tagName[0] ? 1 + run : 0;
        }
        if (IsBlank(c)) {
            c = SkipBlanks(c);
            c = ReadRun<kEndsAttributes>(c, r.attributeText, kXmlTextSize, &gInput.attributeLength);
        }
        if (c != '>' && c != '/') {
            SkipPast('>');
            c = gXmlReader.current;
        }
        if (c == 0 && AtEnd())
            return 0;
        if (c == '/') {
            r.emptyTag = 1;
            SkipPast('<');
            return 1;
        }
        c = SkipBlanks(NextChar());
        if (r.tagName[0] != '/') {
            ReadRun<kEndsContent>(c, r.contentText, kXmlTextSize, &gInput.contentLength);
            gInput.contentLength = DecodeEntities(r.contentText, gInput.contentLength);
        }
        return 1;
    }
}

void AppendText(char* out, std::size_t capacity, const char* text)
{
    const std::size_t used = std::strlen(out);
    if (used + 1 >= capacity)
        return;
    std::size_t n = std::strlen(text);
    if (n > capacity - 1 - used)
        n = capacity - 1 - used;
    std::memcpy(out + used, text, n);
    out[used + n] = '\0';
}

int ReplayTag()
{
    XmlReaderState& r = gXmlReader;
    XmlNode* node = r.replay;
    if (!node) {
        r.endOfInput = 1;
        return 0;
    }
    std::snprintf(r.tagName, sizeof r.tagName, "%s", XmlStringAt(node->name));
    r.tagDepth = node->depth;
    std::snprintf(r.contentText, sizeof r.contentText, "%s", XmlNode::Text(node));
    r.attributeText[0] = '\0';
    bool first = true;
    for (XmlNode* a = XmlNode::FirstChild(node); a && XmlNode::IsAttribute(a);
         a = XmlNode::NextSibling(a)) {
        if (!first)
            AppendText(r.attributeText, sizeof r.attributeText, " ");
        AppendText(r.attributeText, sizeof r.attributeText, XmlStringAt(a->name));
        AppendText(r.attributeText, sizeof r.attributeText, "=\"");
        AppendText(r.attributeText, sizeof r.attributeText, XmlNode::Text(a));
        AppendText(r.attributeText, sizeof r.attributeText, "\"");
        first = false;
    }
    r.replay = XmlNode::NextElement(node);
    gInput.tagLength = static_cast<int>(std::strlen(r.tagName));
    gInput.attributeLength = static_cast<int>(std::strlen(r.attributeText));
    gInput.contentLength = static_cast<int>(std::strlen(r.contentText));
    return 1;
}

XmlNode* NewNode(std::uint16_t name, int depth, std::uint8_t flags)
{
    const std::size_t size = XmlNodeSize(flags);
    XmlNode* node = AllocXmlNode(size);
    if (!node) {
        char text[128];
        char caption[128];
        LoadInterchangeString(kStrNodeMemory, text, sizeof text);
        LoadInterchangeString(kStrImportNiffCaption, caption, sizeof caption);
        User().Message(text, caption, win::MB_OK);
        return nullptr;
    }
    node->name = name;
    node->depth = static_cast<std::uint8_t>(depth);
    node->flags = flags;
    gXmlReader.treeSize += static_cast<std::uint32_t>(size);
    return node;
}

// Attributes of the current tag, last first, prepended to a chain that so
// ends up in document order. False when memory or the string table ran out.
bool SplitAttributes(int depth, XmlNode** first, XmlNode** last)
{
    *first = *last = nullptr;
    char* text = gXmlReader.attributeText;
    std::size_t end = static_cast<std::size_t>(gInput.attributeLength);
    for (;;) {
        auto* equals = static_cast<char*>(end ? memrchr(text, '=', end) : nullptr);
        if (!equals)
            return true;
        char* p = equals;
        while (p > text && IsBlank(p[-1]))
            --p;
        char* nameEnd = p;
        while (p > text && !IsBlank(p[-1]))
            --p;
        char* nameStart = p;
        char* value = equals + 1;
        while (IsBlank(*value))
            ++value;
        const char quote = *value;
        if (nameStart == nameEnd || (quote != '"' && quote != '\''))
            return true;
        // The text ends in a zero at end, so the value lies before it.
        auto* close = static_cast<char*>(
            std::memchr(value + 1, quote, static_cast<std::size_t>(text + end - (value + 1))));
        if (!close)
            return true;
        *close = '\0';
        *nameEnd = '\0';
        // The value is decoded where it stands; the texts after it are used.
        char* decoded = value + 1;
        int decodedLength = DecodeEntities(decoded, static_cast<int>(close - decoded));
        if (decodedLength > kXmlMaxValue) {
            decoded[kXmlMaxValue] = '\0';
            decodedLength = kXmlMaxValue;
        }
        const std::uint16_t nameOffset =
            InternXmlString(nameStart, static_cast<std::size_t>(nameEnd - nameStart));
        if (!nameOffset)
            return false;
        const std::uint16_t valueOffset =
            decodedLength ? InternXmlString(decoded, static_cast<std::size_t>(decodedLength)) : 0;
        const std::uint8_t flags = kXmlHasParent | kXmlHasNextSibling | kXmlIsAttribute |
                                   (valueOffset ? kXmlHasText : 0);
        XmlNode* attribute = NewNode(nameOffset, depth, flags);
        if (!attribute)
            return false;
        // Words: parent (set by the element), next sibling, text.
        std::uintptr_t* words = XmlNodeWords(attribute);
        words[1] = reinterpret_cast<std::uintptr_t>(*first ? *first : XmlPendingSibling());
        if (valueOffset)
            words[2] = valueOffset;
        if (!*last)
            *last = attribute;
        *first = attribute;
        end = static_cast<std::size_t>(nameStart - text);
        text[end] = '\0';
    }
}

void Link(XmlNode* parent, XmlNode* previous, XmlNode* node)
{
    if (previous)
        SetXmlNodeWord(previous, kXmlHasNextSibling, reinterpret_cast<std::uintptr_t>(node));
    else if (parent)
        SetXmlNodeWord(parent, kXmlHasFirstChild, reinterpret_cast<std::uintptr_t>(node));
}

void MarkIncomplete()
{
    if (gXmlReader.verdict == XmlVerdict::Complete)
        gXmlReader.verdict = XmlVerdict::Incomplete;
}

XmlNode* Fail()
{
    gXmlReader.verdict = XmlVerdict::Failed;
    return nullptr;
}

} // namespace

void DecodeXmlEntities(char* text)
{
    if (!text)
        return;
    char* p = text;
    while ((p = std::strchr(p, '&')) != nullptr) {
        bool replaced = false;
        for (const XmlEntity& e : XmlEntities) {
            const std::size_t n = std::strlen(e.reference);
            if (std::strncmp(p, e.reference, n) == 0) {
                *p = e.character;
                std::memmove(p + 1, p + n, std::strlen(p + n) + 1);
                replaced = true;
                break;
            }
        }
        const bool hex = p[1] == '#' && (p[2] == 'x' || p[2] == 'X');
        if (!replaced && p[1] == '#') {
            // A character reference becomes the character's UTF-8 bytes,
            // never more bytes than the reference itself.
            long value = 0;
            char* q = p + (hex ? 3 : 2);
            const char* digits = q;
            while (std::isxdigit(static_cast<unsigned char>(*q)) &&
                   (hex || std::isdigit(static_cast<unsigned char>(*q)))) {
                const int digit = std::isdigit(static_cast<unsigned char>(*q)) ? *q - '0'
                                                                             : (*q | 0x20) - 'a' + 10;
                if (value <= 0x10FFFF)
                    value = value * (hex ? 16 : 10) + digit;
                ++q;
            }
            if (*q == ';' && q > digits && value >= 1 && value <= 0x10FFFF &&
                !(value >= 0xD800 && value <= 0xDFFF)) {
                const win::WCHAR units[2] = {
                    static_cast<win::WCHAR>(value < 0x10000 ? value
                                                            : 0xD800 + ((value - 0x10000) >> 10)),
                    static_cast<win::WCHAR>(0xDC00 + ((value - 0x10000) & 0x3FF))};
                char bytes[8];
                const int size = ToUtf8(units, value < 0x10000 ? 1 : 2, bytes, sizeof bytes);
                if (size > 0 && size <= q + 1 - p) {
                    std::memcpy(p, bytes, static_cast<std::size_t>(size));
                    std::memmove(p + size, q + 1, std::strlen(q + 1) + 1);
                    p += size;
                    continue;
                }
            }
        }
        ++p;
    }
}

namespace XmlReader
{

void Reset(std::FILE* input, XmlEncoding encoding, bool utf8Conversion)
{
    gXmlReader.input = input;
    gXmlReader.encoding = encoding;
    gXmlReader.utf8Conversion = utf8Conversion ? 1 : 0;
    gXmlReader.line[0] = '\0';
    gXmlReader.position = 0;
    gXmlReader.current = ' ';
    gXmlReader.endOfInput = 0;
    gXmlReader.tagName[0] = gXmlReader.attributeText[0] = gXmlReader.contentText[0] = '\0';
    gXmlReader.tagDepth = 0;
    gXmlReader.root = nullptr;
    gXmlReader.replay = nullptr;
    gXmlReader.treeSize = 0;
    gXmlReader.emptyTag = 0;
    gXmlReader.verdict = XmlVerdict::Complete;
    gXmlReader.topElements = 0;
    gXmlReader.damagedLine = 0;
    gXmlReader.replacedBytes = 0;
    gInput = LineInput{};
    gBlockAt = gBlockEnd = 0;
}

int CopyLinesAsAnsi(std::FILE* input, XmlEncoding encoding, std::FILE* output)
{
    Reset(input, encoding, false);
    int ok = 1;
    while (FetchLine())
        if (std::fwrite(gXmlReader.line, 1, static_cast<std::size_t>(gInput.length), output) !=
            static_cast<std::size_t>(gInput.length))
            ok = 0;
    Reset(nullptr, XmlEncoding::Bytes, false);
    return ok;
}

int NextTag()
{
    if (gXmlReader.root)
        return ReplayTag();
    return ReadTagFromFile();
}

XmlNode* ParseElement(XmlNode* parent, XmlNode* previousSibling, std::uint8_t flags, int depth)
{
    // Attributes sit one level below their element, within the 8-bit depth.
    if (depth >= kXmlMaxDepth)
        return Fail();
    const std::size_t nameLength = static_cast<std::size_t>(gInput.tagLength);
    const std::uint16_t name = InternXmlString(gXmlReader.tagName, nameLength);
    if (!name)
        return Fail();
    const std::uint16_t text =
        gInput.contentLength
            ? InternXmlString(gXmlReader.contentText, static_cast<std::size_t>(gInput.contentLength))
            : 0;
    const bool closed = gXmlReader.emptyTag != 0;
    XmlNode* firstAttribute;
    XmlNode* lastAttribute;
    if (!SplitAttributes(depth + 1, &firstAttribute, &lastAttribute))
        return Fail();
    const std::uint8_t nodeFlags =
        static_cast<std::uint8_t>((flags & kXmlCallerFlags) | kXmlHasParent |
                                  kXmlHasNextSibling |
                                  (firstAttribute || !closed ? kXmlHasFirstChild : 0) |
                                  (text ? kXmlHasText : 0));
    XmlNode* node = NewNode(name, depth, nodeFlags);
    if (!node)
        return Fail();
    std::uintptr_t* words = XmlNodeWords(node);
    *words++ = reinterpret_cast<std::uintptr_t>(parent);
    if (nodeFlags & kXmlHasFirstChild)
        *words++ = reinterpret_cast<std::uintptr_t>(firstAttribute);
    *words++ = reinterpret_cast<std::uintptr_t>(XmlPendingSibling());
    if (text)
        *words = text;
    // An attribute's first word is its parent.
    for (XmlNode* a = firstAttribute; a; a = XmlNode::NextSibling(a))
        XmlNodeWords(a)[0] = reinterpret_cast<std::uintptr_t>(node);
    Link(parent, previousSibling, node);

    const char* const ownName = XmlStringAt(name);
    const bool declaration = ownName[0] == '?' && std::strcmp(ownName, "?xml") == 0;
    XmlNode* lastChild = lastAttribute;
    struct Open
    {
        bool counted;
        explicit Open(bool c) : counted(c) { gInput.openElements += counted; }
        ~Open() { gInput.openElements -= counted; }
    } open(!closed && !declaration);
    gInput.tagPending = NextTag() != 0;
    if (closed)
        return node;
    for (;;) {
        if (!gInput.tagPending) {
            if (gInput.malformed)
                return Fail();
            if (!declaration)
                MarkIncomplete();
            return node;
        }
        if (gXmlReader.tagName[0] == '/') {
            // The table may have moved since the name was stored.
            if (static_cast<std::size_t>(gInput.tagLength) != nameLength + 1 ||
                !SameBytes(gXmlReader.tagName + 1, XmlStringAt(name), nameLength))
                MarkIncomplete();
            gInput.tagPending = NextTag() != 0;
            return node;
        }
        if (declaration && depth == 0 && ++gXmlReader.topElements > 1)
            MarkIncomplete();
        XmlNode* child = ParseElement(node, lastChild, 0, depth + 1);
        if (!child)
            return nullptr;
        lastChild = child;
    }
}

XmlNode* ParseDocument()
{
    gXmlReader.root = nullptr;
    gXmlReader.replay = nullptr;
    gXmlReader.verdict = XmlVerdict::Complete;
    gXmlReader.topElements = 0;
    // Node records take about 2.3 bytes for each byte of densely written
    // MusicXML.
    ReserveNodeRoom(gXmlReader.input, 3);
    gInput.tagPending = NextTag() != 0;
    if (!gInput.tagPending)
        return Fail();
    if (gXmlReader.tagName[0] == '/')
        return Fail();
    XmlNode* root = ParseElement(nullptr, nullptr, 0, 0);
    if (!root)
        return Fail();
    if (std::strcmp(XmlStringAt(root->name), "?xml") == 0) {
        // The declaration holds the document: one element and no text.
        if (gXmlReader.topElements != 1 || XmlNode::Text(root)[0])
            MarkIncomplete();
    }
    if (gInput.tagPending || gInput.malformed)
        MarkIncomplete();
    gXmlReader.root = root;
    gXmlReader.replay = root;
    gXmlReader.endOfInput = 0;
    return root;
}

} // namespace XmlReader
