// TextLayoutUtf8 fed the way a pipe feeds it, a prefix at a time, against
// the same text laid out whole by layOutTextUtf8 (which the other UTF-8 road
// tests tie to the code-point pipeline). The prefixes end between UTF-8
// sequences, as the contract asks, and otherwise anywhere: one byte at a
// time, around the size of a batch laid out ahead and of a part, at random,
// and at the edges of long chains, of a line of several mebibytes and of
// blank runs longer than a batch.
#include "utf8_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support.hpp"
#include "utf8.hpp"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace morvi {
namespace {

using test::hexBytes;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
// What TextLayoutUtf8 and the parts work with (utf8_text.hpp, utf8_text.cpp).
constexpr std::size_t kBatch = MiB;
constexpr std::size_t kPart = 64 * KiB;

// Under the sanitizers or valgrind, which run many times slower (valgrind
// one thread at a time), fewer schedules run, each in one direction with one
// way of holding the results.
bool slowRun() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif __has_include(<valgrind/valgrind.h>)
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

// A text and the places in it where a prefix is worth ending.
struct Sample {
  explicit Sample(std::string n) : name(std::move(n)) {}
  std::string name;
  std::string text;
  std::vector<std::size_t> marks;
  bool large = false;  // has lines enough for batches laid out ahead
};

std::string utf8Of(std::u32string_view text) { return utf8::encode(text); }

// Lines from the generator, every class of character mixed, empty ones
// among them, up to `size` bytes.
std::string generatedLines(unsigned seed, std::size_t size) {
  test::LineGenerator lines(seed);
  std::string text;
  while (text.size() < size) text += utf8Of(lines.line(12) + U"\n");
  return text;
}

// What the trim removes: white space and what the clean-up drops, ASCII and
// not, LFs among them, so that runs of them hold blank lines.
std::string blankRun(std::mt19937& rng, std::size_t size) {
  static const std::vector<std::string> blanks = {
      " ", "\n", "\t", "\v", "\f", "\x01", "\x1F", "\x7F", "\n\n\n",
      utf8Of(U"\u00A0"), utf8Of(U"\u200F"), utf8Of(U"\u3000"), utf8Of(U"\uFEFF"), utf8Of(U"\u2028"),
  };
  std::uniform_int_distribution<std::size_t> pick(0, blanks.size() - 1);
  std::string run;
  while (run.size() < size) run += blanks[pick(rng)];
  return run;
}

std::string repeated(std::u32string_view unit, std::size_t size) {
  const std::string bytes = utf8Of(unit);
  std::string out;
  while (out.size() < size) out += bytes;
  return out;
}

// Appends a stretch of text, marking where it starts, where it ends and its
// middle.
void add(Sample& sample, std::string_view stretch) {
  const std::size_t at = sample.text.size();
  sample.text += stretch;
  for (const std::size_t mark : {at, at + stretch.size() / 2, at + stretch.size()}) sample.marks.push_back(mark);
}

std::vector<Sample> samples() {
  std::mt19937 rng(4711);
  std::vector<Sample> out;
  {
    Sample s("mixed lines");
    add(s, generatedLines(1, 3 * MiB + 12345));
    s.large = true;
    out.push_back(std::move(s));
  }
  {
    // Under "-b" a line of Hebrew words is one chain and one of English
    // words is cut into pieces; under "-a" the other way round. The third
    // line is cut into pieces under both.
    Sample s("long lines");
    add(s, generatedLines(2, 100 * KiB));
    add(s, repeated(U"שלום, עולם. ", kBatch + kBatch / 4) + "\n");
    add(s, repeated(U"hello, world. ", kBatch + kBatch / 4) + "\n");
    add(s, repeated(U"שלום abc, (עולם) 12 ", 2 * MiB + kBatch / 2) + "\n");
    add(s, generatedLines(3, 100 * KiB));
    s.large = true;
    out.push_back(std::move(s));
  }
  {
    Sample s("blank runs around and inside");
    add(s, blankRun(rng, kBatch + kBatch / 3));
    add(s, generatedLines(4, kBatch + 7));
    add(s, std::string(kBatch + 5, '\n'));
    add(s, generatedLines(5, kBatch / 2));
    add(s, blankRun(rng, kBatch + kBatch / 2));
    s.large = true;
    out.push_back(std::move(s));
  }
  {
    Sample s("only blanks");
    add(s, blankRun(rng, 2 * kBatch + 3));
    out.push_back(std::move(s));
  }
  out.emplace_back("empty");
  return out;
}

// Small texts, fed a byte at a time: every prefix the trim may see.
std::vector<Sample> smallSamples() {
  std::mt19937 rng(815);
  std::vector<Sample> out;
  {
    Sample s("small, blanks around");
    add(s, blankRun(rng, 300));
    add(s, generatedLines(6, 3000));
    add(s, blankRun(rng, 300));
    out.push_back(std::move(s));
  }
  {
    Sample s("small, content at both ends");
    add(s, "x" + generatedLines(7, 2000) + utf8Of(U"ש"));
    out.push_back(std::move(s));
  }
  {
    Sample s("small, only blanks");
    add(s, blankRun(rng, 500));
    out.push_back(std::move(s));
  }
  return out;
}

// Where the prefixes end, before they are moved to the next sequence start.
using Schedule = std::function<std::vector<std::size_t>(const Sample&, std::mt19937&)>;

Schedule every(std::size_t step) {
  return [step](const Sample& s, std::mt19937&) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = step; at < s.text.size(); at += step) cuts.push_back(at);
    return cuts;
  };
}

