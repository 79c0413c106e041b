/*
 * Keeps a staff's name label laid out, anchored and drawn in front of its systems, and handles the
 * tools that create it and text blocks. A label is stored once per staff, inside the staff record,
 * and its drawn text depends on the system the view's location points at; measuring and anchoring
 * therefore move that location first and put it back afterwards. Size comes before place: the text
 * is reflowed to get the box width, then the left edge is worked out from the system's start, then
 * that point is turned into an offset from the staff's origin. Editing, importing and resetting
 * all follow this order.
 */
#include "text/StaffLabelObject.h"

#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "render/SelectionGrip.h"
#include "render/TextDrawingOperations.h"
#include "text/FontDialogs.h"
#include "text/PictureObject.h"
#include "text/TextBlockDialog.h"
#include "view/EditMouseHandler.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/dialog.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int kStaffNameString = 300;
constexpr int kStaffLabelString = 80;
constexpr int kTextBlockString = 58;
// Compared with the tool's index, unlike the string numbers above.
constexpr int kRichTextAlternate = 12;
constexpr std::uint8_t kLabelToolFlags = 3;
constexpr std::uint8_t kBlockToolFlags = 6;
// Undo codes of Reset Item Position.
constexpr std::uint8_t kUndoReset[3] = {1, 28, 7};
// Units per character assumed for the width when a label can't be measured.
constexpr int kGuessedLabelCharacter = 96;

int Metric(ScoreDocument* document, int metric)
{
    return document->settings.fixedMetrics[metric];
}

// How far the bracket column stands left of the system (where the
// brackets are drawn); labels keep clear of it.
int BracketOffset(ScoreDocument* document)
{
    return Metric(document, DocumentSettings::Bracket);
}

int StaffY(const ScoreSystem* system, int staff)
{
    // Without an offset table every staff is taken to lie at the system's own y.
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

// The staff form of a point, measured from where the drawing puts the
// origin of the system's first measure on the staff.
void SetLabelAnchor(ScoreView* view, ScoreSystem* system, int staff, const win::POINT& point,
                    StaffLabelObject* label)
{
    // This moves the view's location and leaves it moved, so callers save the location before and
    // restore it after.
    SetViewLocationInSystem(view, system, staff, system->firstMeasure);
    // An all-default anchor converts to the point where the origin is drawn; the label's offset is
    // the wanted point minus that one. With the origin at 1000 and the point at 472, dx becomes
    // -528.
    const AnchoredPosition origin{};
    win::POINT zero{};
    StaffPositionsToPoints(view, &zero, &origin, 1);
    label->anchor = AnchoredPosition{};
    label->anchor.dx = static_cast<std::int16_t>(point.x - zero.x);
    label->anchor.dy = static_cast<std::int16_t>(point.y - zero.y);
}

// The label's anchor from its left edge in the system, in the staff form.
void AnchorLabel(ScoreView* view, ScoreSystem* system, int staff, StaffLabelObject* label)
{
    ScoreDocument* document = view->document;
    const Staff* record = document->StaffAt(staff);
    const int x = StaffLabelX(document, system, record, label->imageWidth);
    // Needs a measured box. With a height of 400 the top lies 200 + 256 = 456 above the staff's y,
    // which puts the box's middle 256 above it.
    const int y = StaffY(system, staff) - label->imageHeight / 2 - kLabelMiddleRaise;
    SetLabelAnchor(view, system, staff, win::POINT{x, y}, label);
}

ScoreSystem* FirstSystem(ScoreDocument* document)
{
    // Pages without systems are skipped, so the result may lie on a later page; null when no page
    // has a system.
    for (ScorePage* page = &document->firstPage; page; page = static_cast<ScorePage*>(page->next))
        if (page->firstSystem)
            return page->firstSystem;
    return nullptr;
}
} // namespace

StaffLabelObject::StaffLabelObject(ScoreDocument* document)
    : TextObject(document, ObjectType::StaffLabel)
{
    fontSlot = kStaffNameQuickFont;
}

StaffLabelObject* StaffLabelObject::ConstructForFactory(void* memory, ScoreDocument* document)
{
    if (!memory)
        return nullptr;
    // Built in the caller's memory. The default box stands until a reflow measures the text.
    auto* label = new (memory) StaffLabelObject(document);
    label->imageWidth = kDefaultLabelBox;
    label->imageHeight = kDefaultLabelBox;
    return label;
}

StaffLabelObject* StaffLabelObject::ConstructEmbedded(StaffLabelObject* label, ScoreObject* staff)
{
    if (!label)
        return nullptr;
    // The type is checked before the cast; a null owner or one that is not a staff leaves the link
    // null.
    label->previous = staff && staff->typeId == ObjectType::Staff
                          ? &static_cast<Staff*>(staff)->staffObjects
                          : nullptr;
    label->next = nullptr;
    return label;
}

