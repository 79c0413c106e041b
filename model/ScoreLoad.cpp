#include "model/LayoutHooks.h"
#include "model/ScoreLoad.h"

#include "model/BcdNumbers.h"
#include "model/ColumnRetiming.h"
#include "model/FileIO.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureTrim.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/PageQueries.h"
#include "model/PageSides.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileColumns.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScoreFilePages.h"
#include "model/ScoreFileStyles.h"
#include "model/ScoreFileTrailer.h"
#include "model/ScoreVerify.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "notes/LyricLines.h"
#include "notes/TimedObject.h"
#include "render/MusicFonts.h"
#include "text/ChordSetBinding.h"
#include "text/TextServices.h"
#include "win/files.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
constexpr std::size_t kMaxScoreFileSize = std::size_t{1} << 30;
constexpr char kOpenCaption[] = "Open VL File";
// The source tags of the two internal-error reports of opening a file.
constexpr char kLoadSource[] = "VLFile";
constexpr int kHeaderTagLine = 735;
constexpr int kFatalTagLine = 892;

// The lead-in and the header into the settings, then a walk over the
// front so that header counts the file cannot hold give the number of the
// step that runs short before a document of their size is built. False
// with the error (the header's own is 0) when the load cannot go on.
bool ReadLeadInAndHeader(ScoreFileReader* in, ScoreLeadIn* leadIn, DocumentSettings* settings,
                         int* error)
{
    gFileErrorDetail = 0;
    switch (ReadLeadInStatus(in, leadIn))
    {
    case LeadInStatus::NotScoreFile:
        *error = ScoreLoadError::NotAScoreFile;
        return false;
    case LeadInStatus::Short:
        *error = ScoreLoadError::CannotRead;
        return false;
    case LeadInStatus::Ok:
        break;
    }
    *error = ScoreLoadError::Header;
    if (!ReadHeader(in, *leadIn, gDefaultDocumentSettings, settings))
        return false;
    // More staves than a document holds: the number the verifier gives a
    // staff count it cannot take, so that the user is told.
    if (settings->staffCount > ScoreDocument::kMaxStaves)
    {
        *error = ScoreVerifyError::StaffCount;
        return false;
    }
    *error = ScanScoreFront(*in, *settings, leadIn->version);
    return *error == 0;
}

void Discard(ScoreDocument* document)
{
    DestroyDocument(document);
    FreeDocumentPool(document);
}

// Tells NewDocument, for as long as it lives, the record bytes the next
// document is read from.
class NextDocumentRecords
{
  public:
    explicit NextDocumentRecords(std::size_t bytes) { gNextDocumentRecordBytes = bytes; }
    ~NextDocumentRecords() { gNextDocumentRecordBytes = 0; }
    NextDocumentRecords(const NextDocumentRecords&) = delete;
    NextDocumentRecords& operator=(const NextDocumentRecords&) = delete;
};
} // namespace

namespace
{
int LoadPartial(const std::uint8_t* data, std::size_t size, bool withMeasures, LoadedScore* loaded,
                int* error)
{
    ScoreFileReader in(data, size);
    ScoreLeadIn leadIn;
    // A copy: the defaults seed the header but are never written to.
    DocumentSettings settings = gDefaultDocumentSettings;
    if (!ReadLeadInAndHeader(&in, &leadIn, &settings, error))
        return 0;
    auto* pool = new DocumentPool();
    pool->keepShadows = 1;
    ScoreDocument* document = nullptr;
    {
        const NextDocumentRecords records(in.Remaining());
        document = NewDocument(pool, settings);
    }
    if (!document)
    {
        delete pool;
        *error = ScoreFileError::ReadMasterStaffMissing;
        return 0;
    }
    ScoreSystem* system = ConstructSystem(AllocSystem(document), document, &document->firstPage);
    if (!system || !system->staffOffsets || !system->staffFlags ||
        document->staffCount != settings.staffCount)
    {
        Discard(document);
        *error = ScoreFileError::ReadMasterStaffMissing;
        return 0;
    }
    gReadingFileVersion = static_cast<std::uint16_t>(leadIn.version);
    document->readFromOldVersion = leadIn.version < 33 ? 1 : 0;
    gFileErrorDetail = 0;
    loaded->notices.clear();
    int failure =
        ReadScoreFront(&in, document, leadIn, gMusicFontName, system, &loaded->notices);
    if (!failure && withMeasures)
        failure = ReadMeasureSection(&in, document, leadIn.version);
    if (failure)
    {
        Discard(document);
        *error = failure;
        return 0;
    }
    loaded->document = document;
    loaded->viewSystem = system;
    loaded->version = leadIn.version;
    return 1;
}
} // namespace

