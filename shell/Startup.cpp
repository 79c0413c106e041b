#include "shell/Startup.h"
#include "shell/DialogRunners.h"
#include "render/ViewDeviceServices.h"
#include "view/Rulers.h"
#include "view/Zoom.h"

#include "shell/Translation.h"

#include "midi/MidiPlayer.h"
#include "model/OpenFile.h"
#include "model/PrototypeTable.h"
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
#include "text/BitmapFile.h"
#include "view/CachedBitmaps.h"
#include "view/CopyAsPicture.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/PaletteWindows.h"
#include "shell/Toolbars.h"
#include "view/ScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"
#include "win/handover.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
    // Before any document: every object kind is registered by now.
    BuildPrototypeTable();
    InitScratchText();
    BindDictionary();
    InstallLayerTranslation();
    gPlayer.InitDevices();
    LoadAllSettings();
    LoadMetronomeSettings();
    // Without the decoders only ".bmp" patterns load; start-up goes on.
    LoadCxImageLibrary();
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

// Without a screen a named score is read, described on stdout and closed:
// the run starts no windows, palettes, printers or synthesizer for it, takes
// no file lock (a window may hold the score) and changes no settings.
int DescribeScore(const char* path)
{
    InitScratchText();
    BindDictionary();
    InstallLayerTranslation();
    LoadAllSettings();
    if (InstallMusicFonts() != 0 || !InitFonts())
    {
        std::fprintf(stderr, "The music fonts could not be set up.\n");
        return 1;
    }
    InitLocaleInfo();
    BuildFixedColors();
    UseFixedColors();
    SetVersionParts(ProductVersion());
    ScoreView* view = OpenFileForReading(path);
    const ScoreDocument* document = view ? view->document : nullptr;
    if (document)
    {
        std::printf("%s: %d staves, %d measures, %d page(s)\n", path,
                    document->staffCount, document->measureCount,
                    document->settings.pageCount);
        std::fflush(stdout);
    }
    if (view)
        CloseViewWindow(view);
    FreePictureClip();
    return document ? gExitStatus : 1;
}

// A full start has run and left its settings (the tool bars' layout among
// them); before that, the first start sets everything up as with windows.
bool SettingsOfAFullStartExist()
{
    char band[128];
    return ReadSettingString(kToolbarSection, "RBand0", "", band, sizeof band) > 0;
}

// The path as the running instance would see it: absolute, resolved when
// it exists.
std::string AbsolutePath(const char* path)
{
    char resolved[kPathBufferSize];
    if (::realpath(path, resolved))
        return resolved;
    if (path[0] == '/')
        return path;
    char folder[kPathBufferSize];
    if (!::getcwd(folder, sizeof folder))
        return path;
    return std::string(folder) + "/" + path;
}

// A start with a file asks the instance running on the same screen to open
// it first; one whose file cannot be opened asks too, so that the user
// hears why rather than seeing a second window.
bool HandedOver(const std::string& socket, const char* path, int* status)
{
    const std::string absolute = AbsolutePath(path);
    const std::string request = "[open(\"" + absolute + "\")]";
    win::DWORD answer = 0;
    std::string reason;
    const win::HandOverResult result = win::SendHandOver(socket, request, &answer, &reason);
    if (result == win::HandOverResult::NoInstance)
        return false;
    if (result == win::HandOverResult::Answered && answer == kHandOverAccepted)
    {
        std::printf("%s: opened by the running Velmora\n", absolute.c_str());
        *status = 0;
        return true;
    }
    if (result == win::HandOverResult::Answered)
        reason = answer == kHandOverNoSuchFile ? "there is no such score file"
                                               : "the running Velmora refused it";
    std::fprintf(stderr, "%s: not opened: %s.\n", absolute.c_str(), reason.c_str());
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
    const int kind = ClassifyCommandText(text);
    if (kind == kCommandLineBad && !text.empty() && text.size() < kPathBufferSize)
    {
        struct stat st;
        if (::stat(text.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
            return kHandOverNoSuchFile;
    }
    if (kind != kCommandLineFile)
        return 0;
    return PostOpen(static_cast<win::HWND>(frameWindow), text.c_str()) ? kHandOverAccepted : 0;
}

std::string HandOverServerName(const std::string& screen)
{
    if (screen.empty())
        return {};
    // A file name of its own: the socket path stays within what the system
    // takes, whatever the display is called.
    std::string name = std::string(kServerName) + "-";
    for (const char c : screen)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':')
                    ? c
                    : '_';
    if (name.size() > 48)
    {
        std::uint64_t hash = 1469598103934665603ull;
        for (const char c : screen)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char hex[24];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        name = std::string(kServerName) + "-" + hex;
    }
    return name;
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
    RegisterObjectKinds();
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
    // Only a start that shows a window hands over, and only to the instance
    // on its own screen; a run without a screen does its work by itself.
    const std::string serverName = HandOverServerName(win::ScreenIdentity());
    const std::string socket =
        serverName.empty() ? std::string() : win::HandOverSocketPath(serverName.c_str());
    int status = 0;
    const bool namedFile =
        result == kCommandLineFile || (result == kCommandLineBad && gPathBuffer[0] != '\0');
    if (!socket.empty() && namedFile && HandedOver(socket, gPathBuffer, &status))
        return status;
    // A score named with a dot is described; without one the full start
    // asks for the file.
    if (!win::IsScreenShown() && result == kCommandLineFile && std::strchr(gPathBuffer, '.') &&
        SettingsOfAFullStartExist())
        return DescribeScore(gPathBuffer);
    if (const int failure = InitApplication(); failure != 0)
        return 1;
    // From here on scores can be changed: a fatal error saves them.
    InstallFatalErrorHandlers();
    win::HWND frame = gFrameWindow;
    if (!socket.empty())
        gServer = win::StartHandOverServer(
            socket, [frame](const std::string& request) -> win::DWORD {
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
    // does (the frame holds the exit until the open is done, also when a
    // message box of the open runs the queue); on a screen it lasts until
    // the user closes the frame.
    if (!win::IsScreenShown())
    {
        gUnattendedRun = true;
        win::PostMessage(frame, win::WM_COMMAND, kFileExitCommand, 0);
    }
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
    // Every window is gone: the page bar's bitmaps and the fonts go too.
    FreeCachedBitmaps();
    FreeFonts();
    // A failure met after the quit was posted still ends the run with it.
    const int quitStatus = static_cast<int>(msg.wParam);
    return quitStatus != 0 ? quitStatus : gExitStatus;
}
