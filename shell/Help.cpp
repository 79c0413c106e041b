/*
 * Answers help requests, each a command plus a data value, by opening installed HTML pages through
 * the desktop's URL handler. The topic, contents, search and close functions all go through
 * ShowHelp, which has HelpUrl turn the command into a file URL under the shared gHelpFolder.
 * Context help for a dialog first maps dialog and control ids to a topic through kControlHelp,
 * then takes the same path. The remaining functions draw the help button, or hide it when no pages
 * are installed.
 */
#include "shell/Help.h"

#include "resources/resource.h"

#include "shell/DialogResource.h"
#include "shell/HelpTopics.h"
#include "shell/UserInterfaceServices.h"
#include "win/gdi.h"
#include "win/msgbox.h"
#include "win/shell.h"
#include "win/window.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

// Read afresh for every URL and file check, so a change applies from the next request. Users
// append "/" themselves, so the folder is held without a trailing slash.
std::string gHelpFolder = DefaultHelpFolder();

namespace
{
constexpr char kContentsPage[] = "index.html";
constexpr char kIndexPage[] = "search.html";
constexpr int kCannotOpenHelp = 1160;
constexpr int kHelpButtonBitmap = 126;

// Packs the dialog id into the high word and the control id into the low word: Key(863, 1110) is
// 863 * 65536 + 1110 = 56558678. The 16-bit cast keeps a negative control id from spilling into
// the dialog's half.
constexpr std::uint32_t Key(int dialog, int control = 0)
{
    return static_cast<std::uint32_t>(dialog) << 16 | static_cast<std::uint16_t>(control);
}
// Dialog rows have control id 0; every topic is a row of the topic table.
constexpr ControlHelpRow kControlHelp[] = {
    // MIDI Mapper Setup (which asks with 748), MIDI Map Initialization and
    // Column Settings.
    {Key(748), 1700}, {Key(IDD_MIDI_MAP_INIT), 1700}, {Key(IDD_MIDI_MAP_COLUMNS), 1700},
    // Measure numbering and the hairpin dialog.
    {Key(863), 1277}, {Key(863, 1110), 1278}, {Key(863, 1111), 1279}, {Key(863, 1119), 1283},
    {Key(863, 1113), 1284}, {Key(812), 1342},
    // Clef, key and time signatures.
    {Key(IDD_CLEF_SELECTION), 1070}, {Key(IDD_CLEF_SELECTION, IDC_CLEF_SELECTION_TRANSPOSE), 1169},
    {Key(IDD_CLEF_SELECTION, IDC_CLEF_SELECTION_MOVE_NOTES), 1169},
    {Key(IDD_CLEF_SELECTION, IDC_CLEF_SELECTION_UP), 1169}, {Key(IDD_CLEF_SELECTION, IDC_CLEF_SELECTION_DOWN), 1169},
    {Key(IDD_CLEF_SELECTION, IDC_CLEF_SELECTION_EDIT1142), 1169},
    {Key(IDD_KEY_SELECTION), 1072}, {Key(IDD_KEY_SELECTION, IDC_KEY_SELECTION_TRANSPOSE), 1169},
    {Key(IDD_KEY_SELECTION, IDC_KEY_SELECTION_NO_TRANSPOSE_KEEP_ORIGINAL), 1169},
    {Key(IDD_TIME_SIGNATURE), 1071},
    {Key(IDD_ACCIDENTAL_INTERPRETATION), 2001},
    {Key(IDD_ACCIDENTAL_INTERPRETATION, IDC_ACCIDENTAL_INTERPRETATION_TEXT2226), 2030},
    {Key(IDD_ACCIDENTAL_INTERPRETATION, IDC_ACCIDENTAL_INTERPRETATION_RESET), 2031},
    // Fonts, images and symbols.
    {Key(IDD_SELECT_FONT), 1548}, {Key(IDD_SELECT_FONT, IDC_SELECT_FONT_USE_A_QUICKFONT), 1121},
    {Key(IDD_SELECT_FONT, IDC_SELECT_FONT_LIST1708), 1121}, {Key(IDD_SELECT_FONT, IDC_SELECT_FONT_SPECIFY_A_WINFONT), 1119},
    {Key(IDD_SELECT_FONT, IDC_SELECT_FONT_SELECT), 1119}, {Key(IDD_SELECT_FONT, IDC_SELECT_FONT_TEXT1709), 1119},
    {Key(IDD_SELECT_FONT, IDC_SELECT_FONT_SAVE_PREFERENCES), 1142},
    {Key(IDD_SET_IMAGE), 1320}, {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_TEXT_LINE), 1335},
    {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_EDIT1711), 1335}, {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_SINGLE_SYMBOL), 1336},
    {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_TEXT1203), 1336}, {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_SELECT_SYMBOL), 1337},
    {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_QUICKFONT), 1338}, {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_LIST1708), 1338},
    {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_WINFONT), 1339}, {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_SELECT), 1339},
    {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_TEXT1709), 1339},
    {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_HEIGHT_IN_STAFF_LINES), 1340},
    {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_HEIGHT_IN_STAFF_LINES_ARROWS), 1340},
    {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_SCROLL1701), 1340}, {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_BOLD), 1341},
    {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_ITALIC), 1341}, {Key(IDD_SET_IMAGE, IDC_SET_IMAGE_UNDERLINE), 1341},
    {Key(IDD_SELECT_SYMBOL), 1127}, {Key(IDD_SELECT_SYMBOL, IDC_SELECT_SYMBOL_QUICKFONT), 1121},
    {Key(IDD_SELECT_SYMBOL, IDC_SELECT_SYMBOL_LIST1708), 1121}, {Key(IDD_SELECT_SYMBOL, IDC_SELECT_SYMBOL_WINFONT), 1119},
    {Key(IDD_SELECT_SYMBOL, IDC_SELECT_SYMBOL_SELECT_FONT), 1119},
    // Notes, files and preferences.
    {Key(IDD_NOTE_HEAD), 1176}, {Key(IDD_BACKUP_SAVE), 1133},
    {Key(IDD_PICK_LIST), 2301}, {Key(IDD_PICK_LIST, IDC_PICK_LIST_RETAIN), 2301},
    {Key(IDD_PICK_LIST, IDC_PICK_LIST_RETAIN_SPIN), 2302}, {Key(IDD_PICK_LIST, IDC_PICK_LIST_LIST3098), 2303},
    {Key(IDD_PICK_LIST, IDC_PICK_LIST_LOAD_LAST_FILE_ON_STARTUP), 2304},
    {Key(IDD_MEASUREMENT_DISPLAY), 1141}, {Key(IDD_LOCK_MEASURES), 1096},
    // New scores and page layout.
    {Key(IDD_NEW_MANUSCRIPT), 1410}, {Key(IDD_NEW_MANUSCRIPT, IDC_NEW_MANUSCRIPT_STAVES_PER_SYSTEM), 1413},
    {Key(IDD_NEW_MANUSCRIPT, IDC_NEW_MANUSCRIPT_STAFF_SEPARATION), 1412},
    {Key(IDD_NEW_MANUSCRIPT, IDC_NEW_MANUSCRIPT_SYSTEMS_PER_PAGE), 1415},
    {Key(IDD_NEW_MANUSCRIPT, IDC_NEW_MANUSCRIPT_MEASURES_PER_SYSTEM), 1414},
    {Key(IDD_NEW_MANUSCRIPT, IDC_NEW_MANUSCRIPT_SAVE_AS_DEFAULT_FOR_NEW), 1411},
    {Key(IDD_SET_PAGE_NUMBER), 1801}, {Key(IDD_SET_PAGE_NUMBER, IDC_SET_PAGE_NUMBER_NEW_PAGE_NUMBER), 1801},
    {Key(IDD_SET_PAGE_NUMBER, IDC_SET_PAGE_NUMBER_UP_TO_NEXT_PAGE_NUMBER), 1802},
    {Key(IDD_SET_PAGE_NUMBER, IDC_SET_PAGE_NUMBER_TO_END_OF_PIECE), 1803},
    {Key(IDD_SET_PAGE_NUMBER, IDC_SET_PAGE_NUMBER_UP_TO_PAGE_NUMBER), 1804},
    {Key(IDD_SET_PAGE_NUMBER, IDC_SET_PAGE_NUMBER_EDIT2099), 1805},
    {Key(IDD_PAGE_LAYOUT), 1435}, {Key(IDD_PAGE_LAYOUT, IDC_PAGE_LAYOUT_SET_DEFAULT_FOR_NEW_PAGES), 1436},
    {Key(IDD_PAGE_LAYOUT, IDC_PAGE_LAYOUT_THIS_PAGE_TO_END), 1437},
    {Key(IDD_PAGE_LAYOUT, IDC_PAGE_LAYOUT_RESPACE_MEASURES), 1438},
    {Key(IDD_PAGE_LAYOUT, IDC_PAGE_LAYOUT_STAFF_SEPARATION), 1550}, {Key(IDD_PAGE_LAYOUT, IDC_PAGE_LAYOUT_EDIT1112), 1550},
    {Key(IDD_PAGE_LAYOUT, IDC_PAGE_LAYOUT_USE_PAGE), 1551}, {Key(IDD_PAGE_LAYOUT, IDC_PAGE_LAYOUT_EDIT2252), 1552},
    {Key(IDD_PAGE_LAYOUT, IDC_PAGE_LAYOUT_MAXIMUM_SYSTEM_SEPARATION), 1552},
    {0, 0},
};

