#include "interchange/NiffImport.h"
#include "interchange/InterchangeState.h"

#include "interchange/ImportFile.h"
#include "interchange/InterchangeMessages.h"
#include "interchange/MidiImport.h"
#include "interchange/NiffCodeTables.h"
#include "interchange/NodePool.h"
#include "midi/PlaySettings.h"
#include "midi/Transcription.h"
#include "model/BcdNumbers.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/NewScore.h"
#include "model/ObjectChains.h"
#include "model/ScoreTitles.h"
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "model/UserServices.h"
#include "notes/AccentObject.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricObject.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteDuration.h"
#include "notes/TupletObject.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/RestObject.h"
#include "notes/RestPlacement.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "render/ChordFormat.h"
#include "render/DocumentFonts.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/Pagination.h"
#include "render/PaginationPages.h"
#include "render/StaffRow.h"
#include "render/StyleFonts.h"
#include "render/SystemPlacement.h"
#include "shell/ProgressDialog.h"
#include "shell/UserInterfaceServices.h"
#include "signs/BracketTextObject.h"
#include "signs/ClefObject.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinObject.h"
#include "signs/KeySignatureObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/PedalMarkObject.h"
#include "signs/PerformanceMarkServices.h"
#include "signs/RepeatEndingObject.h"
#include "signs/TempoMarkObject.h"
#include "signs/WicketteObject.h"
#include "text/ChordSymbolObject.h"
#include "text/StaffLabelObject.h"
#include "text/TextLineObject.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/files.h"
#include "win/messages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

NiffImporter* gNiffImporter = nullptr;
std::size_t gNiffNodeBudget = std::size_t{64} << 20;

// clang-format off
const NiffTagValuePlace NiffTagValueTable[kNiffTagIds] = {
    {0, 0}, {4, 0}, {1, 4}, {4, 6}, {1, 10}, {4, 12}, {4, 16}, {2, 20}, {4, 22}, {2, 26},
    {0, 0}, {2, 28}, {2, 30}, {2, 32}, {4, 34}, {2, 38}, {0, 0}, {2, 40}, {2, 42}, {0, 0},
    {0, 0}, {1, 44}, {3, 45}, {4, 48}, {10, 52}, {0, 0}, {0, 0}, {1, 62}, {2, 64}, {1, 66},
    {1, 67}, {3, 68}, {2, 72}, {4, 74}, {2, 78}, {2, 80}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0}, {1, 82}, {2, 84}, {1, 86}, {10, 88}, {1, 98}, {2, 100}, {2, 102},
};
// clang-format on

namespace
{

// NIFF clef (shape, octave, step) to the staff's clef code and its glyph;
// -1 matches anything, the last row everything.
struct ClefRow
{
    std::int8_t shape, octave, step, code, glyph;
};
// clang-format off
constexpr ClefRow kImportClefTable[] = {
    {1, 0, 2, 0, 58},  {2, 0, 6, 3, 61},  {3, 0, 4, 2, 60},  {3, 0, 6, 1, 59},
    {1, 1, 2, 6, 64},  {1, 2, 2, 7, 65},  {2, 1, 6, 8, 66},  {2, 2, 6, 9, 67},
    {3, 0, 0, 10, 60}, {3, 0, 2, 12, 60}, {3, 0, 5, 13, 60}, {3, 0, 8, 14, 60},
    {6, -1, -1, 11, 0}, {4, -1, -1, 15, 47}, {2, 0, 4, 4, 62}, {1, 3, 2, 6, 64},
    {1, 4, 2, 7, 65},  {2, 3, 6, 8, 66},  {2, 4, 6, 9, 67},  {5, 1, 2, 6, 64},
    {5, 3, 2, 6, 64},  {5, 2, 2, 7, 65},  {5, 4, 2, 7, 65},  {3, 0, 7, 10, 60},
    {3, 0, 1, 14, 60}, {3, -1, -1, 2, 60}, {2, -1, -1, 3, 61}, {-1, -1, -1, 0, 58},
};
// clang-format on

constexpr int kMeasureStart = 1;
constexpr int kEvent = 2;
constexpr int kWhole = 4096;
constexpr int kVoiceNone = 4;
// The staff position of the middle line (positions grow downward).
constexpr int kMiddleLinePosition = -4;
constexpr char kCaption[] = "Velmora - Import NIFF";
// Chords of one staff in one measure, and ties of a staff waiting for their
// end, that the import keeps; more only come from broken files.
constexpr int kNiffMaxChords = 1024;
// Grace notes waiting for their note.
constexpr int kNiffMaxGraces = 64;
constexpr int kNiffMaxOpenTies = 256;
// A dynamic marking's place below the staff's bottom line.
constexpr std::int16_t kDynamicBelowStaff = 640;
// Hairpins below the staff, as the hairpin tool places them.
constexpr std::int16_t kHairpinBelowStaff = 512;
// Pedal marks under the dynamics.
constexpr std::int16_t kPedalBelowStaff = 1152;
// Staves shorter than this part of the tallest are small staves, of at
// least this size percent.
constexpr double kSmallStaffRatio = 0.85;
constexpr int kSmallestStaffPercent = 50;
// The largest user staff size (spaces an inch) a four-digit size holds, and
// the smallest staff scale (layout units an inch) taken.
constexpr double kLargestStaffSize = 99.99;
constexpr double kSmallestStaffScale = 32.0;
// Kinds of spanning lines in the spanner table.
constexpr int kLineOctave = 6;
constexpr int kLineEnding = 7;
constexpr int kLinePedal = 8;
// A line chunk: the line's first, one between, or its last.
constexpr int kLineFirst = 1;
constexpr int kLineMiddle = 0;
constexpr int kLineLast = 2;
// Lines without a placement: above the staff, octave signs below it.
constexpr std::int16_t kLineAboveStaff = -896;
constexpr std::int16_t kOctaveBelowStaff = 640;
constexpr std::int16_t kLineHook = 256;
// The bracket style of a pedal line drawn from its start hook's end.
constexpr std::uint8_t kPedalFromHookStyle = 128;
// Labels of octave signs (music-font glyphs) and endings, as the tools
// make them.
constexpr std::uint8_t kSymbolCharsetByte = 2;
constexpr int kOctaveLabelHeight = 340;
constexpr int kOctaveLabelWeight = 400;
constexpr int kEndingLabelHeight = 320;
constexpr int kEndingLabelWeight = 800;
// Texts and chord symbols stand this far above the staff's bottom line.
constexpr std::int16_t kTextAboveStaff = -896;
// The tempo mark's flag of a dotted beat unit.
constexpr std::uint16_t kTempoDottedUnit = 0x4000;
// The file's pages and systems a page kept for their layout; more only
// come from broken files.
constexpr std::size_t kNiffMostPageLayouts = 1024;
constexpr std::size_t kNiffMostSystemsKept = 32;
// Where PlaceTextObject put an object: page or measure-cell coordinates.
constexpr int kPlacedOnPage = 58;
constexpr int kPlacedInCell = 60;
// The QuickFont of rehearsal marks.
constexpr std::uint8_t kRehearsalFontSlot = 11;
constexpr std::uint8_t kTempoFontSlot = 7;
constexpr std::int16_t kTempoAboveStaff = -768;
constexpr int kRehearsalLift = 512;
// A text's extent counts at least this much unless its flags hold it exact.
constexpr std::uint16_t kExactExtent = 0x0010;
constexpr int kSmallestTextExtent = 64;
// Imported slurs: their ends stand this many steps off the outer head and
// this far inside the note, they clear the notes between them by this much,
// and their control points lie inside the ends by up to the inset limit.
constexpr int kSlurClearSteps = 3;
constexpr int kSlurEndInset = 76;
constexpr int kSlurClearance = 192;
constexpr double kSlurInsetLimit = 256.0;
constexpr double kSlurInsetReach = 768.0;
// Lyric lines: the default text's height and a space.
constexpr int kLyricLineStep = 448;

std::int16_t Short(const std::uint8_t* p)
{
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::int32_t Long(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The codec's message of a failure its quiet read did not show.
void ShowNiffFailure(const char* message)
{
    char caption[128] = {};
    LoadInterchangeString(kStrImportNiffCaption, caption, sizeof caption);
    AppMessageBox(message ? message : kNiffNoUsefulData, caption, win::MB_OK);
}

std::string UiText(int id)
{
    char text[256] = {};
    LoadInterchangeString(id, text, sizeof text);
    return text;
}

// Whole-note fraction num/den in ticks, in range for a 16-bit tick.
int FractionTicks(int numerator, int denominator)
{
    if (denominator == 0)
        return 0;
    const std::int64_t t = std::int64_t{numerator} * kWhole / denominator;
    return static_cast<int>(std::clamp<std::int64_t>(t, 0, 65535));
}

} // namespace

// A measure of the imported score, shared by all staves.
struct NiffMeasureRecord
{
    NiffMeasureRecord* next;
    std::int32_t number;
    std::int16_t numerator;
    std::int16_t denominator;
    double start;
    std::int32_t startTick;
    std::int32_t filled;
    std::int32_t span; // ticks to the next measure's start, 0 when unknown
    bool hasEvents; // an event time-slice was read in it on some staff
};

// One note or rest of the file while its measure is open.
struct NiffNoteNode
{
    NiffNoteNode* next; // the next node of the chord, by staff position
    NiffMeasureRecord* measure;
    NoteObject* note;
    std::int32_t absoluteTick;
    std::int32_t beamId;
    std::int32_t tupletId;
    std::int32_t tieIds[2];
    // Per tie slot: 1 above, 2 below, 0 not known; tieGiven when the file
    // said so.
    std::uint8_t tieDirections[2];
    std::uint8_t tieGiven[2];
    std::int32_t duration;
    std::int16_t tick;
    std::int8_t position;
    std::uint8_t rest;
    std::uint8_t stemCode;  // 255 up, 1 down, 0 rest
    std::uint8_t stemGiven; // 255 or 1 when a stem chunk said so
    std::uint8_t voice;
    std::uint8_t code;
    std::uint8_t dots;
    std::uint8_t tupletKind;
    std::uint8_t tupletActual;
    std::uint8_t tupletNormal;
    std::uint8_t tupletStyle; // the file's bracket style, 0 not given
    std::uint8_t accidental;
    std::uint8_t small;
    std::uint8_t silent;
    std::uint8_t invisible;
    std::uint8_t stemHidden;
    std::uint8_t beamHidden;
    std::uint8_t headKind;
    std::uint8_t staccato;
    std::uint8_t legato;
    std::uint8_t beamFan; // tag 11: 1 or 2, else 0
    std::uint8_t grace;   // tag 14
    std::uint8_t graceAccented;
    std::uint8_t voiceNumber; // the file's, from its stem's voice record
    std::uint8_t voiceGiven;
    ScoreObject* attachments; // made before the note: go after its accidental
    // Grace notes read before this note, in file order (linked by
    // graceNext); they go before its chord in its voice.
    NiffNoteNode* graces;
    NiffNoteNode* graceNext;
};

struct NiffChordRecord
{
    NiffChordRecord* next; // arrival order
    NiffChordRecord* successor;
    NiffChordRecord* predecessor;
    NiffNoteNode* first;
    std::int32_t beamId;
    std::int32_t tupletId;
    std::int32_t tick;
    std::int32_t duration;
    std::uint8_t rest;
    std::uint8_t stemCode;
    std::uint8_t stemGiven;
    std::uint8_t tieCount;
    std::uint8_t voice;
    std::uint8_t chained;
    std::uint8_t searched; // looked for a successor on a walk
    std::int32_t notes;
};

struct NiffVoiceRecord
{
    NiffVoiceRecord* next;
    std::int32_t tick;
    std::int32_t noteCount;
    std::int16_t voiceNumber;
    std::uint8_t given; // the file gave the voice number
};

struct NiffSlurPair
{
    NiffSlurPair* next;
    NiffNoteNode* first;
    NiffNoteNode* last;
    std::uint8_t above;
};

// A tie made between two imported notes and the side it arches on.
struct NiffTiePair
{
    NiffTiePair* next;
    NoteObject* start;
    NoteObject* end;
    std::uint8_t below;
};

struct NiffHiddenStaff
{
    NiffHiddenStaff* next;
    std::int32_t staff;
    std::int32_t measure;
};

struct NiffOpenTie
{
    NiffOpenTie* next;
    NiffNoteNode node; // a copy: the measure's nodes go back to the pool
};

int NiffImportClefCode(int shape, int octave, int step, int* glyph)
{
    for (const ClefRow& row : kImportClefTable)
    {
        if ((row.shape >= 0 && row.shape != shape) || (row.octave >= 0 && row.octave != octave) ||
            (row.step >= 0 && row.step != step))
            continue;
        if (glyph)
            *glyph = row.glyph;
        return row.code;
    }
    if (glyph)
        *glyph = 58;
    return 0;
}

NiffDurationCode NiffDurationToCode(int p, int q, int actual, int normal)
{
    int dots = 0;
    if (p == 0)
        p = 1, q = 8;
    if (q == 0)
        q = 8;
    if (p < 0 || q < 0)
        p = 1, q = 4;
    while (p > 0 && q > 0 && p % 2 == 0 && q % 2 == 0)
        p /= 2, q /= 2;
    if (actual >= 2)
    {
        // A custom tuplet: q scaled by its counts, with p kept from the
        // file (never 0 here).
        const std::int64_t scaled =
            std::int64_t{q} * std::max(normal, 1) / (std::int64_t{std::max(p, 1)} * actual);
        q = static_cast<int>(std::clamp<std::int64_t>(scaled, 0, 256));
        p = 1;
    }
    else
    {
        while (p > 1 && p % 2 == 1)
        {
            p >>= 1;
            q >>= 1;
            ++dots;
        }
    }
    q = std::min(q, 256);
    int code;
    if ((p == 2 && q == 1) || q == 0)
    {
        code = 13;
    }
    else
    {
        code = 12;
        for (int v = q >> 1; v > 0; v >>= 1)
            --code;
    }
    code = std::clamp(code, static_cast<int>(TimedObject::kShortestCode), 13);
    return {code, dots & 3};
}

namespace
{
// False once the view was closed (and its document with it).
bool ViewIsOpen(const ScoreView* view)
{
    for (const ScoreView* v = gViewList; v; v = v->nextView)
        if (v == view)
            return v->document != nullptr;
    return false;
}
} // namespace

NiffImporter::NiffImporter(ScoreView* v, const char* p)
    : view(v), document(v ? v->document : nullptr)
{
    std::snprintf(path, sizeof path, "%s", p ? p : "");
}

NiffImporter::~NiffImporter()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    ClearBindings();
    std::free(strings);
    strings = nullptr;
    gNodePool.ReleaseAll();
}

int NiffImporter::InvokeTagHandler(NiffTagContext* context, NiffTagHandler handler, void* data)
{
    return (this->*handler)(context, data);
}

int NiffImporter::InvokeChunkHandler(NiffChunkContext* context, NiffChunkHandler handler,
                                     void* data)
{
    if (stopped)
        return 0;
    return (this->*handler)(context, data);
}

void* NiffImporter::AllocNode(std::size_t size)
{
    void* node = nullptr;
    if (nodeBytes + size <= gNiffNodeBudget)
        node = gNodePool.Alloc(static_cast<std::ptrdiff_t>(size), false);
    if (!node)
    {
        OutOfMemoryStop();
        return nullptr;
    }
    nodeBytes += size;
    return node;
}

int NiffImporter::FindSpanner(int kind, int id, int* free) const
{
    *free = -1;
    for (int i = 0; i < kNiffSpannerEntries; ++i)
    {
        if (spanners[i].kind == kind && spanners[i].id == id)
            return i;
        if (*free < 0 && spanners[i].id == -1)
            *free = i;
    }
    return -1;
}

void NiffImporter::OutOfMemoryStop()
{
    if (stopped)
        return;
    stopped = 1;
    AppMessageBox(UiText(kStrNodeMemory).c_str(), kCaption, win::MB_OK | win::MB_ICONINFORMATION);
}

bool NiffImporter::ViewStillOpen() const
{
    return ViewIsOpen(view);
}

std::int16_t NiffImporter::TagShort(int id, int index) const
{
    const NiffTagValuePlace p = NiffTagValueTable[id];
    if (p.bytes < 2 * (index + 1))
        return 0;
    return Short(tagValues + p.place + 2 * index);
}

std::uint8_t NiffImporter::TagByte(int id, int index) const
{
    const NiffTagValuePlace p = NiffTagValueTable[id];
    return index < p.bytes ? tagValues[p.place + index] : 0;
}

const char* NiffImporter::AnchorTag() const
{
    return reinterpret_cast<const char*>(tagValues + NiffTagValueTable[3].place);
}

void NiffImporter::TakeOrigin(std::int16_t origin[2]) const
{
    if (!TagPresent(1))
        return;
    origin[0] = TagShort(1);
    origin[1] = TagShort(1, 1);
}

void NiffImporter::SetTagShort(int id, std::int16_t value)
{
    const NiffTagValuePlace p = NiffTagValueTable[id];
    if (p.bytes >= 2)
        std::memcpy(tagValues + p.place, &value, 2);
}

void NiffImporter::ResetState()
{
    gNodePool.ReleaseAll();
    nodeBytes = 0;
    spanners = nullptr;
    firstMeasure = lastMeasure = currentMeasure = nullptr;
    foundMeasure = nullptr;
    measureStartNaN = false;
    measureOfStart.clear();
    measureRecords = 0;
    firstChord = lastChord = currentChord = nullptr;
    chordCount = 0;
    currentNode = nullptr;
    ForgetVoiceRecords();
    std::fill(std::begin(openTies), std::end(openTies), nullptr);
    slurs = nullptr;
    tiePairs = nullptr;
    voicesInMeasure = 0;
    hiddenStaves = nullptr;
    hideStaffPending = 0;
    staffInSystem.clear();
    systemMeasure = 0;
    staffNumber = staffHeaderCount = 0;
    partCount = 0;
    openTuplet = openBeam = -1;
    meterBeats = 4;
    meterUnit = 10;
    meterCommon = 0;
    sliceType = 0;
    currentTick = previousTick = 0;
    restNumberPending = 0;
    tupletNodes.clear();
    chordsPlacedByFile.clear();
}

// ---- tags --------------------------------------------------------------------

int NiffImporter::OnTag(NiffTagContext* context, void*)
{
    const int id = context->Id();
    if (id < 1 || id >= kNiffTagIds)
        return 1;
    present[id] = 1;
    const NiffTagValuePlace p = NiffTagValueTable[id];
    if (p.bytes)
        std::memcpy(tagValues + p.place, context->Data(), p.bytes);
    if (id == 47)
        SetTagShort(47, static_cast<std::int16_t>(TagShort(47) & 3));
    return 1;
}

int NiffImporter::OnCommonStart(NiffChunkContext*, void*)
{
    std::memcpy(present, inheritedPresent, sizeof present);
    std::memcpy(tagValues, inheritedValues, sizeof tagValues);
    SetTagShort(18, -2);
    SetTagShort(32, -1);
    SetTagShort(47, -1);
    return 1;
}

int NiffImporter::OnTagActivate(NiffChunkContext*, void*)
{
    for (int id = 0; id < kNiffTagIds; ++id)
    {
        if (!(present[id] & 1))
            continue;
        inheritedPresent[id] = 2;
        const NiffTagValuePlace p = NiffTagValueTable[id];
        std::memcpy(inheritedValues + p.place, tagValues + p.place, p.bytes);
    }
    return 1;
}

int NiffImporter::OnTagInactivate(NiffChunkContext*, void*)
{
    bool any = false;
    for (int id = 0; id < kNiffTagIds; ++id)
    {
        if (!(present[id] & 1))
            continue;
        any = true;
        inheritedPresent[id] = 0;
        const NiffTagValuePlace p = NiffTagValueTable[id];
        std::memset(inheritedValues + p.place, 0, p.bytes);
    }
    if (!any)
    {
        std::memset(inheritedPresent, 0, sizeof inheritedPresent);
        std::memset(inheritedValues, 0, sizeof inheritedValues);
    }
    return 1;
}

// ---- setup chunks ------------------------------------------------------------

int NiffImporter::CheckCreator(NiffChunkContext* context, void*)
{
    trustLayout = 1;
    char text[256] = {};
    const std::uint32_t length = std::min<std::uint32_t>(context->Length(), 255);
    std::memcpy(text, context->Data(), length);
    if (std::strstr(text, "Velmora\xAE"))
        return 1;
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::strstr(text, "MUSITEK"))
        fromMusitek = 1;
    if (std::strstr(text, "MIDISCAN"))
        fromMidiscan = 1;
    if (std::strstr(text, "SMARTSCORE"))
        fromSmartScore = 1;
    if (fromMusitek || fromMidiscan || fromSmartScore)
        trustLayout = 0;
    return 1;
}

int NiffImporter::OnInfoText(NiffChunkContext* context, void*)
{
    char* out = std::memcmp(context->Fourcc(), "INAM", 4) == 0 ? infoTitle : infoAuthor;
    const std::uint32_t length =
        std::min<std::uint32_t>(context->Length(), sizeof infoTitle - 1);
    std::memcpy(out, context->Data(), length);
    out[length] = 0;
    return 1;
}

void NiffImporter::PlaceInfoTitles()
{
    // Title centred at the top, the author below it at the right; a score
    // that has a text in that style already (the file's own) keeps it.
    constexpr int kTitleStyle = 12, kAuthorStyle = 16;
    ScoreTitles titles;
    CollectScoreTitles(view, &titles);
    int y = 2;
    for (const auto& [text, style] :
         {std::pair{infoTitle, kTitleStyle}, std::pair{infoAuthor, kAuthorStyle}})
    {
        std::string line = text;
        std::replace_if(
            line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32)
            line.pop_back();
        if (line.empty() || (style == kTitleStyle ? titles.title : titles.author)[0])
            continue;
        TextLineObject* object = TextLineObject::ConstructWithText(view, line.c_str());
        if (!object)
            return;
        object->fontSlot = static_cast<std::uint8_t>(style);
        object->next = nullptr;
        win::SIZE size{};
        object->Extent(&size, view);
        y = std::min(y + static_cast<int>(size.cy), document->pageHeight);
        // The title style centres its text on the anchor: the anchor is the
        // page's middle.
        const int x = style == kTitleStyle ? document->pageWidth / 2
                                           : document->pageWidth - static_cast<int>(size.cx) - 768;
        object->anchor.word0 = static_cast<std::uint16_t>(std::max(0, x) / 128);
        object->anchor.dx = static_cast<std::int16_t>(std::max(0, x) % 128);
        object->anchor.tick = static_cast<std::uint16_t>(y / 128);
        object->anchor.dy = static_cast<std::int16_t>(y % 128);
        InsertChainAfter(LastInChain(&document->firstPage.pageObjects), object);
    }
}

int NiffImporter::OnNiffInfo(NiffChunkContext*, void* data)
{
    if (data)
        std::memcpy(info, data, sizeof info);
    return 1;
}

int NiffImporter::OnPartStart(NiffChunkContext*, void* data)
{
    if (!data || partCount >= kNiffMaxParts)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    NiffPartRecord& part = parts[partCount++];
    part.partId = Short(d);
    part.nameOffset = Long(d + 2);
    part.abbreviationOffset = Long(d + 6);
    part.staffCount = d[10];
    part.channel = static_cast<std::int8_t>(d[11]);
    part.cable = static_cast<std::int8_t>(d[12]);
    part.transposition = static_cast<std::int8_t>(d[13]);
    return 1;
}

int NiffImporter::OnPartEnd(NiffChunkContext*, void*)
{
    if (!fullPass || !document)
        return 1;
    // Each part's staves in turn take its channel, program and transposition.
    int staff = 1;
    for (int i = 0; i < partCount; ++i)
    {
        const NiffPartRecord& part = parts[i];
        for (int s = 0; s < part.staffCount; ++s, ++staff)
        {
            if (staff > document->staffCount)
                return 1;
            Staff* target = document->StaffAt(staff);
            if (!target)
                continue;
            if (part.channel >= 0)
                target->timbres[0][Staff::kTimbreChannel] =
                    static_cast<std::uint8_t>(part.channel & 15);
            if (part.cable >= 0)
                target->timbres[0][Staff::kTimbrePatch] = static_cast<std::uint8_t>(part.cable);
            if (trustLayout)
                target->transposition = static_cast<std::int8_t>(-part.transposition);
        }
    }
    return 1;
}

int NiffImporter::OnStringTable(NiffChunkContext* context, void*)
{
    // The table's length is what the chunk holds, which the codec has read
    // whole: copy exactly that and end it with a zero.
    const std::uint32_t length = context->Length();
    std::free(strings);
    strings = nullptr;
    stringSize = 0;
    auto* copy = static_cast<std::uint8_t*>(std::calloc(std::size_t{length} + 1, 1));
    if (!copy)
    {
        OutOfMemoryStop();
        return 1;
    }
    std::memcpy(copy, context->Data(), length);
    strings = copy;
    stringSize = length + 1;
    return 1;
}

// ---- pages, systems and staves -------------------------------------------------

int NiffImporter::OnPageHeaderEnd(NiffChunkContext*, void*)
{
    if (!fullPass)
    {
        ++pageCount;
        pageWidthSum += TagShort(48);
        pageHeightSum += TagShort(17);
        return 1;
    }
    CloseMeasureOfStaff();
    ++pagesSeen;
    staffNumber = 0;
    BeginPage();
    char text[32];
    std::snprintf(text, sizeof text, "  page %d", pagesSeen);
    ReportProgress(text, 0, 0, 0);
    if (pageCount > 1 && (UpdateProgressBar(view, pagesSeen) || !ViewStillOpen()))
    {
        stopped = 1;
        return 0;
    }
    return 1;
}

