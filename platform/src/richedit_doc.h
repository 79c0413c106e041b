#pragma once
// The rich-text control's document: characters with their formats, one
// paragraph format per paragraph ('\r' ends a paragraph; there is always one
// more paragraph than paragraph marks), pictures as single characters; and
// the RTF reader and writer.
#include "win/richedit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win::detail::rich
{

constexpr char32_t kPictureChar = 0xFFFC;
constexpr LONG kDefaultTwips = 200;
inline constexpr const char* kDefaultFace = "Arial";

struct CharFormat
{
    std::string face = kDefaultFace;
    LONG twips = kDefaultTwips;
    BYTE charset = 0;
    DWORD effects = CFE_AUTOCOLOR; // CFE_* bits
    COLORREF color = 0;            // when CFE_AUTOCOLOR is clear
    bool operator==(const CharFormat&) const = default;
};

struct ParaFormat
{
    WORD alignment = PFA_LEFT;
    WORD numbering = 0;
    bool operator==(const ParaFormat&) const = default;
};

struct Picture
{
    enum class Kind
    {
        Dib, // a packed DIB: BITMAPINFOHEADER, colours, bits
        Png
    };
    Kind kind = Kind::Png;
    std::vector<std::uint8_t> data;
    int width = 0;  // pixels
    int height = 0; // pixels
    int goalWidth = 0;  // twips
    int goalHeight = 0; // twips
};

struct Cell
{
    char32_t ch = 0;
    CharFormat format;
    std::shared_ptr<const Picture> picture; // with kPictureChar
};

struct Doc
{
    std::vector<Cell> cells;
    std::vector<ParaFormat> paras{ParaFormat{}}; // paragraph marks + 1
    // The format at the very end (the last paragraph mark's), when known.
    std::optional<CharFormat> tail;

    size_t size() const { return cells.size(); }
    // The paragraph the character index is in.
    size_t ParaOf(size_t index) const;
    // The paragraph's first character and its mark (or the end).
    size_t ParaStart(size_t para) const;
    size_t ParaEnd(size_t para) const;
    // Inserts a fragment: its paragraphs but the last keep their formats, the
    // last joins the paragraph it lands in.
    void Insert(size_t at, const Doc& fragment);
    // Removes [from, to); the paragraph formats of removed marks go.
    void Erase(size_t from, size_t to);
    Doc Slice(size_t from, size_t to) const;
    std::u32string Text(size_t from, size_t to) const;
};

// Plain text (lines end in "\r\n", "\n" or "\r") as a fragment in one format.
Doc FromText(const std::u32string& text, const CharFormat& format, const ParaFormat& para);

// Reads RTF. Never fails on malformed input: what can be read is kept, deep
// nesting, unterminated groups and lengths past the end are bounded. A final
// paragraph mark (the "\par" that ends every writer's last paragraph) merges
// into the document's end.
Doc ReadRtf(const std::uint8_t* data, size_t length);
// Writes the document (or a slice) as RTF.
std::string WriteRtf(const Doc& doc);

// UTF-16LE bytes to RTF bytes: characters below 0x80 kept, others as \uN?.
std::string Utf16RtfToBytes(const std::uint8_t* data, size_t length);
// UTF-32 text to and from the ANSI code page (1252) and UTF-16.
std::string ToAnsi(const std::u32string& text);
std::u32string FromAnsi(const std::string& text);
std::u32string FromUtf16(const std::uint8_t* data, size_t length);
std::u16string ToUtf16(const std::u32string& text);

// A picture's pixels as a 32-bit top-down BGRA image (width x height); false
// when the data cannot be decoded.
bool DecodePicture(const Picture& picture, std::vector<std::uint32_t>* pixels);

} // namespace win::detail::rich
