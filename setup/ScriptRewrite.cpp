#include "setup/ScriptRewrite.h"

#include "win/files.h"

#include <cstdio>
#include <fcntl.h>
#include <string_view>

namespace
{

// The longest line that is read whole; longer ones are copied through.
constexpr std::size_t kLineBufferSize = 254;
constexpr std::string_view kDelFiles = "DelFiles=";
constexpr std::string_view kFontListEntry = ",VL.Del.Fonts,";
constexpr std::size_t kFontListEntryRemoved = 13;
constexpr std::string_view kFontsSection = "[VL.Del.Fonts]";
constexpr std::string_view kRegistrySection = "[VL.Del.Reg]";
constexpr std::string_view kSharedSettingsLine = "HKCU,Software\\VelmoraNotewerks,,,";
constexpr std::string_view kPreviousSettingsLine = "HKCU,Software\\VelmoraNotewerks\\Velmorine,,,";

bool IsTrimmed(unsigned char c)
{
    return c >= 0x01 && c <= 0x20;
}

void Write(std::FILE* out, std::string_view text)
{
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), out);
}

// Copies the rest of a long line from its byte `c` on; a CR before the line
// feed belongs to the line end.
void CopyRestOfLine(std::FILE* in, std::FILE* out, int c)
{
    bool heldReturn = false;
    for (; c != EOF && c != '\n'; c = std::getc(in))
    {
        if (heldReturn)
            std::putc('\r', out);
        heldReturn = c == '\r';
        if (!heldReturn)
            std::putc(c, out);
    }
    std::putc('\n', out);
}

struct ScriptState
{
    std::string section;
    int changes = 0;
};

void RewriteLine(std::string& line, ScriptState& state, std::FILE* out)
{
    while (!line.empty() && IsTrimmed(static_cast<unsigned char>(line.back())))
        line.pop_back();
    const std::string_view text = line;
    if (text.starts_with('['))
    {
        state.section = line;
    }
    else if (text.starts_with(kDelFiles))
    {
        if (const std::size_t at = text.find(kFontListEntry); at != std::string_view::npos)
        {
            line.erase(at, kFontListEntryRemoved);
            state.changes |= kScriptFontListDropped;
        }
    }
    else if (state.section == kFontsSection)
    {
        line.insert(0, 1, ';');
        state.changes |= kScriptFontsKept;
    }
    else if (state.section == kRegistrySection && text == kSharedSettingsLine)
    {
        line = kPreviousSettingsLine;
        state.changes |= kScriptSettingsKeyNarrowed;
    }
    Write(out, line);
    std::putc('\n', out);
}

} // namespace

int RewriteScriptLines(std::FILE* in, std::FILE* out)
{
    ScriptState state;
    std::string line;
    for (int c = std::getc(in); c != EOF; c = std::getc(in))
    {
        line.clear();
        while (c != EOF && c != '\n' && line.size() < kLineBufferSize)
        {
            line.push_back(static_cast<char>(c));
            c = std::getc(in);
        }
        if (c == '\r')
        {
            // The buffer is full; a CR LF still ends the line here.
            const int next = std::getc(in);
            if (next == '\n' || next == EOF)
                c = next;
            else
                std::ungetc(next, in);
        }
        if (c == '\n' || c == EOF)
        {
            RewriteLine(line, state, out);
            if (c == EOF)
                break;
            continue;
        }
        // Too long for the line buffer: written through unchanged, though it
        // still ends the section it follows.
        if (line.starts_with('['))
            state.section = line;
        Write(out, line);
        CopyRestOfLine(in, out, c);
    }
    return state.changes;
}

bool RenameScriptFile(const std::string& from, const std::string& to)
{
    // The paths are resolved already; looking again could pick another
    // spelling of a name that is gone for the moment.
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

void RewriteUninstallScript(const char* folder, ScriptRename rename)
{
    const std::string base(folder);
    const std::string script = win::FindExistingPath(base + "/vlsetup.inf");
    const std::string work = win::FindExistingPath(base + "/vlsetupnew.inf");
    const std::string backup = win::FindExistingPath(base + "/vlsetupold.bak");
    std::FILE* in = std::fopen(script.c_str(), "r");
    if (!in)
        return;
    std::FILE* out = std::fopen(work.c_str(), "w");
    if (!out)
    {
        std::fclose(in);
        return;
    }
    const int changes = RewriteScriptLines(in, out);
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    // A work file that was not written whole must not replace the script.
    const bool writeFailed = std::ferror(out) != 0;
    const bool closeFailed = std::fclose(out) != 0;
    if (changes == 0 || readFailed || writeFailed || closeFailed)
    {
        win::DeleteFile(work.c_str());
        return;
    }
    if (!rename(script, backup))
    {
        win::DeleteFile(work.c_str());
        return;
    }
    if (rename(work, script))
    {
        win::DeleteFile(backup.c_str());
        return;
    }
    rename(backup, script);
    win::DeleteFile(work.c_str());
}
