#pragma once
// The name label of a staff: a text block drawn right-justified in front
// of each system, the full name in the first system and the short name
// (after the last backslash) in every later one.
#include "model/ObjectTypes.h"
#include "text/TextObject.h"

#include <cstddef>
#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreSystem;
class Staff;

// The label's default QuickFont ("Staff Name").
constexpr int kStaffNameQuickFont = 14;
// Bit 6 of a system's per-staff flags hides the label in that system.
constexpr std::uint8_t kStaffLabelHiddenInSystem = 0x40;
// Bits of the low byte of a staff's second settings word.
constexpr std::uint16_t kStaffBraceBits = 0x000F;
constexpr std::uint16_t kStaffBracketBits = 0x00F0;
// The gap between a label and what stands in front of its system.
constexpr int kLabelGap = 128;
constexpr int kLeftmostLabelX = -30720;
// The label's middle sits this far above the staff's reference line.
constexpr int kLabelMiddleRaise = 256;
constexpr int kDefaultLabelBox = 512;

class StaffLabelObject : public TextObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::StaffLabel;

    explicit StaffLabelObject(ScoreDocument* = nullptr);
    static StaffLabelObject* ConstructForFactory(void* memory, ScoreDocument* document);
    // The label embedded in every staff; its owner link is the staff's list.
    static StaffLabelObject* ConstructEmbedded(StaffLabelObject* label, ScoreObject* staff);

    int OwnerKind() override { return OwnerKindOf::Staff; }
    int CanChangeOwner() override { return 0; }
    // Only the text goes; the label stays in its staff.
    void Delete(ScoreView* view, ScoreObject** reference, int keepParts) override;
    void DrawWithBounds(ScoreView* view, win::RECT* bounds) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // (view, ...): EditStaffLabel.
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // Reset Item Position places every label anew.
    int FollowOwner(ObjectValue grip, ObjectValue second, ObjectValue deltaOut,
                    ObjectValue force) override;
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue) override;
    void ShownText(ScoreView* view, char* out, std::size_t size) override;
};

// The short-name rule on a copy of a label's text: the full name in the
// document's first system, else the short name right-aligned to the full
// name's longest line; a text without a backslash stays.
void StaffLabelShortName(ScoreView* view, char* text);
// Same, for the first system or any other.
void StaffLabelShortNameIn(bool firstSystem, char* text);

// Where a label of the box width goes in front of the system: the x of
// its left edge (never left of -30720) for the staff's brace and bracket.
int StaffLabelX(ScoreDocument* document, const ScoreSystem* system, const Staff* staff, int boxWidth);
// The allowance of Reset Item Position: both when some staff has a brace
// and a bracket, else the larger that is in use.
int StaffLabelAllowance(ScoreDocument* document);

// The room from a system's start to the right edge of the labels before
// it: the bracket column, the braces and brackets in use and the gap.
int StaffLabelDistance(ScoreDocument* document);
// Lays the staff's label out right-justified at the size of its text as
// the system shows it (any system when null); its box width.
int FitStaffLabel(ScoreView* view, ScoreSystem* system, int staff);
// An imported name: the staff's label laid out as the score's first
// system shows it and anchored the label distance before the system's
// start, where Reset Item Position puts it across; its box width (0
// without a text).
int PlaceImportedStaffLabel(ScoreView* view, int staff);
// The same for every staff; the widest box.
int PlaceImportedStaffLabels(ScoreView* view);

// The staff label's insert operation: dialog 897 for the current staff's
// label at measure 1; the label after OK, else null.
StaffLabelObject* EditStaffLabel(ScoreView* view);
// Places every label with a text anew; false when nothing was placed.
bool ResetStaffLabelPositions(ScoreView* view);

struct ToolRecord;
int StaffLabelToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                          win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// The text block tool: a click places a block (on a note when one is hit).
int TextBlockToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
