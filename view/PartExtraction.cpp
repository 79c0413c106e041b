/*
 * Builds a new document, the part, from a run of neighbouring staves of an open score. ExtractPart
 * turns a rectangle into a staff range and runs the layout dialog, which stores its answers in the
 * master's view and document settings; ExtractStaves then reads them there. ExtractStaves makes
 * the empty document first, then copies measure settings, notes, staff settings and page items
 * into it, trims the end and lays out the pages last. Positions are worth measuring only after
 * that layout. Title texts travel through the global gScoreTitles, indexed like the macro tables.
 */
#include "view/PartExtraction.h"

#include "model/BcdNumbers.h"
#include "model/DocumentSettings.h"
#include "model/LayoutHooks.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureTrim.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/PageQueries.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/SelectionGrip.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "model/TextBearingObject.h"
#include "notes/BeamServices.h"
#include "notes/MultiMeasureRest.h"
#include "notes/Transposition.h"
#include "render/DocumentFonts.h"
#include "render/Primitives.h"
#include "render/PrintSettings.h"
#include "render/Reformat.h"
#include "render/SignChanges.h"
#include "text/PageMarginObject.h"
#include "render/SystemPlacement.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/NewManuscriptDialog.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "text/TextLineObject.h"
#include "view/MarqueeSelection.h"
#include "view/MeasureCopy.h"
#include "view/NewScoreView.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

// Refilled by CollectScoreTitles on each extraction. An empty text means that the score has no
// such title, and that entry's macro in a template is then replaced by nothing.
ScoreTitles gScoreTitles{};

