/*
 * Turns a NIFF file into a new score view by parsing the file twice. A probe importer without a
 * view first gathers staff counts, page counts, measure starts and creator flags, and ImportNiff
 * sizes the new document from these. A second importer, given the probe's findings, then binds
 * handlers for the notation chunks and fills the document. For most chunks the start handler loads
 * inherited tag values into a flat buffer, OnTag overwrites those the chunk gives itself, and the
 * end handler reads the result. Both importers draw on one global node pool, and gNiffImporter
 * names whichever is at work.
 */
#include "interchange/NiffImport.h"
#include "interchange/ImportFile.h"
#include "interchange/NiffImportInternal.h"
#include "render/ProportionalSpacing.h"
#include "view/ViewServices.h"

// Set while a probe or a full importer is at work and null otherwise. ImportNiff refuses to start
// when it is set, so imports cannot nest.
NiffImporter* gNiffImporter = nullptr;
// Upper limit on the bytes AllocNode hands out between two calls of ResetState: 64 << 20 is
// 67108864.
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

} // namespace

int NiffImportClefCode(int shape, int octave, int step, int* glyph)
{
    // The first matching row wins, so exact rows must stay above the rows with -1. Shape 3, octave
    // 0, step 6 stops at code 1 with glyph 59, while shape 3 with octave 5 matches none of the
    // exact rows and falls to {3, -1, -1}, code 2 with glyph 60.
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

// Converts a fraction of a whole note to a duration code and a dot count. The code is 12 for a
// whole note and drops by one for each halving, so a quarter is 10 and an eighth 9; 13 stands for
// two wholes. Actual and normal are the tuplet counts and matter only when actual is at least 2.
NiffDurationCode NiffDurationToCode(int p, int q, int actual, int normal)
{
    int dots = 0;
    // Bad fractions get a default instead of failing: a zero numerator becomes 1/8, a zero
    // denominator becomes 8, and a negative part gives 1/4. The order counts, since 0/-4 is
    // already 1/8 when the sign is tested.
    if (p == 0)
        p = 1, q = 8;
    if (q == 0)
        q = 8;
    if (p < 0 || q < 0)
        p = 1, q = 4;
    // Removes common factors of two so that the dot test below sees an odd numerator: 6/16 becomes
    // 3/8. A value like 2/1 stays as it is, because its denominator is odd.
    while (p > 0 && q > 0 && p % 2 == 0 && q % 2 == 0)
        p /= 2, q /= 2;
    // The division recovers the written value from the sounding one. An eighth in a triplet sounds
    // 1/12, so with actual 3 and normal 2 the result is 12 * 2 / (1 * 3) = 8, an eighth. The
    // 64-bit product keeps large counts from overflowing before the clamp, and this path yields no
    // dots.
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
        // Each pass takes one dot off: 3/8 becomes 1/4 with one dot, and 7/16 goes through 3/8 to
        // 1/4 with two dots.
        while (p > 1 && p % 2 == 1)
        {
            p >>= 1;
            q >>= 1;
            ++dots;
        }
    }
    q = std::min(q, 256);
    int code;
    // A denominator of 0 can arise above and means longer than a whole note: 3/1 is halved to p =
    // 1, q = 0 with one dot, which is a dotted double whole note.
    if ((p == 2 && q == 1) || q == 0)
    {
        code = 13;
    }
    else
    {
        code = 12;
        // Counts the halvings below a whole note: q = 8 passes through 4, 2 and 1 and gives 9. A q
        // that is no power of two takes the code of the next lower power, so 12 also gives 9.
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
    // The argument is only compared with list entries, and it is dereferenced only once found
    // there. A pointer to a view that has since been freed can therefore be passed in.
    for (const ScoreView* v = gViewList; v; v = v->nextView)
        if (v == view)
            return v->document != nullptr;
    return false;
}
} // namespace

// The prescan's probe passes a null view, which leaves document null too; handlers that write to
// the score have to allow for that. The path is cut to fit its buffer.
NiffImporter::NiffImporter(ScoreView* v, const char* p)
    : view(v), document(v ? v->document : nullptr)
{
    std::snprintf(path, sizeof path, "%s", p ? p : "");
}

