// The per-file lock of open scores, held by another process.
#include "SettingsFixture.h"

#include "shell/FileUtilities.h"
#include "shell/UserInterfaceServices.h"
#include "win/handles.h"

#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class ScoreLockTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        std::filesystem::create_directories(root_ / "scores");
        upper_ = root_ / "scores/Song.vl";
        lower_ = root_ / "scores/song.vl";
        std::ofstream(upper_) << "x";
        std::ofstream(lower_) << "y";
    }
    // A child process that takes the lock and holds it until killed.
    pid_t HoldInChild(const std::string& path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close(ready[0]);
            win::HANDLE lock = LockScoreFile(path.c_str());
            const char ok = lock && lock != FileLockTaken() ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        if (::read(ready[0], &ok, 1) != 1 || ok != '1')
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(ready[0]);
            return -1;
        }
        ::close(ready[0]);
        return child;
    }
    std::string upper_;
    std::string lower_;
};

TEST_F(ScoreLockTest, NamesKeepCaseAndResolveEverySpellingOfAFile)
{
    EXPECT_NE(ScoreLockName(upper_.c_str()), ScoreLockName(lower_.c_str()));
    EXPECT_EQ(ScoreLockName(upper_.c_str()),
              ScoreLockName((root_ / "scores/../scores/./Song.vl").c_str()));
    std::string backslashed = root_ / "scores\\Song.vl";
    EXPECT_EQ(ScoreLockName(upper_.c_str()), ScoreLockName(backslashed.c_str()));
    EXPECT_EQ(ScoreLockName(upper_.c_str()).rfind("Velmorax::", 0), 0u);
}

TEST_F(ScoreLockTest, AFileHeldByAnotherProcessIsTakenUntilThatProcessEnds)
{
    const pid_t child = HoldInChild(upper_);
    ASSERT_GT(child, 0);

    ClearMessageBoxTexts();
    EXPECT_EQ(LockScoreFile((root_ / "scores/./Song.vl").c_str()), FileLockTaken());
    EXPECT_EQ(std::string(LastMessageBoxText()),
              "File \"" + root_.path() + "/scores/./Song.vl\" is already open in another process.");

    // Another file whose name differs only in case is free.
    win::HANDLE other = LockScoreFile(lower_.c_str());
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, FileLockTaken());
    ReleaseScoreFileLock(other);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    win::HANDLE mine = LockScoreFile(upper_.c_str());
    EXPECT_NE(mine, nullptr);
    EXPECT_NE(mine, FileLockTaken());
    // Held here now: a second opener in this process is refused too.
    EXPECT_EQ(LockScoreFile(upper_.c_str()), FileLockTaken());
    ReleaseScoreFileLock(mine);
}
} // namespace