namespace
{
constexpr int kPartExtractionNoSelectionString = 1068;
constexpr int kEmptyScoreString = 1668;
constexpr int kSelectStavesToExtractString = 20670;
constexpr int kUseTemplateString = 1356;
constexpr int kCopyFromMasterString = 1429;
constexpr int kUseDefaultsString = 1701;
constexpr const char* kPartTitle = "untitled_PART";
constexpr const char* kTemplatePattern = "*.tpl";

// The title slots in the order of the titles.
constexpr int kTitleSlots[ScoreTitles::kCount] = {kTitleSlot, kSubtitleSlot, kComposerSlot,
                                                  kCopyrightSlot};
// Parallel to kTitleSlots and to gScoreTitles.text: one index stands for the same title in all
// three, so an entry added or moved here must be added or moved there too.
constexpr const char* kTitleMacros[ScoreTitles::kCount] = {"%title", "%subtitle", "%composer",
                                                           "%copyright"};
// The part name has no entry in the title tables. It takes the index after the titles,
// ScoreTitles::kCount, in the arrays of kMacros entries.
constexpr const char* kPartMacro = "%part";
constexpr int kMacros = ScoreTitles::kCount + 1;

// The bar left of a one-staff part's first measure is hidden.
constexpr std::uint8_t kHideFirstBar = 0x80;
// Staff settings taken from the master: bits 0-10 and 12; bit 11 is
// inverted in the part.
constexpr std::uint16_t kTakenStaffBits = 0x17FF;
// This is the bit left out of kTakenStaffBits, since TakeStaffSettings writes it separately as the
// opposite of the master's.
constexpr std::uint16_t kExtractionTransposeBit = 0x0800;
// Bits 8 and 9 of settingsA give the direction of the extraction transposition: 0 leaves the notes
// as copied, 1 moves them up, the other values move them down.
constexpr int kDirectionShift = 8;
// Where a one-staff part's name stands on its first page.
constexpr win::POINT kPartNamePoint{-28672, -29696};
// StepKey changes direction above this code, which keeps a key code that starts within 0 to 14
// inside that range.
constexpr int kKeyWrap = 7;
// The kind of dynamic marking that every part carries; kinds 2, 4 and 7
// go only to the parts of the staff's brace or bracket group.
constexpr int kScoreDynamicKind = 1;
// The space kept between the first page's items and its music.
constexpr int kPageItemsClearance = 128;

// The result indexes kTitleSlots, kTitleMacros and the arrays of gScoreTitles. A style that is no
// title gives -1, so callers must test the sign before indexing.
int TitleIndexOfSlot(int slot)
{
    for (int i = 0; i < ScoreTitles::kCount; ++i)
        if (kTitleSlots[i] == slot)
            return i;
    return -1;
}

// The type stands in the low byte of typeId, so the higher bits are masked off before comparing.
// Null is accepted and is no text line.
bool IsTextLine(const ScoreObject* o)
{
    return o && (o->typeId & 0xFF) == ObjectType::TextLine;
}

// The text style of a text line, or -1 when it uses a font of its own.
int StyleOf(const TextBearingObject* line)
{
    return (line->flags & TextBearingObject::kWinFont) ? -1 : line->fontSlot;
}

// Stores a line's text, position and font when its style is one of the title styles. With
// onlyWhenEmpty the first line found wins; without it a later line replaces an earlier one. A text
// longer than the buffer is cut.
void TakeTitle(ScoreView* view, TextBearingObject* line, int ownerKind, bool onlyWhenEmpty)
{
    const int index = TitleIndexOfSlot(StyleOf(line));
    if (index < 0 || !line->text || (onlyWhenEmpty && gScoreTitles.text[index][0]))
        return;
    std::snprintf(gScoreTitles.text[index], sizeof gScoreTitles.text[index], "%s", line->text);
    // The anchor is relative to the line's owner, so the conversion must be told whether that is a
    // page or a staff measure. Each caller passes the kind that fits the list it walks.
    AnchoredPositionsToPoints(view, ownerKind, &gScoreTitles.point[index], &line->anchor, 1);
    if (const win::LOGFONTA* font = line->FontChoice(view->document))
        gScoreTitles.font[index] = *font;
}

// Visits the left master page, the right master page and then the first page, an order that
// CollectScoreTitles relies on. The next pointer is read after the visit, so the visitor may
// change a line but must not detach or free it.
template <typename Visit>
void ForEachPageTextLine(ScoreDocument* document, Visit visit)
{
    for (ScorePage* page :
         {&document->leftMasterPage, &document->rightMasterPage, &document->firstPage})
        for (ScoreObject* o = page->FirstAttached(); o; o = o->next)
            if (IsTextLine(o))
                visit(static_cast<TextBearingObject*>(o));
}

// The text lines of the staff measures, system by system, in each system
// staff by staff and measure by measure.
template <typename Visit>
void ForEachMeasureTextLine(ScoreDocument* document, Visit visit)
{
    // The measure range of a system is clipped to 1 up to the document's measure count, so a
    // system that starts at 0 or reaches past the end causes no lookup outside the score.
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (auto* system = page->firstSystem; system;
             system = static_cast<ScoreSystem*>(system->next))
            for (int s = 1; s <= document->staffCount; ++s)
                for (int m = std::max<int>(system->firstMeasure, 1);
                     m <= system->lastMeasure && m <= document->measureCount; ++m)
                {
                    // A cell may be missing, or may have no list of attached objects; either one
                    // counts as an empty measure.
                    StaffMeasure* cell = StaffMeasureAt(document, s, m);
                    ObjectList* list = cell ? cell->AttachedField() : nullptr;
                    for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
                        if (IsTextLine(o))
                            visit(static_cast<TextBearingObject*>(o));
                }
}

// The buffer starts zeroed, so an id for which nothing is written gives an empty string. Texts are
// limited to 255 characters.
std::string LoadString(int id)
{
    char text[256] = {};
    User().String(id, text, sizeof text);
    return text;
}

// The last choice's text under "Use last selection:".
std::string LastChoiceText(ScoreView* view)
{
    switch (view->extractionChoice)
    {
    case ExtractionChoice::kTemplate:
    {
        const char* path = view->extractionTemplate;
        const char* slash = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
        char text[600] = {};
        // The resource string is itself the format and gets one argument, the file name without
        // its folder. A translation may therefore hold one %s at most and no other conversion.
        std::snprintf(text, sizeof text, LoadString(kUseTemplateString).c_str(),
                      slash ? slash + 1 : path);
        return text;
    }
    case ExtractionChoice::kMaster:
        return LoadString(kCopyFromMasterString);
    case ExtractionChoice::kDefaults:
        return LoadString(kUseDefaultsString);
    // No choice has been made in this view yet. The dialog recognises this by the empty text and
    // disables its "last selection" button.
    default:
        return "";
    }
}

// The dialog procedure keeps its state here between messages. WM_INITDIALOG sets it afresh, so
// nothing carries over from an earlier run of the dialog.
struct LayoutDialogState
{
    // An ExtractionChoice value is also the control id of its radio button, which is why the
    // dialog code passes it straight to GetDlgItem and CheckDlgButton.
    int choice = ExtractionChoice::kLast;
};
LayoutDialogState gLayoutDialog;

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

// Copies one measure's settings between documents. The target keeps its own index and its leading
// and trailing gaps: they are saved before CopyColumnSettings and written back after it.
void CopyColumn(MeasureColumn* to, const MeasureColumn* from)
{
    const std::uint16_t leading = to->leadingGap;
    const std::uint16_t trailing = to->trailingGap;
    const std::uint16_t index = to->index;
    // The old segments go back to the part's pool before the new chain is hung on the same head
    // pointer; otherwise they would be lost to the pool.
    FreeNodeChain(&to->spacing, to->document);
    CopyColumnSettings(to, from);
    to->index = index;
    to->leadingGap = leading;
    to->trailingGap = trailing;
    // A locked measure keeps its width and spacing through the layout.
    to->flagByte = from->flagByte;
    to->lockByte = from->lockByte;
    to->barlineByte = from->barlineByte;
    to->extraMeasures = from->extraMeasures;
    std::memcpy(to->repeatNumbers, from->repeatNumbers, sizeof to->repeatNumbers);
    to->repeatCount = from->repeatCount;
    to->displayedNumber = from->displayedNumber;
    // The spacing segments, in the part's own pool; a segment the pool
    // cannot give ends the copy (the rest of the measure is spaced evenly).
    SpacingSegment** tail = &to->spacing;
    for (const SpacingSegment* s = from->spacing; s; s = s->next)
    {
        SpacingSegment* segment = AllocSpacingSegment(to->document);
        if (!segment)
            break;
        segment->reserved = s->reserved;
        segment->start = s->start;
        segment->length = s->length;
        segment->rate = s->rate;
        // Each segment is ended before it is linked in, so the chain is properly closed even when
        // the next allocation fails and the loop stops there.
        segment->next = nullptr;
        *tail = segment;
        tail = &segment->next;
    }
}

// Steps a key code round the circle of fifths.
int StepKey(int key, int semitones)
{
    // One semitone is seven fifths one way or five the other, and the test picks the step that
    // stays in range. From code 7, two semitones up go to 14 and then 9; one semitone down goes to
    // 12.
    for (int i = 0; i < std::abs(semitones); ++i)
    {
        if (semitones > 0)
            key += key <= kKeyWrap ? 7 : -5;
        else
            key += key <= kKeyWrap ? 5 : -7;
    }
    return key;
}

// Copies the playback and transposition settings of a staff and then, where the master asks for
// it, transposes the part's notes. It must run after the measures are copied, because it reads the
// first key from the part and rewrites notes that have to be there already.
void TakeStaffSettings(ScoreView* part, Staff* to, Staff* from, int measures)
{
    // The part's other bits stay. Bit 11 is flipped by the exclusive or: set in the master it
    // becomes clear in the part, and clear it becomes set.
    to->settingsA = static_cast<std::uint16_t>(
        (to->settingsA & ~(kTakenStaffBits | kExtractionTransposeBit)) |
        (from->settingsA & kTakenStaffBits) |
        ((from->settingsA & kExtractionTransposeBit) ^ kExtractionTransposeBit));
    // A percussion staff keeps its lines.
    to->settingsB = static_cast<std::uint16_t>((to->settingsB & ~Staff::kLineCountMask) |
                                               (from->settingsB & Staff::kLineCountMask));
    to->baseVelocity = from->baseVelocity;
    to->transposition = from->transposition;
    std::memcpy(to->timbres, from->timbres, sizeof to->timbres);
    std::memcpy(to->voiceTimbres, from->voiceTimbres, sizeof to->voiceTimbres);
    // The direction bits lie within kTakenStaffBits, so this reads the value just taken from the
    // master.
    const int direction = (to->settingsA >> kDirectionShift) & 3;
    if (direction == 0)
        return;
    // Splits the transposition into whole octaves and a rest of at most 12 either way: 14 becomes
    // one octave and 2, -14 becomes minus one octave and -2. The comparisons are strict, so 12
    // stays 12 with no octave, and the rest is 0 only for a transposition of 0.
    int offset = from->transposition;
    int octaves = 0;
    while (offset > 12)
    {
        offset -= 12;
        ++octaves;
    }
    while (offset < -12)
    {
        offset += 12;
        --octaves;
    }
    // The master's bit decides, not the part's, which has already been inverted above.
    if (offset == 0 || !(from->settingsA & kExtractionTransposeBit))
        return;
    // The key is taken from the part's own first measure, copied from the master before this call.
    // Without that measure there is no key to start from and the notes stay as they are.
    StaffMeasure* first = to->MeasureAt(1);
    if (!first)
        return;
    const int key = StepKey(first->Key(), offset);
    // The new key carries the rest of the interval, and the octaves are added as a plain number of
    // semitones. Their sign is dropped because up or down comes from the direction bits. For 14
    // the key moves by 2 semitones and 12 more are passed.
    TransposeRange(to, part, 0x0F, 1, 0, measures, -1, -1, key, 0,
                   direction == 1 ? kTransposeUp : kTransposeDown, 12 * std::abs(octaves), 0);
}

// The page of the document of the same kind as the master's page.
ScorePage* SamePage(ScoreDocument* document, ScoreDocument* master, ScorePage* page)
{
    if (page == &master->leftMasterPage)
        return &document->leftMasterPage;
    if (page == &master->rightMasterPage)
        return &document->rightMasterPage;
    // Pages are told apart by address, so whatever is not one of the two master pages is taken for
    // the first page.
    return &document->firstPage;
}

// Clones a page's texts and drawings into the same page of the part. The flags in replaced mark
// titles that the template already shows through a macro; cloning those lines as well would print
// the title twice.
void ClonePageItems(ScoreDocument* part, ScoreDocument* master, ScorePage* from,
                    const bool replaced[kMacros])
{
    ScorePage* to = SamePage(part, master, from);
    for (ScoreObject* o = from->FirstAttached(); o; o = o->next)
    {
        const std::uint32_t type = o->typeId & 0xFF;
        // Texts, tempo marks and the page's drawings: text blocks, lines,
        // ellipses, boxes and pictures.
        switch (type)
        {
        case ObjectType::TextLine:
        case ObjectType::TempoMark:
        case ObjectType::Text:
        case ObjectType::Line:
        case ObjectType::Ellipse:
        case ObjectType::Box:
        case ObjectType::Picture:
            break;
        // Objects of other types are left behind without notice, so a new kind of page item has to
        // be added to the list above to reach the part.
        default:
            continue;
        }
        if (type == ObjectType::TextLine)
        {
            // A line with its own font has no title index and is cloned whatever it says, even
            // when its words equal a title.
            const int title = TitleIndexOfSlot(StyleOf(static_cast<TextBearingObject*>(o)));
            if (title >= 0 && replaced[title])
                continue;
        }
        // The clone is made for the part's document, not the master's. When cloning fails, this
        // item is missing and the rest still follow.
        if (ScoreObject* copy = o->Clone(master, part))
            to->Attach(copy);
    }
}

// Bits 8 to 11 of the flags of a text object.
constexpr std::uint16_t kAttributeNibble = 0x0F00;

int AttributeNibble(const TextBearingObject* object)
{
    return object->flags & kAttributeNibble;
}

// Two texts are equal with the same text, or with no text and the same
// glyph and, for text lines, the same attribute nibble (the enclosure).
bool SameText(const TextBearingObject* a, const TextBearingObject* b)
{
    // A null text and an empty one both count as no text, so the comparison then falls to the
    // glyph.
    const bool aText = a->text && a->text[0];
    const bool bText = b->text && b->text[0];
    if (aText != bText)
        return false;
    if (aText)
        return std::strcmp(a->text, b->text) == 0;
    // Looking at the type of one object is enough because CloneScoreWideMarks compares objects of
    // equal type.
    const bool lines = (a->typeId & 0xFF) == ObjectType::TextLine;
    return a->glyph == b->glyph && (!lines || AttributeNibble(a) == AttributeNibble(b));
}

// Rehearsal and section marks: the glyphs 226-228 and 37, or a text line
// with an enclosure.
bool IsScoreWideText(const TextBearingObject* line)
{
    const int glyph = line->glyph & 0xFF;
    return glyph == 226 || glyph == 227 || glyph == 228 || glyph == 37 ||
           AttributeNibble(line) != 0;
}

// Whether the staves from upper down to lower lie in one group of the
// given join bits (each neighbour pair joined by one side or the other).
bool InOneGroup(ScoreDocument* document, int upper, int lower, std::uint16_t joinedAbove,
                std::uint16_t joinedBelow)
{
    // Every neighbouring pair has to be joined: staves 2 to 4 form a group only if 2 is joined to
    // 3 and 3 to 4. One missing staff breaks the group. With upper equal to lower the loop does
    // not run and the answer is true.
    for (int s = upper; s < lower; ++s)
    {
        const Staff* a = document->StaffAt(s);
        const Staff* b = document->StaffAt(s + 1);
        if (!a || !b || !((a->settingsB & joinedBelow) || (b->settingsB & joinedAbove)))
            return false;
    }
    return true;
}

// Braces and brackets are tried separately, so a chain joined by a brace in one place and by a
// bracket in another does not count as one group.
bool InGroupOf(ScoreDocument* document, int staff, int first)
{
    return InOneGroup(document, staff, first, kBraceAbove, kBraceBelow) ||
           InOneGroup(document, staff, first, kBracketAbove, kBracketBelow);
}

// The marks of the staves above the part that belong to the whole score,
// onto the part's first staff.
void CloneScoreWideMarks(ScoreDocument* part, ScoreDocument* master, int first, int last)
{
    // Works measure by measure, so that marks from different staves above the part meet in the
    // same target cell and can be compared there. When the part starts at staff 1 there is no
    // staff above it and nothing is cloned.
    for (int m = 1; m <= last; ++m)
    {
        StaffMeasure* target = StaffMeasureAt(part, 1, m);
        if (!target)
            continue;
        for (int s = 1; s < first; ++s)
        {
            StaffMeasure* source = StaffMeasureAt(master, s, m);
            ObjectList* list = source ? source->AttachedField() : nullptr;
            for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
            {
                const std::uint32_t type = o->typeId & 0xFF;
                bool wanted = false;
                if (type == ObjectType::TempoMark ||
                    (type == ObjectType::TextLine &&
                     IsScoreWideText(static_cast<const TextBearingObject*>(o))))
                    wanted = true;
                if (type == ObjectType::RepeatEnding)
                    wanted = true;
                // A dynamic marking meant for the whole score.
                if (type == ObjectType::DynamicMarking)
                {
                    const int kind = static_cast<const MidiSymbolObject*>(o)->message.Kind();
                    // Kind 1 goes to every part. A marking of kind 2, 4 or 7 on staff 1 reaches a
                    // part that starts at staff 3 only if staves 1 to 3 are linked throughout by
                    // braces, or throughout by brackets.
                    wanted = kind == kScoreDynamicKind ||
                             ((kind == 2 || kind == 4 || kind == 7) && InGroupOf(master, s, first));
                }
                if (!wanted)
                    continue;
                // The target's list includes marks cloned from higher staves in earlier rounds, so
                // a tempo mark written on three staves arrives once.
                bool present = false;
                ObjectList* have = target->AttachedField();
                for (ScoreObject* h = have ? have->First() : nullptr; h && !present; h = h->next)
                {
                    if ((h->typeId & 0xFF) != type)
                        continue;
                    // One repeat ending a measure; dynamics are equal by
                    // their glyph.
                    if (type == ObjectType::RepeatEnding)
                    {
                        present = true;
                        break;
                    }
                    const auto* text = static_cast<const TextBearingObject*>(o);
                    const auto* other = static_cast<const TextBearingObject*>(h);
                    // Dynamics are compared by glyph alone, and any text they carry is ignored;
                    // tempo marks and text lines go through SameText.
                    present = type == ObjectType::DynamicMarking ? other->glyph == text->glyph
                                                                 : SameText(other, text);
                }
                if (present)
                    continue;
                if (ScoreObject* copy = o->Clone(master, part))
                    target->Attach(copy);
            }
        }
    }
}

// Copies the low byte of settingsB, which holds the brace and bracket joins, and cuts the joins
// that would lead out of the part. Taking staves 2 and 3 from a brace over 1 to 4, staff 2 loses
// its join above, staff 3 its join below, and the join between them stays.
void TakeStaffGroups(ScoreDocument* part, ScoreDocument* master, int first, int n)
{
    constexpr std::uint16_t kGroupBits = 0x00FF;
    constexpr std::uint16_t kJoinedAbove = kBraceAbove | kBracketAbove;
    constexpr std::uint16_t kJoinedBelow = kBraceBelow | kBracketBelow;
    for (int k = 1; k <= n; ++k)
    {
        Staff* to = part->StaffAt(k);
        const Staff* from = master->StaffAt(first + k - 1);
        if (!to || !from)
            continue;
        std::uint16_t bits = from->settingsB & kGroupBits;
        if (k == 1)
            bits &= static_cast<std::uint16_t>(~kJoinedAbove);
        if (k == n)
            bits &= static_cast<std::uint16_t>(~kJoinedBelow);
        to->settingsB = static_cast<std::uint16_t>((to->settingsB & ~kGroupBits) | bits);
    }
    // A join that only one side of a pair claims is made on both sides.
    for (int k = 1; k < n; ++k)
    {
        // This needs a second pass: a pair can be judged only when both of its staves have
        // received their bits.
        Staff* upper = part->StaffAt(k);
        Staff* lower = part->StaffAt(k + 1);
        if (!upper || !lower)
            continue;
        // The two kinds of join are levelled separately, so a brace on one side never produces a
        // bracket on the other. InOneGroup accepts a join claimed by one side in the same way.
        for (const auto& [above, below] :
             {std::pair{kBraceAbove, kBraceBelow}, std::pair{kBracketAbove, kBracketBelow}})
            if ((upper->settingsB & below) || (lower->settingsB & above))
            {
                upper->settingsB |= below;
                lower->settingsB |= above;
            }
    }
}

// A system whose first measure brings no new time signature shows none
// at its start, on every staff; one whose first measure does shows it (the
// systems were first paginated before the measures were copied).
void MarkSystemsWithoutTimeChange(ScoreDocument* document)
{
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (ScoreObject* o = page->firstSystem; o; o = o->next)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            // Systems without flags, and those that begin after the last measure, have nothing to
            // mark.
            if (!system->staffFlags || system->firstMeasure > document->measureCount)
                continue;
            // The answer depends on the measure a system begins with, so ExtractStaves calls this
            // after its last reformatting.
            const bool change = MeasureStartsTimeChange(document, system->firstMeasure) != 0;
            for (int i = 1; i <= document->staffCount; ++i)
                system->staffFlags[i] = static_cast<std::uint8_t>(
                    change ? system->staffFlags[i] & ~kNoTimeAtSystemStart
                           : system->staffFlags[i] | kNoTimeAtSystemStart);
        }
}

