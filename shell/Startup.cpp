#include "shell/Startup.h"
#include "render/ViewDeviceServices.h"
#include "view/Rulers.h"
#include "view/Zoom.h"

#include "shell/Translation.h"

#include "midi/MidiPlayer.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "render/MusicFonts.h"
#include "render/PrintSettings.h"
#include "shell/AllSettings.h"
#include "shell/CharacterSets.h"
#include "shell/ColorSchemes.h"
#include "shell/CommandLine.h"
#include "shell/CommandState.h"
#include "shell/FatalErrors.h"
#include "shell/FileTypes.h"
#include "shell/FrameWindow.h"
#include "shell/KeyLetters.h"
#include "shell/Languages.h"
#include "shell/Options.h"
#include "shell/ProgressDialog.h"
#include "shell/StatusBar.h"
#include "shell/ProgramCursors.h"
#include "shell/ProgressDialog.h"
#include "shell/ScratchText.h"
#include "shell/SettingsStore.h"
#include "shell/ShellServices.h"
#include "shell/SplashWindow.h"
#include "shell/UserInterfaceServices.h"
#include "shell/Version.h"
#include "view/CopyAsPicture.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/PaletteWindows.h"
#include "shell/Toolbars.h"
#include "view/ScoreView.h"
#include "view/ScoreViewAccess.h"
#include "win/handover.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
constexpr char kServerName[] = "Velmorax";
constexpr int kPickListSlots = 16;
// InitApplication's result when a palette window cannot be made.
constexpr int kPalettesFailed = 9;

win::HandOverServer* gServer = nullptr;

bool Exists(const char* path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Posts File Open with a copy of the path that the frame frees.
bool PostOpen(win::HWND frame, const char* path)
{
    char* copy = ::strdup(path);
    if (!copy)
        return false;
    if (!win::PostMessage(frame, win::WM_COMMAND, kFileOpenCommand,
                          reinterpret_cast<win::LPARAM>(copy)))
    {
        std::free(copy);
        return false;
    }
    return true;
}

// The recent-file list without the entries that are gone; the first one
// that exists is opened.
bool OpenLastFile(win::HWND frame)
{
    std::string kept[kPickListSlots];
    int count = 0;
    for (int n = 1; n <= kPickListSlots; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "PreviousFile%d", n);
        std::string path;
        ReadSettingText(kPickListSection, name, &path);
        if (!path.empty() && Exists(path.c_str()) && count < gPickListEntries)
            kept[count++] = path;
    }
    for (int n = 1; n <= kPickListSlots; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "PreviousFile%d", n);
        WriteSettingString(kPickListSection, name, n <= count ? kept[n - 1].c_str() : nullptr);
    }
    return count > 0 && PostOpen(frame, kept[0].c_str());
}

// 0 on success; the frame stays hidden.
int InitApplication()
{
    InitScratchText();
    BindDictionary();
    InstallLayerTranslation();
    gPlayer.InitDevices();
    LoadAllSettings();
    LoadMetronomeSettings();
    if (InstallMusicFonts() != 0 || !InitFonts())
    {
        std::fprintf(stderr, "The music fonts could not be set up.\n");
        return 111;
    }
    InitLocaleInfo();
    BuildFixedColors();
    BuildSystemColors();
    if (gSystemColors)
        UseSystemColors();
    else
        UseFixedColors();
    SetVersionParts(ProductVersion());
    ResetPrintSettings(&gPrinterSettings);
    MeasureScreenMetrics();
    ComputeRulerThickness();
    gRulersShown = gRulerOn;
    LoadProgramCursors();
    LoadKeyLetters();
    // The frame makes its own tool bars and status bar.
    if (const int failure = CreateFrameWindow(); failure != 0)
        return failure;
    // The step-entry input reports to the frame, so it opens once the frame
    // is there.
    gPlayer.OpenStepEntryInput();
    CreatePageIconFonts(win::GetSystemMetrics(win::SM_CXSCREEN));
    CreatePageBar();
    if (!gPaletteTooltip || !win::IsWindow(gPaletteTooltip))
        gPaletteTooltip = CreateTooltipWindow(gFrameWindow);
    if (!CreateAllPalettes())
        return kPalettesFailed;
    ShowOutputDeviceCount();
    // The splash shows the frame when it closes; without one the frame
    // shows at once.
    if (win::IsScreenShown() && !CreateSplashWindow(gFrameWindow))
        win::ShowWindow(gFrameWindow, FrameShowCommand());
    return 0;
}

// A start with a file asks a running instance to open it first.
bool HandedOver(const char* path, int* status)
{
    char absolute[kPathBufferSize];
    if (!::realpath(path, absolute))
        return false;
    const std::string request = std::string("[open(\"") + absolute + "\")]";
    win::DWORD answer = 0;
    std::string reason;
    const win::HandOverResult result =
        win::SendHandOver(win::HandOverSocketPath(kServerName), request, &answer, &reason);
    if (result == win::HandOverResult::NoInstance)
        return false;
    if (result == win::HandOverResult::Answered && answer == kHandOverAccepted)
    {
        std::printf("%s: opened by the running Velmora\n", absolute);
        *status = 0;
        return true;
    }
    if (result == win::HandOverResult::Answered)
        reason = "the running Velmora refused it";
    std::fprintf(stderr, "%s: not opened: %s.\n", absolute, reason.c_str());
    *status = 1;
    return true;
}
} // namespace

