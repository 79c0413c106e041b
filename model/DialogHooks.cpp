/*
 * Holds the current dialog hooks behind one pointer, which falls back to the headless defaults and
 * so is not null.
 */
#include "model/DialogHooks.h"

namespace
{
DialogHooks gHeadlessDialogs;
DialogHooks* gDialogs = &gHeadlessDialogs;
} // namespace

ScoreView* DialogHooks::ImportFileByExtension(const char*)
{
    return nullptr;
}

ScoreView* DialogHooks::ImportFile()
{
    return nullptr;
}

int DialogHooks::RunSetupKeyTimeDialog(ScoreView*)
{
    return 2;
}

DialogHooks& Dialogs()
{
    return *gDialogs;
}

DialogHooks* SetDialogHooks(DialogHooks* hooks)
{
    // Before any registration this is the headless object, not null.
    DialogHooks* former = gDialogs;
    gDialogs = hooks ? hooks : &gHeadlessDialogs;
    return former;
}
