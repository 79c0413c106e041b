/*
 * Places, drags, repaints and edits a syllable that hangs on a note or rest and stands on one of
 * the document's lyric lines. Its height is the line's offset plus its own anchor, both kept
 * unscaled; AnchorToPoint scales them to the staff size and PointToAnchor goes the other way. A
 * drag moves the syllable or, with Ctrl, the whole line through the document's settings, and a
 * global flag tells DropAt which it was. The functions at the end find syllables and the note a
 * new one can go on. Much of this relies on the view's location being set beforehand.
 */
#include "notes/LyricObject.h"

#include "model/Bounds.h"
#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/LyricEntry.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/GlyphMetrics.h"
#include "render/PageGeometry.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "render/TextDrawingOperations.h"
#include "shell/CharacterSets.h"
#include "text/FontDialogs.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/window.h"

#include <cstring>

// Set by DragGrip when a whole line moves, read and cleared by DropAt. Being global, it serves one
// drag at a time.
std::uint8_t gLyricLineDragged = 0;

namespace
{
constexpr std::uint8_t kLyricObjectUndoEdit = 1;
constexpr std::uint8_t kUndoReset = 7;
constexpr std::uint16_t kLyricGripFlags = 0x0800 | 0x4000;
constexpr int kSwitchLeftMargin = 128;
constexpr int kBandMargin = 1;

bool LyricObjectKeyDown(int key)
{
    // The high bit of the key state means the key is down; the low bit is the toggle state and is
    // ignored.
    return (win::GetKeyState(key) & 0x8000) != 0;
}

// The staff a note is drawn on and the y of that staff's bottom line in
// the view's current system.
struct LyricStaff
{
    int lineY = 0;
    // Stays 0 when no staff is found, which ScaleToStaffSize takes as unscaled.
    int sizePercent = 0;
    // The other fields count only when this is set.
    bool found = false;
};

// The view must stand in the note's system, since the y is taken from there. A cross-staff note
// answers with the staff it is drawn on, so its syllable follows it to that staff.
LyricStaff StaffOfNote(ScoreObject* note, ScoreView* view)
{
    LyricStaff place;
    ScoreObject* owner = OwnerOf(note);
    if (!view || !IsNoteOrRest(note) || !owner || owner->typeId != ObjectType::StaffMeasure)
        return place;
    const Staff* own = static_cast<StaffMeasure*>(owner)->staff;
    const auto* timed = static_cast<TimedObject*>(note);
    // A cell without a staff of its own falls back on the staff the view stands on.
    const int index = own ? own->staffNumber : view->location.staffIndex;
    if (const Staff* staff =
            StaffForCrossStaff(view->document, timed->crossStaff, timed->crossToAbove, index))
        place.sizePercent = staff->sizePercent;
    place.lineY = StaffLineY(view->location.system, timed->crossStaff, timed->crossToAbove, index);
    place.found = true;
    return place;
}

int CurrentStaffPercent(ScoreView* view)
{
    return view && view->location.staff ? view->location.staff->sizePercent : 0;
}

// The inverse of ScaleToStaffSize that gives back the same scaled value:
// the smallest magnitude that scales to it.
int UnscaleFromStaffSize(int value, int sizePercent)
{
    if (!sizePercent || sizePercent == 100)
        return value;
    // The magnitude is rounded rather than the signed value, because the scaling truncates toward
    // zero on both sides of it.
    const int magnitude = value < 0 ? -value : value;
    // At 75 percent a value of 100 gives 134, which scales back to 100; 133 would scale to 99 and
    // shift the syllable by a unit.
    const int unscaled = (magnitude * 100 + sizePercent - 1) / sizePercent;
    return value < 0 ? -unscaled : unscaled;
}

// The staff y of the view's focus location: its system (the view's when
// it has none) and that system's offset for its staff.
int FocusStaffY(ScoreView* view)
{
    const ObjectLocator* at = view->focusGrip ? &view->focusGrip->locator : nullptr;
    ScoreSystem* system = at && at->system ? at->system : view->location.system;
    const int staff = at ? at->staffIndex : view->location.staffIndex;
    if (!system)
        return 0;
    // Without staff offsets or a valid staff index, the system's own y is the answer.
    const int offset = system->staffOffsets && staff >= 0 ? system->staffOffsets[staff] : 0;
    return system->y + offset;
}

ScoreDocument* DocumentOfGrip(SelectionGrip* grip)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    return view ? view->document : nullptr;
}
} // namespace