void StaffLabelShortNameIn(bool firstSystem, char* text)
{
    if (!text)
        return;
    // The last backslash separates the names, so A\B\C has the full name A\B and the short name C.
    // The full name is then ended in place, which is all the first system needs.
    char* slash = std::strrchr(text, '\\');
    if (!slash)
        return;
    *slash = 0;
    if (firstSystem)
        return;
    // Copied out first because the short name lies in the same buffer that is overwritten below.
    const std::string shortName = slash + 1;
    // The longest line of the full name; a line after a carriage return
    // counts from the character after it.
    int longest = 0;
    int current = 0;
    for (char* c = text; *c; ++c)
    {
        if (*c == '\r')
        {
            *c = ' ';
            longest = std::max(longest, current);
            current = 0;
            continue;
        }
        ++current;
    }
    // The last line has no carriage return after it, so it is counted here.
    longest = std::max(longest, current);
    const int length = static_cast<int>(shortName.size());
    // Violin\Vl. has a longest line of 6 and a short name of 3, giving three spaces and then Vl. A
    // short name longer than every line gets no spaces. The result never outgrows the original
    // text, so the buffer always suffices.
    const int at = std::max(longest - length, 0);
    std::memset(text, ' ', static_cast<std::size_t>(at));
    std::memcpy(text + at, shortName.c_str(), shortName.size() + 1);
}

void StaffLabelShortName(ScoreView* view, char* text)
{
    const ScoreSystem* system = view ? view->location.system : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    // Missing context counts as the first system, so the full name is shown when the place is
    // unknown. A system starting at measure 1 or lower counts too, even if it isn't the first one
    // found.
    const bool first = !system || !document || system == FirstSystem(document) ||
                       system->firstMeasure <= 1;
    StaffLabelShortNameIn(first, text);
}

void StaffLabelObject::ShownText(ScoreView* view, char* out, std::size_t size)
{
    // The rule works in place on the caller's buffer, so it must come after the base class has
    // filled it.
    TextObject::ShownText(view, out, size);
    StaffLabelShortName(view, out);
}

int StaffLabelX(ScoreDocument* document, const ScoreSystem* system, const Staff* staff, int boxWidth)
{
    // For a system at 1000, a bracket metric of 100 and a box of 300, the left edge is 1000 - 100
    // - 300 - 128 = 472. The bracket metric is taken off a second time if this staff has bracket
    // bits, giving 372; brace bits take off the brace metric as well.
    int x = system->x - BracketOffset(document) - boxWidth - kLabelGap;
    const std::uint16_t bits = staff ? staff->settingsB : 0;
    if (bits & kStaffBracketBits)
        x -= Metric(document, DocumentSettings::Bracket);
    if (bits & kStaffBraceBits)
        x -= Metric(document, DocumentSettings::Brace);
    // The limit also keeps x within the signed 16-bit range.
    return std::max(x, kLeftmostLabelX);
}

int StaffLabelAllowance(ScoreDocument* document)
{
    bool brace = false;
    bool bracket = false;
    bool both = false;
    // Staves are numbered from 1, here and in the other loops.
    for (int s = 1; s <= document->staffCount; ++s)
    {
        const Staff* staff = document->StaffAt(s);
        const bool hasBrace = staff && (staff->settingsB & kStaffBraceBits);
        const bool hasBracket = staff && (staff->settingsB & kStaffBracketBits);
        brace = brace || hasBrace;
        bracket = bracket || hasBracket;
        // Set only when one staff has both. With a bracket of 100 and a brace of 150, such a staff
        // gives 250, while a bracket on one staff and a brace on another give 150.
        both = both || (hasBrace && hasBracket);
    }
    const int bracketAllowance = Metric(document, DocumentSettings::Bracket);
    const int braceAllowance = Metric(document, DocumentSettings::Brace);
    if (both)
        return bracketAllowance + braceAllowance;
    int allowance = 0;
    // A negative metric counts as none here; the maximum below does the same for the brace.
    if (bracket && bracketAllowance >= 0)
        allowance = bracketAllowance;
    if (brace)
        allowance = std::max(allowance, braceAllowance);
    return allowance;
}

int StaffLabelDistance(ScoreDocument* document)
{
    return StaffLabelAllowance(document) + BracketOffset(document) + kLabelGap;
}

int FitStaffLabel(ScoreView* view, ScoreSystem* system, int staff)
{
    ScoreDocument* document = view ? view->document : nullptr;
    Staff* record = document ? document->StaffAt(staff) : nullptr;
    if (!record)
        return 0;
    StaffLabelObject& label = record->nameLabel;
    // The old size is cleared so that the box comes from the text alone.
    label.imageWidth = label.imageHeight = 0;
    label.justification = TextJustify::Right;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    // ShownText picks the full or short name by the view's location, so the location must be in
    // the wanted system before the reflow. A null system measures at the current location.
    if (system)
        SetViewLocationInSystem(view, system, staff, system->firstMeasure);
    label.Reflow(view);
    RestoreViewLocation(&saved);
    return label.imageWidth;
}