int NiffImporter::ReportProgress(const char* text, int page, int system, int staff)
{
    // The outline of where the import is (page, system, staff) beside the
    // counters.
    if (text && *text)
        SetStatusText(1, text);
    if (!page && !system && !staff)
        return 0;
    if (pageCount > 1 && UpdateProgressBar(view, page))
        return 1;
    char status[64];
    std::snprintf(status, sizeof status, " Page %d  System %d  Staff %d ", page, system, staff);
    SetStatusText(0, status);
    return PumpProgressMessages(view) == kPumpQuit || gProgressCancelled || !ViewStillOpen();
}

void NiffImporter::BeginPage()
{
    // The program lays out its own pages after the parse; the file's page
    // is kept for their frames and their systems' places.
    NiffPageLayout page;
    if (TagPresent(1))
    {
        page.origin[0] = TagShort(1);
        page.origin[1] = TagShort(1, 1);
    }
    origins.page[0] = page.origin[0];
    origins.page[1] = page.origin[1];
    GiveMasterPagesOneFrame();
    pageKept = pageLayouts.size() < kNiffMostPageLayouts;
    if (pageKept)
        pageLayouts.push_back(std::move(page));
    systemBegun = false;
    firstStaffOfSystem = -1;
}

void NiffImporter::GiveMasterPagesOneFrame()
{
    // The file gives every page its own frame: both master pages take the
    // program's left-page frame (already at the file's staff scale), so the
    // pages the program adds or lays out again are not mirrored.
    if (!document)
        return;
    document->rightMasterPage.margin.Assign(&document->leftMasterPage.margin);
}

void NiffImporter::WalkPlacement(NiffAnchorTarget target)
{
    if (!TagPresent(1) || !TagPresent(3))
        return;
    std::int16_t x = TagShort(1);
    std::int16_t y = TagShort(1, 1);
    if (!NiffAnchorWalk(origins, AnchorTag(), target, &x, &y))
        return;
    const NiffTagValuePlace p = NiffTagValueTable[1];
    std::memcpy(tagValues + p.place, &x, 2);
    std::memcpy(tagValues + p.place + 2, &y, 2);
}

NiffSystemPlace* NiffImporter::CurrentSystemPlace()
{
    if (!pageKept || pageLayouts.empty() || pageLayouts.back().systems.empty())
        return nullptr;
    return &pageLayouts.back().systems.back();
}

void NiffImporter::BeginSystem()
{
    if (!systemBegun && pageLayouts.empty())
        BeginPage();
    HideUnlistedStaves();
    if (!trustLayout)
        staffInSystem.assign(static_cast<std::size_t>(document->staffCount) + 1, 0);
    systemBegun = true;
    WalkPlacement(NiffAnchorTarget::Page);
    std::int32_t x = TagShort(1);
    std::int32_t y = TagShort(1, 1);
    // The measure-start time-slice that closed the previous system opened
    // this one's first measure; it holds no events yet.
    std::int32_t firstMeasure = 1;
    if (lastMeasure)
        firstMeasure = lastMeasure->hasEvents ? lastMeasure->number + 1 : lastMeasure->number;
    if (!pageKept)
    {
        if (layoutEndMeasure == 0)
            layoutEndMeasure = firstMeasure;
        // Past the pages kept: only the origin for the placements under it.
        origins.system[0] = ClampToI16(x);
        origins.system[1] = ClampToI16(y);
        if (ReportProgress(nullptr, pagesSeen, 0, 0))
            stopped = 1;
        return;
    }
    NiffPageLayout& page = pageLayouts.back();
    const int row = page.rows++;
    page.AddRowEdges(row, x, x + TagShort(48));
    // Past the systems a page keeps, the latest takes the last one's
    // place: the page frame needs the first and the last.
    const bool hasPrevious = !page.systems.empty();
    const std::int32_t previousBottom =
        hasPrevious ? page.systems.back().LastOffset() + kStaffHeight + page.systems.back().y : 0;
    const bool previousPlaced = hasPrevious && page.systems.back().placedByFile;
    if (page.systems.size() >= kNiffMostSystemsKept)
    {
        // The file's grouping is kept up to the system given up.
        if (layoutEndMeasure == 0)
            layoutEndMeasure = page.systems.back().firstMeasure;
        page.systems.pop_back();
    }
    NiffSystemPlace place;
    place.firstMeasure = firstMeasure;
    if (trustLayout)
    {
        place.x = static_cast<std::int32_t>(std::trunc(x * scale)) - kNiffPageOffsetX;
    }
    else
    {
        const int left = document->leftMasterPage.margin.rect.left;
        place.x = left - kNiffPageOffsetX;
        x = static_cast<std::int32_t>(std::trunc(left / scale));
    }
    place.placedByFile = TagPresent(1);
    if (!TagPresent(1) && row > 0 && hasPrevious)
    {
        place.placedByFile = previousPlaced;
        // Under the previous system's lowest staff, in the file's units
        // measured from the page.
        y = static_cast<std::int32_t>(std::trunc((previousBottom + kNiffPageOffsetY) / scale));
    }
    origins.system[0] = ClampToI16(x);
    origins.system[1] = ClampToI16(y);
    place.y = static_cast<std::int32_t>(std::trunc(y * scale)) - kNiffPageOffsetY;
    const std::size_t staves = static_cast<std::size_t>(document->staffCount) + 1;
    place.offsets.assign(staves, 0);
    place.given.assign(staves, 0);
    place.hidden.assign(staves, 0);
    page.systems.push_back(std::move(place));
    firstStaffOfSystem = -1;
    char text[32];
    std::snprintf(text, sizeof text, "    system %d", row + 1);
    if (ReportProgress(text, pagesSeen, row + 1, 0))
        stopped = 1;
}

int NiffImporter::OnSystemHeaderEnd(NiffChunkContext*, void*)
{
    CloseMeasureOfStaff();
    // The file's first system decides the measures a system holds; the
    // measure-start time-slice that closes its last measure opens the next
    // system's first, which has no events yet.
    if (systemsSeen == 1)
    {
        firstSystemMeasures = 0;
        for (NiffMeasureRecord* r = firstMeasure; r; r = r->next)
            firstSystemMeasures += r->hasEvents ? 1 : 0;
    }
    if (fullPass && document)
    {
        BeginSystem();
        if (stopped)
            return 0;
    }
    staffNumber = 0;
    staffHeaderCount = 0;
    if (pagesSeen <= 1)
        ++systemsOnFirstPage;
    ++systemsSeen;
    return 1;
}

int NiffImporter::OnStaffHeaderStart(NiffChunkContext*, void*)
{
    if (fullPass)
        CloseMeasureOfStaff();
    measureStart = -1.0;
    std::memset(inheritedPresent, 0, sizeof inheritedPresent);
    std::memset(inheritedValues, 0, sizeof inheritedValues);
    std::memcpy(present, inheritedPresent, sizeof present);
    std::memcpy(tagValues, inheritedValues, sizeof tagValues);
    SetTagShort(18, -2);
    SetTagShort(32, -1);
    SetTagShort(47, -1);
    tagValues[NiffTagValueTable[29].place] = 5;
    ++staffHeaderCount;
    return 1;
}

int NiffImporter::OnStaffHeaderEnd(NiffChunkContext*, void*)
{
    if (!fullPass)
    {
        // Staves of the fullest system, and the staff size from the tallest.
        systemStaffRun = staffHeaderCount;
        mostStavesInSystem = std::max(mostStavesInSystem, systemStaffRun);
        const int height = TagShort(17);
        if (height > largestStaffHeight)
        {
            largestStaffHeight = height;
            const int lines = std::max(1, (TagPresent(29) ? TagByte(29) : 5) - 1);
            const double space = static_cast<double>(height) / lines;
            const double candidateScale = space > 0 ? 128.0 / space : 128.0;
            // The tallest staff gives the score's staff size: spaces an inch.
            const double inches = StaffInches(height);
            const double size = inches > 0 ? lines / inches : 0.0;
            if (!(size > 0))
                scale = candidateScale;
            else if (userStaffSize <= 0 || userStaffSize > size)
            {
                scale = candidateScale;
                userStaffSize = size;
            }
        }
        return 1;
    }
    WalkPlacement(NiffAnchorTarget::System);
    const int result = BeginStaff();
    origins.staff[0] = 0;
    origins.staff[1] = TagShort(1, 1);
    return result;
}

int NiffImporter::BeginStaff()
{
    if (!systemBegun)
        BeginSystem();
    if (stopped)
        return 0;
    // The staff number: SmartScore's tag 18, the part's place, else the
    // header's place in its system.
    int number = staffHeaderCount;
    bool fromPart = false;
    int partIndex = -1;
    if (fromSmartScore && TagShort(18) >= 0)
    {
        number = TagShort(18) + 1;
    }
    else if (TagShort(32) >= 0)
    {
        int before = 0;
        for (int i = 0; i < partCount; ++i)
        {
            if (parts[i].partId == TagShort(32))
            {
                partIndex = i;
                break;
            }
            before += parts[i].staffCount;
        }
        if (partIndex >= 0)
        {
            const int within = TagShort(47);
            number = 1 + before + (within > 0 && within < parts[partIndex].staffCount ? within : 0);
            fromPart = true;
        }
    }
    if (number < 1 || number > document->staffCount)
        number = std::clamp(number, 1, document->staffCount);
    staffNumber = number;
    Staff* staff = document->StaffAt(number);
    if (!staff)
        return 1;
    if (static_cast<std::size_t>(number) < staffInSystem.size())
        staffInSystem[static_cast<std::size_t>(number)] = 1;
    if (fromPart && parts[partIndex].nameOffset > 0)
    {
        SetStaffName(GetString(parts[partIndex].nameOffset));
        parts[partIndex].nameOffset = -1;
    }
    PlaceStaffInSystem(number);
    // A staff shorter than the tallest is a small staff; one the file
    // hides, or gives no height, is hidden in this system.
    const int height = TagShort(17);
    if (TagPresent(17) && height > 0 && largestStaffHeight > 0)
    {
        int size = 0;
        const double ratio = static_cast<double>(height) / largestStaffHeight;
        if (height < largestStaffHeight && ratio < kSmallStaffRatio)
            size = std::max({static_cast<int>(ratio * 100), static_cast<int>(staff->sizePercent),
                             kSmallestStaffPercent});
        staff->sizePercent = static_cast<std::uint8_t>(size);
    }
    // A staff of one line has no height: only tag 19 hides it.
    const bool oneLine = TagPresent(29) && TagByte(29) == 1;
    hideStaffPending = TagPresent(19) || (TagPresent(17) && height == 0 && !oneLine) ? 1 : 0;
    // Tag 30: a staff shown only with the ossia view option.
    if (TagPresent(30))
        staff->flags |= Staff::kOssiaFlag;
    if (TagPresent(29) && TagByte(29) >= 1 && TagByte(29) <= 15)
        staff->settingsB =
            static_cast<std::uint16_t>((staff->settingsB & ~Staff::kLineCountMask) |
                                       ((TagByte(29) & 15) << Staff::kLineCountShift));
    // Measures of this staff start again at the system's first measure.
    currentMeasure = nullptr;
    char text[32];
    std::snprintf(text, sizeof text, "    staff %d", number);
    if (ReportProgress(text, pagesSeen,
                       pageKept && !pageLayouts.empty() ? pageLayouts.back().rows : 0,
                       number))
    {
        stopped = 1;
        return 0;
    }
    return 1;
}

void NiffImporter::PlaceStaffInSystem(int number)
{
    NiffSystemPlace* system = CurrentSystemPlace();
    if (!system || number < 1 || static_cast<std::size_t>(number) >= system->offsets.size())
        return;
    std::int32_t y = 0;
    if (!TagPresent(1))
    {
        // Twelve staff spaces a staff down from the system's top.
        y = static_cast<std::int32_t>(std::trunc((number * 1536 - 1536) / scale));
    }
    else
    {
        y = TagShort(1, 1);
        if (fromMidiscan)
        {
            // Its staves are placed on the page: the first one places the
            // system.
            if (firstStaffOfSystem < 0)
            {
                systemStaffOrigin = y;
                system->y = static_cast<std::int32_t>(std::trunc(y * scale)) - kNiffPageOffsetY;
                y = 0;
            }
            else
            {
                y -= systemStaffOrigin;
            }
        }
    }
    const std::int32_t offset = static_cast<std::int32_t>(std::trunc(y * scale));
    if (firstStaffOfSystem < 0)
    {
        firstStaffOfSystem = number;
        std::fill(system->offsets.begin() + 1, system->offsets.end(), offset);
    }
    system->offsets[static_cast<std::size_t>(number)] = offset;
    system->given[static_cast<std::size_t>(number)] = 1;
    system->hidden[static_cast<std::size_t>(number)] =
        TagPresent(19) || (TagPresent(17) && TagShort(17) == 0) ? 1 : 0;
}

void NiffImporter::SetStaffName(const char* text)
{
    if (!text || !*text || staffNumber < 1)
        return;
    // At most 255 characters, without trailing blanks and control bytes.
    char name[256] = {};
    std::snprintf(name, sizeof name, "%s", text);
    std::size_t length = std::strlen(name);
    while (length > 0 && static_cast<unsigned char>(name[length - 1]) <= 32)
        name[--length] = 0;
    if (length > 0)
        SetImportedStaffName(view, staffNumber, name);
}

// ---- measures --------------------------------------------------------------------

void NiffImporter::InitRecordCells(NiffMeasureRecord* record, const NiffMeasureRecord*)
{
    // The staff's clef and key and the meter read last: a meter read
    // inside the measure before, or before the first measure, starts here.
    const auto beats = static_cast<std::uint8_t>(std::clamp<int>(meterBeats, 1, 255));
    for (int s = 0; s <= document->staffCount; ++s)
    {
        StaffMeasure* cell = StaffMeasureAt(document, s, record->number);
        if (!cell)
            continue;
        const int index = std::min(s, kNiffMaxStaves);
        cell->clefKey =
            static_cast<std::uint16_t>((clefCodes[index] & 15) | ((keyCodes[index] & 15) << 4) |
                                       (meterCommon ? StaffMeasure::kSymbolTime : 0));
        cell->beats = beats;
        cell->beatShift = meterUnit;
    }
}

// The first record whose start compares equal. Starts are unique unless one
// is not a number (which compares equal to every start); a part reads its
// measures in order, so the last record found and the one after it are tried
// before the index of starts.
NiffMeasureRecord* NiffImporter::FindMeasureRecord(double start)
{
    const auto same = [start](const NiffMeasureRecord* r) {
        return !(r->start < start) && !(r->start > start);
    };
    if (!measureStartNaN && start == start)
    {
        if (foundMeasure && same(foundMeasure))
            return foundMeasure;
        if (foundMeasure && foundMeasure->next && same(foundMeasure->next))
            return foundMeasure = foundMeasure->next;
        const auto it = measureOfStart.find(start);
        return it == measureOfStart.end() ? nullptr : (foundMeasure = it->second);
    }
    for (NiffMeasureRecord* r = firstMeasure; r; r = r->next)
        if (same(r))
            return foundMeasure = r;
    return nullptr;
}

NiffMeasureRecord* NiffImporter::FindOrMakeMeasure(double start, int numerator, int denominator)
{
    if (NiffMeasureRecord* found = FindMeasureRecord(start))
        return found;
    if (measureRecords >= kNiffMaxMeasures)
    {
        if (start > lastDroppedStart)
        {
            ++droppedMeasures;
            lastDroppedStart = start;
        }
        return nullptr;
    }
    auto* record = static_cast<NiffMeasureRecord*>(AllocNode(sizeof(NiffMeasureRecord)));
    if (!record)
        return nullptr;
    record->numerator = static_cast<std::int16_t>(numerator);
    record->denominator = static_cast<std::int16_t>(denominator);
    record->start = start;
    record->hasEvents = false;
    record->number = lastMeasure ? lastMeasure->number + 1 : 1;
    if (record->number > document->measureCount && !SetMeasureCount(document, record->number))
    {
        OutOfMemoryStop();
        return nullptr;
    }
    if (MeasureColumn* previous = lastMeasure ? ColumnAt(document, lastMeasure->number) : nullptr)
        record->startTick = lastMeasure->startTick + previous->length;
    InitRecordCells(record, lastMeasure);
    if (MeasureColumn* column = ColumnAt(document, record->number))
    {
        const StaffMeasure* master = StaffMeasureAt(document, 0, record->number);
        const int length = master ? master->beats << master->beatShift : meterBeats << meterUnit;
        column->SetLength(length, length);
    }
    if (lastMeasure)
        lastMeasure->next = record;
    else
        firstMeasure = record;
    lastMeasure = foundMeasure = record;
    if (start != start)
        measureStartNaN = true;
    else
        measureOfStart.emplace(start, record);
    ++measureRecords;
    return record;
}

void NiffImporter::ApplyBarlineCode(MeasureColumn* column)
{
    if (!column)
        return;
    std::uint8_t& code = column->barlineByte;
    if (repeatCount > 0 && repeats[0] == 2)
    {
        code = static_cast<std::uint8_t>((code & 0xF0) | 6);
        column->repeatCount = repeatTimes[0];
        if (repeatCount > 1 && repeats[1] == 1)
            code = 0x77;
    }
    else if (repeatCount > 0 && repeats[0] == 1)
    {
        code = 0x55;
    }
    else if (barlineCount == 1)
    {
        if (barlines[0][0] == 2)
            code = 0x44;
    }
    else if (barlineCount >= 2)
    {
        const int b1 = barlines[0][0];
        const int b2 = barlines[1][0];
        if (b1 == 1 && b2 == 2)
            code = static_cast<std::uint8_t>((code & 0xF0) | 3);
        else if (b1 == 2 && b2 == 1)
            code = static_cast<std::uint8_t>((code & 0x0F) | 0x20);
        else if (b1 == b2)
            code = static_cast<std::uint8_t>((code & 0xF0) | 1);
    }
    if (dashedBarline)
        code = 0x88;
}

int NiffImporter::OnTimeSlice(NiffChunkContext*, void* data)
{
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    openBeam = -1;
    stemBytes[0] = stemBytes[1] = stemBytes[2] = 0;
    stemCount = 0;
    FlushPendingMarks();
    const int type = d[0];
    const int previousType = sliceType;
    const int numerator = Short(d + 2);
    const int denominator = Short(d + 4);
    sliceType = static_cast<std::uint8_t>(type);
    currentStart = denominator ? static_cast<double>(numerator) / denominator : std::nan("");
    if (type == kEvent)
    {
        if (TagPresent(1))
        {
            std::int16_t x = TagShort(1), y = TagShort(1, 1);
            if (TagPresent(3))
                NiffConvertPlacement(origins, AnchorTag(), NiffPlacementVariant::TimeSlice, &x, &y);
            origins.slice[0] = x;
            origins.slice[1] = y;
        }
        if (currentMeasure)
            currentMeasure->hasEvents = true;
        previousTick = currentTick;
        currentTick = FractionTicks(numerator, denominator);
    }
    else if (type == kMeasureStart && previousType == kMeasureStart && currentMeasure &&
             currentStart == measureStart)
    {
        // The measure starts again: the barlines and repeat signs between
        // the two are those it opens with (a start repeat at a system's
        // start).
        ApplyBarlineCode(ColumnAt(document, currentMeasure->number));
    }
    else if (type == kMeasureStart)
    {
        measureStart = currentStart;
        currentTick = previousTick = 0;
        if (spanners)
            for (int i = 0; i < kNiffSpannerEntries; ++i)
                if (spanners[i].kind == 2 || spanners[i].kind == 3)
                    spanners[i].id = -1, spanners[i].kind = 0;
        openTuplet = -1;
        // Grace notes at the end of a measure lead the first note of the next.
        NiffNoteNode* graces = pendingGraces;
        pendingGraces = nullptr;
        CloseMeasureOfStaff();
        ForgetVoiceRecords();
        pendingGraces = graces;
        if (stopped)
            return 0;
        NiffMeasureRecord* record = FindOrMakeMeasure(currentStart, numerator, denominator);
        if (stopped)
            return 0;
        currentMeasure = record;
        if (record && systemMeasure <= 0)
            systemMeasure = record->number;
        if (record && hideStaffPending)
        {
            hideStaffPending = 0;
            if (auto* hidden = static_cast<NiffHiddenStaff*>(AllocNode(sizeof(NiffHiddenStaff))))
            {
                *hidden = {hiddenStaves, staffNumber, record->number};
                hiddenStaves = hidden;
            }
        }
        // A column's barline byte is the barline it starts with: those read
        // since the last time-slice.
        if (record)
            ApplyBarlineCode(ColumnAt(document, record->number));
        if (PumpProgressMessages(view) == kPumpQuit || gProgressCancelled || !ViewStillOpen())
        {
            stopped = 1;
            return 0;
        }
    }
    barlineCount = 0;
    dashedBarline = false;
    repeatCount = 0;
    return 1;
}

int NiffImporter::OnBarline(NiffChunkContext*, void* data)
{
    if (data && barlineCount < 8)
        std::memcpy(barlines[barlineCount++], data, 4);
    if (data && TagPresent(21) && TagByte(21) != 0)
        dashedBarline = true;
    return 1;
}

int NiffImporter::OnRepeat(NiffChunkContext* context, void* data)
{
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    const int graphical = Short(d);
    const int logical = d[2];
    // Repeat barlines (logical 1 begin, 2 end) go to the next measure's
    // barline code; segno, coda, da capo and dal segno are symbols.
    if (logical == 2 || (graphical == 10 && logical == 1))
    {
        if (repeatCount < 2)
        {
            repeatTimes[repeatCount] =
                logical == 2 && TagPresent(kRepeatCountTag) ? TagByte(kRepeatCountTag) : 1;
            repeats[repeatCount++] = static_cast<std::uint8_t>(logical);
        }
        return 1;
    }
    // Segno, coda, da capo and dal segno: music-font symbols over the staff.
    int glyph = 0;
    switch (graphical)
    {
    case 1:
        glyph = 37;
        break;
    case 2:
        glyph = 226;
        break;
    case 11:
        glyph = 228;
        break;
    case 15:
        glyph = 227;
        break;
    default:
        return 1;
    }
    (void)context;
    StaffMeasure* cell = currentMeasure && staffNumber > 0
                             ? StaffMeasureAt(document, staffNumber, currentMeasure->number)
                             : nullptr;
    if (!cell)
        return 1;
    TextLineObject* symbol = TextLineObject::ConstructEmpty(document);
    if (!symbol)
    {
        OutOfMemoryStop();
        return 1;
    }
    symbol->glyph = static_cast<std::uint16_t>(glyph);
    // The drawn form; forms the symbols do not have are left plain, as a
    // score file's are.
    const int form = TagPresent(kSymbolFormTag) && glyph != 37 ? TagByte(kSymbolFormTag) : 0;
    if (form != 3 && form <= 5)
        symbol->SetFormat(form);
    symbol->flags = static_cast<std::uint16_t>((symbol->flags & ~TextBearingObject::kOwnsText) |
                                               TextBearingObject::kWinFont | 0x0010 |
                                               TextBearingObject::kFromStaffLine);
    symbol->fontSlot = MusicFontSlotOf(document);
    symbol->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kTextAboveStaff};
    if (TagPresent(19))
        symbol->flags |= TextBearingObject::kHidden;
    // Tag 1 gives the symbol's middle and, unless tag 33 says otherwise, its
    // top; from the page, the symbol is the page's.
    if (TagPresent(1))
    {
        if (!PageAnchored())
            ConvertPlacement(NiffPlacementVariant::Slice);
        if (PlaceTextObject(symbol, 1, 3) == kPlacedOnPage)
        {
            symbol->flags &= static_cast<std::uint16_t>(~TextBearingObject::kFromStaffLine);
            pageTexts.push_back({pagesSeen, symbol});
            return 1;
        }
    }
    cell->Attach(symbol);
    return 1;
}

int NiffImporter::OnStaffGroup(NiffChunkContext*, void* data)
{
    // Grouping type, first and last staff counted from 0.
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    const int type = d[0];
    const int top = Short(d + 2) + 1;
    const int bottom = Short(d + 4) + 1;
    if ((type != 2 && type != 3) || top < 1 || bottom < top || bottom > document->staffCount)
        return 1;
    const std::uint16_t below = type == 3 ? kBracketBelow : kBraceBelow;
    const std::uint16_t above = type == 3 ? kBracketAbove : kBraceAbove;
    // A group of one staff is that staff's single mark, not a join to itself.
    const std::uint16_t single = type == 3 ? kBracketSingle : kBraceSingle;
    for (int st = top; st <= bottom; ++st)
        if (Staff* staff = document->StaffAt(st))
            staff->settingsB |= static_cast<std::uint16_t>(
                (st < bottom ? below : 0) | (st > top ? above : 0) | (top == bottom ? single : 0));
    return 1;
}

int NiffImporter::OnMeasureNumbering(NiffChunkContext*, void* data)
{
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    DocumentSettings& s = document->settings;
    if (d[0] == 0)
    {
        s.measureNumbering = 0;
        return 1;
    }
    if (d[0] == 1)
        s.measureNumbering = 2, s.numberingInterval = d[1];
    else if (d[0] == 2 || d[0] == 3)
        s.measureNumbering = 1;
    // The starting number is the measure's, until the measures are
    // numbered in order at the end of the import.
    if (currentMeasure)
        if (MeasureColumn* column = ColumnAt(document, currentMeasure->number))
            column->displayedNumber = static_cast<std::uint16_t>(Short(d + 2));
    // Of the three bytes after the font, the second: 2 centres the numbers.
    s.numberingPlace = d[7] == 2 ? 1 : 0;
    return 1;
}

