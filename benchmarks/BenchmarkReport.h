#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

/** Prints the usual table and keeps each benchmark's CPU time for the ratios printed afterwards. */
class BenchmarkReport : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    /** CPU seconds per iteration (one second of audio) by benchmark name, the least of its repetitions;
        negative if it did not run. */
    double CpuSeconds(const std::string& name) const;

    void PrintRatios() const;

private:
    std::map<std::string, double> cpuSeconds;
    std::map<std::string, std::map<std::string, double>> counters;
};
