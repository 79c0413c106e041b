/*
 * Keeps an object that shows either its own string or a single glyph, and carries it through
 * files, copies, edits and snapping to guide lines. The flag kOwnsText decides between string and
 * glyph, and kWinFont decides whether the font slot names a window font or a shared text style. A
 * font edit takes the present choice, alters a copy and applies the pair, which moves the object
 * to a fitting slot. Strings live in a document's pool, so copying and freeing need the right
 * document. Measuring and painting are handed to the layout hooks.
 */
#include "model/LayoutHooks.h"
#include "model/TextBearingObject.h"

#include "model/BcdNumbers.h"
#include "model/FontRecords.h"
#include "model/ModeFlags.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/SavedDrawMode.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileStyles.h"
#include "model/ScorePage.h"
#include "model/SelectionGrip.h"
#include "model/TextMacros.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "render/MusicFontTable.h"
#include "signs/GuideLineObject.h"
#include "text/ChordSymbolObject.h"
#include "text/FontDialogs.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <typeinfo>

namespace
{

constexpr char kMusicFaceName[] = "Tremola";
constexpr std::uint8_t kSymbolCharset = 2;
constexpr int kBoldWeight = 800;
constexpr int kNormalWeight = 400;
// A stored height that is kept as it is on reading.
constexpr std::int16_t kKeptStoredHeight = -512;

// One buffer serves DisplayText for whichever object asks, so a returned string lasts until the
// next call.
char gDisplayText[TextBearingObject::kDisplayTextSize];
constexpr int kLyricLineShift = 8;

// The copy lives in the document's pool and belongs to the caller. Null comes back for a null
// text, a document without a pool or a failed allocation; an empty text still gets a copy of one
// byte.
char* CopyText(ScoreDocument* document, const char* text)
{
    if (!text || !document || !document->pool)
        return nullptr;
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(document->pool->Alloc(static_cast<std::ptrdiff_t>(length + 1)));
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

// Does nothing while gDiscardingObjects is set. The document must be the one whose pool gave the
// text.
void FreeText(ScoreDocument* document, char* text)
{
    if (text && !gDiscardingObjects && document && document->pool)
        document->pool->Free(text);
}

bool CopyBit(std::uint16_t from, int bit)
{
    return (from >> bit) & 1;
}

std::uint16_t Bit(bool set, int bit)
{
    return set ? static_cast<std::uint16_t>(1u << bit) : 0;
}

struct GlyphPair
{
    int first;
    int second;
};

// The first member is the form above and the second the form below, as AccentFlipPair hands them
// out. No glyph stands in two pairs, so two flips restore it: 143 becomes 138 and 138 becomes 143.
// Equal members, as with 139, list a glyph that flips to itself.
constexpr GlyphPair kFlipGlyphPairs[] = {
    {143, 138}, {139, 139}, {140, 140}, {141, 142}, {145, 144}, {147, 146}, {148, 148}, {150, 149},
    {152, 151}, {154, 153}, {155, 155}, {13, 13},   {14, 14},   {15, 15},   {216, 217},
};

constexpr int kTremoloStrokeFirst = 213;
constexpr int kTremoloStrokeLast = 215;
constexpr int kTextSizeStep = 13;
constexpr int kBoldWeightSet = 700;
// Undo steps of the Text menu name the plain text-bearing type.
constexpr std::uint8_t kTextStepType = ObjectType::PlainTextBearing;
constexpr std::uint8_t kStepCodeMove = 7;

// The extent of a text in a font on the view's attribute DC (its measuring
// DC without one), double-byte character sets through UTF-16.
bool MeasureInFont(ScoreView* view, const char* text, const win::LOGFONTA& font, win::SIZE* size)
{
    return LayoutCalls().MeasureTextInFont(view, text, font, size);
}

// Field by field: the record's padding byte is not part of the choice.
bool SameChoice(const ::FontChoice& a, const ::FontChoice& b)
{
    // The face name is compared as a whole buffer, so bytes after its terminator count too.
    // Building the second choice as a copy of the first, as ChangeFontSize does, keeps unchanged
    // choices equal.
    return std::memcmp(&a.logfont, &b.logfont, sizeof a.logfont) == 0 &&
           std::memcmp(a.quickFontName, b.quickFontName, sizeof a.quickFontName) == 0 &&
           a.table == b.table && a.slot == b.slot && a.styleFlags == b.styleFlags;
}

// The character a glyph is drawn with: another music font's character
// when the document has that font draw the glyph.
int SubstitutedGlyphChar(ScoreView* view, int glyph, std::uint16_t flags)
{
    if (!(flags & TextBearingObject::kMusicFontSubstitution) || !view)
        return glyph;
    const DocumentMusicFont* fonts = MusicFontOfDocument(Views().Document(view));
    // The glyph is used as an index here, so the caller keeps it in range; DisplayText passes the
    // low byte, 0 to 255. Without a music font the own record is assumed, and the glyph stays as
    // it is.
    const int row = fonts ? fonts->glyphs[glyph].recordIndex : kOwnMusicFontRecord;
    if (row == kOwnMusicFontRecord || row >= kMusicFontRecords)
        return glyph;
    const CharMapEntry* map = gMusicFontTable[row].baseMap;
    const int character = map ? map[glyph].character : 0;
    // A missing map or an entry of 0 falls back to the glyph number, so that substitution does not
    // produce an empty string.
    return character ? character : glyph;
}

} // namespace

// Read adds one for each lyric it reads to the end, under the line number held in the lyric's
// flags.
std::uint32_t gLyricLineUsed[kLyricLines] = {};

// The sign is dropped: 40 and -40 are both stored as (200 + 3) / 4 = 50, and -41 as 52, which
// reads back as -41. The 64-bit product keeps a large height from overflowing. The cap of 32767
// means that sizes beyond 26213 read back as 26213.
std::int16_t StoredFontHeight(std::int32_t logFontHeight)
{
    // x 1.25 rounded up, as a text style's size: the least value that
    // reads back as the height, so that no save loses a unit of it.
    const std::int64_t stored = (std::llabs(static_cast<std::int64_t>(logFontHeight)) * 5 + 3) / 4;
    return static_cast<std::int16_t>(stored > INT16_MAX ? INT16_MAX : stored);
}

// Gives a negative height, which in a LOGFONT asks for a character height and not a cell height.
// The product is formed in int, so a 16-bit value cannot overflow it. The kept value -512 would
// otherwise turn into -409.
std::int32_t LogFontHeightOfStored(std::int16_t stored)
{
    if (stored == kKeptStoredHeight)
        return stored;
    // x 0.8 in integers, so that 50 gives exactly 40.
    return -std::abs(stored * 4 / 5);
}

// Packs the memory flags into the file's layout. Stored bits 3 to 5 are bold, italic and underline
// from the font, so memory bits 3 and 4 move to 6 and 7, bit 5 to 10 and bit 10 to 11; 0x0020 is
// stored as 0x0400. Memory bits 6, 7 and 11 are not written. A change here must be mirrored in
// TextFlagsOfStored.
std::uint16_t StoredTextFlags(std::uint16_t flags, const win::LOGFONTA& font)
{
    std::uint16_t s = flags & 0x0007;
    s |= Bit(font.lfWeight > TextBearingObject::kBoldWeightAbove, 3);
    s |= Bit(font.lfItalic != 0, 4);
    s |= Bit(font.lfUnderline != 0, 5);
    s |= Bit(CopyBit(flags, 3), 6) | Bit(CopyBit(flags, 4), 7);
    s |= flags & 0x0300;
    s |= Bit(CopyBit(flags, 5), 10) | Bit(CopyBit(flags, 10), 11);
    s |= flags & 0xF000;
    return s;
}

// Undoes StoredTextFlags, but leaves stored bits 3 to 5 for Read to put into the font. The working
// bits come from memoryFlags and not from the file. Stored bit 11 counts from version 33 on.
std::uint16_t TextFlagsOfStored(std::uint16_t stored, std::uint16_t memoryFlags, int version)
{
    std::uint16_t f = stored & 0x0007;
    f |= Bit(CopyBit(stored, 6), 3) | Bit(CopyBit(stored, 7), 4);
    f |= stored & 0x0300;
    f |= Bit(CopyBit(stored, 10), 5);
    if (version >= 33)
        f |= Bit(CopyBit(stored, 11), 10);
    f |= stored & 0xF000;
    f |= memoryFlags & TextBearingObject::kWorkingBits;
    return f;
}

// Drops bit 5 and the old bits 12 to 15, then adds bits 10 to 13 again two places higher. Bits 10
// and 11 also stay where they were, so 0x0400 becomes 0x1400. What is shifted past bit 15 is cut
// off by the cast.
std::uint16_t RearrangeOldTextFlags(std::uint16_t flags)
{
    return static_cast<std::uint16_t>((flags & 0x0FFF & ~0x0020) | ((flags & 0xFC00) << 2));
}

TextBearingObject::TextBearingObject(std::uint32_t type)
    : ScoreObject(type), language(User().InputLanguage())
{
}

TextBearingObject* TextBearingObject::ConstructPlainTextBearing(void* memory)
{
    return memory ? new (memory) TextBearingObject(ObjectType::PlainTextBearing) : nullptr;
}

// With a null or empty text, or when the copy fails, the object still comes back, but without
// gaining kOwnsText. The result is built as a TextBearingObject whatever the type says, so the
// type must not need a larger class.
TextBearingObject* TextBearingObject::ConstructWithText(ScoreDocument* document, const char* text,
                                                        std::uint32_t type)
{
    auto* object = document ? document->NewObject<TextBearingObject>(type) : nullptr;
    if (object && text && *text)
    {
        object->text = CopyText(document, text);
        if (object->text)
            object->flags |= kOwnsText;
    }
    return object;
}

// Leaves text null even where the flags say that the object owns one; CopyFrom then supplies a
// string or clears the flag. The pointer held before is overwritten without being freed, so the
// target should hold no string yet, as in Clone.
int TextBearingObject::Assign(ScoreObject* other)
{
    // Every text-bearing class has this layout; anything else is refused.
    auto* source = dynamic_cast<TextBearingObject*>(other);
    if (!source || source == this)
        return 0;
    anchor = source->anchor;
    flags =
        static_cast<std::uint16_t>((flags & ~kAssignedFlags) | (source->flags & kAssignedFlags));
    fontSlot = source->fontSlot;
    charset = source->charset;
    imageWidth = source->imageWidth;
    imageHeight = source->imageHeight;
    glyph = source->glyph;
    ascent = source->ascent;
    language = source->language;
    // The text is not shared.
    text = nullptr;
    return 1;
}

// The base class decides first: with keepParts, or when it does not release the object, the string
// stays and the result is 0. Otherwise pointer and flag are cleared together, so that a second
// call does not free the string again.
int TextBearingObject::Detach(ScoreView* view, int keepParts)
{
    const int freeable = ScoreObject::Detach(view, keepParts);
    if (keepParts || !freeable)
        return 0;
    if (flags & kOwnsText)
        FreeText(view ? Views().Document(view) : nullptr, text);
    text = nullptr;
    flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
    return 1;
}

// Returns the size with the terminator, so an empty string gives 1, or -1 when no copy was made.
// newText must not point into the present string, which is freed first. After -1 kOwnsText is as
// it was, and an object that had a string shows as empty.
int TextBearingObject::SetText(ScoreDocument* document, const char* newText)
{
    FreeText(document, text);
    text = nullptr;
    text = CopyText(document, newText);
    if (!text)
        return -1;
    flags |= kOwnsText;
    return static_cast<int>(std::strlen(text) + 1);
}

// Clearing the flag makes the object show its glyph from then on.
void TextBearingObject::ReleaseText(ScoreDocument* document)
{
    if (flags & kOwnsText)
        FreeText(document, text);
    text = nullptr;
    flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
}

// A slot number means nothing without kWinFont, which picks the table; the two must change
// together, or the object names an unrelated font. Callers test the result for null.
const win::LOGFONTA* TextBearingObject::FontChoice(ScoreDocument* document) const
{
    return DocumentFontLogFont(document, (flags & kWinFont) ? kWinFontTable : kQuickFontTable,
                               fontSlot);
}

// A charset of 0 defers to the font. A result of 0 therefore covers both a font with charset 0 and
// no font at all.
int TextBearingObject::Charset(ScoreDocument* document) const
{
    if (charset)
        return charset;
    const win::LOGFONTA* font = FontChoice(document);
    return font ? font->lfCharSet : 0;
}

// Writes a fixed part of 24 bytes and, for an owned string, a 16-bit length and the characters
// without a terminator, so a text of three letters adds 5 bytes. Returns the byte count, or 0 on
// failure. The field order must match Read.
int TextBearingObject::Write(ScoreStream* out)
{
    const win::LOGFONTA* font = FontChoice(gRecordDocument);
    if (!font)
        return 0;
    const bool winFont = (flags & kWinFont) != 0;
    std::uint8_t slotByte = fontSlot;
    std::uint8_t charsetByte = charset;
    if (winFont)
    {
        // A window font's slot is a place in the document's table in memory, so the file gets the
        // index of the face name. Read builds the font again from that name, the height and the
        // style bits.
        const int face = DocumentFaceUsageIndex(gRecordDocument, font->lfFaceName);
        if (face >= 0)
            slotByte = static_cast<std::uint8_t>(face);
        charsetByte = font->lfCharSet;
    }
    else
        MarkStyleSlotUsed(fontSlot); // the file keeps the styles its texts use
    if (!WriteU16(out, anchor.word0) || !WriteU16(out, anchor.tick) ||
        !WriteU16(out, static_cast<std::uint16_t>(anchor.dx)) ||
        !WriteU16(out, static_cast<std::uint16_t>(anchor.dy)) ||
        !WriteU16(out, StoredTextFlags(flags, *font)) ||
        !WriteU16(out, static_cast<std::uint16_t>(StoredFontHeight(font->lfHeight))) ||
        !WriteU8(out, slotByte) || !WriteU8(out, charsetByte) ||
        !WriteU16(out, static_cast<std::uint16_t>(imageWidth)) ||
        !WriteU16(out, static_cast<std::uint16_t>(imageHeight)) || !WriteU16(out, 0) ||
        !WriteU16(out, language) || !WriteU16(out, glyph))
        return 0;
    if (!(flags & kOwnsText))
        return kRecordBytes;
    // The count stops at 65535 to fit the 16-bit length. An owned but null text is written with
    // length 0, which Read turns into a glyph object.
    const std::size_t length = text ? ::strnlen(text, 0xFFFF) : 0;
    if (!WriteU16(out, static_cast<std::uint16_t>(length)) ||
        (length && out->WriteBytes(text, length) != length))
        return 0;
    return kRecordBytes + 2 + static_cast<int>(length);
}

// While this points to a list, Read queues the texts that use a style, and FollowMusicFaceOfStyles
// finishes them later. The list holds plain pointers, so a queued object must stay alive until
// then.
std::vector<TextBearingObject*>* gTextsAwaitingStyles = nullptr;

// Prepares a text in the music face for symbol characters. A text line does not get the
// substitution flag, and a key signature keeps its charset. Nothing is cleared here, so a later
// change to another face does not undo the settings.
void TextBearingObject::FollowMusicFace(ScoreDocument* document)
{
    const win::LOGFONTA* font = FontChoice(document);
    if (font && std::strncmp(font->lfFaceName, kMusicFaceName, win::LF_FACESIZE) == 0)
    {
        if (typeId != ObjectType::TextLine)
            flags |= kMusicFontSubstitution;
        if (typeId != ObjectType::KeySignature)
            charset = kSymbolCharset;
    }
}

void FollowMusicFaceOfStyles(ScoreDocument* document, std::vector<TextBearingObject*>* texts)
{
    if (!texts)
        return;
    for (TextBearingObject* text : *texts)
        text->FollowMusicFace(document);
    // Emptied so that a second run does not visit the same objects, which may be gone by then.
    texts->clear();
}

// Takes the fields in the order of Write, then settles the font, then the string. Success is 1,
// not a byte count. After a 0 the object may be partly filled.
int TextBearingObject::Read(ScoreView* view, ScoreStream* in)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    const int version = gReadingFileVersion;
    std::uint16_t w[4];
    std::uint16_t stored = 0, height = 0, width = 0, tall = 0, zero = 0, lang = 0, glyphWord = 0;
    std::uint8_t slotByte = 0, charsetByte = 0;
    // The chain stops at the first failed read, and the object has not been touched up to that
    // point.
    if (!document || !ReadU16(in, &w[0]) || !ReadU16(in, &w[1]) || !ReadU16(in, &w[2]) ||
        !ReadU16(in, &w[3]) || !ReadU16(in, &stored) || !ReadU16(in, &height) ||
        !ReadU8(in, &slotByte) || !ReadU8(in, &charsetByte) || !ReadU16(in, &width) ||
        !ReadU16(in, &tall) || !ReadU16(in, &zero) || !ReadU16(in, &lang) ||
        !ReadU16(in, &glyphWord))
        return 0;
    // Both a text style and a face-usage pair are one of 64.
    if (slotByte >= kDocumentFontSlots)
        return 0;
    anchor = AnchoredPosition{w[0], w[1], static_cast<std::int16_t>(w[2]),
                              static_cast<std::int16_t>(w[3])};
    flags = TextFlagsOfStored(stored, flags, version);
    fontSlot = slotByte;
    imageWidth = static_cast<std::int16_t>(width);
    imageHeight = static_cast<std::int16_t>(tall);
    // The language word counts from version 30 on. Before that, and for a stored 0, the present
    // input language is taken.
    language = version < 30 ? 0 : lang;
    if (!language)
        language = User().InputLanguage();
    glyph = glyphWord;
    charset = charsetByte;
    if (flags & kWinFont)
    {
        // Clearing the object's own charset makes Charset fall through to the font, which still
        // receives the stored byte below.
        if (version < 27)
            charset = 0;
        win::LOGFONTA font{};
        font.lfHeight = LogFontHeightOfStored(static_cast<std::int16_t>(height));
        font.lfCharSet = charsetByte;
        font.lfItalic = (stored >> 4) & 1;
        font.lfUnderline = (stored >> 5) & 1;
        // The file holds a single bold bit, so the exact weight is lost: a bold font comes back as
        // 800, another as 400.
        font.lfWeight = (stored & 0x0008) ? kBoldWeight : kNormalWeight;
        // The font starts zeroed and the copy stops one short of the buffer, so the name stays
        // terminated. An index without a face leaves it empty.
        if (const char* face = DocumentFaceUsageName(document, slotByte))
            std::strncpy(font.lfFaceName, face, win::LF_FACESIZE - 1);
        // The byte read was a face index, so fontSlot is replaced by the slot the rebuilt font
        // gets. If the table gives none, the read fails.
        const int slot = AddDocumentFont(document, &font, 0, 0);
        if (slot < 0)
            return 0;
        fontSlot = static_cast<std::uint8_t>(slot);
    }
    // A text style's font is known once the file's styles are read.
    if (gTextsAwaitingStyles && !(flags & kWinFont))
        gTextsAwaitingStyles->push_back(this);
    else
        FollowMusicFace(document);
    if (version < 11)
        flags = RearrangeOldTextFlags(flags);
    text = nullptr;
    if (flags & kOwnsText)
    {
        std::uint16_t length = 0;
        if (!ReadU16(in, &length))
            return 0;
        // No buffer is made for length 0. The object becomes a glyph object with kEmptyTextGlyph,
        // so it does not claim a string it lacks.
        if (length == 0)
        {
            flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
            glyph = kEmptyTextGlyph;
        }
        else
        {
            auto* chunk = static_cast<char*>(document->pool->Alloc(length + 1));
            if (!chunk)
                return 0;
            if (in->ReadBytes(chunk, length) != length)
            {
                FreeText(document, chunk);
                flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
                return 0;
            }
            text = chunk;
        }
    }
    // The line number starts at bit 8, so 0x0200 shifts to 2. The mask stays inside the array as
    // long as kLyricLines is a power of two. Flags of old versions have been rearranged by now.
    if (typeId == ObjectType::Lyric)
        ++gLyricLineUsed[(flags >> kLyricLineShift) & (kLyricLines - 1)];
    return 1;
}