int NiffImporter::OnArticulation(NiffChunkContext* context, void* data)
{
    if (!data || !currentNode || currentNode->rest)
        return 1;
    const int shape = Short(static_cast<const std::uint8_t*>(data));
    if (shape == 3)
    {
        currentNode->legato = 1;
        return 1;
    }
    if (shape == 4)
    {
        currentNode->staccato = 1;
        return 1;
    }
    return MakeAccent(context, shape, 1);
}

int NiffImporter::OnOrnament(NiffChunkContext* context, void* data)
{
    if (!data || !currentNode || currentNode->rest)
        return 1;
    return MakeAccent(context, Short(static_cast<const std::uint8_t*>(data)), 0);
}

int NiffImporter::MakeAccent(NiffChunkContext* context, int shape, int articulation)
{
    // Placement flag, glyph above (A) and below (B), 'artc' (1) or 'ornm'
    // (0), NIFF shape; the first row of the chunk's kind and shape wins.
    struct AccentRow
    {
        std::uint8_t placement, glyphA, glyphB, articulation, shape;
    };
    static constexpr AccentRow kRows[29] = {
        {0, 143, 138, 1, 1},  {0, 141, 142, 0, 0}, {0, 148, 148, 1, 2}, {0, 145, 144, 1, 2},
        {0, 147, 146, 1, 2},  {0, 145, 144, 1, 2}, {0, 152, 151, 1, 2}, {0, 154, 155, 1, 12},
        {0, 155, 155, 1, 12}, {1, 156, 156, 1, 6}, {1, 157, 157, 1, 5}, {0, 188, 0, 0, 7},
        {0, 188, 0, 0, 8},    {0, 188, 0, 0, 9},   {0, 188, 0, 0, 10},  {0, 188, 0, 0, 11},
        {0, 188, 0, 0, 12},   {0, 189, 0, 0, 1},   {0, 190, 0, 0, 2},   {0, 210, 0, 0, 3},
        {0, 210, 0, 0, 4},    {0, 212, 0, 0, 11},  {0, 211, 0, 0, 12},  {0, 191, 0, 0, 5},
        {0, 191, 0, 0, 6},    {0, 203, 0, 1, 7},   {0, 204, 0, 1, 11},  {0, 204, 0, 1, 15},
        {0, 216, 217, 1, 8},
    };
    const AccentRow* row = nullptr;
    for (const AccentRow& r : kRows)
        if (r.articulation == articulation && r.shape == shape)
        {
            row = &r;
            break;
        }
    if (!row)
        return OnLeftOut(context, nullptr);
    auto* accent = document->NewObject<AccentObject>(document);
    if (!accent)
    {
        OutOfMemoryStop();
        return 1;
    }
    // Above or below: tag 22's second byte, else by the stem and the row.
    const int pos = currentNode->position;
    const bool stemUp = currentNode->stemCode == 255;
    int place = TagByte(22, 1);
    if (!articulation)
        place = place == 0 ? 1 : place;
    else if (place == 0)
        place = row->placement == 0 || !stemUp ? 1 : 2;
    int glyph = place == 1 ? row->glyphA : row->glyphB;
    if (TagPresent(4))
        glyph = TagByte(4) == 1 ? row->glyphA : TagByte(4) == 0 ? glyph : row->glyphB;
    if (glyph == 0)
        glyph = row->glyphA;
    accent->SetGlyph(glyph);
    accent->fontSlot = 3;
    accent->flags = static_cast<std::uint16_t>((accent->flags & ~0x0008) | 0x0010);
    int dy = accent->anchor.dy;
    if (!articulation)
        dy = std::min((place == 1 ? pos - 7 : pos - 3) * 64, -640);
    else if (place == 1)
        dy = std::min((pos - 3) * 64, -640);
    else if (!stemUp)
        dy = std::max((pos + 3) * 64, 192);
    accent->anchor = {0, static_cast<std::uint16_t>(currentTick), 77,
                      static_cast<std::int16_t>(dy)};
    accent->next = currentNode->attachments;
    if (accent->next)
        accent->next->previous = accent;
    currentNode->attachments = accent;
    return 1;
}

int NiffImporter::OnLyric(NiffChunkContext*, void* data)
{
    if (!data || !currentNode)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    const int verse = d[4];
    if (verse >= 8)
        return 1;
    // The text without backslashes and leading blanks, at most 79 characters.
    char text[80] = {};
    int n = 0;
    for (const char* p = GetString(Long(d)); *p && n < 79; ++p)
        if (*p != '\\' && (n > 0 || *p != ' '))
            text[n++] = *p;
    if (n == 0)
        return 1;
    auto* lyric = document->NewObject<LyricObject>();
    if (!lyric)
    {
        OutOfMemoryStop();
        return 1;
    }
    lyric->flags |= TextBearingObject::kOwnsText | TextBearingObject::kFromStaffLine;
    // Lines of lyrics a line's height apart when the file set no distance.
    std::int16_t* offsets = document->settings.lyricOffsets;
    if (offsets[0] == 0)
        for (int i = 0; i < 8; ++i)
            offsets[i] = static_cast<std::int16_t>((i + 1) * kLyricLineStep);
    lyric->SetLine(verse);
    lyric->SetText(document, text);
    ApplyFontTag(lyric, defaultFonts[2]);
    lyric->anchor = {
        0, 0, static_cast<std::int16_t>((n % 2 ? 128 : 64) + (n > 2 ? 64 : 0) + (n > 6 ? 64 : 0)),
        0};
    lyric->next = currentNode->attachments;
    if (lyric->next)
        lyric->next->previous = lyric;
    currentNode->attachments = lyric;
    return 1;
}

int NiffImporter::OnDynamic(NiffChunkContext*, void* data)
{
    // Shape: glyph of the music font; the levels take the key-velocity
    // settings, the hairpin words sound not.
    struct DynamicShape
    {
        std::uint8_t glyph;
        std::int8_t level; // -1 no level
        std::uint8_t silent;
    };
    static constexpr DynamicShape kShapes[20] = {
        {0, -1, 0},   {158, 0, 0},  {159, 0, 0},  {160, 0, 0},  {161, 0, 0},
        {162, 0, 0},  {172, 0, 0},  {171, 0, 0},  {170, 0, 0},  {169, 0, 0},
        {168, 0, 0},  {0, -1, 0},   {165, -1, 0}, {167, -1, 0}, {166, -1, 0},
        {163, -1, 0}, {173, -1, 1}, {173, -1, 1}, {174, -1, 1}, {174, -1, 1},
    };
    if (!data || !currentMeasure || staffNumber < 1)
        return 1;
    const int shape = static_cast<const std::uint8_t*>(data)[0];
    if (shape <= 0 || shape >= 20 || kShapes[shape].glyph == 0)
        return 1;
    StaffMeasure* cell = StaffMeasureAt(document, staffNumber, currentMeasure->number);
    if (!cell)
        return 1;
    auto* mark = document->NewObject<DynamicMarkingObject>(document);
    if (!mark)
    {
        OutOfMemoryStop();
        return 1;
    }
    mark->flags |= TextBearingObject::kWinFont;
    mark->fontSlot = MusicFontSlotOf(document);
    mark->glyph = kShapes[shape].glyph;
    const int level = kShapes[shape].level >= 0 ? DynamicGlyphLevel(mark->glyph) : -1;
    mark->message.value =
        static_cast<std::int16_t>(level >= 0 ? DynamicLevelValue(document, level) : 0);
    if (kShapes[shape].silent)
        mark->message.flags =
            static_cast<std::uint16_t>(mark->message.flags & ~MidiMessage::kEnabled);
    // Below the staff, at the time-slice's tick, unless the file places it
    // (measured from the time-slice).
    mark->flags |= TextBearingObject::kFromStaffLine;
    mark->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kDynamicBelowStaff};
    if (TagPresent(1))
    {
        ConvertPlacement(NiffPlacementVariant::Slice);
        PlaceFromTag(mark, 2, 1);
    }
    // It goes with the note that follows at its time, else into the measure.
    mark->next = pendingMarks;
    pendingMarks = mark;
    return 1;
}

// ---- clefs, keys, meters --------------------------------------------------------

int NiffImporter::OnClef(NiffChunkContext*, void* data)
{
    if (!data || staffNumber < 1)
        return 1;
    ConvertPlacement(NiffPlacementVariant::Slice);
    const auto* d = static_cast<const std::uint8_t*>(data);
    int glyph = 0;
    const int code = NiffImportClefCode(d[0], d[2], static_cast<std::int8_t>(d[1]), &glyph);
    const int staff = std::min(staffNumber, kNiffMaxStaves);
    if (!currentMeasure)
    {
        // Kept for the measures still to come.
        clefCodes[staff] = static_cast<std::uint8_t>(code);
        return 1;
    }
    // At a measure start the clef applies from this measure on, inside a
    // measure from the next one, with a change between the last two
    // time-slices.
    const bool atStart = sliceType == kMeasureStart || currentTick == 0;
    MeasureColumn* column = ColumnAt(document, currentMeasure->number);
    StaffMeasure* cell = StaffMeasureAt(document, staffNumber, currentMeasure->number);
    if (!atStart && column && cell && currentTick < column->length)
    {
        ClefObject* change = MakeClefChange(code, glyph);
        if (!change)
            return 1;
        // Wherever the file drew it (the page too), the change belongs to
        // the measure: the notes after it are read in its clef.
        cell->Attach(change);
    }
    clefCodes[staff] = static_cast<std::uint8_t>(code);
    NiffMeasureRecord* from = atStart ? currentMeasure : currentMeasure->next;
    for (NiffMeasureRecord* r = from; r; r = r->next)
        if (StaffMeasure* c = StaffMeasureAt(document, staffNumber, r->number))
            c->clefKey = static_cast<std::uint16_t>((c->clefKey & ~StaffMeasure::kClefMask) | code);
    return 1;
}

ClefObject* NiffImporter::MakeClefChange(int code, int glyph)
{
    // The Clef tool's change: a WinFont of the petite music face.
    ClefObject* change = ClefObject::Create(document);
    if (!change)
    {
        OutOfMemoryStop();
        return nullptr;
    }
    change->code = static_cast<std::uint8_t>(code);
    change->glyph = static_cast<std::uint16_t>(glyph);
    change->SetKindOffset();
    // Measured and placed like a text (left end, baseline), then put at the
    // middle of the previous and the current time-slice, half a note head
    // right of it, on the staff.
    PlaceTextObject(change, 2, 1);
    change->anchor.word0 = 0;
    change->anchor.tick = static_cast<std::uint16_t>((previousTick + currentTick) / 2);
    // The music font is measured when the view opens a window; without one
    // it is measured here.
    const std::int32_t* heads = document->musicFontRecord.noteheadWidths[kSizeNormal];
    if (heads[kNoteheadBlack] <= 0)
        SetupDocumentMusicFont(view);
    change->anchor.dx = static_cast<std::int16_t>(std::clamp(heads[kNoteheadHalfOfBlack], 0, 4096));
    change->anchor.dy = 0;
    return change;
}

int NiffImporter::OnKey(NiffChunkContext*, void* data)
{
    if (!data || staffNumber < 1)
        return 1;
    const int standard = static_cast<std::int8_t>(static_cast<const std::uint8_t*>(data)[0]);
    // Negative and codes past seven flats have no key.
    if (standard < 0 || standard > 14)
    {
        ++droppedKeys;
        return 1;
    }
    const int key = standard <= 7 ? standard + 7 : 14 - standard;
    const int staff = std::min(staffNumber, kNiffMaxStaves);
    keyCodes[staff] = static_cast<std::uint8_t>(key);
    auto setKey = [&](NiffMeasureRecord* r)
    {
        if (StaffMeasure* cell = StaffMeasureAt(document, staffNumber, r->number))
            cell->clefKey =
                static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) | (key << 4));
    };
    if (!keySeen[staff])
    {
        keySeen[staff] = 1;
        for (NiffMeasureRecord* r = firstMeasure; r; r = r->next)
            setKey(r);
    }
    if (!currentMeasure)
        return 1;
    if (sliceType == kMeasureStart || currentTick == 0)
    {
        setKey(currentMeasure);
        if (trustLayout)
            for (NiffMeasureRecord* r = currentMeasure->next; r; r = r->next)
                setKey(r);
        return 1;
    }
    // Inside the measure a key change at its time, and the key of the
    // measures after it.
    for (NiffMeasureRecord* r = currentMeasure->next; r; r = r->next)
        setKey(r);
    MeasureColumn* column = ColumnAt(document, currentMeasure->number);
    StaffMeasure* cell = StaffMeasureAt(document, staffNumber, currentMeasure->number);
    if (!column || !cell || currentTick >= column->length)
        return 1;
    auto* change = document->NewObject<KeySignatureObject>();
    if (!change)
    {
        OutOfMemoryStop();
        return 1;
    }
    change->code = static_cast<std::uint8_t>(key);
    change->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, 0};
    if (TagPresent(1))
    {
        // Where the file draws it, measured from the time-slice.
        ConvertPlacement(NiffPlacementVariant::Slice);
        PlaceFromTag(change, 0, 0);
    }
    cell->Attach(change);
    return 1;
}

int NiffImporter::OnTime(NiffChunkContext*, void* data)
{
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    int top = static_cast<std::int8_t>(d[0]);
    int bottom = d[1];
    int common = 0;
    if (bottom & 0x80)
    {
        bottom = 4;
        if (top == -1)
            top = 4;
        else
            top = 2, bottom = 2;
        common = 1;
    }
    // No beats or no beat unit: no meter.
    if (top <= 0 || bottom == 0)
    {
        ++droppedMeter;
        return 1;
    }
    int shifts = 0;
    for (int b = bottom; b > 0; b >>= 1)
        ++shifts;
    const int unit = std::max(4, 13 - shifts);
    meterBeats = static_cast<std::int16_t>(top);
    meterUnit = static_cast<std::uint8_t>(unit);
    meterCommon = static_cast<std::uint8_t>(common);
    if (!currentMeasure)
    {
        // Before the first measure: every measure starts with it, and the
        // meter is not guessed from the notes.
        timeSeen = 1;
        return 1;
    }
    auto apply = [&](NiffMeasureRecord* r)
    {
        for (int s = 0; s <= document->staffCount; ++s)
            if (StaffMeasure* cell = StaffMeasureAt(document, s, r->number))
            {
                cell->beats = static_cast<std::uint8_t>(top);
                cell->beatShift = static_cast<std::uint8_t>(unit);
                cell->clefKey =
                    static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kSymbolTime) |
                                               (common ? StaffMeasure::kSymbolTime : 0));
            }
        if (MeasureColumn* column = ColumnAt(document, r->number))
        {
            const int length = std::min(top << unit, 65535);
            column->SetLength(length, length);
        }
    };
    if (!timeSeen)
    {
        timeSeen = 1;
        for (NiffMeasureRecord* r = firstMeasure; r && r != currentMeasure; r = r->next)
            apply(r);
    }
    if (sliceType == kMeasureStart || currentTick == 0)
        apply(currentMeasure);
    return 1;
}

// ---- stems, beams, tuplets -------------------------------------------------------

int NiffImporter::OnStemStart(NiffChunkContext* context, void* data)
{
    OnCommonStart(context, data);
    openBeam = -1;
    openTuplet = -1;
    openSlur = -2;
    waitingSlurCount = 0;
    stemNotes = 0;
    return 1;
}

int NiffImporter::OnStemEnd(NiffChunkContext*, void*)
{
    // The stem's origin, from its time-slice.
    ConvertPlacement(NiffPlacementVariant::Slice);
    currentNode = nullptr;
    currentChord = nullptr;
    std::memcpy(stemBytes, tagValues + NiffTagValueTable[22].place, 3);
    if (!TagPresent(22))
        stemBytes[1] = 0;
    stemHidden = TagPresent(19) ? 1 : 0;
    TakeOrigin(origins.stem);
    ++stemCount;
    TakeVoiceRecord();
    return 1;
}

void NiffImporter::ForgetVoiceRecords()
{
    // The records are the node pool's.
    voiceRecords = currentVoiceRecord = nullptr;
    highestVoiceNumber = -1;
}

void NiffImporter::TakeVoiceRecord()
{
    const bool given = TagPresent(47) && TagShort(47) >= 0;
    const int number = given ? TagShort(47) : 0;
    bool again = false;
    for (const NiffVoiceRecord* r = voiceRecords; r && !again; r = r->next)
        again = r->voiceNumber == number && r->tick == currentTick;
    auto* record = static_cast<NiffVoiceRecord*>(AllocNode(sizeof(NiffVoiceRecord)));
    if (!record)
        return;
    if (again)
    {
        // A second stem of one voice at one tick is another voice.
        highestVoiceNumber = static_cast<std::int16_t>(std::min(highestVoiceNumber + 1, 3));
        record->voiceNumber = highestVoiceNumber;
        record->tick = 0;
    }
    else
    {
        record->voiceNumber = static_cast<std::int16_t>(number);
        record->tick = currentTick;
        highestVoiceNumber = std::max(highestVoiceNumber, record->voiceNumber);
    }
    record->given = given ? 1 : 0;
    SetTagShort(47, record->voiceNumber);
    record->next = voiceRecords;
    voiceRecords = currentVoiceRecord = record;
}

int NiffImporter::OnBeamStart(NiffChunkContext* context, void* data)
{
    OnCommonStart(context, data);
    return 1;
}

int NiffImporter::OnBeamEnd(NiffChunkContext*, void*)
{
    if (TagPresent(18))
        openBeam = TagShort(18);
    beamHidden = TagPresent(19) ? 1 : 0;
    return 1;
}

int NiffImporter::OnTuplet(NiffChunkContext*, void*)
{
    // One chunk per member note, all with the tuplet's id; the first also
    // gives the number of notes (tag 28) and the ratios (tag 45).
    openTuplet = -1;
    if (!TagPresent(18) || !spanners)
        return 1;
    const int id = TagShort(18);
    int free = -1;
    int slot = FindSpanner(3, id, &free);
    if (slot < 0)
    {
        const int actual = TagShort(45, 0);
        const int actualUnit = TagShort(45, 1);
        const int normal = TagShort(45, 2);
        if (!TagPresent(28) || TagShort(28) <= 0 || !TagPresent(45) || actual <= 0 ||
            actualUnit <= 0 || actual > 255 || normal <= 0 || normal > 255)
            return 1;
        if (free < 0)
        {
            ++droppedSpanners;
            return 1;
        }
        slot = free;
        NiffSpannerEntry& e = spanners[slot];
        e.id = id;
        e.kind = 3;
        e.actual = static_cast<std::int16_t>(actual);
        e.normal = static_cast<std::int16_t>(normal);
        e.noteCount = TagShort(28);
        e.counted = 0;
        e.style = TagByte(45, 8);
    }
    else if (spanners[slot].noteCount <= 0)
    {
        spanners[slot].id = -1;
        spanners[slot].kind = 0;
        return 1;
    }
    openTuplet = slot;
    // A rest before the chunk becomes a member too.
    if (currentNode && currentNode->rest && currentChord && currentChord->first == currentNode)
    {
        const NiffSpannerEntry& e = spanners[slot];
        const TupletFields fields = TupletFieldsOfPair(e.actual, e.normal);
        currentNode->tupletKind = fields.kind;
        currentNode->tupletActual = fields.actual;
        currentNode->tupletNormal = fields.normal;
        currentNode->tupletId = e.id;
        currentNode->tupletStyle = e.style;
        tupletNodes.push_back(currentNode);
        currentNode->duration =
            std::max(1, NoteDurationTicks(fields.kind, currentNode->dots, currentNode->code, 0,
                                          fields.actual, fields.normal, 0, 0));
        currentChord->tupletId = e.id;
        currentChord->duration = currentNode->duration;
    }
    return 1;
}

// ---- notes -------------------------------------------------------------------------

int NiffImporter::OnNote(NiffChunkContext*, void* data)
{
    if (data)
        ImportNoteOrRest(static_cast<const std::uint8_t*>(data), 0);
    TakeOrigin(origins.note);
    return 1;
}

int NiffImporter::OnRest(NiffChunkContext*, void* data)
{
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    openBeam = -1;
    openTuplet = -1;
    openSlur = -2;
    waitingSlurCount = 0;
    stemNotes = 0;
    stemBytes[1] = 0;
    stemHidden = 0;
    currentNode = nullptr;
    currentChord = nullptr;
    restNumberPending = 0;
    // A rest is its own stem: its place, brought to its time-slice once,
    // is what later chunks measure from.
    ConvertPlacement(NiffPlacementVariant::Slice);
    TakeOrigin(origins.stem);
    TakeVoiceRecord();
    if (stopped)
        return 1;
    // A rest over several measures makes its measure a multi-measure rest,
    // which is the column's: the measure keeps its length and its cell
    // holds nothing.
    int p = Short(d + 2);
    int q = Short(d + 4);
    if (p == 0)
        p = 1, q = 8;
    if (q == 0)
        q = 8;
    MeasureColumn* column = currentMeasure ? ColumnAt(document, currentMeasure->number) : nullptr;
    if (column && column->length != 0 && p > 0 && q > 0)
    {
        const std::int64_t ticks = std::int64_t{p} * kWhole / q;
        const std::int64_t count = ticks / column->length - 1;
        if (count > 0)
        {
            column->extraMeasures = static_cast<std::uint8_t>(std::min<std::int64_t>(count, 255));
            restNumberPending = column->extraMeasures;
            return 1;
        }
        // A rest of the whole measure that no single value lasts (five
        // quarters, say) becomes rests that fill it, the longest first, all
        // where the file puts it.
        const NiffDurationCode dc = NiffDurationToCode(p, q, 0, 0);
        if (currentTick == 0 && ticks == column->length && d[0] < 11 &&
            NoteDurationTicks(0, dc.dots, dc.code, 0, 0, 0, 0, 0) != ticks)
        {
            ImportMeasureRest(d, static_cast<int>(ticks));
            return 1;
        }
    }
    if (d[0] < 11)
        ImportNoteOrRest(d, 1);
    else if (currentMeasure)
        MarkWritten(staffNumber, currentMeasure->number);
    return 1;
}

void NiffImporter::ImportMeasureRest(const std::uint8_t* d, int ticks)
{
    const std::int32_t start = currentTick;
    int at = 0;
    while (ticks - at >= 128)
    {
        int value = kWhole;
        while (value > ticks - at)
            value >>= 1;
        std::uint8_t part[6] = {d[0], d[1]};
        const std::int16_t numerator = static_cast<std::int16_t>(value / 128);
        const std::int16_t denominator = kWhole / 128;
        std::memcpy(part + 2, &numerator, 2);
        std::memcpy(part + 4, &denominator, 2);
        currentTick = start + at;
        ImportNoteOrRest(part, 1);
        at += value;
    }
    currentTick = start;
}

