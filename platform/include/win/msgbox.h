#pragma once
// Message boxes.
//
// The headless back end has no one to show a box to: a handler the program
// installs (a test, usually) answers it, and without one the box cannot be
// shown and the result is 0.
//
// One process has one user interface. A shared library that carries its own
// copy of this layer (an installer helper) shows its boxes through the
// program's layer when the program exports the entry below
// (-Wl,--export-dynamic-symbol=VelmoraHostMessageBox); owner windows of the
// library's copy mean nothing there and are dropped.
#include "win/messages.h"
#include "win/types.h"

namespace win
{

// Buttons (the low four bits of the type).
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;

// The button pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal box and returns the button pressed, 0 when it cannot be shown.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
inline int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    return MessageBox(owner, text, caption, type);
}

struct MessageBoxRequest
{
    HWND owner = nullptr;
    const char* text = "";
    const char* caption = "";
    UINT type = 0;
};

// Answers the boxes of the headless back end; null removes the handler.
// Called on the thread that shows the box.
using MessageBoxHandler = int (*)(const MessageBoxRequest& request, void* context);
void SetMessageBoxHandler(MessageBoxHandler handler, void* context);

} // namespace win

// The program's entry for libraries with their own copy of the layer.
extern "C" int VelmoraHostMessageBox(const char* text, const char* caption, unsigned type);
