// The Win32 side of the stream layer: arguments come from the wide-character
// command line; the streams are read and written as bytes in the console's
// input code page, or in the ANSI code page when there is no console.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <new>
#include <string>

#include "streams.hpp"
#include "system.hpp"
#include "utf8.hpp"

namespace morvi::platform {

namespace {

// The system's text for an error code, as one plain line.
std::string describe(DWORD code) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string line = length > 0 ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  // Messages end in a period and CR LF; the failure line adds its own end.
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
  if (line.empty()) line = "system error " + std::to_string(code);
  return line;
}

SystemError systemError(DWORD code, bool brokenPipe = false) { return {describe(code), brokenPipe}; }

// The code point at wide[i] and the unit after it when the two are a
// surrogate pair; i moves to the last unit taken. A surrogate without its
// partner stays a code point of its own.
char32_t nextCodePoint(std::wstring_view wide, std::size_t& i) {
  const char32_t unit = static_cast<char16_t>(wide[i]);
  if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
    return 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
  }
  return unit;
}

// Appends UTF-16 as UTF-8; false at an unpaired surrogate, which UTF-8 cannot carry.
bool appendUtf8(std::wstring_view wide, std::string& out) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char32_t cp = nextCodePoint(wide, i);
    if (!utf8::encodable(cp)) return false;
    utf8::append(out, cp);
  }
  return true;
}

// Code points from UTF-16.
std::u32string fromUtf16(std::wstring_view wide) {
  std::u32string text;
  text.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) text.push_back(nextCodePoint(wide, i));
  return text;
}

// Stateful and seven-bit code pages accept no conversion flags at all, so
// their conversions cannot be asked to fail on bad input.
bool takesNoFlags(UINT page) {
  return page == 42 || (page >= 50220 && page <= 50229) || page == 52936 || (page >= 57002 && page <= 57011) ||
         page == 65000;
}

// Any code page but UTF-8, through the system's tables, strictly: a byte
// sequence without a character, or a character without bytes, is a failure.
// Big pieces are converted at once; only a failing piece is taken apart,
// character by character, to find where the failure starts.
class CodePageCodec final : public Codec {
 public:
  CodePageCodec(UINT page, UINT maxCharSize)
      : page_(page),
        maxCharSize_(std::max<UINT>(maxCharSize, 1)),
        strictDecoding_(!takesNoFlags(page)),
        // GB18030 takes no flags and no used-default check when encoding.
        usedDefaultCheck_(!takesNoFlags(page) && page != 54936) {
    std::string ascii(0x80, '\0');
    std::u32string asciiText(0x80, U'\0');
    for (std::size_t b = 0; b < 0x80; ++b) {
      ascii[b] = static_cast<char>(b);
      asciiText[b] = static_cast<char32_t>(b);
    }
    std::string decoded;
    std::string encoded;
    asciiCompatible_ = decodePiece(ascii.data(), ascii.size(), decoded) && decoded == ascii &&
                       encodePiece(asciiText, encoded) && encoded == ascii;
  }