void NiffImporter::ImportNoteOrRest(const std::uint8_t* d, int rest)
{
    if (!currentMeasure || staffNumber < 1)
        return;
    // The chord of the notes already under this stem, if any.
    NiffChordRecord* const stemChord =
        currentNode && !currentNode->rest && currentChord && !currentChord->rest ? currentChord
                                                                                 : nullptr;
    if (!currentVoiceRecord)
    {
        // A note without a stem before it: its own voice number.
        auto* record = static_cast<NiffVoiceRecord*>(AllocNode(sizeof(NiffVoiceRecord)));
        if (!record)
            return;
        const bool given = TagPresent(47) && TagShort(47) >= 0;
        record->voiceNumber = static_cast<std::int16_t>(given ? TagShort(47) : 0);
        record->given = given ? 1 : 0;
        record->tick = currentTick;
        SetTagShort(47, record->voiceNumber);
        record->next = voiceRecords;
        voiceRecords = currentVoiceRecord = record;
        highestVoiceNumber = std::max(highestVoiceNumber, record->voiceNumber);
    }
    auto* node = static_cast<NiffNoteNode*>(AllocNode(sizeof(NiffNoteNode)));
    if (!node)
        return;
    currentNode = node;
    node->voiceNumber = static_cast<std::uint8_t>(currentVoiceRecord->voiceNumber);
    node->voiceGiven = currentVoiceRecord->given;
    ++currentVoiceRecord->noteCount;
    node->beamId = node->tupletId = -1;
    node->tieIds[0] = node->tieIds[1] = -1;
    node->measure = currentMeasure;
    node->rest = static_cast<std::uint8_t>(rest);
    MarkWritten(staffNumber, currentMeasure->number);
    node->voice = kVoiceNone;
    node->tick = static_cast<std::int16_t>(std::min(currentTick, 32767));
    if (pendingMarks && !rest)
    {
        for (ScoreObject* m = pendingMarks; m; m = m->next)
            if (m->next)
                m->next->previous = m;
        node->attachments = pendingMarks;
        pendingMarks = nullptr;
    }
    node->absoluteTick = currentMeasure->startTick + currentTick;
    const int step = static_cast<std::int8_t>(d[1]);
    node->position = static_cast<std::int8_t>(std::clamp(-step, -100, 100));
    int p = Short(d + 2);
    int q = Short(d + 4);
    if (p == 0)
        p = 1, q = 8;
    if (q == 0)
        q = 8;
    if (p < 0 || q < 0)
        p = 1, q = 4;
    int actual = 0;
    int normal = 0;
    // A grace note takes no time of the measure and no part in a tuplet.
    const bool grace = !rest && TagPresent(14);
    if (!rest && !grace && openTuplet >= 0 && spanners)
    {
        NiffSpannerEntry& e = spanners[openTuplet];
        const TupletFields fields = TupletFieldsOfPair(e.actual, e.normal);
        node->tupletKind = fields.kind;
        node->tupletActual = fields.actual;
        node->tupletNormal = fields.normal;
        node->tupletId = e.id;
        node->tupletStyle = e.style;
        tupletNodes.push_back(node);
        if (fields.kind == 2)
        {
            actual = e.actual;
            normal = e.normal;
        }
    }
    const NiffDurationCode dc = NiffDurationToCode(p, q, actual, normal);
    node->code = static_cast<std::uint8_t>(dc.code);
    node->dots = static_cast<std::uint8_t>(dc.dots);
    node->duration = std::max(1, NoteDurationTicks(node->tupletKind, dc.dots, dc.code, 0,
                                                   node->tupletActual, node->tupletNormal, 0, 0));
    if (!grace)
        currentMeasure->filled = std::max(currentMeasure->filled, currentTick + node->duration);
    node->small = TagPresent(38) ? 1 : 0;
    node->silent = TagPresent(36) ? 1 : 0;
    node->invisible = TagPresent(19) ? 1 : 0;
    node->stemHidden = stemHidden;
    node->beamHidden = beamHidden;
    static constexpr std::uint8_t kHeads[] = {12, 6, 2, 8, 1, 1, 5, 11, 4, 10};
    node->headKind = d[0] >= 5 && d[0] <= 14 ? kHeads[d[0] - 5] : 0;
    // The fanned-beam option: 1 and 2 are kept, other values are no option.
    if (TagPresent(11) && (TagShort(11) == 1 || TagShort(11) == 2))
        node->beamFan = static_cast<std::uint8_t>(TagShort(11));
    if (rest)
    {
        node->stemCode = 0;
    }
    else if (stemBytes[1] == 1)
    {
        node->stemCode = node->stemGiven = 255;
    }
    else if (stemBytes[1] == 2)
    {
        node->stemCode = node->stemGiven = 1;
    }
    else if (stemChord && stemChord->tick == node->tick && !stemChord->stemGiven)
    {
        node->stemCode = stemChord->stemCode; // decided again below
    }
    else
    {
        node->stemCode = node->position > -4 ? 255 : 1;
    }
    node->beamId = node->code >= 10 || rest ? -1 : openBeam;
    if (!rest && stemNotes == 0)
        CompleteSlur(node);
    // The tuplet closes after its last note.
    if (grace)
    {
        // Accented when the spacing value is given and not negative.
        node->grace = 1;
        node->graceAccented = TagShort(14, 1) != 0 && TagShort(14) >= 0 ? 1 : 0;
        ++stemNotes;
        KeepGrace(node);
        return;
    }
    if (!rest && openTuplet >= 0 && spanners && stemNotes++ == 0)
    {
        NiffSpannerEntry& e = spanners[openTuplet];
        if (++e.counted >= e.noteCount)
        {
            e.id = -1;
            e.kind = 0;
            openTuplet = -1;
        }
    }
    if (!rest && pendingGraces)
    {
        node->graces = pendingGraces;
        pendingGraces = nullptr;
    }
    FileChord(node);
    // Notes under one stem whose direction the file leaves open: the note
    // farther from the middle line turns the stem, as for a single note.
    if (stemChord && currentChord == stemChord && !stemChord->stemGiven && stemChord->first)
    {
        const NiffNoteNode* lowest = stemChord->first;
        while (lowest->next)
            lowest = lowest->next;
        const std::uint8_t code = stemChord->first->position + lowest->position > -8 ? 255 : 1;
        stemChord->stemCode = code;
        for (NiffNoteNode* n = stemChord->first; n; n = n->next)
            n->stemCode = code;
    }
}

void NiffImporter::KeepGrace(NiffNoteNode* node)
{
    // Until the next note of the staff in this measure, which they lead.
    NiffNoteNode** at = &pendingGraces;
    int kept = 0;
    while (*at)
        at = &(*at)->graceNext, ++kept;
    if (kept >= kNiffMaxGraces)
    {
        ++droppedGraces;
        return;
    }
    *at = node;
    currentChord = nullptr;
}

void NiffImporter::FileChord(NiffNoteNode* node)
{
    // A note joins the chord at its tick that matches it in every way; a
    // rest stands alone (two rests at one time are two voices').
    for (NiffChordRecord* c = firstChord; c; c = c->next)
    {
        if (node->rest || c->tick != node->tick || c->rest != node->rest ||
            c->beamId != node->beamId || c->tupletId != node->tupletId ||
            c->stemCode != node->stemCode || c->duration != node->duration)
            continue;
        // Voices the file tells apart stay apart.
        if (c->first && c->first->voiceGiven && node->voiceGiven &&
            c->first->voiceNumber != node->voiceNumber)
            continue;
        if (c->notes >= 16)
        {
            ++droppedChordNotes;
            return;
        }
        NiffNoteNode** at = &c->first;
        while (*at && (*at)->position <= node->position)
            at = &(*at)->next;
        node->next = *at;
        *at = node;
        ++c->notes;
        currentChord = c;
        return;
    }
    int atTick = 0;
    for (NiffChordRecord* c = firstChord; c; c = c->next)
        atTick += c->tick == node->tick ? 1 : 0;
    if (atTick >= 4 || chordCount >= kNiffMaxChords)
    {
        // Four chords at one tick is all the voices hold.
        ++droppedChordNotes;
        return;
    }
    auto* chord = static_cast<NiffChordRecord*>(AllocNode(sizeof(NiffChordRecord)));
    if (!chord)
        return;
    chord->first = node;
    chord->beamId = node->beamId;
    chord->tupletId = node->tupletId;
    chord->tick = node->tick;
    chord->duration = node->duration;
    chord->rest = node->rest;
    chord->stemCode = node->stemCode;
    chord->stemGiven = node->stemGiven;
    chord->voice = kVoiceNone;
    chord->notes = 1;
    if (lastChord)
        lastChord->next = chord;
    else
        firstChord = chord;
    lastChord = chord;
    currentChord = chord;
    ++chordCount;
}

int NiffImporter::OnTie(NiffChunkContext*, void*)
{
    ConvertPlacement(NiffPlacementVariant::Note);
    if (TagPresent(25) || TagPresent(26) || !currentNode || currentNode->rest || TagShort(18) < 0)
        return 1;
    const int id = TagShort(18);
    const int slot = currentNode->tieIds[0] < 0 ? 0 : 1;
    currentNode->tieIds[slot] = id;
    const int direction = TagPresent(44) ? TagByte(44) : 0;
    if (direction == 1 || direction == 2)
    {
        currentNode->tieDirections[slot] = static_cast<std::uint8_t>(direction);
        currentNode->tieGiven[slot] = 1;
    }
    if (currentChord)
        ++currentChord->tieCount;
    return 1;
}

int NiffImporter::OnAccidental(NiffChunkContext*, void* data)
{
    // NIFF: 1 double flat, 2 flat, 3 natural, 4 sharp, 5 double sharp.
    static constexpr std::uint8_t kCodes[] = {0, 4, 3, 5, 1, 2};
    if (!data || !currentNode)
        return 1;
    // Any other shape is no accidental the program draws: none.
    const int shape = static_cast<const std::uint8_t*>(data)[0];
    currentNode->accidental = shape >= 1 && shape <= 5 ? kCodes[shape] : 0;
    return 1;
}

bool ParseNiffChordSymbol(const char* source, NiffChordSymbol* out)
{
    // Chord words rewritten into the program's notation, in this order.
    static constexpr const char* kRewrites[20][2] = {
        {"@", "-"},    {"#", "+"},     {"MAJOR", "M"}, {"MAJ", "M"}, {"MA", "M"},
        {"&", "M"},    {"MINOR", "!"}, {"MIN", "!"},   {"MI", "!"},  {"DIM", "*"},
        {"DOM", ""},   {"AUG", "+"},   {"SUS4", "4"},  {"SUS", "4"}, {"(4)", "4"},
        {"ADD9", "2"}, {"ADD2", "2"},  {"(9)", "2"},   {"(2)", "2"}, {"(-5)", "-5"},
    };
    // The chord types by index, up to three spellings each.
    static constexpr const char* kTypes[16][3] = {
        {"M"},
        {"!", "-"},
        {"+5", "+"},
        {"7"},
        {"M7"},
        {"!7", "-7"},
        {"*7", "*"},
        {"7+5", "+7"},
        {"M6", "6"},
        {"72", "2", "9"},
        {"4"},
        {"74", "47"},
        {"!6", "-6"},
        {"2"},
        {"!7-5", "7-", "%7"},
        {"9-5", "7(9-5)"},
    };
    static constexpr char kLetters[] = "CDEFGAB";
    if (!source || !out)
        return false;
    // At most 63 characters of the text, then without blanks and points.
    std::string text;
    for (const char* p = source; *p && p - source < 63; ++p)
        if (*p != ' ' && *p != '.')
            text += *p;
    *out = NiffChordSymbol{};
    if (text.empty())
        return false;
    const char* root = std::strchr(kLetters, std::toupper(static_cast<unsigned char>(text[0])));
    if (!root || !*root)
        return false;
    out->root = out->bass = static_cast<int>(root - kLetters);
    text.erase(0, 1);
    if (!text.empty() && (text[0] == '@' || text[0] == '#'))
    {
        out->rootAccidental = text[0] == '@' ? 2 : 1;
        text.erase(0, 1);
    }
    out->bassAccidental = out->rootAccidental;
    std::string bass;
    if (const std::size_t slash = text.find('/'); slash != std::string::npos)
    {
        bass = text.substr(slash + 1);
        text.erase(slash);
    }
    auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == 'm')
        {
            const bool before = i > 0 && isLetter(text[i - 1]);
            const bool after = i + 1 < text.size() && isLetter(text[i + 1]);
            text[i] = before || after ? 'M' : '!';
        }
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int pass = 0; pass < 8 && !text.empty(); ++pass)
    {
        bool replaced = false;
        for (const auto& rule : kRewrites)
        {
            const std::size_t at = text.find(rule[0]);
            if (at == std::string::npos)
                continue;
            text.replace(at, std::strlen(rule[0]), rule[1]);
            replaced = true;
            break;
        }
        if (!replaced)
            break;
    }
    if (!text.empty())
    {
        int type = -1;
        for (int t = 0; t < 16 && type < 0; ++t)
            for (const char* spelling : kTypes[t])
                if (spelling && text == spelling)
                {
                    type = t;
                    break;
                }
        if (type < 0)
            return false;
        out->type = type;
    }
    if (!bass.empty())
    {
        const char* letter =
            std::strchr(kLetters, std::toupper(static_cast<unsigned char>(bass[0])));
        if (letter && *letter)
        {
            out->bass = static_cast<int>(letter - kLetters);
            out->bassAccidental = bass.size() > 1 && bass[1] == '@'   ? 2
                                  : bass.size() > 1 && bass[1] == '#' ? 1
                                                                      : 0;
        }
    }
    return true;
}

void NiffImporter::PlaceFromTag(TextBearingObject* object, int vertical, int horizontal)
{
    // Tag 1 in the measure's frame; tag 33's references (0 the default) say
    // which point of the object it gives: 1 the left end or the top, 2 the
    // right end or the baseline, 3 the middle.
    win::SIZE extent{};
    object->Extent(&extent, view);
    int width = object->imageWidth;
    int height = object->imageHeight;
    if (!(object->flags & kExactExtent))
    {
        width = std::max(width, kSmallestTextExtent);
        height = std::max(height, kSmallestTextExtent);
    }
    const int h = TagPresent(33) && TagByte(33, 1) ? TagByte(33, 1) : horizontal;
    const int v = TagPresent(33) && TagByte(33, 3) ? TagByte(33, 3) : vertical;
    int x = ScaledX(TagShort(1));
    int y = ScaledStaffY(TagShort(1, 1));
    if (h == 1)
        x += width / 2;
    else if (h == 2)
        x -= width / 2;
    if (v == 1)
        y += height;
    else if (v == 3)
        y += width / 2;
    object->anchor.dx = ClampToI16(x);
    object->anchor.dy = ClampToI16(y);
}

bool NiffImporter::AttachToSliceNote(ScoreObject* mark)
{
    // The note read last in this time-slice of this measure, if any.
    if (!currentNode || currentNode->rest || currentNode->measure != currentMeasure ||
        currentNode->tick != std::min(currentTick, 32767))
        return false;
    mark->previous = nullptr;
    mark->next = currentNode->attachments;
    if (mark->next)
        mark->next->previous = mark;
    currentNode->attachments = mark;
    return true;
}

void NiffImporter::AttachText(const char* text)
{
    StaffMeasure* cell = currentMeasure && staffNumber > 0
                             ? StaffMeasureAt(document, staffNumber, currentMeasure->number)
                             : nullptr;
    if (!cell || !text || !*text)
        return;
    TextLineObject* line = TextLineObject::ConstructWithText(view, text);
    if (!line)
    {
        OutOfMemoryStop();
        return;
    }
    line->flags |= TextBearingObject::kFromStaffLine;
    line->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kTextAboveStaff};
    if (TagPresent(19))
        line->flags |= TextBearingObject::kHidden;
    ApplyFontTag(line, defaultFonts[2]);
    if (TagPresent(1))
    {
        ConvertPlacement(NiffPlacementVariant::Slice);
        PlaceTextObject(line, 2, 1);
    }
    cell->Attach(line);
}

void NiffImporter::ConvertPlacement(NiffPlacementVariant variant)
{
    if (!TagPresent(1) || !TagPresent(3))
        return;
    std::int16_t x = TagShort(1);
    std::int16_t y = TagShort(1, 1);
    // A kind the variant has no rule for leaves the placement as given.
    if (!NiffConvertPlacement(origins, AnchorTag(), variant, &x, &y))
        return;
    const NiffTagValuePlace p = NiffTagValueTable[1];
    std::memcpy(tagValues + p.place, &x, 2);
    std::memcpy(tagValues + p.place + 2, &y, 2);
}

int NiffImporter::PlaceTextObject(TextBearingObject* object, int vertical, int horizontal)
{
    PlaceFromTag(object, vertical, horizontal);
    if (PageAnchored())
    {
        // Page points in coarse steps of 128 and the rest.
        const int x = std::max(0, static_cast<int>(object->anchor.dx));
        const int y = std::max(0, static_cast<int>(object->anchor.dy));
        object->anchor = {static_cast<std::uint16_t>(x >> 7), static_cast<std::uint16_t>(y >> 7),
                          static_cast<std::int16_t>(x & 127), static_cast<std::int16_t>(y & 127)};
        return kPlacedOnPage;
    }
    object->anchor.word0 = 0;
    object->anchor.tick = static_cast<std::uint16_t>(currentTick);
    return kPlacedInCell;
}

bool NiffImporter::PageAnchored() const
{
    return TagPresent(1) && TagPresent(3) &&
           std::memcmp(tagValues + NiffTagValueTable[3].place, "pghd", 4) == 0;
}

void NiffImporter::KeepPageText(const char* text)
{
    if (!text || !*text || pagesSeen < 1)
        return;
    TextLineObject* line = TextLineObject::ConstructWithText(view, text);
    if (!line)
    {
        OutOfMemoryStop();
        return;
    }
    ApplyFontTag(line, defaultFonts[2]);
    if (TagPresent(19))
        line->flags |= TextBearingObject::kHidden;
    win::SIZE extent{};
    line->Extent(&extent, view);
    int width = line->imageWidth;
    if (!(line->flags & kExactExtent))
        width = std::max(width, kSmallestTextExtent);
    // Page points in coarse steps of 128 and the rest; the anchor is the
    // text's middle, the point given its left end unless tag 33's
    // horizontal reference says the right end (2) or the middle (3).
    const int reference = TagPresent(33) && TagByte(33, 1) ? TagByte(33, 1) : 1;
    const int shift = reference == 1 ? width / 2 : reference == 2 ? -width / 2 : 0;
    const int x = static_cast<int>(TagShort(1) * scale) + shift;
    const int y = static_cast<int>(TagShort(1, 1) * scale);
    line->anchor = {static_cast<std::uint16_t>(x >> 7), static_cast<std::uint16_t>(y >> 7),
                    static_cast<std::int16_t>(x & 127), static_cast<std::int16_t>(y & 127)};
    pageTexts.push_back({pagesSeen, line});
}

void NiffImporter::AttachPageTexts()
{
    for (const PageText& t : pageTexts)
    {
        ScorePage* page = &document->firstPage;
        for (int i = 1; i < t.page && page->next; ++i)
            page = static_cast<ScorePage*>(page->next);
        page->Attach(t.object);
    }
    pageTexts.clear();
}

bool NiffImporter::TextIsRestNumber(const char* text)
{
    const std::uint32_t extra = restNumberPending;
    restNumberPending = 0;
    if (!extra || !text)
        return false;
    // Leading blanks, a sign and digits, as the number reads.
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && n < 100000)
        n = n * 10 + (*p++ - '0');
    return !negative && n - 1 == static_cast<long long>(extra);
}

int NiffImporter::OnText(NiffChunkContext*, void* data)
{
    if (!data)
        return 1;
    char text[256] = {};
    std::snprintf(text, sizeof text, "%s", GetString(Long(static_cast<const std::uint8_t*>(data))));
    if (TextIsRestNumber(text))
        return 1;
    if (PageAnchored())
        KeepPageText(text);
    else
        AttachText(text);
    return 1;
}

int NiffImporter::OnChordSymbol(NiffChunkContext*, void* data)
{
    if (!data || !currentMeasure || staffNumber < 1)
        return 1;
    const char* text = GetString(Long(static_cast<const std::uint8_t*>(data)));
    NiffChordSymbol chord;
    if (!ParseNiffChordSymbol(text, &chord))
    {
        // Not a chord: the text as it stands.
        if (!TextIsRestNumber(text))
            AttachText(text);
        return 1;
    }
    StaffMeasure* cell = StaffMeasureAt(document, staffNumber, currentMeasure->number);
    if (!cell)
        return 1;
    auto* symbol = document->NewObject<ChordSymbolObject>(document);
    if (!symbol)
    {
        OutOfMemoryStop();
        return 1;
    }
    symbol->chordType = static_cast<std::uint8_t>(chord.type);
    symbol->rootLetter = static_cast<std::uint8_t>(chord.root);
    symbol->rootAccidental = static_cast<std::uint8_t>(chord.rootAccidental);
    symbol->bassLetter = static_cast<std::uint8_t>(chord.bass);
    symbol->bassAccidental = static_cast<std::uint8_t>(chord.bassAccidental);
    symbol->carriedOption = 0;
    symbol->showName = 1;
    symbol->UpdateChordCode();
    symbol->flags = static_cast<std::uint16_t>((symbol->flags & ~TextBearingObject::kWinFont) |
                                               TextBearingObject::kFromStaffLine);
    symbol->fontSlot = 6;
    symbol->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kTextAboveStaff};
    if (TagPresent(19))
        symbol->flags |= TextBearingObject::kHidden;
    // A placement in the file is measured from the staff's top line and
    // stays; without one the symbol goes over its chord once laid out.
    if (TagPresent(1))
    {
        ConvertPlacement(NiffPlacementVariant::Slice);
        PlaceFromTag(symbol, 2, 1);
        chordsPlacedByFile.push_back(symbol);
    }
    // On the chord of its time-slice, read before or after it, else in the
    // measure.
    if (AttachToSliceNote(symbol))
        return 1;
    symbol->next = pendingMarks;
    pendingMarks = symbol;
    return 1;
}

int NiffImporter::OnTempo(NiffChunkContext*, void* data)
{
    if (!data || !currentMeasure || staffNumber < 1)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    StaffMeasure* cell = StaffMeasureAt(document, staffNumber, currentMeasure->number);
    const int bpm = Short(d + 8);
    const NiffDurationCode unit = NiffDurationToCode(Short(d + 4), Short(d + 6), 0, 0);
    // An eighth, a quarter or a half, dotted at most once, beats the time.
    if (!cell || bpm <= 0 || unit.code < 9 || unit.code > 11 || unit.dots > 1)
        return 1;
    TempoMarkObject* mark = TempoMarkObject::ConstructForDocument(document);
    if (!mark)
    {
        OutOfMemoryStop();
        return 1;
    }
    static constexpr std::uint16_t kUnitGlyphs[3] = {243, 240, 237};
    mark->message.value = static_cast<std::int16_t>(bpm);
    mark->SetBeatUnit(unit.code - 9);
    mark->glyph = static_cast<std::uint16_t>(kUnitGlyphs[unit.code - 9] + unit.dots);
    if (unit.dots)
        mark->flags |= kTempoDottedUnit;
    // A word instead of the number: accel. and rit. are their signs, any
    // other word is shown as it stands, in the tempo font.
    char words[256] = {};
    std::snprintf(words, sizeof words, "%s", GetString(Long(d)));
    std::string text = words;
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!text.empty())
        mark->flags = static_cast<std::uint16_t>(mark->flags & ~TempoMarkObject::kNumberBits);
    if (text.find("ACCEL") != std::string::npos)
        mark->glyph = TempoMarkObject::kAccelGlyph;
    else if (text.find("RIT") != std::string::npos)
        mark->glyph = TempoMarkObject::kRitGlyph;
    else if (!text.empty())
    {
        if (mark->SetText(document, words) < 0)
        {
            OutOfMemoryStop();
            return 1;
        }
        mark->message.flags = static_cast<std::uint16_t>(mark->message.flags & ~MidiMessage::kEnabled);
        // A text in the tempo QuickFont, not a music-font glyph.
        mark->flags = static_cast<std::uint16_t>(
            mark->flags &
            ~(TextBearingObject::kWinFont | TextBearingObject::kMusicFontSubstitution));
        mark->fontSlot = kTempoFontSlot;
        ApplyFontTag(mark, -1);
    }
    if (TagPresent(19))
        mark->flags |= TextBearingObject::kHidden;
    mark->flags |= TextBearingObject::kFromStaffLine;
    mark->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kTempoAboveStaff};
    if (TagPresent(1))
    {
        // Kept in its measure: a placement from the page is turned into
        // one from the time-slice as well.
        ConvertPlacement(NiffPlacementVariant::Slice);
        PlaceTextObject(mark, 2, 1);
    }
    cell->Attach(mark);
    // The first tempo is the score's, in quarters a minute.
    if (!tempoSeen)
    {
        tempoSeen = 1;
        const int quarters = bpm * (1 << unit.code) * (unit.dots ? 3 : 2) / 2 / 1024;
        document->settings.tempo = static_cast<std::uint16_t>(std::clamp(quarters, 20, 480));
    }
    return 1;
}

int NiffImporter::OnRehearsalMark(NiffChunkContext*, void* data)
{
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    char text[256] = {};
    std::snprintf(text, sizeof text, "%s", GetString(Long(d)));
    StaffMeasure* cell = currentMeasure && staffNumber > 0
                             ? StaffMeasureAt(document, staffNumber, currentMeasure->number)
                             : nullptr;
    if (!cell || !text[0])
        return 1;
    TextLineObject* line = TextLineObject::ConstructWithText(view, text);
    if (!line)
    {
        OutOfMemoryStop();
        return 1;
    }
    line->fontSlot = kRehearsalFontSlot;
    ApplyFontTag(line, defaultFonts[5]);
    line->SetEnclosure(d[4] == 1 || d[4] == 2 ? d[4] : 0);
    line->flags |= TextBearingObject::kFromStaffLine;
    // Above a tempo or text at the same time: tag 34 lifts it further.
    const int lift = TagPresent(34) ? std::clamp<int>(TagShort(34), -4096, 4096) : 0;
    line->anchor = {0, static_cast<std::uint16_t>(currentTick), 0,
                    static_cast<std::int16_t>(kTextAboveStaff - kRehearsalLift - lift)};
    if (TagPresent(19))
        line->flags |= TextBearingObject::kHidden;
    if (TagPresent(1))
    {
        if (!PageAnchored())
            ConvertPlacement(NiffPlacementVariant::Slice);
        if (PlaceTextObject(line, 1, 1) == kPlacedOnPage)
        {
            line->flags &= static_cast<std::uint16_t>(~TextBearingObject::kFromStaffLine);
            pageTexts.push_back({pagesSeen, line});
            return 1;
        }
    }
    cell->Attach(line);
    return 1;
}

