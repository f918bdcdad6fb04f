#define PCRE2_CODE_UNIT_WIDTH 8
#include "common/regex.h"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <mutex>

namespace orvena {
namespace {

constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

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

namespace {

struct TCodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using TCode = std::unique_ptr<pcre2_code, TCodeDeleter>;

// Machine code pays for its making (some tens of microseconds a pattern) once the
// interpreter would have spent as long, which is after a few pages' worth of text.
constexpr std::size_t kMachineCodeAfter = 16 * 1024;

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
  }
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

// One compiled form of the pattern. The interpreter's code is never changed, so that any
// thread may run it; the machine code is made once, from a copy, when the form has read
// enough text (or is handed a long one), and is published for all threads.
struct TRegex::TForm {
  TCode Interpreted;
  std::once_flag MachineOnce;
  TCode MachineOwner;
  std::atomic<pcre2_code*> Machine{nullptr};
  std::atomic<std::size_t> InterpretedBytes{0};

  // The machine code, or nullptr when the library has none for this pattern.
  pcre2_code* MachineCode() {
    std::call_once(MachineOnce, [this] {
      TCode copy(pcre2_code_copy(Interpreted.get()));
      std::size_t size = 0;
      if (copy && pcre2_jit_compile(copy.get(), PCRE2_JIT_COMPLETE) == 0 &&
          pcre2_pattern_info(copy.get(), PCRE2_INFO_JITSIZE, &size) == 0 && size > 0) {
        MachineOwner = std::move(copy);
        Machine.store(MachineOwner.get(), std::memory_order_release);
      }
    });
    return Machine.load(std::memory_order_acquire);
  }
};

TRegex::TRegex(std::string_view pattern, bool caseless) {
  const std::uint32_t options = caseless ? PCRE2_CASELESS : 0;
  TCode search(Compile(pattern, options, error_));
  if (!search) return;
  pcre2_pattern_info(search.get(), PCRE2_INFO_CAPTURECOUNT, &groups_);
  // Compiled again anchored: an anchored search asked for at match time would leave the
  // machine code for the interpreter.
  TCode anchored(Compile(pattern, options | PCRE2_ANCHORED, error_));
  search_ = std::make_unique<TForm>();
  search_->Interpreted = std::move(search);
  if (anchored) {
    anchored_ = std::make_unique<TForm>();
    anchored_->Interpreted = std::move(anchored);
  }
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;

TSearchResult TRegex::Search(std::string_view subject, std::size_t start,
                             const TSearchLimits& limits) const {
  return Run(search_.get(), subject, start, limits);
}

TSearchResult TRegex::MatchAt(std::string_view subject, std::size_t start,
                              const TSearchLimits& limits) const {
  return Run(anchored_.get(), subject, start, limits);
}

TSearchResult TRegex::Run(TForm* form, std::string_view subject, std::size_t start,
                          const TSearchLimits& limits) const {
  if (form == nullptr || start == 0 || start > subject.size() + 1) return {};
  TThreadMatchState& state = ThreadMatchState();
  pcre2_match_data* data = state.DataFor(groups_ + 1);
  pcre2_match_context* context = nullptr;
  if (limits.MatchLimit != 0) {
    context = state.Context.get();
    if (context) pcre2_set_match_limit(context, limits.MatchLimit);
  }
  if (data == nullptr || (limits.MatchLimit != 0 && context == nullptr))
    return TSearchResult::Failure("no memory for the search");
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const std::size_t offset = start - 1;
  // The machine code counts its work its own way; a caller's limit is counted as the
  // interpreter counts it, the same on every platform, so such a search runs there.
  pcre2_code* machine = nullptr;
  if (limits.MatchLimit == 0) {
    machine = form->Machine.load(std::memory_order_acquire);
    if (machine == nullptr &&
        form->InterpretedBytes.load(std::memory_order_relaxed) + (subject.size() - offset) >=
            kMachineCodeAfter)
      machine = form->MachineCode();
  }
  // The machine code's own entry skips the checks of the general one, which cost more than
  // a short match.
  const int rc = machine ? pcre2_jit_match(machine, bytes, subject.size(), offset, 0, data, nullptr)
                         : pcre2_match(form->Interpreted.get(), bytes, subject.size(), offset, 0,
                                       data, context);
  if (machine == nullptr) {
    // What the interpreter read: up to the end of the match, or all of the rest.
    const std::size_t end = rc >= 0 ? pcre2_get_ovector_pointer(data)[1] : subject.size();
    form->InterpretedBytes.fetch_add(end > offset ? end - offset : 0, std::memory_order_relaxed);
  }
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
