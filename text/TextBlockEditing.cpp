// Placing, editing, gripping and the commands of text blocks.
#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "notes/TimedObject.h"
#include "render/GlyphMetrics.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "render/TextDrawingOperations.h"
#include "shell/ProgramCursors.h"
#include "text/FontDialogs.h"
#include "text/StaffLabelObject.h"
#include "text/TextBlockDialog.h"
#include "text/TextObject.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ViewServices.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Box measurements in document units: how far the body grip reaches below the text, and how far
// above the dragged corner the outline ends.
constexpr int kBodyGripDrop = 256;
constexpr int kOutlineAboveCorner = 64;
constexpr int kGripPlain = 0;
// Numbers stored in the part field of a grip. They identify a block's three grips in its chain,
// and SetCursor compares its handle with them.
constexpr int kBodyHandle = 0;
constexpr int kResizeHandle = 1;
constexpr int kMoveHandle = 2;
constexpr int kNoteBoxGap = 128;
constexpr int kNoStaffGap = 512;
constexpr int kStaffLineUnits = 128;
constexpr std::uint8_t kUndoFont[3] = {18, 44, 5};

// Meant for a block that has no owner yet, since nothing is unlinked here. The global is cleared
// first so that it does not point to freed memory.
void DiscardBlock(TextObject* block, ScoreDocument* document)
{
    if (gEditedTextObject == block)
        gEditedTextObject = nullptr;
    block->ReleaseText(document);
    document->pool->Free(block);
}

void ShiftRect(win::RECT* rect, const win::POINT* delta)
{
    rect->left += delta->x;
    rect->right += delta->x;
    rect->top += delta->y;
    rect->bottom += delta->y;
}

// The chain may go on with grips of another object, so the walk stops as soon as the object
// changes. Null means that this handle is absent.
SelectionGrip* GripOfHandle(SelectionGrip* head, int part)
{
    for (SelectionGrip* g = head; g && g->object == head->object; g = g->next)
        if (g->part == part)
            return g;
    return nullptr;
}

// The vertical place of a block on a note, from the note's voice and stem.
int NoteBlockY(TextObject* block, ScoreView* view, ScoreObject* note, int y)
{
    ScoreDocument* document = view->document;
    ScoreSystem* system = view->location.system;
    const int staff = view->location.staffIndex;
    const int bottom = StaffBottomLineY(system, document, staff);
    const Staff* record = view->location.staff;
    // Vertical positions grow downwards, so the top lies at a smaller value: five lines put it 5 *
    // 128 = 640 above the bottom line. Five is also assumed when there is no staff record.
    const int top = bottom - (record ? record->LineCount() : 5) * kStaffLineUnits;
    const int bh = block->imageHeight;
    const bool hasText = block->text && block->text[0];
    // Without text, the smaller of the two candidates wins, so the block is above the note and
    // also at least 512 units clear of the bottom line.
    if (!hasText)
        return std::min(y - bh - kNoteBoxGap, bottom - bh - kNoStaffGap);
    const int stem = note ? static_cast<TimedObject*>(note)->stemLength : 0;
    // The stem length is signed. With y = 1000 and a stem of -400, the note spans lo = 600 to hi =
    // 1000.
    const int lo = std::min(y + stem, y);
    const int hi = std::max(y + stem, y);
    StaffMeasure* measure = view->location.staffMeasure;
    const int voice = measure ? VoiceOfObject(measure, view, note) : 0;
    // The note counts as alone if it is in voice 0 and the other voices of the measure have no
    // first object. Without a measure it counts as alone too.
    bool alone = voice == 0;
    for (int v = 1; alone && measure && v < StaffMeasure::kVoices; ++v)
        alone = measure->FirstInVoice(v) == nullptr;
    if (alone)
    {
        // A negative stem runs upwards, so the lower side is chosen. With bh = 300, bottom = 2000
        // and y = 1800 the candidates are 2172 and 1972, and the larger one is returned.
        if (stem < 0)
            return std::max(bh + bottom - kNoteBoxGap, bh + y - kNoteBoxGap);
        // Above a stem-down note the block also clears half a note head.
        const DocumentMusicFont* font = MusicFontOfDocument(document);
        // Without a music font the extra clearance is simply 0.
        const int g = font ? font->noteheadWidths[0][kNoteheadHalfOfBlack] : 0;
        return std::min(y - g - bh - kNoteBoxGap, top - bh - kNoteBoxGap);
    }
    // With several voices the stem direction no longer picks the side: voices 0 and 1 go above the
    // upper end of the stem, the others below its lower end. The staff edge serves as the second
    // limit in both cases.
    if (voice <= 1)
        return std::min(lo - bh - kNoteBoxGap, top - bh - kNoteBoxGap);
    return std::max(bh + hi - kNoteBoxGap, bh + bottom - kNoteBoxGap);
}
} // namespace