// Copies an object that may belong to another document: plain fields through Assign, then the
// string into the target's pool and the font into its table. Returns 0 when Assign refuses, or
// when the string cannot be copied, in which case the object shows kLostTextGlyph.
int TextBearingObject::CopyFrom(ScoreDocument* target, ScoreDocument* source,
                                TextBearingObject* from)
{
    if (!Assign(from))
        return 0;
    if (flags & kOwnsText)
    {
        if (!from->text)
        {
            flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
        }
        else
        {
            text = CopyText(target, from->text);
            if (!text)
            {
                flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
                glyph = kLostTextGlyph;
                return 0;
            }
        }
    }
    // Slot numbers hold within one document, so a window font is looked up in source and added to
    // target. A style text keeps its number and takes on the style that target has there.
    if (flags & kWinFont)
    {
        const win::LOGFONTA* font = DocumentFontLogFont(source, kWinFontTable, from->fontSlot);
        const int slot = font ? AddDocumentFont(target, font, 0, 0) : -1;
        if (slot >= 0)
            fontSlot = static_cast<std::uint8_t>(slot);
    }
    return 1;
}

// The copy is returned even when CopyFrom fails, so a string that cannot be copied costs the text
// and not the object.
ScoreObject* TextBearingObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<TextBearingObject>(typeId) : nullptr;
    if (copy)
        copy->CopyFrom(target, source, this);
    return copy;
}