int NiffImporter::OnSlur(NiffChunkContext*, void*)
{
    // One chunk per node of the slur, all with its id; the first also gives
    // the number of chunks. Placed by the time-slice (a start offset and a
    // control point given), the slur is built from its first and last chunk;
    // otherwise the notes after its chunks carry it.
    ConvertPlacement(NiffPlacementVariant::Stem);
    if (openSlur >= 0 && waitingSlurCount < 8)
        waitingSlurs[waitingSlurCount++] = openSlur;
    openSlur = -1;
    if (!TagPresent(18) || !spanners)
        return 1;
    const int id = TagShort(18);
    if (id < 0)
        return 1;
    openSlur = id;
    // The end of the system and the resumption on the next one count among
    // the slur's chunks but end no slur on the note that follows them.
    const bool systemBreak = TagPresent(25) || TagPresent(26);
    const bool endPlaced = !systemBreak && (TagShort(1) != 0 || TagShort(1, 1) != 0);
    int free = -1;
    for (int i = 0; i < kNiffSpannerEntries; ++i)
    {
        if (spanners[i].kind == 5 && spanners[i].id == id)
        {
            if (systemBreak)
                openSlur = -1;
            // Placed by the time-slices: made at the last of its chunks.
            if (!spanners[i].geometric || --spanners[i].remaining != 0)
                return 1;
            openSlur = -1;
            if (endPlaced)
            {
                const NiffSpannerEntry start = spanners[i];
                spanners[i] = NiffSpannerEntry{};
                PlaceSlur(start);
            }
            return 1;
        }
        if (free < 0 && spanners[i].id == -1)
            free = i;
    }
    if (free < 0)
    {
        // A full table takes no new symbol: counted, nothing taken over.
        ++droppedSpanners;
        openSlur = -1;
        return 1;
    }
    NiffSpannerEntry& e = spanners[free];
    e = NiffSpannerEntry{};
    e.id = id;
    e.kind = 5;
    e.direction = TagPresent(44) ? TagByte(44) : 0;
    // Without a direction the stem decides, when the slur is not placed
    // from another chunk: a slur under up stems.
    if (!e.direction && !TagPresent(3) && stemBytes[1] == 1)
        e.direction = 2;
    e.geometric = currentMeasure && staffNumber >= 1 && TagPresent(6) &&
                  (TagShort(6) != 0 || TagShort(6, 1) != 0);
    e.measure = currentMeasure ? currentMeasure->number : 0;
    e.tick = currentTick;
    e.staff = staffNumber;
    if (e.geometric)
    {
        // The start and the first control point as the file places them.
        const win::POINT p0 = SlurEndPoint();
        e.x = ClampToI16(p0.x);
        e.y = ClampToI16(p0.y);
        e.controlX = ClampToI16(p0.x + ScaledX(TagShort(6)));
        e.controlY = ClampToI16(p0.y + ScaledStaffY(TagShort(6, 1)));
    }
    // Tag 28 counts the chunks, this one included; two when not given.
    e.remaining = static_cast<std::int16_t>((TagPresent(28) && TagShort(28) > 0 ? TagShort(28) : 2) - 1);
    if (e.geometric && e.remaining == 0)
    {
        openSlur = -1;
        const NiffSpannerEntry start = e;
        e = NiffSpannerEntry{};
        if (endPlaced)
            PlaceSlur(start);
    }
    return 1;
}

void NiffImporter::PlaceSlur(const NiffSpannerEntry& start)
{
    StaffMeasure* cell = StaffMeasureAt(document, start.staff, start.measure);
    const int measures = currentMeasure ? currentMeasure->number - start.measure : -1;
    if (!cell || start.staff != staffNumber || measures < 0 || measures > 255)
        return;
    auto* slur = document->NewObject<SlurObject>(document);
    if (!slur)
    {
        OutOfMemoryStop();
        return;
    }
    // From the first chunk's time and place to the last's: the ends from
    // tag 1 and the stems, the control points from tags 6 and 5 (measured
    // from the ends).
    const auto from = static_cast<std::uint16_t>(start.tick);
    const auto to = static_cast<std::uint16_t>(currentTick);
    const auto offset = static_cast<std::uint16_t>(measures);
    const win::POINT p3 = SlurEndPoint();
    const std::int16_t x3 = ClampToI16(p3.x);
    const std::int16_t y3 = ClampToI16(p3.y);
    slur->points[0] = {0, from, start.x, start.y};
    slur->points[1] = {0, from, start.controlX, start.controlY};
    slur->points[2] = {offset, to, ClampToI16(p3.x + ScaledX(TagShort(5))),
                       ClampToI16(p3.y + ScaledStaffY(TagShort(5, 1)))};
    slur->points[3] = {offset, to, x3, y3};
    // The document's slur thickness, toward the notes.
    const int thickness = document->settings.fixedMetrics[DocumentSettings::SlurWid];
    const auto inner = static_cast<std::int8_t>(
        static_cast<std::uint8_t>(start.direction == 2 ? -thickness : thickness));
    slur->inner[1] = slur->inner[3] = inner;
    cell->Attach(slur);
}

win::POINT NiffImporter::SlurEndPoint() const
{
    int x = ScaledX(origins.stem[0]) + ScaledX(TagShort(1));
    if (!TagPresent(3) && stemBytes[1] == 1)
    {
        const Staff* staff = document->StaffAt(staffNumber);
        const int percent = staff && staff->sizePercent ? staff->sizePercent : 100;
        x += NoteMetrics(view, nullptr).documentHead * percent / 100;
    }
    const int y = ScaledStaffY(origins.stem[1] + TagShort(1, 1));
    return {x, y};
}

void NiffImporter::CompleteSlur(NiffNoteNode* node)
{
    // Every slur chunk since the stem waits for this note: one that ends
    // here and one that starts here.
    const int waiting = waitingSlurCount;
    waitingSlurCount = 0;
    if (!spanners || !node || node->rest)
        return;
    for (int w = 0; w < waiting; ++w)
        CompleteSlurWith(node, waitingSlurs[w]);
    CompleteSlurWith(node, openSlur);
    openSlur = -1;
}

void NiffImporter::CompleteSlurWith(NiffNoteNode* node, int id)
{
    if (id < 0)
        return;
    for (int i = 0; i < kNiffSpannerEntries; ++i)
    {
        NiffSpannerEntry& e = spanners[i];
        if (e.kind != 5 || e.id != id || e.geometric)
            continue;
        if (!e.first)
        {
            e.first = node;
            break;
        }
        auto* pair = static_cast<NiffSlurPair*>(AllocNode(sizeof(NiffSlurPair)));
        if (!pair)
            return;
        pair->first = e.first;
        pair->last = node;
        pair->above = e.direction != 2;
        pair->next = slurs;
        slurs = pair;
        e = NiffSpannerEntry{};
        break;
    }
}

void NiffImporter::MakeSlurs()
{
    // Made between their notes now that the notes have places, then shaped
    // to clear the notes between them.
    const std::uint8_t variant = gNewCurveVariant;
    for (NiffSlurPair* p = slurs; p; p = p->next)
    {
        if (!p->first->note || !p->last->note || p->first->note == p->last->note)
            continue;
        gNewCurveVariant = p->above ? 0 : 1;
        if (SlurObject* slur = InsertSlurBetween(view, p->first->note, p->last->note))
            FitImportedSlur(slur, *p);
    }
    gNewCurveVariant = variant;
    slurs = nullptr;
}

bool NiffSlurControlPoints(const win::POINT& p0, const win::POINT& p3, const win::POINT& e,
                           bool upward, win::POINT* p1, win::POINT* p2)
{
    const double dx = static_cast<double>(p3.x) - p0.x;
    const double dy = static_cast<double>(p3.y) - p0.y;
    const double ex = static_cast<double>(e.x) - p0.x;
    const double ey = static_cast<double>(e.y) - p0.y;
    // Both perpendicular bisectors need a slope; equal slopes never meet.
    if (!p1 || !p2 || dx <= 0 || ex == 0 || dy * ex == ey * dx)
        return false;
    // The centre relative to P0: c . d = |d|^2 / 2 and c . e = |e|^2 / 2.
    const double det = dx * ey - dy * ex;
    const double dd = (dx * dx + dy * dy) / 2;
    const double ee = (ex * ex + ey * ey) / 2;
    const double cx = (dd * ey - ee * dy) / det;
    const double cy = (dx * ee - ex * dd) / det;
    const double squared = (dx - cx) * (dx - cx) + (dy - cy) * (dy - cy);
    if (!(squared > 0))
        return false;
    // The radius to two places, then whole units.
    const double radius = std::trunc((std::sqrt(squared) * 100 + 0.5) * 0.01);
    if (radius == 0)
        return false;
    const double a = std::min(std::sqrt(dx * dx + dy * dy) / 2, radius);
    const double rest = radius * radius - a * a;
    // The arc through E: past a half circle when the centre lies on E's
    // side of the ends (E higher than half their distance), where the
    // smaller arc's height would leave the slur through the notes.
    const bool major = (dx * cy - dy * cx) * det > 0;
    const double root = rest > 0 ? std::sqrt(rest) : 0.0;
    const double sagitta = major ? radius + root : radius - root;
    const double bulge = (upward ? -1.3 : 1.3) * sagitta;
    // A long slur's inset comes near two staff spaces.
    const double inset = kSlurInsetLimit * (1 - std::exp(-dx / kSlurInsetReach));
    const double rise = inset * dy / dx;
    auto whole = [](double v)
    { return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2e9, 2e9)); };
    *p1 = {whole(p0.x + inset), whole(p0.y + bulge + rise)};
    *p2 = {whole(p3.x - inset), whole(p3.y + bulge - rise)};
    return true;
}

namespace
{
// What the slur shaping needs of one chord, read with the view at its
// measure: its x, the y of its top and bottom heads and of its stem tip.
struct SlurChord
{
    int x = 0;
    int topY = 0;
    int bottomY = 0;
    int tipY = 0;
    int top = 0;    // staff positions of its top and bottom note
    int bottom = 0;
    bool stem = false; // a stem that is shown
    bool up = false;
    int stemLength = 0;
    int code = 0;
};

SlurChord ReadSlurChord(ScoreView* view, ScoreObject* note)
{
    SlurChord c;
    auto* first = static_cast<TimedObject*>(FirstChordNote(note));
    auto* last = static_cast<TimedObject*>(LastChordNote(note));
    c.x = NoteX(first, view);
    c.top = c.bottom = first->staffPosition;
    TimedObject* top = first;
    TimedObject* bottom = first;
    for (ScoreObject* n = first; n; n = NextChordNote(n))
    {
        auto* t = static_cast<TimedObject*>(n);
        if (t->staffPosition < top->staffPosition)
            top = t;
        if (t->staffPosition > bottom->staffPosition)
            bottom = t;
        if (n == last)
            break;
    }
    c.top = top->staffPosition;
    c.bottom = bottom->staffPosition;
    c.topY = NoteY(top, view);
    c.bottomY = NoteY(bottom, view);
    c.up = first->stemLength < 0 || (first->stemLength == 0 && first->stemUp);
    c.stemLength = first->stemLength;
    c.code = first->durationCode;
    c.stem = !first->stemHidden && first->stemLength != 0 && first->durationCode < 12;
    const int percent = DrawingStaffPercent(view);
    const int length = percent ? first->stemLength * percent / 100 : first->stemLength;
    // The stem hangs from the chord's first note.
    c.tipY = NoteY(first, view) + length;
    return c;
}

// The staff measure of a note and where it lies: staff and measure numbers.
bool PlaceOfNote(ScoreObject* note, int* staff, int* measure)
{
    ScoreObject* owner = note ? OwnerOf(note) : nullptr;
    if (!owner || owner->typeId != ObjectType::StaffMeasure)
        return false;
    auto* cell = static_cast<StaffMeasure*>(owner);
    if (!cell->staff || !cell->column)
        return false;
    *staff = cell->staff->staffNumber;
    *measure = cell->column->index;
    return *staff > 0 && *measure > 0;
}
} // namespace

void NiffImporter::FitImportedSlur(SlurObject* slur, const NiffSlurPair& pair)
{
    if (!slur->FindPartner(view, 0) || !slur->otherEnd)
        return;
    ScoreObject* start = OwningNoteOrRest(slur);
    ScoreObject* end = slur->otherEnd;
    int staff = 0;
    int endStaff = 0;
    int first = 0;
    int last = 0;
    if (!PlaceOfNote(start, &staff, &first) || !PlaceOfNote(end, &endStaff, &last) ||
        staff != endStaff || last < first)
        return;
    // The shape counts from the slur's first measure; both ends must lie in
    // one system for their x to compare.
    ScoreSystem* system = SystemOfMeasure(view, first);
    if (!system || SystemOfMeasure(view, last) != system)
        return;
    const bool upward = slur->points[1].dy < slur->points[0].dy;
    const bool noBeam = pair.first->beamId < 0;
    const bool inOrder = pair.first->absoluteTick + pair.first->duration < pair.last->absoluteTick;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    auto at = [&](int measure) { SetViewLocationInSystem(view, system, staff, measure); };
    auto stepY = [&](int position)
    {
        const Staff* s = view->location.staff;
        return s ? s->StepToY(system, position) : system->y + Staff::kStepUnits * position;
    };
    // The ends: three steps off the outer head, or past the stem tip of a
    // stem on the slur's side.
    auto endPoint = [&](ScoreObject* note, int measure, bool isStart)
    {
        at(measure);
        const SlurChord c = ReadSlurChord(view, note);
        int position = upward ? c.top - kSlurClearSteps : c.bottom + kSlurClearSteps;
        int x = c.x + (isStart ? kSlurEndInset : 0);
        if (c.code < 12 && c.stemLength != 0 && c.up == upward)
        {
            if (noBeam && !inOrder)
                position += upward ? -1 : 1;
            else
                position = c.stemLength / Staff::kStepUnits + c.top + (upward ? -1 : 1);
            x += isStart ? kSlurEndInset : -kSlurEndInset;
        }
        return win::POINT{x, stepY(position)};
    };
    const win::POINT p0 = endPoint(start, first, true);
    const win::POINT p3 = endPoint(end, last, false);
    // The highest and lowest point of the chords between the ends.
    win::POINT high{(p0.x + p3.x) / 2, (p0.y + p3.y) / 2};
    win::POINT low = high;
    for (int m = first; m <= last; ++m)
    {
        at(m);
        StaffMeasure* cell = view->location.staffMeasure;
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = NextAfterChord(o))
            {
                if (o->typeId != ObjectType::Note)
                    continue;
                const SlurChord c = ReadSlurChord(view, o);
                if (c.x >= p3.x)
                    break;
                if (c.x <= p0.x)
                    continue;
                auto raise = [&](int y)
                {
                    if (y < high.y)
                        high = {c.x, y};
                };
                auto lower = [&](int y)
                {
                    if (y > low.y)
                        low = {c.x, y};
                };
                raise(c.topY);
                lower(c.bottomY);
                if (c.stem)
                    c.up ? raise(c.tipY) : lower(c.tipY);
            }
    }
    RestoreViewLocation(&saved);
    const win::POINT e = upward ? win::POINT{high.x, high.y - kSlurClearance}
                                : win::POINT{low.x, low.y + kSlurClearance};
    win::POINT page[4] = {p0, {}, {}, p3};
    if (!NiffSlurControlPoints(p0, p3, e, upward, &page[1], &page[2]))
        return;
    StoreSlurPoints(slur, view, page);
}

int NiffImporter::OnPedal(NiffChunkContext* context, void* data)
{
    // Shape 1 pedal down, 2 pedal up; larger shapes end a pedal line. The
    // placement is measured from the stem, for the mark and the line alike.
    ConvertPlacement(NiffPlacementVariant::Stem);
    if (!data || TagPresent(25) || TagPresent(26))
        return 1;
    const int shape = static_cast<const std::uint8_t*>(data)[0];
    const bool identified = TagPresent(18) && TagShort(18) >= 0 && spanners;
    if (shape > 2)
    {
        // The ends of a pedal line; without its id the line cannot be made.
        if (!identified)
            return OnLeftOut(context, data);
        NiffSpannerEntry start;
        if (TakeLineChunk(kLinePedal, shape, 0, &start) == kLineLast)
            MakePedalLine(start, shape);
        return 1;
    }
    // A mark that is also a line's end stands at its first and last chunk.
    if (identified)
    {
        NiffSpannerEntry start;
        const int step = TakeLineChunk(kLinePedal, shape, 0, &start);
        if (step != kLineFirst && step != kLineLast)
            return 1;
    }
    if (shape < 1 || !currentMeasure || staffNumber < 1)
        return 1;
    PedalMarkObject* mark = PedalMarkObject::ConstructNew(
        document, shape == 1 ? PedalMarkObject::kDownVariant : PedalMarkObject::kUpVariant);
    if (!mark)
    {
        OutOfMemoryStop();
        return 1;
    }
    if (TagPresent(36))
        mark->message.flags =
            static_cast<std::uint16_t>(mark->message.flags & ~MidiMessage::kEnabled);
    if (TagPresent(19))
        mark->flags |= TextBearingObject::kHidden;
    mark->flags |= TextBearingObject::kFromStaffLine;
    mark->anchor = {0, static_cast<std::uint16_t>(currentTick), 0, kPedalBelowStaff};
    if (TagPresent(1))
    {
        PlaceFromTag(mark, 2, 1);
        // Measured from the staff's top line, on the note of its time-slice.
        if (AttachToSliceNote(mark))
            return 1;
    }
    mark->next = pendingMarks;
    pendingMarks = mark;
    return 1;
}

int NiffImporter::OnHairpin(NiffChunkContext* context, void* data)
{
    // One chunk per end with the hairpin's id, the first also with the
    // number of chunks; type 2 crescendo, any other diminuendo. Tag 1 places
    // each end from its time-slice, tag 17 gives the opening.
    // A system-end or resumption chunk counts among the chunks.
    ConvertPlacement(NiffPlacementVariant::Slice);
    if (!data)
        return 1;
    if (!TagPresent(18) || TagShort(18) < 0 || !spanners)
        return OnLeftOut(context, data);
    if (!currentMeasure || staffNumber < 1)
        return 1;
    const int id = TagShort(18);
    int free = -1;
    int found = FindSpanner(4, id, &free);
    if (found < 0)
    {
        if (free < 0)
        {
            ++droppedSpanners;
            return 1;
        }
        NiffSpannerEntry& e = spanners[free];
        e = NiffSpannerEntry{};
        e.id = id;
        e.kind = 4;
        e.direction = static_cast<const std::uint8_t*>(data)[0];
        e.measure = currentMeasure->number;
        e.tick = currentTick;
        e.staff = staffNumber;
        e.remaining = static_cast<std::int16_t>((TagPresent(28) ? TagShort(28) : 2) - 1);
        e.x = TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0};
        e.y = TagPresent(1) ? ScaledStaffY(TagShort(1, 1)) : kHairpinBelowStaff;
        e.hook = TagPresent(17) ? TagShort(17) : std::int16_t{0};
        return 1;
    }
    NiffSpannerEntry& e = spanners[found];
    if (--e.remaining > 0)
        return 1;
    const NiffSpannerEntry start = e;
    e = NiffSpannerEntry{};
    StaffMeasure* cell = StaffMeasureAt(document, start.staff, start.measure);
    const int measures = currentMeasure->number - start.measure;
    if (!cell || start.staff != staffNumber || measures < 0 || measures > 255)
        return 1;
    HairpinObject* hairpin = HairpinObject::ConstructNew(document);
    if (!hairpin)
    {
        OutOfMemoryStop();
        return 1;
    }
    // From the first chunk's time and place to the last's; without a
    // placement below the staff, where the hairpin tool puts it. A height
    // of more than a staff space gives the opening, else the tool's.
    const auto from = static_cast<std::uint16_t>(start.tick);
    const auto to = static_cast<std::uint16_t>(currentTick);
    const auto offset = static_cast<std::uint16_t>(measures);
    const std::int16_t y = start.y;
    const std::int16_t x0 = start.x;
    const std::int16_t x1 = TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0};
    const int half = ScaledX(start.hook) > 128 ? ScaledStaffY(start.hook) / 2
                                               : int{HairpinObject::kHalfOpening};
    const std::int16_t top = ClampToI16(y - half);
    const std::int16_t bottom = ClampToI16(y + half);
    if (start.direction == 2)
    {
        hairpin->direction = HairpinObject::kCrescendo;
        hairpin->positions[0] = {0, from, x0, y};
        hairpin->positions[1] = {offset, to, x1, top};
        hairpin->positions[2] = {offset, to, x1, bottom};
    }
    else
    {
        hairpin->direction = HairpinObject::kDiminuendo;
        hairpin->positions[0] = {0, from, x0, top};
        hairpin->positions[1] = {offset, to, x1, y};
        hairpin->positions[2] = {0, from, x0, bottom};
    }
    cell->Attach(hairpin);
    return 1;
}

std::int16_t NiffImporter::ScaledX(int value) const
{
    return ClampToI16(static_cast<long long>(std::trunc(value * scale)));
}

std::int16_t NiffImporter::ScaledStaffY(int value) const
{
    // The file's lengths are as drawn; a small staff's objects store them
    // at the normal size.
    const Staff* staff = document ? document->StaffAt(staffNumber) : nullptr;
    double v = value;
    if (staff && staff->sizePercent)
        v = v * 100.0 / staff->sizePercent;
    return ClampToI16(static_cast<long long>(std::trunc(v * scale)));
}

int NiffImporter::TakeLineChunk(int kind, int shape, std::int32_t extra, NiffSpannerEntry* start)
{
    if (!currentMeasure || staffNumber < 1 || !spanners)
        return kLineMiddle;
    const int id = TagShort(18);
    int free = -1;
    const int found = FindSpanner(kind, id, &free);
    if (found >= 0)
    {
        NiffSpannerEntry& e = spanners[found];
        if (--e.remaining > 0)
            return kLineMiddle;
        *start = e;
        e = NiffSpannerEntry{};
        // Both ends on one staff, the last not before the first.
        if (start->staff != staffNumber || currentMeasure->number < start->measure)
            return kLineMiddle;
        return kLineLast;
    }
    // A symbol of one chunk (a pedal mark with an id) opens no line.
    if (TagPresent(28) && TagShort(28) <= 1)
        return kLineFirst;
    if (free < 0)
    {
        // A full table takes no new symbol: counted, nothing taken over.
        ++droppedSpanners;
        return kLineMiddle;
    }
    NiffSpannerEntry& e = spanners[free];
    e = NiffSpannerEntry{};
    e.id = id;
    e.kind = static_cast<std::uint8_t>(kind);
    e.shape = static_cast<std::uint8_t>(shape);
    e.extra = extra;
    e.measure = currentMeasure->number;
    e.tick = currentTick;
    e.staff = staffNumber;
    e.remaining = static_cast<std::int16_t>(TagPresent(28) ? TagShort(28) - 1 : 1);
    // Without a placement: octave signs and endings above the staff, pedal
    // lines below it.
    const bool above = kind != kLinePedal && !(kind == kLineOctave && shape != 1);
    e.x = TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0};
    e.y = TagPresent(1) ? ScaledStaffY(TagShort(1, 1))
                        : (above ? kLineAboveStaff
                                 : kind == kLinePedal ? kPedalBelowStaff : kOctaveBelowStaff);
    e.hook = TagPresent(17) ? ScaledStaffY(TagShort(17)) : kLineHook;
    e.quality = static_cast<std::uint8_t>(TagPresent(21) ? TagByte(21) : 2);
    return kLineFirst;
}

void NiffImporter::MakePedalLine(const NiffSpannerEntry& start, int shape)
{
    StaffMeasure* cell = StaffMeasureAt(document, start.staff, start.measure);
    if (!cell)
        return;
    auto* wickette = static_cast<WicketteObject*>(document->CreateObject(ObjectType::Wickette));
    if (!wickette)
    {
        OutOfMemoryStop();
        return;
    }
    BracketLine::Construct(&wickette->bracket);
    BracketLine& line = wickette->bracket;
    line.lineWidth = static_cast<std::int8_t>(DefaultBracketLineWidth(document));
    // Shapes 6 and 7: the line starts at the hook's end.
    line.style = start.shape == 6 && shape == 7 ? kPedalFromHookStyle : 0;
    line.start = {0, static_cast<std::uint16_t>(start.tick), start.x, start.y};
    line.end = {static_cast<std::uint16_t>(currentMeasure->number - start.measure),
                static_cast<std::uint16_t>(currentTick),
                TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0}, start.y};
    line.startHook = line.endHook = start.hook;
    cell->Attach(wickette);
}

int NiffImporter::OnOctave(NiffChunkContext*, void* data)
{
    // Octaves, above (1) or below, type, text: one chunk per node, a
    // system-end or resumption chunk among them.
    ConvertPlacement(NiffPlacementVariant::Slice);
    if (!data || !TagPresent(18) || TagShort(18) < 0)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    NiffSpannerEntry start;
    if (TakeLineChunk(kLineOctave, d[1], d[0], &start) != kLineLast)
        return 1;
    StaffMeasure* cell = StaffMeasureAt(document, start.staff, start.measure);
    if (!cell)
        return 1;
    auto* line =
        static_cast<OctaveLineObject*>(AllocScoreObject76(document, ObjectType::OctaveLine));
    if (!line)
    {
        OutOfMemoryStop();
        return 1;
    }
    const bool above = start.shape == 1;
    const bool two = start.extra == 2;
    line->flags = TextBearingObject::kMusicFontSubstitution | TextBearingObject::kWinFont;
    line->SetKind(two ? (above ? OctaveLineObject::kTwoAbove : OctaveLineObject::kTwoBelow)
                      : (above ? OctaveLineObject::kOctaveAbove : OctaveLineObject::kOctaveBelow));
    line->glyph = two ? OctaveLineObject::kGlyph15
                      : (above ? OctaveLineObject::kGlyph8va : OctaveLineObject::kGlyph8vb);
    line->charset = kSymbolCharsetByte;
    const win::LOGFONTA font = BracketLabelFont(kOctaveLabelHeight, kOctaveLabelWeight);
    const int slot = AddDocumentFont(document, &font, 0, 0);
    if (slot >= 0)
        line->fontSlot = static_cast<std::uint8_t>(slot);
    BracketLine& bracket = line->bracket;
    BracketLine::Construct(&bracket);
    bracket.lineWidth = static_cast<std::int8_t>(DefaultBracketLineWidth(document));
    // Line quality 0 is a solid line, else dashed.
    const int quality = TagPresent(21) ? TagByte(21) : start.quality;
    bracket.style = quality == 0 ? 0 : 1;
    const auto tick = static_cast<std::uint16_t>(start.tick);
    bracket.start = {0, tick, start.x, start.y};
    bracket.end = {static_cast<std::uint16_t>(currentMeasure->number - start.measure),
                   static_cast<std::uint16_t>(currentTick),
                   TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0}, start.y};
    bracket.endHook = above ? kLineHook : static_cast<std::int16_t>(-kLineHook);
    line->anchor = {0, tick, ClampToI16(start.x - 256LL), ClampToI16(start.y + 4LL)};
    cell->Attach(line);
    return 1;
}