// Places a new block at the view's insertion point, or on the note.
TextObject* PlaceTextBlock(ScoreView* view, ScoreObject* note)
{
    ScoreDocument* document = view ? view->document : nullptr;
    // In scroll view a block can only be placed on a note.
    if (!document || (view->scrollView && !note))
        return nullptr;
    // The location is saved because MoveMouseAndLocate below changes it. Each way out from here on
    // has to pop it exactly once.
    PushViewLocation(view);
    TextObject* block = TextObject::Construct(document);
    if (!block)
    {
        PopViewLocation(view);
        return nullptr;
    }
    win::POINT at = view->insertionPoint;
    int owner = OwnerKindOf::NoteOrRest;
    if (note)
    {
        // A negative tick becomes 0 before the cast, as -1 would otherwise turn into 65535 in the
        // unsigned field.
        block->anchor.tick = static_cast<std::uint16_t>(note->Tick() < 0 ? 0 : note->Tick());
        win::POINT notePoint{};
        // If the note cannot give its anchor point, the insertion point stays in use.
        if (note->AnchorPoints(&notePoint))
            at = notePoint;
        // A block on a note starts in the fingering quick font. The flag is cleared so that the
        // slot is read as a quick font and the dialog opens with its fingering title.
        block->flags = static_cast<std::uint16_t>(block->flags & ~TextBearingObject::kWinFont);
        block->fontSlot = kFingeringQuickFont;
    }
    else
    {
        owner = ScoreView::OwnerKindForNewObjects(view);
        // Except while a file is being read or written, a page with a negative index makes the
        // page the owner, whatever the view proposes.
        if (!gFileIOActive && view->location.page && view->location.page->pageIndex < 0)
            owner = OwnerKindOf::Page;
    }
    MoveMouseAndLocate(view, at.x, at.y);
    block->language = static_cast<std::uint16_t>(User().InputLanguage());
    // The dialog finds its object through this global, so it must be set first. The language above
    // is also set beforehand, since the dialog chooses the keyboard layout by it.
    gEditedTextObject = block;
    const int result = RunTextBlockDialog(view, false);
    // Popped before the result is examined, so that the cancelled and the accepted path both go on
    // with the caller's location.
    PopViewLocation(view);
    if (result != win::IDOK)
    {
        DiscardBlock(block, document);
        return nullptr;
    }
    // The size must be known before the block is fitted to the visible area, and before it is
    // centred on a note below.
    block->imageWidth = block->imageHeight = 0;
    block->Layout(nullptr, view);
    FitBoxToVisibleArea(block, view, at.x);
    SetDocumentModified(document);
    if (!note)
    {
        if (owner == OwnerKindOf::StaffMeasure)
            PagePointsToMeasurePositions(view, nullptr, &block->anchor, &at, 1);
        else
            PointsToPagePositions(view, &block->anchor, &at, 1);
        // Attached with its anchor already converted, then reflowed now that it has an owner.
        AttachToCurrent(view, block, owner);
        block->Reflow(view);
        return block;
    }
    // Centres the block on the note: at x = 1000 a width of 300 gives 850. NoteBlockY reads the
    // image height, so it relies on the layout done above.
    win::POINT place{at.x - block->imageWidth / 2, NoteBlockY(block, view, note, at.y)};
    // A refusal means the note did not take the block, so this function still owns it and has to
    // free it.
    if (!InsertUniqueMark(note, document, block))
    {
        DiscardBlock(block, document);
        return nullptr;
    }
    // The anchor is worked out after insertion, when the block already belongs to the note.
    block->PointToAnchor(view, &place, &block->anchor);
    block->Reflow(view);
    return block;
}

