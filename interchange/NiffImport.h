#pragma once
// The NIFF import: a NiffFile reader whose chunk and tag handlers build a
// new score document. The file is read twice: the prescan learns the
// creator, the parts, the pages and the staff size; the full pass builds
// measures, clefs, keys, meters, notes, voices, beams, ties and tuplets.
#include "interchange/ImportedText.h"
#include "interchange/NiffFile.h"
#include "interchange/NiffPlacement.h"
#include "win/fonts.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ScoreDocument;
class ScoreView;
class StaffMeasure;
class MeasureColumn;
class NoteObject;
class SlurObject;
class ScoreObject;
class ScorePage;
class TextBearingObject;
class TimedObject;
class ClefObject;
class ObjectList;

struct NiffPartRecord
{
    std::int16_t partId = 0;
    std::int32_t nameOffset = 0;
    std::int32_t abbreviationOffset = 0;
    std::uint8_t staffCount = 0;
    std::int8_t channel = 0;
    std::int8_t cable = 0;
    std::int8_t transposition = 0;
};

// A 'fntd' record as read, with what the import made of it.
struct NiffFontDescription
{
    std::int32_t nameOffset = 0;
    std::int16_t size = 0;   // twips
    std::uint8_t style = 0;  // bit 0 bold, 1 italic, 2 underline
    std::int32_t height = 0; // layout units, negative
    std::uint8_t quickFont = 0;
    std::int16_t slot = -1; // QuickFont or WinFont slot, -1 none
};

struct NiffMeasureRecord;
struct NiffNoteNode;
struct NiffChordRecord;
struct NiffOpenTie;
struct NiffSlurPair;
struct NiffVoiceRecord;

// One open spanner of the file (a tuplet while its notes arrive).
struct NiffSpannerEntry
{
    std::int32_t id = -1; // -1: free
    std::uint8_t kind = 0;
    std::uint8_t state = 0;
    std::int16_t actual = 0;
    std::int16_t normal = 0;
    std::int16_t noteCount = 0;
    std::int16_t counted = 0;
    std::uint8_t style = 0;
    std::uint8_t direction = 0;    // slur: 1 above, 2 below, 0 not given
    NiffNoteNode* first = nullptr; // slur: its first note
    std::int32_t measure = 0;      // hairpin: where it starts
    std::int32_t tick = 0;
    std::int32_t staff = 0;
    std::int16_t remaining = 0;
    bool geometric = false; // slur: placed by its chunks, not by notes
    // Lines (octave signs, endings, pedal lines): the first chunk's
    // placement and hook height in layout units, its shape (octave sign:
    // the above/below byte), line quality, and the octave count or the
    // ending's text offset.
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t hook = 0;
    std::uint8_t shape = 0;
    std::uint8_t quality = 0;
    std::int32_t extra = 0;
    // Slur placed by its chunks: the first control point, layout units.
    std::int16_t controlX = 0;
    std::int16_t controlY = 0;
};

constexpr int kNiffMaxParts = 128;
constexpr int kNiffMaxStaves = 128;
constexpr int kNiffTagIds = 49;
constexpr int kNiffTagValueBytes = 104;
constexpr int kNiffSpannerEntries = 2048;
constexpr int kNiffMaxFonts = 83;
// Measures the import makes at most (measure numbers are 16-bit in the
// score); a file asking for more is cut there.
constexpr int kNiffMaxMeasures = 32000;
// Pages a score may have before its first measure (titles, a foreword).
constexpr int kNiffTitlePages = 8;
// The user staff size of an import whose file gives none: 15.00 (BCD).
constexpr std::uint16_t kFallbackStaffSizeBcd = 0x1500;

// Byte count and place of each tag's value in the tag-value areas.
struct NiffTagValuePlace
{
    std::uint8_t bytes;
    std::uint8_t place;
};
extern const NiffTagValuePlace NiffTagValueTable[kNiffTagIds];

// Clef code and glyph of a NIFF clef (shape, octave number, staff step).
int NiffImportClefCode(int shape, int octave, int step, int* glyph);

// Duration code and dots of a NIFF duration p/q, with a custom tuplet's
// counts (actual 0 when none).
struct NiffDurationCode
{
    int code;
    int dots;
};
NiffDurationCode NiffDurationToCode(int numerator, int denominator, int actual, int normal);

