#pragma once
// One staff of a document: its settings and MIDI voices, its name label,
// its staff-anchored objects and one staff measure per measure index.
// Staff 0 is the master staff, never shown or saved; its staff measures
// lead to the measure columns that all staves share.
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "text/StaffLabelObject.h"

#include <cstddef>
#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScoreSystem;
class StaffMeasure;

// The staff record of the score file and of the staff dialogs: 40 bytes,
// little-endian, written and read field by field.
struct StaffSettings
{
    static constexpr std::size_t kSize = 40;

    std::uint16_t settingsA = 0;
    std::uint16_t settingsB = 0;
    std::int8_t baseVelocity = 0;
    std::int8_t transposition = 0;
    std::uint8_t timbres[4][4] = {};
    std::uint8_t voiceTimbres[4] = {};
    std::uint8_t staffOption = 0;
    std::uint8_t sizePercent = 0;
    std::uint8_t flags = 0;
    std::uint8_t staffNumber = 0;
    std::uint8_t pan = 0;
    std::uint8_t byte31 = 0;
    std::uint16_t reserved[4] = {};

    void Write(std::uint8_t out[kSize]) const;
    void Read(const std::uint8_t in[kSize]);
};

// The in-memory record mirrors the stored offsets.
static_assert(offsetof(StaffSettings, baseVelocity) == 4);
static_assert(offsetof(StaffSettings, timbres) == 6);
static_assert(offsetof(StaffSettings, voiceTimbres) == 22);
static_assert(offsetof(StaffSettings, staffOption) == 26);
static_assert(offsetof(StaffSettings, pan) == 30);
static_assert(offsetof(StaffSettings, reserved) == 32);
static_assert(sizeof(StaffSettings) == StaffSettings::kSize);

class Staff : public ScoreObject
{
  public:
    // Bytes of a timbre record.
    static constexpr int kTimbrePort = 0;
    static constexpr int kTimbreChannel = 1;
    static constexpr int kTimbrePatch = 2;
    static constexpr int kTimbreTransposition = 3;
    static constexpr std::uint8_t kNoPort = 255;
    static constexpr std::uint16_t kLineCountMask = 0x0F00;
    static constexpr int kLineCountShift = 8;
    static constexpr std::uint16_t kFiveLines = 0x0500;
    static constexpr std::uint8_t kNewStaffFlag = 0x01;
    // In the flag byte: an ossia staff (shown only where it holds music
    // unless the ossia option is on).
    static constexpr std::uint8_t kOssiaFlag = 0x10;
    static constexpr std::int8_t kDefaultVelocity = 64;
    static constexpr std::uint8_t kCentrePan = 64;
    static constexpr int kStepUnits = 64;
    // DisplayName's buffer, and the longest percussion label it asks for.
    static constexpr std::size_t kDisplayNameSize = 256;
    static constexpr std::size_t kPercussionLabelSize = 128;

    explicit Staff(ScoreDocument* owner);

    int IsHidden() override { return 0; }
    // CopyFrom: the settings and name label of another staff.
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::Document; }
    // DeleteContents: the staff measures and staff-anchored objects.
    void ReleaseParts(ScoreView* view, int keepParts) override;

    // The staff measure of a measure index, or null outside the array.
    // Inline (below): every walk over the cells asks it at every step.
    StaffMeasure* MeasureAt(int index) const;
    int LineCount() const { return (settingsB & kLineCountMask) >> kLineCountShift; }

    static int GetSettings(StaffSettings* record, const Staff* staff);
    static int SetSettings(Staff* staff, const StaffSettings* record);
    // The name under which dialogs list the staff, in one static buffer
    // that the next call overwrites; a long name is cut to the buffer.
    const char* DisplayName();
    // The page y of a staff step in the system (steps count down from the
    // staff's reference line) and back.
    int StepToY(const ScoreSystem* system, int step) const;
    int YToStep(const ScoreSystem* system, int y) const;

    std::uint16_t settingsA = 0;
    std::uint16_t settingsB = 0;
    std::int8_t baseVelocity = kDefaultVelocity;
    std::int8_t transposition = 0;
    std::uint8_t timbres[4][4] = {};
    std::uint8_t voiceTimbres[4] = {};
    std::uint8_t staffOption = 0;
    std::uint8_t sizePercent = 0;
    std::uint8_t flags = kNewStaffFlag;
    std::uint8_t staffNumber = 0;
    std::uint8_t pan = kCentrePan;
    std::uint8_t layoutWords[8] = {};
    // The channel records a session's automatic channel assignment computed,
    // the voices' own record indexes while they are lent, and whether they are.
    std::uint8_t computedTimbres[4][4] = {};
    std::uint8_t savedVoiceTimbres[4] = {};
    std::uint8_t recordsReplaced = 0;
    ObjectList staffObjects;
    // The document's measureCapacity entries.
    StaffMeasure** staffMeasures = nullptr;
    StaffLabelObject nameLabel;
    ScoreDocument* document;
};

inline StaffMeasure* Staff::MeasureAt(int index) const
{
    if (!staffMeasures || !document || index < 0 || index >= document->measureCapacity)
        return nullptr;
    return staffMeasures[index];
}

// A staff's memory from the document's pool, or null.
void* AllocStaff(ScoreDocument* document);
// A new staff with capacity staff measures; stops early (leaving null
// entries) when the pool runs out. columns, when given, holds the master
// staff's column of each measure index (every one of them present).
Staff* ConstructStaff(void* memory, ScoreDocument* document, int capacity,
                      MeasureColumn* const* columns = nullptr);
// A new staff with the settings of source (MIDI voices reset) and one
// empty staff measure per staff measure of source.
Staff* ConstructStaffCopy(void* memory, ScoreDocument* document, const Staff* source);

// The staff of the index; out of range gives the master staff.
Staff* StaffOfDocument(ScoreDocument* document, int index);
// The staff measure of a staff (index as above) at a measure index, or null.
StaffMeasure* StaffMeasureAt(ScoreDocument* document, int staffIndex, int measureIndex);
// 1, 2, ... 65535, then 0 for every later call.
int NextObjectId(ScoreDocument* document);
