#pragma once
// A score: its settings, staves, pages with their systems, fonts and text
// styles, and its change counter, all of it inside its own DocumentPool so
// that undo covers it wholly and closing it frees everything at once.
#include "model/DocumentObserver.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/FontRecords.h"
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "model/ScorePage.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <new>

class ScoreView;
class Staff;
class StaffMeasure;
struct UndoRecord;

// A font slot: a font reference (face index low 16 bits, variant high 16
// bits), its use count and its name; the settings' measure-number font
// has the same form.
struct FontSlotRecord
{
    std::int32_t fontReference = -1;
    std::uint16_t uses = 0;
    char name[32] = {};
};

// A text style (QuickFont): its font reference, its name and whether the
// slot is in use; the font's LOGFONT is in the program's font tables.
struct TextStyleRecord
{
    std::int32_t fontReference = -1;
    char name[32] = {};
    std::uint8_t inUse = 0;
};

struct FaceUsage
{
    std::int16_t face = -1;
    std::uint16_t count = 0;
};

// The last request of the go-to and find-measure dialogs.
struct NavigationState
{
    std::uint8_t flags = 0;
    std::int32_t values[3] = {};
};

class ScoreDocument : public ScoreObject
{
  public:
    static constexpr int kMaxStaves = 128;
    static constexpr int kStaffSlots = 135;
    static constexpr int kMaxMeasuresPerSystem = DocumentSettings::kMaxMeasuresPerSystem;
    static constexpr int kMaxSystemsPerPage = DocumentSettings::kMaxSystemsPerPage;
    static constexpr int kTextStyles = 64;
    static constexpr int kDefaultTextStyles = 24;
    static constexpr int kFontSlots = 64;
    static constexpr int kMinPageExtent = 4096;
    static constexpr std::int32_t kPageTopOffset = 30720;
    // Left edge of the first system relative to the page's left margin.
    static constexpr std::int32_t kSystemOrigin = 30720;
    static constexpr std::uint16_t kLastObjectId = 65535;
    static constexpr int kVelocitySettings = 11;
    static constexpr int kChordFileNameSize = 520;

    explicit ScoreDocument(DocumentPool* ownPool);

    // A bare document in its pool (no staves, pages without systems), the
    // pool named "DOCUMENT"; null when the pool is exhausted.
    static ScoreDocument* ConstructInPool(DocumentPool* ownPool);

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }

    // A new object of the type in this document's pool, not linked to
    // anything; null for a type without a document factory case or when
    // the pool is exhausted.
    ScoreObject* CreateObject(std::uint32_t type);

    // Memory for an object of T from the pool, constructed with args.
    template <typename T, typename... Args> T* NewObject(Args&&... args)
    {
        void* memory = pool ? pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(T))) : nullptr;
        return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
    }

    // The staff of an index 0 to the staff count, else null.
    // Inline: walks over the cells ask for their staff at every step.
    Staff* StaffAt(int index) const
    {
        if (index < 0 || index >= kStaffSlots || index > staffCount)
            return nullptr;
        return staves[index];
    }
    // The four BCD centimetre margins (left, top, right, bottom) in layout
    // units at the document's staff scale, rounded.
    void BcdRectToUnits(win::RECT* out, const std::uint16_t bcd[4]) const;
    // The settings as they are stored, with the live counts.
    DocumentSettings StoredSettings() const;

    // Brackets every change: the step's codes, view state and shadows. Begin
    // returns the newest undo record (null when undo is off); End returns
    // the change count (0 when undo is off).
    static UndoRecord* BeginUndoStep(ScoreDocument* document, ScoreView* view, std::uint8_t code1,
                                     std::uint8_t code2, std::uint8_t code3);
    static int EndUndoStep(ScoreDocument* document, ScoreView* view, std::uint8_t code1,
                           std::uint8_t code2, std::uint8_t code3);
    static void SetUndoOperation(ScoreDocument* document, std::uint8_t code);
    static void TakeUndoSnapshot(ScoreDocument* document);
    // Frees the shadows; the next undo step takes the snapshot, so a
    // document that is only read never holds a second copy of its pool.
    static void DeferUndoSnapshot(ScoreDocument* document);
    static void ClearUndoHistory(ScoreDocument* document);
    // Every page takes the margins of its side's master page (a master
    // frame with an empty side first takes the program's frame), and the
    // pages are laid out again from the first.
    static void ApplyMasterPageMargins(ScoreDocument* document, ScoreView* view);

    // The views observing the document. The list is kept outside the pool,
    // so that undo, which puts pool bytes back, never puts back a list.
    void AddObserver(DocumentObserver* observer);
    void RemoveObserver(DocumentObserver* observer);
    // Every observer leaves (the document is going away).
    void DetachObservers();
    void Notify(const DocumentNotice& notice);
    void Notify(DocumentChange change, ScoreView* origin = nullptr);

    DocumentSettings settings;
    DocumentPool* pool;
    ScoreView* mainView = nullptr;
    Staff* staves[kStaffSlots] = {};
    // The live staff and measure counts; StoredSettings() puts them in the
    // settings block.
    std::int32_t staffCount = 0;
    std::int32_t measureCount = 0;
    ScorePage leftMasterPage;
    ScorePage rightMasterPage;
    ScorePage firstPage;
    std::int32_t measureCapacity = 0;
    double staffScale = 0;
    std::int32_t pageWidth = kMinPageExtent;
    std::int32_t pageHeight = kMinPageExtent;
    std::int32_t pageTop = kMinPageExtent - kPageTopOffset;
    DocumentSettings previousSettings;
    // Seconds, minutes, hours, day, month (0-11), years since 1900,
    // weekday, day of the year, daylight-saving flag.
    std::int32_t createdAt[9] = {};
    // The default fonts of new objects: texts, lyrics and the third
    // record, made from text style slots 0, 4 and 3.
    static constexpr int kTextFontSlots[3] = {0, 4, 3};
    FontChoice textFonts[3];
    char* rightsNotice = nullptr;
    char* title = nullptr;
    TextStyleRecord textStyles[kTextStyles];
    FontSlotRecord fontSlots[kFontSlots];
    FaceUsage faceUsage[kFontSlots];
    std::uint32_t nextObjectId = 0;
    NavigationState navigation;
    std::uint16_t pictureCount = 0;
    // The music font in use (the id is in the settings): its table record,
    // glyph metrics and note-head widths, made by SetupDocumentMusicFont.
    DocumentMusicFont musicFontRecord;
    std::uint8_t repeatsAnalysed = 0;
    std::uint8_t repeatResults[2] = {};
    std::uint8_t staffMute[kMaxStaves] = {};
    std::uint8_t staffSolo[kMaxStaves] = {};
    std::int8_t mixerLevels[kMaxStaves] = {};
    std::uint8_t readFromOldVersion = 0;
    std::uint8_t velocityOffsets[kVelocitySettings] = {};
    // The chord definition file's name, without a folder.
    char chordFileName[kChordFileNameSize] = {};
    // The view location the file was saved with: u16 page number, system
    // row, staff index, measure index (low 8 bits), zoom step, 2 zeros.
    std::uint8_t savedViewLocation[8] = {};
    // Where LastPage found the end of the page chain. It lives in the pool,
    // so undo puts it back with the chain; LastPage checks it is still a
    // page of the chain before it trusts it, and a page is forgotten here
    // before it is freed.
    ScorePage* lastPageSeen = nullptr;
};