  std::optional<unsigned char> toUtf8(std::string& bytes) override {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t end = pieceEnd(bytes, at);
      if (decodePiece(bytes.data() + at, end - at, out)) {
        at = end;
        continue;
      }
      if (!strictDecoding_) return static_cast<unsigned char>(bytes[at]);
      // A character cut by the piece's end: a piece shorter by less than one
      // character decodes, and the rest starts the next piece.
      std::size_t shorter = 0;
      for (std::size_t cut = 1; cut < maxCharSize_ && end < bytes.size() && end - cut > at; ++cut) {
        if (decodePiece(bytes.data() + at, end - cut - at, out)) {
          shorter = end - cut;
          break;
        }
      }
      if (shorter != 0) {
        at = shorter;
        continue;
      }
      // The shortest run of bytes that decodes is the next character; when no
      // run up to the longest character does, the failure starts here.
      while (at < end) {
        std::size_t length = 1;
        while (length <= maxCharSize_ && at + length <= bytes.size() &&
               !decodePiece(bytes.data() + at, length, out)) {
          ++length;
        }
        if (length > maxCharSize_ || at + length > bytes.size()) return static_cast<unsigned char>(bytes[at]);
        at += length;
      }
    }
    bytes = std::move(out);
    return std::nullopt;
  }

  std::size_t encode(std::u32string_view text, std::string& out) override {
    std::size_t done = 0;
    while (done < text.size()) {
      const std::u32string_view piece = text.substr(done, kEncodePiece);
      if (encodePiece(piece, out)) {
        done += piece.size();
        continue;
      }
      for (const char32_t c : piece) {
        if (!encodePiece({&c, 1}, out)) return done;
        ++done;
      }
    }
    return done;
  }

 private:
  static constexpr std::size_t kDecodePiece = 64 * 1024;
  static constexpr std::size_t kEncodePiece = 8 * 1024;
  // A stateful code page cannot be cut at any byte: it goes in pieces only as
  // big as a call can take.
  static constexpr std::size_t kWholePiece = std::size_t{1} << 30;

  std::size_t pieceEnd(const std::string& bytes, std::size_t at) const {
    if (!strictDecoding_) return std::min(bytes.size(), at + kWholePiece);
    const std::size_t end = std::min(bytes.size(), at + kDecodePiece);
    if (maxCharSize_ == 1 || end == bytes.size()) return end;
    // No multi-byte code page uses a byte below '0' inside a character, so
    // the piece ends after one when it can.
    for (std::size_t cut = end; cut > at && end - cut < 256; --cut) {
      if (static_cast<unsigned char>(bytes[cut - 1]) < 0x30) return cut;
    }
    return end;
  }

  // Appends the UTF-8 of bytes that hold whole characters; on failure out is unchanged.
  bool decodePiece(const char* bytes, std::size_t size, std::string& out) {
    if (size == 0) return true;
    if (asciiCompatible_ && std::all_of(bytes, bytes + size, [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
      out.append(bytes, size);
      return true;
    }
    const DWORD flags = strictDecoding_ ? MB_ERR_INVALID_CHARS : 0;
    const int length = static_cast<int>(size);
    // No code page gives more UTF-16 units than it has bytes; the size is
    // asked for only if one ever does.
    wide_.resize(size);
    int units = MultiByteToWideChar(page_, flags, bytes, length, wide_.data(), length);
    if (units <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      units = MultiByteToWideChar(page_, flags, bytes, length, nullptr, 0);
      if (units <= 0) return false;
      wide_.resize(static_cast<std::size_t>(units));
      units = MultiByteToWideChar(page_, flags, bytes, length, wide_.data(), units);
    }
    if (units <= 0) return false;
    const std::size_t start = out.size();
    if (appendUtf8(std::wstring_view(wide_.data(), static_cast<std::size_t>(units)), out)) return true;
    out.resize(start);
    return false;
  }

  // Appends the bytes of the whole text; on failure out is unchanged.
  bool encodePiece(std::u32string_view text, std::string& out) {
    if (asciiCompatible_ && std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; })) {
      out.append(text.begin(), text.end());
      return true;
    }
    wide_.clear();
    for (const char32_t c : text) {
      if (c > 0x10FFFF) return false;
      if (c >= 0x10000) {
        wide_.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
        wide_.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        wide_.push_back(static_cast<wchar_t>(c));
      }
    }
    const DWORD flags = usedDefaultCheck_ ? WC_NO_BEST_FIT_CHARS : 0;
    const int units = static_cast<int>(wide_.size());
    BOOL usedDefault = FALSE;
    BOOL* const usedDefaultOut = usedDefaultCheck_ ? &usedDefault : nullptr;
    // The longest character per unit is room enough but for the shift
    // sequences of a stateful code page; the size is asked for only then.
    const std::size_t start = out.size();
    int room = static_cast<int>(wide_.size() * maxCharSize_);
    out.resize(start + static_cast<std::size_t>(room));
    int length = WideCharToMultiByte(page_, flags, wide_.data(), units, out.data() + start, room, nullptr, usedDefaultOut);
    if (length <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      room = WideCharToMultiByte(page_, flags, wide_.data(), units, nullptr, 0, nullptr, usedDefaultOut);
      if (room > 0) {
        out.resize(start + static_cast<std::size_t>(room));
        length = WideCharToMultiByte(page_, flags, wide_.data(), units, out.data() + start, room, nullptr, usedDefaultOut);
      }
    }
    if (length > 0 && !usedDefault && (usedDefaultCheck_ || roundTrips(out.data() + start, length))) {
      out.resize(start + static_cast<std::size_t>(length));
      return true;
    }
    out.resize(start);
    return false;
  }

  // Without the used-default check, a replaced character shows when the
  // bytes decode to other text.
  bool roundTrips(const char* bytes, int size) {
    const int units = MultiByteToWideChar(page_, 0, bytes, size, nullptr, 0);
    if (units != static_cast<int>(wide_.size())) return false;
    back_.resize(static_cast<std::size_t>(units));
    return MultiByteToWideChar(page_, 0, bytes, size, back_.data(), units) == units && back_ == wide_;
  }

  UINT page_;
  std::size_t maxCharSize_;
  bool strictDecoding_;
  bool usedDefaultCheck_;
  bool asciiCompatible_ = false;
  std::wstring wide_;
  std::wstring back_;
};

}  // namespace

