#include "interchange/NiffImport.h"
#include "interchange/NiffImportInternal.h"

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
        User().StatusText(1, text);
    if (!page && !system && !staff)
        return 0;
    if (pageCount > 1 && UpdateProgressBar(view, page))
        return 1;
    char status[64];
    std::snprintf(status, sizeof status, " Page %d  System %d  Staff %d ", page, system, staff);
    User().StatusText(0, status);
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
        const ImportedText name = TextAt(parts[partIndex].nameOffset);
        SetStaffName(name.bytes.c_str(), name.charset);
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

void NiffImporter::SetStaffName(const char* text, int charset)
{
    if (!text || !*text || staffNumber < 1)
        return;
    // At most 255 characters, without trailing blanks and control bytes.
    char name[256] = {};
    std::snprintf(name, sizeof name, "%s", text);
    std::size_t length = std::strlen(name);
    while (length > 0 && static_cast<unsigned char>(name[length - 1]) <= 32)
        name[--length] = 0;
    // This program writes a name with a short name as "Name (Short)": the
    // staff's label takes them back as "Name\Short". Other files' names
    // stay as written.
    if (fromOwnExport && !textUtf8 && length > 0 && name[length - 1] == ')' && !std::strchr(name, '\\'))
    {
        char* open = nullptr;
        for (char* at = std::strstr(name, " ("); at; at = std::strstr(at + 1, " ("))
            open = at;
        name[length - 1] = 0;
        if (open && open > name && open[2] && !std::strpbrk(open + 2, "()\r"))
        {
            open[0] = '\\';
            std::memmove(open + 1, open + 2, std::strlen(open + 2) + 1);
            length = std::strlen(name);
        }
        else
            name[length - 1] = ')';
    }
    if (length > 0)
        SetImportedStaffName(view, staffNumber, name, charset);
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
    if (record->number > document->measureCount && !AppendMeasureCount(document, record->number))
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
        // A start after the end-repeat the column already holds keeps both.
        code = (code & 0x0F) == 6 || code == 0x77 ? 0x77 : 0x55;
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
    // A finished tuplet's last chord ends with its time.
    if (closingTuplet >= 0)
    {
        openTuplet = -1;
        FreeClosingTuplet();
    }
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
        FreeClosingTuplet();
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
    // Without the music-font substitution a score file's signs are read
    // with: measured and drawn as the program's own.
    symbol->flags = static_cast<std::uint16_t>((symbol->flags & ~TextBearingObject::kOwnsText) |
                                               TextBearingObject::kWinFont |
                                               TextBearingObject::kFromStaffLine);
    symbol->fontSlot = MusicFontSlotOf(document);
    ApplyFontTag(symbol, -1);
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
    // it is measured here for this offset only: the rest of the import lays
    // the score out as opening the saved file without a window does.
    std::int32_t half = document->musicFontRecord.noteheadWidths[kSizeNormal][kNoteheadHalfOfBlack];
    if (document->musicFontRecord.noteheadWidths[kSizeNormal][kNoteheadBlack] <= 0)
    {
        const DocumentMusicFont unmeasured = document->musicFontRecord;
        SetupDocumentMusicFont(view);
        half = document->musicFontRecord.noteheadWidths[kSizeNormal][kNoteheadHalfOfBlack];
        document->musicFontRecord = unmeasured;
    }
    change->anchor.dx = static_cast<std::int16_t>(std::clamp(half, 0, 4096));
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
