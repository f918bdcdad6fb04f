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

std::size_t KontoFieldLimit(TKontoField field) {
  switch (field) {
    case TKontoField::Login:
    case TKontoField::Pass:
      return 15;
    case TKontoField::ID:
      return 4;
    case TKontoField::WebPID:
      return 5;
    case TKontoField::SN:
      return 14;
  }
  return 0;
}

TFieldProblem CheckFieldBytes(std::string_view cp1250, std::size_t maxChars) {
  for (const char c : cp1250)
    if (static_cast<unsigned char>(c) < 0x20) return TFieldProblem::ControlCharacter;
  if (!cp1250.empty() && (cp1250.front() == ' ' || cp1250.back() == ' '))
    return TFieldProblem::BlankAtEnd;
  if (maxChars > 0 && cp1250.size() > maxChars) return TFieldProblem::TooLong;
  return TFieldProblem::None;
}

TFieldProblem CheckFieldText(std::string_view utf8, std::size_t maxChars, std::string& cp1250) {
  std::string converted = Utf8ToCp1250(utf8);
  if (Cp1250ToUtf8(converted) != utf8) return TFieldProblem::NotWindows1250;
  const TFieldProblem problem = CheckFieldBytes(converted, maxChars);
  if (problem == TFieldProblem::None) cp1250 = std::move(converted);
  return problem;
}

TKontoFieldCheck CheckKontoFields(std::string_view login, std::string_view pass,
                                  std::string_view id, std::string_view webPid,
                                  std::string_view sn) {
  std::string cp1250;
  const std::pair<TKontoField, std::string_view> typed[] = {{TKontoField::Login, login},
                                                            {TKontoField::ID, id},
                                                            {TKontoField::WebPID, webPid},
                                                            {TKontoField::SN, sn}};
  if (const TFieldProblem p = CheckFieldText(login, 0, cp1250); p != TFieldProblem::None)
    return {TKontoField::Login, p};
  if (const TFieldProblem p = CheckFieldBytes(pass, 0); p != TFieldProblem::None)
    return {TKontoField::Pass, p};
  for (const auto& [field, text] : typed)
    if (const TFieldProblem p = CheckFieldText(text, 0, cp1250); p != TFieldProblem::None)
      return {field, p};
  return {};
}

std::string FieldProblemMessage(TFieldProblem problem, std::string_view what,
                                std::size_t maxChars) {
  std::string text(what);
  switch (problem) {
    case TFieldProblem::None:
      return {};
    case TFieldProblem::NotWindows1250:
      text += " obsahuje znaky, ktoré Windows-1250 nepozná"_w;
      break;
    case TFieldProblem::ControlCharacter:
      text += " nesmie obsahovať riadiace znaky"_w;
      break;
    case TFieldProblem::BlankAtEnd:
      text += " nesmie začínať ani končiť medzerou"_w;
      break;
    case TFieldProblem::TooLong:
      text += " môže mať najviac "_w;
      text += std::to_string(maxChars);
      text += maxChars == 1 ? " znak"_w : maxChars <= 4 ? " znaky"_w : " znakov"_w;
      break;
  }
  return text;
}

std::string KontoFieldMessage(TKontoField field, TFieldProblem problem) {
  std::string_view name;
  switch (field) {
    case TKontoField::Login:
      name = "Prihlasovacie meno"_w;
      break;
    case TKontoField::Pass:
      name = "Heslo"_w;
      break;
    case TKontoField::ID:
      name = "ID"_w;
      break;
    case TKontoField::WebPID:
      name = "webPID"_w;
      break;
    case TKontoField::SN:
      name = "Výrobné číslo dátového zariadenia"_w;
      break;
  }
  // The dialog's messages end in "!", like its other messages.
  std::string text = FieldProblemMessage(problem, name, KontoFieldLimit(field));
  if (!text.empty()) text += '!';
  return text;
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