// Percent-encodes the path byte by byte but keeps slashes, so a "#" in a folder name becomes %23
// and cannot start the anchor. The anchor is appended afterwards as it stands, so it must already
// be valid in a URL.
std::string FileUrl(const std::string& file, const std::string& anchor = {})
{
    std::string url = "file://";
    for (const char c : gHelpFolder + "/" + file)
    {
        // isalnum needs a non-negative value, and %02X must give two digits: byte 0xC3 becomes
        // %C3, where a negative char would be widened to FFFFFFC3.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::strchr("/-._~", c))
            url += c;
        else
        {
            // Room for the percent sign, two digits and the terminator.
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
    // The error_code overload does not throw when the path cannot be examined; the page then
    // counts as absent.
    std::error_code ec;
    if (row && std::filesystem::is_regular_file(gHelpFolder + "/" + row->file, ec))
        return FileUrl(row->file, row->page);
    return FileUrl(kContentsPage);
}

// Not waited for: xdg-open may run the browser in the foreground.
bool OpenUrl(const std::string& url)
{
    // ShellExecute reports success with a value above 32; lower values are error codes.
    return win::ShellExecute(nullptr, "open", url.c_str(), nullptr, nullptr, win::SW_SHOWNORMAL) > 32;
}

void CannotOpenHelp()
{
    char text[128];
    LoadUiString(kCannotOpenHelp, text, sizeof text);
    AppMessageBox(text, nullptr, win::MB_ICONINFORMATION);
}
} // namespace

// The folder "help" beside the running program: /opt/app/prog gives /opt/app/help. If the link
// cannot be read, the result is relative to the working directory.
std::string DefaultHelpFolder()
{
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the one added below.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "help";
    exe[n] = '\0';
    return std::filesystem::path(exe).parent_path().string() + "/help";
}

// The contents page stands for the whole set; TopicUrl checks the individual topic pages.
bool HelpPagesInstalled()
{
    std::error_code ec;
    return std::filesystem::is_regular_file(gHelpFolder + "/" + kContentsPage, ec);
}

// For the two context commands, data is the topic number itself carried in the pointer and must
// not be dereferenced; the other commands ignore it. An empty result means the command has no
// page.
std::string HelpUrl(win::UINT command, const char* data)
{
    switch (command)
    {
    case kHelpContext:
    {
        const int topic = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
        // Topic 1000 goes straight to the contents without a table lookup; the popup command has
        // no such exception.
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

// Returns 0 only for a command it does not handle. A failure to open the page still returns 1,
// because the user has already been told by a message.
int ShowHelp(win::HWND, win::UINT command, const char* data, const char*)
{
    if (command == kHelpOnHelp)
        return 0;
    // Must come before HelpUrl, which has no page for this command and would turn the answer into
    // 0.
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
    // The cast through intptr_t widens the number to pointer size; HelpUrl reverses it.
    return ShowHelp(window, kHelpContext, reinterpret_cast<const char*>(static_cast<std::intptr_t>(topic)),
                    nullptr);
}

int ShowHelpContents(win::HWND window, const char* file)
{
    // The command alone selects the contents page; the macro text is not read.
    return ShowHelp(window, kHelpCommand, "Contents()", file);
}

int SearchHelp(win::HWND window, const char* keyword, const char* file)
{
    // The search page opens without the keyword, since HelpUrl does not look at data here.
    return ShowHelp(window, kHelpPartialKey, keyword ? keyword : "", file);
}

int CloseHelp(win::HWND window, const char* file)
{
    return ShowHelp(window, kHelpQuit, nullptr, file);
}

// The rows end with a zero key, which is where a caller walking them must stop.
const ControlHelpRow* ControlHelpRows()
{
    return kControlHelp;
}

// Linear search in which the first match wins; 0 means no row. For dialog 863, control 1111 gives
// 1279, while control 1112 has no row and gives 0.
int ControlHelpTopic(int dialogId, int controlId)
{
    const std::uint32_t key = static_cast<std::uint32_t>(dialogId) << 16 |
                              static_cast<std::uint16_t>(controlId);
    for (const ControlHelpRow* row = kControlHelp; row->key; ++row)
        if (row->key == key)
            return row->topic;
    return 0;
}

// Without info, the dialog's own topic is shown. Returns 0 when neither the control nor the dialog
// has a topic.
int HelpForControl(win::HWND dialog, int dialogId, const win::HELPINFO* info)
{
    int controlId = 0;
    win::UINT command = kHelpContext;
    if (info)
    {
        // 65535 is -1 in 16 bits, the usual id of static labels, and so names no particular
        // control.
        if (info->iCtrlId < 1 || info->iCtrlId > 65534)
            return 0;
        win::RECT rect;
        // The control counts only if the mouse is over it, right and bottom edges excluded;
        // otherwise the dialog's topic is used.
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
        // A control without a row falls back to the dialog's row, and the command goes back from
        // popup to full context: in dialog 863, control 1113 shows 1284 as a popup, but control
        // 1112 shows 1277.
        topic = ControlHelpTopic(dialogId, 0);
        command = kHelpContext;
    }
    if (!topic)
        return 0;
    return ShowHelp(dialog, command, reinterpret_cast<const char*>(static_cast<std::intptr_t>(topic)),
                    nullptr);
}

// Returns 1 when the button was drawn, and 0 when the item is another control or the bitmap is
// unavailable.
int DrawHelpButton(const win::DRAWITEMSTRUCT* item)
{
    if (!item || item->CtlID != kHelpButtonId)
        return 0;
    // Loaded at the first draw and kept for the life of the program. A failed load is kept too, so
    // later calls also return 0.
    static win::HBITMAP bitmap = LoadProgramBitmap(kHelpButtonBitmap);
    if (!bitmap)
        return 0;
    win::HDC memory = win::CreateCompatibleDC(item->hDC);
    const win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    win::BitBlt(item->hDC, 0, 0, item->rcItem.right - item->rcItem.left + 1,
                item->rcItem.bottom - item->rcItem.top + 1, memory, 0, 0,
                item->itemAction == win::ODA_SELECT ? win::NOTSRCCOPY : win::SRCCOPY);
    // The shared bitmap must leave this DC before the DC is deleted, since the next draw selects
    // it into a new one.
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
    return 1;
}

// Returns 1 and leaves the dialog alone when pages are installed, otherwise 0, even if there is no
// dialog or button to hide.
int HideHelpButtonIfNoHelp(win::HWND dialog, const char*)
{
    // The help ShowHelp opens decides, not a file of an older help system.
    if (HelpPagesInstalled())
        return 1;
    if (dialog && win::IsWindow(dialog))
        if (win::HWND button = win::GetDlgItem(dialog, kHelpButtonId); button && win::IsWindow(button))
        {
            // Hiding alone would leave the button enabled, so it is disabled as well.
            win::EnableWindow(button, win::FALSE);
            win::ShowWindow(button, win::SW_HIDE);
        }
    return 0;
}
