/*
 * Creates, edits, steps and copies the dynamic signs of a score, and finds the one that sets a
 * note's level. A sign is held as a glyph plus a MIDI message: the tables here turn a palette
 * button into a glyph and a glyph into one of ten steps, whose level the document turns into a
 * value. The value rules rewrite a message in place, so the search applies them to a copy, while
 * OnChanged applies them to the mark itself. The search walks back measure by measure and takes
 * the latest mark whose voice and destination fit.
 */
#include "signs/DynamicMarkingObject.h"

#include "midi/PlaySettings.h"
#include "model/ObjectChains.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/MeasureColumn.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteServices.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "shell/Options.h"
#include "model/UserServices.h"
#include "signs/PerformanceMarkDialogs.h"
#include "signs/PerformanceMarkServices.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>

namespace
{
// The Dynamics palette's buttons 0-14.
constexpr int kPaletteGlyphs[] = {158, 159, 160, 161, 162, 172, 171, 170,
                                  169, 168, 163, 164, 165, 166, 167};
// The ten levels, softest first: the step commands' order.
constexpr int kLevelGlyphs[] = {158, 159, 160, 161, 162, 172, 171, 170, 169, 168};
// Runs parallel to kLevelGlyphs: the same index must give the glyph and its level, or stepping
// would show one sign and play another.
constexpr int kLevelOfStep[] = {kLevelPPPP, kLevelPPP, kLevelPP, kLevelP,   kLevelMP,
                                kLevelMF,   kLevelF,   kLevelFF, kLevelFFF, kLevelFFFF};
// The length of both step tables; StepOfGlyph and the wrap in StepLevel rely on it.
constexpr int kLevels = 10;
// Signs that take the level p, and those without a velocity.
constexpr int kForteAttack = 163;
constexpr int kFortissimoAttack = 164;
constexpr int kFirstSilentSign = 165;
constexpr int kLastSilentSign = 167;

// Performance palette buttons that SetSign turns into a gradual change; with other buttons the
// Dynamics palette decides.
constexpr int kCrescButton = 1;
constexpr int kDimButton = 2;

// Above and below the staff, from its reference line.
constexpr int kDynamicMarkingObjectAboveFar = -768;
constexpr int kDynamicMarkingObjectAboveNear = -256;
// Insert also uses this as the lower edge of the zone that snaps below the staff.
constexpr int kDynamicMarkingObjectBelow = 256;

constexpr std::uint8_t kUndoKind = 1;
constexpr std::uint8_t kUndoEdit = 6;
constexpr int kStatusPart = 1;

// The index shared by the two step tables, or -1 for a glyph that is no level, such as the
// attacks, the silent signs, "Cresc." and "Dim.". Callers use the -1 to refuse a step.
int StepOfGlyph(int glyph)
{
    for (int i = 0; i < kLevels; ++i)
        if (kLevelGlyphs[i] == glyph)
            return i;
    return -1;
}

// The reach of a chord's head from the chord's x: a mark placed between
// these bounds stands under (or over) that chord.
constexpr int kHeadReachLeft = 64;
// The right bound is exclusive and the left inclusive, so a mark from 64 units before the chord's
// x up to 191 after it counts as under the head.
constexpr int kHeadReachRight = 192;

// A mark placed in a staff measure under a chord's head starts at that
// chord, where it is drawn: its tick becomes the chord's (the nearest tick
// on the grid may lie just past it), its dx keeps its x.
void StartAtChordUnder(StaffMeasure* cell, TextBearingObject* mark)
{
    // Ticks can be turned into x only through the column, so without one the mark stays where it
    // is.
    const MeasureColumn* column = cell ? cell->column : nullptr;
    if (!column || !mark)
        return;
    // The mark's x is taken before the anchor changes; both the search and the new dx are measured
    // from it.
    const int x = column->TickToX(mark->anchor.tick) + mark->anchor.dx;
    int best = -1;
    int bestDistance = 0;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        for (ScoreObject* chord = cell->FirstInVoice(voice); chord; chord = NextAfterChord(chord))
        {
            const int t = chord->Tick();
            // A chord whose tick lies outside the column can't serve as an anchor.
            if (t < 0 || t >= column->length)
                continue;
            const int past = x - column->TickToX(t);
            if (past < -kHeadReachLeft || past >= kHeadReachRight)
                continue;
            // Strictly nearer wins, so on equal distances the chord found first stays, lower
            // voices being searched first.
            if (best < 0 || std::abs(past) < bestDistance)
            {
                best = t;
                bestDistance = std::abs(past);
            }
        }
    if (best < 0 || best == mark->anchor.tick)
        return;
    // The new dx makes up for the move to the chord's tick. For example, a mark at x 1020 whose
    // nearest chord stands at x 980 gets dx 40, and 980 + 40 is again 1020. The clamp keeps the
    // result within the 16-bit field.
    mark->anchor.dx =
        static_cast<std::int16_t>(std::clamp(x - column->TickToX(best), -32768, 32767));
    mark->anchor.tick = static_cast<std::uint16_t>(best);
}

// Puts a message into the state shared by the constructor, the factory and Clone. Construct comes
// first, since the flag, kind and number are set on top of what it leaves.
void PrototypeMessage(MidiMessage& m)
{
    m.Construct();
    m.flags |= MidiMessage::kEnabled;
    m.SetKind(MidiMessage::kKindController);
    m.number = DynamicMarkingObject::kControllerVolume;
}
} // namespace