// The first value is a note pointer, and zero stands for free placement. The object this is called
// on is not changed; the result is a new block or null.
ScoreObject* TextObject::Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue)
{
    return PlaceTextBlock(view, reinterpret_cast<ScoreObject*>(note));
}

// Answers 1 when the dialog was accepted, even without a change, and 0 when it was cancelled or
// there is no document.
int TextObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    // The dialog writes straight into this object on OK and releases its old text, so the text,
    // the fields and the font are saved by value beforehand.
    const std::string before = (flags & kOwnsText) && text ? text : "";
    // Just the plain fields of this copy may be read later; its text pointer can refer to text
    // that the dialog has since released.
    const TextObject fields = *this;
    const win::LOGFONTA* font = FontChoice(document);
    const win::LOGFONTA fontBefore = font ? *font : win::LOGFONTA{};
    gEditedTextObject = this;
    const bool label = typeId == ObjectType::StaffLabel;
    const int result = RunTextBlockDialog(view, label);
    Views().ReleaseSurfaces(view);
    if (result != win::IDOK)
        return 0;
    font = FontChoice(document);
    const std::string after = (flags & kOwnsText) && text ? text : "";
    std::string plainBefore = before;
    // Soft breaks are wraps made by layout, and the dialog hands back text without them. Turned
    // into spaces, a line wrapped after "quick" again equals "quick fox", and an untouched text is
    // recognised.
    std::replace(plainBefore.begin(), plainBefore.end(), kSoftBreak, ' ');
    // The font is compared by content as well as by slot, so a table entry that changed under the
    // same slot is noticed. A font that can no longer be found counts as a change.
    const bool unchanged = plainBefore == after && fields.leadingPercent == leadingPercent &&
                           fields.justification == justification && fields.leadingMode == leadingMode &&
                           fields.tracking == tracking &&
                           (fields.flags & kWinFont) == (flags & kWinFont) &&
                           fields.fontSlot == fontSlot && fields.charset == charset &&
                           fields.language == language && font &&
                           std::memcmp(&fontBefore, font, sizeof fontBefore) == 0;
    // Pressing OK without a change does not mark the document as modified, and the wrapped text is
    // put back so that the line breaks stay as they were.
    if (unchanged)
    {
        // The dialog handed back the text without its markers.
        if (before != after)
            SetText(document, before.c_str());
        return 1;
    }
    SetDocumentModified(document);
    // Blocks on notes and labels take a fresh size from their text. Other blocks keep their box,
    // which the user may have set with the resize handle.
    if (IsNoteOwned() || label)
        imageWidth = imageHeight = 0;
    Reflow(view);
    win::POINT corner{};
    if (BoxCorner(view, &corner))
        FitBoxToVisibleArea(this, view, corner.x);
    if (label)
        InvalidateGrownRect(view, &view->clientRect, 0);
    return 1;
}

int TextObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                          ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    // Only the low word selects the command; the base class still receives the full value.
    switch (command & 0xFFFF)
    {
    case TextCommand::ResetItemPosition:
        return FollowOwner(reinterpret_cast<ObjectValue>(grip), reinterpret_cast<ObjectValue>(second), 0, 1);
    case TextCommand::Larger:
    case TextCommand::Smaller:
    case TextCommand::ChangeFont:
    case TextCommand::IncreaseValue:
    case TextCommand::DecreaseValue:
        // Answers 0 at once, without passing these commands to the base class.
        return 0;
    case TextCommand::ToolbarFont:
        // While a marquee command is active the toolbar font command is reported as handled, but
        // changes nothing here.
        if (Views().MarqueeCommandActive())
            return 1;
        [[fallthrough]];
    case TextCommand::Bold:
    case TextCommand::Italic:
    case TextCommand::Underline:
    case TextCommand::ToolbarFace:
    case TextCommand::ToolbarSize:
    case TextCommand::ToolbarStyle:
    {
        if (!document)
            return 0;
        ::FontChoice oldChoice{};
        // The old choice is kept beside the new one because ApplyFontChoice takes both.
        if (!FillChoice(document, &oldChoice))
            return 1;
        ::FontChoice chosen = oldChoice;
        if (!User().TextToolbarFont(&chosen))
            return 1;
        ApplyFontChoice(document, &oldChoice, &chosen);
        // The old wraps were made for the old font, so they are removed before the text is wrapped
        // again.
        ClearSoftBreaks();
        Reflow(view);
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, kUndoFont[0], kUndoFont[1], kUndoFont[2]);
        // No null test is needed: the document was reached through this grip, so the grip exists.
        grip->flags |= kGripRedrawMark;
        Views().ReleaseSurfaces(view);
        return 1;
    }
    default:
        return TextBearingObject::OnCommand(grip, second, command, parameter);
    }
}

// Builds a chain of up to three grips: an invisible body as the head, a resize handle at the lower
// right corner, and an outline. Null means that the block cannot be gripped, for instance when it
// is hidden and hidden objects are not shown.
SelectionGrip* TextObject::MakeGrips(ScoreView* view)
{
    if (!view || !view->document || (IsHidden() && !gShowHidden))
        return nullptr;
    win::POINT corner{};
    if (!BoxCorner(view, &corner))
        return nullptr;
    // A size of at least 1 keeps the rectangle from turning inside out: with w = 1 its left and
    // right edges coincide.
    const int w = std::max<int>(imageWidth, 1);
    const int h = std::max<int>(imageHeight, 1);
    win::RECT body{corner.x, corner.y, corner.x + w - 1, corner.y + h - 1};
    // Taken before the body is enlarged, so that the outline, the resize handle and the text
    // rectangle keep the true box.
    const win::RECT box = body;
    if (w >= kMinTextBox && h >= kMinTextBox)
        body.bottom += kBodyGripDrop;
    else
    {
        // A box that is too small is widened evenly around its centre to stay easy to hit: 10
        // units short adds 5 on each side. A dimension that is large enough gets 0.
        const int dw = w < kMinTextBox ? kMinTextBox - w : 0;
        const int dh = h < kMinTextBox ? kMinTextBox - h : 0;
        body.left -= dw / 2;
        body.right += dw / 2;
        body.top -= dh / 2;
        body.bottom += dh / 2;
    }
    const bool onNote = IsNoteOwned();
    SelectionGrip* head = ConstructRectGripQuiet(view, kGripInvisible, this, &body);
    if (!head)
        return nullptr;
    head->flags |= kGripInitialised | kGripViewAppliesDrag | kGripDragAnchor;
    if (onNote)
        head->flags |= kGripNoteAnchored;
    head->part = kBodyHandle;
    head->point = corner;
    head->pagePoint = corner;
    head->typeOverride = kTextGripMarker;
    head->textRect = box;
    const win::POINT cornerPoint{box.right, box.bottom};
    // On a note the handle and the outline stay in the chain but use the plain grip type, so the
    // part numbers are the same for both kinds of block.
    SelectionGrip* resize = ConstructChainedGripDefault(view, onNote ? kGripPlain : kGripSquare, this,
                                                        &cornerPoint, head);
    if (resize)
    {
        resize->part = kResizeHandle;
        resize->flags |= kGripResizeHandle;
    }
    // Linked behind the resize grip, or directly behind the head if that grip could not be made.
    SelectionGrip* outline = ConstructChainedRectGrip(view, onNote ? kGripPlain : kGripOutline, this,
                                                      &box, resize ? resize : head);
    if (outline)
    {
        outline->part = kMoveHandle;
        if (resize)
        {
            // The outline's hit area stops one unit before the resize handle, so that a click on
            // the corner resizes instead of moving: a handle starting at 900 limits it to 899.
            outline->hitRect.right = std::min(outline->hitRect.right, resize->hitRect.left - 1);
            outline->hitRect.bottom = std::min(outline->hitRect.bottom, resize->hitRect.top - 1);
        }
    }
    return head;
}