// Collapses a trailing run of hyphens or underscores, with the blanks among them, into one mark:
// "la - - -" becomes "la-". The text is changed in place and never grows; one made up of marks
// alone keeps a single mark.
void FormatLyricExtension(char* text)
{
    if (!text)
        return;
    TrimRight(text);
    std::size_t n = std::strlen(text);
    if (n == 0)
        return;
    const char mark = text[n - 1];
    if (mark != '-' && mark != '_')
        return;
    // Only the kind of mark that ends the text is stripped, so "la_-" stays as it is. The unsigned
    // cast keeps characters above 127 from counting as blanks.
    while (n > 0 && (text[n - 1] == mark || static_cast<unsigned char>(text[n - 1]) <= ' '))
        --n;
    // At least one character was stripped above, so the mark and the terminator fit within the old
    // length.
    text[n] = mark;
    text[n + 1] = '\0';
}

int NoteHeadHalfWidth(ScoreDocument* document)
{
    const DocumentMusicFont* fonts = MusicFontOfDocument(document);
    return fonts ? fonts->noteheadWidths[0][kNoteheadHalfOfBlack] : 0;
}

int LyricLineOffset(ScoreDocument* document, int line)
{
    if (!document)
        return 0;
    const int kept = line < 0 ? 0 : line > kLastLyricLine ? kLastLyricLine : line;
    return document->settings.lyricOffsets[kept];
}

// A percentage of 0 means the size is unknown and leaves the value alone. The division truncates
// toward zero, which UnscaleFromStaffSize has to allow for.
int ScaleToStaffSize(int value, int sizePercent)
{
    return sizePercent ? value * sizePercent / 100 : value;
}

// Returns 0 and leaves out untouched when the syllable has no note or rest, or when that note or
// its staff cannot be placed.
int LyricObject::AnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position)
{
    ScoreObject* note = OwningNoteOrRest(this);
    win::POINT at{};
    if (!view || !out || !position || !note || !NotePosition(note, view, &at))
        return 0;
    const LyricStaff staff = StaffOfNote(note, view);
    if (!staff.found)
        return 0;
    // Line offset and dy are added before scaling, as both are kept unscaled: 400 and 20 on a 75
    // percent staff end 315 below the staff line. dx is not scaled.
    const int v = ScaleToStaffSize(LyricLineOffset(view->document, Line()) + position->dy, staff.sizePercent);
    out->x = at.x + position->dx;
    out->y = staff.lineY + v;
    return 1;
}

// Leaves out as it was when the note cannot be placed. The y is measured from the focus grip's
// staff while the size comes from the view's current staff, so the two should agree before this is
// called.
void LyricObject::PointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out)
{
    ScoreObject* note = OwningNoteOrRest(this);
    win::POINT at{};
    if (!view || !point || !out || !note || !NotePosition(note, view, &at))
        return;
    const int percent = CurrentStaffPercent(view);
    // A point 315 below the staff at 75 percent unscales to 420; less a line offset of 400, that
    // leaves a dy of 20.
    const int below = UnscaleFromStaffSize(point->y - FocusStaffY(view), percent);
    out->dx = static_cast<std::int16_t>(point->x - at.x);
    out->dy = static_cast<std::int16_t>(below - LyricLineOffset(view->document, Line()));
}

SelectionGrip* LyricObject::MakeGrips(ScoreView* view)
{
    SelectionGrip* grip = TextBearingObject::MakeGrips(view);
    if (grip)
    {
        // The flags are added to those the base class set, while the kind replaces its choice.
        grip->flags |= kLyricGripFlags;
        grip->kind = kGripObjectDrawn;
    }
    return grip;
}

// Draws the lyric line across the page between its limits instead of a mark at the text. The
// syllable's own dy is left out, so the stroke shows the height of the line, not of a shifted
// syllable.
void LyricObject::DrawGrip(ObjectValue, ObjectValue gripValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreSystem* system = grip ? grip->locator.system : nullptr;
    if (!view || !system)
        return;
    const win::HDC dc = view->viewDC.outputDC();
    if (!dc)
        return;
    const int staff = grip->locator.staffIndex;
    const int offset = system->staffOffsets ? system->staffOffsets[staff] : 0;
    const int y = system->y + offset +
                  ScaleToStaffSize(LyricLineOffset(view->document, Line()), CurrentStaffPercent(view));
    ScorePage* page = view->location.page;
    win::MoveToEx(dc, PageLeftLimit(page, view), y, nullptr);
    win::LineTo(dc, PageRightLimit(page, view), y);
}