NiffImporter::~NiffImporter()
{
    // Prescan leaves its file open, so for the probe it is closed here. OpenAndParse closes its
    // own and sets the pointer to null, which keeps this from closing it twice.
    if (file)
        std::fclose(file);
    file = nullptr;
    ClearBindings();
    std::free(strings);
    strings = nullptr;
    // The pool is global, so this releases the records of whichever importer is alive. In
    // ImportNiff the full importer is deleted before the probe goes out of scope, so the probe's
    // release takes nothing still in use.
    gNodePool.ReleaseAll();
}

int NiffImporter::InvokeTagHandler(NiffTagContext* context, NiffTagHandler handler, void* data)
{
    return (this->*handler)(context, data);
}

int NiffImporter::InvokeChunkHandler(NiffChunkContext* context, NiffChunkHandler handler,
                                     void* data)
{
    // Once memory has run out, the remaining chunks reach no handler, so the handlers themselves
    // need not test stopped on entry.
    if (stopped)
        return 0;
    return (this->*handler)(context, data);
}

// Gives out pool memory for the import's records and counts it against the budget. Going over the
// budget and a failed pool allocation end the same way: the import is stopped and null is
// returned, so callers must test the result.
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

// Returns the index of the entry with this kind and id, or -1. On a miss, free holds the first
// entry whose id is -1, or -1 if the table is full. On a hit the search ends early, so free then
// says nothing about the rest of the table.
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
    // Set before the message is shown, so that further failures return above and the user sees one
    // box. OpenAndParse later reports the stop as a failed import.
    stopped = 1;
    User().Message(ImportText(kStrNodeMemory, kStrMusicXmlNodeMemory).c_str(), ImportCaption(),
                  win::MB_OK | win::MB_ICONINFORMATION);
}

bool NiffImporter::ViewStillOpen() const
{
    return ViewIsOpen(view);
}

// Reads the index-th 16-bit value of a tag, or 0 if the tag's place is too narrow. Tag 1 has 4
// bytes, so indexes 0 and 1 are valid and index 2, needing 6 bytes, gives 0. Presence is not
// checked here.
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
    // These are four raw characters with no terminator: they fill places 6 to 9, and place 10
    // belongs to tag 4. Compare exactly four bytes and do not treat the result as a C string.
    return reinterpret_cast<const char*>(tagValues + NiffTagValueTable[3].place);
}

void NiffImporter::TakeOrigin(std::int16_t origin[2]) const
{
    // Without the tag the caller's origin stays as it was, so it must be set beforehand.
    if (!TagPresent(1))
        return;
    origin[0] = TagShort(1);
    origin[1] = TagShort(1, 1);
}

// Changes the stored value but not the presence mark, which lets OnCommonStart put in defaults
// without making a tag look as if it had been given.
void NiffImporter::SetTagShort(int id, std::int16_t value)
{
    const NiffTagValuePlace p = NiffTagValueTable[id];
    if (p.bytes >= 2)
        std::memcpy(tagValues + p.place, &value, 2);
}

void NiffImporter::ResetState()
{
    // Releasing the pool invalidates every record from AllocNode, so pointers into it must be
    // cleared in this same method. A new member that holds such a record needs its reset here as
    // well.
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
    openTuplet = openBeam = closingTuplet = -1;
    // Four quarters until the file gives a time signature: 10 is the code NiffDurationToCode
    // returns for 1/4.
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
    // 1 marks a tag given by the current chunk, while 2, set through OnTagActivate, marks an
    // inherited one. Bit 0 thus tells the two apart. A tag without value bytes leaves only this
    // mark.
    present[id] = 1;
    const NiffTagValuePlace p = NiffTagValueTable[id];
    if (p.bytes)
        std::memcpy(tagValues + p.place, context->Data(), p.bytes);
    // Keeps the two low bits, so a value from the file lies between 0 and 3 and cannot be confused
    // with the -1 that OnCommonStart stores for an absent tag.
    if (id == 47)
        SetTagShort(47, static_cast<std::int16_t>(TagShort(47) & 3));
    return 1;
}

