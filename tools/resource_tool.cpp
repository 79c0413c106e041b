// Lists the program's compiled resources, one line per resource:
//   DIALOG 822 "Insert Pages"   MENU CHILDMENU   STRING 1626 "Unable to locate font %s."
//   ACCEL Zentacc Ctrl+N 57600  CURSOR 383       ICON 403   BITMAP 90
//   resource_tool --list
// or draws every dialog without a screen into DIR/<id>.png (the dialog's
// client area, the template's size in pixels), contact sheets of several
// dialogs with their ids and captions (DIR/sheet-NN.png) and an index
// (DIR/index.tsv: id, width, height, sheet, caption, stand-in classes):
//   resource_tool --sheet DIR [--language N]
// With --language the dialogs are drawn translated into the dictionary's
// language N (0 is the first; the library is found beside the tool).
#include "resources/ResourceText.h"
#include "shell/Languages.h"
#include "shell/Translation.h"

#include "win/dialog.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/resource.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Gives the printable form of a resource name: an integer name becomes its digits, so 822 gives
// "822", and a textual name is copied. ResourceName turns the result back into a name the resource
// calls take.
std::string NameText(win::LPCSTR name)
{
    // An integer name is a small number carried in the pointer itself. It has to be told apart
    // first, because reading it as a string would follow an address that does not exist.
    if (win::IS_INTRESOURCE(name))
        return std::to_string(reinterpret_cast<win::ULONG_PTR>(name));
    return name;
}

// Enumeration callback for --list: loads the resource it is handed and prints it in the form its
// type calls for. Strings and accelerators print one line for each entry, the other types one line
// for the whole resource.
win::BOOL PrintOne(win::HMODULE module, win::LPCSTR type, win::LPSTR name, win::LONG_PTR)
{
    const win::WORD typeId = static_cast<win::WORD>(reinterpret_cast<win::ULONG_PTR>(type));
    win::HRSRC r = win::FindResource(module, name, type);
    const auto* data = static_cast<const win::BYTE*>(win::LockResource(win::LoadResource(module, r)));
    const win::DWORD size = win::SizeofResource(module, r);
    const std::string label = NameText(name);
    switch (typeId)
    {
    case 5:
        std::printf("DIALOG %s \"%s\"\n", label.c_str(),
                    ResourceText::EscapedText(ResourceText::DialogCaption(data, size)).c_str());
        break;
    case 4:
        std::printf("MENU %s\n", label.c_str());
        break;
    case 6:
        // A string resource is a block of up to 16 strings, and its name is the block number from
        // which the ids are worked out. Block 102 starts at (102 - 1) * 16 = 1616, so string 1626
        // is the entry at index 10 in it.
        for (const ResourceText::StringItem& s : ResourceText::StringBlockItems(data, size,
                                                                     static_cast<int>(reinterpret_cast<win::ULONG_PTR>(name))))
            std::printf("STRING %d \"%s\"\n", s.id, ResourceText::EscapedText(s.text).c_str());
        break;
    case 9:
        for (const ResourceText::AccelItem& a : ResourceText::AcceleratorItems(data, size))
            std::printf("ACCEL %s %s %u\n", label.c_str(), ResourceText::KeyName(a.flags, a.key).c_str(),
                        a.command);
        break;
    case 1:
        std::printf("CURSOR %s\n", label.c_str());
        break;
    case 3:
        std::printf("ICON %s\n", label.c_str());
        break;
    case 2:
        std::printf("BITMAP %s\n", label.c_str());
        break;
    default:
        break;
    }
    // TRUE asks the enumeration to go on; FALSE would end the listing after this resource.
    return win::TRUE;
}

// ---- drawing the dialogs ----

