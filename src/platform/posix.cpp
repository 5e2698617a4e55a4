// The POSIX side of the stream layer: the arguments and the streams use the
// locale's character set, except that arguments in an ASCII locale are UTF-8.
#include <fcntl.h>
#include <iconv.h>
#include <malloc.h>
#include <langinfo.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "parallel.hpp"
#include "streams.hpp"
#include "system.hpp"
#include "utf8.hpp"

namespace morvi::platform {

namespace {

SystemError errnoError(int error) { return {std::strerror(error), error == EPIPE}; }

// Any character set other than UTF-8, through iconv, strictly: no
// transliteration, nothing skipped, nothing replaced.
class IconvCodec final : public Codec {
 public:
  explicit IconvCodec(const char* charset)
      : decoder_(iconv_open("UTF-8", charset)),
        encoder_(iconv_open(charset, std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE")) {}
  ~IconvCodec() override {
    if (decoder_ != kNone) iconv_close(decoder_);
    if (encoder_ != kNone) iconv_close(encoder_);
  }
  bool usable() const { return decoder_ != kNone && encoder_ != kNone; }

  std::optional<unsigned char> toUtf8(std::string& bytes) override {
    std::string_view in = bytes;
    std::string out;
    if (!decode(in, out)) return static_cast<unsigned char>(in.front());
    bytes = std::move(out);
    return std::nullopt;
  }

  std::u32string decodeLenient(std::string_view bytes) override {
    iconv(decoder_, nullptr, nullptr, nullptr, nullptr);  // from the initial shift state
    std::u32string text;
    std::string part;
    for (;;) {
      part.clear();
      const bool whole = decode(bytes, part);
      text += utf8::decodeValid(part);
      if (whole) return text;
      text.push_back(0xDC00 + static_cast<unsigned char>(bytes.front()));
      bytes.remove_prefix(1);
    }
  }

  std::size_t encode(std::u32string_view text, std::string& out) override {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    std::size_t inLeft = text.size() * sizeof(char32_t);
    const std::size_t start = out.size();
    out.resize(start + text.size() * 4 + 16);
    std::size_t done = start;
    while (inLeft > 0) {
      char* to = out.data() + done;
      std::size_t toLeft = out.size() - done;
      const std::size_t r = iconv(encoder_, &in, &inLeft, &to, &toLeft);
      done = out.size() - toLeft;
      if (r != static_cast<std::size_t>(-1)) break;
      if (errno != E2BIG) break;  // the character at `in` cannot be encoded
      out.resize(out.size() * 2);
    }
    out.resize(done);
    return text.size() - inLeft / sizeof(char32_t);
  }

 private:
  // Appends the UTF-8 of `in` up to its end or up to the first sequence that
  // cannot be decoded (EILSEQ, or EINVAL for one cut short at the end); `in`
  // keeps what is left. True when all of it was decoded.
  bool decode(std::string_view& in, std::string& out) {
    char* from = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    std::size_t done = out.size();
    out.resize(done + in.size() * 2 + 16);
    bool whole = true;
    while (inLeft > 0) {
      char* to = out.data() + done;
      std::size_t toLeft = out.size() - done;
      const std::size_t r = iconv(decoder_, &from, &inLeft, &to, &toLeft);
      done = out.size() - toLeft;
      if (r != static_cast<std::size_t>(-1)) break;
      if (errno != E2BIG) {
        whole = false;
        break;
      }
      out.resize(out.size() * 2);
    }
    out.resize(done);
    in.remove_prefix(in.size() - inLeft);
    return whole;
  }

  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t decoder_;
  iconv_t encoder_;
};

bool isUtf8(const char* charset) {
  return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "utf8") == 0;
}

// The set of the C and POSIX locales, by the names that C libraries give it.
bool isAscii(const char* charset) {
  return strcasecmp(charset, "ANSI_X3.4-1968") == 0 || strcasecmp(charset, "ASCII") == 0 ||
         strcasecmp(charset, "US-ASCII") == 0;
}

}  // namespace

void prepareProcess() {
  // The streams' character set is the locale's.
  std::setlocale(LC_CTYPE, "");
#if defined(__GLIBC__)
  // Memory freed during a run is kept for the rest of it rather than handed
  // back bit by bit, which stops every core that runs one of its threads.
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
  // A reader that goes away shows up as EPIPE, which ends the run quietly.
  std::signal(SIGPIPE, SIG_IGN);
#if defined(F_SETPIPE_SZ)
  // Into a pipe, larger writes take fewer turns with the reader.
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
}

Arguments takeArguments(int argc, char** argv) {
  Arguments args;
  std::string_view name = argc > 0 ? argv[0] : "";
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  args.programName = name;
  // The streams' codec. In the C locale, whose set is ASCII, arguments are
  // taken as UTF-8, its superset, as other tools do there.
  const auto codec = isAscii(nl_langinfo(CODESET)) ? utf8Codec() : streamCodec();
  for (int i = 1; i < argc; ++i) args.list.push_back(codec->decodeLenient(argv[i]));
  return args;
}

std::unique_ptr<Codec> streamCodec() {
  const char* charset = nl_langinfo(CODESET);
  if (isUtf8(charset)) return utf8Codec();
  auto codec = std::make_unique<IconvCodec>(charset);
  if (!codec->usable()) return utf8Codec();
  return codec;
}

SystemError outOfMemory() { return errnoError(ENOMEM); }

namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// Large pages: far fewer page faults, and a faster copy from the kernel,
// where the system leaves the choice to the program.
void adviseHugePages(char* from, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  madvise(from, size, MADV_HUGEPAGE);
#else
  (void)from;
  (void)size;
#endif
}

// Reads [offset, offset + size) of a regular file into `to` with several
// threads at once: the copy from the kernel is most of the cost of taking in
// a large file. Returns the bytes read before the first failure or end.
std::optional<SystemError> readInParallel(int fd, off_t offset, char* to, std::size_t size, std::size_t& got) {
  const std::size_t parts = partsFor(size);
  const std::size_t partSize = (size + parts - 1) / parts;
  std::vector<std::size_t> done(parts, 0);
  std::vector<int> errors(parts, 0);
  const auto readPart = [&](std::size_t k) {
    const std::size_t begin = k * partSize;
    const std::size_t end = std::min(size, begin + partSize);
    while (begin + done[k] < end) {
      const ssize_t n = pread(fd, to + begin + done[k], end - begin - done[k], offset + static_cast<off_t>(begin + done[k]));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        errors[k] = n < 0 ? errno : 0;
        return;
      }
      done[k] += static_cast<std::size_t>(n);
    }
  };
  inParallel(parts, readPart);
  // What counts is the stretch up to the first part that came up short.
  got = 0;
  for (std::size_t k = 0; k < parts; ++k) {
    got += done[k];
    if (errors[k] != 0) return errnoError(errors[k]);
    if (done[k] < std::min(size, (k + 1) * partSize) - std::min(size, k * partSize)) break;
  }
  return std::nullopt;
}

// The input in one range of addresses reserved up front, half as large as
// the machine's memory, and filled in place: the text never moves, is never
// copied as it grows, and each page is touched once, by the read that fills
// it. Where the system allows no such range, a smaller one is taken; an
// input too large for it is out of memory, as an endless one soon is.
class MappedInput final : public InputBytes {
 public:
  ~MappedInput() override {
    if (base_ != nullptr) munmap(base_, reserved_);
  }

