/*
 * Converts dialog templates between their packed byte form and DialogData. ParseDialogTemplate
 * tells the plain from the extended layout by the first two words, then walks the block once
 * through a Reader whose calls fail instead of passing the end. The fields carry no tags, so each
 * read depends on the previous one having stopped at the right place, and one failure ends the
 * parse. DialogTemplateWriter produces the extended layout in the same field order and keeps the
 * item count in the header up to date.
 */
#include "dialog_internal.h"

#include "win/codepage.h"

#include <cstring>

namespace win::detail
{

namespace
{

// Reads little-endian fields, never past the end of the block.
class Reader
{
  public:
    // Only the pointer is kept, so the block must outlive the reader.
    Reader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}

    bool Word(WORD* w)
    {
        // Comparing the remaining length avoids the wrap that pos_ + 2 could suffer. A failed read
        // leaves the position unchanged.
        if (pos_ > size_ || size_ - pos_ < 2)
            return false;
        *w = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool Dword(DWORD* d)
    {
        // The low word comes first. If the high word is missing, the low one is already consumed,
        // so a caller has to give up after a failure.
        WORD lo = 0, hi = 0;
        if (!Word(&lo) || !Word(&hi))
            return false;
        *d = MAKELONG(lo, hi);
        return true;
    }
    bool Short(short* s)
    {
        WORD w = 0;
        if (!Word(&w))
            return false;
        *s = static_cast<short>(w);
        return true;
    }
    bool Byte(BYTE* b)
    {
        if (pos_ >= size_)
            return false;
        *b = data_[pos_++];
        return true;
    }
    // A zero-terminated UTF-16 string.
    bool String(std::string* out)
    {
        // A string without its terminator runs to the end of the block and fails there.
        std::u16string wide;
        for (;;)
        {
            WORD w = 0;
            if (!Word(&w))
                return false;
            if (w == 0)
                break;
            wide.push_back(static_cast<char16_t>(w));
        }
        out->clear();
        // Empty text returns early because WideCharToMultiByte reports a length of 0 as an error.
        if (wide.empty())
            return true;
        // The first call measures and the second fills. The explicit length keeps a terminator out
        // of the result.
        const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
        if (n <= 0)
            return false;
        out->resize(static_cast<std::size_t>(n));
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out->data(), n,
                            nullptr, nullptr);
        return true;
    }
    // 0 (none), 0xFFFF and a number, or a string.
    bool Name(TemplateName* out)
    {
        WORD first = 0;
        // The first word may already be a string's first character, so the position is kept and
        // restored before the string is read.
        const std::size_t start = pos_;
        if (!Word(&first))
            return false;
        *out = TemplateName{};
        if (first == 0)
            return true;
        if (first == 0xFFFF)
        {
            out->isOrdinal = true;
            return Word(&out->ordinal);
        }
        pos_ = start;
        return String(&out->text);
    }
    bool Bytes(std::size_t n, std::vector<BYTE>* out)
    {
        // The subtraction cannot wrap, because every move of pos_ in this class keeps it at or
        // below size_.
        if (n > size_ - pos_)
            return false;
        out->assign(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return true;
    }
    // Items start on 4-byte boundaries of the block.
    bool Align4()
    {
        // Rounds up relative to the start of the block, not to the memory address: 18 becomes 20,
        // and 20 stays 20.
        const std::size_t aligned = (pos_ + 3) & ~std::size_t{3};
        if (aligned > size_)
            return false;
        pos_ = aligned;
        return true;
    }
    bool AtEnd() const { return pos_ >= size_; }

  private:
    const BYTE* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

bool ReadItem(Reader& r, bool extended, DialogItemData* item)
{
    if (!r.Align4())
        return false;
    // The two layouts hold the styles in opposite order: the extended one has help id, extended
    // style, style; the plain one has style, extended style.
    if (extended)
    {
        if (!r.Dword(&item->helpId) || !r.Dword(&item->exStyle) || !r.Dword(&item->style))
            return false;
    }
    else if (!r.Dword(&item->style) || !r.Dword(&item->exStyle))
    {
        return false;
    }
    if (!r.Short(&item->x) || !r.Short(&item->y) || !r.Short(&item->cx) || !r.Short(&item->cy))
        return false;
    if (extended)
    {
        if (!r.Dword(&item->id))
            return false;
    }
    else
    {
        // The plain layout has a 16-bit id, widened here; the extended one stores 32 bits.
        WORD id = 0;
        if (!r.Word(&id))
            return false;
        item->id = id;
    }
    if (!r.Name(&item->className) || !r.Name(&item->text))
        return false;
    WORD extra = 0;
    if (!r.Word(&extra))
        return false;
    if (extra == 0)
        return true;
    // The creation data, handed over with its size word first. The plain
    // layout counts the size word in, the extended one does not.
    std::vector<BYTE> data;
    // Four bytes of data have the size word 6 in the plain layout and 4 in the extended one; both
    // give 4 here. A plain size of 1 counts as no data.
    const std::size_t bytes = extended ? extra : (extra >= 2 ? extra - 2u : 0u);
    if (!r.Bytes(bytes, &data))
        return false;
    // The size word is stored as found, so whether it includes itself still depends on the
    // template's layout.
    item->creationData.push_back(static_cast<BYTE>(extra & 0xFF));
    item->creationData.push_back(static_cast<BYTE>(extra >> 8));
    item->creationData.insert(item->creationData.end(), data.begin(), data.end());
    return true;
}

} // namespace

bool ParseDialogTemplate(const void* data, std::size_t size, DialogData* out)
{
    // 18 bytes is the fixed plain header: two DWORDs, the count and four shorts. It also ensures
    // that the two unchecked reads below succeed.
    if (data == nullptr || size < 18)
        return false;
    Reader r(static_cast<const BYTE*>(data), size);
    // Filled locally and moved out at the end, so a failed parse leaves the caller's data as it
    // was.
    DialogData d;
    WORD first = 0, second = 0;
    r.Word(&first);
    r.Word(&second);
    d.extended = first == 1 && second == 0xFFFF;
    WORD count = 0;
    if (d.extended)
    {
        if (!r.Dword(&d.helpId) || !r.Dword(&d.exStyle) || !r.Dword(&d.style))
            return false;
    }
    else
    {
        // In the plain layout the two words already read are the halves of the style.
        d.style = MAKELONG(first, second);
        if (!r.Dword(&d.exStyle))
            return false;
    }
    if (!r.Word(&count) || !r.Short(&d.x) || !r.Short(&d.y) || !r.Short(&d.cx) || !r.Short(&d.cy))
        return false;
    if (!r.Name(&d.menu) || !r.Name(&d.className))
        return false;
    TemplateName title;
    // A title given as a number is refused, since DialogData holds the title only as text.
    if (!r.Name(&title) || title.isOrdinal)
        return false;
    d.title = title.text;
    // The font fields exist only with this style bit; without it the items follow the title
    // directly.
    if (d.style & DS_SETFONT)
    {
        d.hasFont = true;
        if (!r.Word(&d.pointSize))
            return false;
        if (d.extended && (!r.Word(&d.weight) || !r.Byte(&d.italic) || !r.Byte(&d.charset)))
            return false;
        if (!r.String(&d.face))
            return false;
    }
    // The count is a WORD, so this reserves at most 65535 items even if the block is short.
    d.items.reserve(count);
    for (WORD i = 0; i < count; ++i)
    {
        DialogItemData item;
        if (!ReadItem(r, d.extended, &item))
            return false;
        d.items.push_back(std::move(item));
    }
    *out = std::move(d);
    return true;
}

const char* ClassNameOfOrdinal(WORD ordinal)
{
    switch (ordinal)
    {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x83:
        return "ListBox";
    case 0x84:
        return "ScrollBar";
    case 0x85:
        return "ComboBox";
    // Unknown ordinals give null, so callers must test the result before using it as a string.
    default:
        return nullptr;
    }
}

DialogTemplateWriter::DialogTemplateWriter(DWORD style, DWORD exStyle, short x, short y, short cx,
                                           short cy, const std::string& title, WORD pointSize,
                                           const std::string& face)
{
    // These two words are the mark by which ParseDialogTemplate recognises the extended layout.
    Word(1);
    Word(0xFFFF);
    Dword(0);
    Dword(exStyle);
    // DS_SETFONT is forced on because the font fields are written regardless of the caller's
    // style; a reader would otherwise take them for items.
    Dword(style | DS_SETFONT);
    // The count follows 16 bytes of header. Its offset is kept so that AddItem can overwrite the
    // zero written next.
    countOffset_ = bytes_.size();
    Word(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0); // no menu
    Word(0); // the dialog class
    Text(title);
    Word(pointSize);
    Word(FW_NORMAL);
    bytes_.push_back(0);
    bytes_.push_back(ANSI_CHARSET);
    Text(face);
}

void DialogTemplateWriter::AddItem(DWORD style, DWORD exStyle, short x, short y, short cx,
                                   short cy, DWORD id, WORD classOrdinal,
                                   const std::string& className, const std::string& text,
                                   WORD textOrdinal, const std::vector<BYTE>& creationData)
{
    // The padding goes before an item, not after it, matching where ReadItem aligns.
    Align4();
    Dword(0);
    Dword(exStyle);
    Dword(style);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Dword(id);
    if (classOrdinal != 0)
    {
        Word(0xFFFF);
        Word(classOrdinal);
    }
    else
    {
        Text(className);
    }
    if (textOrdinal != 0)
    {
        Word(0xFFFF);
        Word(textOrdinal);
    }
    else
    {
        Text(text);
    }
    // The size does not count itself here. The data passed in must therefore lack the leading size
    // word that DialogItemData::creationData carries.
    Word(static_cast<WORD>(creationData.size()));
    bytes_.insert(bytes_.end(), creationData.begin(), creationData.end());
    ++count_;
    // Patching the count after each item keeps the block complete, so Bytes can be called between
    // additions.
    bytes_[countOffset_] = static_cast<BYTE>(count_ & 0xFF);
    bytes_[countOffset_ + 1] = static_cast<BYTE>(count_ >> 8);
}

const std::vector<BYTE>& DialogTemplateWriter::Bytes()
{
    // This refers to the live buffer; a later AddItem changes it and may move its storage.
    return bytes_;
}

void DialogTemplateWriter::Word(WORD w)
{
    bytes_.push_back(static_cast<BYTE>(w & 0xFF));
    bytes_.push_back(static_cast<BYTE>(w >> 8));
}

void DialogTemplateWriter::Dword(DWORD d)
{
    Word(LOWORD(d));
    Word(HIWORD(d));
}

void DialogTemplateWriter::Text(const std::string& ansi)
{
    if (!ansi.empty())
    {
        const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                          nullptr, 0);
        // If the conversion fails, n is not positive and only the terminator is written, which
        // reads back as empty text.
        std::u16string wide(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
        if (n > 0)
            MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                wide.data(), n);
        for (char16_t c : wide)
            Word(static_cast<WORD>(c));
    }
    Word(0);
}

void DialogTemplateWriter::Align4()
{
    while (bytes_.size() % 4 != 0)
        bytes_.push_back(0);
}

} // namespace win::detail
