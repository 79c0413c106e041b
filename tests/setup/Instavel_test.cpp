// The built library, loaded by name from this program's folder as the
// installer loads it, driven through its exports.
#include "SetupTestSupport.h"
#include "win/library.h"
#include "win/msgbox.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace setuptest;

// Owns the library handle and the five exports looked up in it. The pointers hold code inside the
// module, so they may be called only while this object lives: its destructor unloads the library
// they point into.
struct Instavel
{
    win::HMODULE module = nullptr;
    std::int32_t (*f4)() = nullptr;
    std::int32_t (*f5)(std::int32_t) = nullptr;
    std::int32_t (*setInstallFolder)(const char*) = nullptr;
    std::int32_t (*setInstallKind)(std::int32_t) = nullptr;
    std::int32_t (*setPreviousVersionFolder)(const char*) = nullptr;

    // F is deduced from the field, so the cast gives the export whatever signature the field
    // declares. Nothing checks that signature against the library; a change to an export's
    // parameters must be made in the field as well. The name is the exported spelling, which
    // differs from the field's in three of the five cases.
    template <typename F> void Bind(F& function, const char* name)
    {
        function = reinterpret_cast<F>(win::GetProcAddress(module, name));
    }
    // Succeeds only if the library and all five exports are found, so the tests can call each
    // pointer without a check of their own. When an export is missing the module stays set, and
    // the destructor still releases it.
    bool Load()
    {
        module = win::LoadLibrary("Instavel");
        if (!module)
            return false;
        Bind(f4, "f4");
        Bind(f5, "f5");
        Bind(setInstallFolder, "SetInstallFolder");
        Bind(setInstallKind, "SetInstallKind");
        Bind(setPreviousVersionFolder, "SetPreviousVersionFolder");
        return f4 && f5 && setInstallFolder && setInstallKind && setPreviousVersionFolder;
    }
    ~Instavel()
    {
        if (module)
            win::FreeLibrary(module);
    }
};

// A copy of a small program run as if it were the installed program; it
// runs until its input is closed.
class RunningProgram
{
  public:
    // Gives the child the read end of a pipe as its standard input and keeps the write end, so the
    // child lives until Close shuts that end. Returns true only once the process list shows the
    // program, because a check made earlier could miss it.
    bool Start(const fs::path& program)
    {
        int pipeFds[2];
        // Close-on-exec matters when two programs run at once. Without it the second child would
        // inherit the write end of the first one's pipe, the first would never see its input end,
        // and Close would wait for ever.
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on descriptor 0 does not carry the close-on-exec flag, so it survives the
        // start of the program while both original ends are closed in the child.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The read end now belongs to the child alone. The write end is stored before the result
        // is looked at, so Close also releases it after a failed start.
        close(pipeFds[0]);
        input_ = pipeFds[1];
        if (spawned != 0)
        {
            // A failed spawn leaves the process id unspecified. Setting it to -1 keeps Close from
            // waiting for, and the destructor from killing, a process that is not this object's.
            pid_ = -1;
            return false;
        }
        return WaitUntilRunning(program);
    }

    // Closes the program and waits until it is gone from the process list.
    void Close()
    {
        // The input must be closed before the wait, since its end is what makes the child exit; in
        // the other order waitpid would block. The wait also reaps the child, and it is repeated
        // when a signal interrupts it. Both fields end at -1, so a second call does nothing.
        if (input_ >= 0)
            close(input_);
        input_ = -1;
        if (pid_ > 0)
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        pid_ = -1;
    }

    ~RunningProgram()
    {
        // Killing first keeps a failed test from hanging on a child that does not react to its
        // closed input. After an explicit Close the id is -1, so no signal goes to a process that
        // has since been given the same id.
        if (pid_ > 0)
            kill(pid_, SIGKILL);
        Close();
    }

  private:
    // The process shows the program file once it has been started from it.
    bool WaitUntilRunning(const fs::path& program)
    {
        const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
        // The exe link holds the resolved path, so the expected path is resolved too; otherwise a
        // temporary folder reached through a link would never compare equal.
        const fs::path real = fs::weakly_canonical(program);
        // Polls every millisecond for at most 20 seconds on a clock that does not jump with the
        // system time. After a timeout the child is still owned, and the destructor ends it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            char target[PATH_MAX];
            // readlink writes no terminating zero, so the string is built from the returned
            // length. A result of -1, as when the link cannot be read yet, just leads to another
            // try.
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && fs::path(std::string(target, static_cast<std::size_t>(n))) == real)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Above zero while a child is owned and not yet waited for.
    pid_t pid_ = -1;
    // The write end of the child's standard input, or -1 when there is none to close.
    int input_ = -1;
};

