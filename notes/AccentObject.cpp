/*
 * Turns the button or selection picked in the Notes, accents and ornaments palettes into a
 * music-font glyph, and attaches that glyph to a note as an accent. Insert, AddPaletteAccent and
 * AddPaletteOrnament look up the glyph, send line ornaments to AttachLineToChord, and pass an
 * ordinary accent to PlaceAndLink, which has PlaceAccent compute the position before linking and
 * anchoring it. Later events work on the stored anchor: Draw and MakeGrips run the automatic flip
 * first, DragGrip records whether the user chose the height, and OnChanged forgets that choice and
 * places the accent afresh. The selected palette entries are global state, read at the moment of
 * the click.
 */
#include "notes/AccentObject.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "notes/AccentPlacement.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "notes/TupletTool.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "signs/TempoMarkObject.h"
#include "text/ChordLines.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "text/TextObject.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "win/messages.h"
#include "win/window.h"

namespace
{
struct SelectionGlyph
{
    int selection;
    int glyph;
};

// Each selection and each glyph occurs once here, so a lookup in one direction can be undone by
// the other.
constexpr SelectionGlyph kAccentGlyphs[] = {
    {17, 138}, {0, 139},  {1, 140},  {2, 141},  {18, 142}, {3, 143},  {19, 144},
    {4, 145},  {20, 146}, {5, 147},  {6, 148},  {21, 149}, {7, 150},  {22, 151},
    {8, 152},  {23, 153}, {9, 154},  {24, 155}, {15, 156}, {16, 157}, {10, 163},
    {11, 164}, {12, 165}, {13, 166}, {14, 167},
};

// Searched in order: the first row of a selection wins.
constexpr SelectionGlyph kOrnamentGlyphs[] = {
    {0, 188},  {1, 189},  {2, 190},  {3, 191},  {7, 192},  {29, 193}, {30, 194},
    {31, 195}, {32, 196}, {8, 197},  {23, 198}, {24, 199}, {25, 200}, {26, 201},
    {5, 202},  {18, 203}, {19, 204}, {20, 205}, {6, 206},  {4, 207},  {21, 208},
    {11, 209}, {9, 210},  {16, 211}, {17, 212}, {13, 213}, {14, 214}, {15, 215},
    {22, 216}, {10, 248}, {27, 233}, {33, 217}, {12, 209}, {28, 233},
};

constexpr int kLineOrnamentGlyphs[] = {209, 210, 233, 248};
constexpr int kTempoGlyphA = 216;
constexpr int kTempoGlyphB = 217;
// Glyphs measured from the staff line.
constexpr int kFirstStaffLineGlyph = 163;
constexpr int kLastStaffLineGlyph = 167;

// Notes palette buttons with accent meaning, and the glyphs of two.
constexpr int kTupletsButton = 9;
constexpr int kOrnamentsButton = 11;
constexpr int kAccentsButton = 12;
constexpr int kUpBowButton = 17;
constexpr int kDownBowButton = 18;
constexpr int kFingeringButton = 19;
constexpr int kUpBowButtonGlyph = 157;
constexpr int kDownBowButtonGlyph = 156;
// Accents palette selections that clear the note's own marks.
constexpr int kStaccatoSelection = 0;
constexpr int kLegatoSelection = 1;

// The tool's arming.
constexpr int kToolFlags = 4;
constexpr char kToolLetters[] = {8, 6, 0};
constexpr int kToolStatus = 78;
constexpr win::UINT kIgnoredMessage = 8;

constexpr std::uint8_t kUndoKind = 1;
constexpr std::uint8_t kUndoFollow = 7;

// The 0 for an unlisted selection is not a glyph: NewAccent replaces it with the default glyph 38.
template <std::size_t N> int GlyphOf(const SelectionGlyph (&table)[N], int selection)
{
    for (const SelectionGlyph& row : table)
        if (row.selection == selection)
            return row.glyph;
    return 0;
}

// A miss has to be -1 here, because 0 is a real selection in both tables.
template <std::size_t N> int SelectionOf(const SelectionGlyph (&table)[N], int glyph)
{
    for (const SelectionGlyph& row : table)
        if (row.glyph == glyph)
            return row.selection;
    return -1;
}

// Rests give null as well, so callers that go through this attach marks to notes only.
TimedObject* NoteOf(ScoreObject* object)
{
    return object && object->typeId == ObjectType::Note ? static_cast<TimedObject*>(object)
                                                        : nullptr;
}

ScoreView* ViewOf(ObjectValue value)
{
    return reinterpret_cast<ScoreView*>(value);
}

// An accent that was never linked goes back to the pool.
void Discard(AccentObject* accent, ScoreView* view, ScoreDocument* document)
{
    // The memory goes back only when Detach returns 1 and the document has a pool; the caller must
    // not touch the accent afterwards.
    if (accent->Detach(view, 0) == 1 && document && document->pool)
        document->pool->Free(accent);
}

// Glyphs 216 and 217 make a fermata at the note: a tempo mark holding
// half the tempo for the shortest note there.
ScoreObject* AttachTempoMarkToNote(ScoreView* view, TimedObject* note, int glyph)
{
    return PlaceFermata(view, note, glyph);
}

// The fingering and figured bass button: a text block on the note, in the
// fingering QuickFont, typed in its dialog.
ScoreObject* AttachFingeringText(ScoreView* view, TimedObject* note)
{
    return PlaceTextBlock(view, note);
}

// Places a new accent for the voice, links it unless refused as a
// duplicate, and anchors it; the accent or null.
AccentObject* PlaceAndLink(AccentObject* accent, TimedObject* note, ScoreView* view, int voice,
                           AccentSource source)
{
    ScoreDocument* document = view->document;
    // The tick is set before the mark is linked, so the accent carries its note's time even if no
    // position can be computed.
    accent->anchor.tick = note->tick;
    win::POINT point{};
    const bool placed = PlaceAccent(view->location.system, view, view->location.staff, note,
                                    &point, accent->glyph, voice, source) != nullptr;
    // From a successful insert on, the accent belongs to the note's marks; on a refusal it is
    // still loose and must be discarded here, or its pool slot would stay taken.
    if (!InsertUniqueMark(note, document, accent))
    {
        Discard(accent, view, document);
        return nullptr;
    }
    // A failed placement does not undo the link: the accent stays on the note and its anchor keeps
    // only the tick set above.
    if (placed)
        accent->PointToAnchor(view, &point, &accent->anchor);
    return accent;
}

// Null when there is no document or the pool gives no object. Going through SetGlyph rather than
// the field keeps the staff-line flag in step with the glyph.
AccentObject* NewAccent(ScoreDocument* document, int glyph)
{
    auto* accent = document ? static_cast<AccentObject*>(document->CreateObject(ObjectType::Accent))
                            : nullptr;
    if (accent)
        accent->SetGlyph(glyph ? glyph : AccentObject::kDefaultGlyph);
    return accent;
}

// The point the accent's anchor stands for, then the automatic flip.
void FlipIfAsked(AccentObject* accent, ScoreView* view)
{
    win::POINT point{};
    // Force is 0, so the flip happens only if the document option asks for it. When the anchor
    // cannot be turned into a point there is nothing to compare with, and the accent is left
    // alone.
    if (view && accent->AnchorToPoint(view, &point, &accent->anchor))
        AutoFlipAccent(view, accent, &point, 0);
}
} // namespace