// Goes through the step index, so it can't disagree with the order used by StepLevel.
int DynamicGlyphLevel(int glyph)
{
    const int step = StepOfGlyph(glyph);
    return step < 0 ? -1 : kLevelOfStep[step];
}

int DynamicPaletteGlyph(int button)
{
    constexpr int count = static_cast<int>(sizeof kPaletteGlyphs / sizeof kPaletteGlyphs[0]);
    return button >= 0 && button < count ? kPaletteGlyphs[button] : 0;
}

// Changes the message according to its transition kind; the glyph matters only for single and
// gradual ones. A single message with a glyph that is neither a level, an attack nor a silent sign
// keeps its value.
void ApplyDynamicValueRules(MidiMessage& m, int glyph, const ScoreDocument* document)
{
    using namespace MarkMessage;
    switch (m.TransitionKind())
    {
    case kSingle:
        if (glyph == kForteAttack || glyph == kFortissimoAttack)
            m.value = static_cast<std::int16_t>(DynamicLevelValue(document, kLevelP));
        else if (glyph >= kFirstSilentSign && glyph <= kLastSilentSign)
            m.value = 0;
        else if (const int level = DynamicGlyphLevel(glyph); level >= 0)
            m.value = static_cast<std::int16_t>(DynamicLevelValue(document, level));
        break;
    case kGradual:
    {
        // A gradual message on any other sign keeps both of its values.
        if (glyph != DynamicMarkingObject::kCrescGlyph && glyph != DynamicMarkingObject::kDimGlyph)
            break;
        const bool cresc = glyph == DynamicMarkingObject::kCrescGlyph;
        int start = m.value;
        int end = SecondValue(m);
        // Puts the two values in the direction of the sign, so a "Cresc." entered as 70 and 40 is
        // read as 40 to 70, and a "Dim." the other way round.
        if (cresc ? start > end : start < end)
            std::swap(start, end);
        int change = 0;
        // Tested after the swap: a start of 0 takes the fixed change of 16, up or down, whatever
        // the end value is.
        if (start == 0)
            change = cresc ? DynamicMarkingObject::kGradualChange
                           : -DynamicMarkingObject::kGradualChange;
        else
            change = end - start;
        // From here the message holds a relative change: the first value is 0 and the second the
        // difference, at most 63 either way. Values 40 and 70 on a "Cresc." become 0 and 30; 10
        // and 110 become 0 and 63.
        m.value = 0;
        SetSecondValue(m, std::clamp(change, -DynamicMarkingObject::kMostChange,
                                     DynamicMarkingObject::kMostChange));
        break;
    }
    case kEnvelope:
        m.value = 0;
        break;
    default:
        break;
    }
}