int LoadScoreFront(const std::uint8_t* data, std::size_t size, LoadedScore* loaded, int* error)
{
    return LoadPartial(data, size, false, loaded, error);
}

int LoadScoreThroughMeasures(const std::uint8_t* data, std::size_t size, LoadedScore* loaded,
                             int* error)
{
    return LoadPartial(data, size, true, loaded, error);
}

namespace
{
// The columns beyond m + 1 are spares: each becomes a copy of column m + 1
// with its own index and no extra measures.
void FillSpareColumns(ScoreDocument* document)
{
    const MeasureColumn* last = ColumnAt(document, document->measureCount + 1);
    if (!last)
        return;
    for (int m = document->measureCount + 2; m < document->measureCapacity; ++m)
        if (MeasureColumn* column = ColumnAt(document, m))
        {
            CopyColumnSettings(column, last);
            column->index = static_cast<std::uint16_t>(m);
            column->extraMeasures = 0;
        }
}

void CopyMeter(StaffMeasure* to, const StaffMeasure* from, bool withClefAndKey)
{
    to->beats = from->beats;
    to->beatShift = from->beatShift;
    if (withClefAndKey)
        to->clefKey = static_cast<std::uint16_t>(
            (to->clefKey & ~(StaffMeasure::kClefMask | StaffMeasure::kKeyMask)) |
            (from->clefKey & (StaffMeasure::kClefMask | StaffMeasure::kKeyMask)));
}

// Old files number their measures from column 0 when columns 1 and 2
// carry no numbers.
void NumberOldColumns(ScoreDocument* document)
{
    const MeasureColumn* first = ColumnAt(document, 1);
    const MeasureColumn* second = ColumnAt(document, document->measureCount >= 2 ? 2 : 0);
    if (!first || !second || first->displayedNumber != 0 || second->displayedNumber != 0)
        return;
    const MeasureColumn* previous = nullptr;
    for (int m = 0; m < document->measureCapacity; ++m)
    {
        MeasureColumn* column = ColumnAt(document, m);
        if (!column)
            break;
        column->displayedNumber =
            previous ? static_cast<std::uint16_t>(previous->displayedNumber + previous->extraMeasures + 1)
                     : 0;
        previous = column;
    }
}

void NumberPages(ScoreDocument* document, int version)
{
    ScorePage* first = &document->firstPage;
    if (first->pageNumber >= 1 && version >= 20)
        return;
    int number = version < 20 && document->settings.firstPageNumber != 0
                     ? document->settings.firstPageNumber
                     : 1;
    for (ScorePage* page = first; page; page = static_cast<ScorePage*>(page->next))
        page->pageNumber = static_cast<std::int16_t>(number++);
}

// What the file does not store, and the repairs of older versions.
void CopyLayoutSettings(ScoreDocument* document);

void FinishLoad(ScoreDocument* document, int version, int fileMeasureCount)
{
    if (version < 23)
        NumberOldColumns(document);
    RenumberMeasures(document);
    NumberPages(document, version);
    const int staves = document->staffCount;
    for (int s = 0; s <= staves; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            continue;
        staff->staffNumber = static_cast<std::uint8_t>(s);
        StaffMeasure* lead = staff->MeasureAt(0);
        const StaffMeasure* first = staff->MeasureAt(1);
        if (lead && first)
            CopyMeter(lead, first, false);
        // Measures the pages added take the clef of the one before.
        for (int m = fileMeasureCount + 1; m <= document->measureCount + 1; ++m)
        {
            StaffMeasure* measure = staff->MeasureAt(m);
            const StaffMeasure* before = staff->MeasureAt(m - 1);
            if (measure && before)
                measure->clefKey = static_cast<std::uint16_t>(
                    (measure->clefKey & ~StaffMeasure::kClefMask) | before->Clef());
        }
    }
    TakeFirstColumnAsTemplate(document);
    for (int s = 1; s <= staves; ++s)
    {
        Staff* staff = document->StaffAt(s);
        const StaffMeasure* model = staff ? staff->MeasureAt(0) : nullptr;
        if (!model)
            continue;
        for (int m = fileMeasureCount + 1; m < document->measureCapacity; ++m)
            if (StaffMeasure* spare = staff->MeasureAt(m))
                CopyMeter(spare, model, true);
    }
    CopyLayoutSettings(document);
}

// A score without lyrics keeps its lines at offset 0; one with lyrics has
// its first line kept clear of the lyric font.
void FitLyricLines(ScoreView* view, ScoreDocument* document)
{
    bool lyrics = false;
    for (std::uint32_t used : gLyricLineUsed)
        lyrics = lyrics || used != 0;
    if (!lyrics)
    {
        for (std::int16_t& offset : document->settings.lyricOffsets)
            offset = 0;
        return;
    }
    FitLyricLinesToFont(view);
}

// The text tool bar shows text style 0; the document's default text and
// lyric fonts are its styles 0 and 4 as read.
void ShowLoadedFonts(ScoreDocument* document)
{
    FontChoice style;
    if (FillFontChoice(document, kQuickFontTable, 0, 0, &style))
        User().ShowTextToolbarFont(&style);
    for (int i = 0; i < 2; ++i)
        FillFontChoice(document, kQuickFontTable, ScoreDocument::kTextFontSlots[i], 0,
                       &document->textFonts[i]);
}

bool TakesStyleSlot18Move(std::uint32_t type)
{
    namespace T = ObjectType;
    static constexpr std::uint32_t kTypes[] = {
        T::MidiEvent,  T::PedalMark,  T::DynamicMarking, T::TempoMark,    T::Accent,
        T::TextLine,   T::Lyric,      T::Clef,           T::KeySignature, T::Accidental,
        T::ChordSymbol, T::Text,      T::StaffLabel,     T::Tuplet,       T::MeasureEnd,
        T::RepeatEnding, T::OctaveLine,
    };
    for (std::uint32_t t : kTypes)
        if (t == type)
            return true;
    return false;
}

void RetargetObject(ScoreObject* object)
{
    if (!object || !TakesStyleSlot18Move(object->typeId))
        return;
    auto* text = static_cast<TextBearingObject*>(object);
    if (!(text->flags & TextBearingObject::kWinFont) && text->fontSlot == kMovedSlotSource)
        text->fontSlot = gMovedStyleSlot;
}

void RetargetChain(ScoreObject* first)
{
    for (ScoreObject* o = first; o; o = o->next)
        RetargetObject(o);
}

ScoreObject* FirstIn(ObjectList* list)
{
    return list && list != kPlaceholderList ? list->next : nullptr;
}

void StampCreatedNow(ScoreDocument* document)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int fields[9] = {local.tm_sec,  local.tm_min,  local.tm_hour,
                           local.tm_mday, local.tm_mon,  local.tm_year,
                           local.tm_wday, local.tm_yday, local.tm_isdst};
    for (int i = 0; i < 9; ++i)
        document->createdAt[i] = fields[i];
}
// The whole page: its systems with the ledger-line notes above and below.
win::RECT WholePageRect(const ScoreDocument* document)
{
    return {kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + document->pageWidth,
            kPageTopOrigin + document->pageHeight};
}

