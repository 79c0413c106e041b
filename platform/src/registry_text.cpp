/*
 * Turns a hive's tree into line-based text and back, and holds the lookup methods of RegNode.
 * SerializeHive walks the tree depth first, escapes names and picks for each value a form that
 * gives back the same bytes. ParseHive goes line by line: a key line selects the current node,
 * creating missing parents, and value lines fill it until the next key line. A line that does not
 * parse is skipped and reported through `damaged`, and reading goes on. Writer and parser have to
 * change together, or stored data is lost on the next load.
 */
#include "registry_store.h"

#include "win/files.h"

#include <cstdio>

namespace win::detail {

namespace {

// Written as the first line; ParseHive marks the text as damaged when its first meaningful line
// differs.
constexpr std::string_view kHeader = "REGEDIT4";
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;

const char kHexDigits[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char byte)
{
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

// Returns -1 for anything but a hex digit, which callers test before combining two digits.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Key names travel inside "[...]" with '\' between them.
void AppendKeyName(std::string& out, std::string_view name)
{
    for (char ch : name)
    {
        const auto c = static_cast<unsigned char>(ch);
        // '%' has to be escaped because it starts an escape, and brackets because they delimit the
        // line. "a[b" becomes "a%5bb", and the two UTF-8 bytes c3 a9 become "%c3%a9".
        if (c < 0x20 || c >= 0x7f || c == '%' || c == '[' || c == ']')
        {
            out += '%';
            AppendHexByte(out, c);
        }
        else
        {
            out += ch;
        }
    }
}

bool DecodeKeyName(std::string_view text, std::string* name)
{
    name->clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            *name += text[i];
            continue;
        }
        // Reading past the end gives -1, so a '%' without two hex digits after it fails instead of
        // being taken literally.
        const int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        *name += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // An empty key name is refused, so a line with two separators in a row or one before the
    // bracket names no key.
    return !name->empty();
}

// A quoted string in which '\' escapes '"', '\', control characters and
// bytes from 0x7f up, so any byte sequence survives the trip.
void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char ch : text)
    {
        const auto c = static_cast<unsigned char>(ch);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Two hex digits are always written, so a digit that follows in the text cannot be
            // taken for part of the escape.
            if (c < 0x20 || c >= 0x7f)
            {
                out += "\\x";
                AppendHexByte(out, c);
            }
            else
            {
                out += ch;
            }
        }
    }
    out += '"';
}

// Reads a quoted string at the start of `text`; `used` is its length with
// both quotes.
bool ParseQuoted(std::string_view text, std::string* value, std::size_t* used)
{
    if (text.empty() || text[0] != '"')
        return false;
    value->clear();
    for (std::size_t i = 1; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            *used = i + 1;
            return true;
        }
        if (c != '\\')
        {
            *value += c;
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end leaves the
        // string unfinished.
        if (++i >= text.size())
            return false;
        switch (text[i])
        {
        case '"':
            *value += '"';
            break;
        case '\\':
            *value += '\\';
            break;
        case 'n':
            *value += '\n';
            break;
        case 'r':
            *value += '\r';
            break;
        case 't':
            *value += '\t';
            break;
        case 'x':
        {
            const int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return false;
            *value += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    // The text ended before a closing quote.
    return false;
}

bool ParseHexBytes(std::string_view text, std::vector<BYTE>* data)
{
    data->clear();
    // No bytes at all is a valid value, which AppendValue writes as "hex:" or "hex(1):" with
    // nothing after it.
    if (text.empty())
        return true;
    std::size_t i = 0;
    while (true)
    {
        // Each byte needs exactly two digits, and a comma must be followed by another byte:
        // "0a,ff" gives 10 and 255, while "0a," fails here.
        if (i + 2 > text.size())
            return false;
        const int hi = HexValue(text[i]);
        const int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        data->push_back(static_cast<BYTE>(hi * 16 + lo));
        i += 2;
        if (i == text.size())
            return true;
        if (text[i] != ',')
            return false;
        ++i;
    }
}

bool ParseHexNumber(std::string_view text, DWORD* value)
{
    // Eight hex digits fill 32 bits, so this limit also rules out overflow in the loop.
    if (text.empty() || text.size() > 8)
        return false;
    DWORD v = 0;
    for (char c : text)
    {
        const int d = HexValue(c);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<DWORD>(d);
    }
    *value = v;
    return true;
}

// True when the one zero in the data is its last byte. Other text, such as bytes without a final
// zero or with one in the middle, has to go out as hex, since the quoted form would not give back
// the same bytes.
bool IsPlainString(const RegValue& value)
{
    if (value.data.empty() || value.data.back() != 0)
        return false;
    for (std::size_t i = 0; i + 1 < value.data.size(); ++i)
        if (value.data[i] == 0)
            return false;
    return true;
}

void AppendValue(std::string& out, const RegValue& value)
{
    // '@' stands for the unnamed value; ParseValueLine refuses an empty quoted name.
    if (value.name.empty())
        out += '@';
    else
        AppendQuoted(out, value.name);
    out += '=';
    if (value.type == kRegSz && IsPlainString(value))
    {
        // The final zero is left out here and put back by ParseValueLine.
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                           value.data.size() - 1));
    }
    else if (value.type == kRegDword && value.data.size() == 4)
    {
        char text[16];
        // Built from the bytes lowest first, whatever the machine's byte order: 2a 00 00 00 is
        // written as dword:0000002a. Data of another length takes the hex form below.
        const DWORD v = static_cast<DWORD>(value.data[0]) | (static_cast<DWORD>(value.data[1]) << 8) |
                        (static_cast<DWORD>(value.data[2]) << 16) |
                        (static_cast<DWORD>(value.data[3]) << 24);
        std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(v));
        out += text;
    }
    else
    {
        if (value.type == kRegBinary)
        {
            out += "hex:";
        }
        else
        {
            char text[24];
            // The type goes in hex inside the parentheses, so type 7 gives "hex(7):" and types
            // unknown here survive as well.
            std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(value.type));
            out += text;
        }
        for (std::size_t i = 0; i < value.data.size(); ++i)
        {
            if (i)
                out += ',';
            AppendHexByte(out, value.data[i]);
        }
    }
    out += '\n';
}