int PlaceImportedStaffLabel(ScoreView* view, int staff)
{
    ScoreDocument* document = view ? view->document : nullptr;
    Staff* record = document ? document->StaffAt(staff) : nullptr;
    if (!record || !record->nameLabel.text || !record->nameLabel.text[0])
        return 0;
    StaffLabelObject& label = record->nameLabel;
    int width = FitStaffLabel(view, FirstSystem(document), staff);
    if (width <= 0)
    {
        // Nothing to measure with: 96 units a character of the full name.
        std::string shown = label.text;
        // Works on a copy, so the stored text keeps its short name. The string object's size
        // doesn't change when the text is cut, hence the strlen: Violin\Vl. becomes Violin, 6 x 96
        // = 576.
        StaffLabelShortNameIn(true, shown.data());
        width = kGuessedLabelCharacter * static_cast<int>(std::strlen(shown.c_str()));
        label.imageWidth = width;
    }
    label.anchor.word0 = 0;
    label.anchor.tick = 0;
    // The offset is relative to the system's start: a distance of 328 and a width of 576 give
    // -904, leaving the right edge at -328. The limit below comes before the narrowing, which
    // would otherwise wrap to a positive offset. The vertical offset is left alone.
    const int x = -StaffLabelDistance(document) - width;
    label.anchor.dx = static_cast<std::int16_t>(std::max(-32768, x));
    return width;
}

int PlaceImportedStaffLabels(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    int widest = 0;
    // Without a document the loop doesn't run and the widest box is 0.
    for (int s = 1; document && s <= document->staffCount; ++s)
        widest = std::max(widest, PlaceImportedStaffLabel(view, s));
    return widest;
}

bool ResetStaffLabelPositions(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->location.page || !view->location.system)
        return false;
    bool any = false;
    // Looks for a text before anything is changed, so that no undo step is opened and the document
    // isn't marked modified when there is nothing to place.
    for (int s = 1; s <= document->staffCount; ++s)
    {
        const Staff* staff = document->StaffAt(s);
        any = any || (staff && staff->nameLabel.text && staff->nameLabel.text[0]);
    }
    if (!any)
        return false;
    ScoreView::FinishDrag(view);
    ScoreDocument::BeginUndoStep(document, view, kUndoReset[0], kUndoReset[1], kUndoReset[2]);
    // One distance serves all staves, so the right edges line up whatever each staff's own brace
    // or bracket; StaffLabelX, by contrast, goes by the single staff.
    const int d = StaffLabelDistance(document);
    ScoreSystem* system = view->location.system;
    // FitStaffLabel restores the location itself, but SetLabelAnchor doesn't, so the whole loop is
    // bracketed.
    PushViewLocation(view);
    for (int s = 1; s <= document->staffCount; ++s)
    {
        StaffLabelObject& label = document->StaffAt(s)->nameLabel;
        if (!label.text || !label.text[0])
            continue;
        // Must precede the position, which uses the new width and height.
        FitStaffLabel(view, system, s);
        const int x = std::max(system->x - d - label.imageWidth, kLeftmostLabelX);
        const win::POINT point{x, StaffY(system, s) - kLabelMiddleRaise - label.imageHeight / 2};
        SetLabelAnchor(view, system, s, point, &label);
    }
    PopViewLocation(view);
    RepaintViewsSharingPages(view);
    SetDocumentModified(document);
    // Closes the step with the same three codes that opened it.
    ScoreDocument::EndUndoStep(document, view, kUndoReset[0], kUndoReset[1], kUndoReset[2]);
    return true;
}