// A chord symbol's text read as the program's chord: root and bass letters
// (0 to 6 for C to B), their accidentals (0 none, 1 sharp, 2 flat) and the
// chord type (0 to 15). False when the text is no chord symbol.
struct NiffChordSymbol
{
    int type = 0;
    int root = 0;
    int rootAccidental = 0;
    int bass = 0;
    int bassAccidental = 0;
};
bool ParseNiffChordSymbol(const char* text, NiffChordSymbol* out);

// The inner points P1, P2 of an imported slur from its ends P0, P3 and the
// point E it must clear (layout units, y growing downward): the circle
// through the three points gives the bulge. False, and nothing written,
// when the points give no usable circle (P0 not left of P3, E at P0's x or
// on the line P0P3).
bool NiffSlurControlPoints(const win::POINT& p0, const win::POINT& p3, const win::POINT& e,
                           bool upward, win::POINT* p1, win::POINT* p2);

class NiffImporter : public NiffFile
{
  public:
    NiffImporter(ScoreView* view, const char* path);
    ~NiffImporter() override;

    int InvokeTagHandler(NiffTagContext* context, NiffTagHandler handler, void* data) override;
    int InvokeChunkHandler(NiffChunkContext* context, NiffChunkHandler handler,
                           void* data) override;

    // 0 when both passes completed, 1 when the file could not be opened, a
    // pass failed or the import stopped.
    int OpenAndParse();
    // Prescan alone: creator, parts, pages and staff sizes. 0 when the file
    // is no usable NIFF file (the codec showed its message).
    int Prescan();
    void ResetState();
    void PrepareFullPass();
    int RegisterNiffHandlers();
    int FinishImport();
    // The column's spacing rate and width from its length.
    void FitColumnSpacing(MeasureColumn* column);
    void PostImportFixUp();
    // The file's title and author texts as the first page's title lines.
    void PlaceInfoTitles();
    void OutOfMemoryStop();
    // False once the view being filled was closed under the import.
    bool ViewStillOpen() const;
    // The end-of-import message: what the file held that the score lacks.
    void ShowEndMessage();
    void* AllocNode(std::size_t size);

    // ---- handlers
    int CheckCreator(NiffChunkContext* context, void* data);
    int OnInfoText(NiffChunkContext* context, void* data);
    int OnNiffInfo(NiffChunkContext* context, void* data);
    int OnTag(NiffTagContext* context, void* data);
    int OnPartStart(NiffChunkContext* context, void* data);
    int OnPartEnd(NiffChunkContext* context, void* data);
    int OnCommonStart(NiffChunkContext* context, void* data);
    int OnTagActivate(NiffChunkContext* context, void* data);
    int OnTagInactivate(NiffChunkContext* context, void* data);
    int OnStringTable(NiffChunkContext* context, void* data);
    int OnPageHeaderEnd(NiffChunkContext* context, void* data);
    int OnSystemHeaderEnd(NiffChunkContext* context, void* data);
    int OnStaffHeaderStart(NiffChunkContext* context, void* data);
    int OnStaffHeaderEnd(NiffChunkContext* context, void* data);
    // The file's pages, systems and staves as it lays them out.
    void BeginPage();
    void BeginSystem();
    // 0 when the staff could not be made.
    int BeginStaff();
    void SetStaffName(const char* text, int charset = 0);
    // A string of the file as a score text and its charset.
    ImportedText TextAt(std::int32_t offset);
    // Shows where the import is (the text in status part 1, the counters
    // in part 0); 1 when the user cancelled.
    int ReportProgress(const char* text, int page, int system, int staff);
    // Hides, in an untrusted file's system just read, the staves no
    // header of it names.
    void HideUnlistedStaves();
    // Both master pages take the left one's frame.
    void GiveMasterPagesOneFrame();
    // A laid-out page's margins from the file's page; its systems take the
    // places of the layout's systems kept (all of them without kept).
    void FinishPageFrame(ScorePage* page, const NiffPageLayout& layout,
                         const std::vector<std::size_t>* kept = nullptr);
    int OnTimeSlice(NiffChunkContext* context, void* data);
    int OnBarline(NiffChunkContext* context, void* data);
    int OnRepeat(NiffChunkContext* context, void* data);
    int OnClef(NiffChunkContext* context, void* data);
    // A clef change inside the current measure; null (the import stopped)
    // when it cannot be made.
    ClefObject* MakeClefChange(int code, int glyph);
    int OnKey(NiffChunkContext* context, void* data);
    int OnTime(NiffChunkContext* context, void* data);
    int OnStemStart(NiffChunkContext* context, void* data);
    int OnStemEnd(NiffChunkContext* context, void* data);
    int OnBeamStart(NiffChunkContext* context, void* data);
    int OnBeamEnd(NiffChunkContext* context, void* data);
    int OnNote(NiffChunkContext* context, void* data);
    int OnRest(NiffChunkContext* context, void* data);
    int OnTie(NiffChunkContext* context, void* data);
    int OnTuplet(NiffChunkContext* context, void* data);
    int OnAccidental(NiffChunkContext* context, void* data);
    int OnStaffGroup(NiffChunkContext* context, void* data);
    int OnMeasureNumbering(NiffChunkContext* context, void* data);
    int OnArticulation(NiffChunkContext* context, void* data);
    int OnOrnament(NiffChunkContext* context, void* data);
    int OnLyric(NiffChunkContext* context, void* data);
    int OnDynamic(NiffChunkContext* context, void* data);
    int OnChordSymbol(NiffChunkContext* context, void* data);
    int OnText(NiffChunkContext* context, void* data);
    int OnTempo(NiffChunkContext* context, void* data);
    int OnRehearsalMark(NiffChunkContext* context, void* data);
    int OnSlur(NiffChunkContext* context, void* data);
    int OnPedal(NiffChunkContext* context, void* data);
    int OnHairpin(NiffChunkContext* context, void* data);
    int OnOctave(NiffChunkContext* context, void* data);
    int OnEnding(NiffChunkContext* context, void* data);
    int OnFontDescription(NiffChunkContext* context, void* data);
    int OnDefaults(NiffChunkContext* context, void* data);
    int OnLeftOut(NiffChunkContext* context, void* data);
    // The spanner table's entry of that kind and id, or -1 with *free the
    // first unused entry before it (-1 when none).
    int FindSpanner(int kind, int id, int* free) const;

