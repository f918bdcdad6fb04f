// The plain list model behind the dialog's account list and the window's account combobox:
// accounts kept sorted by login without regard to case, plus the selected index. The
// widgets only mirror it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "accounts/konto.h"

namespace orvena {

class TKontoList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const TKonto& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
  const std::vector<TKonto>& Items() const { return items_; }

  // Sorted insertion by Login (after equal ones); returns the new item's index. The
  // selection follows the item it pointed at.
  int Add(TKonto konto);
  // Replaces the record in place: the item keeps its position even when Login changes; the
  // list is sorted again only when it is rebuilt.
  void Set(int index, TKonto konto);
  // Removes one item; the selection is left to the caller (see DeleteSelected).
  void Delete(int index);
  void Clear();

  // Index of the item whose Login equals `login` without regard to case, or -1.
  int IndexOf(std::string_view login) const;

  int ItemIndex() const { return itemIndex_; }  // -1: nothing selected
  void SetItemIndex(int index);                 // out of range selects nothing
  const TKonto* Selected() const;
  // The selected item's Login, empty when nothing is selected.
  std::string SelectedText() const;

 private:
  std::vector<TKonto> items_;
  int itemIndex_ = -1;
};

// Order of the lists: logins compared without regard to case, accented letters next to
// their base letters. True when `a` sorts before `b`.
bool KontoLess(std::string_view a, std::string_view b);

}  // namespace orvena
