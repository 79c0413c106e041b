#include "view/ToolPalette.h"

#include "shell/Options.h"
#include "shell/Toolbars.h"
#include "shell/UserInterfaceServices.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

ToolPalette* gPaletteList = nullptr;
ToolPalette* gLastClickedPalette = nullptr;

namespace
{
constexpr char kInternalErrorText[] = "Internal error: the palette has no window.";

void Register(ToolPalette* palette)
{
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
        if (p == palette)
            return;
    palette->nextPalette = gPaletteList;
    gPaletteList = palette;
}

int ButtonSize()
{
    return gToolSize > 0 ? gToolSize : 24;
}

int Extent(std::int8_t size)
{
    return size > 0 ? size : ButtonSize();
}

void AddButtonTooltip(win::HWND host, const ToolRecord& record)
{
    if (!gPaletteTooltip || !record.stringId || !record.button)
        return;
    char text[80] = {};
    LoadUiString(static_cast<int>(record.stringId), text, sizeof text);
    win::TOOLINFO info{};
    info.cbSize = sizeof info;
    info.uFlags = win::TTF_IDISHWND | win::TTF_SUBCLASS;
    info.hwnd = host;
    info.uId = reinterpret_cast<win::UINT_PTR>(record.button);
    info.lpszText = text;
    win::SendMessage(gPaletteTooltip, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&info));
}
} // namespace

ToolPalette* FindPaletteOfWindow(win::HWND window)
{
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
        if (window && p->window == window)
            return p;
    return nullptr;
}

void UnregisterPalette(ToolPalette* palette)
{
    for (ToolPalette** link = &gPaletteList; *link; link = &(*link)->nextPalette)
        if (*link == palette)
        {
            *link = palette->nextPalette;
            palette->nextPalette = nullptr;
            break;
        }
    if (gLastClickedPalette == palette)
        gLastClickedPalette = nullptr;
}

void ToolPalette::AttachToWindow(win::HWND host, ToolRecord* records, int selectedIndex)
{
    if (!host)
    {
        ReportInternalError(kInternalErrorText);
        return;
    }
    window = host;
    table = records;
    selected = static_cast<std::uint8_t>(selectedIndex);
    draw = nullptr;
    buttonCount = 0;
    const int size = ButtonSize();
    for (ToolRecord* r = table; r && r->paletteId != 0; ++r, ++buttonCount)
    {
        r->owner = this;
        const int width = Extent(r->width);
        const int height = Extent(r->height);
        win::DWORD style = win::WS_CHILD | win::BS_OWNERDRAW;
        if (width >= size)
            style |= win::WS_VISIBLE;
        const int x = r->column * (width + 1) + r->xOffset + 1;
        const int y = r->row * (height + 1) + r->yOffset + 1;
        r->button = win::CreateWindowEx(
            0, "button", nullptr, style, x, y, width, height, host,
            reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(buttonCount)), nullptr, nullptr);
        AddButtonTooltip(host, *r);
    }
    if (table && selected < buttonCount && table[selected].style == 3)
        table[selected].on = 1;
    Register(this);
}

int ToolPalette::FindButton(win::HWND button) const
{
    for (int i = 0; button && table && i < buttonCount; ++i)
        if (table[i].button == button)
            return i;
    return -1;
}

void ToolPalette::LayoutButtons()
{
    for (int i = 0; table && i < buttonCount; ++i)
    {
        const ToolRecord& r = table[i];
        if (!r.button)
            continue;
        const int width = Extent(r.width);
        const int height = Extent(r.height);
        win::SetWindowPos(r.button, nullptr, r.column * (width + 1) + r.xOffset + 1,
                          r.row * (height + 1) + r.yOffset + 1, width, height,
                          win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOREDRAW);
    }
}

void ToolPalette::DrawButton(ScoreView* view, win::HDC dc, int index, int isSelected)
{
    if (!table || index < 0 || index >= buttonCount)
        return;
    ToolRecord& record = table[index];
    win::HDC own = nullptr;
    if (!dc)
    {
        if (!record.button)
            return;
        dc = own = win::GetDC(record.button);
        if (!dc)
            return;
    }
    if (draw)
        draw(view, dc, &record, isSelected);
    else
    {
        // PENDING: floating palettes paint the icon strip cell of the button
        // in a frame; hosted palettes always bring their own painting.
        win::RECT r{0, 0, Extent(record.width), Extent(record.height)};
        win::FillRect(dc, &r,
                      reinterpret_cast<win::HBRUSH>(
                          win::GetStockObject(isSelected ? win::BLACK_BRUSH : win::WHITE_BRUSH)));
    }
    if (own)
        win::ReleaseDC(record.button, own);
}

void ToolPalette::RedrawButton(ScoreView* view, int index)
{
    if (!table || index < 0 || index >= buttonCount)
        return;
    DrawButton(view, nullptr, index, table[index].style == 3 ? table[index].on : index == selected);
}

void ToolPalette::SelectButton(ScoreView* view, win::HDC dc, int index)
{
    if (!table || index < 0 || index >= buttonCount)
        return;
    gLastClickedPalette = this;
    ToolRecord& record = table[index];
    if (record.style != kToolStyleCommand)
    {
        // PENDING: tools, momentary buttons, toggles, alternates and option
        // buttons run the tool chain (drop, pick, sub-palettes) once the
        // floating palettes exist; hosted palettes only hold command buttons.
        return;
    }
    const int again = index == selected;
    const int old = selected;
    DrawButton(view, dc, index, 1);
    if (!again)
        DrawButton(view, nullptr, old, 0);
    if (window)
        win::PostMessage(window, win::WM_COMMAND, commandId + (again ? kToolCommandAgain : 0),
                         static_cast<win::LPARAM>(index));
    if (!again && old < buttonCount && table[old].handler)
        table[old].handler(view, kToolDropped, &table[old], nullptr, 0, 0, 0);
    selected = static_cast<std::uint8_t>(index);
    if (record.handler)
        record.handler(view, kToolPicked, &record, nullptr, 0, 0, 0);
}

int ToolPalette::OnDrawItem(ScoreView* view, const win::DRAWITEMSTRUCT* item)
{
    if (!item)
        return 0;
    const int index = FindButton(item->hwndItem);
    if (index < 0)
    {
        SetStatusText(0, "Notice: ToolIcon");
        return 0;
    }
    if (item->itemAction == win::ODA_DRAWENTIRE)
    {
        DrawButton(view, item->hDC, index,
                   table[index].style == 3 ? table[index].on : index == selected);
        return 0;
    }
    if (item->itemAction == win::ODA_SELECT && (item->itemState & win::ODS_SELECTED))
    {
        SelectButton(view, item->hDC, index);
        return 1;
    }
    return 0;
}
