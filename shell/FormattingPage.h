#pragma once
// The "Formatting" page of the document property sheets: the automatic
// formatting switches and the spacing options the layout follows.
#include "win/dialog.h"

#include <cstdint>

struct DocumentSettings;
struct SheetPage;

// The page's choices as the two flag fields hold them.
struct FormattingChoice
{
    // Bits 1-7 of the formatting flags (bit 0 is not the page's).
    std::uint8_t formatting = 0;
    // Bits 0-6 of the spacing flags.
    std::uint16_t spacing = 0;
};

// Stores a choice into a block: formatting bits 1-7 and spacing bits 0-6;
// the other bits stay. With defaultsOnly the Lyrics bit is not copied (the
// defaults for new manuscripts keep their own).
void StoreFormattingChoice(const FormattingChoice& choice, DocumentSettings* block, bool defaultsOnly);

win::INT_PTR FormattingPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
extern SheetPage gFormattingSheetPage;