// Puts the name of a one-staff part on the first page as a text line, in the font of the master's
// staff label. Without a label, or with one that holds only a short name, no line is made.
void PutPartName(ScoreView* part, Staff* source)
{
    const char* label = source->nameLabel.text;
    if (!label || !label[0])
        return;
    // The label holds the full name, then the short name after a backslash.
    const std::string name(label, std::strcspn(label, "\\"));
    // A label that begins with the backslash has no full name: "Flute\Fl." gives "Flute", while
    // "\Fl." gives nothing and ends here.
    if (name.empty())
        return;
    SetViewLocation(part, 1, 1);
    TextLineObject* line = TextLineObject::ConstructWithText(part, name.c_str());
    if (!line)
        return;
    // Of the label's flags only the one that says which font table the slot belongs to is taken
    // over; the new line keeps its other flags.
    line->flags = static_cast<std::uint16_t>(
        (line->flags & ~TextBearingObject::kWinFont) |
        (source->nameLabel.flags & TextBearingObject::kWinFont));
    line->fontSlot = source->nameLabel.fontSlot;
    if (line->flags & TextBearingObject::kWinFont)
        if (const win::LOGFONTA* font =
                DocumentFontLogFont(source->document, kWinFontTable, source->nameLabel.fontSlot))
        {
            // A slot number has meaning only within its own document, so the master's font is
            // entered in the part's table and the line gets the slot found there. A negative
            // result leaves the number copied above.
            const int slot = AddDocumentFont(part->document, font, 0, 0);
            if (slot >= 0)
                line->fontSlot = static_cast<std::uint8_t>(slot);
        }
    // The fixed point is converted with the part's view, since the line is anchored in the part's
    // page and not in the master's.
    PointsToPagePositions(part, &line->anchor, &kPartNamePoint, 1);
    part->document->firstPage.Attach(line);
}

