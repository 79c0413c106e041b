#include "model/TextBearingObject.h"

#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/TextMacros.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/LayoutServices.h"
#include "render/SelectionGrip.h"
#include "shell/InputLanguage.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreClipboard.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"
#include "win/messages.h"
#include "win/window.h"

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

char gDisplayText[TextBearingObject::kDisplayTextSize];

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

constexpr GlyphPair kFlipGlyphPairs[] = {
    {143, 138}, {139, 139}, {140, 140}, {141, 142}, {145, 144}, {147, 146}, {148, 148}, {150, 149},
    {152, 151}, {154, 153}, {155, 155}, {13, 13},   {14, 14},   {15, 15},   {216, 217},
};

constexpr int kTremoloStrokeFirst = 213;
constexpr int kTremoloStrokeLast = 215;
constexpr int kTextSizeStep = 13;
constexpr int kBoldWeightSet = 700;
constexpr int kGripRedrawMark = 0x01;

// Field by field: the record's padding byte is not part of the choice.
bool SameChoice(const ::FontChoice& a, const ::FontChoice& b)
{
    return std::memcmp(&a.logfont, &b.logfont, sizeof a.logfont) == 0 &&
           std::memcmp(a.quickFontName, b.quickFontName, sizeof a.quickFontName) == 0 &&
           a.table == b.table && a.slot == b.slot && a.styleFlags == b.styleFlags;
}

} // namespace

std::int16_t StoredFontHeight(std::int32_t logFontHeight)
{
    return static_cast<std::int16_t>(std::abs(logFontHeight) * 160 / 128);
}

std::int32_t LogFontHeightOfStored(std::int16_t stored)
{
    if (stored == kKeptStoredHeight)
        return stored;
    // x 0.8 in integers, so that 50 gives exactly 40.
    return -std::abs(stored * 4 / 5);
}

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

std::uint16_t RearrangeOldTextFlags(std::uint16_t flags)
{
    return static_cast<std::uint16_t>((flags & 0x0FFF & ~0x0020) | ((flags & 0xFC00) << 2));
}

TextBearingObject::TextBearingObject(std::uint32_t type)
    : ScoreObject(type), language(CurrentInputLanguage())
{
}

TextBearingObject* TextBearingObject::ConstructPlainTextBearing(void* memory)
{
    return memory ? new (memory) TextBearingObject(ObjectType::PlainTextBearing) : nullptr;
}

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

int TextBearingObject::Detach(ScoreView* view, int keepParts)
{
    const int freeable = ScoreObject::Detach(view, keepParts);
    if (keepParts || !freeable)
        return 0;
    if (flags & kOwnsText)
        FreeText(view ? view->document : nullptr, text);
    text = nullptr;
    flags = static_cast<std::uint16_t>(flags & ~kOwnsText);
    return 1;
}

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

const win::LOGFONTA* TextBearingObject::FontChoice(ScoreDocument* document) const
{
    return DocumentFontLogFont(document, (flags & kWinFont) ? kWinFontTable : kQuickFontTable,
                               fontSlot);
}

int TextBearingObject::Charset(ScoreDocument* document) const
{
    if (charset)
        return charset;
    const win::LOGFONTA* font = FontChoice(document);
    return font ? font->lfCharSet : 0;
}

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
        const int face = DocumentFaceUsageIndex(gRecordDocument, font->lfFaceName);
        if (face >= 0)
            slotByte = static_cast<std::uint8_t>(face);
        charsetByte = font->lfCharSet;
    }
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
    const std::size_t length = text ? ::strnlen(text, 0xFFFF) : 0;
    if (!WriteU16(out, static_cast<std::uint16_t>(length)) ||
        (length && out->WriteBytes(text, length) != length))
        return 0;
    return kRecordBytes + 2 + static_cast<int>(length);
}

