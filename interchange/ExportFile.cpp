/*
 * Answers every MIDI export request with a notice and returns 0, writing nothing.
 */
#include "interchange/ExportFile.h"

#include "model/UserServices.h"
#include "win/messages.h"

int ExportMidiFile(ScoreView*)
{
    User().Message("Exporting this kind of file is not available yet.", "Velmora",
                   win::MB_OK | win::MB_ICONINFORMATION);
    return 0;
}
