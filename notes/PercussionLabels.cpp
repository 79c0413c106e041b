#include "notes/PercussionLabels.h"

void StaffPercussionLabel(Staff*, int, int, char* buffer, std::size_t size)
{
    if (buffer && size)
        buffer[0] = '\0';
}
