// Perl-compatible regular expressions over Windows-1250 bytes, compiled once; a pattern that
// reads much text is also made into machine code (JIT, where the library has it). Positions
// are 1-based, as the page parsers count them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvena {

class TMatch {
 public:
  // `offsets` holds start/end pairs, SIZE_MAX for an unset group; the pairs from `set` on are
  // taken as unset whatever they hold.
  TMatch(std::string_view subject, const std::size_t* offsets, std::size_t count, std::size_t set);

  // 1-based position of the first character of the whole match.
  std::size_t Position() const { return Offsets()[0] + 1; }
  std::size_t Length() const { return Offsets()[1] - Offsets()[0]; }
  // 1-based position of the last character of the whole match (of an empty match: Position).
  std::size_t LastPosition() const { return Length() == 0 ? Position() : Offsets()[1]; }

  // Number of capturing groups of the pattern.
  int GroupCount() const { return static_cast<int>(count_ / 2) - 1; }
  // Inline: a parser reads several groups of every one of many thousand matches.
  bool Matched(int group) const {
    const auto i = static_cast<std::size_t>(group) * 2;
    return group >= 0 && i + 1 < count_ && Offsets()[i] != kUnset;
  }
  // The text of group n (0 = the whole match); empty when the group took no part.
  std::string_view Group(int group) const {
    if (!Matched(group)) return {};
    const std::size_t* offsets = Offsets() + static_cast<std::size_t>(group) * 2;
    return subject_.substr(offsets[0], offsets[1] - offsets[0]);
  }
  // 1-based position of the last character of group n; 0 when it took no part or is empty.
  std::size_t GroupLastPosition(int group) const {
    if (!Matched(group)) return 0;
    const std::size_t* offsets = Offsets() + static_cast<std::size_t>(group) * 2;
    return offsets[1] > offsets[0] ? offsets[1] : 0;
  }

 private:
  const std::size_t* Offsets() const { return count_ <= kInline ? inline_.data() : heap_.data(); }

  // Most patterns have few groups: their offsets stay in the match, without an allocation
  // per match, which a parser that matches once per table cell would pay for every cell.
  static constexpr std::size_t kInline = 26;
  static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);  // an unset offset
  std::string_view subject_;
  std::size_t count_ = 0;
  std::array<std::size_t, kInline> inline_;  // the first count_ hold the offsets
  std::vector<std::size_t> heap_;
};

// What a search found: a match, nothing, or a failure of the matcher (a match or depth limit
// reached on a page that makes it backtrack too much, or no memory). A failure is not "no
// match": a caller that takes it for one would read a page it could not search as a page
// without the text.
class TSearchResult {
 public:
  TSearchResult() = default;
  explicit TSearchResult(TMatch match) : match_(std::move(match)) {}
  // The match built in place: a search returns it without copying its offsets again.
  TSearchResult(std::string_view subject, const std::size_t* offsets, std::size_t count,
                std::size_t set) {
    match_.emplace(subject, offsets, count, set);
  }
  static TSearchResult Failure(std::string error) {
    TSearchResult result;
    result.error_ = std::move(error);
    return result;
  }

  explicit operator bool() const { return match_.has_value(); }
  const TMatch& operator*() const { return *match_; }
  const TMatch* operator->() const { return &*match_; }

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  std::optional<TMatch> match_;
  std::string error_;
};

// Bounds on the work of one search; 0 keeps the library's own. A search with a bound of its
// own runs in the library's interpreter, which counts the same way on every platform.
struct TSearchLimits {
  std::uint32_t MatchLimit = 0;
};

class TRegex {
 public:
  // A pattern that does not compile gives a regex that never matches; Error() says why.
  explicit TRegex(std::string_view pattern, bool caseless = false);
  ~TRegex();
  TRegex(TRegex&&) noexcept;
  TRegex& operator=(TRegex&&) noexcept;

  bool Valid() const { return search_ != nullptr; }
  const std::string& Error() const { return error_; }

  // The first match that starts at or after the 1-based position `start`; a failure of the
  // matcher is reported as such (Failed()), never as "no match".
  TSearchResult Search(std::string_view subject, std::size_t start = 1,
                       const TSearchLimits& limits = {}) const;
  // The match that starts exactly at the 1-based position `start`, if there is one. A caller
  // that finds the candidates of a pattern with a fast search of its literal start checks
  // each here; handing in a prefix of the page bounds where the pattern may look.
  TSearchResult MatchAt(std::string_view subject, std::size_t start,
                        const TSearchLimits& limits = {}) const;

 private:
  struct TForm;
  TSearchResult Run(TForm* form, std::string_view subject, std::size_t start,
                    const TSearchLimits& limits) const;

  std::unique_ptr<TForm> search_;
  std::unique_ptr<TForm> anchored_;  // the same pattern, compiled anchored
  std::uint32_t groups_ = 0;         // capturing groups of the pattern
  std::string error_;
};

}  // namespace orvena
