#include "shell/UserInterfaceServices.h"

#include "model/DocumentSettings.h"
#include "shell/StatusBar.h"
#include "win/messages.h"
#include "win/window.h"
#include "win/resource.h"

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
int gAnswer = 0;
std::string gLastHint;
std::string gStatus[3];

} // namespace

// PENDING: translates the text through the active dictionary language once
// the dictionary library is built; until then the table's English text.
int LoadUiString(int id, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    if (id < 0 || id > 0xFFFF)
        return 0;
    const int room = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    return win::LoadString(nullptr, static_cast<win::UINT>(id), buffer, room);
}

namespace {

// The buttons of each box type, first to last, and where the default
// button bits lie.
constexpr win::UINT kTypeMask = 0x0F;
constexpr win::UINT kDefaultShift = 8;
constexpr win::UINT kDefaultMask = 0x0F00;
constexpr int kButtons[][3] = {
    {1, 0, 0}, // OK
    {1, 2, 0}, // OK, Cancel
    {3, 4, 5}, // Abort, Retry, Ignore
    {6, 7, 2}, // Yes, No, Cancel
    {6, 7, 0}, // Yes, No
    {4, 2, 0}, // Retry, Cancel
};

int DefaultButton(win::UINT flags)
{
    const win::UINT type = flags & kTypeMask;
    if (type >= std::size(kButtons))
        return 1;
    const win::UINT index = (flags & kDefaultMask) >> kDefaultShift;
    const int button = index < 3 ? kButtons[type][index] : 0;
    return button ? button : kButtons[type][0];
}

} // namespace

// PENDING: shows a modal message box owned by the frame, translated, with the
// program's icon; until the shell exists the text is kept and printed, and
// the box takes its default button, as a user pressing Enter would.
int AppMessageBox(const char* text, const char*, win::UINT flags)
{
    std::lock_guard<std::mutex> lock(gShownMutex);
    gLastBox = text ? text : "";
    gRecentBoxes.push_back(gLastBox);
    if (gRecentBoxes.size() > kRecentBoxes)
        gRecentBoxes.pop_front();
    std::fprintf(stderr, "%s\n", gLastBox.c_str());
    return gAnswer ? gAnswer : DefaultButton(flags);
}

void ReportInternalError(const char* text)
{
    AppMessageBox(text, nullptr, 0x10);
}

void SetStatusText(int part, const char* text)
{
    if (part >= 0 && part <= 2)
    {
        std::lock_guard<std::mutex> lock(gShownMutex);
        gStatus[part] = text ? text : "";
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

void ClearMessageBoxTexts()
{
    std::lock_guard<std::mutex> lock(gShownMutex);
    gRecentBoxes.clear();
}

void SetMessageBoxAnswer(int button)
{
    std::lock_guard<std::mutex> lock(gShownMutex);
    gAnswer = button;
}

const char* LastStatusText(int part)
{
    return part >= 0 && part <= 2 ? gStatus[part].c_str() : "";
}

const char* LastHintText()
{
    return gLastHint.c_str();
}

std::uint8_t DefaultRtcFrequency()
{
    // The RTC frequency is the third of the bytes at offset 218.
    return gDefaultDocumentSettings.bytes218[2];
}

// PENDING: the main frame window once the shell creates it; until then none,
// so the step-entry input stays closed.
win::HWND FrameWindow()
{
    return nullptr;
}
