#pragma once
// The "Part Extract" page of the document property sheets: where an
// extracted part takes its layout from and which page items it copies.
#include "win/dialog.h"

struct SheetPage;

win::INT_PTR PartExtractPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam,
                                 win::LPARAM lParam);
extern SheetPage gPartExtractSheetPage;
