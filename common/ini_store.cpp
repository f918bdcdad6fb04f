#include "common/ini_store.h"

#include <charconv>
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

const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) const {
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it)
    if (AnsiSameText(it->Name, name)) return &*it;
  return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) {
  return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view name,
                                    std::string_view def) const {
  if (const TSection* s = FindSection(section)) {
    for (auto it = s->Lines.rbegin(); it != s->Lines.rend(); ++it) {
      std::string_view lineName;
      if (LineName(*it, lineName) && AnsiSameText(lineName, name))
        return it->substr(lineName.size() + 1);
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
  const std::string section = OneLine(rawSection);
  const std::string name = OneLine(rawName);
  TSection* s = FindSection(section);
  if (s == nullptr) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(OneLine(value));
  for (auto it = s->Lines.rbegin(); it != s->Lines.rend(); ++it) {
    std::string_view lineName;
    if (LineName(*it, lineName) && AnsiSameText(lineName, name)) {
      *it = std::move(line);
      return;
    }
  }
  s->Lines.push_back(std::move(line));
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

void TMemIniFile::SetStrings(const std::vector<std::string>& lines) {
  sections_.clear();
  for (const auto& raw : lines) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      sections_.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    if (sections_.empty()) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      sections_.back().Lines.emplace_back(line);
    } else {
      std::string entry(Trim(line.substr(0, eq)));
      entry += '=';
      entry += Trim(line.substr(eq + 1));
      sections_.back().Lines.push_back(std::move(entry));
    }
  }
}

std::string TMemIniFile::GetText() const {
  std::string text;
  for (const auto& line : GetStrings()) text.append(line).append("\r\n");
  return text;
}

void TMemIniFile::SetText(std::string_view text) {
  const auto nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\r' && text[k] != '\n') continue;
    lines.emplace_back(text.substr(start, k - start));
    if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
    start = k + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  SetStrings(lines);
}

}  // namespace orvena
