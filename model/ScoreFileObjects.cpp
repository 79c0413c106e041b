/*
 * Carries a document's objects to and from the score file as a frame word of owner code and type
 * followed by the object's own record. The list writer and reader dispatch on type: straight lines
 * use fixed layouts here, other classes their own Write and Read, which get part of their context
 * from globals such as gRecordDocument and gReadingOwnerCode, so those are set before a record is
 * touched. Margin frames and staff labels have separate functions, and labels are packed by the
 * text-block pair. Setting gVersion15Variant during a read changes how later version 15 labels are
 * sized.
 */
#include "model/ScoreFileObjects.h"

#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/ObjectTypes.h"
#include "model/RecordBytes.h"
#include "model/SavedObjects.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileStyles.h"
#include "model/ScoreObject.h"
#include "model/TextBearingObject.h"
#include "model/ViewAccess.h"
#include "text/LineObject.h"
#include "text/FontDialogs.h"
#include "text/StaffLabelObject.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// Classes whose record is the text-bearing one, with or without a MIDI
// message after it; each reads and writes it itself.
constexpr std::uint32_t kSelfRecordTypes[] = {
    ObjectType::KeySignature, ObjectType::TextLine,  ObjectType::DynamicMarking,
    ObjectType::PedalMark,    ObjectType::TempoMark, ObjectType::MidiEvent,
    ObjectType::Accent,       ObjectType::Lyric,     ObjectType::Clef,
    ObjectType::Accidental,   ObjectType::Slur,      ObjectType::Tie,
    ObjectType::MidiSymbol,   ObjectType::PlainTextBearing, ObjectType::Tuplet,
    ObjectType::GuideLine,    ObjectType::Hairpin,      ObjectType::Wickette,
    ObjectType::MeasureEnd,   ObjectType::RepeatEnding, ObjectType::OctaveLine,
    ObjectType::Box,          ObjectType::Ellipse,     ObjectType::ChordSymbol,
    ObjectType::Picture,
};

// Two kinds share the NoteOrRest code, so the table can be searched from kind to code but not back
// to a single kind.
struct OwnerCodeKind
{
    int code;
    int kind;
};
constexpr OwnerCodeKind kOwnerCodes[] = {
    {ObjectOwnerCode::Page, OwnerKindOf::Page},
    {ObjectOwnerCode::MeasureColumn, OwnerKindOf::MeasureColumn},
    {ObjectOwnerCode::NoteOrRest, OwnerKindOf::NoteOrRest},
    {ObjectOwnerCode::NoteOrRest, static_cast<int>(ObjectType::Rest)},
    {ObjectOwnerCode::Staff, OwnerKindOf::Staff},
};

// Up to version 32 this bit alone decides a line's style; ReadLineRecord turns it into kWavyLine.
constexpr std::uint8_t kOldLineWavyBit = 0x08;
constexpr std::uint8_t kWavyLine = 3;
// The label's packed word keeps the font number in its top five bits.
constexpr int kFontNumberShift = 11;
// Five bits hold 0 to 31, which is why RecordFontNumber looks for a quick font or a face pair
// among the first 32.
constexpr std::uint16_t kFontNumberMask = 0x1F;
// Bits of byte 22 in the text-block fields. The first says which table the font number indexes:
// face-usage pairs when set, quick fonts when clear.
constexpr std::uint8_t kStyleWinFont = 0x01;
constexpr std::uint8_t kStyleBold = 0x02;
constexpr std::uint8_t kStyleItalic = 0x04;
constexpr std::uint8_t kStyleUnderline = 0x08;
constexpr std::uint8_t kStyleCircle = 0x10;
// The file keeps one bold bit instead of a weight, so a WinFont of weight 600 comes back as 800 or
// 400, depending on which side of kBoldWeightAbove it lies.
constexpr int kLabelWeightBold = 800;
constexpr int kLabelWeightNormal = 400;

bool IsSelfRecord(std::uint32_t type)
{
    return std::find(std::begin(kSelfRecordTypes), std::end(kSelfRecordTypes), type) !=
           std::end(kSelfRecordTypes);
}