StaffLabelObject* EditStaffLabel(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->location.staff || !view->location.system)
        return nullptr;
    // Master pages carry no labels, except while a score file is read.
    if (!gFileIOActive && view->location.page && view->location.page->pageIndex < 0)
        return nullptr;
    // Labels are edited from the first measure; a later one beeps and changes nothing.
    if (view->location.measureIndex > 1)
    {
        win::MessageBeep(0);
        return nullptr;
    }
    const int staff = view->location.staffIndex;
    StaffLabelObject* label = &view->location.staff->nameLabel;
    // Remembered because a cancel and the final placing treat a new label differently from an
    // existing one.
    const bool hadText = label->text && label->text[0];
    if (!hadText)
    {
        char name[64] = {};
        User().String(kStaffNameString, name, sizeof name);
        char text[96];
        // The default text is the loaded string, a colon and the staff number, so staff 3 ends in
        // :3.
        std::snprintf(text, sizeof text, "%s:%d", name, staff);
        if (label->SetText(document, text) < 0)
            return nullptr;
        label->justification = TextJustify::Right;
    }
    label->language = static_cast<std::uint16_t>(User().InputLanguage());
    gEditedTextObject = label;
    if (RunTextBlockDialog(view, true) != win::IDOK)
    {
        // A cancel removes the default text put in above; a text that was there before stays.
        if (!hadText)
            label->ReleaseText(document);
        return nullptr;
    }
    ScoreSystem* system = view->location.system;
    // Confirming the dialog shows the label again in this system if its hidden bit was set; the
    // staff's other flags are kept.
    if (system->staffFlags)
        system->staffFlags[staff] &= static_cast<std::uint8_t>(~kStaffLabelHiddenInSystem);
    label->imageWidth = label->imageHeight = 0;
    label->Reflow(view);
    SetDocumentModified(document);
    // Only a new label is anchored, after the reflow has given its size. An existing one keeps the
    // place it was given.
    if (!hadText)
    {
        PushViewLocation(view);
        AnchorLabel(view, system, staff, label);
        PopViewLocation(view);
    }
    Views().ReleaseSurfaces(view);
    return label;
}

void StaffLabelObject::Delete(ScoreView* view, ScoreObject**, int)
{
    if (gDiscardingObjects)
        return;
    ReleaseText(view ? view->document : nullptr);
}

void StaffLabelObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    const ScoreSystem* system = view ? view->location.system : nullptr;
    const int staff = view ? view->location.staffIndex : 0;
    // A system without a flag table hides nothing. Staff numbers start at 1, so 0 skips the test.
    if (system && system->staffFlags && staff > 0 &&
        (system->staffFlags[staff] & kStaffLabelHiddenInSystem))
        return;
    TextObject::DrawWithBounds(view, bounds);
}

SelectionGrip* StaffLabelObject::MakeGrips(ScoreView* view)
{
    // An empty label, or a hidden one while hidden objects aren't shown, can't be grabbed.
    if (!text || !text[0] || (IsHidden() && !gShowHidden))
        return nullptr;
    SelectionGrip* grip = TextObject::MakeGrips(view);
    // The label hangs on its staff, so its grip must not be marked as anchored to a note.
    if (grip)
        grip->flags = static_cast<std::uint16_t>(grip->flags & ~kGripNoteAnchored);
    return grip;
}

ScoreObject* StaffLabelObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue)
{
    return EditStaffLabel(view);
}

int StaffLabelObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !view->document)
        return 0;
    Layout(nullptr, view);
    // The drop point becomes the new staff anchor directly; the size isn't used for it here.
    PointsToStaffPositions(view, nullptr, &anchor, &grip->pagePoint, 1);
    Views().ReleaseSurfaces(view);
    InvalidateGrownRect(view, &view->clientRect, 0);
    return 1;
}

int StaffLabelObject::FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue)
{
    // The grip arrives as a plain value and is cast back. Whichever label started this, all labels
    // with text are placed anew, and the grip is marked for redrawing even if nothing was placed.
    auto* g = reinterpret_cast<SelectionGrip*>(grip);
    ScoreView* view = g ? g->View() : nullptr;
    if (g)
        g->flags |= kGripRedrawMark;
    return ResetStaffLabelPositions(view) ? 1 : 0;
}

int StaffLabelObject::DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue a, ObjectValue b)
{
    ScoreObject::DeleteSelected(view, object, a, b);
    RepaintViewsSharingPages(view);
    return 1;
}

int StaffLabelToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                          win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    // An event that arrives while the tool isn't armed is spent on arming it and doesn't reach the
    // mouse handler.
    if (phase == kToolEvent && !view->toolArmed)
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        ActivateTool(ObjectType::StaffLabel, gArrowCursor, kLabelToolFlags, nullptr,
                     tool ? static_cast<int>(tool->stringId) : kStaffLabelString);
        return 0;
    case kToolEvent:
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 0;
    default:
        return 0;
    }
}

int TextBlockToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // The button's rich-text alternate places pictures of rich text.
    if (tool && tool->index == kRichTextAlternate)
        return PictureToolHandler(view, phase, tool, window, message, wParam, lParam);
    if (!view)
        return 0;
    if (phase == kToolEvent && !view->toolArmed)
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        // A string number of 0 also falls back to the default here, whereas the label tool uses
        // the record's number as it is.
        ActivateTool(ObjectType::Text, gArrowCursor, kBlockToolFlags, nullptr,
                     tool && tool->stringId ? static_cast<int>(tool->stringId) : kTextBlockString);
        // Picking reports 1 and re-arming 0, unlike the label tool, which returns 0 for both.
        return phase == kToolPicked ? 1 : 0;
    case kToolEvent:
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 1;
    default:
        return 0;
    }
}