void AppendNode(std::string& out, const RegNode& node, const std::string& path)
{
    // A key with subkeys but no values needs no line of its own, because ParseKeyLine creates it
    // on the way to its first child. An empty leaf must be written or it would vanish.
    if (!node.values.empty() || node.children.empty())
    {
        out += '\n';
        out += '[';
        out += path;
        out += "]\n";
        for (const RegValue& value : node.values)
            AppendValue(out, value);
    }
    for (const auto& child : node.children)
    {
        std::string childPath = path + '\\';
        AppendKeyName(childPath, child->name);
        AppendNode(out, *child, childPath);
    }
}

// The key a "[...]" line names, created when missing; null when the line
// does not name a key of this hive.
RegNode* ParseKeyLine(std::string_view inner, std::string_view hiveName, RegNode& root)
{
    std::size_t sep = inner.find('\\');
    // Without a separator substr takes the whole text, so a line with the bare hive name selects
    // the root.
    if (!EqualNoCase(inner.substr(0, sep), hiveName))
        return nullptr;
    RegNode* node = &root;
    // Each round cuts off one name and steps down. After the hive name, "\A\B" yields "A" and then
    // "B", reusing nodes that exist in any case spelling.
    while (sep != std::string_view::npos)
    {
        inner.remove_prefix(sep + 1);
        sep = inner.find('\\');
        std::string name;
        if (!DecodeKeyName(inner.substr(0, sep), &name))
            return nullptr;
        RegNode* child = node->FindChild(name);
        node = child ? child : node->AddChild(name);
    }
    return node;
}

bool ParseValueLine(std::string_view line, RegValue* value)
{
    std::size_t used = 0;
    if (!line.empty() && line[0] == '@')
    {
        value->name.clear();
        used = 1;
    }
    else if (!ParseQuoted(line, &value->name, &used) || value->name.empty())
    {
        return false;
    }
    line.remove_prefix(used);
    if (line.empty() || line[0] != '=')
        return false;
    line.remove_prefix(1);

    if (!line.empty() && line[0] == '"')
    {
        std::string text;
        // `used` must reach the end of the line, so trailing characters make the value invalid.
        if (!ParseQuoted(line, &text, &used) || used != line.size())
            return false;
        value->type = kRegSz;
        value->data.assign(text.begin(), text.end());
        value->data.push_back(0);
        return true;
    }
    if (line.starts_with("dword:"))
    {
        DWORD v = 0;
        if (!ParseHexNumber(line.substr(6), &v))
            return false;
        value->type = kRegDword;
        // Always four bytes, lowest first, which mirrors AppendValue; "dword:2a" is accepted and
        // gives 2a 00 00 00.
        value->data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                       static_cast<BYTE>(v >> 24)};
        return true;
    }
    if (line.starts_with("hex:"))
    {
        value->type = kRegBinary;
        return ParseHexBytes(line.substr(4), &value->data);
    }
    if (line.starts_with("hex("))
    {
        const std::size_t close = line.find("):");
        // Takes the digits between "hex(" and the "):" found, so "hex(2):61,00" has type 2 and the
        // bytes 61 00.
        if (close == std::string_view::npos || !ParseHexNumber(line.substr(4, close - 4), &value->type))
            return false;
        return ParseHexBytes(line.substr(close + 2), &value->data);
    }
    return false;
}

} // namespace