// Searches by address, because a grip gives only its object and not the list that object is
// attached to.
bool AttachedToPage(const ScorePage* page, const ScoreObject* object)
{
    for (ScoreObject* o = page->FirstAttached(); o; o = o->next)
        if (o == object)
            return true;
    return false;
}

// How far the first page's music must move down so that the page items
// standing above its first staff (titles, pictures, the part name) end
// above everything the first system shows: staff, notes and marks.
int FirstPageOverlap(ScoreView* part)
{
    ScoreDocument* document = part->document;
    ScorePage* page = &document->firstPage;
    ScoreSystem* system = page->firstSystem;
    // Without a laid-out first system there is no music to compare with, and so nothing to move.
    if (!system || !system->staffOffsets)
        return 0;
    const int staff = system->FirstVisibleStaff(document);
    // Positions grow downwards here, and a staff's offset marks its lower edge, so the staff
    // height is subtracted to reach the top.
    const int staffTop = system->y + system->staffOffsets[staff] - kStaffHeight;
    SetViewLocation(part, staff, system->firstMeasure);
    // The loop below reads the bounds stored in the view's ring of grips, so the ring must be
    // built from the present layout first.
    ScoreView::BuildPageGrips(part, 0);
    int itemsBottom = std::numeric_limits<int>::min();
    int musicTop = staffTop;
    for (SelectionGrip* head = ScoreView::FirstGrip(part); head && head != &part->ringEnd;
         head = head->ringNext)
    {
        const win::RECT& r = head->bounds;
        // Grips without an object or with an empty rectangle have no extent to measure, and the
        // selection marquee is no part of the page.
        if (!head->object || r.right <= r.left || r.bottom <= r.top ||
            head->object == &part->ownMarquee)
            continue;
        if (AttachedToPage(page, head->object))
        {
            // An item that begins at or below the staff's top is not standing above the music and
            // must not push it down.
            if (r.top < staffTop)
                itemsBottom = std::max(itemsBottom, static_cast<int>(r.bottom));
        }
        else if (head->locator.system == system)
            musicTop = std::min(musicTop, static_cast<int>(r.top));
    }
    // The start value is still there, so no page item begins above the staff. Going on would also
    // overflow in the subtraction below.
    if (itemsBottom == std::numeric_limits<int>::min())
        return 0;
    // With items ending at 1000 and music starting at 900 the shift is 1000 + 128 - 900 = 228.
    // With music starting at 1200 the sum is negative and nothing moves.
    return std::max(0, itemsBottom + kPageItemsClearance - musicTop);
}

