#pragma once
// Helpers shared by the common dialogs.
#include "dialog_internal.h"
#include "win/commdlg.h"

#include <string>

namespace win::detail
{

// Records the reason the running common dialog failed (0: cancelled).
void SetCommDlgError(DWORD error);

// A template named in a module or given as a handle; false (with the
// matching CDERR_ code recorded) when it cannot be found or is empty.
bool CommDlgTemplate(HINSTANCE instance, LPCSTR name, HGLOBAL handle, bool byHandle,
                     DialogTemplateBlock* out);

// A dialog resource of a module; false when there is none.
bool FindDialogResource(HINSTANCE instance, LPCSTR name, const void** bytes, DWORD* size);

// The layer's own text with "%s" replaced by `value`.
std::string LayerTextWith(const char* english, const std::string& value);

// The printers the print dialogs offer.
std::vector<PrinterInfo> CommDlgPrinters();

// The text of a dialog control.
std::string ControlText(HWND dialog, int id);

} // namespace win::detail
