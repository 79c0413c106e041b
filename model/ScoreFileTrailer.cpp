/*
 * Saves, loads and checks the run of tagged sections that ends a score file. The sections have one
 * fixed order, and code that meets an optional section holds a single tag: if it does not match,
 * the same tag goes on to the test for the next section. Loading first gives the document the
 * program's chord set and velocity settings, then lets the sections found overwrite them. The
 * checker stores nothing in a document and insists on sections that the loader can do without.
 */
#include "model/ScoreFileTrailer.h"

#include "model/FileIO.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileStyles.h"
#include "model/ScoreFileTrailerIds.h"
#include "model/ScoreFileTrailerSettings.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/ViewAccess.h"

#include <cstring>
#include <strings.h>

namespace
{

// The four bytes have no terminating zero, so the comparison is limited to four characters. It
// ignores case: "font" passes for "FONT".
struct Tag
{
    char bytes[4] = {};
    bool Is(const char* name) const { return strncasecmp(bytes, name, 4) == 0; }
};

// A failed read is left to the caller to judge: ReadSectionsAfterFont takes it as the end of the
// file, the verifier as an error.
bool ReadTag(ScoreFileReader* in, Tag* tag)
{
    return in->Bytes(tag->bytes, sizeof tag->bytes);
}

void FillViewLocation(ScoreDocument* document, std::uint8_t out[kViewLocationSize])
{
    ScoreView* view = document->mainView;
    // Without a view there is no place to ask for, so the bytes last read from a "VLOC" section go
    // back out unchanged.
    if (!view)
    {
        std::memcpy(out, document->savedViewLocation, kViewLocationSize);
        return;
    }
    const ViewPlace location = Views().Place(view);
    const auto page = static_cast<std::uint16_t>(location.page ? location.page->pageNumber : 0);
    // Low byte first: page 300 (0x012C) is stored as 0x2C, 0x01. A location without a page is
    // stored as page 0.
    out[0] = static_cast<std::uint8_t>(page);
    out[1] = static_cast<std::uint8_t>(page >> 8);
    out[2] = location.system ? location.system->row : 0;
    out[3] = static_cast<std::uint8_t>(location.staffIndex);
    out[4] = static_cast<std::uint8_t>(location.measureIndex);
    out[5] = static_cast<std::uint8_t>(Views().Zoom(view));
    // The caller's buffer is not initialised, so the two unused bytes are set here to keep stray
    // memory out of the file.
    out[6] = 0;
    out[7] = 0;
}

int WriteChordSection(ScoreFileWriter* out, ScoreDocument* document)
{
    if (!out->Bytes("UCHD", 4))
        return TrailerFileError::WriteUchdTag;
    char name[kMaxChordNameLength];
    ChordFileBaseName(document->chordFileName, name, sizeof name);
    // The length counts the terminating zero: "jazz.crd" gives 9 and an empty name gives 1, the
    // least ReadChordSection accepts. The buffer holds the name to 519 characters, so the length
    // stays within the reader's limit of 520.
    const auto length = static_cast<std::int16_t>(std::strlen(name) + 1);
    if (!out->I16(length))
        return TrailerFileError::WriteUchdLength;
    if (!out->Bytes(name, static_cast<std::size_t>(length)))
        return TrailerFileError::WriteUchdName;
    return 0;
}

int WriteViewLocation(ScoreFileWriter* out, ScoreDocument* document)
{
    if (!out->Bytes("VLOC", 4))
        return TrailerFileError::WriteVlocTag;
    std::uint8_t location[kViewLocationSize];
    FillViewLocation(document, location);
    return out->Bytes(location, sizeof location) ? 0 : TrailerFileError::WriteVlocBytes;
}

int WriteVelocities(ScoreFileWriter* out, ScoreDocument* document)
{
    if (!out->Bytes("DYNA", 4))
        return TrailerFileError::WriteDynaTag;
    if (!out->U32(kVelocityEntryCount))
        return TrailerFileError::WriteDynaCount;
    for (int i = 0; i < kVelocityEntryCount; ++i)
    {
        // The glyph goes into the high byte and the offset into the low one: glyph 0xA8 with
        // offset 80 (0x50) becomes 0xA850.
        const auto entry =
            static_cast<std::uint16_t>(kVelocityGlyphs[i] << 8 | document->velocityOffsets[i]);
        if (!out->U16(entry))
            return TrailerFileError::WriteDynaFirstEntry + i;
    }
    return 0;
}

// 0 with the name applied; -1 when the length ends the sections.
int ReadChordSection(ScoreFileReader* in, ScoreDocument* document)
{
    std::int16_t length = 0;
    if (!in->I16(&length))
        return TrailerFileError::ReadUchdLength;
    // Checked before the read, since the length sets how many bytes go into the buffer below. With
    // a bad length the start of the next tag is unknown, so the caller stops there and reports
    // success.
    if (length < 1 || length > kMaxChordNameLength)
        return -1;
    // The extra zeroed byte ends the string even when the file supplies 520 characters and no
    // zero.
    char name[kMaxChordNameLength + 1] = {};
    if (!in->Bytes(name, static_cast<std::size_t>(length)))
        return TrailerFileError::ReadUchdName;
    ChordFileBaseName(name, document->chordFileName, sizeof document->chordFileName);
    return 0;
}

// Entries are matched by glyph, not by position. An unknown glyph is skipped, the last of several
// entries for one glyph wins, and an offset the file does not mention keeps the value
// StartTrailingSections gave it.
int ReadVelocities(ScoreFileReader* in, ScoreDocument* document, int version)
{
    std::uint32_t count = 0;
    if (!in->U32(&count))
        return TrailerFileError::ReadDynaCount;
    // An entry takes two bytes. Dividing the remaining size avoids the overflow that doubling a
    // huge count could cause: 21 bytes left hold 10 entries, so a count of 11 fails before an
    // offset is changed.
    if (in->Remaining() / 2 < count)
        return TrailerFileError::ReadDynaEntry;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint16_t entry = 0;
        if (!in->U16(&entry))
            return TrailerFileError::ReadDynaEntry;
        const auto glyph = static_cast<std::uint8_t>(entry >> 8);
        const auto value = static_cast<std::uint8_t>(entry);
        for (int k = 0; k < kVelocityEntryCount; ++k)
            if (kVelocityGlyphs[k] == glyph)
                document->velocityOffsets[k] = value;
        // This changes the program's setting, not just the document's, so documents started later
        // inherit it. The index relies on the channel-volume glyph being last in kVelocityGlyphs.
        if (version < kFirstVersionOwnChannelVolume && glyph == kChannelVolumeGlyph &&
            value == kOldChannelVolume)
            gVelocitySettings[kVelocityEntryCount - 1] = kOldChannelVolume;
    }
    return 0;
}