void TextObject::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    if (!active || !offset)
        return;
    // Dragging any other handle is a move, which the base class carries out.
    if (active->part != kResizeHandle)
    {
        TextBearingObject::DragGrip(focus, active, offset);
        return;
    }
    SelectionGrip* head = focus ? focus->ChainHead() : active->ChainHead();
    if (!head)
        return;
    // The new size is measured from the head's point: head (100, 100), handle (500, 300) and
    // offset (50, 20) give a corner of (550, 320), so 450 by 220.
    const win::POINT corner{active->point.x + offset->x, active->point.y + offset->y};
    const int width = corner.x - head->point.x;
    const int height = corner.y - head->point.y;
    // A drag that would make the box too small is ignored before anything has changed, so the last
    // valid size remains.
    if (width < kMinTextBox || height < kMinTextBox)
        return;
    // The wraps belong to the old width. DropAt reflows the text when the drag ends.
    ClearSoftBreaks();
    OffsetGrip(active, offset);
    if (SelectionGrip* outline = GripOfHandle(head, kMoveHandle))
    {
        const win::RECT rect{head->point.x, head->point.y, corner.x, corner.y - kOutlineAboveCorner};
        SetGripRect(outline, &rect);
    }
    imageWidth = width;
    imageHeight = height;
    // The text rectangle in the grip has to follow the new size, as it is held apart from the
    // object's own width and height.
    if (win::RECT* textRect = FindTextObjectGripRect(head))
        *textRect = win::RECT{head->point.x, head->point.y, corner.x, corner.y};
    if (ScoreView* view = active->View())
        Views().ReleaseSurfaces(view);
}

void TextObject::DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    if (!offset)
        return;
    // The resize handle of this same object goes to DragGrip; everything else shifts the whole
    // chain.
    if (active && active->object == this && active->part == kResizeHandle)
    {
        DragGrip(focus, active, offset);
        return;
    }
    SelectionGrip* head = focus ? focus->ChainHead() : active ? active->ChainHead() : nullptr;
    if (!head)
        return;
    // Moves this object's grips together and stops at the first grip of another object, so that a
    // neighbour in the chain stays in place.
    for (SelectionGrip* g = head; g && g->object == head->object; g = g->next)
    {
        ShiftGrip(g, offset);
        ShiftRect(&g->bounds, offset);
        // Dragging a block that sits on a note also marks the object itself as flipped, besides
        // asking for the grip to be redrawn.
        if (g->flags & kGripNoteAnchored)
        {
            g->flags |= kGripRedrawMark;
            flags |= kFlipped;
        }
    }
    // The anchor and text rectangles are moved once, for the head, after the loop; inside it they
    // would shift once per grip.
    ShiftRect(&head->anchorRect, offset);
    if (win::RECT* textRect = FindTextObjectGripRect(head))
        ShiftRect(textRect, offset);
}

void TextObject::SetCursor(ObjectValue viewValue, ObjectValue handle)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    // Over the move handle the move cursor is used if it was loaded; otherwise the view's own
    // cursor, and the arrow if there is none.
    if (handle == kMoveHandle && gMoveCursor)
        win::SetCursor(gMoveCursor);
    else
        win::SetCursor(view && view->cursor ? view->cursor : gArrowCursor);
}

void TextObject::BeginDrag(SelectionGrip* grip)
{
    TextBearingObject::BeginDrag(grip);
    if (ScoreView* view = grip ? grip->View() : nullptr)
        Views().ReleaseSurfaces(view);
}

int TextObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    // What the base answers tells whether the anchor changed.
    const int moved = TextBearingObject::DropAt(grip, second);
    if (view && view->document)
    {
        // Reflows even if the base reports no move, because a resize has changed the width and
        // removed the soft breaks without touching the anchor.
        Reflow(view);
        Views().ReleaseSurfaces(view);
    }
    return moved;
}