int NiffImporter::OnEnding(NiffChunkContext*, void* data)
{
    // Bracket shape (1 a hook at the start, 2 at the end, 3 both), text;
    // one chunk per node, a system-end or resumption chunk among them.
    ConvertPlacement(NiffPlacementVariant::Slice);
    if (!data || !TagPresent(18) || TagShort(18) < 0)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    const std::int32_t text = Long(d + 2); // after the shape, aligned
    NiffSpannerEntry start;
    if (TakeLineChunk(kLineEnding, d[0], text, &start) != kLineLast)
        return 1;
    StaffMeasure* cell = StaffMeasureAt(document, start.staff, start.measure);
    if (!cell)
        return 1;
    // The last chunk's shape and text win when they say more.
    int shape = start.shape;
    std::int32_t label = start.extra;
    if (text > label || (text == label && d[0] > shape))
    {
        shape = d[0];
        label = text;
    }
    auto* ending = static_cast<RepeatEndingObject*>(AllocRepeatEndingObject(document));
    if (!ending)
    {
        OutOfMemoryStop();
        return 1;
    }
    ending->flags = TextBearingObject::kWinFont;
    const win::LOGFONTA font = BracketLabelFont(kEndingLabelHeight, kEndingLabelWeight);
    const int slot = AddDocumentFont(document, &font, 0, 0);
    if (slot >= 0)
        ending->fontSlot = static_cast<std::uint8_t>(slot);
    // The text only gives the passes: "1. 2. " and so on, each 1 to 9.
    ending->glyph = '1';
    ending->passes[0] = 1;
    const char* passText = GetString(label);
    if (passText && std::isdigit(static_cast<unsigned char>(passText[0])))
    {
        // Numbers each followed by a point, within the first 79 characters.
        const char* p = passText;
        const char* const limit = passText + std::min<std::size_t>(std::strlen(passText), 79);
        for (int i = 0; i < RepeatEndingObject::kPasses; ++i)
        {
            while (p < limit && std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            int n = 0;
            const char* digits = p;
            while (p < limit && std::isdigit(static_cast<unsigned char>(*p)))
                n = std::min(n * 10 + (*p++ - '0'), 1000);
            if (p == digits || n < 1 || n > 9)
                break;
            ending->passes[i] = static_cast<std::uint8_t>(n);
            if (i == 0)
                ending->glyph = static_cast<std::uint16_t>('0' + n);
            if (p >= limit || *p != '.')
                break;
            ++p;
        }
    }
    const int measures = currentMeasure->number - start.measure;
    ending->measureCount =
        static_cast<std::uint16_t>(std::clamp(measures + 1, 1, RepeatEndingObject::kMostMeasures));
    BracketLine& bracket = ending->bracket;
    BracketLine::Construct(&bracket);
    bracket.lineWidth = static_cast<std::int8_t>(DefaultBracketLineWidth(document));
    const auto tick = static_cast<std::uint16_t>(start.tick);
    bracket.start = {0, tick, start.x, start.y};
    bracket.end = {static_cast<std::uint16_t>(measures), static_cast<std::uint16_t>(currentTick),
                   TagPresent(1) ? ScaledX(TagShort(1)) : std::int16_t{0}, start.y};
    bracket.startHook = (shape & 1) ? kLineHook : std::int16_t{0};
    bracket.endHook = (shape & 2) ? kLineHook : std::int16_t{0};
    ending->anchor = {0, tick, ClampToI16(start.x + 192LL), ClampToI16(start.y + 320LL)};
    cell->Attach(ending);
    return 1;
}

bool NiffImporter::FontLogFont(int index, win::LOGFONTA* out) const
{
    if (index < 0 || index >= fontCount)
        return false;
    const NiffFontDescription& f = fonts[index];
    const char* face = GetString(f.nameOffset);
    if (!face || !*face)
        return false;
    *out = win::LOGFONTA{};
    out->lfHeight = f.height;
    out->lfWeight = (f.style & 1) ? 700 : 400;
    out->lfItalic = (f.style & 2) ? 1 : 0;
    out->lfUnderline = (f.style & 4) ? 1 : 0;
    std::snprintf(out->lfFaceName, sizeof out->lfFaceName, "%.31s", face);
    return true;
}

int NiffImporter::OnFontDescription(NiffChunkContext*, void* data)
{
    // The 84th and later descriptions are not kept.
    if (!data || fontCount >= kNiffMaxFonts)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    NiffFontDescription& f = fonts[fontCount];
    f = NiffFontDescription{};
    f.nameOffset = Long(d);
    f.size = Short(d + 4);
    f.style = d[10];
    // Twips to inches, at the user staff size, in layout units.
    const std::uint16_t bcd = document->settings.userStaffSizeBcd;
    const double staffSize = bcd ? BcdToFixed128(bcd) / 128.0 : 1.0;
    const int height =
        static_cast<int>(f.size * 0.0006944444444444445 * staffSize * 160.0 * 0.00625 * 128.0);
    f.height = height > 0 ? -height : height;
    const int index = fontCount++;
    win::LOGFONTA logFont;
    if (!FontLogFont(index, &logFont))
        return 1;
    // "face\0:style\0" names a QuickFont of the entry's own number.
    const char* face = GetString(f.nameOffset);
    const std::size_t after = static_cast<std::size_t>(f.nameOffset) + std::strlen(face) + 1;
    if (after + 1 < stringSize && strings[after] == ':' && index < kDocumentFontSlots)
    {
        char style[32] = {};
        std::snprintf(style, sizeof style, "%.31s",
                      GetString(static_cast<std::int32_t>(after + 1)));
        std::snprintf(document->textStyles[index].name, sizeof document->textStyles[index].name,
                      "%s", style);
        std::string upper = face;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if ((upper == "TREMOLA" || upper == "FRETWICK") && gScoreFileVersion < 33)
            logFont.lfCharSet = 2;
        SetDocumentFontLogFont(document, kQuickFontTable, index, &logFont);
        f.quickFont = 1;
        f.slot = static_cast<std::int16_t>(index);
        return 1;
    }
    const int slot = AddDocumentFont(document, &logFont, 0, 0);
    f.slot = static_cast<std::int16_t>(slot);
    return 1;
}

int NiffImporter::OnDefaults(NiffChunkContext*, void* data)
{
    // Music, part-name, lyric, chord-symbol, measure-number and rehearsal
    // fonts; the part names and the four text kinds take their QuickFonts.
    if (!data)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    for (int i = 0; i < 6; ++i)
        defaultFonts[i] = Short(d + 2 * i);
    static constexpr int kSlots[6] = {-1, 14, 4, 6, 9, 11};
    for (int i = 1; i < 6; ++i)
    {
        win::LOGFONTA logFont;
        if (!FontLogFont(defaultFonts[i], &logFont))
            continue;
        SetDocumentFontLogFont(document, kQuickFontTable, kSlots[i], &logFont);
        if (defaultFonts[i] == defaultFonts[2])
        {
            // Lyric lines a line of that font apart.
            const int step = std::abs(static_cast<int>(logFont.lfHeight)) + 128;
            for (int line = 0; line < 8; ++line)
                document->settings.lyricOffsets[line] =
                    static_cast<std::int16_t>(std::min(32767, (line + 1) * step));
        }
    }
    return 1;
}

void NiffImporter::ApplyFontTag(TextBearingObject* object, int excluded)
{
    if (!object || !TagPresent(13))
        return;
    const int index = static_cast<std::uint16_t>(TagShort(13));
    if (index >= fontCount || index == excluded || fonts[index].slot < 0 ||
        fonts[index].slot >= kDocumentFontSlots)
        return;
    object->fontSlot = static_cast<std::uint8_t>(fonts[index].slot);
    if (fonts[index].quickFont)
        object->flags = static_cast<std::uint16_t>(object->flags & ~TextBearingObject::kWinFont);
    else
        object->flags |= TextBearingObject::kWinFont;
}

int NiffImporter::OnLeftOut(NiffChunkContext* context, void*)
{
    const int index = FindNiffChunk(context->Fourcc());
    if (index < kNiffChunkCount)
        ++leftOut[index];
    return 1;
}

// ---- voices ------------------------------------------------------------------------

namespace
{

bool Overlap(const NiffChordRecord* a, const NiffChordRecord* b)
{
    return a->tick < b->tick + b->duration && b->tick < a->tick + a->duration;
}

int MeanPosition(const NiffChordRecord* c)
{
    int sum = 0;
    int count = 0;
    for (const NiffNoteNode* n = c->first; n; n = n->next, ++count)
        sum += n->position;
    return count ? 2 * sum / count : 0;
}

bool SharesTie(const NiffNoteNode* a, const NiffNoteNode* b)
{
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            if (a->tieIds[i] >= 0 && a->tieIds[i] == b->tieIds[j])
                return true;
    return false;
}

void LinkChords(NiffChordRecord* a, NiffChordRecord* b)
{
    a->successor = b;
    b->predecessor = a;
}

int ChordEnd(const NiffChordRecord* c)
{
    return c->tick + c->duration;
}

// Beams, tuplets and ties that hold two chords together.
bool HasLinks(const NiffChordRecord* c)
{
    return c->beamId >= 0 || c->tupletId >= 0 || c->tieCount;
}

bool Linked(const NiffChordRecord* a, const NiffChordRecord* x)
{
    if ((a->beamId >= 0 && a->beamId == x->beamId) ||
        (a->tupletId >= 0 && a->tupletId == x->tupletId))
        return true;
    if (a->tieCount && x->tieCount)
        for (const NiffNoteNode* p = a->first; p; p = p->next)
            for (const NiffNoteNode* q = x->first; q; q = q->next)
                if (SharesTie(p, q))
                    return true;
    return false;
}

// Of two candidates after the same gap, whether x is a better successor of
// a than best: a's stem first, then the nearer mean position.
bool PreferSuccessor(const NiffChordRecord* a, const NiffChordRecord* x,
                     const NiffChordRecord* best)
{
    const int mean = MeanPosition(a);
    const bool nearer = std::abs(MeanPosition(x) - mean) < std::abs(MeanPosition(best) - mean);
    if (a->stemCode == 0)
        return nearer;
    if (best->stemCode == a->stemCode)
        return x->stemCode == a->stemCode && nearer;
    return x->stemCode == a->stemCode || nearer;
}

// Whether a may take x from its predecessor p when it follows x after no
// shorter gap than p.
bool MayTakeSuccessor(const NiffChordRecord* a, const NiffChordRecord* x,
                      const NiffChordRecord* p)
{
    const bool nearer = std::abs(MeanPosition(a) - MeanPosition(x)) <
                        std::abs(MeanPosition(x) - MeanPosition(p));
    const bool likeA = x->stemCode == a->stemCode;
    if (p->stemCode == 0)
        return likeA || nearer;
    const bool likeP = x->stemCode == p->stemCode;
    if (likeP && !likeA)
        return false;
    if (likeA && !likeP)
        return true;
    return nearer;
}

// Successors taken from other chords send those looking again; a broken
// file could send them round for long.
constexpr int kMostSuccessorSearches = 32;

// The nearest successor of a among the later chords: the smallest gap after
// it, then its stem and mean position. A chord another one already follows
// is taken from it by the rules above; that one then looks again. The tick
// at which a walk over the groups goes on: that of the successor's
// successor, or of the successor; -1 when a keeps none.
int FindChordSuccessor(NiffChordRecord* const* sorted, int count, NiffChordRecord* a, int depth)
{
    const int end = ChordEnd(a);
    NiffChordRecord* best = nullptr;
    for (int j = 0; j < count; ++j)
    {
        NiffChordRecord* x = sorted[j];
        if (x == a || x->tick <= a->tick || x->tick < end || x->rest || x->chained)
            continue;
        const int gap = x->tick - end;
        if (const NiffChordRecord* p = x->predecessor)
            if (!(gap < x->tick - ChordEnd(p)) && !MayTakeSuccessor(a, x, p))
                continue;
        if (!best || gap < best->tick - end ||
            (gap == best->tick - end && PreferSuccessor(a, x, best)))
            best = x;
    }
    if (!best)
        return -1;
    if (NiffChordRecord* p = best->predecessor)
    {
        p->successor = nullptr;
        best->predecessor = nullptr;
        best->chained = 1;
        if (depth < kMostSuccessorSearches)
            FindChordSuccessor(sorted, count, p, depth + 1);
        best->chained = 0;
    }
    LinkChords(a, best);
    return best->successor ? best->successor->tick : best->tick;
}

// Successors are found along walks over the groups of chords at one tick:
// from every group, for each place in a group, the chords at that place in
// this and the later groups, each one that starts where the walk has got
// to and has no successor yet looking for one.
void FindSuccessorsAlongWalks(NiffChordRecord* const* sorted, int count)
{
    int starts[kNiffMaxChords + 1];
    int groups = 0;
    int widest = 0;
    for (int i = 0; i < count; ++i)
        if (i == 0 || sorted[i]->tick != sorted[i - 1]->tick)
            starts[groups++] = i;
    starts[groups] = count;
    for (int g = 0; g < groups; ++g)
        widest = std::max(widest, starts[g + 1] - starts[g]);
    for (int i = 0; i < count; ++i)
        sorted[i]->searched = 0;
    for (int g = 0; g < groups; ++g)
        for (int place = 0; place < widest; ++place)
        {
            int reached = -1;
            for (int j = g; j < groups; ++j)
            {
                if (starts[j] + place >= starts[j + 1])
                    continue;
                NiffChordRecord* a = sorted[starts[j] + place];
                // A chord that found none once finds none again unless one
                // was taken from it (that search is the taker's).
                if (a->rest || a->successor || a->searched || a->tick < reached)
                    continue;
                a->searched = 1;
                const int next = FindChordSuccessor(sorted, count, a, 0);
                if (next >= 0)
                    reached = next;
            }
        }
}

// The file's rests join the lines of notes where they fill a gap exactly
// (the one nearest to the notes around it), lead a line from the measure's
// start or end it at the measure's end; other rests are left out.
void JoinRestsToLines(NiffChordRecord* const* sorted, int count, int filled)
{
    auto position = [](const NiffChordRecord* c) { return c->first ? c->first->position : 0; };
    auto restFilling = [&](int tick, int length, int near) -> NiffChordRecord*
    {
        NiffChordRecord* best = nullptr;
        for (int i = 0; i < count; ++i)
        {
            NiffChordRecord* r = sorted[i];
            if (!r->rest || r->chained || r->tick != tick || r->duration != length)
                continue;
            if (!best || std::abs(position(r) - near) < std::abs(position(best) - near))
                best = r;
        }
        if (best)
            best->chained = 1;
        return best;
    };
    for (int i = 0; i < count; ++i)
    {
        NiffChordRecord* a = sorted[i];
        if (a->rest)
            continue;
        const int end = ChordEnd(a);
        if (!a->predecessor && a->tick > 0)
            if (NiffChordRecord* r = restFilling(0, a->tick, position(a)))
                LinkChords(r, a);
        NiffChordRecord* next = a->successor;
        if (next && !next->rest && next->tick > end)
        {
            if (NiffChordRecord* r =
                    restFilling(end, next->tick - end, (position(a) + position(next)) / 2))
            {
                LinkChords(a, r);
                LinkChords(r, next);
            }
        }
        else if (!next)
        {
            if (NiffChordRecord* r = restFilling(end, filled - end, position(a)))
                LinkChords(a, r);
        }
    }
}

} // namespace

void NiffImporter::SeparateVoices()
{
    if (!firstChord || staffNumber < 1)
        return;
    // Chords in time order (stable: file order at equal ticks).
    NiffChordRecord* sorted[kNiffMaxChords];
    int count = 0;
    for (NiffChordRecord* c = firstChord; c && count < static_cast<int>(std::size(sorted));
         c = c->next)
        sorted[count++] = c;
    std::stable_sort(sorted, sorted + count,
                     [](const NiffChordRecord* a, const NiffChordRecord* b)
                     { return a->tick < b->tick; });
    bool singleLine = true;
    bool stemsGiven = true;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && Overlap(sorted[i - 1], sorted[i]))
            singleLine = false;
        for (int j = i + 1; j < count && singleLine; ++j)
            if (Overlap(sorted[i], sorted[j]))
                singleLine = false;
        if (!sorted[i]->rest && sorted[i]->first->code < 12 &&
            sorted[i]->stemCode != sorted[i]->stemGiven)
            stemsGiven = false;
    }
    // The voice a tie from an earlier measure gives a chord.
    const int staff = std::min(staffNumber, kNiffMaxStaves);
    auto tieVoice = [&](const NiffChordRecord* c)
    {
        for (const NiffNoteNode* n = c->first; n; n = n->next)
            for (NiffOpenTie* t = openTies[staff]; t; t = t->next)
                if (SharesTie(&t->node, n))
                    return static_cast<int>(t->node.voice);
        return kVoiceNone;
    };
    // A stem direction used by two chords that overlap is no voice.
    if (!singleLine && stemsGiven)
        for (int i = 0; i < count && stemsGiven; ++i)
            for (int j = i + 1; j < count && stemsGiven; ++j)
                if (!sorted[i]->rest && !sorted[j]->rest &&
                    sorted[i]->stemGiven == sorted[j]->stemGiven &&
                    sorted[j]->tick < sorted[i]->tick + sorted[i]->duration)
                    stemsGiven = false;
    // Slots 0 to 3 in the order the general case ranks its lines; voice
    // lists 1 and 2 trade places when the notes go into the staff measure,
    // so the second line takes a lower voice.
    auto voiceOfSlot = [](int slot) { return slot == 1 ? 2 : slot == 2 ? 1 : slot; };
    if (singleLine)
    {
        NiffChordRecord* previous = nullptr;
        NiffChordRecord* head = nullptr;
        for (int i = 0; i < count; ++i)
        {
            if (previous)
            {
                previous->successor = sorted[i];
                sorted[i]->predecessor = previous;
            }
            else
            {
                head = sorted[i];
            }
            previous = sorted[i];
        }
        int voice = kVoiceNone;
        for (NiffChordRecord* c = head; c && voice == kVoiceNone; c = c->successor)
            if (!c->rest)
                voice = tieVoice(c);
        voicesInMeasure = 1;
        PlaceChain(head, voice == kVoiceNone ? 0 : voice);
        return;
    }
    if (stemsGiven)
    {
        // Up stems one voice, down stems another, chords without a stem a
        // third; the rests join them where they fit.
        auto kindOf = [](const NiffChordRecord* c)
        { return c->stemGiven == 255 ? 0 : c->stemGiven == 1 ? 1 : 2; };
        for (int i = 0; i < count; ++i)
            sorted[i]->chained = 0;
        for (int i = 0; i < count; ++i)
        {
            NiffChordRecord* a = sorted[i];
            if (a->rest)
                continue;
            for (int j = i + 1; j < count; ++j)
                if (!sorted[j]->rest && !sorted[j]->predecessor && kindOf(sorted[j]) == kindOf(a) &&
                    sorted[j]->tick >= ChordEnd(a))
                {
                    LinkChords(a, sorted[j]);
                    break;
                }
        }
        JoinRestsToLines(sorted, count, currentMeasure->filled);
        NiffChordRecord* first[3] = {};
        for (int i = 0; i < count; ++i)
            if (!sorted[i]->rest && !first[kindOf(sorted[i])])
            {
                NiffChordRecord* head = sorted[i];
                while (head->predecessor)
                    head = head->predecessor;
                first[kindOf(sorted[i])] = head;
            }
        // The numbers below are the staff measure's voices: 0 and 1 keep
        // their rests high, 2 and 3 low, so a down-stem line goes to 2.
        int slot[3];
        if (first[0])
        {
            slot[0] = 0;
            if (first[1])
                slot[1] = 2, slot[2] = 1;
            else
                slot[2] = 2, slot[1] = 3;
        }
        else if (first[1])
        {
            slot[0] = 1;
            if (first[2])
                slot[2] = 0, slot[1] = 2;
            else
                slot[1] = 0, slot[2] = 2;
        }
        else
        {
            slot[2] = 0, slot[0] = 1, slot[1] = 2;
        }
        bool taken[4] = {};
        int voices[3] = {kVoiceNone, kVoiceNone, kVoiceNone};
        for (int k = 0; k < 3; ++k)
        {
            for (NiffChordRecord* c = first[k]; c && voices[k] == kVoiceNone; c = c->successor)
                if (!c->rest)
                    voices[k] = tieVoice(c);
            if (voices[k] != kVoiceNone && taken[voices[k]])
                voices[k] = kVoiceNone;
            if (voices[k] != kVoiceNone)
                taken[voices[k]] = true;
        }
        voicesInMeasure = (first[0] ? 1 : 0) + (first[1] ? 1 : 0) + (first[2] ? 1 : 0);
        for (int k = 0; k < 3; ++k)
        {
            if (!first[k])
                continue;
            int voice = voices[k];
            if (voice == kVoiceNone)
            {
                voice = slot[k];
                for (int v = 0; taken[voice] && v < 4; ++v)
                    voice = v;
            }
            if (taken[voice] && voices[k] == kVoiceNone)
            {
                ++droppedVoiceChains;
                continue;
            }
            taken[voice] = true;
            PlaceChain(first[k], voice);
        }
        return;
    }
    // The general case: chords held together by a beam, a tuplet or a tie
    // first; then each chord is followed by its nearest successor; the
    // rests join the lines where they fit.
    for (int i = 0; i < count; ++i)
        sorted[i]->chained = 0;
    for (int i = 0; i < count; ++i)
    {
        NiffChordRecord* a = sorted[i];
        if (a->rest || a->successor || !HasLinks(a))
            continue;
        for (int j = i + 1; j < count; ++j)
        {
            NiffChordRecord* x = sorted[j];
            if (x->tick <= a->tick || x->tick < ChordEnd(a) || x->predecessor || x->rest ||
                !HasLinks(x) || !Linked(a, x))
                continue;
            LinkChords(a, x);
            x->chained = 1;
            break;
        }
    }
    FindSuccessorsAlongWalks(sorted, count);
    for (int i = 0; i < count; ++i)
        sorted[i]->chained = 0;
    JoinRestsToLines(sorted, count, currentMeasure->filled);
    NiffChordRecord* heads[16];
    int chains = 0;
    for (int i = 0; i < count; ++i)
    {
        if (sorted[i]->predecessor)
            continue;
        bool notes = false;
        for (const NiffChordRecord* c = sorted[i]; c && !notes; c = c->successor)
            notes = !c->rest;
        if (!notes)
            continue; // rests alone make no voice: their gaps are filled again
        if (chains < static_cast<int>(std::size(heads)))
            heads[chains++] = sorted[i];
        else
            ++droppedVoiceChains;
    }
    // Chains a tie fixes keep their voice; the others take the free slots,
    // those with more up stems, then higher notes, first.
    struct Chain
    {
        NiffChordRecord* head;
        int voice;
        int up;
        int mean;
    };
    Chain list[16];
    int n = 0;
    for (int k = 0; k < chains; ++k)
    {
        Chain ch{heads[k], kVoiceNone, 0, 0};
        int chords = 0;
        for (NiffChordRecord* c = heads[k]; c; c = c->successor)
        {
            if (c->rest)
                continue;
            if (ch.voice == kVoiceNone)
                ch.voice = tieVoice(c);
            ++chords;
            ch.mean += MeanPosition(c);
            for (NiffNoteNode* node = c->first; node; node = node->next)
                ch.up += node->stemCode == 255 ? 1 : 0;
        }
        if (!chords)
            continue; // rests alone make no voice: their gaps are filled again
        ch.mean /= chords;
        list[n++] = ch;
    }
    std::stable_sort(list, list + n,
                     [](const Chain& x, const Chain& y)
                     {
                         if (x.up != y.up)
                             return x.up > y.up;
                         return x.mean < y.mean;
                     });
    bool taken[4] = {};
    for (int k = 0; k < n; ++k)
        if (list[k].voice < 4 && !taken[list[k].voice])
            taken[list[k].voice] = true;
        else
            list[k].voice = kVoiceNone;
    voicesInMeasure = std::min(n, 4);
    int slot = 0;
    for (int k = 0; k < n; ++k)
    {
        if (list[k].voice == kVoiceNone)
        {
            while (slot < 4 && taken[voiceOfSlot(slot)])
                ++slot;
            if (slot >= 4)
            {
                ++droppedVoiceChains;
                continue;
            }
            list[k].voice = voiceOfSlot(slot);
            taken[list[k].voice] = true;
        }
        PlaceChain(list[k].head, list[k].voice);
    }
}

