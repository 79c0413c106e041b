#include "text/FontDialogs.h"

std::uint8_t gFontDialogForObject = 0;
FontChoice gTextFont{};

namespace
{
int CancelAtOnce(ScoreView*, FontChoice*)
{
    return kFontDialogCancel;
}
} // namespace

FontDialogRunner gSelectFontDialog = CancelAtOnce;
FontDialogRunner gSetImageDialog = CancelAtOnce;

int CreateInPlaceEditFont(ScoreView*)
{
    return 1;
}