    // ---- state
    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    char path[1024] = {};
    std::uint8_t fullPass = 0;
    std::uint8_t stopped = 0; // out of memory or cancelled
    std::int32_t pageCount = 0;
    // Prescan: the measures' start times (at most one past the measures an
    // import takes). A file whose pages far outnumber its measures repeats
    // them: copied pages, refused before the import.
    std::unordered_set<double> measureStarts;
    int OnPrescanTimeSlice(NiffChunkContext* context, void* data);
    bool RepeatsItsPages() const;
    // Wide sums: sixteen bits wrap for many large pages.
    std::int64_t pageWidthSum = 0;
    std::int64_t pageHeightSum = 0;
    std::uint8_t fromMusitek = 0;
    std::uint8_t fromMidiscan = 0;
    std::uint8_t fromSmartScore = 0;
    std::uint8_t trustLayout = 1;
    // The file's strings are UTF-8 (a MusicXML file's conversion).
    std::uint8_t textUtf8 = 0;
    // Written by this program's NIFF export (not its MusicXML import).
    std::uint8_t fromOwnExport = 0;
    // Characters of those strings that no code page of their text holds.
    std::int32_t replacedCharacters = 0;
    std::int32_t lyricsMade = 0;
    // The INFO list's title ("INAM") and author ("IART").
    char infoTitle[100] = {};
    char infoAuthor[100] = {};
    std::uint8_t info[14] = {};
    std::int32_t partCount = 0;
    NiffPartRecord parts[kNiffMaxParts];
    std::uint8_t present[kNiffTagIds] = {};
    std::uint8_t inheritedPresent[kNiffTagIds] = {};
    std::uint8_t tagValues[kNiffTagValueBytes] = {};
    std::uint8_t inheritedValues[kNiffTagValueBytes] = {};
    double scale = 128.0;
    // Origins the anchor walks subtract, and the pages as the file lays
    // them out.
    NiffOrigins origins;
    std::vector<NiffPageLayout> pageLayouts;
    // The first measure of the first system the kept layouts leave out
    // (0: none left out); the file's grouping ends before it.
    std::int32_t layoutEndMeasure = 0;
    std::int32_t importedMeasures = 0; // the measures the file gave
    // Per page of the score made from the file: the layout it came from and
    // the layout's systems it holds, in order.
    std::vector<std::size_t> layoutOfPage;
    std::vector<std::vector<std::size_t>> systemsOfPage;
    std::int32_t firstStaffOfSystem = -1;
    bool pageKept = true;     // the current page's layout is kept
    bool systemBegun = false; // a system header came on this page
    std::int32_t systemStaffOrigin = 0; // MIDISCAN: the first staff's y
    std::int32_t largestStaffHeight = 0;
    // Staff spaces per inch of the tallest staff, when the file gives its
    // units; 0 keeps the program's staff size.
    double userStaffSize = 0.0;
    // Staves the file hides in a system, by the system's first measure.
    struct NiffHiddenStaff* hiddenStaves = nullptr;
    std::uint8_t hideStaffPending = 0;
    // Untrusted files: the staves the current system's headers name, and
    // the system's first measure.
    std::vector<std::uint8_t> staffInSystem;
    std::int32_t systemMeasure = 0;
    // Prescan: staff headers in the fullest system.
    std::int32_t systemStaffRun = 0;
    std::int32_t mostStavesInSystem = 0;
    // Full pass.
    std::int32_t pagesSeen = 0;
    std::int32_t systemsOnFirstPage = 0;
    std::int32_t systemsSeen = 0;
    std::int32_t firstSystemMeasures = 0;
    std::int32_t staffNumber = 0;      // current staff, 1-based; 0 none
    std::int32_t staffHeaderCount = 0; // staff headers of the current system
    NiffMeasureRecord* firstMeasure = nullptr;
    NiffMeasureRecord* lastMeasure = nullptr;
    NiffMeasureRecord* currentMeasure = nullptr;
    NiffMeasureRecord* foundMeasure = nullptr; // the last one FindMeasureRecord gave
    bool measureStartNaN = false;             // a record's start is not a number
    std::unordered_map<double, NiffMeasureRecord*> measureOfStart;
    std::int32_t measureRecords = 0;
    std::uint8_t sliceType = 0;
    std::int32_t currentTick = 0;
    std::int32_t previousTick = 0;
    double currentStart = 0.0;
    std::uint8_t barlines[8][4] = {};
    std::int32_t barlineCount = 0;
    // A barline since the last time-slice was dashed (tag 21 not 0).
    bool dashedBarline = false;
    std::uint8_t repeats[2] = {};
    std::uint8_t repeatTimes[2] = {}; // an end repeat's count, 1 when not given
    std::int32_t repeatCount = 0;
    double measureStart = -1.0;       // start of the last measure-start time-slice
    std::int16_t meterBeats = 4;
    std::uint8_t meterUnit = 10;
    std::uint8_t meterCommon = 0;
    std::uint8_t timeSeen = 0;
    std::uint8_t clefCodes[kNiffMaxStaves + 1] = {};
    std::uint8_t keyCodes[kNiffMaxStaves + 1] = {};
    std::uint8_t keySeen[kNiffMaxStaves + 1] = {};
    NiffSpannerEntry* spanners = nullptr;
    std::int32_t openTuplet = -1;
    // A tuplet whose last note has come: the other notes of that note's
    // stem still join it; freed when the stem ends.
    std::int32_t closingTuplet = -1;
    void FreeClosingTuplet();
    std::int32_t openBeam = -1;
    std::uint8_t stemBytes[3] = {};
    std::uint8_t stemHidden = 0;
    std::uint8_t beamHidden = 0;
    std::int32_t stemCount = 0; // stems of the current time-slice
    std::int32_t stemNotes = 0; // notes under the current stem
    // One record a stem (and a rest) of the measure, by tick and the
    // file's voice number; the notes under a stem take its number.
    NiffVoiceRecord* voiceRecords = nullptr;
    NiffVoiceRecord* currentVoiceRecord = nullptr;
    // The records' (voice number, tick) pairs, so that a stem finds a
    // taken pair without walking every record of a long measure.
    std::unordered_set<std::uint64_t> voiceTicksTaken;
    static std::uint64_t VoiceTickKey(int voiceNumber, std::int32_t tick)
    {
        return (std::uint64_t{static_cast<std::uint16_t>(voiceNumber)} << 32) | static_cast<std::uint32_t>(tick);
    }
    std::int16_t highestVoiceNumber = -1;
    NiffNoteNode* currentNode = nullptr;
    // The current measure's chords of the current staff, in arrival order.
    NiffChordRecord* firstChord = nullptr;
    NiffChordRecord* lastChord = nullptr;
    NiffChordRecord* currentChord = nullptr;
    std::int32_t chordCount = 0;
    NiffOpenTie* openTies[kNiffMaxStaves + 1] = {};
    std::size_t nodeBytes = 0;
    std::uint8_t tempoSeen = 0;
    // Extra measures of the last multi-measure rest: the next text, when it
    // is that rest's number, is the number over it and is not kept.
    std::uint32_t restNumberPending = 0;
    NiffFontDescription fonts[kNiffMaxFonts];
    std::int32_t fontCount = 0;
    std::int16_t defaultFonts[6] = {-1, -1, -1, -1, -1, -1};
    std::int32_t openSlur = -2;
    // Slur chunks before openSlur that wait for the same note.
    std::int32_t waitingSlurs[8] = {};
    std::int32_t waitingSlurCount = 0;
    struct NiffSlurPair* slurs = nullptr; // slurs whose both notes are known
    struct NiffTiePair* tiePairs = nullptr; // ties made, with their side
    // Voice chains of the measure being placed.
    std::int32_t voicesInMeasure = 0;
    // Dynamics, pedal marks and chord symbols waiting for the note at their
    // time.
    ScoreObject* pendingMarks = nullptr;
    std::vector<const ScoreObject*> chordsPlacedByFile; // keep their place from tag 1
    // What the end-of-import message reports.
    std::int32_t droppedVoiceChains = 0;
    std::int32_t droppedChordNotes = 0;
    // Measures past the limit, each counted once (not once per staff).
    std::int32_t droppedMeasures = 0;
    double lastDroppedStart = -1;
    std::int32_t droppedSpanners = 0;
    std::int32_t droppedTies = 0;
    std::int32_t droppedMeter = 0;
    std::int32_t droppedKeys = 0;
    std::int32_t droppedGraces = 0;
    // Grace notes read since the staff's last note, in file order.
    NiffNoteNode* pendingGraces = nullptr;
    std::int32_t leftOut[kNiffChunkCount] = {};

