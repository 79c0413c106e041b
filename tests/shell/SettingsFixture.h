/*
 * Each test gets a fresh temporary folder, and three environment variables point into it before
 * SetUp creates the subfolders and directs the registry there. After TearDown the variables get
 * their old state back, and the folder is deleted last.
 */
#pragma once
// A settings store, XDG folders and a runtime folder of the test's own, so
// nothing touches the user's home.
#include "win/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempFolder
{
  public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-shell-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs a writable buffer; on failure path_ stays
        // empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Sets an environment variable for the test's lifetime.
class ScopedEnv
{
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (had_)
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::string old_;
    // Tells an unset variable from one set to an empty string.
    bool had_ = false;
};

class SettingsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // With an empty path, root_ / "data" would be "/data", so a failed mkdtemp must stop here;
        // gtest then skips the test body.
        ASSERT_FALSE(root_.path().empty());
        std::filesystem::create_directories(root_ / "config/velmora");
        std::filesystem::create_directories(root_ / "data");
        std::filesystem::create_directories(root_ / "runtime");
        win::SetRegistryDirectory(root_ / "config/velmora");
    }
    void TearDown() override { win::SetRegistryDirectory(""); }

    // Must stay declared before the variables, whose initializers read it.
    TempFolder root_;
    ScopedEnv config_{"XDG_CONFIG_HOME", root_ / "config"};
    ScopedEnv data_{"XDG_DATA_HOME", root_ / "data"};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", root_ / "runtime"};
};