int NiffImporter::OnCommonStart(NiffChunkContext*, void*)
{
    // Starts the chunk from the inherited tags, which also drops whatever the previous chunk left
    // in the buffers. The three presets must follow the copy; a tag in the chunk itself arrives
    // afterwards and replaces its preset.
    std::memcpy(present, inheritedPresent, sizeof present);
    std::memcpy(tagValues, inheritedValues, sizeof tagValues);
    SetTagShort(18, -2);
    SetTagShort(32, -1);
    SetTagShort(47, -1);
    return 1;
}

// Makes the tags listed in this chunk the defaults for later chunks, which pick them up in
// OnCommonStart.
int NiffImporter::OnTagActivate(NiffChunkContext*, void*)
{
    for (int id = 0; id < kNiffTagIds; ++id)
    {
        // Only the chunk's own tags count. Inherited ones carry 2 and are already stored.
        if (!(present[id] & 1))
            continue;
        inheritedPresent[id] = 2;
        const NiffTagValuePlace p = NiffTagValueTable[id];
        std::memcpy(inheritedValues + p.place, tagValues + p.place, p.bytes);
    }
    return 1;
}

// Ends the inheritance of the tags listed in this chunk; a chunk that lists none ends it for all
// tags.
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
    // Runs for both ICOP and ISFT, so this may be set back to 1 by the second chunk. The creator
    // flags are not cleared here, and the test at the end uses them all, so a name found in the
    // first chunk still turns the layout off after the second.
    trustLayout = 1;
    char text[256] = {};
    // At most 255 bytes are copied, which leaves the last zero of the 256-byte buffer in place for
    // strstr.
    const std::uint32_t length = std::min<std::uint32_t>(context->Length(), 255);
    std::memcpy(text, context->Data(), length);
    if (std::strstr(text, "Velmora\xAE"))
    {
        // The MusicXML import keeps its texts as the file gave them.
        if (std::memcmp(context->Fourcc(), "ISFT", 4) == 0 && std::strstr(text, "MusicXML import"))
            textUtf8 = 1;
        else
            fromOwnExport = 1;
        return 1;
    }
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

ImportedText NiffImporter::TextAt(std::int32_t offset)
{
    const char* text = GetString(offset);
    if (!textUtf8)
        return ImportedText{text ? text : "", 0, 0};
    ImportedText converted = ImportedTextFromUtf8(text);
    if (fullPass)
        replacedCharacters += converted.replaced;
    return converted;
}

int NiffImporter::OnInfoText(NiffChunkContext* context, void*)
{
    char* out = std::memcmp(context->Fourcc(), "INAM", 4) == 0 ? infoTitle : infoAuthor;
    // The limit comes from infoTitle but applies to both buffers, so infoAuthor must be at least
    // as large.
    const std::uint32_t length =
        std::min<std::uint32_t>(context->Length(), sizeof infoTitle - 1);
    std::memcpy(out, context->Data(), length);
    out[length] = 0;
    return 1;
}

