#include "interchange/NiffImport.h"
#include "interchange/NiffImportInternal.h"

// ---- stems, beams, tuplets -------------------------------------------------------


namespace
{
// The note joins the tuplet of entry e: its kind and counts and the
// tuplet's id and style; the fields are returned.
TupletFields NiffNotesJoinTuplet(NiffNoteNode* node, const NiffSpannerEntry& e)
{
    const TupletFields fields = TupletFieldsOfPair(e.actual, e.normal);
    node->tupletKind = fields.kind;
    node->tupletActual = fields.actual;
    node->tupletNormal = fields.normal;
    node->tupletId = e.id;
    node->tupletStyle = e.style;
    return fields;
}
} // namespace

void NiffImporter::FreeClosingTuplet()
{
    if (closingTuplet >= 0 && spanners)
    {
        spanners[closingTuplet].id = -1;
        spanners[closingTuplet].kind = 0;
    }
    closingTuplet = -1;
}

int NiffImporter::OnStemStart(NiffChunkContext* context, void* data)
{
    OnCommonStart(context, data);
    openBeam = -1;
    openTuplet = -1;
    FreeClosingTuplet();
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
    voiceTicksTaken.clear();
    highestVoiceNumber = -1;
}

void NiffImporter::TakeVoiceRecord()
{
    const bool given = TagPresent(47) && TagShort(47) >= 0;
    const int number = given ? TagShort(47) : 0;
    const bool again = voiceTicksTaken.count(VoiceTickKey(number, currentTick)) != 0;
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
    voiceTicksTaken.insert(VoiceTickKey(record->voiceNumber, record->tick));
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
    FreeClosingTuplet();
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
        const TupletFields fields = NiffNotesJoinTuplet(currentNode, spanners[slot]);
        tupletNodes.push_back(currentNode);
        currentNode->duration =
            std::max(1, NoteDurationTicks(fields.kind, currentNode->dots, currentNode->code, 0,
                                          fields.actual, fields.normal, 0, 0));
        currentChord->tupletId = spanners[slot].id;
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
    FreeClosingTuplet();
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
        voiceTicksTaken.insert(VoiceTickKey(record->voiceNumber, record->tick));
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
    // NiffDurationToCode reads a zero or negative duration as the file means it.
    const int p = Short(d + 2);
    const int q = Short(d + 4);
    int actual = 0;
    int normal = 0;
    // A grace note takes no time of the measure and no part in a tuplet.
    const bool grace = !rest && TagPresent(14);
    if (!rest && !grace && openTuplet >= 0 && spanners)
    {
        NiffSpannerEntry& e = spanners[openTuplet];
        const TupletFields fields = NiffNotesJoinTuplet(node, e);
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
        // The chord's other notes join the tuplet too.
        if (++e.counted >= e.noteCount)
            closingTuplet = openTuplet;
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
    // The open tie this note ends, or, when the voice placed first ends it
    // later (a tie into an earlier voice), starts.
    for (NiffOpenTie** at = &openTies[staff]; *at; at = &(*at)->next)
    {
        NiffOpenTie* t = *at;
        if (!SharesTie(&t->node, node) || !t->node.note ||
            t->node.absoluteTick == node->absoluteTick)
            continue;
        const bool forward = t->node.absoluteTick < node->absoluteTick;
        if (forward)
        {
            t->node.note->tieStarts = 1;
            note->tieEnds = 1;
            RecordTie(&t->node, node, note);
        }
        else
        {
            note->tieStarts = 1;
            t->node.note->tieEnds = 1;
            RecordTie(node, &t->node, t->node.note);
        }
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (t->node.tieIds[i] >= 0 && t->node.tieIds[i] == node->tieIds[j])
                {
                    node->tieIds[j] = -1;
                    if (!forward)
                        t->node.tieIds[i] = -1;
                }
        // A later note waits on for the tie it starts.
        if (forward || (t->node.tieIds[0] < 0 && t->node.tieIds[1] < 0))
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
