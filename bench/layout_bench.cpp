// The layouts and the step-by-step path they stand for, on lines of 1 Mi to
// 8 Mi code points. Both inputs are worst cases of a kind: one token per
// character, and one chain as long as the line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "layout.hpp"
#include "segment.hpp"
#include "tokenize.hpp"

namespace morvi {
namespace {

std::u32string repeated(std::u32string_view unit, std::size_t n) {
  std::u32string out;
  out.reserve(n);
  while (out.size() < n) out += unit.substr(0, n - out.size());
  return out;
}

// The scripts alternate at every character.
std::u32string alternating(std::size_t n) { return repeated(U"aש", n); }

// Hebrew words joined by punctuation: one chain for "-b".
std::u32string hebrewChain(std::size_t n) { return repeated(U"שלום, ", n); }

using Maker = std::u32string (*)(std::size_t);

void finish(benchmark::State& state, std::size_t n) {
  state.SetComplexityN(static_cast<int64_t>(n));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void toVisualLtrBench(benchmark::State& state, Maker make) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::u32string line = make(n);
  for (auto _ : state) benchmark::DoNotOptimize(toVisualLtr(line));
  finish(state, n);
}

void toVisualRtlBench(benchmark::State& state, Maker make) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::u32string line = make(n);
  for (auto _ : state) benchmark::DoNotOptimize(toVisualRtl(line));
  finish(state, n);
}

// The unfused path of "-b": tokenize the line, then segment it.
void tokenizeSegmentsBench(benchmark::State& state, Maker make) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::u32string line = make(n);
  for (auto _ : state) benchmark::DoNotOptimize(segments(SegMode::SegHebrew, tokenize(line)));
  finish(state, n);
}

// Segmentation alone, in both modes, on tokens cut beforehand.
void segmentsBench(benchmark::State& state, Maker make, SegMode mode) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<Token> tokens = tokenize(make(n));
  for (auto _ : state) benchmark::DoNotOptimize(segments(mode, tokens));
  finish(state, n);
}

#define MORVI_SIZES \
  ->RangeMultiplier(2)->Range(1 << 20, 8 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)

BENCHMARK_CAPTURE(toVisualLtrBench, alternating, alternating) MORVI_SIZES;
BENCHMARK_CAPTURE(toVisualLtrBench, hebrewChain, hebrewChain) MORVI_SIZES;
BENCHMARK_CAPTURE(toVisualRtlBench, alternating, alternating) MORVI_SIZES;
BENCHMARK_CAPTURE(toVisualRtlBench, hebrewChain, hebrewChain) MORVI_SIZES;
BENCHMARK_CAPTURE(tokenizeSegmentsBench, alternating, alternating) MORVI_SIZES;
BENCHMARK_CAPTURE(tokenizeSegmentsBench, hebrewChain, hebrewChain) MORVI_SIZES;
BENCHMARK_CAPTURE(segmentsBench, alternatingHebrew, alternating, SegMode::SegHebrew) MORVI_SIZES;
BENCHMARK_CAPTURE(segmentsBench, alternatingEnglish, alternating, SegMode::SegEnglish) MORVI_SIZES;
BENCHMARK_CAPTURE(segmentsBench, hebrewChainHebrew, hebrewChain, SegMode::SegHebrew) MORVI_SIZES;
BENCHMARK_CAPTURE(segmentsBench, hebrewChainEnglish, hebrewChain, SegMode::SegEnglish) MORVI_SIZES;

}  // namespace
}  // namespace morvi