// Returns the part's view with exactly n staves, or null. A template is opened and its staves are
// adjusted; for the other choices a new score is made from a copy of the settings, so the master's
// own settings are not touched.
ScoreView* MakePartDocument(ScoreView* master, int n)
{
    ScoreDocument* document = master->document;
    if (master->extractionChoice == ExtractionChoice::kTemplate)
    {
        // Saving the part starts in the master's folder; an untitled master
        // (no folder) or one whose folder does not fit leaves the last one.
        const std::string_view folder = win::PathFolder(document->title ? document->title : "");
        if (!folder.empty() && folder.size() < sizeof gScorePath)
            std::snprintf(gScorePath, sizeof gScorePath, "%.*s", static_cast<int>(folder.size()),
                          folder.data());
        if (!PrepareScoreFile(master->extractionTemplate))
            return nullptr;
        gTemplateChosen = 0;
        ScoreView* part = OpenScoreFile(kPartTitle);
        if (!part)
            return nullptr;
        ScoreDocument* made = part->document;
        // The template's staves become the part's: more are added below,
        // the last ones go.
        while (made->staffCount < n)
            if (!InsertStaff(made, part, kCommandInsertStaffBelow, made->staffCount))
                break;
        // The last staff is never deleted. A refused deletion ends the loop, and the count check
        // below then decides what happens.
        while (made->staffCount > n && made->staffCount > 1)
            if (!DeleteStaff(made, part, made->staffCount))
                break;
        // The rest of the extraction counts on n staves, so a template that could not be brought
        // to that number is closed again instead of being left open half adjusted.
        if (made->staffCount != n)
        {
            CloseViewWindow(part);
            return nullptr;
        }
        char title[64] = {};
        MakeUntitledName(kPartTitle, title, sizeof title);
        SetDocumentTitle(made, title);
        RetitleDocumentViews(made);
        return part;
    }
    // Every choice other than the defaults gets the master's settings here, including a view in
    // which no choice has been made yet.
    DocumentSettings settings = master->extractionChoice == ExtractionChoice::kDefaults
                                    ? gDefaultDocumentSettings
                                    : document->settings;
    settings.staffCount = static_cast<std::uint8_t>(n);
    settings.newStaffCount = static_cast<std::uint8_t>(n);
    // As many systems a page as fit the part's staves.
    settings.systemsPerPage = static_cast<std::uint8_t>(SystemsPerPage(master, n));
    return NewScoreView(settings, kPartTitle);
}
} // namespace

// Looks for the titles on the pages first and lets later finds win, so a title on the first page
// replaces one from a master page. Titles still empty are then sought in the staff measures, where
// the first find wins.
void CollectScoreTitles(ScoreView* view)
{
    gScoreTitles = ScoreTitles{};
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    for (ScorePage* page :
         {&document->leftMasterPage, &document->rightMasterPage, &document->firstPage})
        for (ScoreObject* o = page->FirstAttached(); o; o = o->next)
            if (IsTextLine(o))
                TakeTitle(view, static_cast<TextBearingObject*>(o), OwnerKindOf::Page, false);
    // The walk over all measures is much longer than the one over three pages, so it is made only
    // if a title is still missing.
    bool missing = false;
    for (const auto& text : gScoreTitles.text)
        missing = missing || !text[0];
    if (!missing)
        return;
    ForEachMeasureTextLine(document, [&](TextBearingObject* line)
                           { TakeTitle(view, line, OwnerKindOf::StaffMeasure, true); });
}

// Replaces the first occurrence of a macro in a line, ignoring case, and returns 1 when the text
// was changed. "%Title 2" with the title "Sonata" becomes "Sonata 2". Later occurrences stay, even
// when the first one is refused.
int ReplaceTextMacro(ScoreView* view, TextBearingObject* textLine, const char* macro,
                     const char* replacement, int slot)
{
    if (!view || !textLine || !textLine->text || !macro || !macro[0])
        return 0;
    const std::string text = textLine->text;
    std::string lower = text;
    // Lowering a copy byte by byte keeps its length, so a position found in it is valid in the
    // original text, whose case is preserved.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string wanted = macro;
    for (char& c : wanted)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find(wanted);
    if (at == std::string::npos)
        return 0;
    const std::size_t after = at + wanted.size();
    // The macro must be followed by the end of the text, a blank or a control character, so
    // "%part" is not taken out of "%partner". Punctuation directly after it also prevents the
    // replacement.
    if (after < text.size() && static_cast<unsigned char>(text[after]) > 32)
        return 0;
    const std::string changed =
        text.substr(0, at) + (replacement ? replacement : "") + text.substr(after);
    if (textLine->SetText(view->document, changed.c_str()) < 0)
        return 0;
    // The line gives up its own font and takes the title's text style. TakeTitle and
    // ClonePageItems recognise titles by this style.
    textLine->flags = static_cast<std::uint16_t>(textLine->flags & ~TextBearingObject::kWinFont);
    textLine->fontSlot = static_cast<std::uint8_t>(slot);
    return 1;
}

// Stores the dialog's answers where ExtractStaves finds them: the check boxes in the document's
// extraction flags, the source both in the view and in those flags.
void ApplyExtractionChoice(ScoreView* view, int choice, std::uint8_t bits)
{
    if (!view || !view->document)
        return;
    std::uint8_t& flags = view->document->settings.extractionFlags;
    // Source bits passed in are ignored and the stored ones kept, since the source may change only
    // together with extractionChoice further down.
    flags = static_cast<std::uint8_t>((flags & ExtractionBits::kSourceMask) |
                                      (bits & ~ExtractionBits::kSourceMask));
    // "Use last selection" is not a source of its own and must not be stored as one, or the
    // earlier choice would be lost.
    if (choice == ExtractionChoice::kLast || choice == view->extractionChoice)
        return;
    view->extractionChoice = choice;
    const std::uint8_t source = choice == ExtractionChoice::kTemplate ? ExtractionBits::kFromTemplate
                                : choice == ExtractionChoice::kMaster ? ExtractionBits::kFromMaster
                                                                      : ExtractionBits::kFromDefaults;
    flags = static_cast<std::uint8_t>((flags & ~ExtractionBits::kSourceMask) | source);
}