// Stands in for a control class the program does not have yet: a framed,
// crossed box naming the class.
win::LRESULT PlaceholderProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (msg != win::WM_PAINT)
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    win::PAINTSTRUCT ps;
    const win::HDC hdc = win::BeginPaint(hwnd, &ps);
    win::RECT r;
    win::GetClientRect(hwnd, &r);
    const win::HBRUSH white = win::CreateSolidBrush(win::RGB(255, 255, 255));
    win::FillRect(hdc, &r, white);
    win::DeleteObject(white);
    const win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, win::RGB(128, 128, 128));
    const win::HGDIOBJ oldPen = win::SelectObject(hdc, pen);
    win::MoveToEx(hdc, r.left, r.top, nullptr);
    // The rectangle's right and bottom lie one past the last pixel, hence the - 1. LineTo leaves
    // out its end point, but the next line starts there, so the frame closes.
    win::LineTo(hdc, r.right - 1, r.top);
    win::LineTo(hdc, r.right - 1, r.bottom - 1);
    win::LineTo(hdc, r.left, r.bottom - 1);
    win::LineTo(hdc, r.left, r.top);
    // The frame ended at the top left corner, so this diagonal needs no MoveToEx before it. The
    // other diagonal starts from a new corner and does.
    win::LineTo(hdc, r.right - 1, r.bottom - 1);
    win::MoveToEx(hdc, r.right - 1, r.top, nullptr);
    win::LineTo(hdc, r.left, r.bottom - 1);
    // The pen has to be out of the device context before it is deleted.
    win::SelectObject(hdc, oldPen);
    win::DeleteObject(pen);
    char name[128] = {};
    win::GetClassName(hwnd, name, sizeof name);
    const std::string label = std::string("[") + name + "]";
    // Uses the font the dialog gave the control, so the label matches its neighbours. WM_GETFONT
    // can answer 0 when no font was set; then there may be no old font to put back, which is why
    // the restore below is conditional.
    const win::HGDIOBJ oldFont = win::SelectObject(
        hdc, reinterpret_cast<win::HGDIOBJ>(win::SendMessage(hwnd, win::WM_GETFONT, 0, 0)));
    // An opaque white background keeps the label readable where the two diagonals cross behind it.
    win::SetBkMode(hdc, win::OPAQUE);
    win::SetBkColor(hdc, win::RGB(255, 255, 255));
    win::DrawText(hdc, label.c_str(), -1, &r, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE);
    if (oldFont != nullptr)
        win::SelectObject(hdc, oldFont);
    win::EndPaint(hwnd, &ps);
    return 0;
}

// Tests a class by creating a small popup of it and destroying it at once. The popup lacks
// WS_VISIBLE, so it is not shown, but the class's window procedure does run. A class that refuses
// creation counts as missing too.
bool ClassExists(const std::string& name)
{
    const win::HWND probe = win::CreateWindowEx(0, name.c_str(), "", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                                nullptr, nullptr, nullptr);
    if (probe == nullptr)
        return false;
    win::DestroyWindow(probe);
    return true;
}

// Registers a placeholder under each class name the program lacks; the
// names that needed one.
std::vector<std::string> StandInsFor(const std::vector<std::string>& classes)
{
    std::vector<std::string> standIns;
    for (const std::string& name : classes)
    {
        win::WNDCLASSEX known;
        if (win::GetClassInfoEx(nullptr, name.c_str(), &known) && known.lpfnWndProc == PlaceholderProc)
        {
            standIns.push_back(name);
            continue;
        }
        if (ClassExists(name))
            continue;
        win::WNDCLASSEX wc;
        wc.style = win::CS_GLOBALCLASS;
        wc.lpfnWndProc = PlaceholderProc;
        wc.lpszClassName = name.c_str();
        // A name whose registration fails is left out of the list; a dialog that needs the class
        // then shows the failure when it is created.
        if (win::RegisterClassEx(&wc) != 0)
            standIns.push_back(name);
    }
    return standIns;
}

// Dialog procedure for the drawings. TRUE for WM_INITDIALOG accepts the default focus, and FALSE
// for the rest leaves the messages to the dialog manager, so the controls show what the template
// gives them.
win::INT_PTR QuietProc(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM)
{
    return msg == win::WM_INITDIALOG ? win::TRUE : win::FALSE;
}

