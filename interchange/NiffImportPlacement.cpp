#include "interchange/NiffImport.h"
#include "interchange/NiffImportInternal.h"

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

void NiffImporter::AttachText(const char* text, int charset)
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
    UseImportedCharset(document, line, charset);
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

void NiffImporter::KeepPageText(const char* text, int charset)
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
    UseImportedCharset(document, line, charset);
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