// Ends with 1 for OK and 0 for Cancel. Nothing is stored in the view or the document before OK, so
// cancelling leaves the earlier choice in force.
win::INT_PTR ExtractPartLayoutDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                      win::LPARAM)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        if (!view)
            return 1;
        const std::string last = LastChoiceText(view);
        win::SetDlgItemText(dialog, IDC_EXTRACT_PART_LAYOUT_TEXT3105, last.c_str());
        gLayoutDialog.choice = ExtractionChoice::kLast;
        // Without an earlier choice the "last selection" button cannot mean anything, so it is
        // disabled and copying from the master becomes the preset.
        if (last.empty())
        {
            win::EnableWindow(win::GetDlgItem(dialog, ExtractionChoice::kLast), 0);
            gLayoutDialog.choice = ExtractionChoice::kMaster;
        }
        win::CheckDlgButton(dialog, gLayoutDialog.choice, win::BST_CHECKED);
        win::SetFocus(win::GetDlgItem(dialog, gLayoutDialog.choice));
        const std::uint8_t flags = view->document->settings.extractionFlags;
        const struct
        {
            int id;
            std::uint8_t bit;
        } boxes[] = {{IDC_EXTRACT_PART_LAYOUT_COPY_MASTER_PAGE_ITEMS, ExtractionBits::kMasterPageItems},
                     {IDC_EXTRACT_PART_LAYOUT_COPY_PAGE_ONE_ITEMS, ExtractionBits::kPageOneItems},
                     {IDC_EXTRACT_PART_LAYOUT_AUTO_GENERATE_MMRS, ExtractionBits::kAutoRests},
                     {IDC_EXTRACT_PART_LAYOUT_AUTO_DETECT_END_OF_PART, ExtractionBits::kAutoEnd}};
        for (const auto& box : boxes)
            win::CheckDlgButton(dialog, box.id, (flags & box.bit) ? win::BST_CHECKED : win::BST_UNCHECKED);
        // Returning 0 tells Windows that the focus has been set here; with 1 it would move it to
        // the dialog's first control.
        return 0;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        // The range test needs the ids of the radio buttons to be consecutive, with the template's
        // the lowest and the last selection's the highest.
        if (id >= ExtractionChoice::kTemplate && id <= ExtractionChoice::kLast)
        {
            // The button's state is checked before its id is taken, so a notification from a
            // button that is not selected changes nothing.
            if (Checked(dialog, id))
                gLayoutDialog.choice = id;
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            win::EndDialog(dialog, 0);
            return 1;
        }
        if (id != win::IDOK || !view)
            return 0;
        // The file is asked for only when the template button itself is selected. "Use last
        // selection" after an earlier template goes on with the path stored in the view.
        if (gLayoutDialog.choice == ExtractionChoice::kTemplate)
        {
            // Cancelling the file choice keeps the dialog open.
            if (!OpenTemplateFile(view, dialog, kTemplatePattern))
                return 1;
            // A path the view cannot hold whole is refused, never cut.
            const std::size_t length = std::strlen(gTemplateFile);
            // A length equal to the buffer size is refused too, because the closing zero needs a
            // byte; length + 1 bytes are copied below.
            if (length >= sizeof view->extractionTemplate)
            {
                win::MessageBeep(win::MB_OK);
                return 1;
            }
            std::memcpy(view->extractionTemplate, gTemplateFile, length + 1);
        }
        std::uint8_t bits = 0;
        if (Checked(dialog, IDC_EXTRACT_PART_LAYOUT_COPY_MASTER_PAGE_ITEMS))
            bits |= ExtractionBits::kMasterPageItems;
        if (Checked(dialog, IDC_EXTRACT_PART_LAYOUT_COPY_PAGE_ONE_ITEMS))
            bits |= ExtractionBits::kPageOneItems;
        if (Checked(dialog, IDC_EXTRACT_PART_LAYOUT_AUTO_GENERATE_MMRS))
            bits |= ExtractionBits::kAutoRests;
        if (Checked(dialog, IDC_EXTRACT_PART_LAYOUT_AUTO_DETECT_END_OF_PART))
            bits |= ExtractionBits::kAutoEnd;
        // The choice has to be stored before the dialog closes, as ExtractPart goes straight on to
        // ExtractStaves, which takes no options of its own.
        ApplyExtractionChoice(view, gLayoutDialog.choice, bits);
        win::EndDialog(dialog, 1);
        return 1;
    }
    default:
        return 0;
    }
}