// Status part 1: the player's output devices (its list holds two entries
// that are no devices).
void ShowOutputDeviceCount()
{
    constexpr int kDevicesString = 1076;
    constexpr int kNoDeviceString = 1077;
    constexpr int kNotDevices = 2;
    char word[128] = {};
    char text[160] = {};
    if (gPlayer.outDeviceCount > kNotDevices)
    {
        LoadUiString(kDevicesString, word, sizeof word);
        std::snprintf(text, sizeof text, "%s = %d", word, gPlayer.outDeviceCount - kNotDevices);
    }
    else
        LoadUiString(kNoDeviceString, text, sizeof text);
    SetStatusText(1, text);
}

unsigned long AnswerHandOver(const char* request, void* frameWindow)
{
    if (!request || std::strncmp(request, "[open(\"", 7) != 0)
        return 0;
    std::string text = request;
    if (text.size() < 10 || text.compare(text.size() - 3, 3, "\")]") != 0)
        return 0;
    // Only an absolute path names the same file for both instances.
    if (text[7] != '/')
        return 0;
    if (ClassifyCommandText(text) != kCommandLineFile)
        return 0;
    return PostOpen(static_cast<win::HWND>(frameWindow), text.c_str()) ? kHandOverAccepted : 0;
}

void HandleMainLoopMessage(win::MSG* msg)
{
    // The modeless progress dialog and hint window answer their own keys.
    if (gProgressDialog && win::IsDialogMessage(gProgressDialog, msg))
        return;
    if (gHintWindow && win::IsDialogMessage(gHintWindow, msg))
        return;
    if (gMdiClient && win::TranslateMDISysAccel(gMdiClient, msg))
        return;
    if (gFrameWindow && gAccelerators && win::TranslateAccelerator(gFrameWindow, gAccelerators, msg))
        return;
    win::TranslateMessage(msg);
    win::DispatchMessage(msg);
}

int WinMain(const char* commandLine)
{
    // The model reaches the user and the views through these.
    RegisterShellServices();
    RegisterViewServices();
    int result = kCommandLineBad;
    if (!SetPathBuffer(commandLine))
        AppMessageBox("The path given is too long.", "Velmora", win::MB_ICONHAND);
    else
        result = ParseCommandLine();
    if (result == kCommandLineUnregister)
    {
        UnregisterFileTypes();
        AppMessageBox("Velmora Version 3 has been unregistered.", "Velmora", win::MB_OK);
        return 0;
    }
    RegisterFileTypes();
    int status = 0;
    if (result == kCommandLineFile && HandedOver(gPathBuffer, &status))
        return status;
    if (const int failure = InitApplication(); failure != 0)
        return 1;
    // From here on scores can be changed: a fatal error saves them.
    InstallFatalErrorHandlers();
    win::HWND frame = gFrameWindow;
    gServer = win::StartHandOverServer(
        win::HandOverSocketPath(kServerName),
        [frame](const std::string& request) -> win::DWORD {
            return static_cast<win::DWORD>(AnswerHandOver(request.c_str(), frame));
        });
    bool opening = false;
    if (result == kCommandLineFile)
        opening = PostOpen(frame, gPathBuffer);
    else if (result == kCommandLineEmpty && gLoadLastFile)
        opening = OpenLastFile(frame);
    if (result == kCommandLineEmpty && !opening)
        std::printf("%s %s: no score named (--help tells more)\n", ProductName(), ProductVersion());
    else if (result == kCommandLineBad && commandLine && *commandLine)
    {
        const char* tried = gPathBuffer[0] ? gPathBuffer : commandLine;
        const std::string text =
            std::string(tried) + ": cannot be opened: " + CommandLineRefusal(tried);
        std::fprintf(stderr, "%s\n", text.c_str());
        // A start from the desktop has nobody reading stderr.
        if (win::IsScreenShown())
            AppMessageBox(text.c_str(), "Velmora", win::MB_OK | win::MB_ICONSTOP);
        gExitStatus = 1;
    }
    // Without a screen the run ends after its first file, as File Exit
    // does; on a screen it lasts until the user closes the frame.
    if (!win::IsScreenShown())
        win::PostMessage(frame, win::WM_COMMAND, kFileExitCommand, 0);
    UpdateCommandState(nullptr);
    win::MSG msg;
    while (win::GetMessage(&msg, nullptr, 0, 0) == 1)
        HandleMainLoopMessage(&msg);
    win::StopHandOverServer(gServer);
    gServer = nullptr;
    gPlayer.Destroy();
    ClearPrintSettings(&gPrinterSettings);
    FreeProgramCursors();
    FreePictureClip();
    // A failure met after the quit was posted (an open whose message box
    // ran the queue, File Exit included) still ends the run with it.
    const int quitStatus = static_cast<int>(msg.wParam);
    return quitStatus != 0 ? quitStatus : gExitStatus;
}