// Random steps; now and then the same prefix twice, which the contract allows.
Schedule randomSteps(std::size_t most) {
  return [most](const Sample& s, std::mt19937& rng) {
    std::uniform_int_distribution<std::size_t> step(1, most);
    std::vector<std::size_t> cuts;
    for (std::size_t at = step(rng); at < s.text.size(); at += step(rng)) {
      cuts.push_back(at);
      if (rng() % 8 == 0) cuts.push_back(at);
    }
    return cuts;
  };
}

Schedule aroundMarks() {
  return [](const Sample& s, std::mt19937&) {
    std::vector<std::size_t> cuts;
    for (const std::size_t mark : s.marks) {
      for (std::size_t d = 0; d <= 4; ++d) {
        if (mark + d >= 2) cuts.push_back(mark + d - 2);
      }
    }
    return cuts;
  };
}

Schedule wholeAtOnce() {
  return [](const Sample& s, std::mt19937&) { return std::vector<std::size_t>{s.text.size()}; };
}

struct NamedSchedule {
  std::string name;
  Schedule cuts;
};

std::vector<NamedSchedule> largeSchedules() {
  std::vector<NamedSchedule> out = {
      {"every batch - 1", every(kBatch - 1)},
      {"every batch + 1", every(kBatch + 1)},
      {"every part - 1", every(kPart - 1)},
      {"around the marks", aroundMarks()},
      {"whole at once", wholeAtOnce()},
      {"random up to 3 batches", randomSteps(3 * kBatch)},
  };
  if (!slowRun()) {
    out.push_back({"every batch", every(kBatch)});
    out.push_back({"every part", every(kPart)});
    out.push_back({"every part + 1", every(kPart + 1)});
    out.push_back({"every 256 KiB", every(256 * KiB)});
    out.push_back({"random up to a part", randomSteps(kPart)});
    out.push_back({"random up to a batch", randomSteps(kBatch)});
  }
  return out;
}

std::vector<NamedSchedule> smallSchedules() {
  return {{"every byte", every(1)}, {"every 7 bytes", every(7)}, {"random up to 300", randomSteps(300)},
          {"around the marks", aroundMarks()}};
}

