#pragma once
// The text style sections of the score file: "FONT" carries the marked
// style slots 0 to 23, "QFEX" the marked slots 24 to 63, each as an i16
// count and entries of an i16 slot number and a 72-byte style record;
// "QFCS" (read only) gives character sets to slots 0 to 23. The section
// functions start after their tag and return 0 or an error number.
#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScoreFileReader;
class ScoreFileWriter;

constexpr int kStyleSlotCount = 64;
// "FONT" holds slots 0 .. 23, "QFEX" the rest.
constexpr int kFontSectionSlots = 24;
constexpr int kMaxCharsetSlots = 24;
constexpr std::size_t kTextStyleRecordSize = 72;
constexpr int kMovedSlotSource = 18;

namespace StyleFileError
{
constexpr int WriteFontTag = 4533;
constexpr int WriteFontCount = 4542;
constexpr int WriteFontSlot = 4550;
constexpr int WriteFontRecord = 4566;
constexpr int WriteQfexTag = 4573;
constexpr int WriteQfexCount = 4582;
constexpr int WriteQfexSlot = 4590;
constexpr int WriteQfexRecord = 4607;

constexpr int ReadFontCount = 2946;
// A count that is negative or larger than the section's slots.
constexpr int ReadFontCountRange = 2947;
// A slot number outside 0 .. 23.
constexpr int ReadFontSlotRange = 2950;
constexpr int ReadQfcsCount = 3048;
// A count that is negative or above 24.
constexpr int ReadQfcsCountRange = 3051;
constexpr int ReadQfexCount = 3083;
constexpr int ReadQfexCountRange = 3084;
// A slot number outside 24 .. 63.
constexpr int ReadQfexSlotRange = 3088;

constexpr int VerifyFontTag = 3820;
constexpr int VerifyFontTagWrong = 3821;
constexpr int VerifyFontCount = 3825;
constexpr int VerifyFontCountRange = 3826;
constexpr int VerifyFontSlot = 3831;
constexpr int VerifyFontSlotRange = 3832;
constexpr int VerifyFontRecord = 3833;
constexpr int VerifyTagAfterFont = 3837;
// The tag after "FONT" is neither "QFCS" nor "QFEX".
constexpr int VerifyTagAfterFontWrong = 3838;
constexpr int VerifyQfcsCount = 3844;
constexpr int VerifyQfcsCountRange = 3845;
constexpr int VerifyQfcsByte = 3847;
constexpr int VerifyQfexCount = 3853;
constexpr int VerifyQfexCountRange = 3854;
constexpr int VerifyQfexSlot = 3858;
constexpr int VerifyQfexSlotRange = 3859;
constexpr int VerifyQfexRecord = 3860;
} // namespace StyleFileError

// One mark per style slot: a text writer marks the slot of every text it
// writes in a style; only marked slots are saved.
extern std::uint8_t gStyleSlotUsed[kStyleSlotCount];
// Cleared before the first staff measure is written.
void ClearStyleSlotMarks();
void MarkStyleSlotUsed(int slot);
// Set while a file below version 33 is read: the slot that took over
// style slot 18, 0 when none. Texts in slot 18 move there after loading.
extern std::uint8_t gMovedStyleSlot;

// The font size a record stores for a LOGFONT height (|height| x 1.25,
// rounded up) and the height a size gives back (x 0.8, truncated, made
// negative); -512 is kept. Every height written comes back unchanged.
std::int16_t StyleRecordSize(std::int32_t height);
std::int32_t StyleRecordHeight(std::int16_t size);

// The slot's record: name, face, bold, italic, underline, character set
// and size; from byte 64 on zero when the slot has no valid font.
void PackTextStyleRecord(ScoreDocument* document, int slot,
                         std::uint8_t out[kTextStyleRecordSize]);
// Gives the slot the record's name and a font rebuilt from it (no font
// when the face is empty), releasing the slot's previous font.
void ApplyTextStyleRecord(ScoreDocument* document, int slot,
                          const std::uint8_t record[kTextStyleRecordSize], int version);

// "FONT" and "QFEX" with their tags.
int WriteStyleSections(ScoreFileWriter* out, ScoreDocument* document);

// The bodies after their tags. A failed read of an entry sets *ended and
// returns 0: the score keeps what was read and no later section is read.
int ReadFontSection(ScoreFileReader* in, ScoreDocument* document, int version, bool* ended);
int ReadQfexSection(ScoreFileReader* in, ScoreDocument* document, int version, bool* ended);
int ReadQfcsSection(ScoreFileReader* in, ScoreDocument* document, int version);

int VerifyFontSection(ScoreFileReader* in);
int VerifyQfexSection(ScoreFileReader* in);
int VerifyQfcsSection(ScoreFileReader* in);
