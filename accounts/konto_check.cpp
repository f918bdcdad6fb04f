#include "accounts/konto_check.h"

#include "common/ansi_case.h"
#include "common/text.h"

namespace orvena {

std::string_view KontoCheckMessage(TKontoCheck check) {
  switch (check) {
    case TKontoCheck::Ok:
      return {};
    case TKontoCheck::NoLogin:
      return "Musíte zadať minimálne prihlasovacie meno!"_w;
    case TKontoCheck::ReservedLogin:
      return "Prihlasovacie meno \"Setup\" je vyhradené pre nastavenia programu!"_w;
    case TKontoCheck::DuplicateLogin:
      return "Takéto prihlasovacie meno už existuje!"_w;
    case TKontoCheck::NoStatement:
      return "Musíte zvoliť aspoň jeden z výpisov \"Orvena\", \"Faktúry\" alebo \"Rýchly internet\"!"_w;
  }
  return {};
}

TKontoCheck CheckKonto(const TKontoList& list, int index, const TKonto& fields) {
  if (fields.Login.empty()) return TKontoCheck::NoLogin;
  // An account stored under the settings' own section would be gone at the next read.
  if (AnsiSameText(fields.Login, "Setup")) return TKontoCheck::ReservedLogin;
  for (int k = 0; k < list.Count(); ++k)
    if (k != index && AnsiSameText(list[k].Login, fields.Login)) return TKontoCheck::DuplicateLogin;
  if (!fields.Orvena && !fields.Rychly && !fields.Faktury) return TKontoCheck::NoStatement;
  return TKontoCheck::Ok;
}

TKontoChangeResult KontoChange(TKontoList& list, const TKonto& fields) {
  TKontoChangeResult result;
  result.Check = CheckKonto(list, list.ItemIndex(), fields);
  if (result.Check != TKontoCheck::Ok || list.ItemIndex() < 0) return result;
  list.Set(list.ItemIndex(), fields);
  result.Written = true;
  return result;
}

std::string NewKontoName(const TKontoList& list) {
  for (int n = 1;; ++n) {
    std::string name = std::string("<nové konto "_w) + std::to_string(n) + ">";
    if (list.IndexOf(name) < 0) return name;
  }
}

TKonto NewKonto(const TKontoList& list) {
  TKonto konto;
  konto.Login = NewKontoName(list);
  konto.Orvena = true;
  return konto;
}

int AddNewKonto(TKontoList& list) {
  const int index = list.Add(NewKonto(list));
  list.SetItemIndex(index);
  return index;
}

bool DeleteSelected(TKontoList& list) {
  const int index = list.ItemIndex();
  if (index < 0) return false;
  list.Delete(index);
  list.SetItemIndex(index < list.Count() ? index : list.Count() - 1);
  return true;
}

}  // namespace orvena