// Low byte first, whatever the host's byte order or the pointer's alignment: 34 12 gives 0x1234.
// The result is unsigned, so signed fields need the caller's cast to int16_t.
std::uint16_t ScoreFileObjectsGet16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void ScoreFileObjectsPut16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Fills 8 bytes. The offsets go out as 16-bit two's complement: a dx of -2 becomes FE FF, and the
// int16_t cast in GetAnchor makes it -2 again.
void PutAnchor(std::uint8_t* p, const AnchoredPosition& anchor)
{
    ScoreFileObjectsPut16(p, anchor.word0);
    ScoreFileObjectsPut16(p + 2, anchor.tick);
    ScoreFileObjectsPut16(p + 4, static_cast<std::uint16_t>(anchor.dx));
    ScoreFileObjectsPut16(p + 6, static_cast<std::uint16_t>(anchor.dy));
}

AnchoredPosition GetAnchor(const std::uint8_t* p)
{
    return AnchoredPosition{ScoreFileObjectsGet16(p), ScoreFileObjectsGet16(p + 2),
                            static_cast<std::int16_t>(ScoreFileObjectsGet16(p + 4)),
                            static_cast<std::int16_t>(ScoreFileObjectsGet16(p + 6))};
}

// A record of a one-byte lead-in file that cannot be read may be one of
// version 15's earlier layouts.
void NoteFailedOldRecord()
{
    // This only leaves a note for later reading; the caller still reports the current record as
    // failed.
    if (gScoreFileLeadIn == 1)
        gVersion15Variant = 1;
}

bool ScoreFileObjectsWriteRecord(ScoreFileWriter* out, ScoreObject* object)
{
    if (object->typeId == ObjectType::Line)
        return WriteLineRecord(out, *static_cast<LineObject*>(object));
    // Write and Read answer 0 for failure, the reverse of ObjectListResult, where 0 is Done.
    return object->Write(out) != 0;
}

bool ScoreFileObjectsReadRecord(ScoreFileReader* in, ScoreView* view, ScoreObject* object)
{
    if (object->typeId == ObjectType::Line)
        return ReadLineRecord(in, static_cast<LineObject*>(object), gReadingFileVersion);
    return object->Read(view, in) != 0;
}
} // namespace

// Text is absent from the table because it is tested here, yet it still goes through its own Write
// and Read; Line is the type served by the record functions below.
bool ObjectTypeHasRecord(std::uint32_t type)
{
    return IsSelfRecord(type) || type == ObjectType::Line || type == ObjectType::Text;
}

std::uint16_t TextSizeCode(std::size_t length)
{
    struct Step
    {
        std::size_t upTo;
        std::uint16_t code;
    };
    // The first row that fits wins, so the lengths must stay ascending although the codes do not:
    // 21 passes 8 and 16 and takes code 7 from the row for 22. Codes must stay below 16, because
    // PutTextBlockFields puts them in the low four bits of its packed word.
    static constexpr Step kSteps[] = {{8, 2},  {16, 3}, {22, 7}, {26, 6},
                                      {28, 5}, {32, 4}, {64, 8}, {128, 9}};
    for (const Step& step : kSteps)
        if (length <= step.upTo)
            return step.code;
    return 10;
}



// ArrowMarker and StaffLabel are listed here but have no record in ObjectTypeHasRecord, so
// ReadObjectList answers NoRecord for them and Failed for an id found in neither place.
bool ObjectTypeHasListClass(std::uint32_t type)
{
    namespace T = ObjectType;
    static constexpr std::uint32_t kListClasses[] = {
        T::Slur,         T::Tie,          T::Text,         T::Hairpin,      T::Line,
        T::Ellipse,      T::Box,          T::ArrowMarker,  T::Clef,         T::KeySignature,
        T::TextLine,     T::MidiSymbol,   T::DynamicMarking, T::PedalMark,  T::TempoMark,
        T::MidiEvent,    T::Accent,       T::StaffLabel,   T::Accidental,   T::ChordSymbol,
        T::PlainTextBearing, T::Wickette, T::MeasureEnd,   T::RepeatEnding, T::OctaveLine,
        T::Lyric,        T::Tuplet,       T::GuideLine,    T::Picture,
    };
    return std::find(std::begin(kListClasses), std::end(kListClasses), type) !=
           std::end(kListClasses);
}

