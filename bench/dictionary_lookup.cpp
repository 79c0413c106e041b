// The dictionary's lookup over a table of 2262 entries (a little more than
// the built library holds), in 300 runs that share their first four bytes,
// about the share of the program's own texts, beside its baseline: the copy and
// trim of the looked-up text that every lookup starts with. The lookup
// should cost a small multiple of the baseline (a binary search of at most
// 12 steps and a few full comparisons). A second baseline is a plain binary
// search (std::lower_bound) over the same table: BM_LookupPerBinarySearch
// times both in turn in one run and prints their ratio with its budget.
#include "dictionary/DictLookup.h"

#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Table
{
    std::vector<std::string> english;
    std::vector<std::string> translated;
    std::vector<lexivel::DictEntry> entries;

    Table()
    {
        for (int i = 0; english.size() < 2262; ++i)
        {
            const int run = i * 7919 % 300;
            const char prefix[] = {static_cast<char>('A' + run % 26), static_cast<char>('a' + run / 26),
                                   'x', ' ', '\0'};
            english.push_back(std::string(prefix) + "text number " + std::to_string(i));
        }
        std::sort(english.begin(), english.end(), [](const std::string& a, const std::string& b) {
            return lexivel::CompareUnsigned(a.c_str(), b.c_str()) < 0;
        });
        english.erase(std::unique(english.begin(), english.end()), english.end());
        for (const std::string& e : english)
            translated.push_back("T " + e);
        for (size_t i = 0; i < english.size(); ++i)
            entries.push_back({{english[i].c_str(), translated[i].c_str(), nullptr, nullptr, nullptr, nullptr}});
    }
};

const Table& SharedTable()
{
    static const Table table;
    return table;
}

void BM_CopyAndTrimBaseline(benchmark::State& state)
{
    const Table& table = SharedTable();
    size_t i = 0;
    char copy[lexivel::kLookupBufferSize];
    for (auto _ : state)
    {
        const char* text = table.english[i++ % table.english.size()].c_str();
        size_t length = std::strlen(text);
        std::memcpy(copy, text, length + 1);
        while (length > 0 && lexivel::IsTrailingBlank(static_cast<unsigned char>(copy[length - 1])))
            copy[--length] = '\0';
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyAndTrimBaseline);

void BM_Lookup(benchmark::State& state)
{
    const Table& table = SharedTable();
    size_t i = 0;
    for (auto _ : state)
    {
        const char* text = table.english[i++ % table.english.size()].c_str();
        benchmark::DoNotOptimize(
            lexivel::LookupDictEntry(table.entries.data(), static_cast<int>(table.entries.size()), 0, text));
    }
}
BENCHMARK(BM_Lookup);

// The translation found by a plain binary search of the English texts.
const char* BinarySearch(const Table& table, const char* text)
{
    const auto at = std::lower_bound(table.entries.begin(), table.entries.end(), text,
                                     [](const lexivel::DictEntry& e, const char* t)
                                     { return lexivel::CompareUnsigned(e.text[0], t) < 0; });
    return at != table.entries.end() && lexivel::CompareUnsigned(at->text[0], text) == 0
               ? at->text[1]
               : nullptr;
}

// Lookups and binary searches of the same texts in turn, a batch of each per
// iteration, so that both see the same machine.
void BM_LookupPerBinarySearch(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Table& table = SharedTable();
    const int count = static_cast<int>(table.entries.size());
    constexpr int kBatch = 4096;
    Clock::duration lookups{};
    Clock::duration searches{};
    size_t i = 0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (int n = 0; n < kBatch; ++n)
            benchmark::DoNotOptimize(lexivel::LookupDictEntry(
                table.entries.data(), count, 0, table.english[(i + n) % table.english.size()].c_str()));
        lookups += Clock::now() - start;
        start = Clock::now();
        for (int n = 0; n < kBatch; ++n)
            benchmark::DoNotOptimize(
                BinarySearch(table, table.english[(i + n) % table.english.size()].c_str()));
        searches += Clock::now() - start;
        i += kBatch;
    }
    const double ratio = searches.count() > 0 ? static_cast<double>(lookups.count()) /
                                                    static_cast<double>(searches.count())
                                              : 0;
    state.counters["per_binary_search"] = ratio;
    // The lookup is that search plus copying and trimming the text.
    bench::RecordRatio("dictionary lookup per binary search", ratio, 2);
}
BENCHMARK(BM_LookupPerBinarySearch)->Repetitions(3);

} // namespace
VELMORA_BENCHMARK_MAIN();