// Loads the library anew for each test and answers its message boxes from a prepared list.
class InstavelTest : public SetupTest
{
  protected:
    void SetUp() override
    {
        // The base comes first, so the test folder and the environment variable that names the
        // store are in place before the library is loaded.
        SetupTest::SetUp();
        ASSERT_TRUE(library.Load()) << win::GetLibraryErrorText();
        // The handler keeps the address of boxes. Tests may therefore assign a fresh BoxAnswers to
        // it between steps without registering again.
        win::SetMessageBoxHandler(&BoxAnswers::Answer, &boxes);
    }
    void TearDown() override
    {
        // The handler is withdrawn while boxes still exists, and the exports are reset while the
        // library is still loaded. The base then deletes the folder these settings named.
        win::SetMessageBoxHandler(nullptr, nullptr);
        library.setInstallFolder(nullptr);
        library.setPreviousVersionFolder(nullptr);
        library.setInstallKind(0);
        SetupTest::TearDown();
    }

    // A copy of the small program as the program file of a folder.
    static fs::path InstallProgram(const fs::path& folder)
    {
        const fs::path program = folder / "Velmorax";
        // copy_file throws when the target exists, so a folder can be given the program only once.
        fs::copy_file(VELMORA_SETUP_WAITER, program);
        // Replaces the copied mode with full rights for the owner, so the copy can be started
        // whatever mode the source had.
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    // A folder whose path has exactly `length` characters.
    fs::path FolderOfLength(std::size_t length)
    {
        // With a root of 25 characters, "long" makes 30. For a length of 259 two pieces of 100,
        // each a separator and 99 letters, give 230, and the last name gets 259 - 230 - 1 = 28
        // letters. The loop condition leaves between 1 and 100 letters for that name, well inside
        // the usual limit of 255. The starting path must be shorter than length - 1, or the
        // unsigned subtraction wraps.
        fs::path folder = root / "long";
        while (folder.string().size() + 1 + 100 < length)
            folder /= std::string(99, 'd');
        const std::size_t rest = length - folder.string().size() - 1;
        folder /= std::string(rest, 'e');
        fs::create_directories(folder);
        return folder;
    }

    Instavel library;
    BoxAnswers boxes;
};

// The whole text of the box, compared exactly, line breaks included.
constexpr char kRunningText[] = "Velmora is running.\nClose the program, then press the RETRY "
                                "button to continue setup.\nPress CANCEL to try later.";

// Two copies with the same file name run at once, one in the install folder and one elsewhere, so
// a check that looked at the name alone would be caught by the last step.
TEST_F(InstavelTest, TheRunningProgramIsFoundAtTheInstallFolder)
{
    const fs::path install = MakeFolder("Install");
    const fs::path elsewhere = MakeFolder("Elsewhere");
    RunningProgram program;
    ASSERT_TRUE(program.Start(InstallProgram(install)));
    RunningProgram other;
    ASSERT_TRUE(other.Start(InstallProgram(elsewhere)));

    ASSERT_EQ(library.setInstallFolder(install.c_str()), 1);
    // Not asked: the installation is not this program's.
    EXPECT_EQ(library.f4(), 0);
    // Kind 1 is what makes f4 look: the same folder and the same running program gave 0 just
    // before.
    ASSERT_EQ(library.setInstallKind(1), 1);
    boxes.answers = {win::IDCANCEL};
    EXPECT_EQ(library.f4(), 1);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.texts[0], kRunningText);
    EXPECT_EQ(boxes.captions[0], "Velmora 3 Setup");
    EXPECT_EQ(boxes.requests[0].type, win::MB_RETRYCANCEL | win::MB_ICONERROR);
    EXPECT_EQ(boxes.requests[0].owner, nullptr);