int AccentPaletteGlyph(int selection)
{
    return GlyphOf(kAccentGlyphs, selection);
}

int OrnamentPaletteGlyph(int selection)
{
    return GlyphOf(kOrnamentGlyphs, selection);
}

int AccentSelectionOfGlyph(int glyph)
{
    return SelectionOf(kAccentGlyphs, glyph);
}

// Two glyphs have two rows each, so the way back is not exact: 209 gives selection 11 although 12
// also draws it, and 233 gives 27 although 28 does too.
int OrnamentSelectionOfGlyph(int glyph)
{
    return SelectionOf(kOrnamentGlyphs, glyph);
}

// These glyphs must be tested before an accent is created, since AttachLineToChord takes them over
// and no AccentObject is made.
bool IsLineOrnamentGlyph(int glyph)
{
    for (int g : kLineOrnamentGlyphs)
        if (g == glyph)
            return true;
    return false;
}

AccentObject::AccentObject(ScoreDocument*) : MidiSymbolObject(ObjectType::Accent)
{
    // The message bit is added to what the base class set, while the flags below are overwritten
    // as a whole.
    message.flags |= MidiMessage::kEnabled;
    flags = kMusicFontSubstitution;
    glyph = kDefaultGlyph;
}

AccentObject* AccentObject::ConstructFromPalette(ScoreDocument* document)
{
    // Any button without a case below keeps this default, so an accent is still made.
    int value = kDefaultGlyph;
    switch (gNTool.selected)
    {
    case kOrnamentsButton:
        value = OrnamentPaletteGlyph(gETool.selected);
        break;
    case kAccentsButton:
        value = AccentPaletteGlyph(gATool.selected);
        break;
    case kUpBowButton:
        value = kUpBowButtonGlyph;
        break;
    case kDownBowButton:
        value = kDownBowButtonGlyph;
        break;
    default:
        break;
    }
    return NewAccent(document, value);
}