// After "FONT": 0 when the sections end without an error.
int ReadSectionsAfterFont(ScoreFileReader* in, ScoreDocument* document, int version)
{
    Tag tag;
    if (!ReadTag(in, &tag))
        return 0;
    if (tag.Is("QFCS"))
        return ReadQfcsSection(in, document, version);
    if (tag.Is("QFEX"))
    {
        bool ended = false;
        if (const int failure = ReadQfexSection(in, document, version, &ended))
            return failure;
        // The tag read here replaces "QFEX" and is what the tests below see. Fewer than four bytes
        // left counts as a normal end.
        if (ended || !ReadTag(in, &tag))
            return 0;
    }
    if (tag.Is("UCHD"))
    {
        const int result = ReadChordSection(in, document);
        // Turns the -1 of a length out of range into success; positive error numbers pass through.
        if (result)
            return result < 0 ? 0 : result;
        if (!ReadTag(in, &tag))
            return 0;
    }
    if (tag.Is("UIDS"))
    {
        if (const int failure = ReadUidsSection(in, document))
            return failure;
        if (!ReadTag(in, &tag))
            return 0;
    }
    if (tag.Is("VLOC"))
    {
        if (!in->Bytes(document->savedViewLocation, kViewLocationSize))
            return TrailerFileError::ReadVloc;
        if (!ReadTag(in, &tag))
            return 0;
    }
    // The last section the reader knows: whatever follows it, such as "WKFO", stays unread.
    if (tag.Is("DYNA"))
        return ReadVelocities(in, document, version);
    return 0;
}

// The optional sections after "UIDS"; nothing left before a tag is the
// normal end of the file.
int VerifyOptionalSections(ScoreFileReader* in)
{
    Tag tag;
    if (in->AtEnd())
        return 0;
    // One to three stray bytes are an error here, while ReadSectionsAfterFont accepts them as the
    // end.
    if (!ReadTag(in, &tag))
        return TrailerFileError::VerifyTagAfterUids;
    if (tag.Is("VLOC"))
    {
        std::uint8_t location[kViewLocationSize];
        if (!in->Bytes(location, sizeof location))
            return TrailerFileError::VerifyVloc;
        if (in->AtEnd())
            return 0;
        if (!ReadTag(in, &tag))
            return TrailerFileError::VerifyTagAfterVloc;
    }
    if (tag.Is("DYNA"))
    {
        std::uint32_t count = 0;
        if (!in->U32(&count))
            return TrailerFileError::VerifyDynaCount;
        if (in->Remaining() / 2 < count)
            return TrailerFileError::VerifyDynaEntries;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            std::uint16_t entry = 0;
            if (!in->U16(&entry))
                return TrailerFileError::VerifyDynaEntries;
        }
        if (in->AtEnd())
            return 0;
        if (!ReadTag(in, &tag))
            return TrailerFileError::VerifyTagAfterDyna;
    }
    // A tag that matches none of the three sections also ends the check with success.
    if (tag.Is("WKFO"))
    {
        std::uint8_t bytes[kWkfoSize];
        if (!in->Bytes(bytes, sizeof bytes))
            return TrailerFileError::VerifyWkfo;
    }
    return 0;
}
} // namespace