// Puts the title and author from the file's info chunks on the first page. Each line is skipped
// when it is blank or when the score already has a text in that style, which means this has to run
// after the file's own texts are in place.
void NiffImporter::PlaceInfoTitles()
{
    // Title centred at the top, the author below it at the right; a score
    // that has a text in that style already (the file's own) keeps it. A
    // text that mixes scripts is a row of runs, each in its own charset.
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
        // Strips trailing blanks and control characters, including line ends turned into blanks
        // just above, so a text of nothing else counts as empty.
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32)
            line.pop_back();
        if (line.empty() || (style == kTitleStyle ? titles.title : titles.author)[0])
            continue;
        std::vector<ImportedText> runs;
        if (textUtf8)
            runs = ImportedRunsFromUtf8(line.c_str());
        else
            runs.push_back(ImportedText{line, 0, 0});
        std::vector<std::pair<TextLineObject*, int>> row;
        int width = 0, height = 0;
        for (const ImportedText& run : runs)
        {
            replacedCharacters += run.replaced;
            if (run.bytes.empty())
                continue;
            TextLineObject* object = TextLineObject::ConstructWithText(view, run.bytes.c_str());
            if (!object)
                return;
            object->fontSlot = static_cast<std::uint8_t>(style);
            object->next = nullptr;
            UseImportedCharset(document, object, run.charset);
            win::SIZE size{};
            object->Extent(&size, view);
            row.emplace_back(object, static_cast<int>(size.cx));
            width += static_cast<int>(size.cx);
            height = std::max(height, static_cast<int>(size.cy));
        }
        y = std::min(y + height, document->pageHeight);
        // The title style centres its text on the anchor: the row is
        // centred on the page's middle.
        int x = style == kTitleStyle ? document->pageWidth / 2 - width / 2
                                     : document->pageWidth - width - 768;
        for (const auto& [object, runWidth] : row)
        {
            // A title run is anchored at its own middle, an author run at its left edge. On a page
            // 20000 wide, title runs of 2000 and 1000 start at x = 8500, so their anchors are 9500
            // and 11000.
            const int at = std::max(0, style == kTitleStyle ? x + runWidth / 2 : x);
            // Positions are stored as whole steps of 128 plus a remainder: 9500 becomes 74 and 28.
            // Here the anchor's tick holds the vertical step.
            object->anchor.word0 = static_cast<std::uint16_t>(at / 128);
            object->anchor.dx = static_cast<std::int16_t>(at % 128);
            object->anchor.tick = static_cast<std::uint16_t>(y / 128);
            object->anchor.dy = static_cast<std::int16_t>(y % 128);
            InsertChainAfter(LastInChain(&document->firstPage.pageObjects), object);
            x += runWidth;
        }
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
    // Parts beyond the array's size are dropped, and their staves then do not count in
    // ImportNiff's total.
    if (!data || partCount >= kNiffMaxParts)
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    NiffPartRecord& part = parts[partCount++];
    // The record is packed into 14 bytes: a short at 0, two longs at 2 and 6, and single bytes at
    // 10 to 13. It is read by offset because a C++ struct would pad the longs.
    part.partId = Short(d);
    part.nameOffset = Long(d + 2);
    part.abbreviationOffset = Long(d + 6);
    part.staffCount = d[10];
    part.channel = static_cast<std::int8_t>(d[11]);
    part.cable = static_cast<std::int8_t>(d[12]);
    part.transposition = static_cast<std::int8_t>(d[13]);
    return 1;
}

// Runs after each part and goes over all parts read so far, starting again at staff 1. Repeating
// the work gives the same values. Parts with 2 and 1 staves cover staves 1 and 2, then 3.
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
            // A negative channel or cable leaves the staff's default alone.
            if (part.channel >= 0)
                target->timbres[0][Staff::kTimbreChannel] =
                    static_cast<std::uint8_t>(part.channel & 15);
            if (part.cable >= 0)
                target->timbres[0][Staff::kTimbrePatch] = static_cast<std::uint8_t>(part.cable);
            // The staff stores the opposite sign: -2 in the file becomes 2 here.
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
    // A second table replaces the first. Pointer and size are cleared before the allocation, so a
    // failure does not leave a size without a table.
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

// ---- passes ------------------------------------------------------------------------

namespace
{
template <typename H> NiffChunkHandler Chunk(H handler)
{
    return static_cast<NiffChunkHandler>(handler);
}
} // namespace

// Binds just what is needed to size the document and judge its origin. Note and symbol chunks stay
// unbound, so this pass creates no score objects.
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
    BindChunkHandlers("tmsl", nullptr, Chunk(&NiffImporter::OnPrescanTimeSlice));
    for (int id : {1, 17, 18, 22, 29, 48})
        BindTagHandler(id, static_cast<NiffTagHandler>(&NiffImporter::OnTag));
}

// Binds the full set of handlers. ICOP and ISFT are left out because ImportNiff copies the probe's
// creator flags into this importer.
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
    // Chunk names have four characters, so the trailing blank is part of the name.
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
    // Ids 1 to 48 are the rows of NiffTagValueTable after the empty row 0; a new tag needs a row
    // there and a higher limit here.
    for (int id = 1; id <= 48; ++id)
        BindTagHandler(id, static_cast<NiffTagHandler>(&NiffImporter::OnTag));
    return 0;
}

