/*
 * Runs a modal dialog for a view, from a dialog procedure or a dialog object, and puts the view's
 * saved location back once the dialog has returned.
 */
#include "view/ViewDialogs.h"

#include "shell/DialogObject.h"
#include "shell/DialogRunners.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

win::INT_PTR RunViewDialog(ScoreView* view, win::HWND owner, win::DLGPROC proc, int dialogId)
{
    if (!proc || dialogId == 0)
        return kViewDialogNotRun;
    ViewLocation saved{};
    // A null view is allowed: the dialog still runs, with nothing saved or restored.
    if (view)
        SaveViewLocation(&saved, view);
    const win::INT_PTR result = RunModalDialog(view, owner, dialogId, proc);
    if (view)
        RestoreViewLocation(&saved);
    return result;
}

std::intptr_t ScoreView::RunViewDialogObject(ScoreView* view, win::HWND owner, DialogObject* dialog)
{
    if (!dialog)
        return kViewDialogNotRun;
    ViewLocation saved{};
    if (view)
        SaveViewLocation(&saved, view);
    const win::INT_PTR result = dialog->RunDialog(owner);
    if (view)
    {
        BringToFront(view);
        RestoreViewLocation(&saved);
    }
    return result;
}
