#pragma once
// The sections that follow "PAGE" in the score file: text styles ("FONT",
// "QFEX", read-only "QFCS"), the chord definition file ("UCHD"), slur ids
// ("UIDS"), the view location ("VLOC"), the velocity offsets ("DYNA") and
// the verifier-only "WKFO". Each entry point returns 0 or the error
// number of the first fault. End of file where an optional section may
// start is success for the reader and the verifier alike; the tag after
// the page list is not optional.
#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScoreFileReader;
class ScoreFileWriter;

// Files from this version on keep text style slot 18 in place; older ones
// may keep the "Fret Symbols" style in slot 0.
constexpr int kFirstCurrentStyleVersion = 33;

// The style numbers are in model/ScoreFileStyles.h, the slur id numbers
// in model/ScoreFileTrailerIds.h.
namespace TrailerFileError
{
constexpr int WriteUchdTag = 4613;
constexpr int WriteUchdLength = 4616;
constexpr int WriteUchdName = 4618;
constexpr int WriteVlocTag = 4667;
constexpr int WriteVlocBytes = 4677;
constexpr int WriteDynaTag = 4681;
constexpr int WriteDynaCount = 4684;
// The eleven entries fail with 4686 .. 4696 in writing order.
constexpr int WriteDynaFirstEntry = 4686;

constexpr int ReadTagAfterPages = 2933;
constexpr int ReadUchdLength = 3122;
constexpr int ReadUchdName = 3126;
constexpr int ReadVloc = 3242;
constexpr int ReadDynaCount = 3268;
// An entry not read, or more entries than the file holds.
constexpr int ReadDynaEntry = 3275;

constexpr int VerifyTagAfterStyles = 3865;
// The tag after the style sections is not "UCHD".
constexpr int VerifyTagAfterStylesWrong = 3866;
constexpr int VerifyUchdLength = 3872;
constexpr int VerifyUchdLengthRange = 3874;
constexpr int VerifyUchdName = 3876;
constexpr int VerifyTagAfterUchd = 3881;
// The tag after "UCHD" is not "UIDS".
constexpr int VerifyTagAfterUchdWrong = 3882;
constexpr int VerifyTagAfterUids = 3906;
constexpr int VerifyVloc = 3914;
constexpr int VerifyTagAfterVloc = 3918;
constexpr int VerifyDynaCount = 3924;
constexpr int VerifyDynaEntries = 3928;
constexpr int VerifyTagAfterDyna = 3934;
constexpr int VerifyWkfo = 3940;
} // namespace TrailerFileError

// Files from this version on carry sections after "FONT".
constexpr int kFirstVersionAfterFont = 27;
// Below this version a channel-volume entry of 80 also sets the program's
// channel-volume setting.
constexpr int kFirstVersionOwnChannelVolume = 39;
constexpr int kMaxChordNameLength = 520;
constexpr std::size_t kViewLocationSize = 8;
constexpr std::size_t kWkfoSize = 6;
constexpr int kVelocityEntryCount = 11;
// The glyph code of each velocity offset, in the order of the document's
// velocity offsets, which is also the writing order.
constexpr std::uint8_t kVelocityGlyphs[kVelocityEntryCount] = {
    0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xA2, 0xA1, 0xA0, 0x9F, 0x9E, 0xB8};
constexpr std::uint8_t kChannelVolumeGlyph = 0xB8;
constexpr std::uint8_t kOldChannelVolume = 80;

// A chord definition file name as the document keeps it: the part after
// the last "/", "\" or ":", never "." or ".." (those give the empty name);
// the program looks it up in its chord folder. At most size - 1
// characters.
void ChordFileBaseName(const char* name, char* out, std::size_t size);

// "FONT" through "DYNA" as the writer writes them.
int WriteTrailingSections(ScoreFileWriter* out, ScoreDocument* document);
// What the document takes before any trailing section is looked at: the
// program's chord set and velocity settings; no style slot moved yet.
void StartTrailingSections(ScoreDocument* document);
// From the tag after the page list on, which must be there. The document first takes the
// program's chord set and velocity settings; the sections present then
// replace them and set the styles, slur ids and the saved view location.
int ReadTrailingSections(ScoreFileReader* in, ScoreDocument* document, int version);
// From the "FONT" tag on, for a file of the current version.
int VerifyTrailingSections(ScoreFileReader* in);