// Makes a part from the staves first to last, counted from 1 and both included. Returns the part's
// view, or null after a hint or when the part could not be made. The master's notes and settings
// are only read.
ScoreView* ExtractStaves(ScoreView* master, int first, int last)
{
    ScoreDocument* source = master ? master->document : nullptr;
    if (!source || first < 1 || last < first || last > source->staffCount)
    {
        char hint[64] = {};
        User().String(kPartExtractionNoSelectionString, hint, sizeof hint);
        User().HintBeep(hint);
        return nullptr;
    }
    const int used = LastUsedMeasure(source);
    if (used < 1)
    {
        char hint[64] = {};
        User().String(kEmptyScoreString, hint, sizeof hint);
        User().HintBeep(hint);
        return nullptr;
    }
    // Staff k of the part comes from staff first + k - 1 of the master: for staves 3 to 5, n is 3
    // and staff 2 of the part is the master's staff 4.
    const int n = last - first + 1;
    const int measures = source->measureCount;
    const std::uint8_t flags = source->settings.extractionFlags;
    // The menus and views hold still until the part is made; every way
    // out clears the mark and the template choice.
    struct Opening
    {
        Opening() { gOpeningDocument = 1; }
        ~Opening()
        {
            gOpeningDocument = 0;
            gTemplateChosen = 0;
        }
    } opening;
    ScoreView* part = MakePartDocument(master, n);
    if (!part)
        return nullptr;
    // Opening the template clears the mark at its end; the part is not
    // made yet.
    gOpeningDocument = 1;
    ScoreDocument* document = part->document;
    // The master's page size and, unless a template brings its own, its
    // margin frames.
    if (master->extractionChoice != ExtractionChoice::kTemplate)
    {
        document->pageWidth = source->pageWidth;
        document->pageHeight = source->pageHeight;
        document->pageTop = source->pageTop;
    }
    // A template keeps its own margin frames unless the master's page items are copied, since
    // those items were placed for the master's frames.
    if (master->extractionChoice != ExtractionChoice::kTemplate ||
        (flags & ExtractionBits::kMasterPageItems))
    {
        document->leftMasterPage.margin.Assign(&source->leftMasterPage.margin);
        document->rightMasterPage.margin.Assign(&source->rightMasterPage.margin);
        document->firstPage.margin.Assign(&source->firstPage.margin);
    }
    // The part needs the master's number of measures before any column or cell is copied. If they
    // cannot be made, the window opened above is closed again.
    if (!SetMeasureCount(document, measures))
    {
        CloseViewWindow(part);
        return nullptr;
    }
    PaginateToEnd(document, part);
    // The master's text styles and, unless a template's own texts use
    // them, its fonts, slot for slot.
    for (int table : {kQuickFontTable, kWinFontTable})
        for (int slot = 0; slot < kDocumentFontSlots; ++slot)
            if (table == kQuickFontTable || master->extractionChoice != ExtractionChoice::kTemplate)
                if (const win::LOGFONTA* font = DocumentFontLogFont(source, table, slot))
                {
                    // The font is copied by value before the part's table is changed, so the call
                    // does not depend on a pointer into a font table.
                    const win::LOGFONTA copy = *font;
                    SetDocumentFontLogFont(document, table, slot, &copy);
                }
    // Its face-usage pairs, which count the users of those fonts' faces.
    if (master->extractionChoice != ExtractionChoice::kTemplate)
        std::copy(std::begin(source->faceUsage), std::end(source->faceUsage),
                  std::begin(document->faceUsage));
    // Its printer, engraving metrics and staff size (which gives the scale).
    CopyPrintSettings(DocumentPrintSettings(document), DocumentPrintSettings(source));
    std::copy(std::begin(source->settings.bcdMetrics), std::end(source->settings.bcdMetrics),
              std::begin(document->settings.bcdMetrics));
    // The fixed-point metrics are derived from the BCD ones and have to be worked out again after
    // those are copied, or the two forms would disagree.
    ConvertMetricsToFixed(document->settings.fixedMetrics, document->settings.bcdMetrics);
    document->settings.staffSizeCode = source->settings.staffSizeCode;
    document->settings.userStaffSizeBcd = source->settings.userStaffSizeBcd;
    document->settings.userStaffSizeFixed = source->settings.userStaffSizeFixed;
    // The scale is computed from the three staff size fields, so it must follow their assignment.
    document->staffScale = StaffScale128(document->settings);
    // A part with several staves is named after its first one wherever a template asks for the
    // part name.
    Staff* name = source->StaffAt(first);
    char partName[ScoreTitles::kLength + 1] = {};
    std::snprintf(partName, sizeof partName, "%s", name ? name->DisplayName() : "");

    // Titles and, in a template, its macros.
    CollectScoreTitles(master);
    // An entry set here means that the template shows that text itself. It later keeps
    // ClonePageItems from adding the same title, and suppresses the part name and the staff
    // labels.
    bool replaced[kMacros] = {};
    if (master->extractionChoice == ExtractionChoice::kTemplate)
    {
        // Tries each macro on one line, so a line may hold several. Page lines are all tried,
        // because the same macro may stand on both master pages; a measure line gets only macros
        // that no earlier line has used.
        const auto tryAll = [&](TextBearingObject* line, bool onlyNew)
        {
            for (int i = 0; i < kMacros; ++i)
            {
                if (onlyNew && replaced[i])
                    continue;
                const bool isPart = i == ScoreTitles::kCount;
                if (ReplaceTextMacro(part, line, isPart ? kPartMacro : kTitleMacros[i],
                                     isPart ? partName : gScoreTitles.text[i],
                                     isPart ? kPartNameSlot : kTitleSlots[i]))
                    replaced[i] = true;
            }
        };
        ForEachPageTextLine(document, [&](TextBearingObject* line) { tryAll(line, false); });
        ForEachMeasureTextLine(document, [&](TextBearingObject* line) { tryAll(line, true); });
    }

    // Braces and brackets of the selected staves; a group the selection
    // cuts through opens on the part's first staff and closes on its last.
    if (n > 1)
        TakeStaffGroups(document, source, first, n);

    // Every measure's settings.
    for (int m = 1; m <= measures + 1; ++m)
    {
        MeasureColumn* to = ColumnAt(document, m);
        const MeasureColumn* from = ColumnAt(source, m);
        if (to && from)
            CopyColumn(to, from);
    }
    // This must come after the columns are copied, since CopyColumn overwrites flagByte with the
    // master's value.
    if (n == 1)
        if (MeasureColumn* one = ColumnAt(document, 1))
            one->flagByte |= kHideFirstBar;

    // The notes of the selected staves.
    const std::uint8_t voices = master->voiceMask;
    for (int k = 1; k <= n; ++k)
    {
        Staff* staff = document->StaffAt(k);
        if (!staff)
            continue;
        staff->sizePercent = 0;
        StaffMeasure* previous = nullptr;
        // Measures after the last used one hold no music and stay as they were made; their column
        // settings have been copied already.
        for (int m = 1; m <= used; ++m)
        {
            StaffMeasure* from = StaffMeasureAt(source, first + k - 1, m);
            StaffMeasure* to = StaffMeasureAt(document, k, m);
            if (!from || !to)
                continue;
            // The master view's voice mask limits the copy, so voices switched off there do not
            // enter the part. The layout below goes through the same voices.
            CopyMeasureContents(from, master, part, to, voices);
            // Ties crossing the barline have to be joined again between the copied measures. For
            // the first measure there is no previous one and null is passed.
            RelinkTiesBetweenMeasures(part, previous, to, 1);
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                if (voices & (1 << v))
                    RelayoutNotesInRange(part, k, k, m, m, v);
            previous = to;
        }
    }

    // Staff names and settings.
    const bool partNamed = replaced[ScoreTitles::kCount];
    for (int k = 1; k <= n; ++k)
    {
        Staff* to = document->StaffAt(k);
        Staff* from = source->StaffAt(first + k - 1);
        if (!to || !from)
            continue;
        // Any label from the template or the new document is cleared first. It stays empty when a
        // macro has placed the part name, and in a one-staff part, whose name goes on the page
        // instead.
        to->nameLabel.SetText(document, "");
        if (!partNamed)
        {
            if (n > 1)
            {
                if (from->nameLabel.text)
                    to->nameLabel.SetText(document, from->nameLabel.text);
                to->nameLabel.anchor = from->nameLabel.anchor;
                to->nameLabel.fontSlot = from->nameLabel.fontSlot;
                to->nameLabel.flags = from->nameLabel.flags;
            }
            else
                PutPartName(part, from);
        }
        // The notes are in place by now, which the transposition in this call needs.
        TakeStaffSettings(part, to, from, measures);
    }

    // Page items.
    if (flags & ExtractionBits::kMasterPageItems)
    {
        ClonePageItems(document, source, &source->leftMasterPage, replaced);
        ClonePageItems(document, source, &source->rightMasterPage, replaced);
    }
    if (flags & ExtractionBits::kPageOneItems)
    {
        ClonePageItems(document, source, &source->firstPage, replaced);
        // A template keeps its own first page number; otherwise the part is numbered from where
        // the master starts.
        if (master->extractionChoice != ExtractionChoice::kTemplate)
            document->firstPage.pageNumber = source->firstPage.pageNumber;
    }
    CloneScoreWideMarks(document, source, first, used);

    // The end of the part and its rests.
    // The part has the master's measures, whatever a template brought.
    int end = std::min(measures, document->measureCount);
    if (flags & ExtractionBits::kAutoEnd)
    {
        // c is the first measure that does not belong to the part. Without a special barline it
        // follows the last used measure directly.
        int c = used + 1;
        // Searches backwards for the last special barline after the music; it lies left of its
        // column, so the part ends one measure earlier. With 40 measures, 30 of them used and a
        // barline in column 33, measures 1 to 32 stay. Column used + 1 need not be tested, since
        // it would give the default.
        for (int m = measures + 1; m >= used + 2; --m)
            if (const MeasureColumn* column = ColumnAt(source, m))
                if (column->barlineByte)
                {
                    c = m;
                    break;
                }
        // The part may hold fewer measures than the master. A value one past its last measure
        // means that there is nothing to cut.
        c = std::min(c, document->measureCount + 1);
        if (c <= document->measureCount)
        {
            SetViewLocation(part, 1, c - 1);
            TrimScoreFromMeasure(part, SystemOfMeasure(part, c - 1), c);
        }
        end = std::min(c - 1, document->measureCount);
    }
    if (flags & ExtractionBits::kAutoRests)
        end = CombineEmptyMeasuresForPart(document, part, 1, end);
    // Combining empty measures returns a new last measure, and what lies behind it is cut off
    // here. Without that option this cuts only if the end still lies before the last measure.
    if (end < document->measureCount)
    {
        SetViewLocation(part, 1, end);
        TrimScoreFromMeasure(part, SystemOfMeasure(part, end), end + 1);
    }

    // Layout, and a clean new document.
    SetViewLocation(part, 1, 1);
    // The flag is switched off while margins and pages are set anew, so that systems can move to
    // their new places, and is put back before the general formatting.
    const std::uint8_t keep = gKeepSystemPlacement;
    gKeepSystemPlacement = 0;
    ScoreDocument::ApplyMasterPageMargins(document, part);
    // The first page keeps the master's frame with its items, so that they
    // stand above the music as they did in the score.
    if (flags & ExtractionBits::kPageOneItems)
    {
        win::RECT& frame = document->firstPage.margin.rect;
        // The larger value is the lower edge, so the music never starts higher than it does in the
        // master.
        frame.top = std::max(frame.top, source->firstPage.margin.rect.top);
        LayoutCalls().RelayoutPagesFrom(document, part, &document->firstPage);
    }
    gKeepSystemPlacement = keep;
    FormatAllPages(document, part);
    // The part name and the items still over the music move it down.
    if (const int overlap = FirstPageOverlap(part))
    {
        // Lowering the top of the frame moves the music while the page items keep their places.
        // The overlap is measured after formatting, and the pages have to be laid out and
        // formatted again afterwards.
        document->firstPage.margin.rect.top += overlap;
        LayoutCalls().RelayoutPagesFrom(document, part, &document->firstPage);
        FormatAllPages(document, part);
    }
    // The page count and the page bar follow the pages the part filled.
    LayoutCalls().DeleteEmptyTrailingPages(document, part);
    Views().UpdatePageBar(part);
    MarkSystemsWithoutTimeChange(document);
    part->voiceMask = master->voiceMask;
    // The steps that built the part are not the user's edits and must not be undone one by one.
    // The part is then marked as modified because its contents are not in a file yet.
    ScoreDocument::ClearUndoHistory(document);
    SetDocumentModified(document);
    return part;
}

