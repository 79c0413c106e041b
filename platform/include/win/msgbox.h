#pragma once
// Message boxes.
//
// A box is a modal dialog of the layer (dialog.h): the text wrapped to fit,
// the icon of its type, its buttons with the MB_DEFBUTTONn one as default,
// the owner disabled while it runs. Escape answers IDCANCEL when there is a
// Cancel button, IDOK when OK is the only button, and nothing otherwise.
//
// A handler the program installs (a test, usually) answers every box
// instead. Without one, on the headless back end nobody waits: the text goes
// to stderr and the box answers its default button once the input waiting
// for it (injected by a test) has been read.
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

// The default button, MB_USERICON (MessageBoxIndirect) and modality.
constexpr UINT MB_USERICON = 0x00000080;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// The button pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal box and returns the button pressed.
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

// Whether a box shown now reaches somebody: a handler, a screen, or (in a
// library's copy of the layer) the program, which answers 0 when it cannot.
// Without one a box answers its default button.
bool MessageBoxCanBeAnswered();

} // namespace win

// The program's entry for libraries with their own copy of the layer.
extern "C" int VelmoraHostMessageBox(const char* text, const char* caption, unsigned type);
