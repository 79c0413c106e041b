#include "interchange/NiffImport.h"
#include "interchange/NiffImportInternal.h"
#include "model/PaperTable.h"
#include "notes/LyricLines.h"
#include "midi/MidiPlayer.h"
#include "render/MeasureXRecord.h"
#include "render/NoteSpacing.h"
#include "render/Reformat.h"
#include "render/StaffMetrics.h"
#include "render/TextDrawingOperations.h"
#include "shell/SettingsStore.h"
#include "text/StaffLabelObject.h"

#include <unordered_set>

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
        User().Message(ImportText(1539, kStrMusicXmlNoPages).c_str(), ImportCaption(),
                      win::MB_OK | win::MB_ICONINFORMATION);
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
    TakeFirstColumnAsTemplate(document);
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
    TakeSizeAndTempo();
    return 0;
}

void NiffImporter::TakeSizeAndTempo()
{
    // A file that gives no staff size leaves the user size at 15.00.
    DocumentSettings& s = document->settings;
    if (s.staffSizeCode == kUserStaffSizeCode)
        s.userStaffSizeFixed = static_cast<std::uint16_t>(BcdToFixed128(s.userStaffSizeBcd));
    else
    {
        s.userStaffSizeBcd = kFallbackStaffSizeBcd;
        s.userStaffSizeFixed = static_cast<std::uint16_t>(BcdToFixed128(kFallbackStaffSizeBcd));
    }
    document->staffScale = StaffScale128(s);
    // The file's first tempo mark, else the tempo the program last saved;
    // the player takes it and the document's ramp step.
    if (!tempoSeen)
        s.tempo = static_cast<std::uint16_t>(
            std::clamp<std::uint32_t>(ReadSettingDword(kOptionsSection, "Tempo", 120),
                                      kLeastSettingTempo, kMostSettingTempo));
    gPlayer.tempoQuarters = s.tempo;
    gPlayer.controllerStep = ControllerStepOf(RtcFrequency(document));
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

void FollowMusicFace(ScoreDocument* document, ObjectList* list)
{
    if (!list || list == kPlaceholderList)
        return;
    for (ScoreObject* o = list->next; o; o = o->next)
        if (auto* text = dynamic_cast<TextBearingObject*>(o))
            text->FollowMusicFace(document);
}

// The measure timed as opening a saved score times it (chords on the entry
// grid, tuplet notes at their truncated lengths), so that the imported
// score plays what it plays once saved and opened again. A measure where
// timing would move a chord further than the truncation of the chords
// before it in its voice (less than a tick each) and, outside tuplets, the
// grid allow keeps the file's times: the timing did not take a tuplet as
// one group, or a note's value does not fill its time.
// PENDING: such measures are timed again when the saved score is opened;
// they keep their times once the timing takes every group the import makes.
void TimeAsOpened(ScoreDocument* document, int measure)
{
    MeasureColumn* column = ColumnAt(document, measure);
    if (!column)
        return;
    struct Kept
    {
        TimedObject* object;
        int tick;
        int chordsBefore;
    };
    std::vector<Kept> kept;
    for (int st = 1; st <= document->staffCount; ++st)
        if (StaffMeasure* cell = StaffMeasureAt(document, st, measure))
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
            {
                int chords = -1;
                int last = -1;
                for (ScoreObject* o = cell->FirstInVoice(v); o && IsNoteOrRest(o); o = o->next)
                {
                    auto* t = static_cast<TimedObject*>(o);
                    if (t->tick != last)
                        ++chords;
                    last = t->tick;
                    kept.push_back({t, t->tick, chords});
                }
            }
    const std::uint16_t length = column->length;
    const std::uint16_t playing = column->playingLength;
    column->RebuildTimeGaps();
    bool far = false;
    for (const Kept& k : kept)
    {
        // Outside tuplets a chord comes up to the entry grid as well.
        const int reach = k.chordsBefore + (k.object->tupletKind ? 0 : StaffMeasure::kEntryGrid - 1);
        far = far || std::abs(k.object->tick - k.tick) > reach;
    }
    if (!far)
        return;
    for (const Kept& k : kept)
        k.object->tick = static_cast<std::uint16_t>(k.tick);
    column->length = length;
    column->playingLength = playing;
}

// Texts the import set in the music face get its charset, as a score file
// reads them back.
void TextsFollowMusicFace(ScoreDocument* document)
{
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        FollowMusicFace(document, &page->pageObjects);
    FollowMusicFace(document, &document->leftMasterPage.pageObjects);
    FollowMusicFace(document, &document->rightMasterPage.pageObjects);
    for (int st = 1; st <= document->staffCount; ++st)
        for (int m = 1; m <= document->measureCount; ++m)
            if (StaffMeasure* cell = StaffMeasureAt(document, st, m))
            {
                FollowMusicFace(document, cell->attached);
                for (int v = 0; v < StaffMeasure::kVoices; ++v)
                    for (ScoreObject* o = cell->FirstInVoice(v); o && IsNoteOrRest(o); o = o->next)
                        FollowMusicFace(document, static_cast<TimedObject*>(o)->attached);
            }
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
    // The locations set below come from the live page chain: no walk of it
    // for each cell (the trust lapses by itself when a page is freed).
    TrustedPageScope trusted(view);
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

// Room for the staff names before the systems that show them.
void NiffImporter::MakeRoomForStaffNames()
{
    if (!document->firstPage.firstSystem)
        return;
    // Each name measured as the drawing measures it, and placed as the
    // program places its own labels.
    const int widest = PlaceImportedStaffLabels(view);
    const int distance = StaffLabelDistance(document);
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
                s->x = std::max(s->x, PageLeftLimit(page, view) + widest + distance);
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
    // The page's extent follows its orientation, as opening the saved
    // score gives it.
    UpdatePageExtent(document);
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
    // The names' room first, so that the lyrics are spaced in what is left;
    // again for any system the spacing had to add.
    MakeRoomForStaffNames();
    SpaceImportedLyrics();
    MakeRoomForStaffNames();
    gKeepSystemPlacement = keep;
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
    for (int m = 1; m <= document->measureCount; ++m)
        TimeAsOpened(document, m);
    TextsFollowMusicFace(document);
    SetViewLocationToPage(view, &document->firstPage);
    view->UpdateScrollRanges();
    UpdatePageBar(view);
}


namespace
{
// The pagination sets the view's location from the live page chain, page
// after page: no walk of the chain for each measure it lays out (the trust
// lapses by itself when a page is freed).
int PaginateTrusted(ScoreDocument* document, ScoreView* view, const GivenPages& pages)
{
    TrustedPageScope trusted(view);
    return PaginateAsGiven(document, view, pages);
}
} // namespace

void NiffImporter::SpaceImportedLyrics()
{
    if (lyricsMade > 0)
        MakeRoomForLyrics(view, 1, document->measureCount);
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
    if (!PaginateTrusted(document, view, plan))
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
    TrustedPageScope trusted(view);
    const std::unordered_set<const ScoreObject*> placedByFile(chordsPlacedByFile.begin(), chordsPlacedByFile.end());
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
                                if (a->typeId != ObjectType::ChordSymbol || placedByFile.count(a) != 0)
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
    line("characters in other scripts replaced", replacedCharacters);
    if (CutShort())
        text += "\n" + UiText(kStrNiffCutShort);
    text += gImportLeftOut;
    gImportLeftOut.clear();
    if (text.empty())
        return;
    User().Message((ImportText(kStrNiffLeftOut, kStrMusicXmlLeftOut) + text).c_str(), ImportCaption(),
                  win::MB_OK | win::MB_ICONINFORMATION);
}
