/*
 * Walks the compiled bytes of dialogs, menus and string tables, collects the non-empty texts, and
 * formats such a list as escaped UTF-8 lines. ReadResourceTexts picks a walker by resource type,
 * and the walker moves one bounds-checked cursor through the data. The fields must be consumed in
 * stored order, because a text is found by its position alone. A read past the end sets a flag
 * that stays set; the walker returns it as failure and the reader turns it into a message.
 */
#include "ResourceTexts.h"

#include <cstdint>

namespace rc
{
namespace
{
constexpr std::uint32_t kSetFont = 0x40;
constexpr unsigned kMenuPopup = 0x10;
constexpr unsigned kMenuEnd = 0x80;

// Reads compiled bytes with bounds: a read past the end fails the walk.
struct Bytes
{
    // Held by reference, so the resource must outlive the cursor.
    const std::vector<std::uint8_t>& data;
    std::size_t at = 0;
    bool ok = true;

    unsigned Word()
    {
        if (at + 2 > data.size())
        {
            ok = false;
            return 0;
        }
        // Little-endian: the bytes 34 12 give 0x1234.
        const unsigned w = data[at] | data[at + 1] << 8;
        at += 2;
        return w;
    }
    std::uint32_t Dword()
    {
        // The low word is read in a statement of its own, which fixes the order of the two reads.
        const std::uint32_t lo = Word();
        return lo | static_cast<std::uint32_t>(Word()) << 16;
    }
    void Skip(std::size_t n)
    {
        if (at + n > data.size())
            ok = false;
        else
            at += n;
    }
    // Counted from the start of the data: at 26 it skips 2, at 28 nothing.
    void AlignDword() { Skip((4 - at % 4) % 4); }
    // A zero-terminated UTF-16 text.
    std::u16string Text()
    {
        std::u16string s;
        // An overrun yields 0 and clears ok, so a text without its terminator ends the loop too.
        for (unsigned c = Word(); ok && c != 0; c = Word())
            s.push_back(static_cast<char16_t>(c));
        return s;
    }
    // A text or an ordinal (0xFFFF and its number, given back as no text).
    std::u16string TextOrOrdinal()
    {
        if (at + 2 <= data.size() && data[at] == 0xFF && data[at + 1] == 0xFF)
        {
            Skip(4);
            return {};
        }
        return Text();
    }
};

std::string NameOf(const Resource& r)
{
    return r.name.empty() ? "#" + std::to_string(r.id) : r.name;
}

std::string Reference(const std::string& file, int line)
{
    return file + ":" + std::to_string(line);
}

void Add(std::vector<ResourceText>* out, const std::string& reference, const std::string& context,
         std::u16string text)
{
    if (!text.empty())
        out->push_back({reference, context, std::move(text)});
}

bool DialogTexts(const Resource& r, std::vector<ResourceText>* out)
{
    Bytes b{r.data};
    const std::string where = Reference(r.file, r.line);
    const std::string name = "DIALOG " + NameOf(r);
    // Both words are read in order; a template without this version and signature is refused.
    if (b.Word() != 1 || b.Word() != 0xFFFF)
        return false;
    b.Skip(8); // help id, extended style
    const std::uint32_t style = b.Dword();
    const unsigned count = b.Word();
    b.Skip(8); // x, y, cx, cy
    b.TextOrOrdinal(); // menu
    b.TextOrOrdinal(); // class
    Add(out, where, name + " caption", b.Text());
    // The font fields are stored only under this style bit; reading them without it would shift
    // the rest of the walk.
    if (style & kSetFont)
    {
        b.Skip(6); // points, weight, italic, charset
        b.Text();
    }
    for (unsigned i = 0; i < count && b.ok; ++i)
    {
        b.AlignDword();
        b.Skip(24); // help id, extended style, style, x, y, cx, cy, id
        b.TextOrOrdinal(); // class
        Add(out, where, name + " control", b.TextOrOrdinal());
        // The length word is read first, then that many bytes are passed over.
        b.Skip(b.Word()); // creation data
    }
    return b.ok;
}

bool MenuItems(Bytes& b, const std::string& where, const std::string& name, int depth,
               std::vector<ResourceText>* out)
{
    // The end flag is tested after a popup's children are read: flags 0x90 mark the last popup of
    // a level, whose own items still follow it.
    for (unsigned flags = 0; b.ok && !(flags & kMenuEnd);)
    {
        flags = b.Word();
        if (!(flags & kMenuPopup))
            b.Word(); // command id
        const bool popup = (flags & kMenuPopup) != 0;
        Add(out, where, name + (popup ? " popup " : " item ") + std::to_string(depth), b.Text());
        if (popup && !MenuItems(b, where, name, depth + 1, out))
            return false;
    }
    return b.ok;
}

bool MenuTexts(const Resource& r, std::vector<ResourceText>* out)
{
    Bytes b{r.data};
    b.Word(); // version
    b.Skip(b.Word());
    if (!b.ok)
        return false;
    // A menu with nothing after its header counts as valid and empty.
    return b.at == r.data.size() || MenuItems(b, Reference(r.file, r.line), "MENU " + NameOf(r), 1, out);
}

bool StringTexts(const Compiler& compiler, const Resource& r, std::vector<ResourceText>* out)
{
    Bytes b{r.data};
    for (unsigned i = 0; i < 16 && b.ok; ++i)
    {
        const unsigned length = b.Word();
        std::u16string text;
        for (unsigned k = 0; k < length && b.ok; ++k)
            text.push_back(static_cast<char16_t>(b.Word()));
        // Blocks count from 1: block 2, slot 3 is string (1 << 4) + 3 = 19.
        const auto id = static_cast<std::uint16_t>(((r.id - 1) << 4) + i);
        std::string file = r.file;
        int line = r.line;
        // The block's own place, set just above, stays unless the lookup writes another.
        compiler.StringSource(id, &file, &line);
        Add(out, Reference(file, line), "STRING " + std::to_string(id), std::move(text));
    }
    return b.ok;
}

void AppendUtf8(std::string& s, char32_t c)
{
    if (c < 0x80)
        s += static_cast<char>(c);
    else if (c < 0x800)
    {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        // Three bytes suffice for a 16-bit unit: U+20AC becomes E2 82 AC.
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}
} // namespace

bool ReadResourceTexts(const std::vector<Resource>& resources, const Compiler& compiler,
                       std::vector<ResourceText>* out, std::string* error)
{
    // Texts are appended to what *out already holds, and those gathered before a failure stay
    // there. Other resource types are passed over.
    for (const Resource& r : resources)
    {
        bool ok = true;
        if (r.type == kTypeDialog)
            ok = DialogTexts(r, out);
        else if (r.type == kTypeMenu)
            ok = MenuTexts(r, out);
        else if (r.type == kTypeString)
            ok = StringTexts(compiler, r, out);
        if (!ok)
        {
            *error = Reference(r.file, r.line) + ": the compiled " + NameOf(r) + " ends before its texts";
            return false;
        }
    }
    return true;
}

std::string FormatResourceTexts(const std::vector<ResourceText>& texts)
{
    std::string s;
    for (const ResourceText& t : texts)
    {
        s += t.reference + "\t" + t.context + "\t";
        for (char16_t c : t.text)
            switch (c)
            {
            case u'\\': s += "\\\\"; break;
            case u'"': s += "\\\""; break;
            case u'\n': s += "\\n"; break;
            case u'\t': s += "\\t"; break;
            case u'\r': s += "\\r"; break;
            default: AppendUtf8(s, c);
            }
        s += "\n";
    }
    return s;
}

} // namespace rc