int OwnerCodeOfKind(int ownerKind)
{
    for (const OwnerCodeKind& entry : kOwnerCodes)
        if (entry.kind == ownerKind)
            return entry.code;
    // Staff measures have no row in the table, so their code comes from here, as does that of any
    // kind the table does not know.
    return ObjectOwnerCode::StaffMeasure;
}

std::uint16_t ObjectFrameWord(int ownerCode, std::uint32_t type)
{
    // The mask keeps a larger type id out of the owner byte. A page's margin frame, owner 1 and
    // type 33, gives 0x0121.
    return static_cast<std::uint16_t>(ownerCode << 8 | (type & 0xFF));
}

// Errors end the loop instead of returning at once, so the previous gRecordDocument is restored on
// each path. Records written before the failure stay in the output.
int WriteObjectList(ScoreFileWriter* out, ScoreDocument* document, ScoreObject* first)
{
    ScoreDocument* const before = gRecordDocument;
    gRecordDocument = document;
    int result = ObjectListResult::Done;
    for (ScoreObject* o = first; o && result == ObjectListResult::Done; o = o->next)
    {
        // A skipped object leaves no frame, so the count written ahead of the list must leave it
        // out too, or the reader would take whatever follows the list for another object.
        if (!IsObjectSaved(o))
            continue;
        const std::uint32_t type = o->typeId & 0xFF;
        if (!ObjectTypeHasRecord(type))
            result = ObjectListResult::NoRecord;
        else if (!out->U16(ObjectFrameWord(OwnerCodeOfKind(o->OwnerKind()), type)) ||
                 !ScoreFileObjectsWriteRecord(out, o))
            result = ObjectListResult::Failed;
    }
    gRecordDocument = before;
    return result;
}

// Set just before each object's record is read and not reset afterwards, so it has a meaning only
// during that object's Read.
int gReadingOwnerCode = ObjectOwnerCode::StaffMeasure;

// Unless discard is set, *tail must already point to an object, since the first one read is linked
// through its next. A failure part way leaves the objects read so far in the chain and *tail at
// the last of them.
int ReadObjectList(ScoreFileReader* in, ScoreView* view, ScoreObject** tail, int count,
                   bool discard, PageMarginObject* margin)
{
    if (!view || !Views().Document(view) || count < 0)
        return ObjectListResult::Failed;
    for (int i = 0; i < count; ++i)
    {
        std::uint16_t frame;
        if (!in->U16(&frame))
            return ObjectListResult::Failed;
        const std::uint32_t type = frame & 0xFFu;
        const int ownerCode = frame >> 8;
        // The high byte can hold up to 255 but the codes end at 4, so a frame such as 0x0521 is
        // refused before its type is looked at.
        if (ownerCode > ObjectOwnerCode::Last)
            return ObjectListResult::Failed;
        if (type == ObjectType::PageMargin)
        {
            if (!margin)
                return ObjectListResult::Failed;
            // Read into a temporary so that a record that fails or is to be discarded leaves the
            // page's margin as it was, while its bytes are still consumed and the next frame lines
            // up.
            PageMarginObject read;
            if (!ReadPageMarginRecord(in, &read, gReadingFileVersion,
                                      Views().Document(view)->settings))
                return ObjectListResult::Failed;
            if (!discard)
                margin->Assign(&read);
            continue;
        }
        // A frame carries no record length, so an unknown record cannot be stepped over and the
        // whole list ends here.
        if (!ObjectTypeHasRecord(type))
        {
            NoteFailedOldRecord();
            return ObjectTypeHasListClass(type) ? ObjectListResult::NoRecord
                                                : ObjectListResult::Failed;
        }
        // Created even when discarding, because the object's own Read is what knows how many bytes
        // the record takes.
        ScoreObject* object = Views().Document(view)->CreateObject(type);
        gReadingOwnerCode = ownerCode;
        if (!object || !ScoreFileObjectsReadRecord(in, view, object))
        {
            NoteFailedOldRecord();
            return ObjectListResult::Failed;
        }
        if (discard)
            continue;
        object->previous = *tail;
        object->next = nullptr;
        (*tail)->next = object;
        *tail = object;
    }
    return ObjectListResult::Done;
}

