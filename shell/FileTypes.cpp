/*
 * Makes this program the handler for .vl and .nif files, in the classes-root hive and in the
 * user's desktop files, and takes that back again. RegisterFileTypes builds the ProgID keys,
 * points the extensions at them and ends with WriteDesktopFiles, which runs the desktop's database
 * tools only after a file changed. UnregisterFileTypes undoes this key by key and first checks
 * that a shared key still names this program. Its deletions go through DeleteClassesRootKeyPath,
 * which leaves a key that has subkeys, so the key lists must name children before their parents.
 */
#include "shell/FileTypes.h"

#include "win/library.h"
#include "win/registry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr char kManuscript[] = "VelmoraNotewerks.Manuscript";
constexpr char kOldNiff[] = "VelmoraNotewerks.NIFF";
constexpr char kServiceName[] = "Velmorax";
constexpr char kProgramName[] = "Velmorax";
// While this key exists under HKEY_CURRENT_USER, UnregisterFileTypes keeps the score type, the
// NIFF keys and the desktop files.
constexpr char kPreviousEnvironment[] =
    "SOFTWARE\\VelmoraNotewerks\\Velmorine\\CurrentVersion\\Environment";
// A resource id, not an index: it is written as ",-493" after the program path, the minus sign
// marking an id.
constexpr int kNiffIcon = 493;
// Writing and removing both build their paths from these two names; a changed name would leave
// files written earlier behind.
constexpr char kDesktopEntry[] = "velmorax.desktop";
constexpr char kMimePackage[] = "velmorax.xml";
constexpr char kScoreMimeType[] = "application/x-velmora-score";
constexpr char kNiffMimeType[] = "application/x-niff";

// Children come before parents, and the empty last entry is the ProgID itself. The parents are
// listed although deletion climbs, because a missing child ends its call before any climb.
constexpr const char* kOldProgIdTree[] = {"\\DefaultIcon",
                                          "\\shell\\open\\ddeexec\\application",
                                          "\\shell\\open\\ddeexec\\topic",
                                          "\\shell\\open\\ddeexec",
                                          "\\shell\\open\\command",
                                          "\\shell\\open",
                                          "\\shell",
                                          ""};

// The default value of a key, or "" when it has none.
std::string DefaultValue(const char* keyPath, bool* exists = nullptr)
{
    win::HKEY key = nullptr;
    if (exists)
        *exists = false;
    if (win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, keyPath, 0, win::KEY_READ, &key) != 0)
        return {};
    char buffer[1040] = {};
    win::DWORD type = 0;
    // One byte less than the zero-filled buffer, so a value stored without a terminator still ends
    // in one.
    win::DWORD size = sizeof buffer - 1;
    const long rc = win::RegQueryValueEx(key, nullptr, nullptr, &type,
                                         reinterpret_cast<win::BYTE*>(buffer), &size);
    win::RegCloseKey(key);
    // A default that is not plain text, or that the query fails on, counts as absent just like a
    // missing key.
    if (rc != 0 || type != win::REG_SZ)
        return {};
    if (exists)
        *exists = true;
    return buffer;
}

// Creates the key when needed and sets its default value; returns the registry's code, 0 for
// success, unlike SetClassesRootValue with its 1.
long SetDefault(const char* keyPath, const std::string& text)
{
    win::HKEY key = nullptr;
    long rc = win::RegCreateKey(win::HKEY_CLASSES_ROOT, keyPath, &key);
    if (rc != 0)
        return rc;
    // The size counts the terminator, as REG_SZ data should; an empty text is therefore one byte
    // long.
    rc = win::RegSetValueEx(key, nullptr, 0, win::REG_SZ,
                            reinterpret_cast<const win::BYTE*>(text.c_str()),
                            static_cast<win::DWORD>(text.size() + 1));
    win::RegCloseKey(key);
    return rc;
}

void DeleteOldNiffProgId()
{
    for (const char* part : kOldProgIdTree)
        DeleteClassesRootKeyPath((std::string(kOldNiff) + part).c_str());
}

// The verbs of a ProgID: open by hand-over, or by the command line.
struct ProgIdEntry
{
    // For the score type this is the part after the ProgID, "" meaning the ProgID key itself; for
    // NIFF it is the whole key path.
    const char* subKey;
    std::string data;
};

// Both parts are quoted so that blanks in the program's or the score's path do not split an
// argument.
std::string OpenCommand(const std::string& program)
{
    return "\"" + program + "\" \"%1\"";
}

