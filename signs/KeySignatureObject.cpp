/*
 * Implements a key change as a score object: storing it, measuring and placing it, and passing
 * edits on to the shared sign and key editing functions. The key lives in code, and DrawKeyChange
 * turns it into glyphs for both measuring and drawing. Extent keeps the measured width in
 * imageWidth, which DrawX then uses for centring, so Extent has to run again after the key
 * changes. Insert and EditProperties leave a scroll view for the edit and return to it afterwards.
 */
#include "signs/KeySignatureObject.h"

#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "signs/ClefCommands.h"
#include "signs/ClefDrawing.h"
#include "signs/ClefEditing.h"
#include "signs/KeyEditing.h"
#include "signs/KeySignatureDrawing.h"
#include "signs/SignRange.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
// Seven flats, no accidentals and seven sharps: valid indexes are 0 .. 14.
constexpr int kKeySignatureObjectKeyIndexCount = 15;
constexpr int kEmptyExtent = 256;
constexpr int kExtentHeight = 1024;
constexpr int kKeySignatureObjectSharpGlyph = 218;
} // namespace

// charset is overwritten at each save, so nothing else can be kept in it for this type.
int KeySignatureObject::Write(ScoreStream* out)
{
    // Byte 13 is the base's character set byte; the key travels in it.
    charset = code;
    return TextBearingObject::Write(out);
}

int KeySignatureObject::Read(ScoreView* view, ScoreStream* in)
{
    if (!TextBearingObject::Read(view, in))
        return 0;
    // The range is checked before code is set, so a rejected record leaves the old key in place.
    if (charset >= kKeySignatureObjectKeyIndexCount)
        return 0;
    code = charset;
    return 1;
}

ScoreObject* KeySignatureObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<KeySignatureObject>() : nullptr;
    if (!copy || !copy->CopyFrom(target, source, this))
        return nullptr;
    copy->code = code;
    return copy;
}

const char* KeySignatureObject::DisplayText(ScoreView*)
{
    return " ";
}

win::SIZE* KeySignatureObject::Extent(win::SIZE* size, ScoreView* view)
{
    // Handing over a rectangle makes DrawKeyChange measure instead of draw. It starts inside out
    // so that the first glyph box replaces all four sides; only the returned x, counted from 0, is
    // used as the width.
    win::RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    const int width = DrawKeyChange(this, view, 0, 0, &box);
    imageWidth = width ? width : kEmptyExtent;
    imageHeight = width ? kExtentHeight : kEmptyExtent;
    if (size)
    {
        size->cx = imageWidth;
        size->cy = imageHeight;
    }
    return size;
}

// A change placed by hand is centred on its own anchor. Otherwise the middle between the
// neighbouring ticks counts: with neighbours at 1000 and 1400, a half sharp of 20 and a width of
// 200, the result is 1200 + 20 - 100 = 1120. If a neighbour has no point, the anchor serves again;
// if the anchor itself has none, the result is 0.
int KeySignatureObject::DrawX(ScoreView* view)
{
    win::POINT point{};
    if (!AnchorToPoint(view, &point, &anchor))
        return 0;
    const int width = imageWidth;
    if (flags & kPlacedByHand)
        return point.x - width / 2;
    const SignDragLimits limits = ComputeSignDragLimits(view, anchor.tick);
    AnchoredPosition previous{anchor.word0, static_cast<std::uint16_t>(limits.previousTick), 0, 0};
    AnchoredPosition next{anchor.word0, static_cast<std::uint16_t>(limits.nextTick), 0, 0};
    win::POINT a{}, b{};
    if (!AnchorToPoint(view, &a, &previous) || !AnchorToPoint(view, &b, &next))
        return point.x - width / 2;
    const DocumentMusicFont* font = MusicFontOfDocument(view->document);
    const int half = font ? font->glyphs[kKeySignatureObjectSharpGlyph].halfWidth : 0;
    return (a.x + b.x) / 2 + half - width / 2;
}

void KeySignatureObject::DrawWithBounds(ScoreView* view, win::RECT* rect)
{
    ScoreSystem* system = view ? view->location.system : nullptr;
    if (!system || ((flags & kHidden) && !gShowHidden))
        return;
    const int x0 = DrawX(view);
    const int staff = view->location.staffIndex;
    const int y0 = system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
    if (rect)
    {
        win::POINT point{};
        AnchorToPoint(view, &point, &anchor);
        const win::RECT start{x0, point.y, x0, point.y};
        // An inside-out rectangle counts as empty and is replaced, not merged, so its old sides
        // cannot leak into the bounds.
        if (rect->left > rect->right)
            *rect = start;
        else
        {
            rect->left = std::min(rect->left, start.left);
            rect->top = std::min(rect->top, start.top);
            rect->right = std::max(rect->right, start.right);
            rect->bottom = std::max(rect->bottom, start.bottom);
        }
    }
    DrawKeyChange(this, view, x0, y0, rect);
}