// Dispatches what is queued and returns as soon as the queue is empty, where a GetMessage loop
// would wait for more. DrawDialog calls it once to let the controls paint and once after
// destroying the window, so nothing is left over for the next dialog.
void PumpMessages()
{
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
}

// Image buttons whose text names one of the program's bitmaps or icons
// show it, as their dialogs give it at run time.
void ShowNamedImages(win::HWND dialog)
{
    const win::HMODULE program = win::GetModuleHandle(nullptr);
    for (win::HWND c = win::GetWindow(dialog, win::GW_CHILD); c != nullptr; c = win::GetWindow(c, win::GW_HWNDNEXT))
    {
        char cls[32] = {};
        char text[64] = {};
        win::GetClassName(c, cls, sizeof cls);
        win::GetWindowText(c, text, sizeof text);
        const win::DWORD style = static_cast<win::DWORD>(win::GetWindowLong(c, win::GWL_STYLE));
        // Class names are compared without regard to case, as Windows does, since a template may
        // spell the class "BUTTON". A button without text names no image.
        if (strcasecmp(cls, "Button") != 0 || text[0] == '\0')
            continue;
        if (style & win::BS_BITMAP)
        {
            // A text that matches no bitmap loads nothing, and the button keeps its plain look.
            // Icons below are treated the same way.
            if (const win::HBITMAP image = win::LoadBitmap(program, text))
                win::SendMessage(c, win::BM_SETIMAGE, win::IMAGE_BITMAP, reinterpret_cast<win::LPARAM>(image));
        }
        else if (style & win::BS_ICON)
        {
            if (const win::HICON image = win::LoadIcon(program, text))
                win::SendMessage(c, win::BM_SETIMAGE, win::IMAGE_ICON, reinterpret_cast<win::LPARAM>(image));
        }
    }
}

// What is kept of one drawn dialog. DrawDialog fills everything but sheet, which WriteSheets sets,
// counting from 1; the index needs both.
struct Drawn
{
    std::string id;
    std::string caption;
    std::vector<std::string> standIns;
    win::test::Image window; // frame and all
    int clientWidth = 0, clientHeight = 0;
    int sheet = 0;
};

// Enumeration callback that gathers dialog names. The list travels as an integer and is cast back
// to the vector DrawSheets owns. The names are stored as strings of their own, so they can be used
// after the enumeration has ended.
win::BOOL CollectDialog(win::HMODULE, win::LPCSTR, win::LPSTR name, win::LONG_PTR list)
{
    reinterpret_cast<std::vector<std::string>*>(list)->push_back(NameText(name));
    return win::TRUE;
}

// The reverse of NameText: "822" becomes the integer name 822, and anything with a character other
// than a digit stays text. In the second case the result points into id, so the caller's string
// must outlive its use.
win::LPCSTR ResourceName(const std::string& id)
{
    if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos)
        return win::MAKEINTRESOURCE(std::atoi(id.c_str()));
    return id.c_str();
}