  std::optional<SystemError> readAll(const std::function<void(std::string_view)>& arrived) override {
    constexpr std::size_t kChunk = 1024 * 1024;
    struct stat st {};
    const off_t offset = lseek(STDIN_FILENO, 0, SEEK_CUR);
    const bool file = fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && offset >= 0;
    const std::size_t known = file && st.st_size > offset ? static_cast<std::size_t>(st.st_size - offset) : 0;
    if (!reserve(known + kChunk)) return outOfMemory();
#if defined(F_SETPIPE_SZ)
    // A larger pipe lets the writer run further ahead of each read.
    if (!file && S_ISFIFO(st.st_mode)) fcntl(STDIN_FILENO, F_SETPIPE_SZ, static_cast<int>(kChunk));
#endif
    if (known > 0) {
      if (auto error = readInParallel(STDIN_FILENO, offset, base_, known, size_)) return error;
      // Leave the offset where reading the file would have; what was written
      // to it meanwhile is read on below.
      if (lseek(STDIN_FILENO, offset + static_cast<off_t>(size_), SEEK_SET) < 0) return errnoError(errno);
    }
    for (;;) {
      if (reserved_ - size_ < kChunk && !grow() && reserved_ == size_) return outOfMemory();
      const ssize_t got = read(STDIN_FILENO, base_ + size_, std::min(kChunk, reserved_ - size_));
      if (got == 0) return std::nullopt;
      if (got < 0) {
        if (errno == EINTR) continue;
        return errnoError(errno);
      }
      size_ += static_cast<std::size_t>(got);
      // A file is taken whole, as it is read in parts; anything else may
      // keep coming for a long time.
      if (!file) arrived({base_, size_});
    }
  }

