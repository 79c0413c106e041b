#pragma once
// The automatic channel assignment: for one session the staves get
// computed channels, and their own records come back when it ends.
class ScoreDocument;

// Channels used (the next free one); 0 when no port has a device, 1 when
// the document's automatic assignment is off.
int AssignEasyMidiChannels(ScoreDocument* document, int install);
// The next free channel after giving each staff its channel.
int AssignChannelsPerStaff(ScoreDocument* document, int keyboardsApart);
void RestoreStaffMidiRecords(ScoreDocument* document);
