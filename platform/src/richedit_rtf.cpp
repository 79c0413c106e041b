// RTF in and out for the rich-text control. The reader is a loop over
// tokens with an explicit group stack, so no input can recurse it deeper
// than the stack's cap, and every length it is given is bounded by the data.
#include "richedit_doc.h"

#include "win/codepage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace win::detail::rich
{
namespace
{

// The base state that Run pushes takes one entry, so 511 groups can be open at once. Braces beyond
// that are counted in overflow_ instead of being pushed.
constexpr size_t kMaxDepth = 512;
// Font size limits for \fs, in twips of 1/20 point: 1 point up to 1638 points.
constexpr LONG kMinTwips = 20;
constexpr LONG kMaxTwips = 32760;
// Caps the decoded bytes of one picture, whether they arrive as hex digits or through \bin. Input
// past the cap is still consumed, so parsing stays in step.
constexpr size_t kMaxPictureBytes = 64u << 20;

// Decides what happens to the bytes and control words of a group. A nested group starts with its
// parent's value, except that groups inside Picture and Bullet start as Skip.
enum class Dest
{
    Text,
    Skip,
    FontTable,
    ColorTable,
    Picture,
    Object, // text dropped; a \result inside brings it back
    Bullet  // \pn: only its level kind matters
};

struct FontDef
{
    std::string face;
    BYTE charset = 0;
};

// Everything a group can change and its closing brace must undo. Open pushes a copy and Close pops
// it, so bold set inside a group ends with that group.
struct State
{
    Dest dest = Dest::Text;
    CharFormat format;
    // The number from \f, or -1 while no font was chosen. Format then fills in the default font.
    // The number is kept even if the font table has no such entry.
    int font = -1;
    ParaFormat para;
    int uc = 1;
};

bool IsAlpha(std::uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}
// Returns -1 for anything that is not a hex digit. Byte relies on this to pass over line breaks
// and spaces in picture data.
int HexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns RTF bytes into a Doc in one pass. Run sends braces to Open and Close, backslashes to
// ControlWord and other bytes to Byte, and the top State's dest then decides what they mean. Text
// from every route reaches doc_ through Emit, while pictures are added by EndPicture when their
// group closes. An instance is good for one Run, because the result is moved out.
class Reader
{
  public:
    Reader(const std::uint8_t* data, size_t length) : p_(data), end_(data + length) {}

    Doc Run()
    {
        State base;
        base.format.twips = 240; // RTF's default size
        stack_.push_back(base);
        while (p_ < end_)
        {
            const std::uint8_t c = *p_++;
            if (c == '{')
                Open();
            else if (c == '}')
                Close();
            else if (c == '\\')
                ControlWord();
            else if (c == '\r' || c == '\n')
                continue;
            else
                Byte(c);
        }
        // Unterminated groups: what was read stays.
        while (stack_.size() > 1 || overflow_ > 0)
            Close();
        // A lead byte still waiting at the end of the data becomes a replacement character before
        // the last paragraph is recorded.
        FlushPending();
        // Emit stores one paragraph format per mark, so this extra one gives the required marks +
        // 1. It comes from the outermost group as it closed, because the base state now on top
        // never saw that group's \pard or \qc.
        doc_.paras.push_back(finalParaSet_ ? finalPara_ : Top().para);
        doc_.tail = finalFormatSet_ ? finalFormat_ : Format(Top());
        // A closing \par is the end of the last paragraph, not the start of an empty one. For
        // "a\par" the cells are 'a' and the mark with two paragraph formats. Dropping the mark and
        // the extra format leaves 'a' with the format its \par recorded.
        if (!doc_.cells.empty() && doc_.cells.back().ch == U'\r')
        {
            doc_.tail = doc_.cells.back().format;
            doc_.cells.pop_back();
            doc_.paras.pop_back();
        }
        return std::move(doc_);
    }

  private:
    State& Top() { return stack_.back(); }

    // Starts a group with a copy of the current state. The pending byte is flushed first, so its
    // replacement character still gets the outer group's format.
    void Open()
    {
        FlushPending();
        // Once one brace has overflowed, later ones must be counted too, so that closing braces
        // match in the right order. Text in such groups is read under the deepest state held.
        if (stack_.size() >= kMaxDepth || overflow_ > 0)
        {
            ++overflow_;
            return;
        }
        State next = Top();
        // Groups nested in \pn or \pict hold side data, such as the bullet's own text, that must
        // not reach the document or be taken for picture digits.
        if (next.dest == Dest::Bullet || next.dest == Dest::Picture)
            next.dest = Dest::Skip;
        stack_.push_back(next);
        groupStart_ = true;
    }

    // Ends a group. Overflowed groups are closed first, since they are the innermost, and the base
    // state is never popped, so Top stays valid.
    void Close()
    {
        FlushPending();
        starred_ = false;
        groupStart_ = false;
        skipChars_ = 0;
        if (overflow_ > 0)
        {
            --overflow_;
            return;
        }
        if (stack_.size() <= 1)
            return; // a stray brace
        // The font and picture work must come before the pop: EndPicture looks at the state just
        // below the top to find where the picture goes. CommitFont picks up a last font whose name
        // had no semicolon.
        const State closing = Top();
        if (closing.dest == Dest::FontTable)
            CommitFont();
        if (closing.dest == Dest::Picture)
            EndPicture();
        // Size 2 means the outermost group is closing. Its formats are saved for Run, which would
        // otherwise find only the base state's defaults.
        if (stack_.size() == 2)
        {
            finalPara_ = closing.para;
            finalParaSet_ = true;
            finalFormat_ = Format(closing);
            finalFormatSet_ = true;
        }
        stack_.pop_back();
    }

    // The code page of the current font's text.
    UINT CodePage()
    {
        const State& s = Top();
        const auto it = fonts_.find(s.font);
        // The font table's charset wins. A font number missing from the table falls back to the
        // charset in the state's format.
        const BYTE charset = it != fonts_.end() ? it->second.charset : Format(s).charset;
        // ANSI_CHARSET and DEFAULT_CHARSET name no page of their own, so the document's \ansicpg
        // applies.
        if (charset == 0 || charset == 1)
            return ansiCodePage_;
        const UINT cp = CharsetToCodePage(charset);
        return cp != 0 ? cp : ansiCodePage_;
    }

    // The state's format, with the default font when none was chosen.
    CharFormat Format(const State& s) const
    {
        CharFormat f = s.format;
        // Looked up at the time of use rather than stored, so it also works for a state copied
        // before \deff or the font table was read.
        if (s.font < 0)
            if (const auto it = fonts_.find(defaultFont_); it != fonts_.end())
            {
                f.face = it->second.face;
                f.charset = it->second.charset;
            }
        return f;
    }

    // Appends one character to the document, or drops it when the group is not text. A paragraph
    // mark also records the group's paragraph format as it stands now, so alignment words count if
    // they come before the \par.
    void Emit(char32_t c)
    {
        State& s = Top();
        if (s.dest != Dest::Text)
            return;
        doc_.cells.push_back(Cell{c, Format(s), nullptr});
        if (c == U'\r')
            doc_.paras.push_back(s.para);
    }

    // Joins UTF-16 surrogates into one character. A high surrogate is held until the next unit; if
    // that is not a low one, the held unit is dropped.
    void EmitUnit(char16_t u)
    {
        if (u >= 0xD800 && u < 0xDC00)
        {
            highSurrogate_ = u;
            return;
        }
        if (u >= 0xDC00 && u < 0xE000 && highSurrogate_ != 0)
        {
            // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            Emit(0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) +
                 (static_cast<char32_t>(u) - 0xDC00));
            highSurrogate_ = 0;
            return;
        }
        highSurrogate_ = 0;
        Emit(u);
    }

    // A text byte (literal or \'hh) in the current font's code page.
    void TextByte(std::uint8_t b)
    {
        if (skipChars_ > 0)
        {
            --skipChars_;
            return;
        }
        State& s = Top();
        if (s.dest == Dest::FontTable)
        {
            fontName_.push_back(static_cast<char>(b));
            return;
        }
        if (s.dest == Dest::Picture)
            return;
        if (s.dest != Dest::Text)
            return;
        const UINT cp = CodePage();
        // Symbol fonts have no text code page. Their bytes go to the private range U+F000 to
        // U+F0FF, which WriteChar turns back into \'hh.
        if (cp == CP_SYMBOL)
        {
            Emit(0xF000 + b);
            return;
        }
        // In a double-byte code page a lead byte waits for its partner: in page 932, 0x82 alone
        // emits nothing, and 0x82 0xA0 together give U+3042. Whatever byte comes second completes
        // the pair, even one below 0x80.
        if (!pending_.empty() || (b >= 0x80 && IsDBCSLeadByteEx(cp, b)))
        {
            pending_.push_back(static_cast<char>(b));
            if (pending_.size() < 2)
                return;
        }
        else
            pending_.assign(1, static_cast<char>(b));
        WCHAR wide[4] = {};
        const int n =
            MultiByteToWideChar(cp, 0, pending_.data(), static_cast<int>(pending_.size()), wide, 4);
        pending_.clear();
        // Bytes the code page cannot convert leave a visible replacement character rather than
        // vanishing.
        if (n <= 0)
        {
            Emit(0xFFFD);
            return;
        }
        for (int i = 0; i < n; ++i)
            EmitUnit(static_cast<char16_t>(wide[i]));
    }

    // Gives up on a lead byte whose second byte did not come. Called at braces, at paragraph
    // breaks and at the end of the data, so that it cannot pair with a byte from beyond them.
    void FlushPending()
    {
        if (!pending_.empty())
        {
            pending_.clear();
            Emit(0xFFFD);
        }
    }

    // Handles a byte that is not part of a control word, by destination: picture hex, colour
    // separators, font names or text.
    void Byte(std::uint8_t c)
    {
        State& s = Top();
        if (s.dest == Dest::Picture)
        {
            const int v = HexValue(c);
            if (v < 0)
                return;
            // Two digits make a byte, high half first: '4' is held as 4, then 'd' gives 4 * 16 +
            // 13 = 0x4D. Line breaks may fall between the halves.
            if (nibble_ < 0)
                nibble_ = v;
            else
            {
                if (picture_.data.size() < kMaxPictureBytes)
                    picture_.data.push_back(static_cast<std::uint8_t>(nibble_ * 16 + v));
                nibble_ = -1;
            }
            return;
        }
        if (s.dest == Dest::ColorTable)
        {
            if (c == ';')
            {
                // An entry ended without any \red, \green or \blue means the automatic colour, as
                // with the usual empty first entry. colorSeen_ tells that apart from an explicit
                // black, whose components are also all 0.
                colors_.push_back(colorSeen_ ? std::optional<COLORREF>(RGB(red_, green_, blue_))
                                             : std::nullopt);
                colorSeen_ = false;
                red_ = green_ = blue_ = 0;
            }
            return;
        }
        if (s.dest == Dest::FontTable)
        {
            if (c == ';')
                CommitFont();
            else if (skipChars_ > 0)
                --skipChars_;
            else
                fontName_.push_back(static_cast<char>(c));
            return;
        }
        if (c == '\t')
        {
            Emit(U'\t');
            return;
        }
        TextByte(c);
    }

    // Stores the font collected so far and resets the collector. It may run twice for one entry,
    // at the semicolon and at the closing brace; the second call finds fontNumber_ at -1 and
    // stores nothing. An empty name is not stored, and a repeated number replaces the earlier
    // font.
    void CommitFont()
    {
        if (fontNumber_ >= 0)
        {
            std::string name = fontName_;
            while (!name.empty() && (name.back() == ' ' || name.back() == ';'))
                name.pop_back();
            while (!name.empty() && name.front() == ' ')
                name.erase(name.begin());
            // A LOGFONT face holds LF_FACESIZE characters including the terminator, so 31 are
            // kept.
            if (name.size() >= LF_FACESIZE)
                name.resize(LF_FACESIZE - 1);
            if (!name.empty())
                fonts_[fontNumber_] = FontDef{name, fontCharset_};
        }
        fontNumber_ = -1;
        fontCharset_ = 0;
        fontName_.clear();
    }

    // Selects a font. For a number the table lacks, the face and charset stay as they were and
    // only the number changes.
    void SetFont(int number)
    {
        State& s = Top();
        s.font = number;
        const auto it = fonts_.find(number);
        if (it != fonts_.end())
        {
            s.format.face = it->second.face;
            s.format.charset = it->second.charset;
        }
    }

    // \plain goes back to RTF's 12 point default (240 twips), not CharFormat's own 200, and to the
    // \deff font if one was given.
    void Plain()
    {
        State& s = Top();
        s.format = CharFormat{};
        s.format.twips = 240;
        s.font = -1;
        if (defaultFont_ >= 0)
            SetFont(defaultFont_);
    }

    // Finishes the \pict group. The collected picture is moved out and replaced first, so each
    // exit leaves picture_ empty for the next one.
    void EndPicture()
    {
        nibble_ = -1;
        Picture pic = std::move(picture_);
        picture_ = Picture{};
        if (!pictureKnown_)
            return;
        pictureKnown_ = false;
        std::vector<std::uint32_t> pixels;
        // This must stay ahead of the header reads below, which index fixed offsets up to byte 23
        // and depend on data that decoded.
        if (!DecodePicture(pic, &pixels))
            return;
        // The size comes from the picture's own header, not from \picw and \pich. A DIB stores it
        // little-endian: bytes 40 01 00 00 mean 0x140, 320 pixels.
        if (pic.kind == Picture::Kind::Dib)
        {
            pic.width = static_cast<int>(pic.data[4] | (pic.data[5] << 8) | (pic.data[6] << 16) |
                                         (pic.data[7] << 24));
            const std::int64_t h = static_cast<std::int32_t>(
                pic.data[8] | (pic.data[9] << 8) | (pic.data[10] << 16) |
                (static_cast<std::uint32_t>(pic.data[11]) << 24));
            // A negative DIB height marks top-down rows; the picture's height is its absolute
            // value.
            pic.height = static_cast<int>(h < 0 ? -h : h);
        }
        else
        {
            // The PNG IHDR chunk holds width and height big-endian at offsets 16 and 20.
            pic.width = (pic.data[16] << 24) | (pic.data[17] << 16) | (pic.data[18] << 8) | pic.data[19];
            pic.height = (pic.data[20] << 24) | (pic.data[21] << 16) | (pic.data[22] << 8) | pic.data[23];
        }
        // Without a goal size, a pixel counts as 15 twips, which is 1440 / 96 for 96 dpi.
        if (pic.goalWidth <= 0)
            pic.goalWidth = pic.width * 15;
        if (pic.goalHeight <= 0)
            pic.goalHeight = pic.height * 15;
        // The scale is folded into the goal: 100 pixels give 1500 twips, and \picscalex50 makes
        // that 750. The result is capped at 31680 twips, 22 inches.
        pic.goalWidth = std::min(pic.goalWidth * scaleX_ / 100, 31680);
        pic.goalHeight = std::min(pic.goalHeight * scaleY_ / 100, 31680);
        scaleX_ = scaleY_ = 100;
        // The picture belongs to the group around \pict.
        if (stack_.size() >= 2 && stack_[stack_.size() - 2].dest == Dest::Text)
            doc_.cells.push_back(Cell{kPictureChar, Format(stack_[stack_.size() - 2]),
                                      std::make_shared<const Picture>(std::move(pic))});
    }

    // Parses what follows a backslash: letters, an optional signed number and one delimiting
    // space. In "\fs24 x" the word is fs, the parameter 24, and the text starts at x.
    void ControlWord()
    {
        if (p_ >= end_)
            return;
        const std::uint8_t c = *p_;
        if (!IsAlpha(c))
        {
            ++p_;
            ControlSymbol(c);
            return;
        }
        std::string word;
        while (p_ < end_ && IsAlpha(*p_) && word.size() < 32)
            word.push_back(static_cast<char>(*p_++));
        while (p_ < end_ && IsAlpha(*p_))
            ++p_; // an over-long word: the rest is dropped
        bool hasParam = false;
        bool negative = false;
        long long value = 0;
        // A minus sign belongs to the word only when a digit follows; otherwise it is left in
        // place as text.
        if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && IsDigit(p_[1]))
        {
            negative = true;
            ++p_;
        }
        while (p_ < end_ && IsDigit(*p_))
        {
            hasParam = true;
            // Further digits are consumed but no longer added, so a long number cannot overflow
            // before the clamp to int range.
            if (value < 100000000000LL)
                value = value * 10 + (*p_ - '0');
            ++p_;
        }
        // Just one space is part of the word. A second one is text, and for \bin it would already
        // be data.
        if (p_ < end_ && *p_ == ' ')
            ++p_;
        if (negative)
            value = -value;
        const int param = static_cast<int>(std::clamp<long long>(value, -2147483647LL, 2147483647LL));
        const bool starred = starred_;
        const bool first = groupStart_;
        // Both flags describe the first word of a group, so they are taken and cleared here. \*
        // does not pass through this code, which is why the word after "{\*" still counts as
        // first.
        starred_ = false;
        groupStart_ = false;
        Word(word, hasParam, param, starred, first);
    }

    void ControlSymbol(std::uint8_t c)
    {
        switch (c)
        {
        case '\'':
        {
            // A \' cut off by the end of the data drops the remainder.
            if (end_ - p_ < 2)
            {
                p_ = end_;
                return;
            }
            const int hi = HexValue(p_[0]), lo = HexValue(p_[1]);
            p_ += 2;
            if (hi < 0 || lo < 0)
                return;
            if (Top().dest == Dest::FontTable)
            {
                if (skipChars_ > 0)
                    --skipChars_;
                else
                    fontName_.push_back(static_cast<char>(hi * 16 + lo));
                return;
            }
            TextByte(static_cast<std::uint8_t>(hi * 16 + lo));
            return;
        }
        case '*':
            starred_ = true;
            return;
        // Escaped characters go through Byte like ordinary ones, so they count as fallback
        // characters and may be part of a font name.
        case '\\':
        case '{':
        case '}':
            Byte(c);
            return;
        case '~':
            Emit(0x00A0);
            return;
        case '_':
            Emit(0x2011);
            return;
        // A backslash before a line break means \par. For "\r\n" the main loop ignores the '\n'
        // that is left, so there is one mark, not two.
        case '\r':
        case '\n':
            Emit(U'\r');
            return;
        default:
            return; // \- and the rest
        }
    }

    // Acts on a control word. Words that choose a destination are tested before those that depend
    // on the current one, and the order of the tests matters.
    void Word(const std::string& w, bool hasParam, int param, bool starred, bool first)
    {
        State& s = Top();
        // Destinations first.
        static const char* const kSkipped[] = {
            "stylesheet", "info",       "header",     "footer",       "headerl",   "headerr",
            "headerf",    "footerl",    "footerr",    "footerf",      "pntext",    "listtable",
            "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
            "colorschememapping", "latentstyles", "datastore", "footnote", "annotation",
            "listtext",   "nonshppict", "fldinst",    "objdata",      "objclass",  "filetbl",
            "revtbl",     "pgdsctbl",   "template",   "mmathPr",      "xe",        "tc",
            "bkmkstart",  "bkmkend",    "atnid",      "atnauthor",    "company",   "operator"};
        // Must precede the starred test, because it is normally written {\*\pn ...} and would be
        // skipped as an unknown destination. The same holds for \shppict below.
        if (w == "pn" && first)
        {
            s.dest = s.dest == Dest::Text ? Dest::Bullet : Dest::Skip;
            return;
        }
        if (w == "shppict" || w == "fldrslt")
            return; // their content is ours
        // An object's \result holds its displayable form, so it becomes text again. If the parent
        // is not an object, the group keeps what it inherited, so a result inside a skipped group
        // stays skipped.
        if (w == "result" && first)
        {
            if (stack_.size() >= 2 && stack_[stack_.size() - 2].dest == Dest::Object)
                s.dest = Dest::Text;
            return;
        }
        // \* marks a destination that a reader may ignore if it does not know it.
        if (starred && first)
        {
            s.dest = Dest::Skip;
            return;
        }
        for (const char* skip : kSkipped)
            if (w == skip)
            {
                s.dest = Dest::Skip;
                return;
            }
        // Even skipped groups must honour \bin, since its raw bytes may contain braces that would
        // upset the group count.
        if (s.dest == Dest::Skip)
        {
            if (w == "bin" && hasParam)
                SkipBinary(param, false);
            return;
        }
        if (w == "fonttbl")
        {
            s.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl")
        {
            s.dest = Dest::ColorTable;
            return;
        }
        // A picture is read only directly within text. One elsewhere, such as in an object outside
        // its \result, is skipped.
        if (w == "pict")
        {
            s.dest = s.dest == Dest::Text ? Dest::Picture : Dest::Skip;
            picture_ = Picture{};
            pictureKnown_ = false;
            nibble_ = -1;
            return;
        }
        if (w == "object")
        {
            s.dest = Dest::Object;
            return;
        }
        if (w == "bin")
        {
            SkipBinary(hasParam ? param : 0, s.dest == Dest::Picture);
            return;
        }
        switch (s.dest)
        {
        case Dest::FontTable:
            FontWord(w, hasParam, param);
            return;
        case Dest::ColorTable:
            if (w == "red")
                red_ = static_cast<BYTE>(std::clamp(param, 0, 255));
            else if (w == "green")
                green_ = static_cast<BYTE>(std::clamp(param, 0, 255));
            else if (w == "blue")
                blue_ = static_cast<BYTE>(std::clamp(param, 0, 255));
            else
                return;
            // Reached only after a colour component, so other words do not turn an automatic entry
            // into black.
            colorSeen_ = true;
            return;
        case Dest::Picture:
            PictureWord(w, hasParam, param);
            return;
        case Dest::Bullet:
            // Set on the enclosing group, since the \pn group's own state is gone by the time that
            // paragraph's \par is emitted.
            if (w == "pnlvlblt" && stack_.size() >= 2)
                stack_[stack_.size() - 2].para.numbering = PFN_BULLET;
            return;
        default:
            break;
        }
        TextWord(w, hasParam, param);
    }

    // Collects a font table entry. \f starts it, \fcharset and the name fill it, and a semicolon,
    // the next \f or the group's end stores it.
    void FontWord(const std::string& w, bool hasParam, int param)
    {
        if (w == "f" && hasParam)
        {
            if (fontNumber_ >= 0 && !fontName_.empty())
                CommitFont();
            fontNumber_ = param;
            fontName_.clear();
        }
        else if (w == "fcharset" && hasParam)
            fontCharset_ = static_cast<BYTE>(std::clamp(param, 0, 255));
        else if (w == "u" && hasParam)
        {
            // A face name in Unicode: kept only when it is plain ASCII.
            const int unit = param < 0 ? param + 65536 : param;
            if (unit > 0 && unit < 0x80)
                fontName_.push_back(static_cast<char>(unit));
            skipChars_ = Top().uc;
        }
    }

    // Only PNG and DIB data is kept for decoding. The other formats clear pictureKnown_, which
    // makes EndPicture discard the picture.
    void PictureWord(const std::string& w, bool hasParam, int param)
    {
        if (w == "pngblip")
        {
            picture_.kind = Picture::Kind::Png;
            pictureKnown_ = true;
        }
        else if (w == "dibitmap")
        {
            picture_.kind = Picture::Kind::Dib;
            pictureKnown_ = true;
        }
        else if (w == "emfblip" || w == "wmetafile" || w == "wbitmap" || w == "jpegblip" ||
                 w == "macpict" || w == "pmmetafile")
            pictureKnown_ = false;
        else if (w == "picwgoal" && hasParam)
            picture_.goalWidth = std::clamp(param, 0, 31680);
        else if (w == "pichgoal" && hasParam)
            picture_.goalHeight = std::clamp(param, 0, 31680);
        else if (w == "picscalex" && hasParam)
            scaleX_ = std::clamp(param, 1, 1000);
        else if (w == "picscaley" && hasParam)
            scaleY_ = std::clamp(param, 1, 1000);
    }

    // Steps over raw \bin bytes so that none of them is parsed as RTF. A count beyond the data is
    // cut to what remains, and data over the picture cap is stepped over without being kept.
    void SkipBinary(int count, bool keep)
    {
        if (count <= 0)
            return;
        const size_t n = std::min(static_cast<size_t>(count), static_cast<size_t>(end_ - p_));
        if (keep && picture_.data.size() + n <= kMaxPictureBytes)
            picture_.data.insert(picture_.data.end(), p_, p_ + n);
        p_ += n;
    }

    // Applies a formatting or character word to the current group. \fs counts half points, so
    // \fs24 becomes 240 twips. Words it does not know are ignored.
    void TextWord(const std::string& w, bool hasParam, int param)
    {
        State& s = Top();
        // A toggle without a number switches on: \b and \b1 set bold, \b0 clears it.
        const bool on = !hasParam || param != 0;
        auto effect = [&](DWORD bit)
        {
            if (on)
                s.format.effects |= bit;
            else
                s.format.effects &= ~bit;
        };
        // Lines, sections and pages have no form of their own in Doc, so all of these become
        // paragraph marks.
        if (w == "par" || w == "line" || w == "sect" || w == "page")
        {
            FlushPending();
            Emit(U'\r');
        }
        else if (w == "tab")
            Emit(U'\t');
        else if (w == "u" && hasParam)
        {
            // RTF writes the unit as a signed 16-bit number, so -10179 stands for 65536 - 10179 =
            // 0xD83D.
            EmitUnit(static_cast<char16_t>(param < 0 ? param + 65536 : param));
            skipChars_ = s.uc;
        }
        else if (w == "uc" && hasParam)
            s.uc = std::clamp(param, 0, 16);
        else if (w == "ansicpg" && hasParam)
        {
            if (IsValidCodePage(static_cast<UINT>(param)) && param > 0)
                ansiCodePage_ = static_cast<UINT>(param);
        }
        else if (w == "deff" && hasParam)
            defaultFont_ = param;
        else if (w == "f" && hasParam)
            SetFont(param);
        else if (w == "fs" && hasParam)
            s.format.twips = std::clamp<LONG>(static_cast<LONG>(std::clamp(param, 0, 100000)) * 10,
                                              kMinTwips, kMaxTwips);
        else if (w == "b")
            effect(CFE_BOLD);
        else if (w == "i")
            effect(CFE_ITALIC);
        else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" ||
                 w == "ulth" || w == "ulwave")
            effect(CFE_UNDERLINE);
        else if (w == "ulnone")
            s.format.effects &= ~CFE_UNDERLINE;
        else if (w == "strike")
            effect(CFE_STRIKEOUT);
        else if (w == "protect")
            effect(CFE_PROTECTED);
        else if (w == "cf" && hasParam)
        {
            const size_t index = static_cast<size_t>(std::max(param, 0));
            // An index past the table or an entry without components gives the automatic colour,
            // and a negative index counts as 0.
            if (index < colors_.size() && colors_[index])
            {
                s.format.effects &= ~CFE_AUTOCOLOR;
                s.format.color = *colors_[index];
            }
            else
            {
                s.format.effects |= CFE_AUTOCOLOR;
                s.format.color = 0;
            }
        }
        else if (w == "plain")
            Plain();
        else if (w == "pard")
            s.para = ParaFormat{};
        else if (w == "ql" || w == "qj" || w == "qd")
            s.para.alignment = PFA_LEFT;
        else if (w == "qc")
            s.para.alignment = PFA_CENTER;
        else if (w == "qr")
            s.para.alignment = PFA_RIGHT;
        else if (w == "pnlvlblt")
            s.para.numbering = PFN_BULLET;
        else if (w == "emdash")
            Emit(0x2014);
        else if (w == "endash")
            Emit(0x2013);
        else if (w == "bullet")
            Emit(0x2022);
        else if (w == "lquote")
            Emit(0x2018);
        else if (w == "rquote")
            Emit(0x2019);
        else if (w == "ldblquote")
            Emit(0x201C);
        else if (w == "rdblquote")
            Emit(0x201D);
        else if (w == "emspace" || w == "enspace" || w == "qmspace")
            Emit(U' ');
    }

    // The read position; it never passes end_.
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    // The open groups, innermost last. Run puts the base state at index 0 and Close never removes
    // it.
    std::vector<State> stack_;
    size_t overflow_ = 0;
    ParaFormat finalPara_;
    bool finalParaSet_ = false;
    CharFormat finalFormat_;
    bool finalFormatSet_ = false;
    bool starred_ = false;
    bool groupStart_ = false;
    int skipChars_ = 0;
    char16_t highSurrogate_ = 0;
    // Empty, or one lead byte waiting for its second byte.
    std::string pending_;
    UINT ansiCodePage_ = 1252;
    int defaultFont_ = -1;
    std::map<int, FontDef> fonts_;
    int fontNumber_ = -1;
    BYTE fontCharset_ = 0;
    std::string fontName_;
    // Indexed by \cf; an empty entry means the automatic colour.
    std::vector<std::optional<COLORREF>> colors_;
    bool colorSeen_ = false;
    BYTE red_ = 0, green_ = 0, blue_ = 0;
    Picture picture_;
    bool pictureKnown_ = false;
    int nibble_ = -1;
    int scaleX_ = 100, scaleY_ = 100;
    // Starts without a paragraph, unlike a default Doc, because Run adds the last one itself.
    Doc doc_{std::vector<Cell>{}, std::vector<ParaFormat>{}, std::nullopt};
};