  private:
    void BindPrescanHandlers();
    // Tag 1 turned from its anchor (tag 3) to the target, in place.
    void WalkPlacement(NiffAnchorTarget target);
    NiffSystemPlace* CurrentSystemPlace();
    // The staff's offset in the current system from its header.
    void PlaceStaffInSystem(int number);
    // The laid-out pages take the file's frames and, where their systems
    // are the file's, its systems' places.
    void ApplyFileLayout();
    // Pages and systems holding the measures the file's do; measures and
    // systems the file leaves unclear go by the program's settings.
    void RegroupAsTheFile();
    // Gives lyrics the room the layout's lyric spacing asks for: measures
    // widened, and a system that no longer holds its measures split.
    void SpaceImportedLyrics();
    // Moves each system that shows staff names right until they fit.
    void MakeRoomForStaffNames();
    void CloseMeasureOfStaff();
    void FlushPendingMarks();
    void PlaceFromTag(TextBearingObject* object, int vertical, int horizontal);
    bool AttachToSliceNote(ScoreObject* mark);
    void AttachText(const char* text, int charset = 0);
    // Takes the pending rest number; true when the text is that number.
    bool TextIsRestNumber(const char* text);
    // A text placed from its page ('pghd' anchor) belongs to the page, not
    // to a measure; it is attached once the pages are made.
    bool PageAnchored() const;
    // Tag 1 turned from its anchor (tag 3) by the symbol's variant.
    void ConvertPlacement(NiffPlacementVariant variant);
    // Places a text-bearing object from tags 1 and 33 at the current tick
    // of its measure cell; gives where it was placed.
    int PlaceTextObject(TextBearingObject* object, int vertical, int horizontal);
    void KeepPageText(const char* text, int charset = 0);
    void AttachPageTexts();
    void BracketLaterTuplets();
    // Tuplet numbers of the ratios the fitting does not bracket, in the
    // file's bracket style.
    void NumberOtherTuplets(StaffMeasure* cell, int voice);
    void NumberInFileStyle(TimedObject* first, int size);
    int TupletStyleOf(const TimedObject* first) const;
    std::vector<NiffNoteNode*> tupletNodes; // notes given a tuplet, with its style
    // Per staff and measure: 1 when the file wrote a note or rest there.
    std::vector<std::uint8_t> written;
    void MarkWritten(int staff, int measure);
    bool WasWritten(int staff, int measure) const;
    struct PageText
    {
        int page;
        ScoreObject* object;
    };
    std::vector<PageText> pageTexts;
    // Tag 13's font on a text-bearing object, unless it names the excluded
    // default font (the lyric font for lyrics).
    void ApplyFontTag(TextBearingObject* object, int excluded);
    void TakeSizeAndTempo();
    bool FontLogFont(int index, win::LOGFONTA* out) const;
    void PlaceChordSymbols();
    int MakeAccent(NiffChunkContext* context, int shape, int articulation);
    void CompleteSlur(NiffNoteNode* node);
    void CompleteSlurWith(NiffNoteNode* node, int id);
    void MakeSlurs();
    void PlaceSlur(const NiffSpannerEntry& start);
    // A slur end from tag 1 and the stem's origin: its x, plus a head's
    // width past an up stem when the end is not placed from another chunk.
    win::POINT SlurEndPoint() const;
    // Shapes a slur made between two imported notes so that it clears the
    // notes between its ends.
    void FitImportedSlur(SlurObject* slur, const NiffSlurPair& pair);
    // Files a line chunk under its id (tag 18): the first opens an entry
    // (kLineFirst), the last frees it and gives it in *start (kLineLast,
    // only when both ends lie on one staff in order); others count down.
    int TakeLineChunk(int kind, int shape, std::int32_t extra, NiffSpannerEntry* start);
    void MakePedalLine(const NiffSpannerEntry& start, int shape);
    // Tag 1 (or the given default y) in layout units of the current staff.
    std::int16_t ScaledX(int value) const;
    std::int16_t ScaledStaffY(int value) const;
    NiffMeasureRecord* FindMeasureRecord(double start);
    NiffMeasureRecord* FindOrMakeMeasure(double start, int numerator, int denominator);
    void InitRecordCells(NiffMeasureRecord* record, const NiffMeasureRecord* previous);
    void ApplyBarlineCode(MeasureColumn* column);
    void ImportNoteOrRest(const std::uint8_t* record, int rest);
    // A rest of the measure's length as rests of plain values that fill it.
    void ImportMeasureRest(const std::uint8_t* record, int ticks);
    // The staff's height (tag 17) in inches by the file's units; 0 when the
    // file gives none.
    double StaffInches(int height) const;
    void HideImportedStaves();
    void FileChord(NiffNoteNode* node);
    // Keeps a grace note for the next note of the staff.
    void KeepGrace(NiffNoteNode* node);
    // Places the grace notes that lead a chord, from cursor on (the end of
    // what comes before them); the tick after them, or -1 without any.
    int PlaceGraces(NiffChordRecord* chord, ObjectList* list, int cursor, int shift, int voice);
    // One note of a node at tick, into the voice list.
    NoteObject* PlaceNote(NiffNoteNode* node, int tick, int stemCode, ObjectList* list,
                          const NiffChordRecord* chord, int voice);
    static int ShiftedTick(int tick, int shift);
    void SeparateVoices();
    // A stem's (or a rest's) voice record, made current.
    void TakeVoiceRecord();
    void ForgetVoiceRecords();
    void PlaceChain(NiffChordRecord* first, int voice);
    void ConnectTies(NiffNoteNode* node, NoteObject* note, const NiffChordRecord* chord,
                     int voice);
    // Keeps the notes of a tie made and the side it arches on.
    void RecordTie(const NiffNoteNode* start, const NiffNoteNode* end, NoteObject* note);
    // Turns the ties the formatting made to the side the file or the voices
    // give them.
    void ApplyTieDirections();
    bool TagPresent(int id) const { return id >= 0 && id < kNiffTagIds && present[id] != 0; }
    std::int16_t TagShort(int id, int index = 0) const;
    std::uint8_t TagByte(int id, int index = 0) const;
    void SetTagShort(int id, std::int16_t value);
    // Tag 3's chunk kind, four bytes.
    const char* AnchorTag() const;
    // Tag 1, when it follows the chunk, as the origin.
    void TakeOrigin(std::int16_t origin[2]) const;
};

// Reads a NIFF file into a new document with its view, named documentName;
// null when the import failed or was abandoned (the new view is closed).
ScoreView* ImportNiff(const char* path, const char* documentName);
// The entry File Open and File Import use for ".nif": the document is named
// after the file with "_NIFF"; the view stands at the first page.
ScoreView* ImportNiffFile(const char* path);

extern NiffImporter* gNiffImporter;
// Bytes the node pool hands out in one import; past it the import stops
// as out of memory. Tests lower it.
extern std::size_t gNiffNodeBudget;