void prepareProcess() {
  // Nothing to set up: a reader that goes away shows up as a write error,
  // not as a signal.
}

Arguments takeArguments(int, char**) {
  // The C runtime's argv went through the ANSI code page; the wide command
  // line holds the arguments as typed.
  Arguments args;
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return args;
  if (count > 0) {
    std::wstring_view name = words[0];
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
    // The name goes to standard error in the streams' encoding; a character
    // that it lacks is shown as '?'.
    std::u32string text = fromUtf16(name);
    std::u32string_view rest = text;
    const auto codec = streamCodec();
    while (!rest.empty()) {
      rest.remove_prefix(codec->encode(rest, args.programName));
      if (!rest.empty()) {
        args.programName += '?';
        rest.remove_prefix(1);
      }
    }
  }
  for (int i = 1; i < count; ++i) args.list.push_back(fromUtf16(words[i]));
  LocalFree(words);
  return args;
}

std::unique_ptr<Codec> streamCodec() {
  UINT page = GetConsoleCP();
  if (page == 0) page = GetACP();
  CPINFO info{};
  if (page == CP_UTF8 || !GetCPInfo(page, &info)) return utf8Codec();
  return std::make_unique<CodePageCodec>(page, info.MaxCharSize);
}

SystemError outOfMemory() { return systemError(ERROR_NOT_ENOUGH_MEMORY); }

namespace {

// The input in a string that may move as it grows, so nothing is told of it
// before it is whole.
class StringInput final : public InputBytes {
 public:
  std::optional<SystemError> readAll(const std::function<void(std::string_view)>&) override {
    constexpr DWORD kChunk = 256 * 1024;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // A file's size is known: one allocation, and no copy as the text grows.
    LARGE_INTEGER size{};
    if (GetFileType(input) == FILE_TYPE_DISK && GetFileSizeEx(input, &size) && size.QuadPart > 0) {
      bytes_.reserve(static_cast<std::size_t>(size.QuadPart) + kChunk);
    }
    for (;;) {
      const std::size_t old = bytes_.size();
      bytes_.resize(old + kChunk);
      DWORD got = 0;
      const BOOL ok = ReadFile(input, bytes_.data() + old, kChunk, &got, nullptr);
      const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
      bytes_.resize(old + got);
      // A pipe whose writer has closed it is at its end.
      if (!ok && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) return systemError(error);
      if (!ok || got == 0) return std::nullopt;
    }
  }

  std::span<char> bytes() override { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

std::unique_ptr<InputBytes> standardInput() { return std::make_unique<StringInput>(); }

char* lastingMemory(std::size_t size) {
  void* block = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<char*>(block);
}

std::optional<SystemError> lendStandardOutput(std::string_view bytes) { return writeStandardOutput(bytes); }

std::optional<SystemError> writeStandardOutput(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
    DWORD put = 0;
    if (!WriteFile(output, bytes.data(), size, &put, nullptr)) {
      // A reader that has gone away: the pipe is closing, broken, or (as Wine
      // tells it) no longer connected.
      const DWORD error = GetLastError();
      return systemError(error, error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED);
    }
    if (put == 0) return systemError(ERROR_WRITE_FAULT);  // no progress: never spin
    bytes.remove_prefix(put);
  }
  return std::nullopt;
}

bool standardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void writeStandardError(std::string_view bytes) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (!bytes.empty()) {
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
    DWORD put = 0;
    if (!WriteFile(error, bytes.data(), size, &put, nullptr) || put == 0) return;  // nowhere left to tell
    bytes.remove_prefix(put);
  }
}

}  // namespace morvi::platform
