// The translations are spelt right: hunspell, with each language's Debian
// dictionary, reads every translated text of the PO files (mnemonic marks,
// key hints after a tab and printf conversions taken out). A word it does not
// know fails the test unless it stands unchanged in the English text (names
// of instruments, files, keys) or is on the language's short allow-list of
// program and musical terms and abbreviations (tests/fixtures/spelling).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct Entry
{
    std::string english, translated;
};

// The C escapes of a PO string as bytes.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '\\' || i + 1 == s.size())
        {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// The translated entries of a PO file; fuzzy ones and the header are left out.
std::vector<Entry> ReadPo(const std::string& path)
{
    std::ifstream in(path);
    std::vector<Entry> out;
    Entry e;
    std::string* field = nullptr;
    bool fuzzy = false;
    auto flush = [&] {
        if (!fuzzy && !e.english.empty() && !e.translated.empty())
            out.push_back(e);
        e = {};
        fuzzy = false;
        field = nullptr;
    };
    std::string line;
    while (std::getline(in, line))
    {
        auto quoted = [&](size_t from) {
            const size_t a = line.find('"', from), b = line.rfind('"');
            return a != std::string::npos && b > a ? Unescape(line.substr(a + 1, b - a - 1)) : std::string();
        };
        if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos)
        {
            flush();
            fuzzy = true;
        }
        else if (line.rfind("msgid ", 0) == 0)
        {
            const bool keep = fuzzy;
            flush();
            fuzzy = keep;
            field = &e.english;
            *field = quoted(5);
        }
        else if (line.rfind("msgstr ", 0) == 0)
        {
            field = &e.translated;
            *field = quoted(6);
        }
        else if (!line.empty() && line[0] == '"' && field)
            *field += quoted(0);
    }
    flush();
    return out;
}

// The text as a reader sees it: no "&" marks, no key hint after a tab, no
// printf conversions.
std::string Readable(std::string s)
{
    if (const size_t tab = s.find('\t'); tab != std::string::npos)
        s.erase(tab);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '&')
        {
            if (i + 1 < s.size() && s[i + 1] == '&')
                out += s[++i];
            continue;
        }
        if (s[i] == '%')
        {
            size_t k = i + 1;
            while (k < s.size() && std::string("-+ #0123456789.hlL").find(s[k]) != std::string::npos)
                ++k;
            if (k < s.size() && std::string("diouxXeEfgGcsp%").find(s[k]) != std::string::npos)
                i = k; // a conversion; a "%" of a percentage stays a mark
            out += ' ';
            continue;
        }
        out += s[i];
    }
    return out;
}

bool IsWordByte(unsigned char c)
{
    return std::isalpha(c) || c >= 0x80 || c == '\'';
}

// The words of a text: runs of letters (UTF-8 included) and apostrophes;
// hyphens and other marks split them.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> out;
    std::string w;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        if (IsWordByte(c))
        {
            w += static_cast<char>(c);
            continue;
        }
        while (!w.empty() && w.back() == '\'')
            w.pop_back();
        while (!w.empty() && w.front() == '\'')
            w.erase(0, 1);
        if (!w.empty())
            out.push_back(w);
        w.clear();
    }
    return out;
}

bool AllCapitals(const std::string& w)
{
    for (unsigned char c : w)
        if (std::islower(c) || c >= 0x80)
            return false;
    return true;
}

// hunspell's list of the words it does not know, one a line.
std::set<std::string> Unknown(const std::string& dictionary, const std::set<std::string>& words)
{
    char path[] = "/tmp/velmora-spell-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {"(cannot write a word list)"};
    std::string all;
    for (const std::string& w : words)
        all += w + "\n";
    const bool written = write(fd, all.data(), all.size()) == static_cast<ssize_t>(all.size());
    close(fd);
    std::set<std::string> out;
    if (written)
    {
        const std::string command = "LC_ALL=C.UTF-8 hunspell -l -i UTF-8 -d /usr/share/hunspell/" + dictionary +
                                    " < " + path + " 2>&1";
        if (FILE* p = popen(command.c_str(), "r"))
        {
            char line[512];
            while (std::fgets(line, sizeof line, p))
            {
                std::string w(line);
                while (!w.empty() && (w.back() == '\n' || w.back() == '\r'))
                    w.pop_back();
                out.insert(w);
            }
            if (pclose(p) != 0)
                out.insert("(hunspell failed)");
        }
        else
            out.insert("(cannot run hunspell)");
    }
    else
        out.insert("(cannot write a word list)");
    unlink(path);
    return out;
}

// Where a word may be split into two parts: at a character boundary, each
// part at least three bytes long.
std::vector<size_t> SplitPoints(const std::string& w)
{
    std::vector<size_t> out;
    for (size_t i = 3; i + 3 <= w.size(); ++i)
        if ((static_cast<unsigned char>(w[i]) & 0xC0) != 0x80)
            out.push_back(i);
    return out;
}

// The forms a compound's first part may stand for: itself, or without a
// linking "s", "e", "n" or "en".
std::vector<std::string> FirstParts(const std::string& left)
{
    std::vector<std::string> out{left};
    for (const char* link : {"s", "e", "n", "en"})
    {
        const size_t n = std::strlen(link);
        if (left.size() > n + 2 && left.compare(left.size() - n, n, link) == 0)
            out.push_back(left.substr(0, left.size() - n));
    }
    return out;
}