ScoreObject* KeySignatureObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue)
{
    if (!view || !view->document || !view->location.staffMeasure)
        return nullptr;
    // The tick is read from the click before the view steps out of scroll mode, as that step can
    // change the location the click refers to.
    const int tick = TickAtX(view, view->insertionPoint.x);
    // The change is made on the page systems: a scroll view steps out to
    // them and comes back to its first measure.
    ViewLocation* scroll = ScoreView::LeaveScrollViewForEdit(view);
    ScoreObject* made = nullptr;
    // Only a page with systems has measures to put the change in.
    if (view->location.staffMeasure && view->location.page && view->location.page->firstSystem)
    {
        KeySelection choice = OpenKeySelection(view, nullptr, 0);
        // The dialog runs between push and pop so that InsertKeyChange finds the location as it
        // was before.
        PushViewLocation(view);
        const int answer = RunKeySelectionDialog(view, &choice);
        PopViewLocation(view);
        // InsertKeyChange is called after a cancelled dialog too, then with a null choice.
        made = InsertKeyChange(view, tick, answer == 1 ? &choice : nullptr);
    }
    ScoreView::ReturnToScrollView(view, scroll);
    return made;
}

int KeySignatureObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    if (!view || !view->document)
        return 0;
    // Names the change under edit for as long as this method runs; both outcomes of the dialog
    // pass the reset at the end.
    gEditedKey = this;
    ViewLocation* scroll = ScoreView::LeaveScrollViewForEdit(view);
    KeySelection choice = OpenKeySelection(view, this, 1);
    const int answer = RunKeySelectionDialog(view, &choice);
    if (answer == 1)
    {
        // The undo step opens only after OK, so a cancelled dialog leaves none behind. Applying
        // the key and reformatting both have to stay between Begin and End.
        ScoreDocument::BeginUndoStep(view->document, view, 1, ObjectType::KeySignature, 5);
        // The call may detach this object, so from here on its members are touched only after
        // SignChangeIsAttached has confirmed it.
        ApplyKeySelection(view, this, choice);
        // Gone when it now repeats the key before it; either way its
        // measure's room changed.
        if (SignChangeIsAttached(view->location.staffMeasure, this))
            Extent(nullptr, view);
        ReformatForKeyChange(view, view->location.column);
        ScoreDocument::EndUndoStep(view->document, view, 1, ObjectType::KeySignature, 5);
    }
    ScoreView::ReturnToScrollView(view, scroll);
    gEditedKey = nullptr;
    return answer == 1 ? 1 : 0;
}

SelectionGrip* KeySignatureObject::MakeGrips(ScoreView* view)
{
    return MarkSignGrips(TextBearingObject::MakeGrips(view), this);
}

void KeySignatureObject::BeginDrag(SelectionGrip* grip)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    // Measured afresh before the drag starts, because DrawX centres with the stored width.
    Extent(nullptr, view);
    BeginSignDrag(view, this);
    TextBearingObject::BeginDrag(grip);
}

int KeySignatureObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    return DropSignChange(this, grip, second);
}

int KeySignatureObject::DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue flag,
                                       ObjectValue)
{
    // Returns 0 without removing anything while objects are being discarded, or when the call is
    // meant for another object.
    if (gDiscardingObjects || object != this)
        return 0;
    if (flag)
    {
        SelectionGrip* grip = ScoreView::FindObjectGrip(view, this);
        return grip ? EditProperties(reinterpret_cast<ObjectValue>(grip), 0) : 0;
    }
    return RemoveKeyChange(view, this);
}

int KeySignatureObject::OnCommand(SelectionGrip* grip, SelectionGrip* second,
                                  std::uint32_t command, ObjectValue parameter)
{
    const int step = ClefCommandStep(command);
    if (step == 0)
        return TextBearingObject::OnCommand(grip, second, command, parameter);
    // Cleared first, so that an end measure left by an earlier operation does not carry over into
    // this step.
    gSignRange.endMeasure = 0;
    return ToggleKey(grip ? grip->View() : nullptr, step);
}

int KeySignatureObject::AnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position)
{
    return SignChangeAnchorToPoint(view, out, position);
}

void KeySignatureObject::PointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out)
{
    SignChangePointToAnchor(view, point, out);
}