// True when a NIFF open command starts this program file or a program of
// this name ("path/Velmorax").
bool IsOurCommand(const std::string& command, const std::string& self)
{
    // Takes the first word of the command: "/opt/x/Velmorax" "%1" gives /opt/x/Velmorax. An
    // unclosed quote takes the rest of the text, and an unquoted command ends at its first blank.
    // An empty command matches nothing, as ProgramPath is never empty.
    std::string program = command;
    if (!program.empty() && program[0] == '"')
    {
        const std::size_t close = program.find('"', 1);
        program = program.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    else
        program = program.substr(0, program.find(' '));
    const std::size_t slash = program.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    // The full path must match exactly, but the bare name matches in any case, so a copy in
    // another folder counts as ours too.
    return program == self || strcasecmp(name.c_str(), kProgramName) == 0;
}

// Two rounds of escaping, whose order matters: /opt/a$b is first quoted as "/opt/a\$b", then its
// backslash is doubled, giving "/opt/a\\$b" %f. A backslash in the path ends up as four. The %f
// stays outside the quotes because the desktop replaces it with the file.
std::string DesktopExec(const std::string& program)
{
    // Quoted as the desktop entry format asks, then escaped as a string value.
    std::string quoted = "\"";
    for (char c : program)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted)
    {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value + " %f";
}

std::string DesktopEntryText(const std::string& program)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velmora\n"
           "Comment=Music notation\n"
           "Exec=" +
           DesktopExec(program) +
           "\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;\n"
           "MimeType=" +
           kScoreMimeType + ";" + kNiffMimeType + ";\n";
}

std::string MimePackageText()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"") +
           kScoreMimeType +
           "\">\n"
           "    <comment>Velmora Document</comment>\n"
           "    <glob pattern=\"*.vl\"/>\n"
           "  </mime-type>\n"
           "  <mime-type type=\"" +
           kNiffMimeType +
           "\">\n"
           "    <comment>Music Notation Interchange File Format</comment>\n"
           "    <glob pattern=\"*.nif\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// Creates each level in turn: "/a/b" makes "/a", then "/a/b". Counting from 1 skips the leading
// slash, which would give an empty name. Levels that exist already are no failure.
bool MakeFolders(const std::string& folder)
{
    for (std::size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/')
        {
            const std::string part = folder.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    return true;
}

// Appends to text without clearing it, so the caller passes an empty string.
bool ReadWhole(const std::string& path, std::string* text)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text->append(buffer, n);
    std::fclose(f);
    return true;
}

// Writes the file (through a temporary file and a rename) unless it holds
// the text already; true when written.
bool WriteWhenChanged(const std::string& folder, const char* name, const std::string& text)
{
    const std::string path = folder + "/" + name;
    std::string old;
    // False covers both "already right" and "could not be written", so callers learn only whether
    // there is something new to announce.
    if (ReadWhole(path, &old) && old == text)
        return false;
    if (!MakeFolders(folder))
        return false;
    // The temporary file lies in the target folder because rename cannot cross file systems; a
    // reader then sees either the old file or the whole new one.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // A short write counts as failure, and the old file stays. mkstemp creates the file for its
    // owner alone, hence the wider mode set before the rename.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::fchmod(fd, 0644);
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Runs a desktop tool by name with an argument vector, when installed.
void RunTool(const char* tool, const std::string& folder)
{
    const std::string quiet = "/dev/null";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, quiet.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, quiet.c_str(), O_WRONLY, 0);
    // The argument vector needs writable text, so both strings are copied. No shell is involved,
    // so blanks in the folder need no quoting.
    std::string name = tool;
    std::string argument = folder;
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // The tool is looked up on PATH; when it cannot be started, nothing happens. Otherwise the
    // caller blocks until it ends, which also keeps the child from staying a zombie, and a signal
    // only restarts the wait.
    if (posix_spawnp(&pid, tool, &actions, nullptr, argv, environ) == 0)
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void RefreshDesktopDatabases(const std::string& data)
{
    // The MIME tool takes the folder above "packages", the desktop tool the folder of the entries
    // itself.
    RunTool("update-mime-database", data + "/mime");
    RunTool("update-desktop-database", data + "/applications");
}
} // namespace

int SetClassesRootValue(const char* keyPath, const char* text, const char* valueName)
{
    if (!keyPath || !text)
        return 0;
    if (!valueName)
        return SetDefault(keyPath, text) == 0 ? 1 : 0;
    win::HKEY key = nullptr;
    if (win::RegCreateKey(win::HKEY_CLASSES_ROOT, keyPath, &key) != 0)
        return 0;
    const long rc = win::RegSetValueEx(key, valueName, 0, win::REG_SZ,
                                       reinterpret_cast<const win::BYTE*>(text),
                                       static_cast<win::DWORD>(std::strlen(text) + 1));
    win::RegCloseKey(key);
    return rc == 0 ? 1 : 0;
}

// Climbs from the given key to its parents and stops at the first key that is missing or has a
// subkey; values do not hold a key back. Deleting ".vl\ShellNew" thus also removes ".vl" when
// nothing else lies under it. Returns 1 in every case, also for null.
int DeleteClassesRootKeyPath(const char* keyPath)
{
    std::string path = keyPath ? keyPath : "";
    while (!path.empty())
    {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, path.c_str(), 0, win::KEY_READ, &key) != 0)
            break;
        char child[win::kMaxRegKeyName + 1];
        const bool hasChild = win::RegEnumKey(key, 0, child, sizeof child) == 0;
        win::RegCloseKey(key);
        if (hasChild)
            break;
        // The result need not be checked: a key that could not be deleted is still its parent's
        // subkey, so the next round stops there.
        win::RegDeleteKey(win::HKEY_CLASSES_ROOT, path.c_str());
        const std::size_t cut = path.rfind('\\');
        if (cut == std::string::npos)
            break;
        path.erase(cut);
    }
    return 1;
}

