#include "shell/Help.h"

#include "shell/DialogResource.h"
#include "shell/HelpTopics.h"
#include "shell/UserInterfaceServices.h"
#include "win/gdi.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string gHelpFolder = DefaultHelpFolder();

namespace
{
constexpr char kContentsPage[] = "index.html";
constexpr char kIndexPage[] = "search.html";
constexpr int kCannotOpenHelp = 1160;
constexpr int kHelpButtonBitmap = 126;

struct ControlHelpRow
{
    std::uint32_t key; // dialog id << 16 | control id
    std::uint16_t topic;
};
// Dialog rows have control id 0.
constexpr ControlHelpRow kControlHelp[] = {
    {863u << 16, 1277},       {863u << 16 | 1110, 1278}, {863u << 16 | 1111, 1279},
    {863u << 16 | 1119, 1283}, {863u << 16 | 1113, 1284}, {812u << 16, 1342},
    {0, 0},
};

std::string FileUrl(const std::string& file, const std::string& anchor = {})
{
    std::string url = "file://";
    for (const char c : gHelpFolder + "/" + file)
    {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::strchr("/-._~", c))
            url += c;
        else
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            url += hex;
        }
    }
    return anchor.empty() ? url : url + "#" + anchor;
}

std::string TopicUrl(int topic)
{
    // A page file that is not installed falls back to the contents.
    const HelpPageRow* row = HelpRowOfTopic(topic);
    std::error_code ec;
    if (row && std::filesystem::is_regular_file(gHelpFolder + "/" + row->file, ec))
        return FileUrl(row->file, row->page);
    return FileUrl(kContentsPage);
}

bool OpenUrl(const std::string& url)
{
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void CannotOpenHelp()
{
    char text[128];
    LoadUiString(kCannotOpenHelp, text, sizeof text);
    AppMessageBox(text, nullptr, win::MB_ICONINFORMATION);
}
} // namespace

std::string DefaultHelpFolder()
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "help";
    exe[n] = '\0';
    return std::filesystem::path(exe).parent_path().string() + "/help";
}

bool HelpPagesInstalled()
{
    std::error_code ec;
    return std::filesystem::is_regular_file(gHelpFolder + "/" + kContentsPage, ec);
}

std::string HelpUrl(win::UINT command, const char* data)
{
    switch (command)
    {
    case kHelpContext:
    {
        const int topic = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
        return topic == 1000 ? FileUrl(kContentsPage) : TopicUrl(topic);
    }
    case kHelpContextPopup:
        return TopicUrl(static_cast<int>(reinterpret_cast<std::intptr_t>(data)));
    case kHelpCommand:
        return FileUrl(kContentsPage);
    case kHelpPartialKey:
        return FileUrl(kIndexPage);
    default:
        return {};
    }
}

int ShowHelp(win::HWND, win::UINT command, const char* data, const char*)
{
    if (command == kHelpOnHelp)
        return 0;
    if (command == kHelpQuit)
        return 1; // the browser's pages stay with the browser
    const std::string url = HelpUrl(command, data);
    if (url.empty())
        return 0;
    if (!HelpPagesInstalled() || !OpenUrl(url))
        CannotOpenHelp();
    return 1;
}

int ShowHelpTopic(win::HWND window, int topic)
{
    return ShowHelp(window, kHelpContext, reinterpret_cast<const char*>(static_cast<std::intptr_t>(topic)),
                    nullptr);
}

int ShowHelpContents(win::HWND window, const char* file)
{
    return ShowHelp(window, kHelpCommand, "Contents()", file);
}

int SearchHelp(win::HWND window, const char* keyword, const char* file)
{
    return ShowHelp(window, kHelpPartialKey, keyword ? keyword : "", file);
}

int CloseHelp(win::HWND window, const char* file)
{
    return ShowHelp(window, kHelpQuit, nullptr, file);
}

int ControlHelpTopic(int dialogId, int controlId)
{
    const std::uint32_t key = static_cast<std::uint32_t>(dialogId) << 16 |
                              static_cast<std::uint16_t>(controlId);
    for (const ControlHelpRow* row = kControlHelp; row->key; ++row)
        if (row->key == key)
            return row->topic;
    return 0;
}

int HelpForControl(win::HWND dialog, int dialogId, const win::HELPINFO* info)
{
    int controlId = 0;
    win::UINT command = kHelpContext;
    if (info)
    {
        if (info->iCtrlId < 1 || info->iCtrlId > 65534)
            return 0;
        win::RECT rect;
        if (win::GetWindowRect(win::GetDlgItem(dialog, info->iCtrlId), &rect) &&
            info->MousePos.x >= rect.left && info->MousePos.x < rect.right &&
            info->MousePos.y >= rect.top && info->MousePos.y < rect.bottom)
        {
            controlId = info->iCtrlId;
            command = kHelpContextPopup;
        }
    }
    int topic = controlId ? ControlHelpTopic(dialogId, controlId) : 0;
    if (!topic)
    {
        topic = ControlHelpTopic(dialogId, 0);
        command = kHelpContext;
    }
    if (!topic)
        return 0;
    return ShowHelp(dialog, command, reinterpret_cast<const char*>(static_cast<std::intptr_t>(topic)),
                    nullptr);
}

int DrawHelpButton(const win::DRAWITEMSTRUCT* item)
{
    if (!item || item->CtlID != kHelpButtonId)
        return 0;
    static win::HBITMAP bitmap = LoadProgramBitmap(kHelpButtonBitmap);
    if (!bitmap)
        return 0;
    win::HDC memory = win::CreateCompatibleDC(item->hDC);
    const win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    win::BitBlt(item->hDC, 0, 0, item->rcItem.right - item->rcItem.left + 1,
                item->rcItem.bottom - item->rcItem.top + 1, memory, 0, 0,
                item->itemAction == win::ODA_SELECT ? win::NOTSRCCOPY : win::SRCCOPY);
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
    return 1;
}

int HideHelpButtonIfNoHelp(win::HWND dialog, const char*)
{
    // The help ShowHelp opens decides, not a file of an older help system.
    if (HelpPagesInstalled())
        return 1;
    if (dialog && win::IsWindow(dialog))
        if (win::HWND button = win::GetDlgItem(dialog, kHelpButtonId); button && win::IsWindow(button))
        {
            win::EnableWindow(button, win::FALSE);
            win::ShowWindow(button, win::SW_HIDE);
        }
    return 0;
}
