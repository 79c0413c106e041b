/*
 * Lets a test write input files, run a command on them and compare what comes back. Paths come
 * from TempFolder, go through Quote into a command line for RunCommand, and are good only while
 * the folder object lives. The Append functions build binary content in a Bytes for WriteFile. The
 * file helpers report no errors: a file that cannot be opened reads as empty.
 */
#pragma once
// Files and commands for the interchange tests: a private folder per test,
// byte files, and running a tool with its output captured.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace interchange_test
{

using Bytes = std::vector<std::uint8_t>;

class TempFolder
{
  public:
    TempFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmora-interchange-XXXXXX").string();
        // mkdtemp replaces the X's in place, hence the mutable string; on failure path_ stays
        // empty and the destructor removes nothing.
        if (char* made = mkdtemp(pattern.data()))
            path_ = made;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path)
{
    const Bytes b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

struct CommandResult
{
    // Stays -1 if the pipe cannot be opened, and is -1 too if the shell did not exit normally.
    int status = -1;
    std::string out;
};

// Runs a shell command line whose arguments the test made itself; standard
// error is kept apart so that messages do not mix into a dump.
inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    // The redirection is added at the end, so in a pipeline it covers the last command only.
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string Quote(const std::string& path)
{
    std::string out = "'";
    // A quote closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string Vldump()
{
    return Quote(VLDUMP_PATH);
}

inline std::string Python(const std::string& script)
{
    return Quote(INTERCHANGE_PYTHON) + " " + Quote(std::string(INTERCHANGE_TEST_DIR) + "/" + script);
}

// Keeps the low 8 bits of each value, so callers can pass int sums such as 0x90 + channel without
// a cast.
inline void Append(Bytes& out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
}

inline void AppendText(Bytes& out, const char* text)
{
    for (const char* p = text; *p; ++p)
        out.push_back(static_cast<std::uint8_t>(*p));
}

inline void AppendBig32(Bytes& out, std::uint32_t v)
{
    // High byte first: 384 (0x180) gives 00 00 01 80.
    Append(out, {int(v >> 24 & 0xFF), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
}

} // namespace interchange_test
