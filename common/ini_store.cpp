#include "common/ini_store.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "common/ansi_case.h"

namespace orvena {
namespace {

// Blanks and control characters, as the text rules trim them.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// AnsiUpperChar as a table: hashing runs it on every byte of every name.
const std::array<unsigned char, 256>& UpperTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
      t[static_cast<std::size_t>(c)] =
          static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c)));
    return t;
  }();
  return table;
}

// The entry name of a line, or nothing for a line without "=".
bool LineName(std::string_view line, std::string_view& name) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  name = line.substr(0, eq);
  return true;
}

// The text keeps one entry per line and ends at a NUL byte, so a written text that held a
// line break or NUL would add sections or entries, or cut the file, on the next load.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

}  // namespace

bool ParseIniInteger(std::string_view text, long long& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  unsigned long long magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (magnitude > 0x7FFFFFFFFFFFFFFFull) return false;
  value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

std::size_t TMemIniFile::TNameHash::operator()(std::string_view name) const {
  const auto& upper = UpperTable();
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : name) {
    hash ^= upper[static_cast<unsigned char>(c)];
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

bool TMemIniFile::TNameEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  const auto& upper = UpperTable();
  for (std::size_t k = 0; k < a.size(); ++k)
    if (upper[static_cast<unsigned char>(a[k])] != upper[static_cast<unsigned char>(b[k])])
      return false;
  return true;
}

void TMemIniFile::TSection::Add(std::string line) {
  Lines.push_back(std::move(line));
  if (Lines.size() < kIndexedFrom) return;
  const std::size_t from = Lines.size() == kIndexedFrom ? 0 : Lines.size() - 1;
  for (std::size_t k = from; k < Lines.size(); ++k) {
    std::string_view name;
    if (LineName(Lines[k], name)) Entries.insert_or_assign(std::string(name), k);
  }
}

std::ptrdiff_t TMemIniFile::TSection::Find(std::string_view name) const {
  if (Lines.size() >= kIndexedFrom) {
    const auto it = Entries.find(name);
    return it != Entries.end() ? static_cast<std::ptrdiff_t>(it->second) : -1;
  }
  const TNameEqual same;
  for (std::size_t k = Lines.size(); k-- > 0;) {
    std::string_view lineName;
    if (LineName(Lines[k], lineName) && same(lineName, name)) return static_cast<std::ptrdiff_t>(k);
  }
  return -1;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) const {
  const auto it = index_.find(name);
  return it != index_.end() ? &sections_[it->second] : nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) {
  return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

// Appended even when the name exists: look-ups then find the new one.
TMemIniFile::TSection& TMemIniFile::AddSection(std::string name) {
  index_.insert_or_assign(name, sections_.size());
  sections_.push_back({std::move(name), {}, {}});
  return sections_.back();
}

void TMemIniFile::Clear() {
  sections_.clear();
  index_.clear();
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view name,
                                    std::string_view def) const {
  if (const TSection* s = FindSection(section)) {
    if (const std::ptrdiff_t k = s->Find(name); k >= 0) {
      const std::string& line = s->Lines[static_cast<std::size_t>(k)];
      return line.substr(line.find('=') + 1);
    }
  }
  return std::string(def);
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view name, bool def) const {
  long long value = 0;
  if (!ParseIniInteger(ReadString(section, name, ""), value)) return def;
  return value != 0;
}

void TMemIniFile::WriteString(std::string_view rawSection, std::string_view rawName,
                              std::string_view value) {
  std::string section = OneLine(rawSection);
  const std::string name = OneLine(rawName);
  TSection* s = FindSection(section);
  if (s == nullptr) s = &AddSection(std::move(section));
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(OneLine(value));
  if (const std::ptrdiff_t k = s->Find(name); k >= 0)
    s->Lines[static_cast<std::size_t>(k)] = std::move(line);  // same name: the index holds
  else
    s->Add(std::move(line));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view name, bool value) {
  WriteString(section, name, value ? "1" : "0");
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& s : sections_) names.push_back(s.Name);
  return names;
}

bool TMemIniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

std::vector<std::string> TMemIniFile::GetStrings() const {
  std::vector<std::string> lines;
  for (const auto& s : sections_) {
    lines.push_back("[" + s.Name + "]");
    lines.insert(lines.end(), s.Lines.begin(), s.Lines.end());
    lines.emplace_back();
  }
  return lines;
}

void TMemIniFile::AddLine(std::string_view raw) {
  const std::string_view line = Trim(raw);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
    AddSection(std::string(Trim(line.substr(1, line.size() - 2))));
    return;
  }
  if (sections_.empty()) return;
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) {
    sections_.back().Add(std::string(line));
    return;
  }
  const std::string_view name = Trim(line.substr(0, eq));
  const std::string_view value = Trim(line.substr(eq + 1));
  std::string entry;
  entry.reserve(name.size() + 1 + value.size());
  entry.append(name).append("=").append(value);
  sections_.back().Add(std::move(entry));
}

void TMemIniFile::SetStrings(const std::vector<std::string>& lines) {
  Clear();
  for (const auto& line : lines) AddLine(line);
}

void TMemIniFile::AppendSectionText(std::size_t index, std::string& text) const {
  const TSection& s = sections_[index];
  text.append("[").append(s.Name).append("]\r\n");
  for (const auto& line : s.Lines) text.append(line).append("\r\n");
  text.append("\r\n");
}

void TMemIniFile::AppendSection(std::string_view name, const std::vector<std::string>& lines) {
  TSection& s = AddSection(OneLine(name));
  s.Lines.reserve(lines.size());
  for (const auto& line : lines) s.Add(OneLine(line));
}

std::string TMemIniFile::GetText() const {
  std::size_t size = 0;
  for (const auto& s : sections_) {
    size += s.Name.size() + 6;
    for (const auto& line : s.Lines) size += line.size() + 2;
  }
  std::string text;
  text.reserve(size);
  for (std::size_t k = 0; k < sections_.size(); ++k) AppendSectionText(k, text);
  return text;
}

void TMemIniFile::SetText(std::string_view text) {
  const auto nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  Clear();
  std::size_t start = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\r' && text[k] != '\n') continue;
    AddLine(text.substr(start, k - start));
    if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
    start = k + 1;
  }
  if (start < text.size()) AddLine(text.substr(start));
}

}  // namespace orvena
