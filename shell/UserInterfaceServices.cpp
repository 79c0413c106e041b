/*
 * Passes texts to the status bar, the hint window and message boxes, and remembers what was shown
 * so callers can ask for it later. A status or hint text is stored under one mutex first and
 * displayed after the lock is released. Box texts are only recorded here. Strings from the table
 * go through the dictionary while translation is active.
 */
#include "shell/UserInterfaceServices.h"

#include "shell/Translation.h"

#include "model/DocumentSettings.h"
#include "shell/FrameWindow.h"
#include "win/msgbox.h"
#include "shell/StatusBar.h"
#include "win/messages.h"
#include "win/window.h"
#include "win/resource.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>

namespace {

std::mutex gShownMutex;
std::string gLastBox;
std::deque<std::string> gRecentBoxes;
constexpr std::size_t kRecentBoxes = 8;
std::string gLastHint;
std::string gStatus[3];
std::deque<std::string> gRecentStatus[3];
constexpr std::size_t kRecentStatus = 64;

} // namespace

// The string, translated into the current language while a dictionary is
// bound; an empty text for an id that does not exist.
int LoadUiString(int id, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    // The buffer is already empty here, so a refused id leaves an empty text and length 0.
    if (id < 0 || id > 0xFFFF)
        return 0;
    const int room = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    if (!TranslationActive())
        return win::LoadString(nullptr, static_cast<win::UINT>(id), buffer, room);
    // The whole English string is looked up, then the result is cut.
    char english[1024];
    // Cutting first would look up a stump: a 10-byte buffer would offer the dictionary only 9
    // characters.
    if (win::LoadString(nullptr, static_cast<win::UINT>(id), english, sizeof english) <= 0)
        return 0;
    std::snprintf(buffer, size, "%s", TranslateText(english));
    // Measured after the cut, so the length is that of the text in the buffer.
    return static_cast<int>(std::strlen(buffer));
}

void RecordMessageBoxText(const char* text)
{
    std::lock_guard<std::mutex> lock(gShownMutex);
    gLastBox = text ? text : "";
    gRecentBoxes.push_back(gLastBox);
    // One text is added per call, so dropping one is enough: the ninth box pushes out the first.
    if (gRecentBoxes.size() > kRecentBoxes)
        gRecentBoxes.pop_front();
}

void ReportInternalError(const char* text)
{
    // The null caption makes AppMessageBox use the program's name.
    AppMessageBox(text, nullptr, 0x10);
}

void SetStatusText(int part, const char* text)
{
    if (part >= 0 && part <= 2)
    {
        // The inner block ends the lock before the display call; the mutex is not recursive, so
        // display code that came back here would otherwise block.
        std::lock_guard<std::mutex> lock(gShownMutex);
        gStatus[part] = text ? text : "";
        gRecentStatus[part].push_back(gStatus[part]);
        if (gRecentStatus[part].size() > kRecentStatus)
            gRecentStatus[part].pop_front();
    }
    ShowStatusPart(part, text);
}

void ShowHintBeep(const char* text)
{
    if (!text)
        return;
    {
        std::lock_guard<std::mutex> lock(gShownMutex);
        gLastHint = text;
    }
    // Without a screen no hint window is seen: the text at least reaches
    // whoever runs the program, as a message box's does.
    if (!win::IsScreenShown())
        std::fprintf(stderr, "%s\n", text);
    ShowHint(text);
    win::MessageBeep(win::MB_ICONEXCLAMATION);
}

const char* LastMessageBoxText()
{
    return gLastBox.c_str();
}

std::vector<std::string> RecentMessageBoxTexts()
{
    std::lock_guard<std::mutex> lock(gShownMutex);
    return {gRecentBoxes.begin(), gRecentBoxes.end()};
}

std::vector<std::string> RecentStatusTexts(int part)
{
    std::lock_guard<std::mutex> lock(gShownMutex);
    if (part < 0 || part > 2)
        return {};
    return {gRecentStatus[part].begin(), gRecentStatus[part].end()};
}

// Empties only the lists; LastStatusText still returns the latest text of a part.
void ClearStatusTexts()
{
    std::lock_guard<std::mutex> lock(gShownMutex);
    for (auto& recent : gRecentStatus)
        recent.clear();
}

void ClearMessageBoxTexts()
{
    std::lock_guard<std::mutex> lock(gShownMutex);
    gRecentBoxes.clear();
}

namespace
{
int AnswerBox(const win::MessageBoxRequest&, void* context)
{
    // The button number travels in the context pointer itself, so nothing has to be stored or
    // freed.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(context));
}
} // namespace

void SetMessageBoxAnswer(int button)
{
    // The layer's box handler stands for the user pressing the button.
    win::SetMessageBoxHandler(button ? AnswerBox : nullptr,
                              reinterpret_cast<void*>(static_cast<std::intptr_t>(button)));
}

const char* LastStatusText(int part)
{
    return part >= 0 && part <= 2 ? gStatus[part].c_str() : "";
}

const char* LastHintText()
{
    return gLastHint.c_str();
}

win::HWND FrameWindow()
{
    return gFrameWindow;
}