// ---- writer ----

void Hex(std::string& out, const std::vector<std::uint8_t>& data)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i)
    {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
        if (i % 64 == 63)
            out += "\r\n";
    }
}

// Writes a face name byte by byte. Control and high bytes become \'hh, which the reader adds back
// to the name unchanged.
void Escaped(std::string& out, const std::string& text)
{
    for (char c : text)
    {
        const auto b = static_cast<std::uint8_t>(c);
        if (c == '\\' || c == '{' || c == '}')
        {
            out.push_back('\\');
            out.push_back(c);
        }
        else if (b < 0x20 || b >= 0x80)
        {
            static const char kDigits[] = "0123456789abcdef";
            out += "\\'";
            out.push_back(kDigits[b >> 4]);
            out.push_back(kDigits[b & 15]);
        }
        else
            out.push_back(c);
    }
}

// The byte for a character in a single-byte code page, if it has one.
std::optional<std::uint8_t> SingleByte(UINT cp, char32_t c)
{
    if (c >= 0x10000)
        return std::nullopt;
    const WCHAR w = static_cast<WCHAR>(c);
    char out[4] = {};
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(cp, 0, &w, 1, out, 4, nullptr, &usedDefault);
    if (n != 1 || usedDefault)
        return std::nullopt;
    return static_cast<std::uint8_t>(out[0]);
}

