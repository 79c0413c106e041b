// Error state, templates and printers shared by the common dialogs.
#include "commdlg_internal.h"

#include <mutex>

namespace win
{
namespace
{

// Keeps the last error and the printer source that the common dialogs share, and helps them find a
// template, fill in a text and read a control. The error is held per thread, so dialogs on
// different threads do not overwrite each other's code. The printer source is one for the whole
// process and is guarded by a mutex.
thread_local DWORD tLastError = 0;

std::mutex gPrintersMutex;
std::function<std::vector<PrinterInfo>()> gPrinters;

} // namespace

DWORD CommDlgExtendedError()
{
    return tLastError;
}

void SetCommonDialogPrinters(std::function<std::vector<PrinterInfo>()> source)
{
    std::lock_guard<std::mutex> lock(gPrintersMutex);
    gPrinters = std::move(source);
}

namespace detail
{

void SetCommDlgError(DWORD error)
{
    tLastError = error;
}

bool CommDlgTemplate(HINSTANCE instance, LPCSTR name, HGLOBAL handle, bool byHandle,
                     DialogTemplateBlock* out)
{
    if (byHandle)
    {
        if (handle == nullptr)
        {
            SetCommDlgError(CDERR_NOTEMPLATE);
            return false;
        }
        *out = DialogTemplateBlock::FromGlobal(handle);
        return out->data != nullptr;
    }
    if (name == nullptr)
    {
        SetCommDlgError(CDERR_NOTEMPLATE);
        return false;
    }
    DWORD size = 0;
    const void* bytes = nullptr;
    if (!FindDialogResource(instance, name, &bytes, &size))
    {
        SetCommDlgError(CDERR_FINDRESFAILURE);
        return false;
    }
    if (bytes == nullptr || size == 0)
    {
        SetCommDlgError(CDERR_LOADRESFAILURE);
        return false;
    }
    *out = DialogTemplateBlock(bytes, size);
    return true;
}

// The text is looked up before the value goes in, so the lookup key stays the fixed English text.
// Only the first %s is replaced.
std::string LayerTextWith(const char* english, const std::string& value)
{
    std::string text = LayerText(english);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

std::vector<PrinterInfo> CommDlgPrinters()
{
    std::function<std::vector<PrinterInfo>()> source;
    {
        std::lock_guard<std::mutex> lock(gPrintersMutex);
        // Copied under the lock and called after its release, so a source that itself calls
        // SetCommonDialogPrinters does not deadlock.
        source = gPrinters;
    }
    return source ? source() : ListPrinters();
}

std::string ControlText(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr)
        return {};
    // One character more for the terminator; the resize below cuts the text to what was read.
    std::string text(static_cast<std::size_t>(GetWindowTextLength(control)) + 1, '\0');
    const int n = GetWindowText(control, text.data(), static_cast<int>(text.size()));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

} // namespace detail
} // namespace win