// Builds what the object shows: a glyph as a string of one character, or the object's string cut
// to kDisplayTextSize - 1 characters, with macros expanded where the view calls for it.
const char* TextBearingObject::DisplayText(ScoreView* view)
{
    char* out = gDisplayText;
    out[0] = '\0';
    if (!(flags & kOwnsText))
    {
        out[0] = static_cast<char>(SubstitutedGlyphChar(view, glyph & 0xff, flags));
        out[1] = '\0';
        return out;
    }
    if (!text)
        return out;
    std::strncpy(out, text, kDisplayTextSize - 1);
    out[kDisplayTextSize - 1] = '\0';
    ScorePage* page = view ? Views().Place(view).page : nullptr;
    // A negative page index marks a master page. Seen on its own it shows macros as typed, except
    // that a text with a percent sign comes out empty while drawing to a target.
    const bool onMaster = page && page->pageIndex < 0;
    if (onMaster && !gMasterItemsPainting)
    {
        if (std::strchr(out, '%') && Views().DrawingToTarget())
            out[0] = '\0';
        return out;
    }
    // The object in focus keeps its macros as typed. Source and destination are the same buffer,
    // so the expansion has to work in place.
    if (view && Views().FocusGrip(view) && Views().FocusGrip(view)->object != this)
        ExpandTextMacros(view, out, out, kDisplayTextSize);
    return out;
}