    // Nobody to answer: "try later" at once, never Retry for ever.
    win::SetMessageBoxHandler(nullptr, nullptr);
    // With no handler the text goes to the error stream, which is captured here to show that the
    // message was still given.
    testing::internal::CaptureStderr();
    EXPECT_EQ(library.f4(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Velmora is running."), std::string::npos);
    win::SetMessageBoxHandler(&BoxAnswers::Answer, &boxes);

    // Retry after the program was closed: it is no longer running.
    boxes = BoxAnswers{};
    // The first Retry comes while the program runs, so a second box appears. The program is closed
    // before that box is answered, and the second Retry then finds nothing, which gives 0 after
    // exactly two boxes.
    boxes.answers = {win::IDRETRY, win::IDRETRY};
    boxes.beforeAnswer = [&]
    {
        if (boxes.requests.size() == 2)
            program.Close();
    };
    EXPECT_EQ(library.f4(), 0);
    EXPECT_EQ(boxes.requests.size(), 2u);

    // The copy in another folder is not the installed program.
    boxes = BoxAnswers{};
    // The other copy is still running here, and an empty answer list would give 0 to a box; the
    // empty request list shows that none was asked for.
    EXPECT_EQ(library.f4(), 0);
    EXPECT_TRUE(boxes.requests.empty());
}

// Runs the same steps at 259 characters, which are taken, and at 260, which must be refused
// outright and not cut to fit.
TEST_F(InstavelTest, FoldersLongerThan259CharactersAreRefused)
{
    const std::string script = "[VL.Del.Fonts]\ntremola.ttf\n";
    const std::string rewritten = "[VL.Del.Fonts]\n;tremola.ttf\n";
    const fs::path current = MakeFolder("Current");
    WriteFile(current / "Velmorax", "program");
    WriteFile(current / "uninst32.exe", "uninstaller");
    // f5 finds the uninstaller to hand over through this entry, and the program file must stand
    // beside it.
    PutUninstallEntry("Velmora 3_is1", current.string() + "/uninst32.exe");
    library.setInstallKind(1);

    for (const std::size_t length : {std::size_t{259}, std::size_t{260}})
    {
        SCOPED_TRACE(length);
        const bool taken = length <= 259;
        const fs::path folder = FolderOfLength(length);
        ASSERT_EQ(folder.string().size(), length);
        // The folder that a path cut to 259 characters would name instead;
        // the program runs there as well.
        const fs::path cut = folder.string().substr(0, 259);
        fs::create_directories(cut);
        RunningProgram program;
        ASSERT_TRUE(program.Start(InstallProgram(folder)));
        RunningProgram cutProgram;
        // At 259 characters the cut path is the folder itself, which already holds the program,
        // and a second copy would throw.
        if (!taken)
        {
            ASSERT_TRUE(cutProgram.Start(InstallProgram(cut)));
        }
        WriteFile(folder / "vlsetup.inf", script);
        WriteFile(cut / "vlsetup.inf", script);

        EXPECT_EQ(library.setInstallFolder(folder.c_str()), taken ? 1 : 0);
        boxes = BoxAnswers{};
        boxes.answers = {win::IDCANCEL};
        EXPECT_EQ(library.f4(), taken ? 1 : 0);
        EXPECT_EQ(boxes.requests.size(), taken ? 1u : 0u);

        EXPECT_EQ(library.setPreviousVersionFolder(folder.c_str()), taken ? 1 : 0);
        // f5 returns 1 in both rounds, so only the files tell whether the previous folder was
        // used.
        EXPECT_EQ(library.f5(0), 1);
        EXPECT_EQ(ReadFile(folder / "vlsetup.inf"), taken ? rewritten : script);
        EXPECT_EQ(fs::exists(folder / "VLSetup.exe"), taken);
        if (!taken)
        {
            EXPECT_EQ(ReadFile(cut / "vlsetup.inf"), script);
            EXPECT_FALSE(fs::exists(cut / "VLSetup.exe"));
        }
        // The programs still run here; Linux allows their files to be deleted, and the destructors
        // end them when the round closes. The tree must go because the next round copies the
        // program to the same path.
        fs::remove_all(root / "long");
    }
}

// Follows one complete takeover. No install folder is set: the current folder is known only from
// the uninstall entry.
TEST_F(InstavelTest, TheNewInstallationTakesOverFromThePreviousOne)
{
    const fs::path current = MakeFolder("Programs/Velmora 3");
    WriteFile(current / "Velmorax", "program");
    WriteFile(current / "uninst32.exe", "this version's uninstaller");
    const fs::path previous = MakeFolder("Programs/Velmora 2");
    WriteFile(previous / "VLSetup.exe", "the old uninstaller");
    WriteFile(previous / "vlsetup.inf",
              "[DefaultInstall]\r\nDelFiles=VL.Del.Prog,VL.Del.Fonts,VL.Del.Help\r\n"
              "[VL.Del.Fonts]\r\ntremola.ttf\r\n[VL.Del.Reg]\r\n"
              "HKCU,Software\\VelmoraNotewerks,,,\r\n");
    // The two entries name the same file in two forms, quoted with an argument and bare, both with
    // a backslash before the file name. The bare one is the older entry that f5 removes.
    PutUninstallEntry("Velmora 3_is1", "\"" + current.string() + "\\uninst32.exe\" /u");
    PutUninstallEntry("Velmora 3", current.string() + "\\uninst32.exe");
    PutUninstallEntry("Velmora 2", previous.string() + "\\VLSetup.exe");
    for (const char* section : {"Fonts", "Metrics", "PickList", "ToolbarSettings", "Options"})
        PutString(win::HKEY_CURRENT_USER, std::string(kPreviousSettings) + section, "Value",
                  section);

    ASSERT_EQ(library.setPreviousVersionFolder(previous.c_str()), 1);
    // The argument 1 asks for the settings to be copied as well; with 0 they stay where they are.
    EXPECT_EQ(library.f5(1), 1);

    EXPECT_FALSE(UninstallEntryExists("Velmora 3"));
    EXPECT_TRUE(UninstallEntryExists("Velmora 3_is1"));
    EXPECT_TRUE(UninstallEntryExists("Velmora 2"));
    for (const char* section : {"Fonts", "Metrics", "PickList", "ToolbarSettings"})
    {
        SCOPED_TRACE(section);
        const auto values = Values(win::HKEY_CURRENT_USER, std::string(kSettings) + section);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].first, "Value");
        // The stored data includes the terminating zero, so it has to be part of the expected
        // string.
        EXPECT_EQ(values[0].second.data, std::string(section) + '\0');
    }
    EXPECT_FALSE(KeyExists(win::HKEY_CURRENT_USER, std::string(kSettings) + "Options"));
    EXPECT_EQ(ReadFile(previous / "VLSetup.exe"), "this version's uninstaller");
    // The font list is gone from DelFiles, the font line is commented out and the HKCU key is
    // narrowed to the Velmorine subkey, so the old uninstaller's script no longer names what both
    // versions share. Line ends have become single line feeds.
    EXPECT_EQ(ReadFile(previous / "vlsetup.inf"),
              "[DefaultInstall]\nDelFiles=VL.Del.Prog,VL.Del.Help\n[VL.Del.Fonts]\n;tremola.ttf\n"
              "[VL.Del.Reg]\nHKCU,Software\\VelmoraNotewerks\\Velmorine,,,\n");
    // Neither a work file nor a backup may remain beside the two files.
    EXPECT_EQ(FolderEntries(previous), (std::vector<std::string>{"VLSetup.exe", "vlsetup.inf"}));
    EXPECT_TRUE(boxes.requests.empty());
}