// Ctrl without Shift changes the offset in the document's settings, so the other syllables on that
// line shift as well. The base class's drag runs in either case.
void LyricObject::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    ScoreDocument* document = DocumentOfGrip(focus ? focus : active);
    if (document && offset && LyricObjectKeyDown(win::VK_CONTROL) &&
        !LyricObjectKeyDown(win::VK_SHIFT))
    {
        gLyricLineDragged = 1;
        std::int16_t& line = document->settings.lyricOffsets[Line()];
        line = static_cast<std::int16_t>(line + offset->y);
    }
    TextBearingObject::DragGrip(focus, active, offset);
}

// The base class finishes the drop first; what is repainted then depends on whether a line or a
// single syllable moved.
int LyricObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    TextBearingObject::DropAt(grip, second);
    if (!view)
        return 1;
    // A moved line changes syllables throughout the score, so the views sharing its pages are
    // repainted as a whole, and the flag is cleared for the next drag.
    if (gLyricLineDragged)
    {
        RepaintViewsSharingPages(view);
        gLyricLineDragged = 0;
        return 1;
    }
    ScoreObject* note = OwningNoteOrRest(this);
    const LyricStaff staff = StaffOfNote(note, view);
    if (!staff.found)
        return 1;
    ScorePage* page = view->location.page;
    const int bottom = staff.lineY +
                       ScaleToStaffSize(LyricLineOffset(view->document, Line()), staff.sizePercent) +
                       kBandMargin;
    // A strip across the page from just below the staff line to the lyric line. With the staff
    // line at 1000 and a scaled offset of 315, it runs from 1001 to 1316.
    win::RECT band{PageLeftLimit(page, view), staff.lineY + kBandMargin, PageRightLimit(page, view),
                   bottom};
    AddInvalidRect(view, &band);
    return 1;
}

void LyricObject::InvalidateArea(ScoreView* view, const win::RECT* rect)
{
    if (!view || !rect || gInvalidationSuspended)
        return;
    win::RECT area = *rect;
    // Connectors run between syllables, so a change to one can affect the strokes toward its
    // neighbours; the area is stretched across most of the page.
    if (view->lyricConnectors)
    {
        ScorePage* page = view->location.page;
        const int right = PageRightLimit(page, view) - NoteheadWidth() / 2;
        if (area.right < right)
            area.right = right;
        area.left = PageLeftLimit(page, view) + kSwitchLeftMargin;
    }
    InvalidateGrownRect(view, &area, 1);
}

// Returns 0 when Ctrl is held or there is no document. A syllable whose owner is not a note or
// rest gives 1 without being moved.
int LyricObject::FollowOwner(ObjectValue gripValue, ObjectValue, ObjectValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (LyricObjectKeyDown(win::VK_CONTROL) || !view || !view->document)
        return 0;
    if (OwnerKind() != OwnerKindOf::NoteOrRest)
        return 1;
    win::SIZE size{};
    Extent(&size, view);
    SetDocumentModified(view->document);
    // Takes the present anchor out and puts half a notehead in its place. With a half width of 60,
    // a dx of 90 and a dy of 20, the target lies 30 to the left of the grip's point and 20 above
    // it.
    const win::POINT to{grip->pagePoint.x + NoteHeadHalfWidth(view->document) - anchor.dx,
                        grip->pagePoint.y - anchor.dy};
    MoveGrip(grip, &to);
    return 1;
}

int LyricObject::DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue a, ObjectValue b)
{
    // The deferred draw list goes first, so nothing in it outlives the object.
    ScoreView::FreeDeferredDrawList(view);
    return ScoreObject::DeleteSelected(view, object, a, b);
}

int LyricObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                           ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    // The low word holds the command number; in a Windows command message the high word carries a
    // notification code.
    switch (command & 0xFFFF)
    {
    case LyricCommand::Reset:
        if (!document)
            return 0;
        // The undo step opens before the anchor changes and closes after it with the same
        // arguments, so the change falls inside the step.
        ScoreDocument::BeginUndoStep(document, view, kLyricObjectUndoEdit, ObjectType::Lyric,
                                     kUndoReset);
        // Only the sideways shift is reset; dy keeps its value.
        anchor.dx = static_cast<std::int16_t>(NoteHeadHalfWidth(document));
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, kLyricObjectUndoEdit, ObjectType::Lyric,
                                   kUndoReset);
        return 1;
    case LyricCommand::EditInPlace:
        if (!document)
            return 0;
        return EditLyricInPlace(this, grip);
    default:
        return TextBearingObject::OnCommand(grip, second, command, parameter);
    }
}