  std::span<char> bytes() override { return {base_, size_}; }

  void release(std::size_t end) override {
    // Up to a large page's boundary, so that none is split.
    const auto base = reinterpret_cast<std::uintptr_t>(base_);
    const auto boundary = (base + std::min(end, size_)) & ~std::uintptr_t{kHugePage - 1};
    if (boundary <= base + released_) return;
    madvise(base_ + released_, boundary - base - released_, MADV_DONTNEED);
    released_ = boundary - base;
  }

 private:
  // Reserves at least `least` bytes, and half the machine's memory where the
  // system allows; under a limit on the address space, at most half of that,
  // which leaves room for what is made of the input.
  bool reserve(std::size_t least) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    std::size_t want = pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 2 : 0;
    if (rlimit limit{}; getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      want = std::min<std::size_t>(want, limit.rlim_cur / 2);
    }
    for (std::size_t size = std::max(least, want);; size = std::max(least, size / 2)) {
      void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p != MAP_FAILED) {
        base_ = static_cast<char*>(p);
        reserved_ = size;
        adviseHugePages(base_, size);
        return true;
      }
      if (size == least) return false;
    }
  }

  // Doubles the range where it lies, if the addresses after it are free.
  bool grow() {
#if defined(__linux__)
    if (mremap(base_, reserved_, 2 * reserved_, 0) != MAP_FAILED) {
      adviseHugePages(base_ + reserved_, reserved_);
      reserved_ *= 2;
      return true;
    }
#endif
    return false;
  }

  char* base_ = nullptr;
  std::size_t reserved_ = 0;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
};

}  // namespace

std::unique_ptr<InputBytes> standardInput() { return std::make_unique<MappedInput>(); }

std::optional<SystemError> writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return std::nullopt;
}

char* lastingMemory(std::size_t size) {
  // Handed out from large ranges that are never unmapped, so that neither
  // the addresses nor the pages are ever used for anything else.
  constexpr std::size_t kRange = 16 * 1024 * 1024;
  static std::mutex mutex;
  static char* next = nullptr;
  static std::size_t left = 0;
  std::lock_guard lock(mutex);
  if (size > left) {
    const std::size_t range = std::max(size, kRange);
    void* p = mmap(nullptr, range, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    next = static_cast<char*>(p);
    adviseHugePages(next, range);
    left = range;
  }
  char* const block = next;
  next += size;
  left -= size;
  return block;
}

std::optional<SystemError> lendStandardOutput(std::string_view bytes) {
#if defined(__linux__)
  // The pipe takes references to the pages, which nothing writes again, so
  // the reader sees the bytes as they were; anything else is copied.
  static const bool pipe = [] {
    struct stat st {};
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode);
  }();
  while (pipe && !bytes.empty()) {
    iovec piece{const_cast<char*>(bytes.data()), bytes.size()};
    const ssize_t put = vmsplice(STDOUT_FILENO, &piece, 1, 0);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == ENOSYS) break;  // not lent here: written below
      return errnoError(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
#endif
  return writeStandardOutput(bytes);
}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void writeStandardError(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // nowhere left to tell
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace morvi::platform