// Each case takes away one thing the takeover needs; f5 must still return 1 and leave the previous
// folder as it was.
TEST_F(InstavelTest, WhatIsMissingIsLeftAlone)
{
    const fs::path current = MakeFolder("Current");
    WriteFile(current / "Velmorax", "program");
    WriteFile(current / "uninst32.exe", "uninstaller");
    const fs::path previous = MakeFolder("Previous");
    const std::string script = "[VL.Del.Fonts]\ntremola.ttf\n";

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        // Whether the entry "Velmora 3" exists afterwards. It is false both when f5 removes it and
        // when the case never wrote one.
        bool olderEntryStays;
    };
    const std::vector<Case> cases = {
        {"only the older entry",
         [&] { PutUninstallEntry("Velmora 3", current.string() + "/uninst32.exe"); }, true},
        {"the current entry's folder lacks the program",
         [&]
         {
             // The entry points into the previous folder, which holds no program file, so it does
             // not count and the older entry is kept.
             PutUninstallEntry("Velmora 3_is1", previous.string() + "/uninst32.exe");
             PutUninstallEntry("Velmora 3", current.string() + "/uninst32.exe");
         },
         true},
        {"no previous version",
         [&]
         {
             PutUninstallEntry("Velmora 3_is1", current.string() + "/uninst32.exe");
             // Takes back the folder set at the start of the round, which is why arrange has to
             // run after that call.
             library.setPreviousVersionFolder("");
         },
         false},
        {"a damaged store",
         [&]
         {
             // Broken brackets, an unfinished key line and stray bytes: reading the store must
             // fail quietly, not stop the setup.
             WriteFile(root / "registry" / "HKEY_LOCAL_MACHINE.reg",
                       "\x01\x02[\\\\\n\"=\n[HKEY_LOCAL_MACHINE\\SOFTWARE\n\xFF");
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty store, so no entry or damaged file carries over.
        fs::remove_all(root / "registry");
        fs::create_directory(root / "registry");
        library.setPreviousVersionFolder(previous.c_str());
        WriteFile(previous / "vlsetup.inf", script);
        PutString(win::HKEY_CURRENT_USER, std::string(kPreviousSettings) + "Fonts", "Value", "x");
        c.arrange();
        // Without the copy flag no settings move either.
        EXPECT_EQ(library.f5(0), 1);
        EXPECT_EQ(ReadFile(previous / "vlsetup.inf"), script);
        EXPECT_EQ(FolderEntries(previous), std::vector<std::string>{"vlsetup.inf"});
        EXPECT_EQ(UninstallEntryExists("Velmora 3"), c.olderEntryStays);
        EXPECT_FALSE(KeyExists(win::HKEY_CURRENT_USER, std::string(kSettings) + "Fonts"));
    }
}

} // namespace