int TextBearingObject::Read(ScoreView* view, ScoreStream* in)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const int version = gReadingFileVersion;
    std::uint16_t w[4];
    std::uint16_t stored = 0, height = 0, width = 0, tall = 0, zero = 0, lang = 0, glyphWord = 0;
    std::uint8_t slotByte = 0, charsetByte = 0;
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
    language = version < 30 ? 0 : lang;
    if (!language)
        language = CurrentInputLanguage();
    glyph = glyphWord;
    charset = charsetByte;
    if (flags & kWinFont)
    {
        if (version < 27)
            charset = 0;
        win::LOGFONTA font{};
        font.lfHeight = LogFontHeightOfStored(static_cast<std::int16_t>(height));
        font.lfCharSet = charsetByte;
        font.lfItalic = (stored >> 4) & 1;
        font.lfUnderline = (stored >> 5) & 1;
        font.lfWeight = (stored & 0x0008) ? kBoldWeight : kNormalWeight;
        if (const char* face = DocumentFaceUsageName(document, slotByte))
            std::strncpy(font.lfFaceName, face, win::LF_FACESIZE - 1);
        const int slot = AddDocumentFont(document, &font, 0, 0);
        if (slot < 0)
            return 0;
        fontSlot = static_cast<std::uint8_t>(slot);
    }
    const win::LOGFONTA* font = FontChoice(document);
    if (font && std::strncmp(font->lfFaceName, kMusicFaceName, win::LF_FACESIZE) == 0)
    {
        flags |= kMusicFontSubstitution;
        if (typeId != ObjectType::KeySignature)
            charset = kSymbolCharset;
    }
    if (version < 11)
        flags = RearrangeOldTextFlags(flags);
    text = nullptr;
    if (flags & kOwnsText)
    {
        std::uint16_t length = 0;
        if (!ReadU16(in, &length))
            return 0;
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
    return 1;
}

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
    if (flags & kWinFont)
    {
        const win::LOGFONTA* font = DocumentFontLogFont(source, kWinFontTable, from->fontSlot);
        const int slot = font ? AddDocumentFont(target, font, 0, 0) : -1;
        if (slot >= 0)
            fontSlot = static_cast<std::uint8_t>(slot);
    }
    return 1;
}

ScoreObject* TextBearingObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<TextBearingObject>(typeId) : nullptr;
    if (copy)
        copy->CopyFrom(target, source, this);
    return copy;
}

const char* TextBearingObject::DisplayText(ScoreView* view)
{
    char* out = gDisplayText;
    out[0] = '\0';
    if (!(flags & kOwnsText))
    {
        // PENDING: the document's music-font substitution may replace the
        // glyph for objects with flag 4; the glyph's own character is shown.
        out[0] = static_cast<char>(glyph & 0xff);
        out[1] = '\0';
        return out;
    }
    if (!text)
        return out;
    std::strncpy(out, text, kDisplayTextSize - 1);
    out[kDisplayTextSize - 1] = '\0';
    ScorePage* page = view ? view->location.page : nullptr;
    const bool onMaster = page && page->pageIndex < 0;
    if (onMaster && !gMasterItemsPainting)
    {
        if (std::strchr(out, '%') && (gRenderTargetDC || gDrawingPicture))
            out[0] = '\0';
        return out;
    }
    if (view && view->focusGrip && view->focusGrip->object != this)
        ExpandTextMacros(view, out, out, kDisplayTextSize);
    return out;
}