MidiMessage PlayedDynamicMessage(const MidiSymbolObject& mark, const ScoreDocument* document)
{
    // The rules write into the message they get, so they must work on this copy for the mark to
    // stay as it is.
    MidiMessage copy = mark.message;
    if (document && (document->settings.playbackFlags & PlayFlag::kZuviZura))
        ApplyDynamicValueRules(copy, mark.glyph, document);
    return copy;
}

DynamicMarkingObject::DynamicMarkingObject(ScoreDocument*)
    : MidiSymbolObject(ObjectType::DynamicMarking)
{
    PrototypeMessage(message);
    message.flags |= MarkMessage::kKeyVelocity;
    flags = kFromStaffLine | kMusicFontSubstitution;
}

// Builds the mark in memory the caller supplies. Calling PrototypeMessage again after the
// constructor is what leaves key velocity off, and assigning the flags replaces whatever the
// constructor set.
DynamicMarkingObject* DynamicMarkingObject::ConstructForFactory(void* memory,
                                                                ScoreDocument* document)
{
    if (!memory)
        return nullptr;
    auto* mark = new (memory) DynamicMarkingObject(document);
    PrototypeMessage(mark->message);
    // The font comes with the record read next (or the copied object): no
    // WinFont slot is taken here.
    mark->flags = kFromStaffLine | kMusicFontSubstitution;
    return mark;
}

DynamicMarkingObject* DynamicMarkingObject::ConstructFromPalette(ScoreDocument* document)
{
    auto* mark = document ? document->NewObject<DynamicMarkingObject>(document) : nullptr;
    if (mark)
        mark->SetSign(document, gSYTool.selected, gDYTool.selected);
    return mark;
}

// Sets glyph, font slot and message together so that the sign drawn and the value played agree.
// For "Cresc." and "Dim." it returns early and the Dynamics button is ignored.
void DynamicMarkingObject::SetSign(ScoreDocument* document, int performanceButton,
                                   int dynamicsButton)
{
    // The flag and the slot belong together: this is a newly made mark, with no record to bring
    // its font.
    flags |= kWinFont;
    fontSlot = MusicFontSlotOf(document);
    if (performanceButton == kCrescButton || performanceButton == kDimButton)
    {
        const bool cresc = performanceButton == kCrescButton;
        glyph = static_cast<std::uint16_t>(cresc ? kCrescGlyph : kDimGlyph);
        message.value = 0;
        MarkMessage::SetSecondValue(message, cresc ? kGradualChange : -kGradualChange);
        MarkMessage::SetTransition(message, MarkMessage::kGradual);
        return;
    }
    const int sign = DynamicPaletteGlyph(dynamicsButton);
    // A button outside the palette falls back to entry 3, glyph 161, which is the level p.
    glyph = static_cast<std::uint16_t>(sign ? sign : kPaletteGlyphs[3]);
    const int level = DynamicGlyphLevel(glyph);
    // The five signs without a level start at 0; the attacks among them get the value of p only
    // through ApplyDynamicValueRules.
    message.value = static_cast<std::int16_t>(level >= 0 ? DynamicLevelValue(document, level) : 0);
}

int DynamicMarkingObject::Read(ScoreView* view, ScoreStream* in)
{
    if (!MidiSymbolObject::Read(view, in))
        return 0;
    // Older records are converted right after reading, so the rest of the code meets one meaning
    // of modes 0 and 1. 1 - mode swaps the two; other modes are left alone.
    if (gReadingFileVersion < kDestinationSwapVersion)
    {
        const int mode = message.destination & MarkMessage::kDestinationMask;
        if (mode == 0 || mode == 1)
            MarkMessage::SetDestination(message, 1 - mode);
    }
    return 1;
}

