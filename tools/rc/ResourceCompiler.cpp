#include "ResourceCompiler.h"

#include "StyleNames.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace rc
{
namespace
{

bool ReadFile(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

std::string DirOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The characters Windows-1252 puts at 0x80-0x9F (0 where it has none).
constexpr char16_t k1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool In1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    for (char16_t h : k1252High)
        if (h != 0 && h == c)
            return true;
    return false;
}

enum class Tok
{
    End,
    Name,
    Number,
    String,
    Comma,
    Bar,
    LParen,
    RParen,
    Minus,
    Hash
};

struct Token
{
    Tok kind = Tok::End;
    std::string text; // names and (decoded UTF-8) strings
    long number = 0;
    int line = 0;
};

void PutWord(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void PutDword(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutWord(out, v & 0xFFFF);
    PutWord(out, v >> 16);
}
void PutText(std::vector<std::uint8_t>& out, const std::u16string& s)
{
    for (char16_t c : s)
        PutWord(out, c);
    PutWord(out, 0);
}
void AlignDword(std::vector<std::uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

} // namespace

bool Utf8ToWindows1252Text(const std::string& utf8, std::u16string* out)
{
    out->clear();
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        char32_t c = 0;
        int extra = 0;
        if (b < 0x80)
            c = b;
        else if ((b & 0xE0) == 0xC0)
            c = b & 0x1F, extra = 1;
        else if ((b & 0xF0) == 0xE0)
            c = b & 0x0F, extra = 2;
        else if ((b & 0xF8) == 0xF0)
            c = b & 0x07, extra = 3;
        else
            return false;
        if (extra > 0 && i + static_cast<size_t>(extra) >= utf8.size())
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char n = static_cast<unsigned char>(utf8[i + k]);
            if ((n & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (n & 0x3F);
        }
        i += 1 + extra;
        if (!In1252(c))
            return false;
        out->push_back(static_cast<char16_t>(c));
    }
    return true;
}

// One script or header: tokens on demand, and the statements.
class Parser
{
public:
    Parser(Compiler& c, const std::string& text, const std::string& file, const std::string& dir)
        : c_(c), s_(text), file_(file), dir_(dir)
    {
    }

    bool Script();
    bool Header();

private:
    Compiler& c_;
    const std::string& s_;
    std::string file_;
    std::string dir_;
    size_t pos_ = 0;
    int line_ = 1;
    Token tok_;
    bool peeked_ = false;
    bool failed_ = false;

    bool Fail(const std::string& message, int line = 0)
    {
        if (!failed_)
            c_.error_ = file_ + ":" + std::to_string(line ? line : tok_.line) + ": " + message;
        failed_ = true;
        return false;
    }

    void SkipBlank(bool stopAtNewline);
    bool Lex(Token* t, bool stopAtNewline = false);
    const Token& Peek()
    {
        if (!peeked_)
        {
            if (!Lex(&tok_))
                tok_.kind = Tok::End;
            peeked_ = true;
        }
        return tok_;
    }
    Token Next()
    {
        Peek();
        peeked_ = false;
        return tok_;
    }
    bool IsWord(const char* w)
    {
        return Peek().kind == Tok::Name && Upper(tok_.text) == w;
    }
    bool Expect(Tok kind, const char* what)
    {
        if (Peek().kind != kind)
            return Fail(std::string("expected ") + what);
        Next();
        return true;
    }
    bool ExpectWord(const char* w)
    {
        if (!IsWord(w))
            return Fail(std::string("expected ") + w);
        Next();
        return true;
    }
    bool OptionalComma()
    {
        if (Peek().kind == Tok::Comma)
        {
            Next();
            return true;
        }
        return false;
    }

    bool Directive();
    bool Value(long* value);
    bool Expr(std::uint32_t* set, std::uint32_t* clear);
    bool Number(long* value)
    {
        std::uint32_t set = 0, clear = 0;
        if (!Expr(&set, &clear))
            return false;
        *value = static_cast<std::int32_t>(set & ~clear);
        return true;
    }
    bool Word16(std::uint16_t* v, const char* what);
    bool Text(std::u16string* out);
    bool ResourceName(Resource* r);
    bool Add(Resource r);

    bool Dialog(Resource r);
    bool Control(const std::string& keyword, std::vector<std::uint8_t>& items);
    bool Menu(Resource r);
    bool MenuItems(std::vector<std::uint8_t>& out);
    bool StringTable();
    bool Accelerators(Resource r);
    bool Image(Resource r, const std::string& kind);
};

void Parser::SkipBlank(bool stopAtNewline)
{
    while (pos_ < s_.size())
    {
        const char ch = s_[pos_];
        if (ch == '\n')
        {
            if (stopAtNewline)
                return;
            ++line_;
            ++pos_;
        }
        else if (std::isspace(static_cast<unsigned char>(ch)))
            ++pos_;
        else if (s_.compare(pos_, 2, "//") == 0)
        {
            while (pos_ < s_.size() && s_[pos_] != '\n')
                ++pos_;
        }
        else if (s_.compare(pos_, 2, "/*") == 0)
        {
            const size_t end = s_.find("*/", pos_ + 2);
            const size_t stop = end == std::string::npos ? s_.size() : end + 2;
            for (size_t i = pos_; i < stop; ++i)
                if (s_[i] == '\n')
                    ++line_;
            pos_ = stop;
        }
        else
            return;
    }
}

bool Parser::Lex(Token* t, bool stopAtNewline)
{
    SkipBlank(stopAtNewline);
    t->line = line_;
    t->text.clear();
    t->number = 0;
    if (pos_ >= s_.size() || (stopAtNewline && s_[pos_] == '\n'))
    {
        t->kind = Tok::End;
        return true;
    }
    const char ch = s_[pos_];
    if (std::isdigit(static_cast<unsigned char>(ch)))
    {
        size_t end = pos_;
        unsigned long v = 0;
        if (ch == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X'))
        {
            end = pos_ + 2;
            while (end < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[end])))
                v = v * 16 + static_cast<unsigned long>(std::stoi(std::string(1, s_[end++]), nullptr, 16));
        }
        else
        {
            while (end < s_.size() && std::isdigit(static_cast<unsigned char>(s_[end])))
                v = v * 10 + static_cast<unsigned long>(s_[end++] - '0');
        }
        if (end < s_.size() && (s_[end] == 'L' || s_[end] == 'l' || s_[end] == 'U' || s_[end] == 'u'))
            ++end;
        if (end < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[end])) || s_[end] == '_'))
            return Fail("bad number", line_);
        pos_ = end;
        t->kind = Tok::Number;
        t->number = static_cast<long>(v & 0xFFFFFFFFul);
        return true;
    }
    if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_')
    {
        size_t end = pos_;
        while (end < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[end])) || s_[end] == '_'))
            ++end;
        t->kind = Tok::Name;
        t->text = s_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }
    if (ch == '"')
    {
        ++pos_;
        for (;;)
        {
            if (pos_ >= s_.size() || s_[pos_] == '\n')
                return Fail("unterminated string", t->line);
            const char c = s_[pos_++];
            if (c == '"')
            {
                if (pos_ < s_.size() && s_[pos_] == '"')
                {
                    t->text += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            if (c == '\\')
            {
                if (pos_ >= s_.size())
                    return Fail("unterminated string", t->line);
                const char e = s_[pos_++];
                switch (e)
                {
                case 'n': t->text += '\n'; break;
                case 't': t->text += '\t'; break;
                case 'r': t->text += '\r'; break;
                case '"': t->text += '"'; break;
                case '\\': t->text += '\\'; break;
                default: return Fail(std::string("unknown escape \\") + e, t->line);
                }
                continue;
            }
            t->text += c;
        }
        t->kind = Tok::String;
        return true;
    }
    ++pos_;
    switch (ch)
    {
    case ',': t->kind = Tok::Comma; return true;
    case '|': t->kind = Tok::Bar; return true;
    case '(': t->kind = Tok::LParen; return true;
    case ')': t->kind = Tok::RParen; return true;
    case '-': t->kind = Tok::Minus; return true;
    case '#': t->kind = Tok::Hash; return true;
    default: break;
    }
    return Fail(std::string("unexpected character '") + ch + "'", line_);
}

// `#include "file"` compiles a header; `#define NAME value` in a header or
// script names a number; `#pragma`, guards and other lines are skipped.
bool Parser::Directive()
{
    Token word;
    if (!Lex(&word, true))
        return false;
    const int line = word.line;
    const std::string w = word.kind == Tok::Name ? word.text : std::string();
    if (w == "include")
    {
        Token name;
        if (!Lex(&name, true) || name.kind != Tok::String)
            return Fail("expected a file name", line);
        std::string path = dir_ + "/" + name.text;
        std::string text;
        bool found = ReadFile(path, &text);
        for (size_t i = 0; !found && i < c_.searchDirs_.size(); ++i)
        {
            path = c_.searchDirs_[i] + "/" + name.text;
            found = ReadFile(path, &text);
        }
        if (!found)
            return Fail("missing file \"" + name.text + "\"", line);
        if (!c_.ReadHeaderText(text, path))
        {
            failed_ = true;
            return false;
        }
    }
    else if (w == "define")
    {
        Token name, value;
        if (!Lex(&name, true) || name.kind != Tok::Name)
            return Fail("expected a name", line);
        if (!Lex(&value, true))
            return false;
        long v = 0;
        bool negative = false;
        if (value.kind == Tok::Minus)
        {
            negative = true;
            if (!Lex(&value, true))
                return false;
        }
        if (value.kind == Tok::LParen)
        {
            // (number) or (-number)
            if (!Lex(&value, true))
                return false;
            if (value.kind == Tok::Minus)
            {
                negative = true;
                if (!Lex(&value, true))
                    return false;
            }
            Token close;
            if (value.kind != Tok::Number || !Lex(&close, true) || close.kind != Tok::RParen)
                return Fail("expected a number", line);
        }
        if (value.kind == Tok::End)
        {
            // An include guard: no value.
        }
        else if (value.kind == Tok::Number)
        {
            v = negative ? -value.number : value.number;
            auto it = c_.defines_.find(name.text);
            if (it != c_.defines_.end() && it->second != v)
                return Fail("\"" + name.text + "\" defined twice", line);
            c_.defines_[name.text] = v;
        }
        else if (value.kind == Tok::Name)
        {
            long known = 0;
            if (!c_.Lookup(value.text, &known))
                return Fail("unknown name \"" + value.text + "\"", line);
            c_.defines_[name.text] = known;
        }
        else
            return Fail("expected a number", line);
    }
    // Skip the rest of the line.
    while (pos_ < s_.size() && s_[pos_] != '\n')
        ++pos_;
    return true;
}

bool Parser::Header()
{
    for (;;)
    {
        SkipBlank(false);
        if (pos_ >= s_.size())
            return !failed_;
        if (s_[pos_] != '#')
            return Fail("only #define lines belong in a header", line_);
        ++pos_;
        if (!Directive())
            return false;
    }
}

bool Parser::Value(long* value)
{
    const Token t = Next();
    if (t.kind == Tok::Number)
    {
        *value = t.number;
        return true;
    }
    if (t.kind == Tok::Minus)
    {
        if (!Value(value))
            return false;
        *value = -*value;
        return true;
    }
    if (t.kind == Tok::LParen)
    {
        if (!Number(value))
            return false;
        return Expect(Tok::RParen, "')'");
    }
    if (t.kind == Tok::Name)
    {
        if (c_.Lookup(t.text, value))
            return true;
        return Fail("unknown name \"" + t.text + "\"", t.line);
    }
    return Fail("expected a number", t.line);
}

bool Parser::Expr(std::uint32_t* set, std::uint32_t* clear)
{
    *set = 0;
    *clear = 0;
    for (;;)
    {
        bool negate = false;
        if (IsWord("NOT"))
        {
            Next();
            negate = true;
        }
        long v = 0;
        if (!Value(&v))
            return false;
        const auto bits = static_cast<std::uint32_t>(v);
        if (negate)
        {
            *clear |= bits;
            *set &= ~bits;
        }
        else
        {
            *set |= bits;
            *clear &= ~bits;
        }
        if (Peek().kind != Tok::Bar)
            return true;
        Next();
    }
}

bool Parser::Word16(std::uint16_t* v, const char* what)
{
    long n = 0;
    const int line = Peek().line;
    if (!Number(&n))
        return false;
    if (n < -32768 || n > 65535)
        return Fail(std::string(what) + " out of range", line);
    *v = static_cast<std::uint16_t>(n);
    return true;
}

bool Parser::Text(std::u16string* out)
{
    const Token t = Next();
    if (t.kind != Tok::String)
        return Fail("expected a quoted text", t.line);
    if (!Utf8ToWindows1252Text(t.text, out))
        return Fail("text is not Windows-1252: \"" + t.text + "\"", t.line);
    return true;
}

bool Parser::ResourceName(Resource* r)
{
    const Token t = Next();
    r->line = t.line;
    r->file = file_;
    if (t.kind == Tok::String)
    {
        r->name = t.text;
        return true;
    }
    if (t.kind == Tok::Number)
    {
        r->id = static_cast<std::uint16_t>(t.number);
        return true;
    }
    if (t.kind == Tok::Name)
    {
        long v = 0;
        if (c_.Lookup(t.text, &v))
            r->id = static_cast<std::uint16_t>(v);
        else
            r->name = t.text;
        return true;
    }
    return Fail("expected a resource name", t.line);
}

bool Parser::Add(Resource r)
{
    for (const Resource& o : c_.resources_)
    {
        if (o.type != r.type)
            continue;
        const bool same = r.name.empty() ? (o.name.empty() && o.id == r.id)
                                         : Upper(o.name) == Upper(r.name);
        if (same)
            return Fail("duplicate resource " +
                            (r.name.empty() ? std::to_string(r.id) : r.name) + " (first at " +
                            o.file + ":" + std::to_string(o.line) + ")",
                        r.line);
    }
    c_.resources_.push_back(std::move(r));
    return true;
}

bool Parser::Script()
{
    for (;;)
    {
        const Token& first = Peek();
        if (failed_)
            return false;
        if (first.kind == Tok::End)
            return true;
        if (first.kind == Tok::Hash)
        {
            Next();
            if (!Directive())
                return false;
            continue;
        }
        if (IsWord("STRINGTABLE"))
        {
            Next();
            if (!StringTable())
                return false;
            continue;
        }
        if (IsWord("LANGUAGE"))
        {
            Next();
            long a = 0, b = 0;
            if (!Number(&a) || !Expect(Tok::Comma, "','") || !Number(&b))
                return false;
            continue;
        }
        Resource r;
        if (!ResourceName(&r))
            return false;
        const Token kind = Next();
        const std::string k = kind.kind == Tok::Name ? Upper(kind.text) : std::string();
        bool ok = false;
        if (k == "DIALOGEX" || k == "DIALOG")
            ok = Dialog(std::move(r));
        else if (k == "MENU")
            ok = Menu(std::move(r));
        else if (k == "ACCELERATORS")
            ok = Accelerators(std::move(r));
        else if (k == "BITMAP" || k == "ICON" || k == "CURSOR")
            ok = Image(std::move(r), k);
        else
            return Fail("unknown resource kind \"" + kind.text + "\"", kind.line);
        if (!ok)
            return false;
    }
}

// ---- dialogs ----

namespace
{

struct ControlKind
{
    const char* keyword;
    int textual; // 1: starts with a text, 0: starts with the id
    std::uint16_t classOrdinal;
    std::uint32_t style;
};

constexpr std::uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83,
                        kScrollBar = 0x84, kComboBox = 0x85;

const ControlKind kControls[] = {
    {"LTEXT", 1, kStatic, style::SS_LEFT | style::WS_GROUP},
    {"RTEXT", 1, kStatic, style::SS_RIGHT | style::WS_GROUP},
    {"CTEXT", 1, kStatic, style::SS_CENTER | style::WS_GROUP},
    {"PUSHBUTTON", 1, kButton, style::BS_PUSHBUTTON | style::WS_TABSTOP},
    {"DEFPUSHBUTTON", 1, kButton, style::BS_DEFPUSHBUTTON | style::WS_TABSTOP},
    {"CHECKBOX", 1, kButton, style::BS_CHECKBOX | style::WS_TABSTOP},
    {"AUTOCHECKBOX", 1, kButton, style::BS_AUTOCHECKBOX | style::WS_TABSTOP},
    {"STATE3", 1, kButton, style::BS_3STATE | style::WS_TABSTOP},
    {"AUTO3STATE", 1, kButton, style::BS_AUTO3STATE | style::WS_TABSTOP},
    {"RADIOBUTTON", 1, kButton, style::BS_RADIOBUTTON},
    {"AUTORADIOBUTTON", 1, kButton, style::BS_AUTORADIOBUTTON},
    {"GROUPBOX", 1, kButton, style::BS_GROUPBOX},
    {"EDITTEXT", 0, kEdit, style::ES_LEFT | style::WS_BORDER | style::WS_TABSTOP},
    {"LISTBOX", 0, kListBox, style::LBS_NOTIFY | style::WS_BORDER},
    {"COMBOBOX", 0, kComboBox, style::CBS_SIMPLE | style::WS_TABSTOP},
    {"SCROLLBAR", 0, kScrollBar, style::SBS_HORZ},
};

struct ClassOrdinal
{
    const char* name;
    std::uint16_t ordinal;
};
constexpr ClassOrdinal kClassOrdinals[] = {{"BUTTON", kButton},     {"EDIT", kEdit},
                                           {"STATIC", kStatic},     {"LISTBOX", kListBox},
                                           {"SCROLLBAR", kScrollBar}, {"COMBOBOX", kComboBox}};

void PutOrdinalOrText(std::vector<std::uint8_t>& out, bool ordinal, std::uint16_t value,
                      const std::u16string& text)
{
    if (ordinal)
    {
        PutWord(out, 0xFFFF);
        PutWord(out, value);
    }
    else
        PutText(out, text);
}

} // namespace

bool Parser::Dialog(Resource r)
{
    r.type = kTypeDialog;
    std::uint16_t x = 0, y = 0, cx = 0, cy = 0;
    if (!Word16(&x, "x") || !Expect(Tok::Comma, "','") || !Word16(&y, "y") ||
        !Expect(Tok::Comma, "','") || !Word16(&cx, "width") || !Expect(Tok::Comma, "','") ||
        !Word16(&cy, "height"))
        return false;
    long helpId = 0;
    if (OptionalComma() && !Number(&helpId))
        return false;
    std::uint32_t dlgStyle = style::WS_POPUP | style::WS_BORDER | style::WS_SYSMENU;
    std::uint32_t exStyle = 0;
    bool hasCaption = false, hasFont = false;
    std::u16string caption, face;
    std::uint16_t points = 0, weight = 0;
    long italic = 0, charset = 1;
    for (;;)
    {
        if (IsWord("STYLE"))
        {
            Next();
            std::uint32_t set = 0, clear = 0;
            if (!Expr(&set, &clear))
                return false;
            dlgStyle = set & ~clear;
        }
        else if (IsWord("EXSTYLE"))
        {
            Next();
            long v = 0;
            if (!Number(&v))
                return false;
            exStyle = static_cast<std::uint32_t>(v);
        }
        else if (IsWord("CAPTION"))
        {
            Next();
            if (!Text(&caption))
                return false;
            hasCaption = true;
        }
        else if (IsWord("FONT"))
        {
            Next();
            if (!Word16(&points, "font size") || !Expect(Tok::Comma, "','") || !Text(&face))
                return false;
            if (OptionalComma())
            {
                long w = 0;
                if (!Number(&w))
                    return false;
                weight = static_cast<std::uint16_t>(w);
                if (OptionalComma() && !Number(&italic))
                    return false;
                if (OptionalComma() && !Number(&charset))
                    return false;
            }
            hasFont = true;
        }
        else
            break;
    }
    if (hasCaption)
        dlgStyle |= style::WS_CAPTION;
    if (hasFont)
        dlgStyle |= style::DS_SETFONT;
    if (!ExpectWord("BEGIN"))
        return false;
    std::vector<std::uint8_t> items;
    int count = 0;
    while (!IsWord("END"))
    {
        const Token k = Next();
        if (k.kind != Tok::Name)
            return Fail("expected a control or END", k.line);
        if (!Control(Upper(k.text), items))
            return false;
        ++count;
    }
    Next();
    std::vector<std::uint8_t>& out = r.data;
    PutWord(out, 1);
    PutWord(out, 0xFFFF);
    PutDword(out, static_cast<std::uint32_t>(helpId));
    PutDword(out, exStyle);
    PutDword(out, dlgStyle);
    PutWord(out, static_cast<unsigned>(count));
    PutWord(out, x);
    PutWord(out, y);
    PutWord(out, cx);
    PutWord(out, cy);
    PutWord(out, 0); // no menu
    PutWord(out, 0); // the standard dialog class
    PutText(out, caption);
    if (hasFont)
    {
        PutWord(out, points);
        PutWord(out, weight);
        out.push_back(static_cast<std::uint8_t>(italic));
        out.push_back(static_cast<std::uint8_t>(charset));
        PutText(out, face);
    }
    AlignDword(out);
    out.insert(out.end(), items.begin(), items.end());
    return Add(std::move(r));
}

bool Parser::Control(const std::string& keyword, std::vector<std::uint8_t>& items)
{
    std::u16string text, className;
    bool textIsOrdinal = false;
    std::uint16_t textOrdinal = 0;
    std::uint16_t classOrdinal = 0;
    long id = 0;
    std::uint16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = style::WS_CHILD | style::WS_VISIBLE;
    std::uint32_t set = 0, clear = 0;
    long exStyle = 0;
    auto coords = [&](bool size) {
        if (!Word16(&x, "x") || !Expect(Tok::Comma, "','") || !Word16(&y, "y"))
            return false;
        if (!size)
            return true;
        return Expect(Tok::Comma, "','") && Word16(&cx, "width") && Expect(Tok::Comma, "','") &&
               Word16(&cy, "height");
    };
    const ControlKind* kind = nullptr;
    for (const ControlKind& k : kControls)
        if (keyword == k.keyword)
            kind = &k;
    if (kind != nullptr)
    {
        classOrdinal = kind->classOrdinal;
        style |= kind->style;
        if (kind->textual && (!Text(&text) || !Expect(Tok::Comma, "','")))
            return false;
        if (!Number(&id) || !Expect(Tok::Comma, "','") || !coords(true))
            return false;
        if (OptionalComma())
        {
            if (!Expr(&set, &clear))
                return false;
            if (OptionalComma() && !Number(&exStyle))
                return false;
        }
    }
    else if (keyword == "ICON")
    {
        classOrdinal = kStatic;
        style |= style::SS_ICON;
        const Token t = Next();
        if (t.kind == Tok::String)
        {
            if (!Utf8ToWindows1252Text(t.text, &text))
                return Fail("text is not Windows-1252", t.line);
        }
        else if (t.kind == Tok::Number || t.kind == Tok::Name)
        {
            long v = t.number;
            if (t.kind == Tok::Name && !c_.Lookup(t.text, &v))
                return Fail("unknown name \"" + t.text + "\"", t.line);
            textIsOrdinal = true;
            textOrdinal = static_cast<std::uint16_t>(v);
        }
        else
            return Fail("expected an icon", t.line);
        if (!Expect(Tok::Comma, "','") || !Number(&id) || !Expect(Tok::Comma, "','") ||
            !coords(false))
            return false;
        if (OptionalComma())
        {
            if (!Word16(&cx, "width") || !Expect(Tok::Comma, "','") || !Word16(&cy, "height"))
                return false;
            if (OptionalComma())
            {
                if (!Expr(&set, &clear))
                    return false;
                if (OptionalComma() && !Number(&exStyle))
                    return false;
            }
        }
    }
    else if (keyword == "CONTROL")
    {
        const Token t = Peek();
        if (t.kind == Tok::String)
        {
            if (!Text(&text))
                return false;
        }
        else
        {
            long v = 0;
            if (!Number(&v))
                return false;
            textIsOrdinal = true;
            textOrdinal = static_cast<std::uint16_t>(v);
        }
        std::u16string cls;
        if (!Expect(Tok::Comma, "','") || !Number(&id) || !Expect(Tok::Comma, "','") ||
            !Text(&cls) || !Expect(Tok::Comma, "','") || !Expr(&set, &clear) ||
            !Expect(Tok::Comma, "','") || !coords(true))
            return false;
        if (OptionalComma() && !Number(&exStyle))
            return false;
        std::string upper;
        for (char16_t ch : cls)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch & 0xFF)));
        for (const ClassOrdinal& o : kClassOrdinals)
            if (upper == o.name)
                classOrdinal = o.ordinal;
        if (classOrdinal == 0)
            className = cls;
    }
    else
        return Fail("unknown control \"" + keyword + "\"");
    style = (style | set) & ~clear;
    AlignDword(items);
    PutDword(items, 0); // help id
    PutDword(items, static_cast<std::uint32_t>(exStyle));
    PutDword(items, style);
    PutWord(items, x);
    PutWord(items, y);
    PutWord(items, cx);
    PutWord(items, cy);
    PutDword(items, static_cast<std::uint32_t>(id));
    PutOrdinalOrText(items, classOrdinal != 0, classOrdinal, className);
    PutOrdinalOrText(items, textIsOrdinal, textOrdinal, text);
    PutWord(items, 0); // no creation data
    return true;
}