// Exchanges two objects of the same class byte by byte. The second must stand outside a chain, and
// size must be the full size of that class. Strings change hands along with their flags, so
// nothing is copied or freed. A refused call leaves both objects as they were.
void SwapObjectContents(ScoreObject* object, ScoreObject* other, std::size_t size)
{
    if (!object || !other || size <= sizeof(void*) || other->previous || other->next)
        return;
    if (typeid(*object) != typeid(*other))
        return;
    auto* temporary = static_cast<unsigned char*>(std::malloc(size));
    if (!temporary)
        return;
    // The links travel with the bytes, but the neighbours in the chain still point at object. Its
    // own links are therefore put back, and other ends up unlinked.
    ScoreObject* previous = object->previous;
    ScoreObject* next = object->next;
    std::memcpy(temporary, static_cast<void*>(object), size);
    std::memcpy(static_cast<void*>(object), static_cast<void*>(other), size);
    std::memcpy(static_cast<void*>(other), temporary, size);
    std::free(temporary);
    object->previous = previous;
    object->next = next;
    other->previous = nullptr;
    other->next = nullptr;
}

// The delta is added to the size without regard to sign, and the sign is then restored: -40 with
// 13 gives -53, and 40 with 13 gives 53. In a LOGFONT the sign tells character height from cell
// height.
int GrownFontHeight(int height, int delta)
{
    const int grown = std::abs(height) + delta;
    return height < 0 && grown > 0 ? -grown : grown;
}

// Handles slots as ApplyFontChoice does, but has no object to update, so the caller must store the
// slot and table of newChoice. On 0 the old font is still held. Equal choices return 1 without
// taking or releasing a slot.
int ReplaceDocumentFont(ScoreDocument* document, const ::FontChoice* oldChoice,
                        ::FontChoice* newChoice)
{
    if (!oldChoice || !newChoice || SameChoice(*oldChoice, *newChoice))
        return 1;
    if (newChoice->table == kWinFontTable)
    {
        const int slot = AddDocumentFont(document, &newChoice->logfont, 0, 0);
        if (slot < 0)
            return 0;
        newChoice->slot = static_cast<std::uint8_t>(slot);
    }
    if (oldChoice->table == kWinFontTable)
        ReleaseDocumentFont(document, oldChoice);
    return 1;
}

// The result also serves as the old choice for ApplyFontChoice, which needs it to release the slot
// the object leaves, so fill it before changing slot or flags.
int TextBearingObject::FillChoice(ScoreDocument* document, ::FontChoice* choice) const
{
    return FillFontChoice(document, (flags & kWinFont) ? kWinFontTable : kQuickFontTable, fontSlot,
                          (flags & kGrey) ? 1 : 0, choice);
}

// Moves the object between two choices; oldChoice must describe the font it has now. On 0 its slot
// and flags are unchanged. The charset is not touched, so a non-zero one goes on overriding the
// new font's in Charset.
int TextBearingObject::ApplyFontChoice(ScoreDocument* document, ::FontChoice* oldChoice,
                                       ::FontChoice* newChoice)
{
    if (!oldChoice || !newChoice || SameChoice(*oldChoice, *newChoice))
        return 1;
    // An edited style must not alter the style itself. The same slot with a different font is
    // therefore turned into a window font: a style text enlarged from 40 to 53 ends up with a slot
    // of its own.
    if (oldChoice->table != kWinFontTable && newChoice->table == kQuickFontTable &&
        newChoice->slot == oldChoice->slot &&
        std::memcmp(&newChoice->logfont, &oldChoice->logfont, sizeof(win::LOGFONTA)) != 0)
        newChoice->table = kWinFontTable;
    // The new slot is taken before the old one goes, so that a full table
    // leaves the object with the font it had.
    if (newChoice->table == kWinFontTable)
    {
        const int slot = AddDocumentFont(document, &newChoice->logfont, 0, 0);
        if (slot < 0)
            return 0;
        newChoice->slot = static_cast<std::uint8_t>(slot);
    }
    // Styles are shared, so leaving one releases nothing.
    if (oldChoice->table == kWinFontTable)
        ReleaseDocumentFont(document, oldChoice);
    fontSlot = newChoice->slot;
    flags = static_cast<std::uint16_t>(newChoice->table == kWinFontTable ? flags | kWinFont
                                                                         : flags & ~kWinFont);
    return 1;
}