// Refuses before anything is built if the chord already carries a dynamic. Otherwise it makes the
// mark from the palettes, snaps its height, sets destination and voices, and then attaches it to
// the chord or the staff measure.
ScoreObject* DynamicMarkingObject::Insert(ScoreView* view, ObjectValue value, ObjectValue,
                                          ObjectValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    ScoreObject* note = ChordOwnerOf(reinterpret_cast<ScoreObject*>(value));
    if (note && FindAttachedObject(note, ObjectType::DynamicMarking, 1))
        return nullptr;
    DynamicMarkingObject* mark = ConstructFromPalette(document);
    if (!mark)
        return nullptr;
    gCurrentPerformanceMark = mark;
    win::POINT at = InsertionPointInMeasure(view);
    // Snaps the height to one of two rows: y from -768 up to but not including -256 goes to -768,
    // and y from -256 to 256 goes to 256. So -300 lands above and -200 below, while a click
    // further out keeps its own y.
    if (at.y >= kDynamicMarkingObjectAboveFar && at.y < kDynamicMarkingObjectAboveNear)
        at.y = kDynamicMarkingObjectAboveFar;
    else if (at.y >= kDynamicMarkingObjectAboveNear && at.y <= kDynamicMarkingObjectBelow)
        at.y = kDynamicMarkingObjectBelow;
    const win::POINT page = MeasurePointOnPage(view, at);
    MarkMessage::SetDestination(mark->message, gDefaultMidiDestination);
    MarkMessage::SetVoices(mark->message, view->voiceMask);
    // The global pointer was set to the new mark above, so a failed attachment has to clear it
    // again.
    if (!AttachNewMark(view, mark, note, page, OwnerKindOf::StaffMeasure))
    {
        gCurrentPerformanceMark = nullptr;
        return nullptr;
    }
    // A mark owned by a chord has its place from that chord; only one in the staff measure needs a
    // chord looked up.
    if (!note)
        StartAtChordUnder(view->location.staffMeasure, mark);
    win::SIZE size{};
    mark->Extent(&size, view);
    return mark;
}

int DynamicMarkingObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    // Kept to tell a real move from a drop in the same place, which must not shift the mark's tick
    // to a chord.
    const AnchoredPosition before = anchor;
    const int changed = MidiSymbolObject::DropAt(grip, second);
    // Dropped in a staff measure under a chord's head, it starts there too.
    if (changed && grip && OwnerKind() == OwnerKindOf::StaffMeasure &&
        std::memcmp(&before, &anchor, sizeof anchor) != 0)
        StartAtChordUnder(grip->locator.staffMeasure, this);
    return changed;
}

int DynamicMarkingObject::EditProperties(ObjectValue value, ObjectValue)
{
    return RunDynamicMarkingDialog(reinterpret_cast<ScoreView*>(value), this, false) == 1 ? 1 : 0;
}

int DynamicMarkingObject::FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue)
{
    return ResetMidiMark(this, grip, static_cast<std::uint8_t>(kTypeId));
}

bool DynamicMarkingObject::StepLevel(ScoreDocument* document, int direction)
{
    const int step = StepOfGlyph(glyph);
    if (step < 0)
        return false;
    // Adding 9 modulo 10 steps down without a negative remainder: from step 0 it gives 9, so pppp
    // wraps to ffff. A direction of 0 counts as down.
    const int next = (step + (direction > 0 ? 1 : kLevels - 1)) % kLevels;
    glyph = static_cast<std::uint16_t>(kLevelGlyphs[next]);
    // The value follows the new sign, so one set by hand or by StepValue is replaced.
    message.value = static_cast<std::int16_t>(DynamicLevelValue(document, kLevelOfStep[next]));
    return true;
}

bool DynamicMarkingObject::StepValue(int direction)
{
    if (StepOfGlyph(glyph) < 0)
        return false;
    message.value = static_cast<std::int16_t>(message.value + (direction > 0 ? 1 : -1));
    return true;
}