// ---- menus ----

namespace
{
struct MenuOption
{
    const char* word;
    std::uint16_t flag;
};
constexpr MenuOption kMenuOptions[] = {{"GRAYED", 0x0001},       {"INACTIVE", 0x0002},
                                       {"CHECKED", 0x0008},      {"MENUBARBREAK", 0x0020},
                                       {"MENUBREAK", 0x0040},    {"HELP", 0x4000}};
constexpr std::uint16_t kPopup = 0x0010;
constexpr std::uint16_t kEnd = 0x0080;
} // namespace

bool Parser::Menu(Resource r)
{
    r.type = kTypeMenu;
    PutWord(r.data, 0); // version
    PutWord(r.data, 0); // header size
    if (!MenuItems(r.data))
        return false;
    return Add(std::move(r));
}

bool Parser::MenuItems(std::vector<std::uint8_t>& out)
{
    if (!ExpectWord("BEGIN"))
        return false;
    if (IsWord("END"))
        return Fail("an empty menu");
    size_t lastFlags = 0;
    while (!IsWord("END"))
    {
        const Token k = Next();
        const std::string w = k.kind == Tok::Name ? Upper(k.text) : std::string();
        std::u16string text;
        std::uint16_t flags = 0;
        long id = 0;
        bool separator = false;
        if (w == "MENUITEM" && IsWord("SEPARATOR"))
        {
            Next();
            separator = true;
        }
        else if (w == "MENUITEM" || w == "POPUP")
        {
            if (!Text(&text))
                return false;
            if (w == "MENUITEM")
            {
                if (!Expect(Tok::Comma, "','"))
                    return false;
                const int line = Peek().line;
                if (!Number(&id))
                    return false;
                if (id < 0 || id > 0xFFFF)
                    return Fail("menu id out of range", line);
            }
            else
                flags |= kPopup;
            for (;;)
            {
                const bool comma = OptionalComma();
                bool matched = false;
                for (const MenuOption& o : kMenuOptions)
                    if (IsWord(o.word))
                    {
                        Next();
                        flags |= o.flag;
                        matched = true;
                        break;
                    }
                if (!matched)
                {
                    if (comma)
                        return Fail("unknown menu option");
                    break;
                }
            }
        }
        else
            return Fail("expected MENUITEM, POPUP or END", k.line);
        lastFlags = out.size();
        PutWord(out, flags);
        if (!(flags & kPopup))
            PutWord(out, separator ? 0u : static_cast<unsigned>(id));
        PutText(out, text);
        if (flags & kPopup)
        {
            if (!MenuItems(out))
                return false;
        }
    }
    Next();
    out[lastFlags] = static_cast<std::uint8_t>(out[lastFlags] | kEnd);
    return true;
}