// Both flags are cleared first so that nothing of the previous glyph remains: going from 165 to
// 140 drops kFromStaffLine, and going back sets it again.
void AccentObject::SetGlyph(int value)
{
    glyph = static_cast<std::uint16_t>(value);
    flags = static_cast<std::uint16_t>(flags & ~(kOwnsText | kFromStaffLine));
    if (value >= kFirstStaffLineGlyph && value <= kLastStaffLineGlyph)
        flags |= kFromStaffLine;
}

ScoreObject* AccentObject::Insert(ScoreView* view, ObjectValue noteValue, ObjectValue, ObjectValue)
{
    TimedObject* note = NoteOf(reinterpret_cast<ScoreObject*>(noteValue));
    if (!view || !view->document || !note)
        return nullptr;
    const int voice = note->Voice(view);
    // Set before the branches below, so that the note's voice is the view's current one whichever
    // kind of mark is attached.
    view->location.currentVoice = static_cast<std::uint8_t>(voice);
    if (gNTool.selected == kOrnamentsButton)
    {
        const int ornament = OrnamentPaletteGlyph(gETool.selected);
        if (IsLineOrnamentGlyph(ornament))
            return AttachLineToChord(view, note, ornament, gETool.selected);
        if (ornament == kTempoGlyphA || ornament == kTempoGlyphB)
            return AttachTempoMarkToNote(view, note, ornament);
    }
    if (gNTool.selected == kFingeringButton)
        return AttachFingeringText(view, note);
    AccentObject* accent = ConstructFromPalette(view->document);
    if (!accent)
        return nullptr;
    // A glyph that may not repeat is refused if the chord already has it. This runs before
    // placement, so a refused accent has never been linked and can simply be discarded.
    if (!IsRepeatableAccent(accent->glyph) && FindChordAttachmentByGlyph(note, accent->glyph))
    {
        Discard(accent, view, view->document);
        return nullptr;
    }
    return PlaceAndLink(accent, note, view, voice, AccentSource::NotesPalette);
}

void AccentObject::Draw(ScoreView* view, int mode)
{
    // The flip can change both glyph and anchor, so it has to come before the base class draws
    // from them.
    FlipIfAsked(this, view);
    MidiSymbolObject::Draw(view, mode);
}

SelectionGrip* AccentObject::MakeGrips(ScoreView* view)
{
    // Same order as in Draw, so that the grips sit where the accent is drawn.
    FlipIfAsked(this, view);
    return MidiSymbolObject::MakeGrips(view);
}

void AccentObject::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    // The base class may change this bit during the drag, so its earlier state is saved and put
    // back below. A sideways offset such as {12, 0} then leaves the bit as it was, while {0, -5}
    // sets it and stops later automatic flips.
    const std::uint16_t byHand = flags & kPlacedByHand;
    MidiSymbolObject::DragGrip(focus, active, offset);
    if (glyph >= kFirstFixedGlyph)
        return;
    // Only a vertical move overrides the automatic side.
    flags = static_cast<std::uint16_t>((flags & ~kPlacedByHand) | byHand);
    if (offset && offset->y != 0)
        flags |= kPlacedByHand;
}

int AccentObject::FollowOwner(ObjectValue gripValue, ObjectValue second, ObjectValue deltaOut,
                              ObjectValue reset)
{
    // Glyphs from 216 on are never placed again by the chord rules, so the base class moves them
    // along.
    if (glyph >= kFirstFixedGlyph)
        return MidiSymbolObject::FollowOwner(gripValue, second, deltaOut, reset);
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    // The undo step must open before the grips shift and close on the same kind, type and action.
    // It is closed, and the document marked as modified, even when nothing moved.
    ScoreDocument::BeginUndoStep(document, view, kUndoKind, ObjectType::Accent, kUndoFollow);
    const bool moved = ReplaceAndShiftGrips(grip, view, deltaOut);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kUndoKind, ObjectType::Accent, kUndoFollow);
    return moved ? 1 : 0;
}

