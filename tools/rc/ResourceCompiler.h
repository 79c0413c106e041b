#pragma once
// The resource-script compiler: dialogs (DIALOGEX), menus (MENU), string
// tables, accelerator tables and image lines, with ids named in a header of
// `#define NAME number` lines, compiled to the binary layouts the program's
// loaders read. Scripts are UTF-8; every text must be expressible in
// Windows-1252 and is stored as UTF-16, as in the standard layouts.
//
// Images are PNG files kept byte for byte: a BITMAP or ICON resource is the
// PNG file; a CURSOR resource is the hot spot (two little-endian words, x
// then y) followed by the PNG file.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rc
{

// Resource type numbers, as the loaders know them.
constexpr std::uint16_t kTypeCursor = 1;
constexpr std::uint16_t kTypeBitmap = 2;
constexpr std::uint16_t kTypeIcon = 3;
constexpr std::uint16_t kTypeMenu = 4;
constexpr std::uint16_t kTypeDialog = 5;
constexpr std::uint16_t kTypeString = 6;
constexpr std::uint16_t kTypeAccelerator = 9;

struct Resource
{
    std::uint16_t type = 0;
    std::uint16_t id = 0;  // when name is empty
    std::string name;      // a named resource, as written
    std::vector<std::uint8_t> data;
    std::string file;
    int line = 0;
};

class Compiler
{
public:
    // Folders searched, after the script's own, for included headers and images.
    void AddSearchDir(const std::string& dir) { searchDirs_.push_back(dir); }
    // Reads `#define NAME number` lines (and comments) of a header.
    bool ReadHeader(const std::string& path);
    bool ReadHeaderText(const std::string& text, const std::string& file);
    // Compiles a script file or a script text (`dir` resolves relative file names).
    bool CompileFile(const std::string& path);
    bool CompileText(const std::string& text, const std::string& file, const std::string& dir);
    // The compiled resources, string tables gathered into blocks of 16.
    std::vector<Resource> Resources() const;
    // "file:line: message" of the first failure.
    const std::string& Error() const { return error_; }
    // The value of a header name, or false.
    bool Lookup(const std::string& name, long* value) const;
    // Where string id was written (file and line); false when it was not.
    bool StringSource(std::uint16_t id, std::string* file, int* line) const;

private:
    friend class Parser;
    struct StringEntry
    {
        std::u16string text;
        std::string file;
        int line = 0;
    };
    std::vector<std::string> searchDirs_;
    std::map<std::string, long> defines_;
    std::vector<Resource> resources_;
    std::map<std::uint16_t, StringEntry> strings_;
    std::string error_;
};

// UTF-8 to UTF-16, refusing what Windows-1252 cannot hold; false on failure.
bool Utf8ToWindows1252Text(const std::string& utf8, std::u16string* out);

// The C++ source that embeds the resources and registers them for the
// program module when the program starts.
std::string GenerateSource(const std::vector<Resource>& resources);

} // namespace rc