bool WritePageMarginRecord(ScoreFileWriter* out, const PageMarginObject& margin)
{
    std::uint8_t record[kPageMarginRecordSize];
    const std::int32_t rect[4] = {margin.rect.left, margin.rect.top, margin.rect.right,
                                  margin.rect.bottom};
    for (int i = 0; i < 4; ++i)
    {
        // Each pass fills one word in both halves: for i = 2 the right edge goes to byte 4 and
        // margins[2] to byte 12. Coordinates are cut to 16 bits, so they must lie within -32768 to
        // 32767 to come back unchanged.
        ScoreFileObjectsPut16(record + 2 * i, static_cast<std::uint16_t>(rect[i]));
        ScoreFileObjectsPut16(record + 8 + 2 * i, static_cast<std::uint16_t>(margin.margins[i]));
    }
    return out->U16(ObjectFrameWord(ObjectOwnerCode::Page, ObjectType::PageMargin)) &&
           out->Bytes(record, sizeof record);
}

bool ReadPageMarginRecord(ScoreFileReader* in, PageMarginObject* margin, int version,
                          const DocumentSettings& settings)
{
    std::uint8_t record[kPageMarginRecordSize];
    // Below version 9 bytes 8 to 15 of the buffer are never filled, so value(4) to value(7) may be
    // used only for newer files.
    const std::size_t size = version < 9 ? 8 : kPageMarginRecordSize;
    if (!in->Bytes(record, size))
        return false;
    auto value = [&](int i)
    { return static_cast<std::int16_t>(ScoreFileObjectsGet16(record + 2 * i)); };
    margin->rect = win::RECT{value(0), value(1), value(2), value(3)};
    // For old files margin i is computed from rectangle side i, so margins[2] comes from the right
    // edge; newer files store it as word 6.
    for (int i = 0; i < 4; ++i)
        margin->margins[i] =
            version < 9 ? UnitsToBcdCm(settings, value(i)) : value(4 + i);
    return true;
}

bool WriteLineRecord(ScoreFileWriter* out, const LineObject& line)
{
    // Zeroed because byte 15 belongs to no field but is still written.
    std::uint8_t record[kLineRecordSize] = {};
    PutAnchor(record, line.anchor);
    ScoreFileObjectsPut16(record + 8, static_cast<std::uint16_t>(line.dx));
    ScoreFileObjectsPut16(record + 10, static_cast<std::uint16_t>(line.dy));
    record[12] = line.reserved;
    record[13] = line.style;
    record[14] = line.width;
    return out->Bytes(record, sizeof record);
}

bool ReadLineRecord(ScoreFileReader* in, LineObject* line, int version)
{
    // Sized for the longer old layout, which holds dx and dy in 32 bits each; the current one
    // needs 16 of these bytes.
    std::uint8_t record[kOldLineRecordSize];
    if (version < 15)
    {
        if (!in->Bytes(record, kOldLineRecordSize))
            return false;
        line->anchor = GetAnchor(record);
        // Low word first: the words 0xFFF6 and 0xFFFF join to 0xFFFFFFF6, which is -10.
        line->dx = static_cast<std::int32_t>(ScoreFileObjectsGet16(record + 8) |
                                             ScoreFileObjectsGet16(record + 10) << 16);
        line->dy = static_cast<std::int32_t>(ScoreFileObjectsGet16(record + 12) |
                                             ScoreFileObjectsGet16(record + 14) << 16);
        line->reserved = record[16];
        // The old layout supplies no style, and its byte 17 is passed over. Setting 0 here keeps a
        // style the object already had from surviving the read.
        line->style = 0;
        line->width = record[18];
        return true;
    }
    if (!in->Bytes(record, kLineRecordSize))
        return false;
    line->anchor = GetAnchor(record);
    line->dx = static_cast<std::int16_t>(ScoreFileObjectsGet16(record + 8));
    line->dy = static_cast<std::int16_t>(ScoreFileObjectsGet16(record + 10));
    line->reserved = record[12];
    line->style = record[13];
    line->width = record[14];
    // From version 15 to 32 the other bits are ignored: 0x08 becomes 3 and 0x05 becomes 0. From 33
    // on the byte is the style itself.
    if (version < 33)
        line->style = (line->style & kOldLineWavyBit) ? kWavyLine : 0;
    return true;
}