int DynamicMarkingObject::OnCommand(SelectionGrip* grip, SelectionGrip* second,
                                    std::uint32_t command, ObjectValue parameter)
{
    // The four commands have consecutive ids, so one range test covers them; others, kCommandReset
    // among them, go to the base class.
    if (command < kCommandLevelUp || command > kCommandValueDown)
        return MidiSymbolObject::OnCommand(grip, second, command, parameter);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    // Reports the command as handled though nothing changes, and returns before an undo step is
    // opened.
    if (!document || StepOfGlyph(glyph) < 0)
        return 1;
    // Must come before the change and be closed with the same kind, type and edit code below.
    ScoreDocument::BeginUndoStep(document, view, kUndoKind, kTypeId, kUndoEdit);
    if (command == kCommandLevelUp || command == kCommandLevelDown)
        StepLevel(document, command == kCommandLevelUp ? 1 : -1);
    else
        StepValue(command == kCommandValueUp ? 1 : -1);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kUndoKind, kTypeId, kUndoEdit);
    InvalidateArea(view, &grip->anchorRect);
    char text[64] = {};
    if (User().String(kVolumeString, text, sizeof text) <= 0)
        std::snprintf(text, sizeof text, " MIDI volume = ");
    User().StatusNumber(kStatusPart, text, message.value);
    return 1;
}

ScoreObject* DynamicMarkingObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<DynamicMarkingObject>(target) : nullptr;
    if (!copy)
        return nullptr;
    // The prototype state is laid down first and CopyFrom then fills in the source's data. A copy
    // that fails is deleted from the target, so callers get a whole mark or null.
    PrototypeMessage(copy->message);
    copy->flags = kFromStaffLine | kMusicFontSubstitution;
    if (!copy->CopyFrom(target, source, this))
    {
        copy->Delete(target->mainView, nullptr, 0);
        return nullptr;
    }
    return copy;
}

void DynamicMarkingObject::OnChanged(ObjectValue value)
{
    flags |= kFromStaffLine;
    message.flags |= MidiMessage::kEnabled;
    auto* view = reinterpret_cast<ScoreView*>(value);
    ScoreDocument* document = view ? view->document : nullptr;
    if (document && (document->settings.playbackFlags & PlayFlag::kZuviZura))
        ApplyDynamicValueRules(message, glyph, document);
}