// The cuts as the prefixes that grew is given: each at a sequence start,
// none before the one before it, none past the text.
std::vector<std::size_t> prefixes(std::string_view text, std::vector<std::size_t> cuts) {
  for (std::size_t& cut : cuts) {
    cut = std::min(cut, text.size());
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  }
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

std::string firstDifference(std::string_view got, std::string_view want) {
  const std::size_t at =
      static_cast<std::size_t>(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
  const std::size_t from = at < 16 ? 0 : at - 16;
  return "got " + std::to_string(got.size()) + " bytes, expected " + std::to_string(want.size()) +
         "; first difference at " + std::to_string(at) + ": got " + hexBytes(got.substr(from, 40)) +
         "\n  expected " + hexBytes(want.substr(std::min(from, want.size()), 40));
}

std::string layOutWhole(Direction direction, std::string_view text) {
  std::string out;
  const bool done = test::layOutTextUtf8(direction, text, [&out](std::string_view s) {
    out += s;
    return true;
  });
  EXPECT_TRUE(done);
  return out;
}

// Blocks for the results laid out ahead, from strings that stay where they
// are; each stretch delivered from them must lie inside one.
class TestHold {
 public:
  char* block(std::size_t size) {
    std::lock_guard lock(mutex_);
    std::string& b = blocks_.emplace_back(size, '\xEE');
    starts_[b.data()] = size;
    return b.data();
  }
  bool holds(std::string_view s) const {
    std::lock_guard lock(mutex_);
    auto it = starts_.upper_bound(s.data());
    if (it == starts_.begin()) return false;
    --it;
    return s.data() + s.size() <= it->first + it->second;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> blocks_;
  std::map<const char*, std::size_t> starts_;
};

// What a layout fed a prefix at a time made, and what it did on the way.
struct Fed {
  std::string out;
  bool finished = false;
  std::vector<std::string> problems;
  std::size_t held = 0;  // blocks the hold gave
  std::size_t releases = 0;
};

// Feeds a copy of the text to a TextLayoutUtf8 at the given prefixes. Text
// that it releases is overwritten with bytes that are no UTF-8, so that a
// later read of it changes the result (or trips a sanitizer). To settle is
// to wait after each prefix until the work laid out ahead goes quiet, asking
// again meanwhile, so that batches are seen done and their text released
// while later ones still run; otherwise the prefixes come as fast as they
// can and finish meets batches still at work.
Fed feed(Direction direction, std::string_view original, const std::vector<std::size_t>& cuts, bool withHold,
         bool settle) {
  Fed fed;
  std::atomic<std::size_t> prepared = 0;
  std::string text(original);
  std::size_t given = 0, released = 0;
  TestHold hold;
  const auto asItIs = [&prepared](std::string_view laidOut, std::string& out) {
    ++prepared;
    out += laidOut;
  };
  const auto deliver = [&fed](std::string_view s) {
    fed.out += s;
    return true;
  };
  Ahead ahead;
  ahead.release = [&](std::size_t end) {
    if (end < released) fed.problems.push_back("released " + std::to_string(end) + " after " + std::to_string(released));
    if (end > given) fed.problems.push_back("released " + std::to_string(end) + " of " + std::to_string(given) + " given");
    ++fed.releases;
    if (end > released && end <= given) {
      std::memset(text.data() + released, 0xFF, end - released);
      released = end;
    }
  };
  if (withHold) {
    ahead.hold = [&hold](std::size_t size) { return hold.block(size); };
    ahead.deliverHeld = [&](std::string_view s) {
      if (!hold.holds(s)) fed.problems.push_back("a held stretch lies in no block the hold gave");
      return deliver(s);
    };
  }
  {
    TextLayoutUtf8 layout(direction, Delivery{asItIs, deliver}, ahead);
    for (const std::size_t cut : cuts) {
      given = cut;
      const std::string_view prefix = std::string_view(text).substr(0, cut);
      layout.grew(prefix);
      // Quiet is so many milliseconds in a row without a line prepared.
      const int quiet = slowRun() ? 20 : 2;
      for (int still = 0; settle && still < quiet; ++still) {
        const std::size_t seen = prepared.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        layout.grew(prefix);
        if (prepared.load() != seen) still = -1;
      }
      if (!fed.out.empty()) fed.problems.push_back("delivered during grew");
    }
    given = text.size();
    fed.finished = layout.finish(text);
  }
  fed.held = hold.count();
  return fed;
}

// Runs every sample through every schedule, both ways, with the results held
// in strings and in given blocks. On a large text a schedule of few prefixes
// settles after each.
void checkSamples(const std::vector<Sample>& samples, const std::vector<NamedSchedule>& schedules) {
  std::mt19937 rng(2024);
  bool settledAhead = false;
  std::size_t settledReleases = 0;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const Sample& sample = samples[n];
    for (const Direction direction : {Direction::Rtl, Direction::Ltr}) {
      const std::string want = layOutWhole(direction, sample.text);
      for (std::size_t k = 0; k < schedules.size(); ++k) {
        const NamedSchedule& schedule = schedules[k];
        const std::vector<std::size_t> cuts = prefixes(sample.text, schedule.cuts(sample, rng));
        for (const bool withHold : {false, true}) {
          // Run slowly, each schedule goes one way with one hold, in turn.
          const std::size_t turn = (n + k) % 4;
          if (slowRun() && (turn / 2 != (direction == Direction::Ltr) || turn % 2 != withHold)) continue;
          SCOPED_TRACE(sample.name + ", " + (direction == Direction::Rtl ? "-a" : "-b") + ", prefixes " +
                       schedule.name + (withHold ? ", held in given blocks" : ", held in strings"));
          const bool settle = sample.large && cuts.size() <= 8;
          const Fed fed = feed(direction, sample.text, cuts, withHold, settle);
          EXPECT_TRUE(fed.finished);
          for (const std::string& problem : fed.problems) ADD_FAILURE() << problem;
          ASSERT_TRUE(fed.out == want) << firstDifference(fed.out, want);
          // A large text fed a prefix past a batch's worth of lines has
          // lines laid out ahead, in blocks when a hold is given.
          if (withHold && sample.large && !cuts.empty() && cuts.back() > 3 * kBatch) {
            EXPECT_GT(fed.held, 0u) << "nothing was laid out ahead";
          }
          if (settle && sample.large && cuts.size() > 1) {
            settledAhead = true;
            settledReleases += fed.releases;
          }
        }
      }
    }
  }
  // Otherwise the overwriting of released text proved nothing.
  if (settledAhead) {
    EXPECT_GT(settledReleases, 0u) << "no text was ever released";
  }
}

TEST(Utf8TextTest, FedInPrefixesGivesTheWholeTextsLayout) { checkSamples(samples(), largeSchedules()); }

TEST(Utf8TextTest, SmallTextFedByteByByteGivesTheWholeTextsLayout) {
  checkSamples(smallSamples(), smallSchedules());
}

// A failure inside work laid out ahead, as running out of memory for its
// result is, comes out of grew or finish; when it is in a batch laid out
// ahead nothing is delivered, and in the rest what was delivered is the
// start of the result.
TEST(Utf8TextTest, AFailureInTheWorkReachesTheCaller) {
  // One batch laid out ahead at the second prefix, and the rest in finish.
  const std::string text = generatedLines(9, 2 * MiB + 300 * KiB);
  std::vector<std::size_t> cuts;
  for (std::size_t at = kBatch + 1; at < text.size(); at += kBatch + 1) cuts.push_back(at);
  cuts = prefixes(text, cuts);

  enum class Failing { Prepare, Hold };
  struct Counts {
    std::atomic<std::size_t> prepares = 0, holds = 0;
    std::size_t preparesBeforeDelivery = 0;
  };
  // Feeds the text; the Nth call of the failing member throws (0: none).
  const auto run = [&](Direction direction, Failing failing, std::size_t n, Counts& counts, std::string& out) {
    std::deque<std::string> blocks;
    std::mutex mutex;
    bool delivered = false;
    const auto deliver = [&](std::string_view s) {
      if (!delivered) counts.preparesBeforeDelivery = counts.prepares.load();
      delivered = true;
      out += s;
      return true;
    };
    const Delivery delivery{[&](std::string_view laidOut, std::string& to) {
                              if (++counts.prepares == n && failing == Failing::Prepare) throw std::bad_alloc();
                              to += laidOut;
                            },
                            deliver};
    Ahead ahead;
    ahead.hold = [&](std::size_t size) {
      if (++counts.holds == n && failing == Failing::Hold) throw std::bad_alloc();
      std::lock_guard lock(mutex);
      return blocks.emplace_back(size, '\0').data();
    };
    TextLayoutUtf8 layout(direction, delivery, ahead);
    for (const std::size_t cut : cuts) layout.grew(std::string_view(text).substr(0, cut));
    EXPECT_TRUE(layout.finish(text));
  };

  // The failure does not depend on the direction: run slowly, one is enough.
  const std::vector<Direction> directions =
      slowRun() ? std::vector{Direction::Rtl} : std::vector{Direction::Rtl, Direction::Ltr};
  for (const Direction direction : directions) {
    const std::string want = layOutWhole(direction, text);
    Counts clean;
    std::string out;
    run(direction, Failing::Prepare, 0, clean, out);
    ASSERT_EQ(out, want);
    // All the work laid out ahead is done before the first delivery.
    const std::size_t ahead = clean.preparesBeforeDelivery, all = clean.prepares, holds = clean.holds;
    ASSERT_GT(ahead, 1u);
    ASSERT_GT(all, ahead);
    ASSERT_GT(holds, 1u);

    struct Row {
      Failing failing;
      std::size_t n;
    };
    const std::vector<Row> rows = {
        {Failing::Prepare, 1},         {Failing::Prepare, ahead / 2},   {Failing::Prepare, ahead},
        {Failing::Prepare, ahead + 1}, {Failing::Prepare, (ahead + all) / 2}, {Failing::Prepare, all},
        {Failing::Hold, 1},            {Failing::Hold, holds / 2},      {Failing::Hold, holds},
    };
    for (const Row& row : rows) {
      const bool inAhead = row.failing == Failing::Hold || row.n <= ahead;
      SCOPED_TRACE(std::string(direction == Direction::Rtl ? "-a" : "-b") + ", call " + std::to_string(row.n) +
                   " of " + (row.failing == Failing::Hold ? "hold" : "prepare") + " throws");
      Counts counts;
      std::string got;
      EXPECT_THROW(run(direction, row.failing, row.n, counts, got), std::bad_alloc);
      if (inAhead) {
        EXPECT_EQ(got.size(), 0u) << "delivered before the failure";
      } else {
        EXPECT_LT(got.size(), want.size());
        EXPECT_TRUE(want.starts_with(got)) << firstDifference(got, want.substr(0, got.size()));
      }
    }
  }
}

}  // namespace
}  // namespace morvi
