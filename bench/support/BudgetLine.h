#pragma once
// One line per budget at the end of a benchmark program: the ratio a run
// measured and the budget it has, "<name>: <ratio>x (budget <budget>x)",
// or a figure in its unit where the budget is one ("... 0.41 ms (budget 1 ms)"),
// or a rate that must reach its budget ("... 180 MB/s (budget at least 150 MB/s)"),
// or, with a budget of 0, a figure kept for the record.
// A benchmark records its ratio after each repetition; the line gives the
// median of those, so that one slow or one lucky repetition does not move it.
// Only the runs that are reported count: the runs before the first
// repetition that find how many iterations it takes (one iteration, then
// more) record their ratios too, and those are dropped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench
{

struct BudgetRecord
{
    double budget = 0;
    std::vector<double> ratios;
    // Recorded since the last report, not yet known to be a reported run's.
    std::vector<double> pending;
    // Printed after the number: "x" for a ratio, " ms" for a figure in ms.
    std::string unit = "x";
    // The budget is a floor (a rate), not a ceiling.
    bool atLeast = false;
};

inline std::vector<std::pair<std::string, BudgetRecord>>& BudgetRecords()
{
    static std::vector<std::pair<std::string, BudgetRecord>> records;
    return records;
}

inline void RecordFigure(const std::string& name, double value, double budget,
                         const std::string& unit, bool atLeast = false)
{
    auto& records = BudgetRecords();
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const auto& r) { return r.first == name; });
    if (it == records.end())
    {
        records.push_back({name, BudgetRecord{budget, {}, {}, unit, atLeast}});
        it = records.end() - 1;
    }
    it->second.pending.push_back(value);
}

// A benchmark's runs are reported together once its repetitions are done:
// the last of each pending list, one per reported run, are those runs'.
inline void KeepReportedRuns(std::size_t reportedRuns)
{
    for (auto& [name, record] : BudgetRecords())
    {
        std::vector<double>& p = record.pending;
        const std::size_t keep = std::min(p.size(), reportedRuns);
        record.ratios.insert(record.ratios.end(), p.end() - static_cast<std::ptrdiff_t>(keep),
                             p.end());
        p.clear();
    }
}

// Passes everything on to the display reporter, and takes the reported
// runs' records.
class BudgetReporter : public benchmark::BenchmarkReporter
{
  public:
    explicit BudgetReporter(benchmark::BenchmarkReporter* display) : display_(display) {}
    bool ReportContext(const Context& context) override
    {
        return display_->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& report) override
    {
        std::size_t runs = 0;
        for (const Run& run : report)
            runs += run.run_type == Run::RT_Iteration ? 1 : 0;
        KeepReportedRuns(runs);
        display_->ReportRuns(report);
    }
    void Finalize() override { display_->Finalize(); }

  private:
    benchmark::BenchmarkReporter* display_;
};

inline void RecordRatio(const std::string& name, double ratio, double budget)
{
    RecordFigure(name, ratio, budget, "x");
}

inline void PrintBudgetLines()
{
    for (auto& [name, record] : BudgetRecords())
    {
        std::vector<double>& r = record.ratios;
        // Records no report sorted (a program with its main of its own) all count.
        r.insert(r.end(), record.pending.begin(), record.pending.end());
        if (r.empty())
            continue;
        std::sort(r.begin(), r.end());
        const double median = r.size() % 2 ? r[r.size() / 2]
                                            : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
        const char* unit = record.unit.c_str();
        if (record.budget <= 0)
        {
            std::printf("%s: %.2f%s (for the record)\n", name.c_str(), median, unit);
            continue;
        }
        const bool within = record.atLeast ? median >= record.budget : median <= record.budget;
        std::printf("%s: %.2f%s (budget %s%.4g%s)%s\n", name.c_str(), median, unit,
                    record.atLeast ? "at least " : "", record.budget, unit,
                    within ? "" : record.atLeast ? "  BELOW BUDGET" : "  OVER BUDGET");
    }
}

inline int RunWithBudgetLines(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BudgetReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    PrintBudgetLines();
    return 0;
}

} // namespace bench

#define VELMORA_BENCHMARK_MAIN()                                                                   \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        return bench::RunWithBudgetLines(argc, argv);                                              \
    }