// A plain score opened as the template of a new one: the score ends with
// page 1, page 1 keeps its measures' signs and loses its barlines, and
// every later measure takes the signs of its staff's measure 1.
void KeepFirstPageAsTemplate(ScoreView* view)
{
    ScoreDocument* document = Views().Document(view);
    if (ScoreSystem* last = LastSystemOf(&document->firstPage))
    {
        Views().SetCurrentPage(view, &document->firstPage);
        Views().SetLocation(view, 1, last->lastMeasure);
        TrimScoreFromMeasure(view, last, last->lastMeasure + 1);
        Views().SetCurrentPage(view, &document->firstPage);
        Views().SetLocation(view, 1, 1);
        LayoutCalls().LayoutPageSystems(&document->firstPage, view);
        const win::RECT page = WholePageRect(document);
        Views().SelectNotesInRect(view, &page, 0);
        Views().SetLocation(view, 1, 1);
    }
    const ScorePage& page = document->firstPage;
    if (page.firstSystem)
        for (int m = page.firstMeasure; m <= page.lastMeasure; ++m)
            if (MeasureColumn* column = ColumnAt(document, m))
                column->barlineByte = 0;
    for (int s = 1; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        const StaffMeasure* first = staff ? staff->MeasureAt(1) : nullptr;
        if (!first)
            continue;
        for (int m = 2; m <= document->measureCount + 1; ++m)
            if (StaffMeasure* measure = staff->MeasureAt(m))
                CopyMeter(measure, first, true);
    }
}
} // namespace

