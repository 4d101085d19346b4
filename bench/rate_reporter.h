/*
** The console output of a benchmark program that compares rates, keeping
** each benchmark's items per second for the figures printed after the
** runs: the mean when repetitions give one, otherwise the last run.
*/
#ifndef CARADEL_BENCH_RATE_REPORTER_H
#define CARADEL_BENCH_RATE_REPORTER_H

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate; /* by benchmark function name */

  /* Tabular counters; colour only on a terminal. */
  RateReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run &r : reports) {
      if (r.error_occurred) continue;
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end()) continue;
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "mean") mean_[name] = it->second.value;
      } else if (mean_.count(name) == 0) {
        rate[name] = it->second.value;
      }
    }
    for (const auto &[name, value] : mean_) rate[name] = value;
  }

  /* After the runs: the peer's words per second (BM_EspeakTextToPhonemes)
  ** and the ratio of the benchmark `ours` to it, in the lines that
  ** scripts/bench-speed.sh reads. */
  void print_against_peer(const char *ours, bool peer_built) const {
    const auto mine = rate.find(ours);
    const auto peer = rate.find("BM_EspeakTextToPhonemes");
    if (peer != rate.end()) std::printf("espeak-ng TextToPhonemes words per second: %.0f\n", peer->second);
    if (mine != rate.end() && peer != rate.end() && peer->second > 0)
      std::printf("ratio caradel/espeak-ng words per second: %.3f\n", mine->second / peer->second);
    else
      std::printf("ratio caradel/espeak-ng words per second: not available (%s)\n",
                  peer_built ? "a benchmark did not run" : "espeak-ng not built in");
  }

 private:
  std::map<std::string, double> mean_;
};

#endif