std::string ProgramPath()
{
    char path[4096];
    const win::DWORD n = win::GetModuleFileName(nullptr, path, sizeof path);
    // A length that fills the buffer means the path was cut; the bare program name is used instead
    // of a wrong path.
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string(kProgramName);
}

std::string UserDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the base directory rules ask.
    if (data && *data == '/')
        return data;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

bool WriteDesktopFiles(const std::string& program)
{
    // A path that would break the entry's lines is not written.
    if (program.find_first_of("\n\r") != std::string::npos)
        return false;
    const std::string data = UserDataFolder();
    bool changed = WriteWhenChanged(data + "/applications", kDesktopEntry, DesktopEntryText(program));
    // The call stands before "|| changed" so that the package is written even when the entry has
    // changed already.
    changed = WriteWhenChanged(data + "/mime/packages", kMimePackage, MimePackageText()) || changed;
    if (changed)
        RefreshDesktopDatabases(data);
    return changed;
}

void RemoveDesktopFiles()
{
    const std::string data = UserDataFolder();
    // Both removals are tried before the test; joined in one condition, a removed entry would
    // leave the package in place.
    const bool entry = ::unlink((data + "/applications/" + kDesktopEntry).c_str()) == 0;
    const bool package = ::unlink((data + "/mime/packages/" + kMimePackage).c_str()) == 0;
    if (entry || package)
        RefreshDesktopDatabases(data);
}

