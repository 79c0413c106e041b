/*
 * Registers the object kinds of model, notes, signs, text and views, then the column spacing
 * hooks.
 */
#include "view/ObjectKindSetup.h"

#include "model/ObjectKinds.h"
#include "model/PrototypeTable.h"
#include "notes/NoteKinds.h"
#include "render/LayoutHookSetup.h"
#include "signs/SignKinds.h"
#include "text/TextKinds.h"
#include "view/ViewKinds.h"

void RegisterObjectKinds()
{
    // A local static is initialised once, so later calls skip the lambda.
    static const bool registered = []
    {
        RegisterModelKinds();
        RegisterNoteKinds();
        RegisterSignKinds();
        RegisterTextKinds();
        RegisterViewKinds();
        RegisterColumnSpacingHooks();
        return true;
    }();
    (void)registered;
}