// The number returned means a face-usage pair or a quick font depending on *winFont, which may
// change from true to false here, so callers must look at it again after the call.
int RecordFontNumber(ScoreDocument* document, const win::LOGFONTA& font, int slot, bool* winFont)
{
    constexpr int kNumbers = kFontNumberMask + 1;
    if (!*winFont)
    {
        // A slot the record cannot number stands as the nearest one it can.
        const int quick = slot < kNumbers ? slot : BestQuickFont(document, font, kNumbers);
        MarkStyleSlotUsed(quick);
        return quick;
    }
    // A negative index skips both the search and the return below and ends at the nearest quick
    // font.
    int pair = DocumentFaceUsageIndex(document, font.lfFaceName);
    if (pair > static_cast<int>(kFontNumberMask))
    {
        // Pairs keep their numbers: the face also takes a free pair that fits.
        const int face = document->faceUsage[pair].face;
        pair = -1;
        for (int i = 0; i <= static_cast<int>(kFontNumberMask) && pair < 0; ++i)
            if (document->faceUsage[i].face < 0)
            {
                // A negative face marks an unused pair. With the face at pair 35 and pair 4 free,
                // pair 4 now names it as well and 4 is returned; pair 35 stays, so slots that
                // refer to it remain valid. Saving can thus change the document's table.
                document->faceUsage[i].face = static_cast<std::int16_t>(face);
                document->faceUsage[i].count = 1;
                pair = i;
            }
    }
    if (pair >= 0)
        return pair;
    *winFont = false;
    const int quick = BestQuickFont(document, font, kNumbers);
    MarkStyleSlotUsed(quick);
    return quick;
}

bool PutTextBlockFields(std::uint8_t* out, ScoreDocument* document, const TextObject& object,
                        std::size_t length, bool circle)
{
    const win::LOGFONTA* font = object.FontChoice(document);
    if (!font)
        return false;
    bool winFont = (object.flags & TextBearingObject::kWinFont) != 0;
    // Must come before the style byte and the character set: when the face finds no pair, winFont
    // turns false and both have to describe a quick font instead.
    const int fontNumber = RecordFontNumber(document, *font, object.fontSlot, &winFont);
    // Bytes 19, 24 and 25 are not set below and stay 0. The last two matter, since
    // StaffLabelFieldBytes takes a nonzero word there as a sign of the shorter layout.
    std::memset(out, 0, kStaffLabelRecordSize);
    PutAnchor(out, object.anchor);
    ScoreFileObjectsPut16(out + 8, static_cast<std::uint16_t>(object.imageWidth));
    ScoreFileObjectsPut16(out + 10, static_cast<std::uint16_t>(object.imageHeight));
    ScoreFileObjectsPut16(out + 12, static_cast<std::uint16_t>(object.leadingPercent));
    // From bit 0 up: size code, justification at 4, leading mode at 6, tracking at 8, font number
    // at 11. A 20-character text (code 7) with justification 1, leading mode 2, tracking 3 and
    // font 5 gives 0x2B97.
    ScoreFileObjectsPut16(out + 14, static_cast<std::uint16_t>(
                                        TextSizeCode(length + 1) | (object.justification & 3) << 4 |
                                        (object.leadingMode & 3) << 6 | (object.tracking & 7) << 8 |
                                        (fontNumber & kFontNumberMask) << kFontNumberShift));
    const auto height = static_cast<std::uint16_t>(StoredFontHeight(font->lfHeight));
    ScoreFileObjectsPut16(out + 16, height);
    // The low byte of the height is repeated here; the reader falls back on it when the word at 16
    // is 0.
    out[18] = static_cast<std::uint8_t>(height);
    ScoreFileObjectsPut16(out + 20, object.language);
    // The circle bit needs the caller's consent, the fingering quick font and a circled enclosure
    // together, since the reader restores it under that font alone.
    out[22] = static_cast<std::uint8_t>(
        (winFont ? kStyleWinFont : 0) |
        (font->lfWeight > TextBearingObject::kBoldWeightAbove ? kStyleBold : 0) |
        (font->lfItalic ? kStyleItalic : 0) | (font->lfUnderline ? kStyleUnderline : 0) |
        (circle && object.fontSlot == kFingeringQuickFont && !winFont &&
                 object.Enclosure() == kCircledFigure
             ? kStyleCircle
             : 0));
    out[23] = winFont ? font->lfCharSet : object.charset;
    return true;
}