void NiffImporter::PlaceChain(NiffChordRecord* head, int voice)
{
    StaffMeasure* cell = nullptr;
    NoteObject* previousFirst = nullptr;
    int previousBeam = -1;
    // Grace notes take ticks of the voice: what follows them moves on by
    // the room they need before their note (none when the file gave it).
    int shift = 0;
    int cursor = 0;
    NiffMeasureRecord* record = nullptr;
    for (NiffChordRecord* c = head; c; c = c->successor)
    {
        if (c->first)
            record = c->first->measure;
        if (c->rest)
        {
            previousFirst = nullptr;
            previousBeam = -1;
            // The file's rest where the file puts it.
            const NiffNoteNode* node = c->first;
            StaffMeasure* restCell =
                node ? StaffMeasureAt(document, staffNumber, node->measure->number) : nullptr;
            if (node)
                cursor = ShiftedTick(node->tick, shift) + node->duration;
            if (RestObject* rest = restCell ? CreateRestAt(restCell, view, voice,
                                                           ShiftedTick(node->tick, shift),
                                                           node->code, node->dots,
                                                           node->invisible)
                                            : nullptr)
            {
                // A rest on the middle line is where a file puts one it
                // gives no place; among several voices it would sit in the
                // other voice's notes, so it takes its own voice's row.
                int position = node->position;
                if (voicesInMeasure > 1 && position == kMiddleLinePosition)
                    position = RestRowPosition(voice < 2 ? RestRow::Upper : RestRow::Lower,
                                               node->code);
                rest->staffPosition = rest->otherStaffPosition = static_cast<std::int8_t>(position);
                rest->size = node->small ? 2 : 0;
            }
            continue;
        }
        cell = StaffMeasureAt(document, staffNumber, c->first->measure->number);
        ObjectList* list = cell ? cell->VoiceList(voice) : nullptr;
        if (!list)
            return;
        const int afterGraces = PlaceGraces(c, list, cursor, shift, voice);
        if (afterGraces >= 0)
            shift = std::max(shift, afterGraces - c->tick);
        cursor = ShiftedTick(c->tick, shift) + c->duration;
        NoteObject* first = nullptr;
        for (NiffNoteNode* node = c->first; node; node = node->next)
        {
            NoteObject* note = PlaceNote(node, ShiftedTick(node->tick, shift), c->stemCode, list, c,
                                         voice);
            if (!note)
                return;
            if (!first)
                first = note;
        }
        // Beamed neighbours of the chain.
        if (first && c->beamId >= 0 && c->beamId == previousBeam && previousFirst)
        {
            previousFirst->nextInBeam = first;
            first->previousInBeam = previousFirst;
        }
        previousFirst = first;
        previousBeam = c->beamId;
    }
    if (record && shift > 0)
        record->filled = std::max(record->filled, cursor);
}

int NiffImporter::ShiftedTick(int tick, int shift)
{
    return std::clamp(tick + shift, 0, 65535);
}

NoteObject* NiffImporter::PlaceNote(NiffNoteNode* node, int tick, int stemCode, ObjectList* list,
                                    const NiffChordRecord* chord, int voice)
{
    NoteObject* note = document->NewObject<NoteObject>();
    if (!note)
    {
        OutOfMemoryStop();
        return nullptr;
    }
    NoteObject::ConstructAt(note, static_cast<std::uint16_t>(tick), stemCode == 255, node->code,
                            node->position);
    note->dots = node->dots & 3;
    // Grace notes are drawn at cue size.
    note->size = node->small || node->grace ? 2 : 0;
    note->soundHidden = node->silent;
    note->hidden = node->invisible;
    note->stemHidden = node->stemHidden;
    note->beamsHidden = node->beamHidden;
    note->noteheadKind = node->headKind;
    note->accidentalCode = node->accidental & 7;
    note->tupletKind = node->tupletKind;
    note->tupletActual = node->tupletActual;
    note->tupletNormal = node->tupletNormal;
    note->stemOwner = 1;
    const int length = std::max(std::abs(node->position + 4), 7) * 64;
    note->stemLength = static_cast<std::int16_t>(stemCode == 255 ? -length : length);
    note->velocity = 0;
    note->staccato = node->staccato;
    note->legato = node->legato;
    note->beamFan = node->beamFan & 3;
    note->grace = node->grace & 1;
    note->graceAccented = node->graceAccented & 1;
    node->note = note;
    node->voice = static_cast<std::uint8_t>(voice);
    InsertNoteInChord(list, document, note);
    // The file's accidental is drawn by an accidental object.
    if (node->attachments || note->accidentalCode)
        if (ScoreObject* accidental = GetNoteAccidental(note, document))
            if (node->attachments)
                InsertChainAfter(accidental, node->attachments);
    node->attachments = nullptr;
    ConnectTies(node, note, chord, voice);
    return note;
}

int NiffImporter::PlaceGraces(NiffChordRecord* chord, ObjectList* list, int cursor, int shift,
                              int voice)
{
    // The grace notes of one time of the file make one chord, 128 ticks
    // long, no earlier than the end of what comes before them; short ones
    // in a row are beamed together.
    int after = -1;
    for (NiffNoteNode* n = chord->first; n; n = n->next)
    {
        NiffNoteNode* g = n->graces;
        n->graces = nullptr;
        int fileTick = -1;
        int tick = 0;
        NoteObject* previousFirst = nullptr;
        int previousCode = 0;
        for (; g; g = g->graceNext)
        {
            const bool newChord = g->tick != fileTick;
            if (newChord)
            {
                // One read in the measure before stands at the start.
                const int own = g->measure == n->measure ? ShiftedTick(g->tick, shift) : 0;
                tick = std::max(cursor, own);
                cursor = ShiftedTick(tick, TimedObject::kGraceTicks);
                after = cursor;
            }
            fileTick = g->tick;
            NoteObject* note = PlaceNote(g, tick, g->stemCode, list, nullptr, voice);
            if (!note)
                return after;
            if (!newChord)
                continue;
            if (previousFirst && previousCode <= 9 && g->code <= 9)
            {
                previousFirst->nextInBeam = note;
                note->previousInBeam = previousFirst;
            }
            previousFirst = note;
            previousCode = g->code;
        }
    }
    return after;
}

void NiffImporter::ConnectTies(NiffNoteNode* node, NoteObject* note, const NiffChordRecord* chord,
                               int voice)
{
    const int staff = std::min(staffNumber, kNiffMaxStaves);
    if (node->tieIds[0] < 0 && node->tieIds[1] < 0)
        return;
    // A side the file does not give: the upper voice's ties above, the
    // others' below; in a single voice a chord's upper notes above.
    const int slot = node->tieIds[0] >= 0 ? 0 : 1;
    if (!node->tieDirections[slot])
    {
        if (voicesInMeasure > 1)
            node->tieDirections[slot] = voice == 0 ? 1 : 2;
        else if (chord && chord->notes > 1)
            node->tieDirections[slot] = node->position * 2 < MeanPosition(chord) ? 1 : 2;
    }
    // The open tie this note ends.
    for (NiffOpenTie** at = &openTies[staff]; *at; at = &(*at)->next)
    {
        NiffOpenTie* t = *at;
        if (!SharesTie(&t->node, node) || !t->node.note ||
            t->node.absoluteTick >= node->absoluteTick)
            continue;
        t->node.note->tieStarts = 1;
        note->tieEnds = 1;
        RecordTie(&t->node, node, note);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (t->node.tieIds[i] == node->tieIds[j])
                    node->tieIds[j] = -1;
        *at = t->next;
        break;
    }
    if (node->tieIds[0] < 0 && node->tieIds[1] < 0)
        return;
    int open = 0;
    for (NiffOpenTie* t = openTies[staff]; t; t = t->next)
        ++open;
    if (open >= kNiffMaxOpenTies)
    {
        ++droppedTies;
        return;
    }
    auto* entry = static_cast<NiffOpenTie*>(AllocNode(sizeof(NiffOpenTie)));
    if (!entry)
        return;
    entry->node = *node;
    entry->node.next = nullptr;
    entry->next = openTies[staff];
    openTies[staff] = entry;
}

void NiffImporter::RecordTie(const NiffNoteNode* start, const NiffNoteNode* end, NoteObject* note)
{
    // The side of the tie: what the file gave for either end first, then
    // what the voices gave; else above when a note lies on or above the
    // middle line and a stem points down, below otherwise.
    int given = 0;
    int guessed = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
        {
            if (start->tieIds[i] < 0 || start->tieIds[i] != end->tieIds[j])
                continue;
            for (const auto& [direction, fromFile] :
                 {std::pair{start->tieDirections[i], start->tieGiven[i]},
                  std::pair{end->tieDirections[j], end->tieGiven[j]}})
            {
                int& side = fromFile ? given : guessed;
                if (direction == 1 || (direction == 2 && side != 1))
                    side = direction;
            }
        }
    int side = given ? given : guessed;
    if (!side)
    {
        const bool high = start->position <= kMiddleLinePosition || end->position <= kMiddleLinePosition;
        const bool down = start->stemCode == 1 || end->stemCode == 1;
        side = high && down ? 1 : 2;
    }
    auto* pair = static_cast<NiffTiePair*>(AllocNode(sizeof(NiffTiePair)));
    if (!pair)
        return;
    pair->start = start->note;
    pair->end = note;
    pair->below = side == 2 ? 1 : 0;
    pair->next = tiePairs;
    tiePairs = pair;
}

void NiffImporter::ApplyTieDirections()
{
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    for (NiffTiePair* p = tiePairs; p; p = p->next)
    {
        ScoreObject* found = NoteTie(p->start);
        int staff = 0;
        int measure = 0;
        if (!found || found->typeId != ObjectType::Tie || !PlaceOfNote(p->start, &staff, &measure))
            continue;
        auto* tie = static_cast<TieObject*>(found);
        if ((tie->controlDy > 0) == (p->below != 0))
            continue;
        ScoreSystem* system = SystemOfMeasure(view, measure);
        if (!system)
            continue;
        SetViewLocationInSystem(view, system, staff, measure);
        SetTieCurve(tie, view, p->start, p->end, p->below);
    }
    RestoreViewLocation(&saved);
    tiePairs = nullptr;
}

void NiffImporter::FlushPendingMarks()
{
    // Marks without a note at their time stay in the measure.
    StaffMeasure* cell = currentMeasure && document
                             ? StaffMeasureAt(document, staffNumber, currentMeasure->number)
                             : nullptr;
    while (pendingMarks)
    {
        ScoreObject* mark = pendingMarks;
        pendingMarks = mark->next;
        mark->next = mark->previous = nullptr;
        if (cell)
            cell->Attach(mark);
    }
}

void NiffImporter::CloseMeasureOfStaff()
{
    FlushPendingMarks();
    // Barlines after the staff's last time-slice end its last measure: they
    // start the column after it.
    if (currentMeasure && document && (barlineCount || repeatCount))
    {
        ApplyBarlineCode(ColumnAt(document, currentMeasure->number + 1));
        barlineCount = repeatCount = 0;
    }
    if (firstChord && currentMeasure && document && !stopped)
    {
        MeasureColumn* column = ColumnAt(document, currentMeasure->number);
        const int filled = std::min((currentMeasure->filled + 127) & ~127, 65535);
        if (column && filled > column->length)
            column->SetLength(filled, filled);
        SeparateVoices();
    }
    firstChord = lastChord = currentChord = nullptr;
    chordCount = 0;
    currentNode = nullptr;
    // Grace notes with no note after them on the staff lead nothing.
    for (NiffNoteNode* g = pendingGraces; g; g = g->graceNext)
        ++droppedGraces;
    pendingGraces = nullptr;
}

// ---- passes ------------------------------------------------------------------------

namespace
{
template <typename H> NiffChunkHandler Chunk(H handler)
{
    return static_cast<NiffChunkHandler>(handler);
}
} // namespace

void NiffImporter::BindPrescanHandlers()
{
    ClearBindings();
    BindChunkHandlers("ICOP", nullptr, Chunk(&NiffImporter::CheckCreator));
    BindChunkHandlers("ISFT", nullptr, Chunk(&NiffImporter::CheckCreator));
    BindChunkHandlers("nnfo", nullptr, Chunk(&NiffImporter::OnNiffInfo));
    BindChunkHandlers("part", Chunk(&NiffImporter::OnPartStart), Chunk(&NiffImporter::OnPartEnd));
    BindChunkHandlers("sthd", Chunk(&NiffImporter::OnStaffHeaderStart),
                      Chunk(&NiffImporter::OnStaffHeaderEnd));
    BindChunkHandlers("syhd", Chunk(&NiffImporter::OnCommonStart),
                      Chunk(&NiffImporter::OnSystemHeaderEnd));
    BindChunkHandlers("pghd", Chunk(&NiffImporter::OnCommonStart),
                      Chunk(&NiffImporter::OnPageHeaderEnd));
    for (int id : {1, 17, 18, 22, 29, 48})
        BindTagHandler(id, static_cast<NiffTagHandler>(&NiffImporter::OnTag));
}

int NiffImporter::RegisterNiffHandlers()
{
    fullPass = 1;
    ClearBindings();
    const NiffChunkHandler common = Chunk(&NiffImporter::OnCommonStart);
    BindChunkHandlers("nnfo", common, Chunk(&NiffImporter::OnNiffInfo));
    BindChunkHandlers("INAM", common, Chunk(&NiffImporter::OnInfoText));
    BindChunkHandlers("IART", common, Chunk(&NiffImporter::OnInfoText));
    BindChunkHandlers("stbl", common, Chunk(&NiffImporter::OnStringTable));
    BindChunkHandlers("taga", common, Chunk(&NiffImporter::OnTagActivate));
    BindChunkHandlers("tagi", common, Chunk(&NiffImporter::OnTagInactivate));
    BindChunkHandlers("part", Chunk(&NiffImporter::OnPartStart), Chunk(&NiffImporter::OnPartEnd));
    BindChunkHandlers("pghd", common, Chunk(&NiffImporter::OnPageHeaderEnd));
    BindChunkHandlers("syhd", common, Chunk(&NiffImporter::OnSystemHeaderEnd));
    BindChunkHandlers("sthd", Chunk(&NiffImporter::OnStaffHeaderStart),
                      Chunk(&NiffImporter::OnStaffHeaderEnd));
    BindChunkHandlers("tmsl", common, Chunk(&NiffImporter::OnTimeSlice));
    BindChunkHandlers("barl", common, Chunk(&NiffImporter::OnBarline));
    BindChunkHandlers("rept", common, Chunk(&NiffImporter::OnRepeat));
    BindChunkHandlers("clef", common, Chunk(&NiffImporter::OnClef));
    BindChunkHandlers("keys", common, Chunk(&NiffImporter::OnKey));
    BindChunkHandlers("time", common, Chunk(&NiffImporter::OnTime));
    BindChunkHandlers("stem", Chunk(&NiffImporter::OnStemStart), Chunk(&NiffImporter::OnStemEnd));
    BindChunkHandlers("beam", Chunk(&NiffImporter::OnBeamStart), Chunk(&NiffImporter::OnBeamEnd));
    BindChunkHandlers("note", common, Chunk(&NiffImporter::OnNote));
    BindChunkHandlers("rest", common, Chunk(&NiffImporter::OnRest));
    BindChunkHandlers("tie ", common, Chunk(&NiffImporter::OnTie));
    BindChunkHandlers("tupl", common, Chunk(&NiffImporter::OnTuplet));
    BindChunkHandlers("acdl", common, Chunk(&NiffImporter::OnAccidental));
    BindChunkHandlers("stfg", common, Chunk(&NiffImporter::OnStaffGroup));
    BindChunkHandlers("meas", common, Chunk(&NiffImporter::OnMeasureNumbering));
    BindChunkHandlers("artc", common, Chunk(&NiffImporter::OnArticulation));
    BindChunkHandlers("ornm", common, Chunk(&NiffImporter::OnOrnament));
    BindChunkHandlers("lyrc", common, Chunk(&NiffImporter::OnLyric));
    BindChunkHandlers("dynm", common, Chunk(&NiffImporter::OnDynamic));
    BindChunkHandlers("chrd", common, Chunk(&NiffImporter::OnChordSymbol));
    BindChunkHandlers("text", common, Chunk(&NiffImporter::OnText));
    BindChunkHandlers("tmpo", common, Chunk(&NiffImporter::OnTempo));
    BindChunkHandlers("slur", common, Chunk(&NiffImporter::OnSlur));
    BindChunkHandlers("pdlp", common, Chunk(&NiffImporter::OnPedal));
    BindChunkHandlers("hrpn", common, Chunk(&NiffImporter::OnHairpin));
    BindChunkHandlers("fntd", common, Chunk(&NiffImporter::OnFontDescription));
    BindChunkHandlers("dflt", common, Chunk(&NiffImporter::OnDefaults));
    BindChunkHandlers("rhrs", common, Chunk(&NiffImporter::OnRehearsalMark));
    BindChunkHandlers("octv", common, Chunk(&NiffImporter::OnOctave));
    BindChunkHandlers("altg", common, Chunk(&NiffImporter::OnEnding));
    for (int id = 1; id <= 48; ++id)
        BindTagHandler(id, static_cast<NiffTagHandler>(&NiffImporter::OnTag));
    return 0;
}

int NiffImporter::Prescan()
{
    file = OpenForReading(win::FindExistingPath(path));
    if (!file)
        return 0;
    fromMusitek = fromMidiscan = fromSmartScore = 0;
    trustLayout = 1;
    scale = 128.0;
    pageCount = 0;
    pageWidthSum = pageHeightSum = 0;
    BindPrescanHandlers();
    quietFailures = 1;
    const int parsed = ParseFile();
    quietFailures = 0;
    ClearBindings();
    if (!parsed)
        ShowNiffFailure(ParseFailure());
    return parsed;
}

void NiffImporter::PrepareFullPass()
{
    ResetState();
    spanners =
        static_cast<NiffSpannerEntry*>(AllocNode(sizeof(NiffSpannerEntry) * kNiffSpannerEntries));
    if (spanners)
        for (int i = 0; i < kNiffSpannerEntries; ++i)
            spanners[i] = NiffSpannerEntry{};
    std::fill(std::begin(clefCodes), std::end(clefCodes), 0);
    std::fill(std::begin(keyCodes), std::end(keyCodes), 7);
    std::fill(std::begin(keySeen), std::end(keySeen), 0);
    timeSeen = 0;
    origins = NiffOrigins{};
    pageLayouts.clear();
    layoutEndMeasure = 0;
    importedMeasures = 0;
    layoutOfPage.clear();
    systemsOfPage.clear();
    pageKept = true;
    systemBegun = false;
    firstStaffOfSystem = -1;
}

int NiffImporter::OpenAndParse()
{
    if (!file)
        file = OpenForReading(win::FindExistingPath(path));
    if (!file)
        return 1;
    PrepareFullPass();
    RegisterNiffHandlers();
    partCount = 0;
    const int parsed = ParseFile();
    ClearBindings();
    if (!stopped)
        CloseMeasureOfStaff();
    if (!stopped)
        HideUnlistedStaves();
    if (file)
        std::fclose(file);
    file = nullptr;
    if (!parsed || stopped)
        return 1;
    return FinishImport();
}

void NiffImporter::FitColumnSpacing(MeasureColumn* column)
{
    // The spacing rate of the length, at least the default one, and the
    // width it gives; a column without length is a whole note wide.
    if (!column)
        return;
    const int length = column->length;
    const int rate = std::max<int>(length > 0 ? kWhole / length : 0, MeasureColumn::kDefaultRate);
    column->SetSpacingRate(static_cast<std::uint16_t>(rate));
    const long long width = static_cast<long long>(column->defaultRate) * length / kWhole;
    column->SetWidth(static_cast<std::uint16_t>(std::clamp<long long>(width, 0, 65535)));
    if (column->width == 0)
        column->SetWidth(static_cast<std::uint16_t>(kWhole));
}

int NiffImporter::FinishImport()
{
    if (!firstMeasure)
    {
        AppMessageBox(UiText(1539).c_str(), kCaption, win::MB_OK | win::MB_ICONINFORMATION);
        return 8603;
    }
    // How far the file puts each measure's successor.
    for (NiffMeasureRecord* r = firstMeasure; r && r->next; r = r->next)
    {
        const double span = (r->next->start - r->start) * kWhole;
        r->span = span >= 1 && span <= 65535 ? static_cast<std::int32_t>(std::lround(span)) : 0;
    }
    // A measure-start time-slice after the last measure only closes it
    // (its start time is the piece's length): it opens no measure of its own.
    if (firstMeasure != lastMeasure && !lastMeasure->hasEvents)
    {
        NiffMeasureRecord* before = firstMeasure;
        while (before->next != lastMeasure)
            before = before->next;
        before->next = nullptr;
        lastMeasure = before;
        --measureRecords;
    }
    // Without a time signature the most frequent measure length decides.
    if (!timeSeen)
    {
        int lengths[64];
        int counts[64];
        int kinds = 0;
        for (NiffMeasureRecord* r = firstMeasure; r; r = r->next)
        {
            const int filled = std::min((r->filled + 127) & ~127, 65535);
            int k = 0;
            while (k < kinds && lengths[k] != filled)
                ++k;
            if (k == kinds && kinds < 64)
                lengths[kinds] = filled, counts[kinds++] = 0;
            if (k < kinds)
                ++counts[k];
        }
        int best = 0;
        for (int k = 1; k < kinds; ++k)
            if (counts[k] >= counts[best])
                best = k;
        const int length = kinds ? lengths[best] : kWhole;
        int unit = 10;
        while (unit > 7 && length % (1 << unit) != 0)
            --unit;
        const int beats = std::clamp(length >> unit, 1, 255);
        meterBeats = static_cast<std::int16_t>(beats);
        meterUnit = static_cast<std::uint8_t>(unit);
        for (NiffMeasureRecord* r = firstMeasure; r; r = r->next)
        {
            for (int s = 0; s <= document->staffCount; ++s)
                if (StaffMeasure* cell = StaffMeasureAt(document, s, r->number))
                {
                    cell->beats = static_cast<std::uint8_t>(beats);
                    cell->beatShift = static_cast<std::uint8_t>(unit);
                }
            if (MeasureColumn* column = ColumnAt(document, r->number))
                column->SetLength(beats << unit, beats << unit);
        }
    }
    int count = 0;
    for (NiffMeasureRecord* r = firstMeasure; r; r = r->next)
    {
        ++count;
        // A measure the file ends early (a pickup) stays as short as that
        // when its notes fit; one whose notes do not fill it keeps its length.
        MeasureColumn* column = ColumnAt(document, r->number);
        const int filled = std::min((r->filled + 127) & ~127, 65535);
        if (column && filled > column->length)
            column->SetLength(filled, filled);
        else if (column && r->span >= 128 && r->span < column->length && r->filled <= r->span)
            column->SetLength(r->span, r->span);
        // Numbered in order: a starting number the file gave does not stay.
        if (column)
        {
            FitColumnSpacing(column);
            column->displayedNumber = static_cast<std::uint16_t>(count);
        }
    }
    document->measureCount = count;
    document->settings.measureCount = static_cast<std::uint16_t>(count);
    importedMeasures = count;
    // Measures after the last imported one take its clef, key and meter,
    // their columns its length and width.
    for (int m = count + 1; m < document->measureCapacity; ++m)
    {
        for (int s = 0; s <= document->staffCount; ++s)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            StaffMeasure* before = StaffMeasureAt(document, s, m - 1);
            if (cell && before)
            {
                cell->clefKey = before->clefKey;
                cell->beats = before->beats;
                cell->beatShift = before->beatShift;
            }
        }
        MeasureColumn* column = ColumnAt(document, m);
        const MeasureColumn* before = ColumnAt(document, m - 1);
        if (!column || !before)
            continue;
        column->SetLength(before->length, before->playingLength);
        column->SetWidth(before->width);
        if (m > count + 1)
            column->ResetAttributes();
        column->extraMeasures = 0;
    }
    // Measure 0, the template new measures and the count-in follow, is
    // measure 1 as a score file loads it.
    const int source = document->measureCapacity > 1 ? 1 : 0;
    if (MeasureColumn* zero = ColumnAt(document, 0); zero && source)
        if (const MeasureColumn* one = ColumnAt(document, source))
        {
            zero->ResetAttributes();
            zero->SetSpacingRate(one->defaultRate);
            zero->flagByte = one->flagByte;
            zero->SetLength(one->length, one->playingLength);
            zero->SetWidth(one->width);
            zero->SetLeadingGap(one->leadingGap);
            zero->SetTrailingGap(one->trailingGap);
            zero->extraMeasures = 0;
        }
    constexpr std::uint16_t kMeter = StaffMeasure::kSymbolTime;
    auto takeMeter = [](StaffMeasure* to, const StaffMeasure* from) {
        if (!to || !from)
            return;
        to->beats = from->beats;
        to->beatShift = from->beatShift;
        to->clefKey = static_cast<std::uint16_t>((to->clefKey & ~kMeter) | (from->clefKey & kMeter));
    };
    for (int s = 0; s <= document->staffCount && source; ++s)
        takeMeter(StaffMeasureAt(document, s, 0), StaffMeasureAt(document, s, 1));
    // The master staff's meter is staff 1's.
    for (int m = 0; m < document->measureCapacity; ++m)
        takeMeter(StaffMeasureAt(document, 0, m), StaffMeasureAt(document, 1, m));
    RenumberMeasures(document);
    return 0;
}

void NiffImporter::MarkWritten(int staff, int measure)
{
    if (staff < 1 || staff > kNiffMaxStaves || measure < 1 || measure > kNiffMaxMeasures)
        return;
    const std::size_t at = static_cast<std::size_t>(staff) * (kNiffMaxMeasures + 1) + measure;
    if (written.size() <= at)
        written.resize(at + 1, 0);
    written[at] = 1;
}

bool NiffImporter::WasWritten(int staff, int measure) const
{
    if (staff < 1 || staff > kNiffMaxStaves || measure < 1 || measure > kNiffMaxMeasures)
        return false;
    const std::size_t at = static_cast<std::size_t>(staff) * (kNiffMaxMeasures + 1) + measure;
    return at < written.size() && written[at] != 0;
}

namespace
{

bool ChordHasTuplet(TimedObject* first)
{
    for (ScoreObject* n = first; n; n = NextChordNote(n))
    {
        auto* note = static_cast<TimedObject*>(n);
        for (ScoreObject* a = note->attached && note->attached != kPlaceholderList
                                  ? note->attached->next
                                  : nullptr;
             a; a = a->next)
            if (a->typeId == ObjectType::Tuplet)
                return true;
    }
    return false;
}

} // namespace