void WriteChar(std::string& out, char32_t c, const CharFormat& format)
{
    if (c == U'\\' || c == U'{' || c == U'}')
    {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
        return;
    }
    if (c == U'\t')
    {
        out += "\\tab ";
        return;
    }
    if (c >= 0x20 && c < 0x80)
    {
        out.push_back(static_cast<char>(c));
        return;
    }
    static const char kDigits[] = "0123456789abcdef";
    // The reverse of TextByte's symbol mapping: U+F0B7 becomes \'b7.
    if (format.charset == 2 && c >= 0xF000 && c <= 0xF0FF)
    {
        out += "\\'";
        out.push_back(kDigits[(c >> 4) & 15]);
        out.push_back(kDigits[c & 15]);
        return;
    }
    const UINT cp = format.charset == 0 ? 1252 : CharsetToCodePage(format.charset);
    if (cp != 0 && cp != CP_SYMBOL && !IsDBCSLeadByteEx(cp, 0x81))
        if (const auto b = SingleByte(cp, c); b && *b >= 0x80)
        {
            out += "\\'";
            out.push_back(kDigits[*b >> 4]);
            out.push_back(kDigits[*b & 15]);
            return;
        }
    for (char16_t u : ToUtf16(std::u32string(1, c)))
        out += "\\u" + std::to_string(static_cast<short>(u)) + "?";
}

