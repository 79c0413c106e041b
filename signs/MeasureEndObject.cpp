/*
 * Creates a measure-end bracket with its text label at the view's insertion point and opens its
 * dialog for editing. Insert builds the bracket line, gives the mark its font and text, attaches
 * it to a note or to the current owner, and only then stores the corners and places the label. The
 * insertion point is moved along the way, so the order of these steps decides where things land.
 */
#include "signs/MeasureEndObject.h"

#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "render/DocumentFonts.h"
#include "model/UserServices.h"
#include "signs/BracketSignDialogs.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

namespace
{

constexpr int kNoteRaise = 256;
constexpr int kNewWidth = 2048;
constexpr int kNewHeight = 256;
constexpr int kLabelRight = 192;
constexpr int kLabelHeight = 340;
constexpr int kNormalWeight = 400;
// "R.H."
constexpr int kNewLabelString = 1001;
constexpr std::size_t kLabelSize = 64;

} // namespace

ScoreObject* MeasureEndObject::Insert(ScoreView* view, ObjectValue, ObjectValue ownerKindValue,
                                      ObjectValue voiceValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->location.staff)
        return nullptr;
    const int voice = static_cast<int>(voiceValue);
    const int ownerKind = static_cast<int>(ownerKindValue);
    bool refused = false;
    ScoreObject* note = BracketNoteFor(HitTestVoice(view, voice), ObjectType::MeasureEnd, &refused);
    if (refused)
        return nullptr;
    // A reference, so the shifts below move the view's own insertion point: first up by 256 when
    // there is a note, later right by 192 for the label.
    win::POINT& at = view->insertionPoint;
    if (note)
        at.y -= kNoteRaise;
    auto* mark =
        static_cast<MeasureEndObject*>(AllocScoreObject76(document, ObjectType::MeasureEnd));
    if (!mark)
        return nullptr;
    BracketCorners c;
    BracketLine::ConstructNew(&mark->bracket, &at, &c, kNewWidth, kNewHeight,
                              DefaultBracketLineWidth(document));
    char label[kLabelSize] = {};
    User().String(kNewLabelString, label, sizeof label);
    const win::LOGFONTA font = BracketLabelFont(kLabelHeight, kNormalWeight);
    const int slot = AddDocumentFont(document, &font, 0, 0);
    mark->flags = kWinFont;
    // A negative slot skips SetText. The built-in label steps in when the string lookup leaves the
    // buffer empty.
    if (slot < 0 || mark->SetText(document, label[0] ? label : "R.H.") < 0)
    {
        mark->Delete(view, nullptr, 0);
        return nullptr;
    }
    // Set only once SetText has succeeded, so a mark deleted above does not yet claim to own a
    // text.
    mark->flags |= kOwnsText;
    mark->fontSlot = static_cast<std::uint8_t>(slot);
    at.x += kLabelRight;
    if (note)
    {
        // A mark the note does not accept has no owner and is deleted here.
        if (!InsertUniqueMark(note, document, mark))
        {
            mark->Delete(view, nullptr, 0);
            return nullptr;
        }
        StorePinnedCorners(&mark->bracket, view, mark, &c, voice);
        mark->PlaceLabel(view, at);
        return mark;
    }
    // Attached first, so that the corners are stored as its owner reads them.
    AttachToCurrent(view, mark, ownerKind ? ownerKind : OwnerKindOf::StaffMeasure);
    StorePinnedCorners(&mark->bracket, view, mark, &c, voice);
    mark->PlaceLabel(view, at);
    return mark;
}

int MeasureEndObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    return RunMeasureEndDialog(this, reinterpret_cast<ScoreView*>(viewValue));
}