enum class Compounds
{
    kNone,
    kLowerCase,   // Dutch: the later parts as written
    kCapitalNouns // German: a later part may be a noun, with its capital
};

// The forms of a later part: itself and, for German nouns, with a capital.
std::vector<std::string> LaterParts(const std::string& right, Compounds compounds)
{
    std::vector<std::string> out{right};
    if (compounds == Compounds::kCapitalNouns && !right.empty() && std::islower(static_cast<unsigned char>(right[0])))
        out.push_back(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(right[0])))) +
                      right.substr(1));
    return out;
}

// The words hunspell does not know. With compounds, as German and Dutch
// write them, a word made of known words (in up to three parts) counts as
// known too.
std::set<std::string> Misspelt(const std::string& dictionary, const std::set<std::string>& words,
                               Compounds compounds)
{
    std::set<std::string> unknown = Unknown(dictionary, words);
    if (compounds == Compounds::kNone || unknown.empty())
        return unknown;
    std::set<std::string> parts;
    std::function<void(const std::string&, int)> collect = [&](const std::string& w, int depth) {
        for (size_t i : SplitPoints(w))
        {
            for (const std::string& f : FirstParts(w.substr(0, i)))
                parts.insert(f);
            for (const std::string& l : LaterParts(w.substr(i), compounds))
            {
                parts.insert(l);
                if (depth < 2)
                    collect(l, depth + 1);
            }
        }
    };
    for (const std::string& w : unknown)
        collect(w, 1);
    const std::set<std::string> unknownParts = Unknown(dictionary, parts);
    auto known = [&](const std::string& part) { return parts.count(part) && !unknownParts.count(part); };
    std::function<bool(const std::string&, int)> compound = [&](const std::string& w, int depth) {
        for (size_t i : SplitPoints(w))
        {
            const std::vector<std::string> firsts = FirstParts(w.substr(0, i));
            if (std::none_of(firsts.begin(), firsts.end(), known))
                continue;
            for (const std::string& l : LaterParts(w.substr(i), compounds))
                if (known(l) || (depth < 2 && compound(l, depth + 1)))
                    return true;
        }
        return false;
    };
    std::set<std::string> out;
    for (const std::string& w : unknown)
        if (w.front() == '(' || !compound(w, 1))
            out.insert(w);
    return out;
}

std::set<std::string> AllowList(const std::string& language)
{
    std::ifstream in(std::string(VELMORA_FIXTURES_DIR) + "/spelling/" + language + ".txt");
    std::set<std::string> out;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            out.insert(line);
    return out;
}

TEST(Spelling, HunspellTellsAMisspeltWord)
{
    struct Case
    {
        const char* dictionary;
        Compounds compounds;
        std::set<std::string> words, misspelt;
    };
    const Case cases[] = {
        {"fr_FR", Compounds::kNone, {"partition", "partitoin"}, {"partitoin"}},
        // A compound of known words passes, linking "s" included; one with a
        // misspelt part does not, nor does it where compounds are not made.
        {"de_DE", Compounds::kCapitalNouns, {"Metronomeinstellung", "Vorschlagsnote", "Metronomeinstelung"}, {"Metronomeinstelung"}},
        {"nl_NL", Compounds::kLowerCase, {"notenbalkgrootte", "notenbalkgroote"}, {"notenbalkgroote"}},
        {"fr_FR", Compounds::kNone, {"partitionpartition"}, {"partitionpartition"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Misspelt(c.dictionary, c.words, c.compounds), c.misspelt) << c.dictionary;
}

TEST(Spelling, TheTranslationsAreSpeltRight)
{
    struct Language
    {
        const char* po;
        const char* dictionary;
        Compounds compounds;
    };
    const Language languages[] = {
        {"fr", "fr_FR", Compounds::kNone},      {"es", "es_ES", Compounds::kNone},
        {"de", "de_DE", Compounds::kCapitalNouns}, {"nl", "nl_NL", Compounds::kLowerCase},
        {"it", "it_IT", Compounds::kNone},
    };
    for (const Language& l : languages)
    {
        const std::vector<Entry> entries =
            ReadPo(std::string(VELMORA_SOURCE_DIR) + "/dictionary/po/" + l.po + ".po");
        ASSERT_GT(entries.size(), 100u) << l.po;
        std::set<std::string> words;
        for (const Entry& e : entries)
        {
            const std::vector<std::string> english = Words(Readable(e.english));
            const std::set<std::string> kept(english.begin(), english.end());
            for (const std::string& w : Words(Readable(e.translated)))
                if (!kept.count(w) && !AllCapitals(w))
                    words.insert(w);
        }
        const std::set<std::string> allowed = AllowList(l.po);
        std::string report;
        for (const std::string& w : Misspelt(l.dictionary, words, l.compounds))
            if (!allowed.count(w))
                report += w + "\n";
        EXPECT_EQ(report, "") << l.po << " words neither in the dictionary nor in tests/fixtures/spelling/"
                              << l.po << ".txt";
    }
}

} // namespace
