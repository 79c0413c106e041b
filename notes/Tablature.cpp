/*
 * Turns a note's place on a tablature staff into the key it sounds. TablaturePitch picks a tuning
 * by the staff's program and line count, finds the string from the note's position, then adds the
 * fret held in the notehead and the staff's offset.
 */
#include "notes/Tablature.h"

#include "model/Staff.h"
#include "notes/PercussionMaps.h"
#include "notes/TimedObject.h"

constexpr TablatureTuning kTablatureTunings[] = {
    {24, 31, 6, {52, 57, 62, 67, 71, 76}}, {32, 39, 5, {35, 40, 45, 50, 55}},
    {105, 105, 5, {67, 48, 55, 59, 62}},   {105, 105, 4, {60, 67, 74, 81}},
    {255, 255, 4, {55, 62, 69, 76}},
};
constexpr int kTablatureTuningCount =
    static_cast<int>(sizeof kTablatureTunings / sizeof kTablatureTunings[0]);

namespace
{
constexpr int kTopStringPosition = -10;
} // namespace

const TablatureTuning& TablatureTuningFor(int program, int lines)
{
    // The first row that fits wins, so order matters. Program 32 on six lines fits no row and
    // falls back to the first.
    for (const TablatureTuning& t : kTablatureTunings)
        if (program >= t.firstProgram && program <= t.lastProgram && t.maxLines >= lines)
            return t;
    return kTablatureTunings[0];
}

int TablatureOffset(const Staff* staff)
{
    // The staff's further setting byte holds the offset.
    return staff ? static_cast<std::int8_t>(staff->staffOption) : 0;
}

int TablaturePitch(const Staff* staff, const TimedObject* note)
{
    if (!note)
        return kNoPitch;
    const int position = note->staffPosition;
    if (position > 0 || position < kTopStringPosition || position % 2 != 0)
        return kOffStringKey;
    const int string = -position / 2;
    const int lines = StaffLines(staff);
    const TablatureTuning& tuning = TablatureTuningFor(VoiceProgram(staff, 0), lines);
    // A staff with more lines than the tuning has strings, or a line above
    // its top string, names no string.
    const int index = tuning.maxLines - lines + string;
    if (index < 0 || index >= tuning.maxLines)
        return kNoPitch;
    // Under program 24, position -4 is string 2: six lines give index 2, key 62, and four lines
    // give index 4, key 71.
    int key = tuning.openKeys[index];
    if (note->noteheadKind >= TimedObject::kFirstFretHead)
        key += note->noteheadKind - TimedObject::kFirstFretHead;
    return key + TablatureOffset(staff);
}