// Shows the dialog as a plain top-level window, whatever its template says
// (a property page is a child), and reads its pixels; false when it cannot
// be made.
bool DrawDialog(const std::string& id, Drawn* out, std::string* error)
{
    const win::HMODULE program = win::GetModuleHandle(nullptr);
    const win::HRSRC r = win::FindResource(program, ResourceName(id), win::MAKEINTRESOURCE(5));
    const auto* data = static_cast<const win::BYTE*>(win::LockResource(win::LoadResource(program, r)));
    win::DWORD size = win::SizeofResource(program, r);
    // 26 bytes is the fixed head of an extended dialog template, up to and including its width and
    // height. The style and position patched further down lie inside it.
    if (data == nullptr || size < 26)
    {
        *error = "cannot be loaded";
        return false;
    }
    // Works on a copy, because the style and position are changed below and the resource itself
    // must stay as it is.
    std::vector<win::BYTE> bytes(data, data + size);
    if (TranslationActive())
    {
        win::HGLOBAL translated = LoadTranslatedDialog(program, ResourceName(id));
        if (translated == nullptr)
        {
            *error = "cannot be translated";
            return false;
        }
        const auto* copy = static_cast<const win::BYTE*>(win::GlobalLock(translated));
        // The translated template can differ in length, so bytes is replaced whole, and data and
        // size are pointed at it. From here on the caption and class names are read from the
        // translation.
        bytes.assign(copy, copy + win::GlobalSize(translated));
        win::GlobalUnlock(translated);
        win::GlobalFree(translated);
        data = bytes.data();
        size = static_cast<win::DWORD>(bytes.size());
    }
    out->id = id;
    out->caption = ResourceText::DialogCaption(data, size);
    out->standIns = StandInsFor(ResourceText::DialogControlClassNames(data, size));

    // In an extended template the style is the little-endian 32-bit value at offset 12. Bytes 00
    // 00 C8 80 give 0x80C80000.
    win::DWORD style = bytes[12] | (bytes[13] << 8) | (bytes[14] << 16) | (static_cast<win::DWORD>(bytes[15]) << 24);
    // The dialog is created without a parent, so the child styles have to go. Without the centring
    // styles the position set below counts, and without WS_DISABLED the dialog is drawn in its
    // enabled state.
    style &= ~(win::WS_CHILD | win::DS_CONTROL | win::WS_DISABLED | win::DS_CENTER | win::DS_CENTERMOUSE);
    style |= win::WS_POPUP | win::WS_VISIBLE;
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = static_cast<win::BYTE>(style >> (8 * i));
    // x and y are two 16-bit values at offsets 18 and 20. Clearing them puts each dialog at the
    // same place, whatever its template asks for.
    for (int i = 18; i < 22; ++i) // x, y
        bytes[i] = 0;
    const win::HWND dialog = win::CreateDialogIndirectParam(
        program, win::DialogTemplateBlock(bytes.data(), bytes.size()), nullptr, QuietProc, 0);
    if (dialog == nullptr)
    {
        *error = "the dialog manager refuses the template";
        return false;
    }
    // The images have to be set before the messages are pumped, so that the buttons paint with
    // them.
    ShowNamedImages(dialog);
    PumpMessages();
    out->window = win::test::ComposedWindow(dialog);
    // The measurements need a living window, so they are all taken before DestroyWindow.
    win::RECT client, frame;
    win::GetClientRect(dialog, &client);
    win::GetWindowRect(dialog, &frame);
    win::POINT origin{0, 0};
    win::ClientToScreen(dialog, &origin);
    win::DestroyWindow(dialog);
    PumpMessages();
    out->clientWidth = client.right;
    out->clientHeight = client.bottom;
    // The image covers the whole window, and dx and dy say where the client area starts in it.
    // With the frame at (0, 0) and the client origin at (3, 22), client pixel (5, 5) is image
    // pixel (8, 27).
    const int dx = origin.x - frame.left, dy = origin.y - frame.top;
    // Makes sure that the image covers the whole client area before the loop below reads from it;
    // an image that is empty or too small counts as a failure.
    if (out->window.width < dx + client.right || out->window.height < dy + client.bottom)
    {
        *error = "has no pixels";
        return false;
    }
    win::test::Image inside;
    inside.width = client.right;
    inside.height = client.bottom;
    for (int y = 0; y < inside.height; ++y)
        for (int x = 0; x < inside.width; ++x)
            inside.pixels.push_back(out->window.At(dx + x, dy + y));
    // The name is relative: DrawSheets has already made the output folder the current one.
    if (!win::test::WritePng(inside, out->id + ".png"))
    {
        *error = "cannot be written";
        return false;
    }
    return true;
}

std::string SheetLabel(const Drawn& d)
{
    std::string label = d.id + "  \"" + d.caption + "\"";
    for (size_t i = 0; i < d.standIns.size(); ++i)
        label += (i == 0 ? "  (placeholder for " : ", ") + d.standIns[i] + (i + 1 == d.standIns.size() ? ")" : "");
    return label;
}