int TextBearingObject::ChangeFontSize(ScoreView* view, int delta)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    SetDocumentModified(document);
    ::FontChoice oldChoice{};
    if (!FillChoice(document, &oldChoice))
        return 0;
    ::FontChoice newChoice = oldChoice;
    newChoice.logfont.lfHeight = GrownFontHeight(oldChoice.logfont.lfHeight, delta);
    const int applied = ApplyFontChoice(document, &oldChoice, &newChoice);
    User().ShowTextToolbarFont(&newChoice);
    Views().ReleaseSurfaces(view);
    return applied;
}

int TextBearingObject::Nudge(ScoreView* view, int, int amount)
{
    const bool control = (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
    const bool shift = (win::GetKeyState(win::VK_SHIFT) & 0x8000) != 0;
    // A step is 16 units, 8 with Ctrl and 1 with Ctrl and Shift; Shift alone changes nothing. An
    // amount of -1 with Ctrl thus alters the size by -8.
    const int step = control ? (shift ? 1 : 8) : 16;
    ChangeFontSize(view, amount * step);
    return 1;
}

// An object without text is refused before the clipboard is opened or emptied, so what it holds is
// kept. The result is 1 once the string has been handed over.
int TextBearingObject::CopyToClipboard(ObjectValue)
{
    if (!(flags & kOwnsText) || !text || !*text)
        return 0;
    Views().ClearScoreClipboard();
    if (!win::OpenClipboard(User().Frame()))
        return 0;
    win::EmptyClipboard();
    const std::size_t size = std::strlen(text) + 1;
    win::HGLOBAL memory = win::GlobalAlloc(win::GHND | win::GMEM_DDESHARE, size);
    bool placed = false;
    if (void* bytes = memory ? win::GlobalLock(memory) : nullptr)
    {
        std::memcpy(bytes, text, size);
        win::GlobalUnlock(memory);
        // Once SetClipboardData succeeds the system owns the block, and freeing it here would pull
        // it away from the clipboard. The flag leaves just the failed cases to GlobalFree.
        placed = win::SetClipboardData(win::CF_TEXT, memory) != nullptr;
    }
    if (memory && !placed)
        win::GlobalFree(memory);
    win::CloseClipboard();
    return placed ? 1 : 0;
}

// Either side of a pair leads to the other, and a glyph that is not listed comes back unchanged.
int FlippedAccentGlyph(int glyph)
{
    for (const GlyphPair& pair : kFlipGlyphPairs)
        if (pair.first == glyph || pair.second == glyph)
            return glyph == pair.first ? pair.second : pair.first;
    return glyph;
}

// The outputs are written when the glyph is listed and left alone otherwise. Both 138 and 143 give
// 143 above and 138 below.
bool AccentFlipPair(int glyph, int* above, int* below)
{
    for (const GlyphPair& pair : kFlipGlyphPairs)
        if (pair.first == glyph || pair.second == glyph)
        {
            *above = pair.first;
            *below = pair.second;
            return true;
        }
    return false;
}

// OnChanged may place the anchor anew. The difference is applied to this object's grips in the
// chain, so that they keep up with it. deltaOut carries the address of a POINT, or 0. True means
// that the anchor moved.
bool TextBearingObject::ReplaceAndShiftGrips(SelectionGrip* grip, ScoreView* view,
                                             ObjectValue deltaOut)
{
    const AnchoredPosition before = anchor;
    OnChanged(reinterpret_cast<ObjectValue>(view));
    const win::POINT delta{anchor.dx - before.dx, anchor.dy - before.dy};
    if (auto* out = reinterpret_cast<win::POINT*>(deltaOut))
        *out = delta;
    for (SelectionGrip* g = grip; g; g = g->next)
        if (g->object == this)
            ShiftGrip(g, &delta);
    return delta.x != 0 || delta.y != 0;
}

// A result of 1 means that the command was dealt with, even where a condition failed and nothing
// changed. Commands not handled here go to the base class.
int TextBearingObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                                 ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    switch (command & 0xffff)
    {
    case TextCommand::Copy:
        CopyToClipboard(0);
        return 1;
    case TextCommand::IncreaseValue:
        return Nudge(view, 0, 1);
    case TextCommand::DecreaseValue:
        return Nudge(view, 0, -1);
    case TextCommand::HideUnhide:
        flags ^= kHidden;
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, 1, kTextStepType, 8);
        for (SelectionGrip* g : {grip, second})
            if (g)
                g->flags |= kGripRedrawMark;
        return 1;
    case TextCommand::ResetItemPosition:
        // On a note or rest OnChanged is asked to place the object. With another owner FollowOwner
        // does it, and that moves the object only while guide snapping is on.
        if (OwnerKind() == OwnerKindOf::NoteOrRest)
        {
            OnChanged(reinterpret_cast<ObjectValue>(view));
            SetDocumentModified(document);
            ScoreDocument::EndUndoStep(document, view, 1, kTextStepType, kStepCodeMove);
            return 1;
        }
        FollowOwner(reinterpret_cast<ObjectValue>(grip), reinterpret_cast<ObjectValue>(second), 0,
                    1);
        return 1;
    case TextCommand::FlipStem:
        if (typeId != ObjectType::Accent)
            break;
        // These stroke glyphs have no flipped form, so the command ends here with no undo step.
        if (glyph >= kTremoloStrokeFirst && glyph <= kTremoloStrokeLast)
            return 1;
        glyph = static_cast<std::uint16_t>(FlippedAccentGlyph(glyph));
        // The flag is set and not toggled: a second flip restores the glyph while the flag stays.
        // FollowOwner clears it.
        flags |= kFlipped;
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, 1, ObjectType::Accent, 13);
        return 1;
    case TextCommand::Larger:
    case TextCommand::Smaller:
    {
        if (!(flags & kWinFont))
        {
            // A style's object moves to a font slot of its own first, so
            // that the style itself keeps its size.
            const win::LOGFONTA* style = FontChoice(document);
            // This slot is a stepping stone: ChangeFontSize adds the resized font and then
            // releases it, leaving the object with one slot. If none is free, the object keeps its
            // style.
            const int slot = style ? AddDocumentFont(document, style, 0, 0) : -1;
            if (slot < 0)
                return 1;
            charset = style->lfCharSet;
            fontSlot = static_cast<std::uint8_t>(slot);
            flags |= kWinFont;
        }
        const bool larger = (command & 0xffff) == TextCommand::Larger;
        ChangeFontSize(view, larger ? kTextSizeStep : -kTextSizeStep);
        return 1;
    }
    case TextCommand::Bold:
    case TextCommand::Italic:
    case TextCommand::Underline:
    {
        ::FontChoice oldChoice{};
        if (!FillChoice(document, &oldChoice))
            return 1;
        ::FontChoice newChoice = oldChoice;
        win::LOGFONTA& font = newChoice.logfont;
        std::uint8_t step = 5;
        // Bold is judged by a threshold: a weight up to kBoldWeightAbove becomes 700, a heavier
        // one 400.
        if ((command & 0xffff) == TextCommand::Bold)
            font.lfWeight = font.lfWeight <= kBoldWeightAbove ? kBoldWeightSet : 400;
        else if ((command & 0xffff) == TextCommand::Italic)
            font.lfItalic = font.lfItalic ? 0 : 1;
        else
        {
            font.lfUnderline = font.lfUnderline ? 0 : 1;
            step = 6;
        }
        ApplyFontChoice(document, &oldChoice, &newChoice);
        User().ShowTextToolbarFont(&newChoice);
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, 18, kTextStepType, step);
        if (grip)
            grip->flags &= static_cast<std::uint8_t>(~kGripRedrawMark);
        return 1;
    }
    case TextCommand::ChangeFont:
        return ChangeFontByDialog(view);
    case TextCommand::Gray:
    {
        // Grey belongs to the object and not to the font, so no slot changes. The choice is filled
        // after the toggle, so that the toolbar shows the new state.
        flags ^= kGrey;
        ::FontChoice shown{};
        if (FillChoice(document, &shown))
            User().ShowTextToolbarFont(&shown);
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, 1, kTextStepType, 6);
        if (grip)
            grip->flags &= static_cast<std::uint8_t>(~kGripRedrawMark);
        return 1;
    }
    case TextCommand::ToolbarFace:
    case TextCommand::ToolbarSize:
    case TextCommand::ToolbarStyle:
        return ApplyToolbarFont(view);
    case TextCommand::ToolbarFont:
        return TakeToolbarFontTable(view);
    default:
        break;
    }
    return ScoreObject::OnCommand(grip, second, command, parameter);
}