namespace
{
// One block for the objects the rest of the file holds, so that the pool
// does not grow by many steps while it is read; none when the document
// was made with most of that room already (NewDocument sizes its first
// block from the file, and the pool grows as usual past an estimate).
void ReservePoolForRecords(ScoreDocument* document, std::size_t recordBytes)
{
    const std::size_t wanted = FirstDocumentBlockBytes(0, 0, recordBytes);
    std::size_t room = 0;
    for (const PoolChunk* c = document->pool->freeList; c; c = c->link)
        room = std::max<std::size_t>(room, c->size);
    if (room < wanted / 2 && wanted > MemoryPool::kMinBlockSize)
        document->pool->AddBlock(wanted, document->pool->keepShadows != 0);
}

// Margins written in inches (files from before centimetre notation) are
// converted, on both master pages and every page, and the frames' layout
// rectangles computed again from them.
void ConvertMarginsToCentimetres(ScoreDocument* document)
{
    RepairMasterFrames(document);
    auto convert = [document](PageMarginObject& frame) {
        std::uint32_t values[4];
        for (int i = 0; i < 4; ++i)
            values[i] = static_cast<std::uint32_t>(frame.margins[i]);
        MarginsInchToCm(values);
        std::uint16_t bcd[4];
        for (int i = 0; i < 4; ++i)
        {
            frame.margins[i] = static_cast<std::int32_t>(values[i]);
            bcd[i] = static_cast<std::uint16_t>(values[i]);
        }
        document->BcdRectToUnits(&frame.rect, bcd);
    };
    convert(document->leftMasterPage.margin);
    convert(document->rightMasterPage.margin);
    for (ScoreObject* page = &document->firstPage; page; page = page->next)
        convert(static_cast<ScorePage*>(page)->margin);
}

// The document's copy of the page and layout settings (bytes 70 to 157).
void CopyLayoutSettings(ScoreDocument* document)
{
    std::uint8_t live[DocumentSettings::kSize];
    std::uint8_t copy[DocumentSettings::kSize];
    document->settings.Write(live);
    document->previousSettings.Write(copy);
    std::memcpy(copy + 70, live + 70, 158 - 70);
    document->previousSettings.Read(copy);
}
} // namespace

void RepairMasterFrames(ScoreDocument* document)
{
    struct Side
    {
        ScorePage* master;
        const PageMarginObject* program;
    };
    const Side sides[] = {{&document->leftMasterPage, &gLeftPageMargins},
                          {&document->rightMasterPage, &gRightPageMargins}};
    for (const Side& side : sides)
    {
        PageMarginObject& frame = side.master->margin;
        if (std::all_of(std::begin(frame.margins), std::end(frame.margins), [](std::int32_t m) { return m >= 1; }))
            continue;
        std::uint16_t bcd[4];
        for (int i = 0; i < 4; ++i)
        {
            frame.margins[i] = side.program->margins[i];
            bcd[i] = static_cast<std::uint16_t>(frame.margins[i]);
        }
        document->BcdRectToUnits(&frame.rect, bcd);
    }
}

void RetargetStyleSlot18(ScoreDocument* document)
{
    if (!document || gMovedStyleSlot == 0)
        return;
    for (ScoreObject* page = &document->leftMasterPage; page; page = page->next)
        RetargetChain(static_cast<ScorePage*>(page)->pageObjects.next);
    for (int s = 1; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            continue;
        RetargetObject(&staff->nameLabel);
        RetargetChain(staff->staffObjects.next);
        for (int m = 0; m < document->measureCapacity; ++m)
        {
            StaffMeasure* measure = staff->MeasureAt(m);
            if (!measure)
                continue;
            RetargetChain(measure->FirstAttached());
            for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
                for (ScoreObject* o = measure->FirstInVoice(voice); o; o = o->next)
                    if (IsNoteOrRest(o))
                        RetargetChain(FirstIn(static_cast<TimedObject*>(o)->attached));
        }
    }
}

