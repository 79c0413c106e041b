/*
 * Collects texts that found no translation and appends them to a file, one line per language and
 * text. The notes share a single state. The first note reads the variable, loads the lines already
 * in the file into a set and opens the file for appending. Later notes build their line and write
 * it only when the set does not hold it yet. A reset replaces the state, so the next note starts
 * again from the variable.
 */
#include "shell/UntranslatedTexts.h"

#include "resources/ResourceText.h"
#include "shell/Languages.h"
#include "win/codepage.h"
#include "win/langid.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace
{
struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct UntranslatedFile
{
    // Stays true when no file could be opened, so a missing variable is not looked up again at
    // each note.
    bool opened = false; // the variable has been read
    std::unique_ptr<std::FILE, FileCloser> file;
    // Whole lines without the line feed; the language code is part of them, so a text counts once
    // per language.
    std::set<std::string> written;
};

UntranslatedFile& State()
{
    static UntranslatedFile state;
    return state;
}

std::string AnsiToUtf8(const char* text)
{
    const int length = static_cast<int>(std::strlen(text));
    if (length == 0)
        return {};
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    const int units = win::MultiByteToWideChar(win::CP_ACP, 0, text, length, wide.data(), length);
    if (units <= 0)
        return {};
    // A UTF-16 unit takes at most three UTF-8 bytes, so 10 units get room for 30; the text is then
    // cut to the bytes written.
    std::string out(static_cast<std::size_t>(units) * 3, '\0');
    const int bytes = win::WideCharToMultiByte(win::CP_UTF8, 0, wide.data(), units, out.data(),
                                               static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    return out;
}

// The two-letter code of the current language ("fr"), else its name.
std::string CurrentLanguageCode()
{
    const win::WORD primary = win::PRIMARYLANGID(gLanguageIds[gCurrentLanguage]);
    for (const win::LocaleLanguageId& row : win::kLocaleLanguageIds)
        if (std::strlen(row.name) == 2 && win::PRIMARYLANGID(row.id) == primary)
            return row.name;
    return AnsiToUtf8(gLanguageNames[gCurrentLanguage]);
}

// Opens the file for appending and takes in the lines it already holds.
void Open(UntranslatedFile& state)
{
    state.opened = true;
    const char* path = std::getenv("VELMORA_UNTRANSLATED");
    if (!path || !*path)
        return;
    // Binary mode keeps the bytes unchanged, so old lines compare equal to newly built ones.
    if (std::FILE* old = std::fopen(path, "rb"))
    {
        std::string line;
        for (int c = std::fgetc(old); c != EOF; c = std::fgetc(old))
            if (c == '\n')
            {
                state.written.insert(line);
                line.clear();
            }
            else
                line.push_back(static_cast<char>(c));
        std::fclose(old);
    }
    state.file.reset(std::fopen(path, "ab"));
    if (!state.file)
        std::fprintf(stderr, "VELMORA_UNTRANSLATED: cannot write %s: %s\n", path, std::strerror(errno));
}
} // namespace

void NoteUntranslated(const char* english)
{
    UntranslatedFile& state = State();
    if (!state.opened)
        Open(state);
    if (!state.file || !english || gCurrentLanguage >= kMaxLanguages)
        return;
    // Escaping keeps a text with line feeds on one line, which the reader in Open relies on.
    const std::string line = CurrentLanguageCode() + "\t" + ResourceText::EscapedText(AnsiToUtf8(english));
    if (!state.written.insert(line).second)
        return;
    // Written at once, so the list survives a crash.
    std::fprintf(state.file.get(), "%s\n", line.c_str());
    std::fflush(state.file.get());
}

void ResetUntranslatedTexts()
{
    State() = UntranslatedFile{};
}