int TextBearingObject::ChangeFontByDialog(ScoreView* view)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    // Only with an object in the view's focus.
    if (!view || !Views().FocusGrip(view))
        return 1;
    ::FontChoice oldChoice{};
    if (!FillChoice(document, &oldChoice))
        return 1;
    ::FontChoice edited = oldChoice;
    gFontDialogForObject = 1;
    const int result = RunSelectFontDialog(view, &edited);
    // Reset before the result is looked at, so that a cancelled dialog does not leave the flag
    // set.
    gFontDialogForObject = 0;
    if (result != kFontDialogOk || SameChoice(oldChoice, edited))
        return 1;
    SavedDrawMode saved{};
    // The selection is invalidated in the erase mode while the object still has its old font, so
    // this must come before ApplyFontChoice. The saved mode is put back at once for later drawing.
    LayoutCalls().SetEraseDrawMode(view, &saved);
    InvalidateSelection(view);
    LayoutCalls().RestoreDrawMode(view, &saved);
    ApplyFontChoice(document, &oldChoice, &edited);
    User().ShowTextToolbarFont(&edited);
    return 1;
}

int TextBearingObject::ApplyToolbarFont(ScoreView* view)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    // The bar's choice starts from the object's own: what the bar leaves
    // open (no size chosen, no script) stays as the object has it.
    ::FontChoice oldChoice{};
    if (!FillChoice(document, &oldChoice))
        return 1;
    ::FontChoice chosen = oldChoice;
    if (!User().TextToolbarFont(&chosen))
        return 1;
    ApplyFontChoice(document, &oldChoice, &chosen);
    win::SIZE size{};
    // The text is measured as displayed, with macros expanded where DisplayText does so. If
    // measuring fails, the former extent stays.
    if (MeasureInFont(view, DisplayText(view), chosen.logfont, &size))
    {
        imageWidth = size.cx;
        imageHeight = size.cy;
    }
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 18, kTextStepType, 5);
    Views().ReleaseSurfaces(view);
    return 1;
}

// Compares tables and not fonts, so the object is left alone while the toolbar offers the table it
// already uses. The choice starts blank here, unlike in ApplyToolbarFont.
int TextBearingObject::TakeToolbarFontTable(ScoreView* view)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    ::FontChoice chosen{};
    if (Views().MarqueeCommandActive() || !User().TextToolbarFont(&chosen))
        return 1;
    const int table = (flags & kWinFont) ? kWinFontTable : kQuickFontTable;
    ::FontChoice oldChoice{};
    if (chosen.table != table && FillChoice(document, &oldChoice))
        ApplyFontChoice(document, &oldChoice, &chosen);
    ScoreDocument::EndUndoStep(document, view, 18, kTextStepType, 5);
    return 1;
}

namespace
{

// A chord symbol without its name is drawn this much lower than its anchor.
constexpr int kNamelessChordDrop = 482;

// A master page has no master of its own and gives null. With facing pages parity decides: when
// rightPageFirst is set, page 0 gets the right master and page 1 the left, otherwise the reverse.
// The result points into the document.
ScorePage* MasterPageOf(ScoreDocument* document, const ScorePage* page)
{
    if (!document || !page || page->pageIndex < 0)
        return nullptr;
    if (!document->settings.facingPages)
        return &document->rightMasterPage;
    const bool even = (page->pageIndex % 2) == 0;
    return even == (document->settings.rightPageFirst != 0) ? &document->rightMasterPage
                                                            : &document->leftMasterPage;
}

struct Nearest
{
    bool found = false;
    int distance = 0;
    int position = 0;

