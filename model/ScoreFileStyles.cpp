/*
 * Saves and restores the text styles of a score: their names and the fonts behind them. While a
 * score is written, the slots in use are marked, and WriteStyleSections then packs just the marked
 * ones, so the marks must be complete before it runs. Reading unpacks each record into the
 * document's style table and rebuilds its font reference; the character set section then patches
 * fonts that are already there, so it has to come after them. Two SectionForm tables let the same
 * code serve both slot ranges. The verifying functions check counts, slot numbers and lengths
 * without a document.
 */
#include "model/ScoreFileStyles.h"

#include "model/FileIO.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileTrailerSettings.h"
#include "render/Fonts.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

std::uint8_t gStyleSlotUsed[kStyleSlotCount] = {};
std::uint8_t gMovedStyleSlot = 0;

namespace
{
constexpr char kUnusedName[] = "unused";
// Name and face fields are both 32 bytes including the terminating zero, so at most 31 characters
// survive a save.
constexpr std::size_t kNameSize = 32;
constexpr std::size_t kFaceOffset = 32;
// Bytes 64 and 65, between the face and this flag, are written as zero and not looked at on
// reading. The size at 70 and 71 ends the 72-byte record.
constexpr std::size_t kBoldOffset = 66;
constexpr std::size_t kItalicOffset = 67;
constexpr std::size_t kUnderlineOffset = 68;
constexpr std::size_t kCharsetOffset = 69;
constexpr std::size_t kSizeOffset = 70;
// A record keeps one bold flag and not the weight: 700 is saved as 1 and comes back as 800, 500 is
// saved as 0 and comes back as 400.
constexpr int kBoldAbove = 550;
constexpr int kBoldWeight = 800;
constexpr int kNormalWeight = 400;
constexpr std::int16_t kKeptSize = -512;
constexpr std::uint8_t kSymbolCharset = 2;
// Slots above this one may be named "unused" in any spelling.
constexpr int kLastPresetSlot = 18;
constexpr int kNewFormVersion = 33;

// The range of slots a section carries and its error numbers.
struct SectionForm
{
    int firstSlot;
    // One past the last slot, so endSlot - firstSlot is the largest count allowed: 24 for "FONT"
    // and 40 for "QFEX".
    int endSlot;
    int readCount;
    int readCountRange;
    int readSlotRange;
    int verifyCount;
    int verifyCountRange;
    int verifySlot;
    int verifySlotRange;
    int verifyRecord;
};

constexpr SectionForm kFontForm = {0,
                                   kFontSectionSlots,
                                   StyleFileError::ReadFontCount,
                                   StyleFileError::ReadFontCountRange,
                                   StyleFileError::ReadFontSlotRange,
                                   StyleFileError::VerifyFontCount,
                                   StyleFileError::VerifyFontCountRange,
                                   StyleFileError::VerifyFontSlot,
                                   StyleFileError::VerifyFontSlotRange,
                                   StyleFileError::VerifyFontRecord};
constexpr SectionForm kQfexForm = {kFontSectionSlots,
                                   kStyleSlotCount,
                                   StyleFileError::ReadQfexCount,
                                   StyleFileError::ReadQfexCountRange,
                                   StyleFileError::ReadQfexSlotRange,
                                   StyleFileError::VerifyQfexCount,
                                   StyleFileError::VerifyQfexCountRange,
                                   StyleFileError::VerifyQfexSlot,
                                   StyleFileError::VerifyQfexSlotRange,
                                   StyleFileError::VerifyQfexRecord};

void PutI16(std::uint8_t* out, std::int16_t value)
{
    const auto bits = static_cast<std::uint16_t>(value);
    out[0] = static_cast<std::uint8_t>(bits);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
}

std::int16_t GetI16(const std::uint8_t* bytes)
{
    return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

void CopyField(char* out, const std::uint8_t* field)
{
    // Copies the whole field and then forces a zero into its last byte, so a field filled to the
    // end still gives a terminated string.
    std::memcpy(out, field, kNameSize);
    out[kNameSize - 1] = 0;
}

bool IsSymbolFace(const char* face)
{
    return strcasecmp(face, "Tremola") == 0 || strcasecmp(face, "Fretwick") == 0;
}

// Above slot 18, any spelling of the unused name, translated or not, is stored as plain "unused".
// The search for a free slot in ReadSection and the inUse test in ApplyTextStyleRecord compare
// exactly and rely on this. Slots up to 18 keep their name as given.
void StoreName(int slot, const char* name, char out[kNameSize])
{
    if (slot > kLastPresetSlot &&
        (strcasecmp(name, kUnusedName) == 0 || std::strcmp(name, TranslatedUnusedName()) == 0))
        name = kUnusedName;
    std::strncpy(out, name, kNameSize - 1);
    out[kNameSize - 1] = 0;
}

// Takes over the new reference and releases the one the slot held. A bad reference is stored as
// EmptyFontRef, so the table holds one form of "no font".
void SetStyleFont(TextStyleRecord* style, FontRef reference)
{
    if (!IsBadFontRef(style->fontReference))
        ReleaseFontVariant(style->fontReference);
    style->fontReference = IsBadFontRef(reference) ? EmptyFontRef : reference;
}

// The four errors stand in the order tag, count, slot, record. A section without marked slots is
// still written, with a count of 0.
int WriteSection(ScoreFileWriter* out, ScoreDocument* document, const char* tag,
                 const SectionForm& form, const int errors[4])
{
    if (!out->Bytes(tag, 4))
        return errors[0];
    // The count goes out before the entries, so the marks are walked twice and must not change in
    // between.
    std::int16_t count = 0;
    for (int slot = form.firstSlot; slot < form.endSlot; ++slot)
        count = static_cast<std::int16_t>(count + (gStyleSlotUsed[slot] ? 1 : 0));
    if (!out->I16(count))
        return errors[1];
    for (int slot = form.firstSlot; slot < form.endSlot; ++slot)
    {
        if (!gStyleSlotUsed[slot])
            continue;
        if (!out->I16(static_cast<std::int16_t>(slot)))
            return errors[2];
        std::uint8_t record[kTextStyleRecordSize];
        PackTextStyleRecord(document, slot, record);
        if (!out->Bytes(record, sizeof record))
            return errors[3];
    }
    return 0;
}

// Reads the count; 0 and the count, or the error number.
int ReadCount(ScoreFileReader* in, const SectionForm& form, bool verifying, int* count)
{
    std::int16_t value = 0;
    if (!in->I16(&value))
        return verifying ? form.verifyCount : form.readCount;
    // The bound is the width of the form's range, so a count of 25 is refused for "FONT" but
    // accepted for "QFEX".
    if (value < 0 || value > form.endSlot - form.firstSlot)
        return verifying ? form.verifyCountRange : form.readCountRange;
    *count = value;
    return 0;
}

bool SlotInForm(std::int16_t slot, const SectionForm& form)
{
    return slot >= form.firstSlot && slot < form.endSlot;
}

// Input that stops inside an entry is not an error: *ended is set, the entries before it stay
// applied and 0 is returned. A missing count or a slot outside the form does fail. When a slot
// occurs twice, the later record wins.
int ReadSection(ScoreFileReader* in, ScoreDocument* document, int version, const SectionForm& form,
                bool* ended)
{
    *ended = false;
    int count = 0;
    if (const int failure = ReadCount(in, form, false, &count))
        return failure;
    // The test on firstSlot limits the move to the "FONT" section, the one whose range contains
    // slot 18.
    const bool moveSlot18 = version < kNewFormVersion && form.firstSlot == 0;
    bool haveSlot18 = false;
    std::uint8_t slot18[kTextStyleRecordSize];
    for (int i = 0; i < count; ++i)
    {
        std::int16_t slot = 0;
        std::uint8_t record[kTextStyleRecordSize];
        if (!in->I16(&slot))
        {
            *ended = true;
            break;
        }
        if (!SlotInForm(slot, form))
            return form.readSlotRange;
        if (!in->Bytes(record, sizeof record))
        {
            *ended = true;
            break;
        }
        // Held back instead of applied, so slot 18 itself keeps what the document had there.
        if (moveSlot18 && slot == kMovedSlotSource)
        {
            std::memcpy(slot18, record, sizeof record);
            haveSlot18 = true;
            continue;
        }
        ApplyTextStyleRecord(document, slot, record, version);
    }
    // Placed once the section's own names are in, so that a later entry
    // never overwrites it.
    if (haveSlot18)
    {
        // Slots 19 to 63 are searched for the first one named exactly "unused"; when none is free,
        // the last slot, 63, is taken over.
        int target = kStyleSlotCount - 1;
        for (int slot = kMovedSlotSource + 1; slot < kStyleSlotCount; ++slot)
            if (std::strcmp(document->textStyles[slot].name, kUnusedName) == 0)
            {
                target = slot;
                break;
            }
        ApplyTextStyleRecord(document, target, slot18, version);
        gMovedStyleSlot = static_cast<std::uint8_t>(target);
    }
    return 0;
}

// Stricter than ReadSection: an entry cut short is an error here. The records are read to move the
// reader forward and their contents are not examined.
int VerifySection(ScoreFileReader* in, const SectionForm& form)
{
    int count = 0;
    if (const int failure = ReadCount(in, form, true, &count))
        return failure;
    for (int i = 0; i < count; ++i)
    {
        std::int16_t slot = 0;
        std::uint8_t record[kTextStyleRecordSize];
        if (!in->I16(&slot))
            return form.verifySlot;
        if (!SlotInForm(slot, form))
            return form.verifySlotRange;
        if (!in->Bytes(record, sizeof record))
            return form.verifyRecord;
    }
    return 0;
}
} // namespace

void ClearStyleSlotMarks()
{
    std::memset(gStyleSlotUsed, 0, sizeof gStyleSlotUsed);
}

void MarkStyleSlotUsed(int slot)
{
    // A number outside 0 to 63 is ignored, so callers may pass a slot without checking it first.
    if (slot >= 0 && slot < kStyleSlotCount)
        gStyleSlotUsed[slot] = 1;
}

// The sign is dropped, and the 64-bit arithmetic keeps the lowest 32-bit height from overflowing.
// Height -13 gives (65 + 3) / 4 = 17, and 17 x 4 / 5 reads back as -13. The largest magnitude that
// fits is 26213, stored as 32767; anything above is stored as 32767 too.
std::int16_t StyleRecordSize(std::int32_t height)
{
    // x 1.25 rounded up: the least size that reads back as the height, so
    // that a style keeps its height through any number of saves.
    const std::int64_t size = (std::llabs(static_cast<std::int64_t>(height)) * 5 + 3) / 4;
    return static_cast<std::int16_t>(size > INT16_MAX ? INT16_MAX : size);
}

std::int32_t StyleRecordHeight(std::int16_t size)
{
    // Tested before scaling, which would turn -512 into -409. StyleRecordSize returns no negative
    // size, so this value does not come from a record packed here.
    if (size == kKeptSize)
        return kKeptSize;
    // x 0.8 truncated, in integers.
    const std::int32_t magnitude = std::abs(static_cast<std::int32_t>(size));
    return -(magnitude * 4 / 5);
}

void PackTextStyleRecord(ScoreDocument* document, int slot, std::uint8_t out[kTextStyleRecordSize])
{
    // Clearing first supplies the terminators that strncpy leaves out for long names, and makes an
    // early return produce a valid record.
    std::memset(out, 0, kTextStyleRecordSize);
    if (!document || slot < 0 || slot >= kStyleSlotCount)
        return;
    const TextStyleRecord& style = document->textStyles[slot];
    std::strncpy(reinterpret_cast<char*>(out), style.name, kNameSize - 1);
    const win::LOGFONTA* font =
        IsBadFontRef(style.fontReference) ? nullptr : FontVariantLogFont(style.fontReference);
    const char* face = font ? FaceTable::Name(FontRefFace(style.fontReference)) : nullptr;
    // Leaves the face empty, which ApplyTextStyleRecord reads as "no font"; the name is already in
    // place and is kept.
    if (!font || !face)
        return;
    std::strncpy(reinterpret_cast<char*>(out + kFaceOffset), face, kNameSize - 1);
    out[kBoldOffset] = font->lfWeight > kBoldAbove ? 1 : 0;
    out[kItalicOffset] = font->lfItalic;
    out[kUnderlineOffset] = font->lfUnderline;
    out[kCharsetOffset] = font->lfCharSet;
    PutI16(out + kSizeOffset, StyleRecordSize(font->lfHeight));
}

// Replaces both the font and the name of the slot; an invalid slot or a null document changes
// nothing.
void ApplyTextStyleRecord(ScoreDocument* document, int slot,
                          const std::uint8_t record[kTextStyleRecordSize], int version)
{
    if (!document || slot < 0 || slot >= kStyleSlotCount)
        return;
    TextStyleRecord& style = document->textStyles[slot];
    char name[kNameSize];
    char face[kNameSize];
    CopyField(name, record);
    CopyField(face, record + kFaceOffset);
    FontRef reference = EmptyFontRef;
    // A record written for a slot without a valid font has no face.
    if (face[0])
    {
        win::LOGFONTA font;
        std::memcpy(font.lfFaceName, face, kNameSize);
        font.lfWeight = record[kBoldOffset] ? kBoldWeight : kNormalWeight;
        font.lfItalic = record[kItalicOffset];
        font.lfUnderline = record[kUnderlineOffset];
        font.lfCharSet = record[kCharsetOffset];
        // Below version 33 the stored character set is ignored and chosen by face: the two symbol
        // faces get the symbol set, all others 0.
        if (version < kNewFormVersion)
            font.lfCharSet = IsSymbolFace(face) ? kSymbolCharset : 0;
        font.lfHeight = StyleRecordHeight(GetI16(record + kSizeOffset));
        reference = FontRefOfLogFont(&font, 0, 0);
    }
    SetStyleFont(&style, reference);
    StoreName(slot, name, style.name);
    // Slots 0 to 23 count as in use whatever their name; from 24 on the name decides. A slot 30
    // stored as "UNUSED" has become "unused" by now and gets 0.
    style.inUse = slot < kFontSectionSlots || std::strcmp(style.name, kUnusedName) != 0 ? 1 : 0;
}

int WriteStyleSections(ScoreFileWriter* out, ScoreDocument* document)
{
    if (!out || !document)
        return StyleFileError::WriteFontTag;
    const int fontErrors[4] = {StyleFileError::WriteFontTag, StyleFileError::WriteFontCount,
                               StyleFileError::WriteFontSlot, StyleFileError::WriteFontRecord};
    const int qfexErrors[4] = {StyleFileError::WriteQfexTag, StyleFileError::WriteQfexCount,
                               StyleFileError::WriteQfexSlot, StyleFileError::WriteQfexRecord};
    // A failure in "FONT" stops here, so "QFEX" is not begun behind a broken section.
    if (const int failure = WriteSection(out, document, "FONT", kFontForm, fontErrors))
        return failure;
    return WriteSection(out, document, "QFEX", kQfexForm, qfexErrors);
}

int ReadFontSection(ScoreFileReader* in, ScoreDocument* document, int version, bool* ended)
{
    return ReadSection(in, document, version, kFontForm, ended);
}

int ReadQfexSection(ScoreFileReader* in, ScoreDocument* document, int version, bool* ended)
{
    return ReadSection(in, document, version, kQfexForm, ended);
}

// Entry i belongs to slot i, as the section carries no slot numbers. Input that ends early keeps
// the sets applied so far and still returns 0.
int ReadQfcsSection(ScoreFileReader* in, ScoreDocument* document, int version)
{
    std::int16_t count = 0;
    if (!in->I16(&count))
        return StyleFileError::ReadQfcsCount;
    if (count < 0 || count > kMaxCharsetSlots)
        return StyleFileError::ReadQfcsCountRange;
    for (int slot = 0; slot < count; ++slot)
    {
        std::uint8_t charset = 0;
        if (!in->U8(&charset))
            break;
        TextStyleRecord& style = document->textStyles[slot];
        const win::LOGFONTA* current =
            IsBadFontRef(style.fontReference) ? nullptr : FontVariantLogFont(style.fontReference);
        // The byte has already been read at this point, so skipping a slot without a font keeps
        // the later bytes matched to their slots.
        if (!current)
            continue;
        // Below version 33 the stored byte is overruled for the first four slots: slot 0 gets 0,
        // and slots 1 to 3 get the symbol set.
        if (version < kNewFormVersion && slot == 0)
            charset = 0;
        else if (version < kNewFormVersion && slot <= 3)
            charset = kSymbolCharset;
        // Changes a copy, so the font data behind the current reference stays as it is. The new
        // reference is obtained before SetStyleFont releases the old one.
        win::LOGFONTA font = *current;
        font.lfCharSet = charset;
        SetStyleFont(&style, FontRefOfLogFont(&font, 0, 0));
    }
    return 0;
}

int VerifyFontSection(ScoreFileReader* in)
{
    return VerifySection(in, kFontForm);
}

int VerifyQfexSection(ScoreFileReader* in)
{
    return VerifySection(in, kQfexForm);
}

int VerifyQfcsSection(ScoreFileReader* in)
{
    std::int16_t count = 0;
    if (!in->I16(&count))
        return StyleFileError::VerifyQfcsCount;
    if (count < 0 || count > kMaxCharsetSlots)
        return StyleFileError::VerifyQfcsCountRange;
    std::uint8_t charsets[kMaxCharsetSlots];
    // The range check above keeps count within the 24-byte buffer. Unlike in ReadQfcsSection,
    // missing bytes are an error.
    if (!in->Bytes(charsets, static_cast<std::size_t>(count)))
        return StyleFileError::VerifyQfcsByte;
    return 0;
}