// Expects 26 readable bytes even when the file held 25. They are copied first because the version
// rule below blanks some of them.
bool GetTextBlockFields(const std::uint8_t* in, ScoreDocument* document, TextObject* object,
                        int version, bool circle)
{
    std::uint8_t record[kStaffLabelRecordSize];
    std::memcpy(record, in, sizeof record);
    if (version < 33)
    {
        record[20] = record[21] = record[23] = 0;
        // This also clears the WinFont bit, so in files before version 33 the font number is taken
        // as a quick font.
        record[22] = static_cast<std::uint8_t>(record[22] & ~0x1F);
    }
    object->anchor = GetAnchor(record);
    object->imageWidth = static_cast<std::int16_t>(ScoreFileObjectsGet16(record + 8));
    object->imageHeight = static_cast<std::int16_t>(ScoreFileObjectsGet16(record + 10));
    object->leadingPercent = static_cast<std::int16_t>(ScoreFileObjectsGet16(record + 12));
    const std::uint16_t packed = ScoreFileObjectsGet16(record + 14);
    object->justification = static_cast<std::uint8_t>((packed >> 4) & 3);
    object->leadingMode = static_cast<std::uint8_t>((packed >> 6) & 3);
    object->tracking = static_cast<std::uint8_t>((packed >> 8) & 7);
    object->language = ScoreFileObjectsGet16(record + 20);
    object->charset = record[23];
    const std::uint8_t style = record[22] & (circle ? 0x1F : 0x0F);
    const int fontNumber = packed >> kFontNumberShift;
    object->flags &= static_cast<std::uint16_t>(~TextBearingObject::kWinFont & ~0x0F00);
    // Final for a quick font. For a WinFont the number is a face pair, not a slot, and is replaced
    // below by 0 or by the slot the document gives the rebuilt font.
    object->fontSlot = static_cast<std::uint8_t>(fontNumber);
    if (style & kStyleWinFont)
    {
        const char* face = DocumentFaceUsageName(document, fontNumber);
        if (!face)
        {
            // No such face: the plain QuickFont.
            object->fontSlot = 0;
            return true;
        }
        std::uint16_t height = ScoreFileObjectsGet16(record + 16);
        if (height == 0)
            height = record[18];
        win::LOGFONTA font{};
        font.lfHeight = LogFontHeightOfStored(static_cast<std::int16_t>(height));
        font.lfWeight = (style & kStyleBold) ? kLabelWeightBold : kLabelWeightNormal;
        font.lfItalic = (style & kStyleItalic) ? 1 : 0;
        font.lfUnderline = (style & kStyleUnderline) ? 1 : 0;
        font.lfCharSet = record[23];
        // At most LF_FACESIZE - 1 characters are copied, and the zeroed structure supplies the
        // terminator for a longer name.
        std::strncpy(font.lfFaceName, face, win::LF_FACESIZE - 1);
        const int slot = AddDocumentFont(document, &font, 0, 0);
        if (slot < 0)
            return false;
        object->fontSlot = static_cast<std::uint8_t>(slot);
        object->flags |= TextBearingObject::kWinFont;
    }
    else if (fontNumber == kFingeringQuickFont && (style & kStyleCircle))
        object->SetEnclosure(kCircledFigure);
    return true;
}

bool WriteStaffLabelRecord(ScoreFileWriter* out, ScoreDocument* document,
                           const StaffLabelObject& label)
{
    // Text the label does not own counts as none. The limit of 0x7FFF keeps the length positive in
    // the i16 that precedes the text; anything beyond it is cut off.
    const std::size_t length = (label.flags & TextBearingObject::kOwnsText) && label.text
                                   ? ::strnlen(label.text, 0x7FFF)
                                   : 0;
    if (!out->I16(static_cast<std::int16_t>(length)))
        return false;
    if (length == 0)
        return true;
    std::uint8_t record[kStaffLabelRecordSize];
    if (!PutTextBlockFields(record, document, label, length, false))
        return false;
    return out->Bytes(record, sizeof record) && out->Bytes(label.text, length);
}