void SwapObjectContents(ScoreObject* object, ScoreObject* other, std::size_t size)
{
    if (!object || !other || size <= sizeof(void*) || other->previous || other->next)
        return;
    if (typeid(*object) != typeid(*other))
        return;
    auto* temporary = static_cast<unsigned char*>(std::malloc(size));
    if (!temporary)
        return;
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

int GrownFontHeight(int height, int delta)
{
    const int grown = std::abs(height) + delta;
    return height < 0 && grown > 0 ? -grown : grown;
}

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

int TextBearingObject::FillChoice(ScoreDocument* document, ::FontChoice* choice) const
{
    return FillFontChoice(document, (flags & kWinFont) ? kWinFontTable : kQuickFontTable, fontSlot,
                          (flags & kGrey) ? 1 : 0, choice);
}

int TextBearingObject::ApplyFontChoice(ScoreDocument* document, ::FontChoice* oldChoice,
                                       ::FontChoice* newChoice)
{
    if (!oldChoice || !newChoice || SameChoice(*oldChoice, *newChoice))
        return 1;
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
    if (oldChoice->table == kWinFontTable)
        ReleaseDocumentFont(document, oldChoice);
    fontSlot = newChoice->slot;
    flags = static_cast<std::uint16_t>(newChoice->table == kWinFontTable ? flags | kWinFont
                                                                         : flags & ~kWinFont);
    return 1;
}

int TextBearingObject::ChangeFontSize(ScoreView* view, int delta)
{
    ScoreDocument* document = view ? view->document : nullptr;
    SetDocumentModified(document);
    ::FontChoice oldChoice{};
    if (!FillChoice(document, &oldChoice))
        return 0;
    ::FontChoice newChoice = oldChoice;
    newChoice.logfont.lfHeight = GrownFontHeight(oldChoice.logfont.lfHeight, delta);
    // PENDING: the text tool bar shows the new choice and the view's
    // off-screen surfaces are released once those exist.
    return ApplyFontChoice(document, &oldChoice, &newChoice);
}

int TextBearingObject::Nudge(ScoreView* view, int, int amount)
{
    const bool control = (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
    const bool shift = (win::GetKeyState(win::VK_SHIFT) & 0x8000) != 0;
    const int step = control ? (shift ? 1 : 8) : 16;
    ChangeFontSize(view, amount * step);
    return 1;
}

int TextBearingObject::CopyToClipboard(ObjectValue)
{
    if (!(flags & kOwnsText) || !text || !*text)
        return 0;
    ClearScoreClipboard();
    if (!win::OpenClipboard(FrameWindow()))
        return 0;
    win::EmptyClipboard();
    const std::size_t size = std::strlen(text) + 1;
    win::HGLOBAL memory = win::GlobalAlloc(win::GHND | win::GMEM_DDESHARE, size);
    bool placed = false;
    if (void* bytes = memory ? win::GlobalLock(memory) : nullptr)
    {
        std::memcpy(bytes, text, size);
        win::GlobalUnlock(memory);
        placed = win::SetClipboardData(win::CF_TEXT, memory) != nullptr;
    }
    if (memory && !placed)
        win::GlobalFree(memory);
    win::CloseClipboard();
    return placed ? 1 : 0;
}

int FlippedAccentGlyph(int glyph)
{
    for (const GlyphPair& pair : kFlipGlyphPairs)
        if (pair.first == glyph || pair.second == glyph)
            return glyph == pair.first ? pair.second : pair.first;
    return glyph;
}

int TextBearingObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                                 ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    // PENDING: each change below is closed as one undo step
    // (ScoreView::EndUndoStep) and shown in the text tool bar once the view
    // and the tool bar provide them.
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
        for (SelectionGrip* g : {grip, second})
            if (g)
                g->flags |= kGripRedrawMark;
        return 1;
    case TextCommand::FlipStem:
        if (typeId != ObjectType::Accent)
            break;
        if (glyph >= kTremoloStrokeFirst && glyph <= kTremoloStrokeLast)
            return 1;
        glyph = static_cast<std::uint16_t>(FlippedAccentGlyph(glyph));
        flags |= kFlipped;
        SetDocumentModified(document);
        return 1;
    case TextCommand::Larger:
    case TextCommand::Smaller:
    {
        if (!(flags & kWinFont))
        {
            // A style's object moves to a font slot of its own first, so
            // that the style itself keeps its size.
            const win::LOGFONTA* style = FontChoice(document);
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
        if ((command & 0xffff) == TextCommand::Bold)
            font.lfWeight = font.lfWeight <= kBoldWeightAbove ? kBoldWeightSet : 400;
        else if ((command & 0xffff) == TextCommand::Italic)
            font.lfItalic = font.lfItalic ? 0 : 1;
        else
            font.lfUnderline = font.lfUnderline ? 0 : 1;
        ApplyFontChoice(document, &oldChoice, &newChoice);
        SetDocumentModified(document);
        if (grip)
            grip->flags &= static_cast<std::uint8_t>(~kGripRedrawMark);
        return 1;
    }
    case TextCommand::Gray:
        flags ^= kGrey;
        SetDocumentModified(document);
        if (grip)
            grip->flags &= static_cast<std::uint8_t>(~kGripRedrawMark);
        return 1;
    default:
        break;
    }
    return ScoreObject::OnCommand(grip, second, command, parameter);
}
