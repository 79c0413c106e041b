// The dictionary's lookup on small tables.
#include "dictionary/DictLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
using lexivel::DictEntry;
using lexivel::LookupDictEntry;

const std::string kLongest(1023, 'z');

// Sorted by unsigned bytes; "Warning: " keeps its trailing blank as an old
// table would, so no trimmed lookup can reach it.
std::vector<DictEntry> FixtureTable()
{
    return {
        {{" BPM =", " BPM =fr", nullptr, nullptr, nullptr, nullptr}},
        {{"Cancel", "Annuler", "Cancelar", "Abbrechen", "Annuleren", "Annulla"}},
        {{"Inse", "inse-fr", nullptr, nullptr, nullptr, nullptr}},
        {{"Insert", "Ins\xE9rer", "Insertar", "Einf\xFCgen", "Invoegen", nullptr}},
        {{"Insert Measure", "Ins\xE9rer une mesure", nullptr, nullptr, nullptr, nullptr}},
        {{"Insert Staff", "Ins\xE9rer une port\xE9" "e", nullptr, nullptr, nullptr, nullptr}},
        {{"Invalid MIDI file", "Fichier MIDI non valide", "Archivo MIDI no v\xE1lido", nullptr,
          "Ongeldig MIDI-bestand", nullptr}},
        {{"OK", "OK-fr", nullptr, nullptr, nullptr, nullptr}},
        {{"Warning: ", "Attention : ", nullptr, nullptr, nullptr, nullptr}},
        {{"ab\xA0", "nbsp-fr", nullptr, nullptr, nullptr, nullptr}},
        {{kLongest.c_str(), "longest-fr", nullptr, nullptr, nullptr, nullptr}},
    };
}

TEST(DictionaryLookup, FindsTrimmedTextsAndRefusesWhatIsNotThere)
{
    const std::vector<DictEntry> table = FixtureTable();
    const std::string tooLong = kLongest + " ";
    const struct
    {
        const char* text;
        int language;
        const char* want; // null: no translation
    } cases[] = {
        {"Cancel", 0, "Annuler"},
        {"Cancel  ", 2, "Abbrechen"},
        {"Cancel\t\r\n", 3, "Annuleren"},
        {"Insert ", 0, "Ins\xE9rer"},          // trailing blank cut
        {"Insert Measure", 0, "Ins\xE9rer une mesure"},
        {"Insert Staff", 0, "Ins\xE9rer une port\xE9" "e"},
        {"Inse", 0, "inse-fr"},                 // same four-byte key as its neighbours
        {"Insert M", 0, nullptr},               // between two entries of one key
        {"Insert Zebra", 0, nullptr},           // above every entry of its key
        {" BPM", 0, nullptr},                   // below the first entry: walks off the start
        {" BPM = ", 0, " BPM =fr"},
        {"Warning: ", 0, nullptr},              // an entry ending in a blank is never reached
        {"Warning:", 0, nullptr},
        {"OK", 0, "OK-fr"},                     // shorter than the key
        {"ab\xA0", 0, "nbsp-fr"},               // a no-break space is not a blank
        {"ab", 0, nullptr},
        {"invalid MIDI file", 0, nullptr},      // case matters
        {"Invalid MIDI file", 1, "Archivo MIDI no v\xE1lido"},
        {"Invalid MIDI file", 2, nullptr},      // found, but no German text
        {"Invalid MIDI file", 4, nullptr},
        {"Cancel", 4, "Annulla"},
        {kLongest.c_str(), 0, "longest-fr"},    // 1023 bytes are looked up
        {tooLong.c_str(), 0, nullptr},          // 1024 bytes are not, trimmed or not
        {"", 0, nullptr},
        {"    ", 0, nullptr},
        {nullptr, 0, nullptr},
        {"zzzz", 0, nullptr},                   // below the only entry of its key
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text ? std::string(c.text).substr(0, 40) : std::string("(null)"));
        const char* got = LookupDictEntry(table.data(), static_cast<int>(table.size()), c.language, c.text);
        if (!c.want)
            EXPECT_EQ(got, nullptr) << got;
        else
        {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.want);
        }
    }
}

TEST(DictionaryLookup, ReturnsThePointerIntoTheTableAndLeavesTheTextAlone)
{
    const std::vector<DictEntry> table = FixtureTable();
    char text[] = "Cancel   ";
    const char* got = LookupDictEntry(table.data(), static_cast<int>(table.size()), 0, text);
    EXPECT_EQ(got, table[1].text[1]);
    EXPECT_STREQ(text, "Cancel   ");
}

// Against a plain search over every trimmed key, on tables of many entries
// that share their first four bytes.
TEST(DictionaryLookup, AgreesWithAPlainSearchOnGeneratedTables)
{
    std::mt19937 random(12345);
    const char alphabet[] = {'A', 'B', ' ', 'b', '\xE9', '%'};
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::string> words;
        const int count = 1 + static_cast<int>(random() % 300);
        for (int i = 0; i < count; ++i)
        {
            std::string word = "Se";
            const int length = 2 + static_cast<int>(random() % 6);
            for (int k = 0; k < length; ++k)
                word += alphabet[random() % sizeof alphabet];
            while (!word.empty() && static_cast<unsigned char>(word.back()) <= 32)
                word.pop_back();
            words.push_back(word);
        }
        std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
            return lexivel::CompareUnsigned(a.c_str(), b.c_str()) < 0;
        });
        words.erase(std::unique(words.begin(), words.end()), words.end());
        std::vector<std::string> translations;
        for (const std::string& w : words)
            translations.push_back("T:" + w);
        std::vector<DictEntry> table;
        for (size_t i = 0; i < words.size(); ++i)
            table.push_back({{words[i].c_str(), translations[i].c_str(), nullptr, nullptr, nullptr, nullptr}});

        for (int probe = 0; probe < 200; ++probe)
        {
            std::string text = probe % 2 ? words[random() % words.size()] : "Se";
            if (probe % 2 == 0)
                for (int k = 0; k < 4; ++k)
                    text += alphabet[random() % sizeof alphabet];
            if (probe % 3 == 0)
                text += "  ";
            std::string trimmed = text;
            while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 32)
                trimmed.pop_back();
            const auto at = std::find(words.begin(), words.end(), trimmed);
            const char* got = LookupDictEntry(table.data(), static_cast<int>(table.size()), 0, text.c_str());
            SCOPED_TRACE(text);
            if (at == words.end())
                EXPECT_EQ(got, nullptr);
            else
            {
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(std::string(got), "T:" + trimmed);
            }
        }
    }
}
} // namespace