// The output is emptied before the name is looked at, so a null name, "." and ".." all give the
// empty string, and the name must not lie in the output buffer. For "C:\sets\jazz.crd" the base
// moves past the colon and then past both backslashes to "jazz.crd"; a name that ends in a
// separator gives the empty string.
void ChordFileBaseName(const char* name, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    if (!name)
        return;
    const char* base = name;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':')
            base = c + 1;
    if (std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0)
        return;
    std::strncpy(out, base, size - 1);
    // strncpy adds no terminating zero when the name fills the space, so a name that is cut short
    // needs this one.
    out[size - 1] = 0;
}

// The calls follow the order in which ReadSectionsAfterFont tests the tags; a section moved out of
// that order would be passed over on loading. The slur records must have been collected before
// this runs.
int WriteTrailingSections(ScoreFileWriter* out, ScoreDocument* document)
{
    if (!out || !document)
        return StyleFileError::WriteFontTag;
    if (const int failure = WriteStyleSections(out, document))
        return failure;
    if (const int failure = WriteChordSection(out, document))
        return failure;
    if (const int failure = WriteUidsSection(out, document))
        return failure;
    if (const int failure = WriteViewLocation(out, document))
        return failure;
    return WriteVelocities(out, document);
}

void StartTrailingSections(ScoreDocument* document)
{
    ChordFileBaseName(gChordSymFilename, document->chordFileName,
                      sizeof document->chordFileName);
    std::memcpy(document->velocityOffsets, gVelocitySettings, sizeof document->velocityOffsets);
    // RetargetStyleSlot18 does nothing while this is 0. A slot left over from an earlier load
    // would make it change the fonts of texts in this score.
    gMovedStyleSlot = 0;
}

int ReadTrailingSections(ScoreFileReader* in, ScoreDocument* document, int version)
{
    if (!in || !document)
        return TrailerFileError::ReadTagAfterPages;
    StartTrailingSections(document);
    // A file may end where an optional section starts, but the tag after
    // the pages is required.
    Tag tag;
    if (!ReadTag(in, &tag))
        return TrailerFileError::ReadTagAfterPages;
    // Another tag here is no error: the document keeps the program settings it has just been
    // given.
    if (!tag.Is("FONT"))
        return 0;
    bool ended = false;
    if (const int failure = ReadFontSection(in, document, version, &ended))
        return failure;
    // Old files may name slot 0 "Fret Symbols": the program's font tables
    // learn slot 0's own font, the document keeps the slot as read.
    if (version < kFirstCurrentStyleVersion &&
        strcasecmp(document->textStyles[0].name, "Fret Symbols") == 0)
    {
        TextStyleRecord scratch;
        win::LOGFONTA font;
        ParseQuickFont(0, BuiltInQuickFontText(0), &scratch, &font, true);
    }
    // A file of version 26 stops here even if bytes remain; version 27 is the first to go on.
    if (ended || version < kFirstVersionAfterFont)
        return 0;
    return ReadSectionsAfterFont(in, document, version);
}

// Stricter than the reader: "FONT", "QFEX", "UCHD" and "UIDS" must follow one another, unless
// "QFCS" comes after "FONT" and ends the check. A tag that cannot be read and a wrong tag give
// different numbers.
int VerifyTrailingSections(ScoreFileReader* in)
{
    if (!in)
        return StyleFileError::VerifyFontTag;
    Tag tag;
    if (!ReadTag(in, &tag))
        return StyleFileError::VerifyFontTag;
    if (!tag.Is("FONT"))
        return StyleFileError::VerifyFontTagWrong;
    if (const int failure = VerifyFontSection(in))
        return failure;
    if (!ReadTag(in, &tag))
        return StyleFileError::VerifyTagAfterFont;
    // As on reading, nothing after "QFCS" is looked at.
    if (tag.Is("QFCS"))
        return VerifyQfcsSection(in);
    if (!tag.Is("QFEX"))
        return StyleFileError::VerifyTagAfterFontWrong;
    if (const int failure = VerifyQfexSection(in))
        return failure;
    if (!ReadTag(in, &tag))
        return TrailerFileError::VerifyTagAfterStyles;
    if (!tag.Is("UCHD"))
        return TrailerFileError::VerifyTagAfterStylesWrong;
    std::int16_t length = 0;
    if (!in->I16(&length))
        return TrailerFileError::VerifyUchdLength;
    // The reader ends quietly at such a length; here it is an error.
    if (length < 1 || length > kMaxChordNameLength)
        return TrailerFileError::VerifyUchdLengthRange;
    // No room for a terminator is needed, because the bytes are read just to move past them.
    char name[kMaxChordNameLength];
    if (!in->Bytes(name, static_cast<std::size_t>(length)))
        return TrailerFileError::VerifyUchdName;
    if (!ReadTag(in, &tag))
        return TrailerFileError::VerifyTagAfterUchd;
    if (!tag.Is("UIDS"))
        return TrailerFileError::VerifyTagAfterUchdWrong;
    if (const int failure = VerifyUidsSection(in))
        return failure;
    return VerifyOptionalSections(in);
}