long RegisterFileTypes()
{
    const std::string program = ProgramPath();
    const std::string manuscript = kManuscript;
    const ProgIdEntry manuscriptEntries[] = {
        {"", "Velmora Document"},
        {"\\DefaultIcon", program + ",0"},
        {"\\shell\\open\\ddeexec", "[open(\"%1\")]"},
        {"\\shell\\open\\ddeexec\\application", kServiceName},
        {"\\shell\\open\\ddeexec\\topic", "system"},
        {"\\shell\\open\\command", OpenCommand(program)},
    };
    // A failed write ends the registration with its error code, before ".vl" is pointed at an
    // incomplete ProgID.
    for (const ProgIdEntry& e : manuscriptEntries)
        if (const long rc = SetDefault((manuscript + e.subKey).c_str(), e.data); rc != 0)
            return rc;
    bool exists = false;
    const std::string score = DefaultValue(".vl", &exists);
    // Another owner's ".vl" is cleared away first. Should it hold further subkeys, the key itself
    // stays and only its default value is replaced below.
    if (exists && score != kManuscript)
        for (const char* path : {".vl3\\ShellNew", ".vl3", ".vl\\ShellNew", ".vl"})
            DeleteClassesRootKeyPath(path);
    // An empty NullFile value under ShellNew makes the Windows shell offer a new, empty file of
    // this type.
    if (SetClassesRootValue(".vl", kManuscript, nullptr))
        SetClassesRootValue(".vl\\ShellNew", "", "NullFile");
    DeleteClassesRootKeyPath(".vl3\\ShellNew");
    DeleteClassesRootKeyPath(".vl3");
    const std::string niff = DefaultValue(".nif", &exists);
    if (exists && niff == kOldNiff)
    {
        DeleteOldNiffProgId();
        DeleteClassesRootKeyPath(".nif\\ShellNew");
        DeleteClassesRootKeyPath(".nif");
    }
    // After the removal above niff still holds the old name, so this writes ".nif" anew; only a
    // ".nif" that names NIFF already is left alone.
    if (!exists || niff != "NIFF")
        if (SetClassesRootValue(".nif", "NIFF", nullptr))
            SetClassesRootValue(".nif\\ShellNew", "", "NullFile");
    // Large enough for ProgramPath's longest result, 4095 characters, and the icon suffix.
    char icon[4200];
    std::snprintf(icon, sizeof icon, "%s,-%d", program.c_str(), kNiffIcon);
    const ProgIdEntry niffEntries[] = {
        {"NIFF", "Music Notation Interchange File Format"},
        {"NIFF\\DefaultIcon", icon},
        {"NIFF\\shell\\open\\ddeexec", "[open(\"%1\")]"},
        {"NIFF\\shell\\open\\ddeexec\\application", kServiceName},
        {"NIFF\\shell\\open\\ddeexec\\topic", "system"},
        {"NIFF\\shell\\open\\command", OpenCommand(program)},
    };
    int result = 0;
    for (const ProgIdEntry& e : niffEntries)
        result = SetClassesRootValue(e.subKey, e.data.c_str(), nullptr);
    WriteDesktopFiles(program);
    return result;
}

void UnregisterFileTypes()
{
    win::HKEY previous = nullptr;
    const bool previousInstalled = win::RegOpenKeyEx(win::HKEY_CURRENT_USER, kPreviousEnvironment,
                                                     0, win::KEY_READ, &previous) == 0;
    if (previousInstalled)
        win::RegCloseKey(previous);
    else
    {
        const std::string manuscript = kManuscript;
        // RegisterFileTypes writes no print or printto keys, yet they are removed here too. The
        // keys "print" and "printto" have no entry of their own: they go by the climb from their
        // last child.
        for (const char* part :
             {"\\DefaultIcon", "\\shell\\open\\ddeexec\\application", "\\shell\\open\\ddeexec\\topic",
              "\\shell\\open\\ddeexec", "\\shell\\print\\ddeexec", "\\shell\\printto\\ddeexec",
              "\\shell\\open\\command", "\\shell\\print\\command", "\\shell\\printto\\command",
              "\\shell\\open", "\\shell"})
            DeleteClassesRootKeyPath((manuscript + part).c_str());
        DeleteClassesRootKeyPath(kManuscript);
        DeleteClassesRootKeyPath("VelmoraNotewerks");
        // ".vl" goes only while it still names this program's type.
        if (DefaultValue(".vl") == kManuscript)
        {
            DeleteClassesRootKeyPath(".vl\\ShellNew");
            DeleteClassesRootKeyPath(".vl");
        }
        // Other programs may own the NIFF type, so its keys go only while the open command is this
        // program's. The NIFF key goes by the climb once it has no subkeys.
        if (IsOurCommand(DefaultValue("NIFF\\shell\\open\\command"), ProgramPath()))
            for (const char* path :
                 {"NIFF\\DefaultIcon", "NIFF\\shell\\open\\ddeexec\\application",
                  "NIFF\\shell\\open\\ddeexec\\topic", "NIFF\\shell\\open\\ddeexec",
                  "NIFF\\shell\\open\\command", "NIFF\\shell\\open"})
                DeleteClassesRootKeyPath(path);
        RemoveDesktopFiles();
    }
    DeleteClassesRootKeyPath(".vl3\\ShellNew");
    DeleteClassesRootKeyPath(".vl3");
    // The climb also takes "VelmoraNotewerks", which the deletion above had to leave while this
    // subkey existed.
    DeleteClassesRootKeyPath("VelmoraNotewerks\\Velmorax");
    if (DefaultValue(".nif") == kOldNiff)
    {
        DeleteClassesRootKeyPath(".nif\\ShellNew");
        DeleteClassesRootKeyPath(".nif");
        DeleteOldNiffProgId();
    }
}