    // The first offer is taken at whatever distance; a later one must be strictly nearer, so on a
    // tie the guide scanned first wins.
    void Offer(int d, int at)
    {
        if (!found || d < distance)
        {
            found = true;
            distance = d;
            position = at;
        }
    }
};

// Adds to x and y without resetting them, so that two pages can be searched in turn. A null page
// adds nothing.
void ScanGuides(const ScorePage* page, const win::POINT& p, int width, int height, Nearest* x,
                Nearest* y)
{
    for (ScoreObject* o = page ? page->FirstAttached() : nullptr; o; o = o->next)
    {
        if (o->typeId != ObjectType::GuideLine)
            continue;
        const auto* guide = static_cast<const GuideLineObject*>(o);
        if (guide->IsVertical())
        {
            // The test is strict: with a width of 100, a vertical guide reaches a point 149 away
            // but not one at 150.
            const int d = std::abs(p.x - guide->position);
            // Compared in doubled units: 1.5 x width without rounding.
            if (2 * d < 3 * width)
                x->Offer(d, guide->position);
            continue;
        }
        const int d = std::abs(p.y - guide->position);
        // The reach differs by side. With a height of 40, a point whose y is up to 60 greater than
        // the guide's counts, but one whose y is smaller counts up to 40.
        const bool reaches = p.y >= guide->position ? 2 * d <= 3 * height : d <= height;
        if (reaches)
            y->Offer(d, guide->position);
    }
}

// Covers the same fields as CopySnapshot, so a field added to one belongs in both. The text is
// compared by address, so a string edited in place counts as equal.
bool SnapshotEqual(const TextBearingObject& a, const TextBearingObject& b)
{
    return std::memcmp(&a.anchor, &b.anchor, sizeof a.anchor) == 0 && a.flags == b.flags &&
           a.fontSlot == b.fontSlot && a.charset == b.charset && a.imageWidth == b.imageWidth &&
           a.imageHeight == b.imageHeight && a.text == b.text && a.glyph == b.glyph &&
           a.ascent == b.ascent && a.language == b.language;
}

// The snapshot borrows the string, though its flags may say that it owns one. It must not be
// detached or have its text released.
void CopySnapshot(TextBearingObject* to, const TextBearingObject& from)
{
    to->anchor = from.anchor;
    to->flags = from.flags;
    to->fontSlot = from.fontSlot;
    to->charset = from.charset;
    to->imageWidth = from.imageWidth;
    to->imageHeight = from.imageHeight;
    to->text = from.text;
    to->glyph = from.glyph;
    to->ascent = from.ascent;
    to->language = from.language;
}

} // namespace

// Searches the current page and its master. The target starts as the point itself, so an axis
// without a guide in reach keeps its value. Returns 0 when neither axis would move, which includes
// a point already in place.
int NearestGuides(ScoreView* view, const win::POINT& point, int imageWidth, int imageHeight,
                  GuideSnap* out)
{
    if (!out)
        return 0;
    *out = GuideSnap{};
    out->to = point;
    ScorePage* page = view ? Views().Place(view).page : nullptr;
    if (!page)
        return 0;
    Nearest x, y;
    ScanGuides(page, point, imageWidth, imageHeight, &x, &y);
    ScanGuides(MasterPageOf(Views().Document(view), page), point, imageWidth, imageHeight, &x, &y);
    // The point is set half a width from the guide on the side it came from, so a centred image
    // touches the guide with its edge. With a guide at 300 and a width of 80, a point at 330 goes
    // to 340 and one at 290 to 260.
    if (x.found)
        out->to.x =
            point.x >= x.position ? x.position + imageWidth / 2 : x.position - imageWidth / 2;
    if (y.found)
        out->to.y = y.position;
    out->snapX = x.found && out->to.x != point.x;
    out->snapY = y.found && out->to.y != point.y;
    return out->snapX || out->snapY ? 1 : 0;
}

// Counterpart of AnchorToPoint. Both must use the same note and the same kFromStaffLine state, or
// a position would not survive the way there and back.
void TextBearingObject::PointToAnchor(ScoreView* view, const win::POINT* point,
                                      AnchoredPosition* out)
{
    PointToNotePosition(view, out, point, OwningNoteOrRest(this), (flags & kFromStaffLine) ? 1 : 0);
}

int TextBearingObject::AnchorToPoint(ScoreView* view, win::POINT* out,
                                     const AnchoredPosition* position)
{
    return NotePositionToPoint(view, out, position, OwningNoteOrRest(this),
                               (flags & kFromStaffLine) ? 1 : 0)
               ? 1
               : 0;
}

// With guide snapping on, the object goes to the nearest guides; with it off, a text on a note
// gets a standard distance from the note. A text on a note is not placed without reset. The values
// carry addresses of grips and a POINT, of which second and delta may be 0.
int TextBearingObject::FollowOwner(ObjectValue gripValue, ObjectValue secondValue,
                                   ObjectValue deltaValue, ObjectValue reset)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    auto* second = reinterpret_cast<SelectionGrip*>(secondValue);
    auto* delta = reinterpret_cast<win::POINT*>(deltaValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !Views().Place(view).page)
        return 0;
    ScoreDocument* document = Views().Document(view);
    for (SelectionGrip* g : {grip, second})
        if (g)
            g->flags |= kGripRedrawMark;
    // This comes before the tests below, so a call that places nothing still clears the flag.
    flags = static_cast<std::uint16_t>(flags & ~kFlipped);

    const std::uint8_t type = static_cast<std::uint8_t>(typeId);
    const bool onNote = OwnerKind() == OwnerKindOf::NoteOrRest;
    if (onNote)
    {
        if (!reset)
            return 0;
        win::POINT before{};
        if (!AnchorToPoint(view, &before, &anchor))
            return 0;
        if (!User().SnapToGuidelines())
        {
            ScoreDocument::BeginUndoStep(document, view, 1, type, kStepCodeMove);
            const DocumentMusicFont* fonts = MusicFontOfDocument(document);
            // The offset is the width of a black notehead, or 0 without a music font. It replaces
            // the old one, so repeated resets end in the same place.
            anchor.dx = fonts ? fonts->noteheadWidths[0][kNoteheadBlack] : 0;
            win::POINT after{};
            if (AnchorToPoint(view, &after, &anchor))
            {
                const win::POINT move{after.x - before.x, after.y - before.y};
                ShiftGrip(grip, &move);
                if (delta)
                    *delta = move;
            }
            SetDocumentModified(document);
            ScoreDocument::EndUndoStep(document, view, 1, type, kStepCodeMove);
            return 1;
        }
        anchor.dx = static_cast<std::int16_t>(imageWidth / 2);
    }
    else if (!User().SnapToGuidelines())
    {
        return 0;
    }

    win::POINT point{};
    // A grip on this object already holds its page point; for a grip of another object the point
    // is worked out from the anchor.
    if (grip->object == this)
        point = grip->pagePoint;
    else if (onNote)
        AnchorToPoint(view, &point, &anchor);
    else
        AnchoredPositionsToPoints(view, OwnerKind(), &point, &anchor, 1);
    const bool nameless =
        typeId == ObjectType::ChordSymbol && !static_cast<const ChordSymbolObject*>(this)->showName;
    // Guides are matched against the place where the symbol is drawn. With the anchor at 5500 and
    // a guide in reach at 5000, the point becomes 5018 and the move -18; the anchor goes to 5482,
    // which draws the symbol at 5000.
    if (nameless)
        point.y -= kNamelessChordDrop;
    GuideSnap snap;
    if (!NearestGuides(view, point, imageWidth, imageHeight, &snap))
        return 0;
    const win::POINT move{snap.to.x - point.x, snap.to.y - point.y};
    if (delta)
        *delta = move;
    // During a marquee command the anchor itself is moved and ShiftGrip is not called.
    if (Views().MarqueeCommandActive())
    {
        anchor.dx = static_cast<std::int16_t>(anchor.dx + move.x);
        anchor.dy = static_cast<std::int16_t>(anchor.dy + move.y);
    }
    else
    {
        ShiftGrip(grip, &move);
    }
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 1, type, kStepCodeMove);
    return 1;
}