namespace
{
// Texts read before the file's text styles wait for them in here.
struct StyleTextsScope
{
    StyleTextsScope() : former(gTextsAwaitingStyles) { gTextsAwaitingStyles = &texts; }
    ~StyleTextsScope() { gTextsAwaitingStyles = former; }
    StyleTextsScope(const StyleTextsScope&) = delete;
    StyleTextsScope& operator=(const StyleTextsScope&) = delete;

    std::vector<TextBearingObject*> texts;
    std::vector<TextBearingObject*>* former;
};
} // namespace

int LoadScore(ScoreFileReader* in, ScoreView* view, const ScoreLeadIn& leadIn,
              std::vector<std::string>* notices)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    if (!document)
        return ScoreFileError::ReadMasterStaffMissing;
    std::memset(gLyricLineUsed, 0, sizeof gLyricLineUsed);
    gFileErrorDetail = 0;
    const int version = leadIn.version;
    gReadingFileVersion = static_cast<std::uint16_t>(version);
    document->readFromOldVersion = version < 33 ? 1 : 0;
    const int fileMeasureCount = document->measureCount;
    StyleTextsScope styleTexts;
    int failure =
        ReadScoreFront(in, document, leadIn, gMusicFontName, Views().ScrollSystem(view), notices);
    if (failure)
        return failure;
    FillSpareColumns(document);
    ReservePoolForRecords(document, in->Remaining());
    ColumnRetiming retiming(document, document->measureCount);
    if ((failure = ReadMeasureSection(in, document, version, &retiming)))
        return failure;
    retiming.Finish();
    bool pagesEndedEarly = false;
    if ((failure = ReadPageSection(in, document, version, &pagesEndedEarly)))
        return failure;
    Views().SetCurrentPage(view, &document->firstPage);
    ClampMeasureCountToPages(document);
    // A page list cut short by "FONT" ends the file for the reader.
    if (pagesEndedEarly)
        StartTrailingSections(document);
    else if ((failure = ReadTrailingSections(in, document, version)))
        return failure;
    FollowMusicFaceOfStyles(document, &styleTexts.texts);
    StampCreatedNow(document);
    FinishLoad(document, version, fileMeasureCount);
    if (gTemplateChosen && !win::HasExtension(gOpenPath, ".tpl"))
        KeepFirstPageAsTemplate(view);
    RepairMasterFrames(document);
    LayoutCalls().PaginateToEnd(document, view);
    // Systems that cannot all stand on the paper are dealt out again; the
    // settings then count the measures the pages hold, as a new score's do.
    if (LayoutCalls().FitSystemsToPages(document, view))
        document->settings.measureCount = static_cast<std::uint16_t>(document->measureCount);
    LayoutCalls().PlaceSystemsOffThePaper(document, view);
    if (version < kFirstCurrentStyleVersion)
        RetargetStyleSlot18(document);
    Views().SaveLocation(view);
    LayoutCalls().LayoutAllPageSystems(document, view);
    Views().RestoreLocation(view);
    if (!document->settings.lengthsInCm)
    {
        ConvertMarginsToCentimetres(document);
        document->settings.lengthsInCm = 1;
    }
    CopyLayoutSettings(document);
    Views().UpdatePageBar(view);
    Views().UpdateScrollRanges(view);
    char text[64];
    std::snprintf(text, sizeof text, "  %s: %d", "Pages", document->settings.pageCount);
    User().StatusText(1, text);
    std::snprintf(text, sizeof text, "  %s: %d", "Measures", document->measureCount);
    User().StatusText(2, text);
    LoadDocumentChordFile(document);
    ShowLoadedFonts(document);
    FitLyricLines(view, document);
    return 0;
}

