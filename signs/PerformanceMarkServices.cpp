/*
 * Carries a performance mark through placing, editing and resetting. A new mark is anchored to a
 * note, a page or a staff measure, and is deleted when that owner is lacking or refuses it. A
 * dialog works on a copy: TakeDialogCopy asks MarkEdited whether it differs, swaps the contents in
 * and deletes the copy, so a caller must not touch the copy afterwards. Taking a copy and
 * resetting a mark both flag the document as modified.
 */
#include "signs/PerformanceMarkServices.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectLocator.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "view/ScoreView.h"

#include <cstring>

namespace
{
// The undo codes of a mark's Reset.
constexpr std::uint8_t kPerformanceMarkServicesUndoKind = 1;
constexpr std::uint8_t kUndoFollow = 7;
constexpr int kEnvelopeBytes = 32;

bool SameAnchor(const AnchoredPosition& a, const AnchoredPosition& b)
{
    return a.word0 == b.word0 && a.tick == b.tick && a.dx == b.dx && a.dy == b.dy;
}
} // namespace

int MarkMessage::ShownValue(const MidiMessage& m)
{
    // The block must hold at least 32 bytes before its first word is read. That word is low byte
    // first and signed: bytes 0x9C 0xFF give -100.
    if (m.TransitionKind() == kEnvelope && m.data && m.DataCount() >= kEnvelopeBytes)
        return static_cast<std::int16_t>(m.data[0] | m.data[1] << 8);
    return m.value;
}

std::uint8_t MusicFontSlotOf(ScoreDocument* document)
{
    // A negative slot means that no font could be added; it becomes 0 because the result is
    // unsigned.
    const int slot = document ? AddDocumentFont(document, &gMusicLogFont, 0, 0) : -1;
    return static_cast<std::uint8_t>(slot < 0 ? 0 : slot);
}

win::POINT InsertionPointInMeasure(ScoreView* view)
{
    win::POINT at = view->insertionPoint;
    PointsToMeasureRelative(view, &at, 1);
    return at;
}

win::POINT MeasurePointOnPage(ScoreView* view, win::POINT point)
{
    MeasurePointsToPage(view, &point, 1);
    return point;
}

ScoreObject* ChordOwnerOf(ScoreObject* object)
{
    if (!object || !IsNoteOrRest(object))
        return nullptr;
    ScoreObject* first = FirstChordNote(object);
    // When no first chord note is found, the note or rest stands as its own owner.
    return first ? first : object;
}

bool AttachNewMark(ScoreView* view, MidiSymbolObject* mark, ScoreObject* note, win::POINT page,
                   int ownerKind)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !mark)
        return false;
    // A note takes precedence over ownerKind, which is looked at only without one.
    if (note)
    {
        // The anchor's tick is unsigned, so a negative note tick is raised to 0; a plain cast
        // would turn -1 into 65535.
        mark->anchor.tick = static_cast<std::uint16_t>(note->Tick() < 0 ? 0 : note->Tick());
        mark->flags |= TextBearingObject::kFromStaffLine;
        if (!InsertUniqueMark(note, document, mark))
        {
            // The mark is gone after this, so a caller that gets false must drop its pointer.
            mark->Delete(view, nullptr, 0);
            return false;
        }
        mark->PointToAnchor(view, &page, &mark->anchor);
        return true;
    }
    if (ownerKind == OwnerKindOf::Page)
    {
        if (!view->location.page)
        {
            mark->Delete(view, nullptr, 0);
            return false;
        }
        // The anchor is filled in before the mark is attached to the page.
        PointsToPagePositions(view, &mark->anchor, &page, 1);
        AttachToCurrent(view, mark, OwnerKindOf::Page);
        return true;
    }
    if (!view->location.staffMeasure)
    {
        mark->Delete(view, nullptr, 0);
        return false;
    }
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    PagePointsToMeasurePositions(view, &locator, &mark->anchor, &page, 1);
    AttachToCurrent(view, mark, OwnerKindOf::StaffMeasure);
    return true;
}

bool MarkEdited(const MidiSymbolObject& a, const MidiSymbolObject& b)
{
    // The copy holds its own text: texts count as the same by their words.
    const bool sameText =
        a.text == b.text || (a.text && b.text && std::strcmp(a.text, b.text) == 0);
    if (!sameText || !SameAnchor(a.anchor, b.anchor) || a.flags != b.flags ||
        a.fontSlot != b.fontSlot || a.charset != b.charset || a.imageWidth != b.imageWidth ||
        a.imageHeight != b.imageHeight || a.glyph != b.glyph || a.ascent != b.ascent ||
        a.language != b.language)
        return true;
    const MidiMessage& m = a.message;
    const MidiMessage& n = b.message;
    if (m.value != n.value || m.secondValue != n.secondValue || m.flags != n.flags ||
        m.destination != n.destination || m.transitionByte != n.transitionByte ||
        m.number != n.number)
        return true;
    const bool dataA = m.CarriesData() && m.data && m.DataCount() > 0;
    const bool dataB = n.CarriesData() && n.data && n.DataCount() > 0;
    // A data block on one side only counts as an edit; the bytes are compared only when both sides
    // have one.
    if (dataA != dataB)
        return true;
    return dataA && std::memcmp(m.data, n.data, static_cast<std::size_t>(m.DataCount())) != 0;
}

void DiscardDialogCopy(ScoreView* view, MidiSymbolObject* copy)
{
    if (copy)
        copy->Delete(view, nullptr, 0);
}

// Every path discards the copy, even with a null mark, so ownership of it ends with this call.
int TakeDialogCopy(ScoreView* view, MidiSymbolObject* mark, MidiSymbolObject* copy,
                   std::size_t size, bool inserting)
{
    constexpr int kOk = 1;
    constexpr int kCancel = 2;
    if (!mark || !copy)
    {
        DiscardDialogCopy(view, copy);
        return kCancel;
    }
    // A new mark confirmed without any change still has to end as OK, so the comparison is skipped
    // when inserting.
    if (!inserting && !MarkEdited(*mark, *copy))
    {
        DiscardDialogCopy(view, copy);
        return kCancel;
    }
    // After the swap the copy holds the mark's old contents, and deleting it releases those
    // instead of the new ones. The size has to cover the whole concrete object, for both sides.
    SwapObjectContents(mark, copy, size);
    DiscardDialogCopy(view, copy);
    if (view && view->document)
        SetDocumentModified(view->document);
    return kOk;
}

int ResetMidiMark(MidiSymbolObject* mark, ObjectValue gripValue, std::uint8_t type)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    // Without a mark, view or document nothing is changed, yet the command still answers 1.
    if (!mark || !document)
        return 1;
    // The step opens before OnChanged alters the mark, and EndUndoStep below must be given the
    // same codes.
    ScoreDocument::BeginUndoStep(document, view, kPerformanceMarkServicesUndoKind, type,
                                 kUndoFollow);
    mark->OnChanged(reinterpret_cast<ObjectValue>(view));
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kPerformanceMarkServicesUndoKind, type, kUndoFollow);
    return 1;
}
