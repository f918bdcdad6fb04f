// The in-memory INI store behind the settings file: ordered sections of ordered entry
// lines, names matched without regard to case, the last occurrence of a name winning.
// It never touches a file; SaveSettings/LoadSettings move its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvena {

class TMemIniFile {
 public:
  std::string ReadString(std::string_view section, std::string_view name,
                         std::string_view def) const;
  // Decimal, or hexadecimal after "0x"/"0X"; non-zero is true; missing or not a number
  // gives `def`.
  bool ReadBool(std::string_view section, std::string_view name, bool def) const;
  // Appends the section when missing; replaces the entry line or appends it.
  void WriteString(std::string_view section, std::string_view name, std::string_view value);
  void WriteBool(std::string_view section, std::string_view name, bool value);

  std::vector<std::string> ReadSections() const;
  bool SectionExists(std::string_view section) const;

  // "[name]", the entry lines, one empty line, per section.
  std::vector<std::string> GetStrings() const;
  // Clears the store and rebuilds it from lines (trimmed; ";" comments and empty lines
  // skipped; lines before the first section dropped).
  void SetStrings(const std::vector<std::string>& lines);

  // GetStrings as bytes, every line ended with CR LF; a store without sections gives "".
  std::string GetText() const;
  // Splits at CR LF, lone CR or lone LF (a NUL byte ends the text), then SetStrings.
  void SetText(std::string_view text);

  void Clear();
  bool Empty() const { return sections_.empty(); }

  // The sections as stored, repeated names included, for code that takes the store apart
  // and puts it together again.
  std::size_t SectionCount() const { return sections_.size(); }
  const std::string& SectionName(std::size_t index) const { return sections_[index].Name; }
  const std::vector<std::string>& SectionLines(std::size_t index) const {
    return sections_[index].Lines;
  }
  // Appends the text GetText writes for one section.
  void AppendSectionText(std::size_t index, std::string& text) const;
  // Appends a section with lines as another store holds them.
  void AppendSection(std::string_view name, const std::vector<std::string>& lines);

 private:
  // Names hashed and compared by their upper-cased form, so that a look-up costs the same
  // whatever the number of sections or entries; looked up without making a copy.
  struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
  };
  struct TNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  // Name -> position of its last occurrence.
  using TNameIndex = std::unordered_map<std::string, std::size_t, TNameHash, TNameEqual>;

  // A section's entries are searched line by line while they are few (an account has
  // eight) and through an index from kIndexedFrom lines on.
  static constexpr std::size_t kIndexedFrom = 16;
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;  // "name=value", or a line without "="
    TNameIndex Entries;              // entry name -> its last line, once indexed
    void Add(std::string line);
    // The last line holding entry `name`, or -1.
    std::ptrdiff_t Find(std::string_view name) const;
  };

  const TSection* FindSection(std::string_view name) const;
  TSection* FindSection(std::string_view name);
  TSection& AddSection(std::string name);
  void AddLine(std::string_view raw);  // one line of SetStrings

  std::vector<TSection> sections_;
  TNameIndex index_;  // section name -> its last occurrence
};

// The integer rule of ReadBool: decimal with an optional sign, or "0x"/"0X" hexadecimal.
bool ParseIniInteger(std::string_view text, long long& value);

}  // namespace orvena