ScoreView* LoadScoreBytes(const std::uint8_t* data, std::size_t size, const char* name,
                          int* error, int* version)
{
    ScoreFileReader in(data, size);
    ScoreLeadIn leadIn;
    DocumentSettings settings = gDefaultDocumentSettings;
    if (!ReadLeadInAndHeader(&in, &leadIn, &settings, error))
        return nullptr;
    gEmergencySaveFlag = 0;
    gVersion15Variant = 0;
    gScoreFileLeadIn = static_cast<std::uint8_t>(leadIn.form);
    const bool version15 = leadIn.version == 15;
    // Version 15 exists in more than one layout: Shift reads it as 16,
    // Ctrl in its earlier record layouts.
    if (leadIn.version == 15)
    {
        if (win::GetKeyState(win::VK_SHIFT) < 0)
            leadIn.version = 16;
        else if (win::GetKeyState(win::VK_CONTROL) < 0)
            gVersion15Variant = 1;
    }
    gScoreFileVersion = static_cast<std::uint8_t>(leadIn.version);
    BringOpenedSettingsUpToDate(&settings, leadIn.version);
    ScoreView* view = nullptr;
    {
        const NextDocumentRecords records(in.Remaining());
        view = Views().NewView(settings, name);
    }
    const ScoreDocument* made = Views().Document(view);
    const ScoreSystem* own = Views().ScrollSystem(view);
    if (!made || made->staffCount != settings.staffCount || !own || !own->staffOffsets ||
        !own->staffFlags)
    {
        Views().CloseView(view);
        *error = ScoreFileError::ReadMasterStaffMissing;
        return nullptr;
    }
    std::vector<std::string> notices;
    gFileIOActive = 1;
    const int failure = LoadScore(&in, view, leadIn, &notices);
    gFileIOActive = 0;
    gFileErrorLine = failure;
    if (gEmergencySaveFlag)
    {
        // A fatal error met while reading: the score is given up.
        gEmergencySaveFlag = 0;
        Views().CloseView(view);
        *error = ScoreLoadError::FatalWhileReading;
        return nullptr;
    }
    // The earlier layouts of version 15 are not read again: whatever they
    // gave, the first reading's number is the one reported. New scores
    // take the failed file's measure count.
    if (failure && (version15 || gVersion15Variant))
        gDefaultDocumentSettings.measureCount = settings.measureCount;
    gVersion15Variant = 0;
    if (failure)
    {
        Views().CloseView(view);
        *error = failure;
        return nullptr;
    }
    for (const std::string& notice : notices)
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s\n %s\n %s", "ScoreLoad", "Notice: ", notice.c_str());
        User().StatusText(0, text);
    }
    if (version)
        *version = leadIn.version;
    *error = 0;
    return view;
}

int LoadScoreFrontFile(const std::string& path, LoadedScore* loaded, int* error)
{
    UnsetBytes bytes;
    if (!ReadWholeFile(path, kMaxScoreFileSize, &bytes))
    {
        *error = ScoreLoadError::CannotRead;
        return 0;
    }
    return LoadScoreFront(bytes.data(), bytes.size(), loaded, error);
}

namespace
{
std::string gLoadErrorReport;
} // namespace

void WriteLoadErrorReport(int error)
{
    gLoadErrorReport.clear();
    if (gFileErrorDetail == 0)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s [%d], inner step [%d]", "ScoreLoad",
                  "File data is invalid or corrupted.", error, gFileErrorDetail);
    gLoadErrorReport = text;
    std::fprintf(stderr, "%s\n", text);
}

const std::string& LastLoadErrorReport()
{
    return gLoadErrorReport;
}

void ReportLoadFailure(int error)
{
    char text[160];
    switch (error)
    {
    case ScoreLoadError::NotAScoreFile:
        User().Message("Not a Velmora file.", kOpenCaption, win::MB_OK | win::MB_ICONSTOP);
        return;
    case ScoreLoadError::CannotRead:
        User().Message("Can't read file.", kOpenCaption, win::MB_OK | win::MB_ICONSTOP);
        return;
    case ScoreLoadError::Header:
        std::snprintf(text, sizeof text, "%s\n %s\n %s [%d]", SourceTag(kLoadSource, kHeaderTagLine),
                      "Notice: ", "An error occurred while reading file.", 0);
        User().InternalError(text);
        return;
    case ScoreLoadError::FatalWhileReading:
        std::snprintf(text, sizeof text, "%s\n %s\n %s [%d]", SourceTag(kLoadSource, kFatalTagLine),
                      "Notice: ", "An error occurred while reading file.", gFileErrorLine);
        User().InternalError(text);
        return;
    default:
        std::snprintf(text, sizeof text, "%s[%d]", "File data is invalid or corrupted.", error);
        User().Message(text, kOpenCaption, win::MB_OK | win::MB_ICONSTOP);
        WriteLoadErrorReport(error);
    }
}
