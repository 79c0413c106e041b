#pragma once
// The frame that carries object records in the score file: a u16 word of
// (owner code << 8) | type id before each object's own record, and lists
// of such records preceded by their count. Also the records that the file
// code writes for objects it embeds: a page's margin frame, a staff's
// label and straight lines.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "win/fonts.h"

struct DocumentPool;
struct DocumentSettings;
class LineObject;
class PageMarginObject;
class ScoreDocument;
class ScoreFileReader;
class ScoreFileWriter;
class ScoreObject;
class ScoreView;
class StaffLabelObject;
class TextObject;

namespace ObjectOwnerCode
{
constexpr int StaffMeasure = 0;
constexpr int Page = 1;
constexpr int MeasureColumn = 2;
constexpr int NoteOrRest = 3;
constexpr int Staff = 4;
constexpr int Last = Staff;
} // namespace ObjectOwnerCode

// Results of the list reader and writer.
namespace ObjectListResult
{
constexpr int Done = 0;
// A record could not be read or written, or its frame is corrupt.
constexpr int Failed = 2;
// A type of a class that does not read or write its record yet.
constexpr int NoRecord = 3;
} // namespace ObjectListResult

// Numbers of our own for a list holding an object whose class has no
// record yet: refused on reading, and on writing rather than dropped.
namespace ObjectRecordError
{
constexpr int ReadWithoutRecord = 5319;
constexpr int WriteWithoutRecord = 5322;
} // namespace ObjectRecordError

constexpr std::size_t kPageMarginRecordSize = 16;
constexpr std::size_t kLineRecordSize = 16;
constexpr std::size_t kOldLineRecordSize = 19;
constexpr std::size_t kStaffLabelRecordSize = 26;

// Whether the file code can write and read objects of the type.
bool ObjectTypeHasRecord(std::uint32_t type);
// Whether the type names a class whose objects live in lists of the file;
// any other type id in a list is corrupt data.
bool ObjectTypeHasListClass(std::uint32_t type);
int OwnerCodeOfKind(int ownerKind);
std::uint16_t ObjectFrameWord(int ownerCode, std::uint32_t type);

// Writes the frame and record of every object of the chain that the
// writer saves (the count before the list is CountSavedObjects of it).
int WriteObjectList(ScoreFileWriter* out, ScoreDocument* document, ScoreObject* first);
// Reads count framed records and appends them after tail in file order
// (*tail ends at the last one). With discard, the objects are checked and
// dropped. A record of the page's margin frame (type 33) is taken into
// margin when one is given, else it is corrupt here.
// The owner code of the record being read (its frame word's), for records
// whose reading depends on what they hang on.
extern int gReadingOwnerCode;
int ReadObjectList(ScoreFileReader* in, ScoreView* view, ScoreObject** tail, int count,
                   bool discard, PageMarginObject* margin = nullptr);

// The margin frame with its own frame word (owner code 1, type 33).
bool WritePageMarginRecord(ScoreFileWriter* out, const PageMarginObject& margin);
// The record after its frame word; below version 9 only the rectangle,
// whose centimetre values are then computed at the settings' staff scale.
bool ReadPageMarginRecord(ScoreFileReader* in, PageMarginObject* margin, int version,
                          const DocumentSettings& settings);

bool WriteLineRecord(ScoreFileWriter* out, const LineObject& line);
bool ReadLineRecord(ScoreFileReader* in, LineObject* line, int version);

// The size class of a text of the length (terminator included); readers
// ignore it.
std::uint16_t TextSizeCode(std::size_t length);

// The 26 bytes a text block's record and a staff label's record share:
// anchor, box, leading, the packed word, the font and the style. False
// when the object's font cannot be found. With the circle, style bit 4
// marks a circled figure.
bool PutTextBlockFields(std::uint8_t* out, ScoreDocument* document, const TextObject& object,
                        std::size_t length, bool circle);
// Sets the object from the fields; below version 33 the language, the
// character set and the style count as zero. A font number that names no
// face gives QuickFont 0. False when no font slot is left.
bool GetTextBlockFields(const std::uint8_t* in, ScoreDocument* document, TextObject* object,
                        int version, bool circle);
// The record's 5-bit font number of a font; a WinFont whose face-usage
// pair is above 31 is entered in an unused pair below 32, and when none is
// left the nearest QuickFont is named (*winFont then false). A QuickFont
// slot above 31 is named by the nearest QuickFont below 32.
int RecordFontNumber(ScoreDocument* document, const win::LOGFONTA& font, int slot, bool* winFont);

// A staff's label: an i16 text length, and when it is not 0 the 26 bytes
// of its text-block fields and the text.
bool WriteStaffLabelRecord(ScoreFileWriter* out, ScoreDocument* document,
                           const StaffLabelObject& label);
namespace LabelRecordResult
{
constexpr int Done = 0;
constexpr int Length = 1;
// The fields could not be read.
constexpr int Fields = 2;
constexpr int Text = 3;
// The record was read whole but its font or text could not be kept.
constexpr int NotKept = 4;
} // namespace LabelRecordResult
// The size of a label's fields in a file of the version (25 bytes before
// version 15 and in some files of version 15, else 26), looking ahead
// without reading.
std::size_t StaffLabelFieldBytes(const ScoreFileReader& in, int version);
// One of LabelRecordResult. A length below 1 is no label text.
int ReadStaffLabelRecord(ScoreFileReader* in, ScoreDocument* document, StaffLabelObject* label,
                         int version);

// Sets the version that object records are read by (gReadingFileVersion)
// for as long as it lives.
class ReadingVersion
{
  public:
    explicit ReadingVersion(int version);
    ~ReadingVersion();
    ReadingVersion(const ReadingVersion&) = delete;
    ReadingVersion& operator=(const ReadingVersion&) = delete;

  private:
    std::uint16_t before;
};

// The view through which records are read into a document: the
// document's own, else one made for the read.
class ReadingView
{
  public:
    explicit ReadingView(ScoreDocument* document);
    ~ReadingView();
    ReadingView(const ReadingView&) = delete;
    ReadingView& operator=(const ReadingView&) = delete;

    ScoreView* Get();

  private:
    ScoreDocument* document;
    // A scratch view of the view code's, freed with the reader.
    ScoreView* own = nullptr;
};

// A document of its own in which the verifier lets each class read its
// records and drops them.
class ScratchDocument
{
  public:
    ScratchDocument();
    ~ScratchDocument();
    ScratchDocument(const ScratchDocument&) = delete;
    ScratchDocument& operator=(const ScratchDocument&) = delete;

    // Null when the pool could not be made.
    ScoreView* View() const { return view; }

  private:
    std::unique_ptr<DocumentPool> pool;
    ScoreView* view = nullptr;
};
