#pragma once
// The font dialogs that edit one object's font: "Select Font" (846) and
// "Set Image" (862).
#include "render/Fonts.h"

#include <cstdint>

class ScoreView;

constexpr int kFontDialogOk = 1;
constexpr int kFontDialogCancel = 2;

// Set while a font dialog works for one object (not for a style).
extern std::uint8_t gFontDialogForObject;
// The choice the Set Image dialog edits.
extern FontChoice gTextFont;

// A dialog run: the choice to edit in place; the dialog's result.
using FontDialogRunner = int (*)(ScoreView* view, FontChoice* choice);
// PENDING: the dialogs come with the dialog layer; until then these
// runners end at once with Cancel and change nothing. Tests put their own.
extern FontDialogRunner gSelectFontDialog;
extern FontDialogRunner gSetImageDialog;

// PENDING: makes the font of the in-place text editor from gTextFont; the
// stand-in has nothing to make and succeeds.
int CreateInPlaceEditFont(ScoreView* view);
