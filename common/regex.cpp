#define PCRE2_CODE_UNIT_WIDTH 8
#include "common/regex.h"

#include <pcre2.h>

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

bool TMatch::Matched(int group) const {
  const auto i = static_cast<std::size_t>(group) * 2;
  return group >= 0 && i + 1 < offsets_.size() && offsets_[i] != kUnset;
}

std::string_view TMatch::Group(int group) const {
  if (!Matched(group)) return {};
  const auto i = static_cast<std::size_t>(group) * 2;
  return subject_.substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
}

std::size_t TMatch::GroupLastPosition(int group) const {
  if (!Matched(group)) return 0;
  const auto i = static_cast<std::size_t>(group) * 2;
  return offsets_[i + 1] > offsets_[i] ? offsets_[i + 1] : 0;
}

void TRegex::TCodeDeleter::operator()(void* code) const {
  pcre2_code_free(AsCode(code));
}

TRegex::TRegex(std::string_view pattern, bool caseless) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  auto* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             caseless ? PCRE2_CASELESS : 0, &errorCode, &errorOffset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof(message));
    error_ = reinterpret_cast<const char*>(message);
    error_ += " at offset " + std::to_string(errorOffset);
    return;
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure
  codeOwner_.reset(code);
  code_ = code;
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;

TSearchResult TRegex::Search(std::string_view subject, std::size_t start,
                             const TSearchLimits& limits) const {
  if (code_ == nullptr || start == 0 || start > subject.size() + 1) return {};
  std::unique_ptr<pcre2_match_data, TMatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(AsCode(code_), nullptr));
  std::unique_ptr<pcre2_match_context, TMatchContextDeleter> context;
  if (limits.MatchLimit != 0) {
    context.reset(pcre2_match_context_create(nullptr));
    if (context) pcre2_set_match_limit(context.get(), limits.MatchLimit);
  }
  if (!data || (limits.MatchLimit != 0 && !context))
    return TSearchResult::Failure("no memory for the search");
  // The compiled code counts its work its own way; a caller's limit is counted as the
  // interpreter counts it, the same on every platform, so such a search runs there.
  const std::uint32_t options = limits.MatchLimit != 0 ? PCRE2_NO_JIT : 0;
  const int rc = pcre2_match(AsCode(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), start - 1, options, data.get(), context.get());
  if (rc == PCRE2_ERROR_NOMATCH) return {};
  if (rc < 0) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(rc, message, sizeof(message));
    return TSearchResult::Failure(reinterpret_cast<const char*>(message));
  }
  std::uint32_t groups = 0;
  pcre2_pattern_info(AsCode(code_), PCRE2_INFO_CAPTURECOUNT, &groups);
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
  std::vector<std::size_t> offsets((groups + 1) * 2, kUnset);
  for (std::uint32_t g = 0; g <= groups && g < pairs; ++g) {
    // Groups past the highest one that matched (rc) are unset.
    if (static_cast<int>(g) >= rc || ovector[2 * g] == PCRE2_UNSET) continue;
    offsets[2 * g] = ovector[2 * g];
    offsets[2 * g + 1] = ovector[2 * g + 1];
  }
  return TSearchResult(TMatch(subject, std::move(offsets)));
}

}  // namespace orvena