// The returned node belongs to this one; erasing it from `children` destroys it.
RegNode* RegNode::FindChild(std::string_view childName) const
{
    for (const auto& child : children)
        if (EqualNoCase(child->name, childName))
            return child.get();
    return nullptr;
}

// Does not look for an existing child, so callers try FindChild first to keep names unique. Nodes
// are held by pointer, so earlier RegNode pointers stay valid when the vector grows.
RegNode* RegNode::AddChild(std::string_view childName)
{
    children.push_back(std::make_unique<RegNode>());
    children.back()->name = std::string(childName);
    return children.back().get();
}

// The pointer aims into the `values` vector, so adding or erasing a value may invalidate it.
RegValue* RegNode::FindValue(std::string_view valueName)
{
    for (RegValue& value : values)
        if (EqualNoCase(value.name, valueName))
            return &value;
    return nullptr;
}

// Compares addresses, not names. A node that is not a child gives children.size(), which must not
// be passed to erase.
std::size_t RegNode::ChildIndex(const RegNode* child) const
{
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child)
            return i;
    return children.size();
}

std::string SerializeHive(const RegNode& root, std::string_view hiveName)
{
    std::string out(kHeader);
    out += '\n';
    // The root gets a line only when it has values, since ParseHive makes a root in any case.
    if (!root.values.empty())
    {
        out += "\n[";
        out += hiveName;
        out += "]\n";
        for (const RegValue& value : root.values)
            AppendValue(out, value);
    }
    for (const auto& child : root.children)
    {
        std::string path(hiveName);
        path += '\\';
        AppendKeyName(path, child->name);
        AppendNode(out, *child, path);
    }
    return out;
}

std::unique_ptr<RegNode> ParseHive(std::string_view text, std::string_view hiveName,
                                   bool* damaged)
{
    auto root = std::make_unique<RegNode>();
    bool bad = false;
    bool first = true;
    RegNode* current = nullptr;
    std::size_t start = 0;
    // Only text up to a line feed is handled as a line. Empty text ends the loop at once and is
    // not damaged, which is how a store that does not exist yet loads.
    while (true)
    {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
        {
            // A last line without its line feed was cut short.
            if (start < text.size())
                bad = true;
            break;
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Accepts files saved with CR LF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank and comment lines are passed over before the header check, so they may come first.
        // They are not kept in the tree, and the next save drops them.
        if (line.empty() || line[0] == ';')
            continue;
        if (first)
        {
            first = false;
            if (line == kHeader)
                continue;
            // The line is still parsed below, so a store without its header loses nothing else.
            bad = true;
        }
        if (line[0] == '[')
        {
            // Cleared first so that values under an unreadable key line are skipped instead of
            // landing in the key before it.
            current = nullptr;
            if (line.size() >= 2 && line.back() == ']')
                current = ParseKeyLine(line.substr(1, line.size() - 2), hiveName, *root);
            if (!current)
                bad = true;
            continue;
        }
        RegValue value;
        if (!current || !ParseValueLine(line, &value))
        {
            bad = true;
            continue;
        }
        // When a name appears twice in a key, the later data wins while the first spelling and
        // position stay. This keeps value names unique, also when the same key line occurs more
        // than once.
        if (RegValue* existing = current->FindValue(value.name))
        {
            existing->type = value.type;
            existing->data = std::move(value.data);
        }
        else
        {
            current->values.push_back(std::move(value));
        }
    }
    if (damaged)
        *damaged = bad;
    return root;
}

} // namespace win::detail