// The first open document; the list runs through the pools' nextDocument.
extern ScoreDocument* gDocumentList;
// Whether Save (57603) on the file tool bar is enabled.
extern std::uint8_t gSaveEnabled;
constexpr std::uint32_t kCommandSave = 57603;

// The document's memory from its own pool, or null.
ScoreDocument* AllocDocument(DocumentPool* pool);
// Builds a document in memory from AllocDocument: its pages, staves,
// staff measures and systems from the settings. The document is returned
// also when the pool ran out on the way; it then lacks staves or systems.
ScoreDocument* ConstructDocument(void* memory, DocumentPool* pool,
                                 const DocumentSettings& settings);
// Both steps; null only when the document itself cannot be allocated. An
// empty pool first takes one block for the measure frame of the settings
// and for the records of gNextDocumentRecordBytes.
ScoreDocument* NewDocument(DocumentPool* pool, const DocumentSettings& settings);
// Bytes of score-file records the next new document is read from, set by
// the loader just before it makes the document; NewDocument takes it and
// sets it back to 0.
extern std::size_t gNextDocumentRecordBytes;
// The first block NewDocument takes: the measure frame of staffCount and
// measureCount, and pool room for recordBytes of file records. Counts a
// file gave are bounded by its size too: the frame is kept within what
// records of recordBytes can describe.
std::size_t FirstDocumentBlockBytes(int staffCount, int measureCount, std::size_t recordBytes);
// Takes the document out of the document list and releases what it holds
// outside its pool; the pool itself stays.
void DestroyDocument(ScoreDocument* document);
// Returns every block of the pool to the heap and frees the pool record,
// which must come from new.
void FreeDocumentPool(ScoreDocument* document);

// Counts one change, except while the player runs; an unrecorded document
// (its pool keeps no shadows) never counts as changed.
void SetDocumentModified(ScoreDocument* document);
void SetDocumentChangeCount(ScoreDocument* document, std::uint32_t count);
// Also takes the document's present undo state as the one its file holds.
void ClearDocumentModified(ScoreDocument* document);
// After an undo or redo: the document is unchanged exactly when it is back
// in the state its file holds, and changed otherwise.
void UpdateModifiedAfterUndo(ScoreDocument* document);
// A new undo history starts from the blocks as they are (taken as the
// file's state when the document is unchanged).
void RestartUndoStates(DocumentPool* pool);

// -2 the left master page, -1 the right one, 0 and up counted from the
// first page (other negatives give the first page); null past the end.
ScorePage* PageAt(ScoreDocument* document, int index);
// The number of the page at the index, or the last page's number + 1.
int PageNumberAtIndex(ScoreDocument* document, int index);
// The first page after `after` (from the first page when null) with the number.
ScorePage* FindPageByNumber(ScoreDocument* document, int number, ScorePage* after);
// The number where a run of non-decreasing page numbers ends; 0 for null.
int LastPageNumberOfRun(ScorePage* page);
