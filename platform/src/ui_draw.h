#pragma once
// Small drawing helpers the layer's own parts (frames, menus, scroll bars)
// share, so that they look the same everywhere.
#include "win/gdi.h"

#include <string>

namespace win::detail
{

// The layer's user-interface font (8-point sans), bold for captions.
HFONT UiFont(bool bold = false);
void FillSolid(HDC hdc, const RECT& r, COLORREF color);
// A raised (or sunken) two-line 3D edge just inside r.
void DrawEdge3D(HDC hdc, const RECT& r, bool raised);
// Text with its "&x" mnemonic underlined (and "&&" as one '&'), top-left at (x, y).
void DrawMnemonicText(HDC hdc, int x, int y, const std::string& text, COLORREF color);
// Width of such a text in the current font.
int MnemonicTextWidth(HDC hdc, const std::string& text);
int UiTextHeight(HDC hdc);
// A filled triangle pointing right, left, up or down ('r', 'l', 'u', 'd'), centred in r.
void DrawArrowGlyph(HDC hdc, const RECT& r, char direction, COLORREF color);

} // namespace win::detail