ScoreObject* LyricObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? static_cast<LyricObject*>(target->CreateObject(ObjectType::Lyric)) : nullptr;
    // A copy that fails halfway goes back to the pool it came from, so the caller gets a complete
    // object or null.
    if (copy && !copy->CopyFrom(target, source, this))
    {
        target->pool->Free(copy);
        return nullptr;
    }
    return copy;
}

// With lyric alignment on, the result lies in a static buffer shared by all syllables. The next
// such call overwrites it, so a caller must use or copy the text before then.
const char* LyricObject::DisplayText(ScoreView* view)
{
    static char shown[kDisplayTextSize + 1];
    const char* base = TextBearingObject::DisplayText(view);
    if (!view || !view->document || !IsLyricAlignmentOn(view) || !base)
        return base;
    // The formatting changes text in place, so it works on a copy and leaves the base class's text
    // alone. strncpy adds no terminator when it fills its limit, hence the explicit one.
    std::strncpy(shown, base, kDisplayTextSize - 1);
    shown[kDisplayTextSize - 1] = '\0';
    FormatLyricExtension(shown);
    return shown;
}

int LyricObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    return RunSetImageDialog(this, view, nullptr) == 1 ? 1 : 0;
}

// Searches all voices, so a syllable hung in another voice at the same tick is found as well. Only
// the view's current lyric line counts.
LyricObject* FindLyricAt(StaffMeasure* staffMeasure, ScoreView* view, int tick)
{
    if (!staffMeasure || !view)
        return nullptr;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
    {
        ScoreObject* chord = staffMeasure->FirstInVoice(voice);
        // Stops at the chord with the wanted tick or where the notes and rests end; a voice with
        // nothing at that tick is passed over.
        while (IsNoteOrRest(chord) && chord->Tick() != tick)
            chord = NextAfterChord(chord);
        if (!IsNoteOrRest(chord))
            continue;
        for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
            for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
                if (o->typeId == ObjectType::Lyric &&
                    static_cast<LyricObject*>(o)->Line() == view->currentLyricLine)
                    return static_cast<LyricObject*>(o);
    }
    return nullptr;
}

// Gives the note a new syllable can hang on, or null when the current line already has one at that
// tick in some voice.
ScoreObject* LyricTargetFrom(ScoreObject* object, ScoreView* view, StaffMeasure* staffMeasure)
{
    if (!object)
        return nullptr;
    ScoreObject* start = LastChordNote(object);
    const int tick = IsNoteOrRest(object) ? object->Tick() : (start ? start->Tick() : -1);
    if (FindLyricAt(staffMeasure, view, tick))
        return nullptr;
    // Going back from the chord's last note, the first one that does not end a tie is taken. A
    // chord with one held and one newly struck note can still take a syllable; a rest or a wholly
    // tied chord gives null.
    for (ScoreObject* n = start; IsNoteOrRest(n); n = PreviousChordNote(n))
        if (n->typeId == ObjectType::Note && !static_cast<TimedObject*>(n)->EndsTie())
            return n;
    return nullptr;
}

// Covers just the measure the view stands on, so a caller must set the location for each measure
// it wants repainted.
void InvalidateLyricLine(ScoreView* view, int line)
{
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    if (!staffMeasure)
        return;
    // Following next visits the single notes, not whole chords, so syllables on any note of a
    // chord are reached without an inner loop over its notes.
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        for (ScoreObject* n = staffMeasure->FirstInVoice(voice); IsNoteOrRest(n); n = n->next)
            for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
            {
                if (o->typeId != ObjectType::Lyric || static_cast<LyricObject*>(o)->Line() != line)
                    continue;
                win::RECT area{};
                // The area comes from DrawWithBounds, so it matches the syllable as drawn; empty
                // bounds leave nothing to repaint.
                static_cast<LyricObject*>(o)->DrawWithBounds(view, &area);
                if (IsEmptyBounds(area))
                    continue;
                InvalidateGrownRect(view, &area, 0);
            }
}