// Must be called with the reader just past the length word, as the probe counts from the first
// field byte. It works on a copy of the reader, so the caller's position stays, but it can set
// gVersion15Variant, after which version 15 labels are taken as 25 bytes without a probe.
std::size_t StaffLabelFieldBytes(const ScoreFileReader& in, int version)
{
    if (version < 15 || (version == 15 && gVersion15Variant != 0))
        return kStaffLabelRecordSize - 1;
    if (version == 15)
    {
        // Some writers of this version left out the last byte: a word
        // after 25 bytes that is not 0 is already the text, and the file
        // is read in the earlier layouts from here on.
        std::uint8_t probe[kStaffLabelRecordSize];
        ScoreFileReader ahead = in;
        // In the 25-byte layout byte 25 is the first character: a text starting with A after a
        // zero byte gives 0x4100. With fewer than 26 bytes left the probe fails and the full size
        // is answered.
        if (ahead.Bytes(probe, kStaffLabelRecordSize) && ScoreFileObjectsGet16(probe + 24) != 0)
        {
            gVersion15Variant = 1;
            return kStaffLabelRecordSize - 1;
        }
    }
    return kStaffLabelRecordSize;
}

int ReadStaffLabelRecord(ScoreFileReader* in, ScoreDocument* document, StaffLabelObject* label,
                         int version)
{
    std::int16_t length;
    if (!in->I16(&length))
        return LabelRecordResult::Length;
    // A length below 1 is no label text; the next staff's record follows.
    if (length < 1)
        return LabelRecordResult::Done;
    // Zeroed so that byte 25 has a value when only 25 bytes are read.
    std::uint8_t record[kStaffLabelRecordSize] = {};
    const std::size_t size = StaffLabelFieldBytes(*in, version);
    if (!in->Bytes(record, size))
        return LabelRecordResult::Fields;
    // The file holds no terminator; the extra zero byte provides it for SetText.
    std::vector<char> text(static_cast<std::size_t>(length) + 1, 0);
    if (!in->Bytes(text.data(), static_cast<std::size_t>(length)))
        return LabelRecordResult::Text;
    // The label is first touched here, after fields and text have both been read. A truncated
    // record therefore leaves it unchanged, and after NotKept the reader already stands behind the
    // record.
    if (!GetTextBlockFields(record, document, label, version, false))
        return LabelRecordResult::NotKept;
    return label->SetText(document, text.data()) < 0 ? LabelRecordResult::NotKept
                                                     : LabelRecordResult::Done;
}

ScratchDocument::ScratchDocument() : pool(std::make_unique<DocumentPool>())
{
    ScoreDocument* document = ScoreDocument::ConstructInPool(pool.get());
    if (document)
        view = Views().NewScratchView(document);
}

// The body runs before the members are destroyed, so the view is released while the pool holding
// its document still exists.
ScratchDocument::~ScratchDocument()
{
    Views().FreeScratchView(view);
}

// The old version is saved before the new one is set, so nested instances restore correctly as
// they end in reverse order.
ReadingVersion::ReadingVersion(int version) : before(gReadingFileVersion)
{
    gReadingFileVersion = static_cast<std::uint16_t>(version);
}

ReadingVersion::~ReadingVersion()
{
    gReadingFileVersion = before;
}

ReadingView::ReadingView(ScoreDocument* document) : document(document) {}

ReadingView::~ReadingView()
{
    // Read for every staff measure: most never needed a view of their own.
    if (own)
        Views().FreeScratchView(own);
}

// The main view is looked for on each call and wins over a scratch view made earlier. That one
// stays in own, so the destructor frees it and never the document's view.
ScoreView* ReadingView::Get()
{
    if (document && document->mainView)
        return document->mainView;
    if (!own)
        own = Views().NewScratchView(document);
    return own;
}
