// The in-memory INI store behind the settings file: ordered sections of ordered entry
// lines, names matched without regard to case, the last occurrence of a name winning.
// It never touches a file; SaveSettings/LoadSettings move its text.
#pragma once

#include <string>
#include <string_view>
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

  void Clear() { sections_.clear(); }
  bool Empty() const { return sections_.empty(); }

 private:
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;  // "name=value", or a line without "="
  };

  const TSection* FindSection(std::string_view name) const;
  TSection* FindSection(std::string_view name);

  std::vector<TSection> sections_;
};

// The integer rule of ReadBool: decimal with an optional sign, or "0x"/"0X" hexadecimal.
bool ParseIniInteger(std::string_view text, long long& value);

}  // namespace orvena
