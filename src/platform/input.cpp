// Taking in standard input, the start of the UTF-8 road: the bytes read
// whole, checked or converted to UTF-8, and each CR LF read as LF. The check
// runs on the shared workers, in stretches while a pipe keeps arriving and in
// parts at the end, and tells the beginning of the text ready as soon as it
// is checked and cannot change any more. The fault suite (tests/faults)
// checks that a pipe and a file give the same bytes and the same failures,
// with read faults and ill-formed bytes placed around every boundary.
#include <cstring>
#include <string>
#include <vector>

#include "line_ends.hpp"
#include "parallel.hpp"
#include "streams.hpp"
#include "system.hpp"
#include "utf8.hpp"

namespace morvi::platform {

namespace {

// Big enough that a check is worth handing to a worker, small enough that
// the text is ready soon after it arrives.
constexpr std::size_t kStretch = 256 * 1024;

// Where a stretch that ends with the bytes so far may end: before their last
// sequence, which the next read may complete. A sequence starts at any byte
// that is no continuation, if all before it is well-formed; after four
// continuations in a row, nothing before them is, and the stretch that holds
// them fails anyway.
std::size_t lastSequenceStart(std::string_view s) noexcept {
  for (std::size_t at = s.size(), step = 0; at > 0 && step < 4; ++step) {
    if (!utf8::isContinuation(s[--at])) return at;
  }
  return s.size();
}

}  // namespace

// A stretch of the bytes and what its check found: the first ill-formed
// sequence and the first CR, as offsets in the whole input.
struct Stretch {
  std::size_t begin = 0, end = 0;
  std::size_t invalid = utf8::npos;
  std::size_t cr = utf8::npos;
};

struct Input::Check {
  std::vector<Stretch> stretches;
  std::unique_ptr<SharedWork> work;  // last, so that it stops first
};

Input::Input() : codec_(streamCodec()), bytes_(standardInput()) {}

Input::~Input() = default;

// Checks [posted_, end) in `parts` stretches at once. Each stretch but the
// first starts at a byte that is no continuation, so that the first stretch
// that fails tells where the bytes first do.
void Input::checkAhead(std::string_view bytes, std::size_t end, std::size_t parts) {
  Check& check = *checks_.emplace_back(std::make_unique<Check>());
  const std::size_t length = end - posted_;
  for (std::size_t k = 0, begin = posted_; k < parts; ++k) {
    std::size_t to = k + 1 == parts ? end : posted_ + (k + 1) * (length / parts);
    for (int step = 0; step < 4 && to < end && utf8::isContinuation(bytes[to]); ++step) ++to;
    check.stretches.push_back({begin, to});
    begin = to;
  }
  posted_ = end;
  check.work = std::make_unique<SharedWork>(parts, [bytes, &check](std::size_t k) {
    Stretch& stretch = check.stretches[k];
    const std::string_view s = bytes.substr(stretch.begin, stretch.end - stretch.begin);
    if (const std::size_t bad = utf8::findInvalid(s); bad != utf8::npos) stretch.invalid = stretch.begin + bad;
    if (const void* cr = std::memchr(s.data(), '\r', s.size())) {
      stretch.cr = stretch.begin + static_cast<std::size_t>(static_cast<const char*>(cr) - s.data());
    }
  });
}

// Takes the checks that are done, in order, and tells how far the text is
// ready: up to the first stretch with a CR, which folding may change, or with
// an ill-formed sequence, which ends the run.
void Input::takeChecked(std::string_view bytes, const std::function<void(std::string_view)>& ready) {
  const std::size_t before = ready_;
  for (; taken_ < checks_.size() && checks_[taken_]->work->done(); ++taken_) {
    checks_[taken_]->work->join();
    for (const Stretch& stretch : checks_[taken_]->stretches) {
      ahead_ = ahead_ && stretch.invalid == utf8::npos && stretch.cr == utf8::npos;
      if (ahead_) ready_ = stretch.end;
    }
  }
  if (ready_ > before && ready) ready(bytes.substr(0, ready_));
}

std::variant<std::string_view, StreamFailure> Input::readAll(const std::function<void(std::string_view)>& ready) {
  const auto arrived = [&](std::string_view bytes) {
    if (!codec_->isUtf8() || !ahead_) return;
    takeChecked(bytes, ready);
    if (ahead_ && bytes.size() - posted_ >= kStretch) checkAhead(bytes, lastSequenceStart(bytes), 1);
  };
  if (auto error = bytes_->readAll(arrived)) return systemFailure("<stdin>", "read", *error);
  const std::span<char> bytes = bytes_->bytes();
  if (!codec_->isUtf8()) {
    converted_.assign(bytes.begin(), bytes.end());
    bytes_.reset();
    if (auto bad = codec_->toUtf8(converted_)) return decodingFailure(*bad);
    foldCrLf(converted_);
    return converted_;
  }
  // What is left is checked in parts at once: for a file, all of it.
  const std::string_view all(bytes.data(), bytes.size());
  if (posted_ < all.size()) checkAhead(all, all.size(), partsFor(all.size() - posted_));
  std::size_t firstCr = all.size();
  for (const auto& check : checks_) {
    check->work->join();
    for (const Stretch& stretch : check->stretches) {
      if (stretch.invalid != utf8::npos) return decodingFailure(static_cast<unsigned char>(all[stretch.invalid]));
      firstCr = std::min(firstCr, stretch.cr);
    }
  }
  if (firstCr == all.size()) return all;
  return std::string_view(bytes.data(), foldCrLf(bytes, firstCr));
}

void Input::release(std::size_t end) {
  if (bytes_) bytes_->release(end);
}

}  // namespace morvi::platform
