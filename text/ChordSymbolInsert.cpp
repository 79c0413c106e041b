// A chord symbol made or edited through the "Select Chord and Symbol"
// dialog.
#include "model/ObjectChains.h"
#include "model/ObjectLocator.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "text/ChordSets.h"
#include "text/ChordSymbolObject.h"
#include "text/SelectChordDialog.h"
#include "view/ScoreView.h"

#include <algorithm>

namespace
{
constexpr int kOk = 1;
// New symbols start at least this far above the staff's top line, and
// this far above the stem tip of the chord they name.
constexpr int kAboveStaff = 640;
constexpr int kAboveStemTip = 128;

// The height a symbol without a diagram leaves below its name.
int InsertedDiagramHeight()
{
    // frameHeight counts quarters of the natural height, with 0 standing for full size. A set with
    // 4 frets has a natural height of 4 * 112 + 34 = 482, so a frameHeight of 3 gives 482 * 3 / 4
    // = 361.
    const int natural = ChordSymbolObject::NaturalDiagramHeight();
    const int frame = gChordSetHeader.frameHeight;
    return frame == 0 || frame == 4 ? natural : natural * frame / 4;
}

// A note takes precedence over ownerKind; without one the symbol goes to the page or, for other
// kinds, to the staff measure at the view's location. On false the symbol has no owner yet and the
// caller must delete it.
bool Attach(ScoreView* view, ChordSymbolObject* symbol, ScoreObject* note, win::POINT page, int ownerKind)
{
    ScoreDocument* document = view->document;
    if (note)
    {
        // The tick is clamped first because a negative one would wrap to a large value in 16 bits.
        symbol->anchor.tick = static_cast<std::uint16_t>(std::max(0, note->Tick()));
        if (!InsertUniqueMark(note, document, symbol))
            return false;
        symbol->PointToAnchor(view, &page, &symbol->anchor);
        return true;
    }
    if (ownerKind == OwnerKindOf::Page)
    {
        if (!view->location.page)
            return false;
        PointsToPagePositions(view, &symbol->anchor, &page, 1);
        AttachToCurrent(view, symbol, OwnerKindOf::Page);
        return true;
    }
    if (!view->location.staffMeasure)
        return false;
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    PagePointsToMeasurePositions(view, &locator, &symbol->anchor, &page, 1);
    AttachToCurrent(view, symbol, OwnerKindOf::StaffMeasure);
    return true;
}
} // namespace

ScoreObject* ChordSymbolObject::Insert(ScoreView* view, ObjectValue noteValue, ObjectValue ownerKind, ObjectValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    auto* note = reinterpret_cast<ScoreObject*>(noteValue);
    // A note that already carries a chord symbol is refused before anything is created.
    if (note && FindAttachedObject(note, ObjectType::ChordSymbol, 1))
        return nullptr;
    // Taken before the symbol is created, so that cancelling the dialog can put the document's
    // change count back.
    const std::int32_t changes = document->pool ? document->pool->changeCount : 0;
    auto* symbol = document->NewObject<ChordSymbolObject>();
    if (!symbol)
        return nullptr;
    symbol->carriedOption = gChordCarriedOption;
    // The set must be loaded before the dialog runs and before InsertedDiagramHeight reads its
    // header.
    LoadChordSetOfDocument(document);

    win::POINT page = view->insertionPoint;
    if (const ScoreSystem* system = view->location.system)
    {
        const int staffIndex = view->location.staffIndex;
        const int staffTop =
            system->y + (system->staffOffsets && staffIndex >= 0 ? system->staffOffsets[staffIndex] : 0);
        // y grows downwards, so the minimum is the higher place. With the staff top at 2000, a
        // click at 1900 is lifted to 1360.
        page.y = std::min(page.y, staffTop - kAboveStaff);
    }
    if (note)
    {
        auto* first = static_cast<TimedObject*>(FirstChordNote(note));
        win::POINT head{};
        // stemLength is signed and negative for an upward stem: a head at 1900 with stemLength
        // -448 gives 1900 - 448 - 128 = 1324, which beats 1360.
        if (first && first->AnchorPoint(view, &head))
            page.y = std::min(page.y, head.y + first->stemLength - kAboveStemTip);
    }

    if (RunSelectChordDialog(view, symbol) != kOk)
    {
        symbol->Delete(view, nullptr, 0);
        SetDocumentChangeCount(document, static_cast<std::uint32_t>(changes));
        return nullptr;
    }
    // Without a diagram the name moves down into the room the diagram would have taken.
    if (symbol->showDiagram == 0)
        page.y += InsertedDiagramHeight();
    if (!Attach(view, symbol, note, page, static_cast<int>(ownerKind)))
    {
        symbol->Delete(view, nullptr, 0);
        return nullptr;
    }
    // Called for its side effect: it fills in the image size when that is still zero.
    win::SIZE size{};
    symbol->Extent(&size, view);
    return symbol;
}

int ChordSymbolObject::EditProperties(ObjectValue viewValue, ObjectValue grip)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    const std::uint8_t hadDiagram = showDiagram;
    if (RunSelectChordDialog(view, this) != kOk)
        return 0;
    // The name stays where it was: the symbol grows or shrinks upwards.
    if (grip && (hadDiagram != 0) != (showDiagram != 0))
    {
        // With 4 frets the height is 482: turning the diagram on takes 482 off dy, turning it off
        // adds it back.
        const int height = NaturalDiagramHeight();
        anchor.dy = static_cast<std::int16_t>(anchor.dy + (showDiagram ? -height : height));
    }
    return 1;
}