// ---- string tables ----

bool Parser::StringTable()
{
    // Memory options some scripts carry.
    while (IsWord("DISCARDABLE") || IsWord("MOVEABLE") || IsWord("PURE") || IsWord("PRELOAD") ||
           IsWord("LOADONCALL") || IsWord("IMPURE") || IsWord("FIXED"))
        Next();
    if (!ExpectWord("BEGIN"))
        return false;
    while (!IsWord("END"))
    {
        const int line = Peek().line;
        long id = 0;
        if (Peek().kind == Tok::End)
            return Fail("missing END");
        if (!Number(&id))
            return false;
        if (id < 0 || id > 0xFFFF)
            return Fail("string id out of range", line);
        OptionalComma();
        Compiler::StringEntry e;
        if (!Text(&e.text))
            return false;
        e.file = file_;
        e.line = line;
        const auto key = static_cast<std::uint16_t>(id);
        auto it = c_.strings_.find(key);
        if (it != c_.strings_.end())
            return Fail("duplicate string " + std::to_string(id) + " (first at " + it->second.file +
                            ":" + std::to_string(it->second.line) + ")",
                        line);
        c_.strings_[key] = std::move(e);
    }
    Next();
    return true;
}

// ---- accelerators ----

bool Parser::Accelerators(Resource r)
{
    r.type = kTypeAccelerator;
    if (!ExpectWord("BEGIN"))
        return false;
    struct Entry
    {
        std::uint16_t flags, key, id;
    };
    std::vector<Entry> entries;
    while (!IsWord("END"))
    {
        const int line = Peek().line;
        Entry e{};
        std::string character;
        if (Peek().kind == Tok::String)
        {
            character = Next().text;
            if (character.size() == 2 && character[0] == '^' &&
                std::isalpha(static_cast<unsigned char>(character[1])))
                e.key = static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(character[1])) - 'A' + 1);
            else if (character.size() == 1)
                e.key = static_cast<std::uint8_t>(character[0]);
            else
                return Fail("an accelerator key is one character", line);
        }
        else
        {
            long key = 0;
            if (!Number(&key))
                return false;
            e.key = static_cast<std::uint16_t>(key);
        }
        long id = 0;
        if (!Expect(Tok::Comma, "','") || !Number(&id))
            return false;
        e.id = static_cast<std::uint16_t>(id);
        while (OptionalComma())
        {
            const Token t = Next();
            const std::string w = t.kind == Tok::Name ? Upper(t.text) : std::string();
            if (w == "VIRTKEY")
                e.flags |= 0x01;
            else if (w == "ASCII")
                e.flags &= static_cast<std::uint16_t>(~0x01);
            else if (w == "NOINVERT")
                e.flags |= 0x02;
            else if (w == "SHIFT")
                e.flags |= 0x04;
            else if (w == "CONTROL")
                e.flags |= 0x08;
            else if (w == "ALT")
                e.flags |= 0x10;
            else
                return Fail("unknown accelerator option", t.line);
        }
        if ((e.flags & 0x01) && !character.empty() && character[0] != '^')
            e.key = static_cast<std::uint16_t>(std::toupper(e.key));
        if (!(e.flags & 0x01) && (e.flags & (0x04 | 0x08 | 0x10)))
            return Fail("SHIFT, CONTROL and ALT need VIRTKEY", line);
        for (const Entry& o : entries)
            if (o.key == e.key && o.flags == e.flags)
                return Fail("key given twice", line);
        entries.push_back(e);
    }
    Next();
    if (entries.empty())
        return Fail("an empty accelerator table");
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& e = entries[i];
        PutWord(r.data, e.flags | (i + 1 == entries.size() ? 0x80u : 0u));
        PutWord(r.data, e.key);
        PutWord(r.data, e.id);
        PutWord(r.data, 0);
    }
    return Add(std::move(r));
}