int NiffImporter::TupletStyleOf(const TimedObject* first) const
{
    // The file's bracket style: 2 to 4 curved, 5 to 7 square, 8 to 10 no
    // number at all (-1), 1 the number alone; not given, the square bracket.
    int style = 0;
    for (const ScoreObject* n = first; n && !style; n = NextChordNote(const_cast<ScoreObject*>(n)))
        for (const NiffNoteNode* node : tupletNodes)
            if (node->note == n)
            {
                style = node->tupletStyle;
                break;
            }
    if (style >= 2 && style <= 4)
        return TupletObject::kCurvedBracket;
    if ((style >= 5 && style <= 7) || style == 0)
        return TupletObject::kSquareBracket;
    if (style >= 8 && style <= 10)
        return -1;
    return TupletObject::kNumberOnly;
}

void NiffImporter::NumberOtherTuplets(StaffMeasure* cell, int voice)
{
    // Tuplets other than the triplets and quintuplets the fitting brackets
    // (6:4, 7:4, 2:3 and the file's own ratios): each group of the voice,
    // as its durations give it, takes its number over its middle.
    std::vector<TimedObject*> starts;
    const int groups = FindTupletGroups(cell, voice);
    for (int g = 0; g < groups && g < kMaxTupletGroups; ++g)
    {
        TimedObject* first = gTupletGroups[g].first;
        if (!first || gTupletGroups[g].inner || (first->tupletKind == 1 && first->tupletNormal <= 1))
            continue;
        starts.push_back(first);
    }
    for (TimedObject* first : starts)
    {
        const int actual = TupletActual(first);
        const int style = TupletStyleOf(first);
        if (actual <= 0 || style < 0 || ChordHasTuplet(first))
            continue;
        const win::POINT at{};
        TupletObject* tuplet = TupletObject::Construct(document, &at, TupletLineWidth(document));
        if (!tuplet)
        {
            OutOfMemoryStop();
            return;
        }
        const std::string label = std::to_string(actual);
        AttachTuplet(tuplet, view, first, style, label.c_str());
    }
}

// A triplet or quintuplet in the bracket style the file gives: the square
// bracket the fitting makes, or the number over the group's middle, curved
// or alone, or no number at all.
void NiffImporter::NumberInFileStyle(TimedObject* first, int size)
{
    const int style = TupletStyleOf(first);
    if (style == TupletObject::kSquareBracket)
    {
        if (!ChordHasTuplet(first))
            MakeTupletBrackets(view, first);
        return;
    }
    for (ScoreObject* n = first; n; n = NextChordNote(n))
    {
        auto* note = static_cast<TimedObject*>(n);
        ScoreObject* a = note->attached && note->attached != kPlaceholderList ? note->attached->next
                                                                              : nullptr;
        while (a)
        {
            ScoreObject* next = a->next;
            if (a->typeId == ObjectType::Tuplet)
                a->Delete(view, nullptr, 0);
            a = next;
        }
    }
    if (style < 0)
        return;
    const win::POINT at{};
    TupletObject* tuplet = TupletObject::Construct(document, &at, TupletLineWidth(document));
    if (!tuplet)
    {
        OutOfMemoryStop();
        return;
    }
    const char label[2] = {static_cast<char>('0' + size), '\0'};
    AttachTuplet(tuplet, view, first, style, label);
}

// The fitting of the measures brackets a tuplet that starts a voice; the
// groups after it get theirs here.
void NiffImporter::BracketLaterTuplets()
{
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    for (ScorePage* page = &document->firstPage; page; page = static_cast<ScorePage*>(page->next))
    {
        SetViewLocationToPage(view, page);
        LayoutPageSystems(page, view);
        for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            const int last = std::min<int>(system->lastMeasure, document->measureCount);
            for (int m = std::max<int>(system->firstMeasure, 1); m <= last; ++m)
                for (int st = 1; st <= document->staffCount; ++st)
                {
                    StaffMeasure* cell = StaffMeasureAt(document, st, m);
                    if (!cell)
                        continue;
                    SetViewLocationInSystem(view, system, st, m);
                    for (int v = 0; v < StaffMeasure::kVoices; ++v)
                        NumberOtherTuplets(cell, v);
                    for (int v = 0; v < StaffMeasure::kVoices; ++v)
                    {
                        int run = 0;
                        int size = 0;
                        for (ScoreObject* c = cell->FirstInVoice(v); c; c = NextAfterChord(c))
                        {
                            if (!IsNoteOrRest(c))
                                continue;
                            auto* chord = static_cast<TimedObject*>(c);
                            // Triplets and quintuplets, as the brackets know them.
                            if (chord->tupletKind != 1 || chord->tupletNormal > 1)
                            {
                                run = 0;
                                continue;
                            }
                            if (run == 0)
                            {
                                size = chord->tupletNormal == 1 ? 5 : 3;
                                NumberInFileStyle(chord, size);
                            }
                            run = (run + 1) % size;
                        }
                    }
                }
        }
    }
    RestoreViewLocation(&saved);
}

double NiffImporter::StaffInches(int height) const
{
    const int standard = info[9];
    const int absolute = Short(info + 10);
    if (absolute <= 0 || height <= 0)
        return 0.0;
    switch (standard)
    {
    case 1:
        return static_cast<double>(height) / absolute;
    case 2:
        return height / (absolute * 2.54);
    case 3:
        return height / (absolute * 72.0);
    default:
        return 0.0;
    }
}

void NiffImporter::HideUnlistedStaves()
{
    // A scanned score leaves out the staves a system does not show: those
    // without a header in it are hidden there, like the ones it hides.
    if (!staffInSystem.empty() && systemMeasure > 0)
        for (std::size_t s = 1; s < staffInSystem.size(); ++s)
        {
            if (staffInSystem[s])
                continue;
            auto* hidden = static_cast<NiffHiddenStaff*>(AllocNode(sizeof(NiffHiddenStaff)));
            if (!hidden)
                break;
            *hidden = {hiddenStaves, static_cast<std::int32_t>(s), systemMeasure};
            hiddenStaves = hidden;
        }
    staffInSystem.clear();
    systemMeasure = 0;
}

void NiffImporter::HideImportedStaves()
{
    // In the system that now holds the file's system's first measure, in
    // file order; the last staff shown in a system stays shown.
    std::vector<ScoreSystem*> systemOf(static_cast<std::size_t>(document->measureCount) + 1);
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            for (int m = std::max<int>(system->firstMeasure, 1);
                 m <= std::min<int>(system->lastMeasure, document->measureCount); ++m)
                systemOf[static_cast<std::size_t>(m)] = system;
        }
    std::vector<const NiffHiddenStaff*> order;
    for (const NiffHiddenStaff* h = hiddenStaves; h; h = h->next)
        order.push_back(h);
    for (auto h = order.rbegin(); h != order.rend(); ++h)
        if ((*h)->measure >= 1 && (*h)->measure <= document->measureCount)
            HideStaffInSystem(systemOf[static_cast<std::size_t>((*h)->measure)], document,
                              (*h)->staff);
    hiddenStaves = nullptr;
}

void NiffImporter::PostImportFixUp()
{
    DocumentSettings& s = document->settings;
    if (systemsOnFirstPage > 0)
        s.systemsPerPage = static_cast<std::uint8_t>(std::clamp(systemsOnFirstPage, 1, 32));
    if (firstSystemMeasures <= 0)
        firstSystemMeasures = measureRecords;
    if (firstSystemMeasures > 0)
        s.measuresPerSystem = static_cast<std::uint8_t>(std::clamp(firstSystemMeasures, 1, 64));
    s.orientation = 1;
    if (pageCount > 0 && trustLayout)
    {
        const std::int64_t width = pageWidthSum / pageCount;
        const std::int64_t height = pageHeightSum / pageCount;
        // Wider than high and than 8.5 inches: in the file's own units when
        // it gives them, else at the staff's scale.
        const int standard = info[9];
        const int absolute = Short(info + 10);
        const double perInch = absolute <= 0   ? 0.0
                               : standard == 1 ? absolute
                               : standard == 2 ? absolute * 2.54
                               : standard == 3 ? absolute * 72.0
                                               : 0.0;
        const bool wide =
            perInch > 0 ? width / perInch > 8.5 : width * scale > document->staffScale * 8.5;
        if (width > height && wide)
            s.orientation = 2;
    }
    SetViewLocationToPage(view, &document->firstPage);
    const std::uint8_t keep = gKeepSystemPlacement;
    gKeepSystemPlacement = 1;
    s.staffSpacing = static_cast<std::uint16_t>((s.staffSpacing + 64) & ~127);
    const PageLayoutRecord layout = DocumentPageLayout(document);
    PaginationOptions options;
    options.toEnd = 1;
    options.measuresPerSystemChanged = 1;
    options.systemsPerPageChanged = 1;
    options.staffSeparationChanged = 1;
    options.respaceMeasures = 1;
    PaginateToEnd(document, view);
    PaginateScore(document, view, &options, &layout);
    RegroupAsTheFile();
    HideImportedStaves();
    ApplyFileLayout();
    gKeepSystemPlacement = keep;
    // Room for the staff names before the systems.
    if (document->firstPage.firstSystem)
    {
        int widest = 0;
        // Braces and brackets stand between the names and the staves.
        const int allowance = std::max(0, StaffLabelAllowance(document));
        for (int st = 1; st <= document->staffCount; ++st)
        {
            Staff* staff = document->StaffAt(st);
            win::SIZE size{};
            const char* text = staff ? staff->nameLabel.text : nullptr;
            if (!text || !text[0])
                continue;
            // Before the fonts are loaded (a headless start) the text has no
            // extent yet: three quarters of a space a character.
            staff->nameLabel.Extent(&size, view);
            const int width =
                size.cx > 0 ? static_cast<int>(size.cx) : 96 * static_cast<int>(std::strlen(text));
            widest = std::max(widest, width);
            staff->nameLabel.anchor.dx =
                static_cast<std::int16_t>(std::max(-32768, -256 - allowance - width));
        }
        // The names are shown whole where a system shows them: each such
        // system keeps the file's place unless the names would not fit
        // before it.
        const auto showsNames = [&](const ScoreSystem* s)
        {
            for (int st = 1; st <= document->staffCount; ++st)
            {
                const Staff* staff = document->StaffAt(st);
                if (staff && staff->nameLabel.text && staff->nameLabel.text[0] &&
                    !s->IsStaffHidden(st) &&
                    !(s->staffFlags && (s->staffFlags[st] & kNoStaffNameAtSystem)))
                    return true;
            }
            return false;
        };
        for (ScorePage* page = &document->firstPage; page && widest > 0; page = NextPage(page))
            for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
                if (showsNames(s))
                    s->x = std::max(s->x, PageLeftLimit(page, view) + widest + 256 + allowance);
    }
    AttachPageTexts();
    PlaceInfoTitles();
    // Stems as the file gave them, ties and tuplet brackets, rests in the gaps.
    FormatImportedPages(view, 0x0F);
    PlaceChordSymbols();
    MakeSlurs();
    ApplyTieDirections();
    BracketLaterTuplets();
    for (int m = 1; m <= document->measureCount; ++m)
        for (int st = 1; st <= document->staffCount; ++st)
        {
            StaffMeasure* cell = StaffMeasureAt(document, st, m);
            // A measure the file wrote no note or rest in stays empty: its
            // rest is the program's to show.
            if (!cell || !WasWritten(st, m))
                continue;
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                if (v == 0 || cell->FirstInVoice(v))
                    FillVoiceGapsWithRests(cell, view, v, 0, 0);
        }
    SetViewLocationToPage(view, &document->firstPage);
    view->UpdateScrollRanges();
    UpdatePageBar(view);
}

void NiffImporter::RegroupAsTheFile()
{
    layoutOfPage.clear();
    systemsOfPage.clear();
    // From the last system back: one that does not start before the next
    // one kept holds no measure of its own.
    struct Kept
    {
        std::size_t page, system;
        int first, last;
    };
    std::vector<Kept> kept;
    if (importedMeasures < 1 || importedMeasures > document->measureCount)
        return;
    int limit = importedMeasures + 1;
    if (layoutEndMeasure > 0)
        limit = std::min(limit, layoutEndMeasure);
    for (std::size_t p = pageLayouts.size(); p-- > 0;)
        for (std::size_t k = pageLayouts[p].systems.size(); k-- > 0;)
        {
            const int first = pageLayouts[p].systems[k].firstMeasure;
            if (first < 1 || first >= limit)
                continue;
            kept.push_back({p, k, first, limit - 1});
            limit = first;
        }
    if (kept.empty())
        return;
    std::reverse(kept.begin(), kept.end());
    // Measures before the file's first system go with it.
    kept.front().first = 1;
    GivenPages plan;
    for (const Kept& k : kept)
    {
        if (layoutOfPage.empty() || layoutOfPage.back() != k.page)
        {
            plan.emplace_back();
            layoutOfPage.push_back(k.page);
            systemsOfPage.emplace_back();
        }
        plan.back().push_back({k.first, k.last});
        systemsOfPage.back().push_back(k.system);
    }
    // The pagination's empty measures after the file's go.
    document->measureCount = importedMeasures;
    document->settings.measureCount = static_cast<std::uint16_t>(importedMeasures);
    if (!PaginateAsGiven(document, view, plan))
    {
        // The score's measures still reach the last system's.
        const int held = LastPage(document)->lastMeasure;
        if (held > document->measureCount)
        {
            document->measureCount = held;
            document->settings.measureCount = static_cast<std::uint16_t>(held);
        }
        layoutOfPage.clear();
        systemsOfPage.clear();
        return;
    }
    // A text stays on the page made from its file page, or from the last
    // one before it with music.
    const std::size_t made = layoutOfPage.size();
    for (PageText& t : pageTexts)
    {
        const std::size_t filePage = static_cast<std::size_t>(std::max(t.page, 1)) - 1;
        std::size_t page = 0;
        for (std::size_t i = 0; i < made; ++i)
            if (layoutOfPage[i] <= filePage)
                page = i;
        if (filePage >= pageLayouts.size())
            page = made - 1 + (filePage - pageLayouts.size() + 1);
        t.page = static_cast<int>(std::min<std::size_t>(page, 1u << 20)) + 1;
    }
}

void NiffImporter::FinishPageFrame(ScorePage* page, const NiffPageLayout& layout,
                                   const std::vector<std::size_t>* kept)
{
    if (!page || !page->firstSystem || layout.systems.empty())
        return;
    NiffFrameInput input;
    input.scale = scale;
    input.pageHeight = document->pageHeight;
    input.averageWidth = pageCount > 0 ? pageWidthSum / pageCount : 0;
    input.averageHeight = pageCount > 0 ? pageHeightSum / pageCount : 0;
    input.defaults = document->leftMasterPage.margin.rect;
    bool horizontal = false;
    win::RECT margins = NiffPageMargins(layout, input, &horizontal);
    // A frame that leaves the music no room (a page size that is not the
    // program's) keeps the default sides.
    if (margins.left + margins.right >= document->pageWidth / 2)
    {
        margins.left = input.defaults.left;
        margins.right = input.defaults.right;
        horizontal = false;
    }
    if (margins.top + margins.bottom >= document->pageHeight / 2)
    {
        margins.top = input.defaults.top;
        margins.bottom = input.defaults.bottom;
    }
    page->margin.rect = margins;
    page->margin.Normalise(document->settings);
    for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        s->x = kPageLeftOrigin + page->margin.rect.left;
    // Systems that are the file's (the same count, each from the same
    // measure) take their places from it.
    const auto placeOf = [&](std::size_t k) -> const NiffSystemPlace&
    { return layout.systems[kept ? (*kept)[k] : k]; };
    std::size_t k = 0;
    bool same =
        CountPageSystems(page) == static_cast<int>(kept ? kept->size() : layout.systems.size());
    for (ScoreSystem* s = page->firstSystem; same && s; s = static_cast<ScoreSystem*>(s->next), ++k)
    {
        const NiffSystemPlace& f = placeOf(k);
        same = f.placedByFile && (kept || s->firstMeasure == f.firstMeasure) && s->staffOffsets &&
               f.offsets.size() == static_cast<std::size_t>(document->staffCount) + 1;
        for (std::size_t st = 2; same && st < f.offsets.size(); ++st)
            same = f.offsets[st] >= f.offsets[st - 1];
    }
    if (!same)
    {
        PlaceSystemsOnPage(page, view);
        return;
    }
    k = 0;
    for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next), ++k)
    {
        const NiffSystemPlace& f = placeOf(k);
        const std::int32_t top = f.offsets[1];
        // An untrusted file's systems stand at the frame's left.
        if (horizontal && trustLayout)
            s->x = f.x;
        s->y = f.y + top;
        for (int st = 1; st <= document->staffCount; ++st)
            s->staffOffsets[st] = f.offsets[static_cast<std::size_t>(st)] - top;
    }
    for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        if (SystemOffThePaper(s, document))
        {
            PlaceSystemsOnPage(page, view);
            break;
        }
}

void NiffImporter::ApplyFileLayout()
{
    if (!layoutOfPage.empty())
    {
        std::size_t index = 0;
        for (ScorePage* page = &document->firstPage; page && index < layoutOfPage.size();
             page = NextPage(page), ++index)
        {
            const NiffPageLayout& layout = pageLayouts[layoutOfPage[index]];
            const std::vector<std::size_t>& kept = systemsOfPage[index];
            // Staff names show on the score's first row only.
            std::size_t k = 0;
            for (ScoreSystem* s = page->firstSystem; s && k < kept.size();
                 s = static_cast<ScoreSystem*>(s->next), ++k)
            {
                const NiffSystemPlace& f = layout.systems[kept[k]];
                const bool first = index == 0 && k == 0;
                for (int st = 1; s->staffFlags && st <= document->staffCount; ++st)
                    if (static_cast<std::size_t>(st) < f.given.size() && f.given[st])
                        s->staffFlags[st] = static_cast<std::uint8_t>(
                            first ? s->staffFlags[st] & ~kNoStaffNameAtSystem
                                  : s->staffFlags[st] | kNoStaffNameAtSystem);
            }
            if (!page->firstSystem)
                continue;
            FinishPageFrame(page, layout, &kept);
            RelayoutPage(page, view);
        }
        return;
    }
    std::size_t index = 0;
    for (ScorePage* page = &document->firstPage; page && index < pageLayouts.size();
         page = NextPage(page), ++index)
    {
        if (!page->firstSystem)
            continue;
        FinishPageFrame(page, pageLayouts[index]);
        RelayoutPage(page, view);
    }
}

void NiffImporter::PlaceChordSymbols()
{
    // Over their chords, now that the chords have their places.
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            for (int m = system->firstMeasure; m >= 1 && m <= system->lastMeasure; ++m)
                for (int st = 1; st <= document->staffCount; ++st)
                {
                    StaffMeasure* cell = StaffMeasureAt(document, st, m);
                    bool located = false;

                    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
                        for (ScoreObject* n = cell->FirstInVoice(v); n; n = n->next)
                        {
                            if (n->typeId != ObjectType::Note)
                                continue;
                            for (ScoreObject* a = FirstAttachedObject(n); a; a = a->next)
                            {
                                if (a->typeId != ObjectType::ChordSymbol ||
                                    std::find(chordsPlacedByFile.begin(), chordsPlacedByFile.end(),
                                              a) != chordsPlacedByFile.end())
                                    continue;
                                if (!located)
                                    SetViewLocationInSystem(view, system, st, m);
                                located = true;
                                static_cast<ChordSymbolObject*>(a)->PlaceOverChord(view);
                            }
                        }
                }
        }
}

void NiffImporter::ShowEndMessage()
{
    std::string text;
    auto line = [&](const char* what, int n)
    {
        if (n <= 0)
            return;
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "\n%s: %d", what, n);
        text += buffer;
    };
    for (int i = 0; i < kNiffChunkCount; ++i)
        if (leftOut[i] > 0)
        {
            char kind[8] = {};
            std::memcpy(kind, NiffChunkTable[i].fourcc, 4);
            line((std::string("'") + kind + "'").c_str(), leftOut[i]);
        }
    line("voices past the fourth", droppedVoiceChains);
    line("notes past the chord slots", droppedChordNotes);
    line("measures past the limit", droppedMeasures);
    line("spanning symbols past the table", droppedSpanners);
    line("ties past the open ones kept", droppedTies);
    int unfinished = 0;
    for (int i = 0; spanners && i < kNiffSpannerEntries; ++i)
        unfinished += spanners[i].kind == 5 ? 1 : 0;
    line("slurs without their last note", unfinished);
    int openLines = 0;
    for (int i = 0; spanners && i < kNiffSpannerEntries; ++i)
        openLines += spanners[i].kind == 4 || spanners[i].kind >= kLineOctave ? 1 : 0;
    line("lines without their last chunk", openLines);
    line("time signatures without beats", droppedMeter);
    line("keys out of range", droppedKeys);
    line("grace notes without a note after them", droppedGraces);
    if (CutShort())
        text += "\n" + UiText(kStrNiffCutShort);
    text += gImportLeftOut;
    gImportLeftOut.clear();
    if (text.empty())
        return;
    AppMessageBox((UiText(kStrNiffLeftOut) + text).c_str(), kCaption,
                  win::MB_OK | win::MB_ICONINFORMATION);
}

// ---- entry -------------------------------------------------------------------------

ScoreView* ImportNiff(const char* path, const char* documentName)
{
    if (gNiffImporter)
        return nullptr;
    // The prescan decides the staves before the document is made.
    NiffImporter probe(nullptr, path);
    gNiffImporter = &probe;
    const int usable = probe.Prescan();
    gNiffImporter = nullptr;
    if (!usable)
    {
        SetStatusText(1, " ");
        SetStatusText(0, "Import Cancelled");
        return nullptr;
    }
    int staves = 0;
    for (int i = 0; i < probe.partCount; ++i)
        staves += probe.parts[i].staffCount;
    staves = std::clamp(std::max(staves, probe.mostStavesInSystem), 1, kNiffMaxStaves);

    DocumentSettings settings = gDefaultDocumentSettings;
    settings.staffCount = static_cast<std::uint8_t>(staves);
    settings.measureCount = static_cast<std::uint16_t>(
        std::max(1, settings.measuresPerSystem * std::max<int>(1, settings.systemsPerPage)));
    settings.pageCount = 1;
    BringOpenedSettingsUpToDate(&settings, kScoreFileVersion);
    if (probe.userStaffSize > 0)
    {
        // The file's staff size, as the user staff size; a scale below a
        // quarter of a space a layout unit is taken as half a space an inch.
        settings.staffSizeCode = kUserStaffSizeCode;
        settings.userStaffSizeBcd = DoubleToBcd(std::min(probe.userStaffSize, kLargestStaffSize));
        if (StaffScale128(settings) < kSmallestStaffScale)
            settings.userStaffSizeBcd = DoubleToBcd(0.5);
        settings.userStaffSizeFixed =
            static_cast<std::uint16_t>(BcdToFixed128(settings.userStaffSizeBcd));
    }
    const std::uint8_t opening = gOpeningDocument;
    const std::uint8_t importing = gImportInProgress;
    gOpeningDocument = 1;
    gImportInProgress = 1;
    ScoreView* view = NewScoreView(settings, documentName);
    if (!view || !view->document)
    {
        gOpeningDocument = opening;
        gImportInProgress = importing;
        return nullptr;
    }
    LayOutNewScorePages(view);
    // Measure numbers only as the file asks for them.
    view->document->settings.measureNumbering = 0;
    SetStatusText(0, " ");
    SetStatusText(1, UiText(20112).c_str());
    auto* importer = new NiffImporter(view, path);
    gNiffImporter = importer;
    importer->fromMusitek = probe.fromMusitek;
    importer->fromMidiscan = probe.fromMidiscan;
    importer->fromSmartScore = probe.fromSmartScore;
    importer->trustLayout = probe.trustLayout;
    importer->pageCount = probe.pageCount;
    importer->pageWidthSum = probe.pageWidthSum;
    importer->pageHeightSum = probe.pageHeightSum;
    importer->scale = probe.scale;
    importer->largestStaffHeight = probe.largestStaffHeight;
    for (int s = 1; s <= view->document->staffCount; ++s)
        if (Staff* staff = view->document->StaffAt(s))
            staff->baseVelocity = 64;
    bool failed = false;
    if (importer->pageCount > 1 &&
        OpenProgressDialog(view, 1, importer->pageCount, UiText(20112).c_str()))
        failed = true;
    // Every step below may run the message queue.
    if (!failed && ViewIsOpen(view))
        failed = importer->OpenAndParse() != 0;
    if (!failed && ViewIsOpen(view))
    {
        importer->PostImportFixUp();
        failed = gProgressCancelled != 0;
    }
    if (!failed && ViewIsOpen(view))
        importer->ShowEndMessage();
    gNiffImporter = nullptr;
    delete importer;
    CloseProgressDialog();
    gOpeningDocument = opening;
    gImportInProgress = importing;
    const bool open = ViewIsOpen(view);
    if (failed || !open)
    {
        if (open)
        {
            ClearDocumentModified(view->document);
            CloseViewWindow(view);
        }
        SetStatusText(1, " ");
        SetStatusText(0, "Import Cancelled");
        return nullptr;
    }
    ScoreDocument* document = view->document;
    ClearDocumentModified(document);
    ScoreDocument::ClearUndoHistory(document);
    SetDocumentModified(document);
    SetStatusText(1, " ");
    SetStatusText(0, "OK");
    return view;
}

ScoreView* ImportNiffFile(const char* path)
{
    std::string name = path ? path : "";
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(0, dot);
    name += "_NIFF";
    // A NIFF file of its own: no converter's lines go with its end message.
    gImportLeftOut.clear();
    ScoreView* view = ImportNiff(path, name.c_str());
    if (view && view->document)
    {
        ScoreView::SetCurrentPage(view, &view->document->firstPage);
        ClampMeasureCountToPages(view->document);
        SetViewLocationToPage(view, &view->document->firstPage);
    }
    return view;
}