// Finds the staves a rectangle selects, first by the staves themselves and then by the objects
// inside it. first and last are to be used only when 1 is returned. Works only while the pointer
// tool is active.
int PartStavesInRect(ScoreView* view, const win::RECT* rect, int* first, int* last)
{
    if (!view || !rect || CurrentMainTool() != kPointerButton)
        return 0;
    // A marquee stays selected when it holds no staff, for another try.
    const bool marquee = view->focusGrip && view->focusGrip->object == &view->ownMarquee;
    // A drag without a marquee is finished before the search. A marquee is finished only after a
    // hit, further down, so a miss leaves it standing.
    if (!marquee)
        ScoreView::EndDragAndFinish(view);
    bool found = StaffFocusRangeInRect(view, rect, first, last) != 0;
    if (!found)
    {
        // A rectangle over measures selects their staves; one that ends
        // inside its first staff still names that staff.
        SelectionRange range;
        // The rectangle may have been drawn in any direction, so a copy is put in order and the
        // caller's stays unchanged.
        win::RECT r = *rect;
        NormalizeRect(&r);
        found = CollectObjectsInRect(view, &range, r.left, r.top, r.right, r.bottom) &&
                range.firstStaff >= 1;
        if (found)
        {
            *first = range.firstStaff;
            *last = std::max(range.firstStaff, range.lastStaff);
        }
    }
    if (found && marquee)
        ScoreView::EndDragAndFinish(view);
    return found ? 1 : 0;
}

// Entry point for the command: staff range, check for music, dialog, extraction. Returns the new
// view, or null when nothing is selected, the score is empty or the user cancels.
ScoreView* ExtractPart(ScoreView* view, const win::RECT* rect)
{
    if (!view || !view->document)
        return nullptr;
    int first = 0;
    int last = 0;
    if (!PartStavesInRect(view, rect, &first, &last))
    {
        char hint[256] = {};
        User().String(kSelectStavesToExtractString, hint, sizeof hint);
        User().HintBeep(hint);
        return nullptr;
    }
    // ExtractStaves makes the same test, but here it comes before the dialog, so the user is not
    // asked for a layout that cannot be used.
    if (LastUsedMeasure(view->document) < 1)
    {
        char hint[64] = {};
        User().String(kEmptyScoreString, hint, sizeof hint);
        User().HintBeep(hint);
        return nullptr;
    }
    // Any result other than 1, a dialog that fails to open included, ends the extraction before a
    // document is made.
    if (RunModalDialog(view, nullptr, IDD_EXTRACT_PART_LAYOUT, ExtractPartLayoutDlgProc) != 1)
        return nullptr;
    return ExtractStaves(view, first, last);
}
