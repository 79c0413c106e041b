/*
 * Hands out the text of finished input-method compositions in step with the messages that announce
 * them. AddCompositionResult appends a text to the waiting list; when a WM_IME_COMPOSITION message
 * with a result is read, OnCompositionRetrieved moves the oldest text into the current result,
 * which the two readers then return as UTF-16 or as thread code page bytes. Texts and messages are
 * matched by order alone, so each result message needs one text, added in the same order.
 */
#include "win/imm.h"

#include "window_internal.h"

#include "win/codepage.h"
#include "win/messages.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

namespace win
{

struct InputContext
{
    // Results whose composition message is still queued, oldest first.
    std::deque<std::u16string> waiting;
    // The result of the composition message read last.
    std::u16string result;
};

namespace
{
// One context serves every window: only the focus window composes.
InputContext gContext;
} // namespace

namespace detail
{

void AddCompositionResult(std::u16string text)
{
    gContext.waiting.push_back(std::move(text));
}

void OnCompositionRetrieved(const MSG& msg)
{
    if (msg.message != WM_IME_COMPOSITION || !(msg.lParam & static_cast<LPARAM>(GCS_RESULTSTR)))
        return;
    if (gContext.waiting.empty())
    {
        // With no text waiting, the previous result must not be read a second time.
        gContext.result.clear();
        return;
    }
    gContext.result = std::move(gContext.waiting.front());
    gContext.waiting.pop_front();
}

std::string CompositionResultBytes()
{
    const std::u16string& text = gContext.result;
    if (text.empty())
        return {};
    const auto* units = reinterpret_cast<const WCHAR*>(text.data());
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, units, length, nullptr, 0, "?", nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_THREAD_ACP, 0, units, length, bytes.data(), n, "?", nullptr);
    return bytes;
}

void ResetCompositions()
{
    gContext.waiting.clear();
    gContext.result.clear();
}

} // namespace detail

HIMC ImmGetContext(HWND hwnd)
{
    return detail::LookupWindow(hwnd) != nullptr ? &gContext : nullptr;
}

BOOL ImmReleaseContext(HWND, HIMC context)
{
    return context != nullptr ? TRUE : FALSE;
}

LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bytes)
{
    if (context == nullptr)
        return IMM_ERROR_GENERAL;
    if (index != GCS_RESULTSTR)
        return 0;
    const std::size_t whole = context->result.size() * sizeof(char16_t);
    // A size of zero asks for the length in bytes, with no terminating null counted.
    if (bytes == 0)
        return static_cast<LONG>(whole);
    if (buffer == nullptr)
        return IMM_ERROR_GENERAL;
    // Room is rounded down to whole UTF-16 units: a 6-byte result read into 5 bytes gives 4.
    const std::size_t n = std::min<std::size_t>(whole, bytes & ~DWORD{1});
    std::memcpy(buffer, context->result.data(), n);
    return static_cast<LONG>(n);
}

namespace test
{
void Compose(const char* utf8)
{
    detail::QueueComposition(utf8);
}
} // namespace test

} // namespace win
