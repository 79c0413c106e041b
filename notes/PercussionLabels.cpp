/*
 * Turns the MIDI program or drum key of a staff's voice into display text. StaffPercussionLabel
 * reads the channel, line count and program from the staff and passes them to PercussionLabel,
 * which lets PercussionMode choose the wording and returns the length of the text written to the
 * caller's buffer. No state is kept between calls.
 */
#include "notes/PercussionLabels.h"

#include "model/Staff.h"
#include "notes/KeyNames.h"
#include "notes/PercussionMaps.h"
#include "model/UserServices.h"

#include <cstdio>
#include <cstring>

namespace
{
// The General MIDI program names follow this string id in program order.
constexpr int kProgramNameStrings = 150;

void FormatNumbered(char* buffer, std::size_t size, const char* title, int value)
{
    // Zero drops the number: 0 gives "Percussion", while 38 gives the title followed by 38 padded
    // to three columns.
    if (value)
        std::snprintf(buffer, size, "%s %3d", title, value);
    else
        std::snprintf(buffer, size, "%s", title);
}

void FormatFixedKey(char* buffer, std::size_t size, int key)
{
    if (const char* name = DrumKeyName(key))
        std::snprintf(buffer, size, " %s", name);
    else if (key < kFirstDrumKey)
        std::snprintf(buffer, size, "  MIDI Key %3d", key);
    else
        std::snprintf(buffer, size, "MIDI Key %3d", key);
    // The length is at most size - 1, so the suffix is cut short in a small buffer rather than
    // written past its end.
    const std::size_t length = std::strlen(buffer);
    std::snprintf(buffer + length, size - length, " **");
}
} // namespace

int PercussionLabel(int usePercussion, int clef, int channel, int lines, int programOrKey,
                    char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    // Keeps the value in 0..127, so 128 wraps to 0.
    const int value = programOrKey & 127;
    switch (PercussionMode(usePercussion, clef, channel, lines))
    {
    case PercussionModes::None:
        User().String(kProgramNameStrings + value, buffer, size);
        break;
    case PercussionModes::Plain:
        FormatNumbered(buffer, size, "Percussion", value);
        break;
    case PercussionModes::FixedKey:
        FormatFixedKey(buffer, size, value);
        break;
    case PercussionModes::General:
        FormatNumbered(buffer, size, "Percussion (G.M.)", value);
        break;
    default:
        FormatNumbered(buffer, size, "Percussion (P.A.S.)", value);
        break;
    }
    return static_cast<int>(std::strlen(buffer));
}

int StaffPercussionLabel(const Staff* staff, int clef, int voice, char* buffer, std::size_t size)
{
    // Tested before the staff, because the null-staff path writes a terminator.
    if (!buffer || size == 0)
        return 0;
    if (!staff)
    {
        buffer[0] = '\0';
        return 0;
    }
    return PercussionLabel(staff->flags & 1, clef, VoiceChannel(staff, voice), StaffLines(staff),
                           VoiceProgram(staff, voice), buffer, size);
}
