#pragma once
// The MusicXML import's own XML reader: it builds a tree of compact node
// records whose names and texts live in one shared string table, and can
// replay that tree tag by tag. One reader serves one import at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- string table (16-bit offsets, equal tails shared) ------------------------

constexpr std::uint32_t kXmlStringsLimit = 65536;

// The table: a zero byte, zero-terminated strings, and a closing zero byte
// (a fresh table is the two bytes 0, 0); it stays below kXmlStringsLimit.
struct XmlStrings
{
    std::uint8_t* bytes;
    std::uint32_t size;
};

std::uint16_t InternXmlString(const char* text);
// The same for the first length bytes of text, which hold no zero byte.
std::uint16_t InternXmlString(const char* text, std::size_t length);
std::uint16_t FindXmlString(const char* text);
const char* XmlStringAt(std::uint32_t offset);
void FreeXmlStrings();
// Bytes the table holds (0 when it does not exist).
std::uint32_t XmlStringsSize();

// ---- nodes ----------------------------------------------------------------------

constexpr std::uint8_t kXmlHasParent = 0x01;
constexpr std::uint8_t kXmlHasFirstChild = 0x02;
constexpr std::uint8_t kXmlHasNextSibling = 0x04;
constexpr std::uint8_t kXmlHasText = 0x08;
constexpr std::uint8_t kXmlIsAttribute = 0x10;
// Flags a caller of ParseElement may add to an element; the others the
// reader sets itself.
constexpr std::uint8_t kXmlCallerFlags = 0xE0;

// A node record is this header followed by one word for each of the flags
// 0x01 to 0x08 that is set, in flag order.
struct XmlNode
{
    std::uint16_t name;
    std::uint8_t depth;
    std::uint8_t flags;

    static XmlNode* Parent(const XmlNode* node);
    static XmlNode* FirstChild(const XmlNode* node);
    static XmlNode* NextSibling(const XmlNode* node);
    static const char* Text(const XmlNode* node);
    static const char* TextOr(const XmlNode* node, const char* defaultText);
    static XmlNode* FindDescendant(XmlNode* node, std::uint16_t name);
    static XmlNode* FindAttribute(const XmlNode* element, std::uint16_t name);
    static XmlNode* NextElement(const XmlNode* node);
    static bool IsAttribute(const XmlNode* node) { return node && (node->flags & kXmlIsAttribute); }
};

// Record size for a set of flags.
std::size_t XmlNodeSize(std::uint8_t flags);
XmlNode* AllocXmlNode(std::size_t size);
void FreeXmlNode(XmlNode* node);
void FreeXmlSubtree(XmlNode* node);

// ---- entities -----------------------------------------------------------------------

struct XmlEntity
{
    const char* reference;
    char character;
};
constexpr int kXmlEntityCount = 32;
extern const XmlEntity XmlEntities[kXmlEntityCount];

void DecodeXmlEntities(char* text);

// ---- the reader ----------------------------------------------------------------------

constexpr int kXmlLineSize = 2048;
constexpr int kXmlNameSize = 256;
constexpr int kXmlTextSize = 2048;
constexpr int kXmlMaxValue = 254;
// Deepest element nesting (depth is kept in 8 bits).
constexpr int kXmlMaxDepth = 255;

enum class XmlEncoding : std::uint8_t
{
    Bytes = 0,
    Utf16LittleEndian = 1,
    Utf16BigEndian = 2,
};

// What the last parse found besides its tree.
enum class XmlVerdict : std::uint8_t
{
    Complete,   // the root closed with its own tag, nothing followed it
    Incomplete, // the tree is kept, but the input ended inside an element, a
                // closing tag named another element, or a second root followed
    Failed,     // no tree: a tag did not begin with "<", a name could not be
                // stored, the nesting was too deep, or memory ran out
};

struct XmlReaderState
{
    std::FILE* input;
    XmlEncoding encoding;
    std::uint8_t utf8Conversion;
    char line[kXmlLineSize];
    std::int32_t position;
    char current;
    std::uint8_t endOfInput;
    char tagName[kXmlNameSize];
    char attributeText[kXmlTextSize];
    char contentText[kXmlTextSize];
    std::uint8_t tagDepth;
    XmlNode* root;
    XmlNode* replay;
    std::uint32_t treeSize;
    // The current tag ended with "/>".
    std::uint8_t emptyTag;
    XmlVerdict verdict;
    // Elements seen at the level of the document element.
    std::uint32_t topElements;
    // The line (from 1) of the first byte no well-formed file holds; the
    // input ended before it. 0 when there was none.
    std::uint32_t damagedLine;
    // Bytes read as the replacement character: not part of a whole UTF-8
    // character.
    std::uint32_t replacedBytes;
};

extern XmlReaderState gXmlReader;

namespace XmlReader
{
// Clears the reader for a new input (mode and conversion as given); the
// stream stays the caller's to close.
void Reset(std::FILE* input, XmlEncoding encoding, bool utf8Conversion);
// Converts the rest of a UTF-16 input line by line to UTF-8, as
// the line input reads it, and writes the lines to output; 0 when a write failed.
int CopyLinesAsAnsi(std::FILE* input, XmlEncoding encoding, std::FILE* output);
int NextTag();
// Builds the element of the current tag and, recursively, its children; the
// first call (no parent, depth 0) gives the root. flags may add the bits of
// kXmlCallerFlags. Null when the parse failed.
XmlNode* ParseElement(XmlNode* parent, XmlNode* previousSibling, std::uint8_t flags, int depth);
// Reads the first tag and builds the whole tree; the root, or null. The
// verdict tells whether the document was complete.
XmlNode* ParseDocument();
} // namespace XmlReader

// Building the tree: the placeholder a not-yet-linked next sibling points to,
// and setting one of a node's words.
XmlNode* XmlPendingSibling();
// The optional words follow the header at pointer alignment.
constexpr std::size_t kXmlNodeWordsOffset = sizeof(std::uintptr_t);
// Words a node has for the word flags below flag (bits set in the low four).
constexpr std::uint8_t kXmlWordsBelow[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
inline std::uintptr_t* XmlNodeWords(XmlNode* node)
{
    return reinterpret_cast<std::uintptr_t*>(reinterpret_cast<char*>(node) + kXmlNodeWordsOffset);
}
inline void SetXmlNodeWord(XmlNode* node, std::uint8_t flag, std::uintptr_t value)
{
    if (!node || !(node->flags & flag))
        return;
    XmlNodeWords(node)[kXmlWordsBelow[node->flags & (flag - 1) & 0x0F]] = value;
}
