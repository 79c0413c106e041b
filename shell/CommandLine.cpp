/*
 * Reduces text from outside to a bare path and a decision about it. SetPathBuffer fills
 * gPathBuffer, then ParseCommandLine classifies a copy of it and writes the bare path back, so the
 * buffer is both input and output. CommandLineRefusal looks at a path on its own and puts the
 * reason for a refusal into words.
 */
#include "shell/CommandLine.h"

#include "win/messages.h"
#include "win/shell.h"


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

char gPathBuffer[kPathBufferSize];

namespace
{
constexpr const char* kAcceptedExtensions[] = {".vl", ".mid", ".nif", ".xml"};

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool AcceptedExtension(const std::string& path)
{
    // A dot in a folder name does not count: "a.vl/b" has no extension, while "b.mid.vl" has
    // ".vl".
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string extension = path.substr(dot);
    return std::any_of(std::begin(kAcceptedExtensions), std::end(kAcceptedExtensions),
                       [&](const char* e) { return strcasecmp(extension.c_str(), e) == 0; });
}
} // namespace

std::string CommandLineRefusal(const std::string& path)
{
    if (path.empty())
        return std::strerror(ENOENT);
    // The kind is tested before the disk, so a missing "x.txt" is refused for its extension and
    // not as missing.
    if (!AcceptedExtension(path))
        return "not a score (.vl) nor a file the program imports (.mid, .nif, .xml)";
    if (path.size() >= kPathBufferSize)
        return std::strerror(ENAMETOOLONG);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    // The open command's words for a pipe or a device.
    if (!S_ISREG(st.st_mode))
        return "Not a regular file";
    return {};
}

int ClassifyCommandText(std::string& text)
{
    if (StartsWithNoCase(text, "/unregister"))
    {
        text.clear();
        return kCommandLineUnregister;
    }
    if (StartsWithNoCase(text, "/dde"))
    {
        text.clear();
        return kCommandLineDde;
    }
    if (StartsWithNoCase(text, "[open("))
    {
        // Six is the length of "[open(". Cutting at the last parenthesis keeps those inside the
        // path: [open("/a/b(1).vl")] becomes "/a/b(1).vl" in quotes, which the next step strips.
        text.erase(0, 6);
        const std::size_t close = text.rfind(')');
        if (close != std::string::npos)
            text.erase(close);
    }
    if (!text.empty() && text[0] == '"')
    {
        text.erase(0, 1);
        const std::size_t quote = text.find('"');
        if (quote != std::string::npos)
            text.erase(quote);
    }
    const std::size_t lineFeed = text.find('\n');
    if (lineFeed != std::string::npos)
        text.erase(lineFeed);
    if (text.empty())
        return kCommandLineEmpty;
    // In "/a.b/song" the last dot lies before the name, so ".vl" is appended and dot moves to the
    // new extension.
    const std::size_t slash = text.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
    {
        text += ".vl";
        dot = text.size() - 3;
    }
    const std::string extension = text.substr(dot);
    const bool accepted =
        std::any_of(std::begin(kAcceptedExtensions), std::end(kAcceptedExtensions),
                    [&](const char* e) { return strcasecmp(extension.c_str(), e) == 0; });
    // The text keeps the bare path even when the answer is bad, so a caller can still name the
    // file.
    if (!accepted || text.size() >= kPathBufferSize)
        return kCommandLineBad;
    return IsRegularFile(text) ? kCommandLineFile : kCommandLineBad;
}

bool SetPathBuffer(const char* text)
{
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n >= kPathBufferSize)
    {
        gPathBuffer[0] = '\0';
        return false;
    }
    // The count n + 1 takes the terminator along; a null text is stored as an empty one.
    std::memcpy(gPathBuffer, text ? text : "", n + 1);
    return true;
}

int ParseCommandLine()
{
    std::string text(gPathBuffer, strnlen(gPathBuffer, kPathBufferSize));
    const int result = ClassifyCommandText(text);
    // An appended ".vl" may have pushed the text past the buffer, so the size is tested again
    // before copying back.
    if (text.size() >= kPathBufferSize)
        text.clear();
    std::memcpy(gPathBuffer, text.c_str(), text.size() + 1);
    return result;
}

void OpenDocumentOrUrl(const char* name)
{
    if (!name || !*name || std::strlen(name) >= kPathBufferSize)
        return;
    win::ShellExecute(nullptr, "open", name, nullptr, nullptr, win::SW_SHOWNORMAL);
}
