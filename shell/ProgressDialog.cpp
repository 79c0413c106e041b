#include "shell/ProgressDialog.h"

std::uint8_t gProgressCancelled = 0;

int OpenProgressDialog(ScoreView*, int, int, const char*)
{
    return gProgressCancelled;
}

void CloseProgressDialog()
{
    gProgressCancelled = 0;
}
