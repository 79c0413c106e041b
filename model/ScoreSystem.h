#pragma once
// One system of a page: a line of staves over a run of measures, with the
// y offset of every staff and a per-staff flag byte (bit 7 hides the staff
// in this system). Both arrays are pool blocks of staff count + 1 entries.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScorePage;

class ScoreSystem : public ScoreObject
{
  public:
    static constexpr std::uint8_t kHiddenStaff = 0x80;
    // The per-staff flag of the further systems of a new document.
    static constexpr std::uint8_t kNewSystemFlag = 16;
    static constexpr std::int32_t kMasterStaffOffset = -4096;

    ScoreSystem() : ScoreObject(ObjectType::System) {}
    // The factory's system on a page, arrays built as ConstructSystem does.
    ScoreSystem(ScoreDocument* document, ScorePage* owningPage);

    int IsHidden() override { return 0; }
    // Clears this system's place, arrays and run (the arrays are not
    // freed); 0 when other is not a system.
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::Page; }
    // Frees both arrays into the view's document's pool.
    void ReleaseParts(ScoreView* view, int keepParts) override;
    // The handles of the barline that opens the system.
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // Adds those handles to the view's ring.
    int OnSelected(ScoreView* view) override;
    // The column at the system's first measure duplicates.
    ScoreObject* Duplicate(ScoreView* view) override;
    // The opening barline is edited through the column of the first
    // measure: each of these hands itself to that column (nothing, 0,
    // without it).
    void RefreshGrip(SelectionGrip* grip, int flag) override;
    int EditProperties(ObjectValue view, ObjectValue grip) override;
    void DrawDragImage(ObjectValue grip, ObjectValue handle) override;
    void DrawAtGrip(SelectionGrip* grip, int flag) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue handle) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void SetCursor(ObjectValue view, ObjectValue hitKind) override;
    int FollowOwner(ObjectValue grip, ObjectValue a, ObjectValue b, ObjectValue c) override;
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue grip,
                       ObjectValue other) override;
    int OnInsertKey(ObjectValue view, ObjectValue object, ObjectValue grip) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;

    // Fits both arrays to a new staff count; new entries are 0, an array
    // whose chunk already holds the count keeps its place and an array that
    // cannot grow stays as it was.
    void ResizeStaffArrays(ScoreDocument* document, int oldCount, int newCount);
    int FirstVisibleStaff(ScoreDocument* document) const;
    int LastVisibleStaff(ScoreDocument* document) const;
    int NextVisibleStaff(ScoreDocument* document, int staff) const;
    // The column of the first measure in the view's document, or null.
    MeasureColumn* OpeningColumn(ScoreView* view) const;
    bool IsStaffHidden(int staff) const
    {
        return staffFlags && (staffFlags[staff] & kHiddenStaff) != 0;
    }

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t* staffOffsets = nullptr;
    std::uint8_t* staffFlags = nullptr;
    ScorePage* page = nullptr;
    std::int16_t firstMeasure = 0;
    std::int16_t lastMeasure = 0;
    std::uint8_t row = 0;
    std::uint8_t locked = 0;
};

// A system's memory from the document's pool, or null.
void* AllocSystem(ScoreDocument* document);
// A new system with offsets from the document's staff spacing and all
// flags 0; an array that cannot be made stays null. With room above the
// staff count the arrays hold room staves, so that resizing up to that
// count never moves them.
ScoreSystem* ConstructSystem(void* memory, ScoreDocument* document, ScorePage* page,
                             int room = 0);
// A new system with the template's offsets (built as ConstructSystem does
// without one) and every staff's flag set to flag; entry 0 stays 0.
ScoreSystem* ConstructSystemFrom(void* memory, ScoreDocument* document, ScorePage* page,
                                 const ScoreSystem* source, std::uint8_t flag);