// Lays the dialogs out in rows on sheets of at most kWidth by kHeight
// pixels, each under a line naming it, and writes the sheets.
bool WriteSheets(std::vector<Drawn>& drawn)
{
    constexpr int kWidth = 1600, kHeight = 1200, kGap = 16, kLabel = 18;
    struct Place
    {
        size_t index;
        int x, y;
    };
    std::vector<std::vector<Place>> sheets(1);
    // x and y are where the next dialog goes, and rowHeight is the tallest one in the current row.
    // Two dialogs 700 wide and 300 high go to x = 16 and 732; a third would end at 1448 + 700 +
    // 16, past 1600, so it starts a row at y = 16 + 318 + 16 = 350.
    int x = kGap, y = kGap, rowHeight = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        // A narrow dialog still takes 160 pixels, to leave room for its label. The same minimum is
        // used when the sheet is measured and the label drawn, and the three must agree.
        const int w = std::max(drawn[i].window.width, 160);
        const int h = drawn[i].window.height + kLabel;
        // The test for x > kGap keeps a dialog wider than the sheet from wrapping forever or
        // leaving an empty row: it goes alone at the start of a row, and the sheet grows to fit.
        // The height test below works alike.
        if (x > kGap && x + w + kGap > kWidth)
        {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        if (y > kGap && y + h + kGap > kHeight)
        {
            sheets.emplace_back();
            x = kGap;
            y = kGap;
            rowHeight = 0;
        }
        sheets.back().push_back({i, x, y});
        drawn[i].sheet = static_cast<int>(sheets.size());
        x += w + kGap;
        rowHeight = std::max(rowHeight, h);
    }
    const win::HFONT font = win::CreateFontA(-12, 0, 0, 0, win::FW_NORMAL, 0, 0, 0, win::ANSI_CHARSET, 0, 0, 0,
                                             0, "MS Shell Dlg");
    for (size_t s = 0; s < sheets.size(); ++s)
    {
        // The sheet is cut to what lies on it: the farthest right and bottom edges, plus one gap.
        int width = 0, height = 0;
        for (const Place& p : sheets[s])
        {
            const Drawn& d = drawn[p.index];
            width = std::max(width, p.x + std::max(d.window.width, 160) + kGap);
            height = std::max(height, p.y + d.window.height + kLabel + kGap);
        }
        const win::HDC screen = win::GetDC(nullptr);
        const win::HDC hdc = win::CreateCompatibleDC(screen);
        const win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, width, height);
        win::ReleaseDC(nullptr, screen);
        const win::HGDIOBJ oldBitmap = win::SelectObject(hdc, bitmap);
        const win::HGDIOBJ oldFont = win::SelectObject(hdc, font);
        win::RECT all{0, 0, width, height};
        const win::HBRUSH white = win::CreateSolidBrush(win::RGB(255, 255, 255));
        win::FillRect(hdc, &all, white);
        win::DeleteObject(white);
        win::SetBkMode(hdc, win::TRANSPARENT);
        win::SetTextColor(hdc, win::RGB(0, 0, 0));
        for (const Place& p : sheets[s])
        {
            const Drawn& d = drawn[p.index];
            const std::string label = SheetLabel(d);
            win::RECT line{p.x, p.y, p.x + std::max(d.window.width, 160), p.y + kLabel};
            win::DrawText(hdc, label.c_str(), -1, &line, win::DT_LEFT | win::DT_SINGLELINE | win::DT_END_ELLIPSIS);
        }
        win::test::Image sheet;
        // Only the labels are drawn through the device context. They are read back into an image
        // here, and the dialogs' pixels are then copied into that image directly.
        const bool read = win::test::ReadDCPixels(hdc, &sheet);
        // The font and bitmap are taken out of the context before anything is deleted. The font
        // itself is kept for the next sheet.
        win::SelectObject(hdc, oldFont);
        win::SelectObject(hdc, oldBitmap);
        win::DeleteObject(bitmap);
        win::DeleteDC(hdc);
        if (!read)
            return false;
        for (const Place& p : sheets[s])
        {
            const win::test::Image& image = drawn[p.index].window;
            // Pixels are stored row by row, so (x, y) is at y * width + x. The dialog starts
            // kLabel rows below its place, under its label.
            for (int row = 0; row < image.height; ++row)
                for (int col = 0; col < image.width; ++col)
                    sheet.pixels[static_cast<size_t>(p.y + kLabel + row) * sheet.width + p.x + col] =
                        image.At(col, row);
        }
        char name[32];
        std::snprintf(name, sizeof name, "sheet-%02zu.png", s + 1);
        if (!win::test::WritePng(sheet, name))
            return false;
    }
    win::DeleteObject(font);
    return true;
}

