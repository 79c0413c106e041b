#pragma once
// Where one staff meets one measure: the clef, key and time signature in
// force at its start, the attached objects and four voice lists of notes
// and rests in tick order (a chord is a run of equal ticks).
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScoreView;
class Staff;
class TimedObject;

class StaffMeasure : public ScoreObject
{
  public:
    static constexpr int kVoices = 4;
    // Ticks closer than this are one position; entry positions are
    // multiples of kEntryGrid.
    static constexpr int kSameTick = 16;
    static constexpr int kEntryGrid = 32;
    static constexpr int kAlignReach = 64;
    static constexpr int kAlignPasses = 3;
    static constexpr std::uint16_t kClefMask = 0x000F;
    static constexpr std::uint16_t kKeyMask = 0x00F0;
    static constexpr int kKeyShift = 4;
    static constexpr std::uint16_t kSymbolTime = 0x0100;
    static constexpr std::uint16_t kKeptBit = 0x0200;
    static constexpr int kWholeTicks = 4096;

    StaffMeasure() : ScoreObject(ObjectType::StaffMeasure) {}
    // A staff measure with the program's default clef, key and time.
    static StaffMeasure* ConstructDefault(void* memory);

    int IsHidden() override { return 0; }
    // CopySettings: clef, key, bit 8 and time from previous; lists cleared
    // (not freed); 0 when previous is not a staff measure.
    int Assign(ScoreObject* previous) override;
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::Staff; }
    // DeleteLists: the attached list and the four voices.
    void ReleaseParts(ScoreView* view, int keepParts) override;

    // A list field holding a negative placeholder counts as missing.
    ObjectList* AttachedField();
    // Inline: every walk over the notes starts here.
    ObjectList* VoiceField(int voice) const
    {
        if (voice < 0 || voice >= kVoices || !voices[voice] || voices[voice] == kPlaceholderList)
            return nullptr;
        return voices[voice];
    }
    // The attached list, created empty when missing; null when exhausted.
    ObjectList* AttachedList();
    ScoreObject* FirstAttached();
    // Inserts the object (and its chain) at the head of the attached list;
    // the document is marked modified even when no list can be made.
    void Attach(ScoreObject* object);
    // The voice's list, created when missing; null for a bad voice.
    ObjectList* VoiceList(int voice);
    ScoreObject* FirstInVoice(int voice) const
    {
        ObjectList* list = VoiceField(voice);
        ScoreObject* first = list ? list->next : nullptr;
        return IsNoteOrRest(first) ? first : nullptr;
    }
    int VoicesEmpty() const;
    int IsEmpty();
    // The last note or rest of the voice starting before tick + 16.
    ScoreObject* LastAtOrBefore(int tick, int voice) const;

    int ShiftVoiceTicks(int voice, int fromTick, int delta);
    void AlignVoiceTicks(int voice);
    int RepairVoiceChain(int voice);
    // The entry position for a note wanted at tick in the voice.
    int NextFreeTick(int voice, int tick, int useTuplets, int unused = 0) const;
    int ClefAt(int tick);
    int KeyAt(int tick);

    void DeleteVoice(ScoreView* view, int voice);
    void DeleteVoices(ScoreView* view);
    void SetHideFlags(std::uint8_t mask, int on);
    void SetShowFlags(std::uint8_t mask, int on);

    int Clef() const { return clefKey & kClefMask; }
    int Key() const { return (clefKey & kKeyMask) >> kKeyShift; }
    // beats << beatShift, 0 meaning a whole note.
    int TimeSignatureTicks() const;
    ScoreDocument* Document() const;

    std::uint16_t clefKey = 0;
    std::uint8_t hideFlags = 0;
    std::uint8_t beats = 0;
    std::uint8_t beatShift = 0;
    std::uint8_t showFlags = 0;
    ObjectList* attached = nullptr;
    ObjectList* voices[kVoices] = {};
    Staff* staff = nullptr;
    MeasureColumn* column = nullptr;
};

// The clef, key and time signature of a staff measure with no earlier one
// to copy: treble clef, no accidentals, 4/4.
extern std::uint8_t gDefaultClef;
extern std::uint8_t gDefaultKey;
extern std::uint8_t gDefaultBeats;
extern std::uint8_t gDefaultBeatShift;

// A staff measure's memory from the document's pool, or null.
void* AllocStaffMeasure(ScoreDocument* document);

// Adds delta to the ticks of the objects of a list from fromTick on,
// stopping before a tick that would become negative; 0 without a list head.
int ShiftTicksFrom(ScoreObject* object, int fromTick, int delta);

// Attaches an object where the view stands: at the head of the current
// page's list (58), of the current staff measure's attached list (60, 62)
// or, for a staff label, of the current staff's list (61); the document is
// marked modified. Nothing happens without such a current place.
void AttachToCurrent(ScoreView* view, ScoreObject* object, int ownerKind);