// Snapping runs before the base class handles the drop. The snapshot lets a change made by
// snapping alone be reported as 1 when the base class reports none; a cleared kFlipped counts as
// such a change.
int TextBearingObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view)
        return 0;
    TextBearingObject before;
    CopySnapshot(&before, *this);
    if (User().SnapToGuidelines())
        FollowOwner(reinterpret_cast<ObjectValue>(grip), second, 0, 1);
    const int moved = ScoreObject::DropAt(grip, second);
    User().BlankStatus(2);
    Views().ReleaseSurfaces(view);
    if (moved)
        return moved;
    return SnapshotEqual(before, *this) ? 0 : 1;
}

// The window works on the object itself and on the global gTextFont. What changed is found
// afterwards by comparison with values kept beforehand, and the font reaches the object through
// ApplyFontChoice. Returns the window's result, or 0 when it could not be opened.
int RunSetImageDialog(TextBearingObject* object, ScoreView* view, win::HWND)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    if (!object || !document)
        return 0;
    char kept[TextBearingObject::kDisplayTextSize] = {};
    if (object->text)
        std::strncpy(kept, object->text, sizeof kept - 1);
    ::FontChoice oldChoice{};
    if (!object->FillChoice(document, &oldChoice))
        return 0;
    gTextFont = oldChoice;
    if (!CreateInPlaceEditFont(view, &gTextFont, 0))
        return 0;
    const std::uint16_t ownedBefore = object->flags & TextBearingObject::kOwnsText;
    const std::uint8_t charsetBefore = object->charset;
    const std::uint16_t languageBefore = object->language;
    const std::uint16_t glyphBefore = object->glyph;

    gFontDialogForObject = 1;
    const int result = RunSetImageWindow(view, object, &gTextFont);
    gFontDialogForObject = 0;
    // Pairs with CreateInPlaceEditFont and runs before the result is tested, so that cancelling
    // frees the font too.
    DeleteInPlaceEditFont();
    if (result != kFontDialogOk)
        return result;

    const bool owns = (object->flags & TextBearingObject::kOwnsText) != 0;
    // The glyph matters just for an object without a string, as it is not shown otherwise. A
    // changed string is not part of this test and is looked at below.
    const bool same = (object->flags & TextBearingObject::kOwnsText) == ownedBefore &&
                      object->charset == charsetBefore && object->language == languageBefore &&
                      (owns || object->glyph == glyphBefore) && SameChoice(oldChoice, gTextFont);
    if (same)
    {
        if (owns && std::strcmp(object->DisplayText(view), kept) != 0)
            SetDocumentModified(document);
        return result;
    }
    ::FontChoice newChoice = gTextFont;
    object->ApplyFontChoice(document, &oldChoice, &newChoice);
    User().ShowTextToolbarFont(&newChoice);
    SetDocumentModified(document);
    return result;
}

namespace
{
// The sample font of the open font dialog; replaced on every sample.
win::HFONT gSampleFont = nullptr;
constexpr int kSampleTextSize = 1024;
constexpr int kHeightControl = 1702;
constexpr int kFaceControl = 1709;
} // namespace

void ShowFontSample(TextBearingObject* object, ScoreView*, win::HWND dialog, int control,
                    const ::FontChoice* choice, int withLabels)
{
    const win::HWND sample = dialog ? win::GetDlgItem(dialog, control) : nullptr;
    if (!object || !sample || !choice)
        return;
    win::RECT client{};
    win::GetClientRect(sample, &client);
    win::LOGFONTA font = choice->logfont;
    // The sample fills the height of its control whatever size was chosen, and a width of 0 lets
    // the system keep the face's proportions.
    font.lfHeight = client.bottom - client.top - 1;
    font.lfWidth = 0;
    const win::HFONT made = win::CreateFontIndirect(&font);
    // A control does not own the font it is given, so it gets the new one before the old is
    // deleted; the other order would leave it with a dead handle for a while.
    win::SendMessage(sample, win::WM_SETFONT, reinterpret_cast<win::WPARAM>(made), 1);
    if (gSampleFont)
        win::DeleteObject(gSampleFont);
    gSampleFont = made;

    char text[kSampleTextSize] = {};
    // An owned but empty string keeps the text already in the control, and an object without a
    // string shows its glyph.
    if ((object->flags & TextBearingObject::kOwnsText) && object->text && *object->text)
        std::strncpy(text, object->text, sizeof text - 1);
    else if (object->flags & TextBearingObject::kOwnsText)
        win::GetWindowText(sample, text, sizeof text);
    else
        text[0] = static_cast<char>(object->glyph & 0xff);
    win::SetWindowText(sample, User().Translate(text));

    if (!withLabels)
        return;
    const win::HWND height = win::GetDlgItem(dialog, kHeightControl);
    // The height field is left alone while it has the focus, so that typing in it is not
    // overwritten.
    if (height && win::GetFocus() != height)
    {
        char number[32];
        win::SetWindowText(
            height, FormatFixed128(static_cast<std::int16_t>(std::abs(choice->logfont.lfHeight)),
                                   number, sizeof number));
    }
    User().FontCharsetLabel(dialog, kFaceControl, choice->logfont.lfCharSet,
                            choice->logfont.lfFaceName);
}

win::SIZE* TextBearingObject::Extent(win::SIZE* size, ScoreView* view)
{
    return LayoutCalls().TextBearingExtent(this, size, view);
}

void TextBearingObject::Draw(ScoreView* view, int)
{
    DrawWithBounds(view, nullptr);
}

void TextBearingObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    LayoutCalls().DrawTextBearing(this, view, bounds);
}

SelectionGrip* TextBearingObject::MakeGrips(ScoreView* view)
{
    return LayoutCalls().MakeTextBearingGrips(this, view);
}

void TextBearingObject::InvalidateArea(ScoreView* view, const win::RECT* rect)
{
    LayoutCalls().InvalidateTextBearingArea(this, view, rect);
}

void TextBearingObject::RefreshGrip(SelectionGrip* grip, int)
{
    if (grip)
        InvalidateArea(grip->View(), &grip->anchorRect);
}

void TextBearingObject::DragGrip(SelectionGrip* focus, SelectionGrip* active,
                                 const win::POINT* offset)
{
    LayoutCalls().DragTextBearingGrip(this, focus, active, offset);
}

void TextBearingObject::DrawDragImage(ObjectValue grip, ObjectValue)
{
    LayoutCalls().TextBearingDragImage(this, reinterpret_cast<SelectionGrip*>(grip));
}

// Makes the same call as DrawDragImage, so a change to that hook affects drawing and erasing
// alike.
void TextBearingObject::EraseDragImage(ObjectValue grip, ObjectValue)
{
    LayoutCalls().TextBearingDragImage(this, reinterpret_cast<SelectionGrip*>(grip));
}