// Runs the whole --sheet job. A dialog that fails is reported and counted, and the others are
// still drawn; the exit code is 1 if there was even one failure.
int DrawSheets(const std::string& folder)
{
    // Pixels come from the layer itself, never from a screen.
    ::setenv("VELMORA_HEADLESS", "1", 1);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // This call overwrites the error of the one before, which loses nothing: a folder that could
    // not be made cannot be entered either. A folder that already exists is fine.
    std::filesystem::current_path(folder, ec);
    if (ec)
    {
        std::fprintf(stderr, "resource_tool: cannot use the folder %s\n", folder.c_str());
        return 1;
    }
    std::vector<std::string> ids;
    win::EnumResourceNames(win::GetModuleHandle(nullptr), win::MAKEINTRESOURCE(5), CollectDialog,
                           reinterpret_cast<win::LONG_PTR>(&ids));
    std::vector<Drawn> drawn;
    int failures = 0;
    for (const std::string& id : ids)
    {
        Drawn d;
        std::string error;
        if (DrawDialog(id, &d, &error))
        {
            drawn.push_back(std::move(d));
        }
        else
        {
            std::fprintf(stderr, "resource_tool: dialog %s %s\n", id.c_str(), error.c_str());
            ++failures;
        }
    }
    // Must come before the index, because it assigns the sheet numbers that the index lists.
    if (!WriteSheets(drawn))
    {
        std::fprintf(stderr, "resource_tool: cannot write the contact sheets\n");
        return 1;
    }
    std::ofstream index("index.tsv");
    for (const Drawn& d : drawn)
    {
        index << d.id << '\t' << d.clientWidth << '\t' << d.clientHeight << '\t' << d.sheet << '\t'
              << ResourceText::EscapedText(d.caption) << '\t';
        for (size_t i = 0; i < d.standIns.size(); ++i)
            index << (i ? "," : "") << d.standIns[i];
        index << '\n';
    }
    // Closing flushes what is still buffered, so the test after it also catches a write that fails
    // at the very end.
    index.close();
    if (!index)
    {
        std::fprintf(stderr, "resource_tool: cannot write the index\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--sheet") == 0 && std::strcmp(argv[3], "--language") == 0)
    {
        // The dictionary has to be bound before the language is checked, since both the module and
        // the number of languages are tested below.
        BindDictionary();
        InstallLayerTranslation();
        char* end = nullptr;
        const long language = std::strtol(argv[4], &end, 10);
        // The dictionary's languages are one fewer than gLanguageCount and are counted from 0:
        // with a count of 5, the numbers 0 to 3 are accepted. The test of *end rejects trailing
        // characters, as in "2x".
        if (!gDictModule || *end || language < 0 || language >= gLanguageCount - 1)
        {
            std::fprintf(stderr, "resource_tool: no dictionary language %s (the dictionary offers %d)\n",
                         argv[4], gDictModule ? gLanguageCount - 1 : 0);
            return 2;
        }
        gCurrentLanguage = static_cast<std::uint8_t>(language);
        return DrawSheets(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--sheet") == 0)
        return DrawSheets(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
    {
        const win::HMODULE program = win::GetModuleHandle(nullptr);
        // The listing follows this order: dialogs, menus, accelerators, strings, cursors, icons,
        // bitmaps.
        for (win::WORD type : {5, 4, 9, 6, 1, 3, 2})
            win::EnumResourceNames(program, win::MAKEINTRESOURCE(type), PrintOne, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: resource_tool --list | --sheet DIR [--language N]\n");
    return 2;
}