ScoreObject* AccentObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    // The copy is created by the target document, so it comes from the target's pool even when the
    // source is another document.
    auto* copy = target ? static_cast<AccentObject*>(target->CreateObject(ObjectType::Accent))
                        : nullptr;
    if (copy)
        copy->CopyFrom(target, source, this);
    return copy;
}

void AccentObject::OnChanged(ObjectValue value)
{
    if (glyph >= kFirstFixedGlyph)
        return;
    // kPlacedByHand has to go before AutoFlipAccent is called below, because that function leaves
    // a hand-placed accent alone even when forced.
    flags = static_cast<std::uint16_t>(flags & ~(kPlacedByHand | kFromStaffLine));
    message.flags |= MidiMessage::kEnabled;
    ScoreView* view = ViewOf(value);
    TimedObject* note = NoteOf(OwningNoteOrRest(this));
    if (!view || !note)
        return;
    MusicFontState saved{};
    // Placement measures with the note's music font. If this call switched fonts, the saved state
    // must be restored at the end, so no return may be added in between.
    const int switched = SelectNoteMusicFont(view, note, &saved);
    win::POINT point{};
    // OwnGlyph makes the side follow from this accent's glyph; whatever is selected in the
    // palettes now has no influence.
    if (PlaceAccent(view->location.system, view, view->location.staff, note, &point, glyph,
                    note->Voice(view), AccentSource::OwnGlyph))
    {
        // Forced, so it works with the option off. It stores the anchor only when the point moved,
        // hence the PointToAnchor call that follows in either case.
        AutoFlipAccent(view, this, &point, 1);
        PointToAnchor(view, &point, &anchor);
    }
    if (switched)
        RestoreMusicFont(view, &saved);
}

AccentObject* AddPaletteAccent(TimedObject* note, ScoreView* view)
{
    if (!note || !view || !view->document)
        return nullptr;
    // The note's staccato or legato field is cleared for selections 0 and 1 because the accent
    // made below, glyph 139 or 140, now shows that mark.
    const int selection = gATool.selected;
    if (selection == kStaccatoSelection)
        note->staccato = 0;
    else if (selection == kLegatoSelection)
        note->legato = 0;
    AccentObject* accent = NewAccent(view->document, AccentPaletteGlyph(selection));
    if (!accent)
        return nullptr;
    return PlaceAndLink(accent, note, view, note->Voice(view), AccentSource::Accents);
}

ScoreObject* AddPaletteOrnament(TimedObject* note, ScoreView* view)
{
    if (!note || !view || !view->document)
        return nullptr;
    const int ornament = OrnamentPaletteGlyph(gETool.selected);
    // Decided before NewAccent, so that no pool object is taken for a line ornament.
    if (IsLineOrnamentGlyph(ornament))
        return AttachLineToChord(view, note, ornament, gETool.selected);
    AccentObject* accent = NewAccent(view->document, ornament);
    if (!accent)
        return nullptr;
    return PlaceAndLink(accent, note, view, note->Voice(view), AccentSource::Ornaments);
}

int AccentToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                      win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    // Tested ahead of the ignored message, so the tuplet handler receives every message while its
    // button is selected.
    if (gNTool.selected == kTupletsButton)
        return TupletToolHandler(view, phase, tool, window, message, wParam, lParam);
    if (message == kIgnoredMessage)
        return 0;
    // An event that arrives while the tool is not armed is treated as a rearm: the tool is
    // activated first and the same event is then passed on, so the click is not lost.
    if (phase == kToolEvent && !view->toolArmed)
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        if (tool && tool->subPalette)
        {
            tool->ShowSubPalette();
            tool->subPalette->popUp = 0;
        }
        ActivateTool(static_cast<std::uint8_t>(ObjectType::Accent),
                     win::LoadCursor(nullptr, win::IDC_ARROW), kToolFlags, kToolLetters,
                     tool ? static_cast<int>(tool->stringId) : kToolStatus);
        // A pick only arms the tool and carries no event for the view; a rearm goes on to the
        // mouse handler.
        if (phase == kToolPicked)
            return 1;
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolEvent:
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 1;
    default:
        return 0;
    }
}
