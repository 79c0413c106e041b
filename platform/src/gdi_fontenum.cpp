/*
 * Lists font families to a caller's callback, in A and W forms, and keeps count of the font files
 * the process adds and removes. The public functions check their arguments and go to Enumerate,
 * which asks the font engine for entries and has Relay filter, rename and pass on each one. A Walk
 * carries the state of one listing through the engine's LPARAM. The table of added files, shared
 * by all threads under one mutex, decides through HiddenFamilies which families are left out.
 */
#include "fontengine.h"
#include "win/files.h"
#include "win/gdi.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>

namespace win
{
namespace
{

namespace fe = fontengine;

// ---- files added by the process ----------------------------------------------

struct AddedFile
{
    int count = 0;        // additions not yet undone
    bool notEnum = false; // added with FR_NOT_ENUM
};

// Guards AddedFiles. Hold it for as long as a reference or iterator into the map is in use.
std::mutex& AddedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keyed by CanonicalPath. An entry stays after its last removal with a count of 0, which marks the
// file as removed.
std::map<std::string, AddedFile>& AddedFiles()
{
    static std::map<std::string, AddedFile> files;
    return files;
}

// Gives one spelling per file, so that adding, removing and hiding meet at the same key. If the
// path cannot be resolved, it is used as given.
std::string CanonicalPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

// Changes ASCII letters only, so the bytes of longer UTF-8 sequences pass through untouched and
// the locale plays no part.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Families (lower case) whose every file was removed or added unlisted.
std::set<std::string> HiddenFamilies(const std::vector<fe::FamilyInfo>& families)
{
    std::set<std::string> hiddenFiles;
    {
        // The lock covers only this copy; the path lookups below run without it.
        std::lock_guard lock(AddedMutex());
        for (const auto& [path, added] : AddedFiles())
            if (added.count == 0 || added.notEnum)
                hiddenFiles.insert(path);
    }
    std::set<std::string> hidden;
    if (hiddenFiles.empty())
        return hidden;
    std::map<std::string, bool> allHidden;
    for (const fe::FamilyInfo& info : families)
    {
        const bool fileHidden = hiddenFiles.count(CanonicalPath(info.file)) != 0;
        // The first file of a family sets the value and later ones can only clear it. A family
        // with one hidden and one visible file gives true && false and stays listed.
        auto [it, added] = allHidden.emplace(Lower(info.family), fileHidden);
        if (!added)
            it->second = it->second && fileHidden;
    }
    for (const auto& [family, isHidden] : allHidden)
        if (isHidden)
            hidden.insert(family);
    return hidden;
}

// ---- the A and W forms -----------------------------------------------------------

template <class Char> struct Form;

// Form lets Walk, Relay and Enumerate be written once for both character types. The general
// template has no body, so another character type does not compile.
template <> struct Form<char>
{
    using LogFont = LOGFONTA;
    using EnumLogFont = ENUMLOGFONTEXA;
    using TextMetric = TEXTMETRICA;
    using Proc = FONTENUMPROCA;
};

template <> struct Form<WCHAR>
{
    using LogFont = LOGFONTW;
    using EnumLogFont = ENUMLOGFONTEXW;
    using TextMetric = TEXTMETRICW;
    using Proc = FONTENUMPROCW;
};

// For example U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(char32_t ch, std::string& out)
{
    if (ch < 0x80)
        out += static_cast<char>(ch);
    else if (ch < 0x800)
    {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
    else if (ch < 0x10000)
    {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

template <class Char, size_t N> std::string ToUtf8(const Char (&text)[N])
{
    size_t n = 0;
    // Stops at the array's size as well, so a name that fills the array without a terminator is
    // not overrun.
    while (n < N && text[n] != 0)
        ++n;
    std::u32string chars;
    if constexpr (std::is_same_v<Char, WCHAR>)
        chars = fe::DecodeWide(std::u16string_view(text, n));
    else
        chars = fe::DecodeBytes(ANSI_CHARSET,
                                std::string_view(reinterpret_cast<const char*>(text), n));
    std::string out;
    for (char32_t ch : chars)
        AppendUtf8(ch, out);
    return out;
}

// Alias names are plain ASCII, the same in both forms.
template <class Char, size_t N> void SetAscii(Char (&dst)[N], const std::string& text)
{
    // Clearing first and copying at most N - 1 characters leaves a terminator: an array of 32
    // takes 31.
    std::fill(std::begin(dst), std::end(dst), Char{});
    const size_t n = std::min(text.size(), N - 1);
    for (size_t i = 0; i < n; ++i)
        dst[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
}

// Which entries of the engine's listing reach the caller.
enum class Once
{
    Every,
    PerCharset, // one per family and charset
    PerFamily,
    PerStyle, // one per family and style
};

// State of one Enumerate call. It may span several engine calls, and seen carries over between
// them, so an entry listed once is not repeated later. The hidden set is borrowed and must outlive
// the walk. A result of 1 is what the caller gets when the callback never ran.
template <class Char> struct Walk
{
    typename Form<Char>::Proc proc = nullptr;
    LPARAM lParam = 0;
    Once once = Once::Every;
    std::string alias; // entries renamed to this face when set
    const std::set<std::string>* hidden = nullptr;
    std::set<std::string> seen;
    int result = 1;
};

template <class Char>
int Relay(const typename Form<Char>::LogFont* lf, const typename Form<Char>::TextMetric* tm,
          DWORD type, LPARAM self)
{
    auto& walk = *reinterpret_cast<Walk<Char>*>(self);
    using EnumLogFont = typename Form<Char>::EnumLogFont;
    // The engine passes the whole ENUMLOGFONTEX, the logical font first.
    EnumLogFont entry = *reinterpret_cast<const EnumLogFont*>(lf);
    const std::string family = ToUtf8(entry.elfLogFont.lfFaceName);
    // Tested under the real family name, before any alias replaces it. Returning 1 skips the entry
    // and lets the engine go on.
    if (walk.hidden && walk.hidden->count(Lower(family)))
        return 1;
    const std::string name = walk.alias.empty() ? family : walk.alias;
    // Stays empty for Once::Every, which turns the duplicate test below off.
    std::string key;
    switch (walk.once)
    {
    case Once::Every:
        break;
    case Once::PerCharset:
        // The line break keeps the parts apart, so that a name ending in digits cannot run into
        // the charset number.
        key = Lower(name) + '\n' + std::to_string(entry.elfLogFont.lfCharSet);
        break;
    case Once::PerFamily:
        key = Lower(name);
        break;
    case Once::PerStyle:
        key = Lower(name) + '\n' + ToUtf8(entry.elfStyle);
        break;
    }
    if (!key.empty() && !walk.seen.insert(key).second)
        return 1;
    if (!walk.alias.empty())
    {
        const std::string style = ToUtf8(entry.elfStyle);
        SetAscii(entry.elfLogFont.lfFaceName, walk.alias);
        // For an alias named "Alias", style "Bold" gives "Alias Bold", while "Regular" or no style
        // gives "Alias".
        SetAscii(entry.elfFullName,
                 style.empty() || style == "Regular" ? walk.alias : walk.alias + " " + style);
    }
    walk.result = walk.proc(&entry.elfLogFont, tm, type, walk.lParam);
    return walk.result;
}

// With a face name, lists that one family, by style or in full; with an empty name, lists the
// engine's families first and then the aliases. The return value is the callback's last one, or 1
// if it was never called.
template <class Char>
int Enumerate(const typename Form<Char>::LogFont& filter, typename Form<Char>::Proc proc,
              LPARAM lParam, bool oneEntryPerFamily)
{
    const std::vector<fe::FamilyInfo> families = fe::Families();
    const std::set<std::string> hidden = HiddenFamilies(families);
    std::set<std::string> installed;
    for (const fe::FamilyInfo& info : families)
        installed.insert(Lower(info.family));

    Walk<Char> walk;
    walk.proc = proc;
    walk.lParam = lParam;
    walk.hidden = &hidden;
    const std::string wanted = ToUtf8(filter.lfFaceName);
    const LPARAM self = reinterpret_cast<LPARAM>(&walk);

    auto listable = [&](const fe::FaceAlias& alias)
    {
        // An installed family of the alias's name stands for itself.
        return !installed.count(Lower(alias.name)) && !hidden.count(Lower(alias.family));
    };
    auto listAlias = [&](const fe::FaceAlias& alias, Once once)
    {
        // Only the face name changes; the charset and the other fields of the caller's filter
        // still apply.
        typename Form<Char>::LogFont target = filter;
        SetAscii(target.lfFaceName, alias.family);
        walk.alias = alias.name;
        walk.once = once;
        const int go = fe::EnumFamilies(target, &Relay<Char>, self);
        // Cleared so that a later direct listing is not renamed.
        walk.alias.clear();
        return go;
    };

    if (!wanted.empty())
    {
        const Once once = oneEntryPerFamily ? Once::PerStyle : Once::Every;
        // The first listable alias of that name answers the request alone. Without one, the name
        // goes to the engine as it is.
        for (const fe::FaceAlias& alias : fe::FaceAliases())
            if (Lower(wanted) == Lower(alias.name) && listable(alias))
            {
                listAlias(alias, once);
                return walk.result;
            }
        walk.once = once;
        fe::EnumFamilies(filter, &Relay<Char>, self);
        return walk.result;
    }

    walk.once = oneEntryPerFamily ? Once::PerFamily : Once::Every;
    // Relay gives 0 only when the caller's callback did, so 0 means stop.
    if (fe::EnumFamilies(filter, &Relay<Char>, self) == 0)
        return 0;
    for (const fe::FaceAlias& alias : fe::FaceAliases())
        if (listable(alias) &&
            listAlias(alias, oneEntryPerFamily ? Once::PerFamily : Once::PerCharset) == 0)
            return 0;
    return walk.result;
}

template <class Char>
int EnumerateFamily(const Char* family, typename Form<Char>::Proc proc, LPARAM lParam)
{
    typename Form<Char>::LogFont filter{};
    filter.lfCharSet = DEFAULT_CHARSET;
    if (family)
    {
        size_t n = 0;
        // Stopping one short keeps the zero that filter was initialised with as terminator. A null
        // family leaves the name empty, which Enumerate takes as a request for all families.
        for (; n + 1 < LF_FACESIZE && family[n] != 0; ++n)
            filter.lfFaceName[n] = family[n];
    }
    return Enumerate<Char>(filter, proc, lParam, true);
}

} // namespace

int EnumFontFamiliesExA(HDC, const LOGFONTA* lf, FONTENUMPROCA proc, LPARAM lParam, DWORD)
{
    if (!lf || !proc)
        return 0;
    return Enumerate<char>(*lf, proc, lParam, false);
}

int EnumFontFamiliesExW(HDC, const LOGFONTW* lf, FONTENUMPROCW proc, LPARAM lParam, DWORD)
{
    if (!lf || !proc)
        return 0;
    return Enumerate<WCHAR>(*lf, proc, lParam, false);
}

int EnumFontFamiliesA(HDC, LPCSTR family, FONTENUMPROCA proc, LPARAM lParam)
{
    if (!proc)
        return 0;
    return EnumerateFamily<char>(family, proc, lParam);
}

int EnumFontFamiliesW(HDC, LPCWSTR family, FONTENUMPROCW proc, LPARAM lParam)
{
    if (!proc)
        return 0;
    return EnumerateFamily<WCHAR>(family, proc, lParam);
}

int AddFontResourceExA(LPCSTR file, DWORD flags, void* reserved)
{
    if (!file || !*file || reserved || (flags & ~(FR_PRIVATE | FR_NOT_ENUM)) != 0)
        return 0;
    const std::string path = CanonicalPath(FindExistingPath(file));
    // The engine loads the file before the table is touched, so a file that yields no faces leaves
    // no entry.
    const int faces = fe::AddFontFile(path);
    if (faces <= 0)
        return 0;
    std::lock_guard lock(AddedMutex());
    AddedFile& added = AddedFiles()[path];
    // The first live addition settles whether the file is listed; further ones only raise the
    // count. Once the count is back at 0, the next addition decides anew.
    if (added.count == 0)
        added.notEnum = (flags & FR_NOT_ENUM) != 0;
    ++added.count;
    return faces;
}

BOOL RemoveFontResourceExA(LPCSTR file, DWORD, void* reserved)
{
    if (!file || !*file || reserved)
        return FALSE;
    const std::string path = CanonicalPath(FindExistingPath(file));
    std::lock_guard lock(AddedMutex());
    auto it = AddedFiles().find(path);
    if (it == AddedFiles().end() || it->second.count == 0)
        return FALSE;
    // A file added twice needs two removals. The entry is kept at 0, not erased, because
    // HiddenFamilies knows a removed file by that count; without the entry its family would be
    // listed again.
    --it->second.count;
    return TRUE;
}

} // namespace win
