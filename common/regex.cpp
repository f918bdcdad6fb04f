#define PCRE2_CODE_UNIT_WIDTH 8
#include "common/regex.h"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <limits>

namespace orvena {
namespace {

constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

pcre2_code* AsCode(void* code) {
  return static_cast<pcre2_code*>(code);
}

struct TMatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

struct TMatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

}  // namespace

TMatch::TMatch(std::string_view subject, const std::size_t* offsets, std::size_t count,
               std::size_t set)
    : subject_(subject), count_(count) {
  std::size_t* out = inline_.data();
  if (count > kInline) {
    heap_.resize(count);
    out = heap_.data();
  }
  const std::size_t kept = std::min(count, set * 2);
  std::copy(offsets, offsets + kept, out);
  std::fill(out + kept, out + count, kUnset);
}

void TRegex::TCodeDeleter::operator()(void* code) const {
  pcre2_code_free(AsCode(code));
}

namespace {

pcre2_code* Compile(std::string_view pattern, std::uint32_t options, std::string& error) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  auto* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                             &errorCode, &errorOffset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof(message));
    error = reinterpret_cast<const char*>(message);
    error += " at offset " + std::to_string(errorOffset);
    return nullptr;
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure
  return code;
}

// One match block and one match context per thread, reused by every search: a parser that
// matches once per table cell would otherwise allocate and free them for every cell.
struct TThreadMatchState {
  std::unique_ptr<pcre2_match_data, TMatchDataDeleter> Data;
  std::uint32_t Pairs = 0;
  std::unique_ptr<pcre2_match_context, TMatchContextDeleter> Context{
      pcre2_match_context_create(nullptr)};

  pcre2_match_data* DataFor(std::uint32_t pairs) {
    if (!Data || Pairs < pairs) {
      Pairs = std::max<std::uint32_t>(pairs, 16);
      Data.reset(pcre2_match_data_create(Pairs, nullptr));
      if (!Data) Pairs = 0;
    }
    return Data.get();
  }
};

TThreadMatchState& ThreadMatchState() {
  thread_local TThreadMatchState state;
  return state;
}

}  // namespace

TRegex::TRegex(std::string_view pattern, bool caseless) {
  const std::uint32_t options = caseless ? PCRE2_CASELESS : 0;
  auto* code = Compile(pattern, options, error_);
  if (code == nullptr) return;
  codeOwner_.reset(code);
  code_ = code;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups_);
  // Compiled again anchored: an anchored search asked for at match time would leave the
  // compiled code for the interpreter.
  anchoredOwner_.reset(Compile(pattern, options | PCRE2_ANCHORED, error_));
  const auto jitSize = [](void* compiled) {
    std::size_t size = 0;
    if (compiled != nullptr) pcre2_pattern_info(AsCode(compiled), PCRE2_INFO_JITSIZE, &size);
    return size;
  };
  compiled_ = jitSize(code_) > 0 && jitSize(anchoredOwner_.get()) > 0;
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;

TSearchResult TRegex::Search(std::string_view subject, std::size_t start,
                             const TSearchLimits& limits) const {
  return Run(code_, subject, start, limits);
}

TSearchResult TRegex::MatchAt(std::string_view subject, std::size_t start,
                              const TSearchLimits& limits) const {
  return Run(anchoredOwner_.get(), subject, start, limits);
}

TSearchResult TRegex::Run(void* code, std::string_view subject, std::size_t start,
                          const TSearchLimits& limits) const {
  if (code == nullptr || start == 0 || start > subject.size() + 1) return {};
  TThreadMatchState& state = ThreadMatchState();
  pcre2_match_data* data = state.DataFor(groups_ + 1);
  pcre2_match_context* context = nullptr;
  if (limits.MatchLimit != 0) {
    context = state.Context.get();
    if (context) pcre2_set_match_limit(context, limits.MatchLimit);
  }
  if (data == nullptr || (limits.MatchLimit != 0 && context == nullptr))
    return TSearchResult::Failure("no memory for the search");
  // The compiled code counts its work its own way; a caller's limit is counted as the
  // interpreter counts it, the same on every platform, so such a search runs there.
  const std::uint32_t options = limits.MatchLimit != 0 ? PCRE2_NO_JIT : 0;
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  // The machine code's own entry skips the checks of the general one, which cost more than
  // a short match.
  const int rc =
      compiled_ && options == 0
          ? pcre2_jit_match(AsCode(code), bytes, subject.size(), start - 1, 0, data, nullptr)
          : pcre2_match(AsCode(code), bytes, subject.size(), start - 1, options, data, context);
  if (rc == PCRE2_ERROR_NOMATCH) return {};
  if (rc < 0) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(rc, message, sizeof(message));
    return TSearchResult::Failure(reinterpret_cast<const char*>(message));
  }
  // A group that took no part has PCRE2_UNSET, which is kUnset; the pairs past the highest
  // group that matched (rc) are not read.
  static_assert(PCRE2_UNSET == kUnset);
  return TSearchResult(subject, pcre2_get_ovector_pointer(data), (groups_ + 1) * 2,
                       static_cast<std::size_t>(rc));
}

}  // namespace orvena