int NiffImporter::OnPrescanTimeSlice(NiffChunkContext*, void* data)
{
    if (!data || measureStarts.size() > static_cast<std::size_t>(kNiffMaxMeasures))
        return 1;
    const auto* d = static_cast<const std::uint8_t*>(data);
    const int denominator = Short(d + 4);
    // Collects the start time of each measure slice. Equal times share a key however they are
    // written: 3/4 and 6/8 both give 0.75. A zero denominator is skipped to avoid the division.
    if (d[0] == 1 && denominator != 0)
        measureStarts.insert(static_cast<double>(Short(d + 2)) / denominator);
    return 1;
}

bool NiffImporter::RepeatsItsPages() const
{
    // Even a score of one measure a page, after a few pages of titles, has
    // no more pages than this.
    const auto measures = static_cast<std::int64_t>(measureStarts.size());
    // Ten measures allow up to 20 pages plus the title allowance. Without any measure start there
    // is nothing to compare with, so the answer is false.
    return measures > 0 && pageCount > 2 * measures + kNiffTitlePages;
}

// Returns nonzero if the file could be opened and parsed, the reverse of OpenAndParse. The
// counters are reset first because the handlers add to them.
int NiffImporter::Prescan()
{
    file = OpenForReading(win::FindExistingPath(path));
    if (!file)
        return 0;
    fromMusitek = fromMidiscan = fromSmartScore = textUtf8 = fromOwnExport = 0;
    trustLayout = 1;
    scale = 128.0;
    pageCount = 0;
    pageWidthSum = pageHeightSum = 0;
    BindPrescanHandlers();
    // Keeps the parser silent, so that a failure is reported once, below, after the bindings are
    // cleared.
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
    // If this allocation fails, stopped is set and InvokeChunkHandler runs no chunk handler, so
    // none of them meets the null table.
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

// Returns 0 on success and nonzero on failure, unlike Prescan.
int NiffImporter::OpenAndParse()
{
    if (!file)
        file = OpenForReading(win::FindExistingPath(path));
    if (!file)
        return 1;
    PrepareFullPass();
    RegisterNiffHandlers();
    partCount = 0;
    // The import's records take about 4.7 bytes for each byte of a NIFF file
    // of dense music.
    ReserveNodeRoom(file, 5);
    const int parsed = ParseFile();
    ClearBindings();
    // The last measure has no following chunk to close it, so it is closed here. After a memory
    // stop the records may be incomplete, and both closing steps are left out.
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

// ---- entry -------------------------------------------------------------------------

namespace
{
// The status bar after an import: its pages and measures.
void ShowImportCounts(ScoreDocument* document)
{
    int pages = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        ++pages;
    const int counts[2] = {pages, document->measureCount};
    const int names[2] = {kStrPages, kStrMeasures};
    for (int i = 0; i < 2; ++i)
    {
        char text[96];
        std::snprintf(text, sizeof text, "  %s: %d", UiText(names[i]).c_str(), counts[i]);
        User().StatusText(i + 1, text);
    }
}
} // namespace

// Returns the finished view, or null if the import failed, was cancelled or its window was closed
// meanwhile.
ScoreView* ImportNiff(const char* path, const char* documentName)
{
    if (gNiffImporter)
        return nullptr;
    // The prescan decides the staves before the document is made.
    NiffImporter probe(nullptr, path);
    gNiffImporter = &probe;
    int usable = probe.Prescan();
    gNiffImporter = nullptr;
    if (usable && probe.RepeatsItsPages())
    {
        char format[256] = {};
        LoadInterchangeString(kStrNiffRepeatedPages, format, sizeof format);
        char text[320];
        std::snprintf(text, sizeof text, format, probe.pageCount, static_cast<int>(probe.measureStarts.size()));
        ShowNiffFailure(text);
        usable = 0;
    }
    if (!usable)
    {
        User().StatusText(1, " ");
        User().StatusText(0, "Import Cancelled");
        return nullptr;
    }
    int staves = 0;
    for (int i = 0; i < probe.partCount; ++i)
        staves += probe.parts[i].staffCount;
    // Takes the larger of the parts' total and the fullest system. Parts of 2 and 1 staves with a
    // system of 4 give 4 staves, and a file that names none still gets 1.
    staves = std::clamp(std::max(staves, probe.mostStavesInSystem), 1, kNiffMaxStaves);

    DocumentSettings settings = gDefaultDocumentSettings;
    settings.staffCount = static_cast<std::uint8_t>(staves);
    // Enough measures for one page to begin with: 4 measures a system and 6 systems a page give
    // 24.
    settings.measureCount = static_cast<std::uint16_t>(
        std::max(1, settings.measuresPerSystem * std::max<int>(1, settings.systemsPerPage)));
    settings.pageCount = 1;
    // An imported score is spaced the engraver's way.
    settings.layoutFlags |= kEngraverSpacing;
    BringOpenedSettingsUpToDate(&settings, kScoreFileVersion);
    if (probe.userStaffSize > 0)
    {
        // The file's staff size, as the user staff size; a scale below a
        // quarter of a space a layout unit is taken as half a space an inch.
        settings.staffSizeCode = kUserStaffSizeCode;
        settings.userStaffSizeBcd = DoubleToBcd(std::min(probe.userStaffSize, kLargestStaffSize));
        if (StaffScale128(settings) < kSmallestStaffScale)
            settings.userStaffSizeBcd = DoubleToBcd(0.5);
        // Derived last, so that it agrees with the BCD size even when that was just replaced by
        // 0.5.
        settings.userStaffSizeFixed =
            static_cast<std::uint16_t>(BcdToFixed128(settings.userStaffSizeBcd));
    }
    // Kept so the previous values can be put back. Each return from here on has to restore both
    // flags.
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
    User().StatusText(0, " ");
    User().StatusText(1, UiText(20112).c_str());
    auto* importer = new NiffImporter(view, path);
    gNiffImporter = importer;
    // The full pass does not read the creator chunks, and its page count is needed before parsing
    // for the progress dialog, so the probe's findings are handed over here.
    importer->fromMusitek = probe.fromMusitek;
    importer->fromMidiscan = probe.fromMidiscan;
    importer->fromSmartScore = probe.fromSmartScore;
    importer->trustLayout = probe.trustLayout;
    importer->textUtf8 = probe.textUtf8;
    importer->fromOwnExport = probe.fromOwnExport;
    importer->pageCount = probe.pageCount;
    importer->pageWidthSum = probe.pageWidthSum;
    importer->pageHeightSum = probe.pageHeightSum;
    importer->scale = probe.scale;
    importer->largestStaffHeight = probe.largestStaffHeight;
    for (int s = 1; s <= view->document->staffCount; ++s)
        if (Staff* staff = view->document->StaffAt(s))
            staff->baseVelocity = 64;
    bool failed = false;
    // Only a file of several pages gets the dialog, and a nonzero result from opening it ends the
    // import.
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
    // Cleared before the delete, so the global never points to a destroyed importer.
    gNiffImporter = nullptr;
    delete importer;
    CloseProgressDialog();
    gOpeningDocument = opening;
    gImportInProgress = importing;
    // Asked again after the cleanup, since the view may have been closed during the steps above.
    // If so, view must not be touched, and only the status bar is updated.
    const bool open = ViewIsOpen(view);
    if (failed || !open)
    {
        if (open)
        {
            ClearDocumentModified(view->document);
            CloseViewWindow(view);
        }
        User().StatusText(1, " ");
        User().StatusText(0, "Import Cancelled");
        return nullptr;
    }
    ScoreDocument* document = view->document;
    // Home zoom at the top left of the first page; new objects go to
    // staff measures.
    view->ownership = OwnerKindOf::StaffMeasure;
    SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, gHomeZoom);
    // Laid out again at that zoom, from the template column measure 1 now
    // gives, as opening the saved score lays it out.
    TakeFirstColumnAsTemplate(document);
    LayoutAllPageSystems(document, view);
    ClearDocumentModified(document);
    ScoreDocument::ClearUndoHistory(document);
    // Must come after the clearing calls: the new score ends up marked as modified, with an empty
    // undo history.
    SetDocumentModified(document);
    User().StatusText(0, "OK");
    ShowImportCounts(document);
    return view;
}

// Entry for importing a NIFF file directly. It clears gImportLeftOut itself because ImportNiff
// does not, which leaves other callers free to fill that list beforehand.
ScoreView* ImportNiffFile(const char* path)
{
    const std::string name = ImportedScoreName(path, "_NIFF");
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