// ---- images ----

bool Parser::Image(Resource r, const std::string& kind)
{
    r.type = kind == "BITMAP" ? kTypeBitmap : kind == "ICON" ? kTypeIcon : kTypeCursor;
    const Token f = Next();
    if (f.kind != Tok::String)
        return Fail("expected a file name", f.line);
    std::string png;
    std::string path = dir_ + "/" + f.text;
    bool found = ReadFile(path, &png);
    for (size_t i = 0; !found && i < c_.searchDirs_.size(); ++i)
        found = ReadFile(c_.searchDirs_[i] + "/" + f.text, &png);
    if (!found)
        return Fail("missing file \"" + f.text + "\"", f.line);
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 24 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
        return Fail("\"" + f.text + "\" is not a PNG file", f.line);
    auto be32 = [&](size_t at) {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    const std::uint32_t width = be32(16), height = be32(20);
    if (r.type == kTypeCursor)
    {
        long hx = 0, hy = 0;
        const int line = Peek().line;
        if (!Number(&hx) || !Expect(Tok::Comma, "','") || !Number(&hy))
            return false;
        if (hx < 0 || hy < 0 || static_cast<std::uint32_t>(hx) >= width ||
            static_cast<std::uint32_t>(hy) >= height)
            return Fail("hot spot outside the image", line);
        PutWord(r.data, static_cast<unsigned>(hx));
        PutWord(r.data, static_cast<unsigned>(hy));
    }
    r.data.insert(r.data.end(), png.begin(), png.end());
    return Add(std::move(r));
}

// ---- the compiler ----

bool Compiler::Lookup(const std::string& name, long* value) const
{
    auto it = defines_.find(name);
    if (it != defines_.end())
    {
        *value = it->second;
        return true;
    }
    std::uint32_t v = 0;
    if (style::Lookup(name, &v))
    {
        *value = static_cast<std::int32_t>(v);
        return true;
    }
    return false;
}

bool Compiler::ReadHeader(const std::string& path)
{
    std::string text;
    if (!ReadFile(path, &text))
    {
        error_ = path + ":0: missing file";
        return false;
    }
    return ReadHeaderText(text, path);
}

bool Compiler::ReadHeaderText(const std::string& text, const std::string& file)
{
    Parser p(*this, text, file, DirOf(file));
    return p.Header();
}

bool Compiler::CompileFile(const std::string& path)
{
    std::string text;
    if (!ReadFile(path, &text))
    {
        error_ = path + ":0: missing file";
        return false;
    }
    return CompileText(text, path, DirOf(path));
}

bool Compiler::CompileText(const std::string& text, const std::string& file, const std::string& dir)
{
    Parser p(*this, text, file, dir);
    return p.Script();
}

bool Compiler::StringSource(std::uint16_t id, std::string* file, int* line) const
{
    const auto it = strings_.find(id);
    if (it == strings_.end())
        return false;
    *file = it->second.file;
    *line = it->second.line;
    return true;
}

std::vector<Resource> Compiler::Resources() const
{
    std::vector<Resource> out = resources_;
    // Blocks of 16: block n holds strings 16*(n-1) to 16*n-1, each a length
    // word and its UTF-16 units, missing ones of length 0.
    std::map<unsigned, Resource> blocks;
    for (const auto& [id, entry] : strings_)
    {
        const unsigned block = (id >> 4) + 1u;
        Resource& r = blocks[block];
        if (r.data.empty())
        {
            r.type = kTypeString;
            r.id = static_cast<std::uint16_t>(block);
            r.file = entry.file;
            r.line = entry.line;
            r.data.assign(32, 0);
        }
    }
    for (auto& [block, r] : blocks)
    {
        r.data.clear();
        for (unsigned i = 0; i < 16; ++i)
        {
            auto it = strings_.find(static_cast<std::uint16_t>(((block - 1) << 4) + i));
            if (it == strings_.end())
            {
                PutWord(r.data, 0);
                continue;
            }
            PutWord(r.data, static_cast<unsigned>(it->second.text.size()));
            for (char16_t c : it->second.text)
                PutWord(r.data, c);
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::string GenerateSource(const std::vector<Resource>& resources)
{
    std::string s;
    s += "// Generated by the resource compiler from resources/*.rc; do not edit.\n";
    s += "#include \"win/resource.h\"\n\nnamespace\n{\n";
    char buffer[16];
    for (size_t i = 0; i < resources.size(); ++i)
    {
        s += "const unsigned char kData" + std::to_string(i) + "[] = {";
        const auto& d = resources[i].data;
        for (size_t k = 0; k < d.size(); ++k)
        {
            if (k % 24 == 0)
                s += "\n";
            std::snprintf(buffer, sizeof buffer, "%u,", d[k]);
            s += buffer;
        }
        if (d.empty())
            s += "0";
        s += "};\n";
    }
    s += "const win::ResourceEntry kEntries[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i)
    {
        const Resource& r = resources[i];
        s += "    {" + std::to_string(r.type) + ", " + std::to_string(r.id) + ", ";
        if (r.name.empty())
            s += "nullptr";
        else
            s += "\"" + r.name + "\"";
        s += ", kData" + std::to_string(i) + ", " + std::to_string(r.data.size()) + "},\n";
    }
    if (resources.empty())
        s += "    {0, 0, nullptr, nullptr, 0},\n";
    s += "};\n\n";
    s += "// Registers the table for the program module when the program starts.\n";
    s += "const bool kRegistered = win::RegisterModuleResources(win::GetModuleHandle(nullptr), "
         "kEntries, " + std::to_string(resources.size()) + ");\n";
    s += "} // namespace\n\n";
    s += "// Referenced at link time, so every program of the core carries the table.\n";
    s += "extern \"C\" bool velmora_program_resources()\n{\n    return kRegistered;\n}\n";
    return s;
}

} // namespace rc