// The goal size already includes any scaling done while reading, so no \picscalex or \picscaley is
// written; adding them would scale twice.
void WritePicture(std::string& out, const Picture& pic)
{
    out += "{\\pict";
    out += pic.kind == Picture::Kind::Png ? "\\pngblip" : "\\dibitmap0";
    out += "\\picw" + std::to_string(pic.width) + "\\pich" + std::to_string(pic.height);
    out += "\\picwgoal" + std::to_string(pic.goalWidth) + "\\pichgoal" +
           std::to_string(pic.goalHeight) + "\r\n";
    Hex(out, pic.data);
    out += "}";
}

} // namespace

// Doc needs at least one paragraph even for empty input: WriteRtf indexes paras.size() - 1.
Doc ReadRtf(const std::uint8_t* data, size_t length)
{
    Doc doc = Reader(data, length).Run();
    if (doc.paras.empty())
        doc.paras.push_back(ParaFormat{});
    return doc;
}

std::string WriteRtf(const Doc& doc)
{
    // Fonts by face and charset, colours in order of first use.
    std::vector<std::pair<std::string, BYTE>> fonts;
    std::vector<COLORREF> colors;
    // Finds the font's place in the table, adding it if new. Once the header is written, calls
    // must only find existing entries.
    auto fontIndex = [&](const CharFormat& f)
    {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i].first == f.face && fonts[i].second == f.charset)
                return i;
        fonts.emplace_back(f.face, f.charset);
        return fonts.size() - 1;
    };
    // Index 0 is the automatic colour, so real colours start at 1 and colors[0] is written as
    // \cf1.
    auto colorIndex = [&](const CharFormat& f) -> size_t
    {
        if (f.effects & CFE_AUTOCOLOR)
            return 0;
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i] == f.color)
                return i + 1;
        colors.push_back(f.color);
        return colors.size();
    };
    // Registered first so that the first character's font gets index 0, the one \deff0 names. An
    // empty document uses the default format.
    const CharFormat base = doc.cells.empty() ? CharFormat{} : doc.cells.front().format;
    fontIndex(base);
    // Collects each font and colour in advance, since both tables come before the text that refers
    // to them.
    for (const Cell& c : doc.cells)
    {
        fontIndex(c.format);
        colorIndex(c.format);
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i)
    {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(fonts[i].second) + " ";
        // A semicolon would end the name early.
        std::string face = fonts[i].first;
        face.erase(std::remove(face.begin(), face.end(), ';'), face.end());
        Escaped(out, face);
        out += ";}";
    }
    out += "}\r\n";
    if (!colors.empty())
    {
        // The empty first entry holds index 0, the automatic colour. A COLORREF keeps red in its
        // lowest byte, so 0x0000FF is written as \red255\green0\blue0.
        out += "{\\colortbl ;";
        for (COLORREF c : colors)
            out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
                   "\\blue" + std::to_string((c >> 16) & 0xFF) + ";";
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1";

    CharFormat current;
    bool started = false;
    size_t para = 0;
    bool paraOpen = false;
    // Runs one step past the last character so that the last paragraph gets its \pard even when it
    // is empty.
    for (size_t i = 0; i <= doc.cells.size(); ++i)
    {
        if (!paraOpen)
        {
            const ParaFormat& pf = doc.paras[std::min(para, doc.paras.size() - 1)];
            out += "\\pard";
            // \pntext is a literal bullet for readers that do not know \pn. ReadRtf skips it and
            // takes the numbering from \pnlvlblt, so the bullet does not become text.
            if (pf.numbering == PFN_BULLET)
                out += "{\\pntext\\f" + std::to_string(fontIndex(base)) +
                       "\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'b7}}\\fi-200\\li200";
            if (pf.alignment == PFA_CENTER)
                out += "\\qc";
            else if (pf.alignment == PFA_RIGHT)
                out += "\\qr";
            // Ends the control word, so that a following letter is not read as part of it.
            out += " ";
            paraOpen = true;
        }
        if (i == doc.cells.size())
            break;
        const Cell& cell = doc.cells[i];
        const CharFormat& f = cell.format;
        // The first character writes its font, size and colour in full, and later ones write the
        // differences. \pard leaves character formats alone, so current carries over from one
        // paragraph to the next.
        if (!started || !(f == current))
        {
            std::string words;
            if (!started || f.face != current.face || f.charset != current.charset)
                words += "\\f" + std::to_string(fontIndex(f));
            // Rounds twips to half points: 240 gives \fs24, and 245 gives \fs25, which reads back
            // as 250.
            if (!started || f.twips != current.twips)
                words += "\\fs" + std::to_string((f.twips + 5) / 10);
            // For the first character only set effects are written, since the reader starts with
            // none. After that, a change writes the on or off word.
            auto flag = [&](DWORD bit, const char* on, const char* off)
            {
                if (!started ? (f.effects & bit) != 0 : (f.effects & bit) != (current.effects & bit))
                    words += (f.effects & bit) ? on : off;
            };
            flag(CFE_BOLD, "\\b", "\\b0");
            flag(CFE_ITALIC, "\\i", "\\i0");
            flag(CFE_UNDERLINE, "\\ul", "\\ulnone");
            flag(CFE_STRIKEOUT, "\\strike", "\\strike0");
            flag(CFE_PROTECTED, "\\protect", "\\protect0");
            if (!started || colorIndex(f) != colorIndex(current))
                words += "\\cf" + std::to_string(colorIndex(f));
            out += words + " ";
            current = f;
            started = true;
        }
        if (cell.ch == U'\r')
        {
            out += "\\par\r\n";
            // Moves on to the next paragraph's format, and the next pass opens it with a fresh
            // \pard.
            ++para;
            paraOpen = false;
        }
        else if (cell.ch == kPictureChar && cell.picture)
            WritePicture(out, *cell.picture);
        else
            WriteChar(out, cell.ch, f);
    }
    // Ends the last paragraph, which has no mark in Doc. ReadRtf merges this \par into the end, so
    // writing and reading back adds no paragraph.
    out += "\\par\r\n}\r\n";
    return out;
}

} // namespace win::detail::rich