namespace
{
// Both ends are inclusive staff numbers; a staff on its own has first equal to last.
struct StaffGroup
{
    int first;
    int last;
};

// The brace or bracket group of a staff, whichever spans fewer staves (the
// brace on equal spans when it starts at or above the bracket); the staff
// alone when in neither.
StaffGroup GroupOf(ScoreDocument* document, int staff)
{
    // Groups are read from the first system of the document, whichever measure the mark stands in.
    ScoreSystem* system = document->firstPage.firstSystem;
    StaffGroup own{staff, staff};
    if (!system)
        return own;
    const int braceTop = TopStaffOfBrace(system, document, staff);
    const int braceBottom = BottomStaffOfBrace(system, document, staff);
    const int bracketTop = TopStaffOfBracket(system, document, staff);
    const int bracketBottom = BottomStaffOfBracket(system, document, staff);
    // A staff joined to no other is in no group of that kind.
    const bool brace = braceTop >= 1 && braceBottom > braceTop;
    const bool bracket = bracketTop >= 1 && bracketBottom > bracketTop;
    if (brace && bracket)
    {
        const int braceSpan = braceBottom - braceTop;
        const int bracketSpan = bracketBottom - bracketTop;
        // With a brace over staves 1-2 and a bracket over 1-4 the spans are 1 and 3, so the brace
        // wins. With a brace over 2-3 and a bracket over 1-2 the spans are equal and the bracket
        // wins, as it starts higher.
        if (braceSpan < bracketSpan || (braceSpan == bracketSpan && braceTop <= bracketTop))
            return {braceTop, braceBottom};
        return {bracketTop, bracketBottom};
    }
    if (brace)
        return {braceTop, braceBottom};
    if (bracket)
        return {bracketTop, bracketBottom};
    return own;
}

bool InGroup(ScoreDocument* document, int of, int staff)
{
    const StaffGroup g = GroupOf(document, of);
    return staff >= g.first && staff <= g.last;
}

// Tells whether a mark on markStaff acts on staff. The destination packs a mode in its low bits
// and a named staff above bit 7: 0x0303 is mode 3 with staff 3, reaching the mark's own staff and
// staff 3. A mode without a case reaches no staff.
bool Reaches(ScoreDocument* document, const MidiMessage& m, int markStaff, int staff)
{
    const int named = m.destination >> 8;
    switch (m.destination & MarkMessage::kDestinationMask)
    {
    case 0:
        return staff == markStaff;
    case 1:
        return true;
    case 2:
        return InGroup(document, markStaff, staff);
    case 3:
        return staff == markStaff || staff == named;
    case 4:
        return InGroup(document, markStaff, staff) || staff == named;
    case 6:
        // A named staff of 0 means none, so no group is looked up for it.
        return staff == markStaff || (named >= 1 && InGroup(document, named, staff));
    case 7:
        return InGroup(document, markStaff, staff) ||
               (named >= 1 && InGroup(document, named, staff));
    default:
        return false;
    }
}

// The voice field counts voices as shown (1, 3, 2, 4 for the internal 0-3).
bool HasVoice(const MidiMessage& m, int voice)
{
    // A field of 0 stands for every voice, not for none.
    const int field = (m.flags >> MarkMessage::kVoiceShift) & 0xF;
    if (field == 0)
        return true;
    // Swaps the two middle bits to go from shown to internal order. Field 2, the second voice as
    // shown, becomes 4, which is internal voice 2.
    const int internal = (field & 9) | ((field & 2) << 1) | ((field & 4) >> 1);
    return (internal >> (voice & 3)) & 1;
}

// The best mark so far in one measure; starting at tick -1 lets a mark at tick 0 win.
struct Candidate
{
    const DynamicMarkingObject* mark = nullptr;
    int tick = -1;
};

// Runs through one list and replaces best when a later fitting mark turns up. A tickOf of 0 or
// more is the owning note's tick and stands for all marks in the list; -1 means each mark has its
// own.
void Consider(ScoreDocument* document, ScoreObject* list, int tickOf, bool limit, int tick,
              int markStaff, int staff, int voice, Candidate* best)
{
    for (ScoreObject* o = list; o; o = o->next)
    {
        if (o->typeId != ObjectType::DynamicMarking)
            continue;
        const auto* mark = static_cast<const DynamicMarkingObject*>(o);
        const int at = tickOf >= 0 ? tickOf : o->Tick();
        // The <= keeps the first mark found on equal ticks, so the order in which the caller
        // passes the lists matters. The limit applies only in the note's own measure.
        if ((limit && at > tick) || at <= best->tick)
            continue;
        const MidiMessage& m = mark->message;
        if (!(m.flags & MidiMessage::kEnabled) || !HasVoice(m, voice) ||
            !Reaches(document, m, markStaff, staff))
            continue;
        best->mark = mark;
        best->tick = at;
    }
}
} // namespace

GoverningDynamic FindGoverningDynamic(ScoreDocument* document, int measure, int tick, int staff,
                                      int voice)
{
    GoverningDynamic result;
    if (!document)
        return result;
    // A measure beyond the end of the document starts at the last one, where no tick limit applies
    // because m then differs from measure. A measure below 1 finds nothing.
    for (int m = std::min(measure, static_cast<int>(document->measureCount)); m >= 1; --m)
    {
        const bool limit = m == measure;
        // Fresh for each measure, since ticks compare only within one.
        Candidate best;
        for (int s = 1; s <= document->staffCount; ++s)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            // The staff measure's own marks come before those on its notes, and so win on equal
            // ticks.
            Consider(document, cell->FirstAttached(), -1, limit, tick, s, staff, voice, &best);
            for (int v = 0; v < 4; ++v)
                for (ScoreObject* n = cell->FirstInVoice(v); n; n = n->next)
                    if (IsNoteOrRest(n))
                        Consider(document, FirstAttachedObject(n), n->Tick(), limit, tick, s, staff,
                                 voice, &best);
        }
        if (best.mark)
        {
            // The level is taken after the value rules, so it matches what playback reads.
            const MidiMessage played = PlayedDynamicMessage(*best.mark, document);
            result.found = true;
            result.absolute = !(played.flags & MarkMessage::kKeyVelocity);
            result.level = played.value;
            return result;
        }
    }
    return result;
}
