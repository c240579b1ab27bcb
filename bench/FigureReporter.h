#pragma once
// Console output as usual, plus the figures of named benchmarks for a closing summary line
// (times per run and the ratios a target is stated in).
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

class FigureReporter : public benchmark::ConsoleReporter
{
public:
    // Summary is called once all benchmarks ran. Only runs of the given aggregate ("min",
    // "median", ...) count when one is named.
    explicit FigureReporter(std::function<void(const FigureReporter&)> Summary, std::string Aggregate = {})
        : FSummary(std::move(Summary)), FAggregate(std::move(Aggregate))
    {
    }

    // The adjusted real time of the benchmark whose name starts with Name, 0 when it did not run.
    double Time(const std::string& Name) const
    {
        for (const auto& [name, time] : FTimes)
            if (name.rfind(Name, 0) == 0 && (name.size() == Name.size() || name[Name.size()] == '/'))
                return time;
        return 0;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (FAggregate.empty() || r.aggregate_name == FAggregate)
                FTimes[r.run_name.function_name] = r.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        FSummary(*this);
    }

private:
    std::function<void(const FigureReporter&)> FSummary;
    std::string FAggregate;
    std::map<std::string, double> FTimes;
};
