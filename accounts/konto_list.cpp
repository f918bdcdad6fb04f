#include "accounts/konto_list.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/ansi_case.h"

namespace orvena {
namespace {

// The base letter of an upper-cased Windows-1250 byte, so that "Č" sorts with "C".
unsigned char BaseLetter(unsigned char u) {
  static constexpr std::array<std::pair<unsigned char, char>, 40> kBase = {{
      {0x8A, 'S'}, {0x8C, 'S'}, {0x8D, 'T'}, {0x8E, 'Z'}, {0x8F, 'Z'}, {0xA3, 'L'}, {0xA5, 'A'},
      {0xAA, 'S'}, {0xAF, 'Z'}, {0xBC, 'L'}, {0xC0, 'R'}, {0xC1, 'A'}, {0xC2, 'A'}, {0xC3, 'A'},
      {0xC4, 'A'}, {0xC5, 'L'}, {0xC6, 'C'}, {0xC7, 'C'}, {0xC8, 'C'}, {0xC9, 'E'}, {0xCA, 'E'},
      {0xCB, 'E'}, {0xCC, 'E'}, {0xCD, 'I'}, {0xCE, 'I'}, {0xCF, 'D'}, {0xD0, 'D'}, {0xD1, 'N'},
      {0xD2, 'N'}, {0xD3, 'O'}, {0xD4, 'O'}, {0xD5, 'O'}, {0xD6, 'O'}, {0xD8, 'R'}, {0xD9, 'U'},
      {0xDA, 'U'}, {0xDB, 'U'}, {0xDC, 'U'}, {0xDD, 'Y'}, {0xDE, 'T'},
  }};
  for (const auto& [from, to] : kBase)
    if (from == u) return static_cast<unsigned char>(to);
  return u;
}

// Three levels: base letters, then accents, then the original bytes, so that the order is
// total and stable between runs.
int CompareKonto(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (int level = 0; level < 3; ++level) {
    for (std::size_t k = 0; k < n; ++k) {
      unsigned char x = static_cast<unsigned char>(a[k]);
      unsigned char y = static_cast<unsigned char>(b[k]);
      if (level < 2) {
        x = static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(x)));
        y = static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(y)));
      }
      if (level == 0) {
        x = BaseLetter(x);
        y = BaseLetter(y);
      }
      if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool KontoLess(std::string_view a, std::string_view b) {
  return CompareKonto(a, b) < 0;
}

int TKontoList::Add(TKonto konto) {
  const auto at = std::upper_bound(
      items_.begin(), items_.end(), konto.Login,
      [](const std::string& login, const TKonto& item) { return KontoLess(login, item.Login); });
  const int index = static_cast<int>(at - items_.begin());
  items_.insert(at, std::move(konto));
  if (itemIndex_ >= index) ++itemIndex_;
  return index;
}

void TKontoList::Set(int index, TKonto konto) {
  if (index < 0 || index >= Count()) return;
  items_[static_cast<std::size_t>(index)] = std::move(konto);
}

void TKontoList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  if (itemIndex_ == index)
    itemIndex_ = -1;
  else if (itemIndex_ > index)
    --itemIndex_;
}

void TKontoList::Clear() {
  items_.clear();
  itemIndex_ = -1;
}

int TKontoList::IndexOf(std::string_view login) const {
  for (int k = 0; k < Count(); ++k)
    if (AnsiSameText((*this)[k].Login, login)) return k;
  return -1;
}

void TKontoList::SetItemIndex(int index) {
  itemIndex_ = index >= 0 && index < Count() ? index : -1;
}

const TKonto* TKontoList::Selected() const {
  return itemIndex_ >= 0 ? &items_[static_cast<std::size_t>(itemIndex_)] : nullptr;
}

std::string TKontoList::SelectedText() const {
  const TKonto* konto = Selected();
  return konto != nullptr ? konto->Login : std::string();
}

}  // namespace orvena
