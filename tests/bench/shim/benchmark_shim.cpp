/*
 * Runs the benchmarks declared with benchmark/benchmark.h and prints one line for each. Each
 * registration is kept in a function-local static registry, and Initialize takes the name filter
 * from the command line. RunSpecifiedBenchmarks then passes every registered benchmark to runOne,
 * once per argument set. runOne grows the iteration count until a run lasts the minimum time, then
 * prints the time per iteration, the count, the counters, any error and the label.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "GPSystemEntry.h"
#include "benchmark/benchmark.h"

namespace benchmark {
namespace {
// The registered benchmarks. (A static object: the C runtime destroys it at exit, each benchmark through
// its virtual destructor.)
struct Registry {
  Registry() = default;
  GP_EXIT_ENTRY ~Registry();
  std::vector<std::unique_ptr<internal::Benchmark>> list;
};
Registry::~Registry() = default;

// Being a function-local static, the registry is built on first use, so it already exists when a
// BENCHMARK registration in another translation unit runs during static initialization.
std::vector<std::unique_ptr<internal::Benchmark>>& registry() {
  static Registry r;
  return r.list;
}
const char* filter = nullptr;

// Whether the name holds one of the filter's parts (separated by '|', as in a regular expression).
bool matches(const std::string& name, const std::string& filter) {
  for (std::size_t from = 0;;) {
    // On the last part, bar is npos, so bar - from wraps to a huge length and substr takes the
    // rest of the filter. An empty part, as in "Idle|", matches every name.
    const std::size_t bar = filter.find('|', from);
    if (name.find(filter.substr(from, bar - from)) != std::string::npos) return true;
    if (bar == std::string::npos) return false;
    from = bar + 1;
  }
}

double unitScale(TimeUnit u, const char** name) {
  switch (u) {
    case kMicrosecond: *name = "us"; return 1e6;
    case kMillisecond: *name = "ms"; return 1e3;
    case kSecond: *name = "s"; return 1.0;
    default: *name = "ns"; return 1e9;
  }
}

void runOne(internal::Benchmark& b, const std::vector<std::int64_t>& args) {
  std::string name = b.name_;
  for (auto a : args) name += "/" + std::to_string(a);
  if (filter && !matches(name, filter)) return;
  // A value that atof cannot read gives 0, so each benchmark runs just once.
  double minTime = 0.5;
  if (const char* e = std::getenv("MORVANE_BENCH_MIN_TIME")) minTime = std::atof(e);
  // A fixed iteration count runs once at that count; otherwise the first try is 1 iteration.
  std::int64_t n = b.fixed_ ? b.fixed_ : 1;
  State* last = nullptr;
  std::unique_ptr<State> st;
  for (;;) {
    st.reset(new State(n, args));
    b.fn_(*st);
    last = st.get();
    if (b.fixed_ || last->seconds() >= minTime || n >= (std::int64_t(1) << 40)) break;
    double s = last->seconds();
    // Aims at 1.4 times the minimum, clamped to at most ten times n and at least n + 1. For
    // example, n = 1 taking 0.1 s with a 0.5 s minimum gives 1 × 0.7 / 0.1 = 7.
    std::int64_t next = s > 1e-6 ? static_cast<std::int64_t>(n * (minTime * 1.4 / s)) : n * 10;
    n = next > n * 10 ? n * 10 : (next <= n ? n + 1 : next);
  }
  const char* unit;
  // Total seconds over iterations, scaled to the benchmark's unit.
  double per = last->seconds() / static_cast<double>(n) * unitScale(b.unit_, &unit);
  std::printf("%-48s %12.3f %s %12lld", name.c_str(), per, unit, static_cast<long long>(n));
  for (auto& kv : last->counters) {
    double v = kv.second.value;
    // Flagged counters are turned into per-iteration values, rates per second or inverses, with
    // zero kept as zero.
    if (kv.second.flags & Counter::kAvgIterations) v /= static_cast<double>(n);
    if ((kv.second.flags & Counter::kIsRate) && last->seconds() > 0) v /= last->seconds();
    if (kv.second.flags & Counter::kInvert) v = v != 0 ? 1.0 / v : 0.0;
    std::printf(" %s=%g", kv.first.c_str(), v);
  }
  if (!last->error_.empty()) std::printf(" ERROR: %s", last->error_.c_str());
  if (!last->label_.empty()) std::printf(" %s", last->label_.c_str());
  std::printf("\n");
  std::fflush(stdout);
}
}  // namespace

namespace internal {
Benchmark* RegisterBenchmarkInternal(Benchmark* b) {
  registry().emplace_back(b);
  return b;
}
}  // namespace internal

void Initialize(int* argc, char** argv) {
  // filter points into argv itself, and a later --benchmark_filter= replaces an earlier one.
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filter = argv[i] + 19;
}

void RunSpecifiedBenchmarks() {
  std::printf("%-48s %15s %12s\n", "Benchmark", "Time", "Iterations");
  for (auto& b : registry()) {
    // A benchmark with no argument sets runs once, with an empty argument list.
    if (b->args_.empty()) runOne(*b, {});
    for (auto& a : b->args_) runOne(*b, a);
  }
}

void Shutdown() {}
}  // namespace benchmark

BENCHMARK_MAIN();
