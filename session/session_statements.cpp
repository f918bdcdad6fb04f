// The statement steps of the download session: usage (with further contracts), invoices
// and fast internet.
#include <string_view>
#include <utility>

#include "common/url_encode.h"
#include "session/copy_text.h"
#include "session/fast_parser.h"
#include "session/invoice_parser.h"
#include "session/session.h"
#include "session/session_texts.h"
#include "session/usage_parser.h"

namespace orvena {

using texts::Contains;

namespace {

// A usage row as its list shows it: the caption, and the value (if any) as the one sub-item.
void AppendUsageRow(TSessionHost& host, TStatementView view, const TUsageRow& row) {
  if (!row.Value) return host.AppendRow(view, row.Caption, {});
  const std::string_view value = *row.Value;
  host.AppendRow(view, row.Caption, {&value, 1});
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Usage statement and contracts

void TSession::Spotreba() {
  LogMessage(texts::kSpotrebaStart, 35, lkInfo);
  StartRequest(THttpMethod::Get, texts::kUsagePath, texts::kRootPath, {},
               &TSession::SpotrebaRequestDone);
}

void TSession::SpotrebaRequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  const std::string& page = Sender.Response;
  TCommand next = StepAfterSpotreba();
  const bool selector = Contains(page, texts::kContractField);
  if (!Contains(page, texts::kUsageMarker)) {
    LogMessage(texts::kSpotrebaFailed, 40, lkWarning);
  } else if (TUsagePage parsed = ParseUsagePage(page, searchLimits_); !parsed.Error.empty()) {
    // A page that its patterns could not search goes the way of a missing one.
    LogMessage(texts::kSpotrebaUnreadable, 40, lkWarning);
  } else if (TContractList contracts =
                 selector ? ParseContractList(page, searchLimits_) : TContractList();
             !contracts.Error.empty()) {
    LogMessage(texts::kSpotrebaUnreadable, 40, lkWarning);
  } else {
    LogMessage(texts::kSpotrebaOk, 40, lkSuccess);
    host_.ShowStatementsPanel();
    host_.ShowTab(TStatementView::Vypis);
    ParseSpotreba(std::move(parsed));
    if (selector) {
      TakeContracts(std::move(contracts));
      if (!CustomerDN.empty() && !PendingContracts.empty()) {
        next = cmSpotreba2;
        host_.ShowContractPanel(true);
      }
    }
  }
  ScheduleCommand(next);
}

void TSession::Spotreba2() {
  LogMessage(texts::kSpotrebaStart, 45, lkInfo);
  const std::string customer = UrlEncode(CustomerDN);
  const std::string contract = PendingContracts.empty() ? std::string() : PendingContracts.front();
  std::string body = "hierarchyDN=" + customer;
  body += "&categoryDN=" + customer;
  body += "&contractID=" + UrlEncode(contract);
  StartRequest(THttpMethod::Post, texts::kContractPath, texts::kRootPath, std::move(body),
               &TSession::Spotreba2RequestDone);
}

void TSession::Spotreba2RequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  const std::string& page = Sender.Response;
  if (!Contains(page, texts::kUsageMarker)) {
    LogMessage(texts::kSpotrebaFailed, 45, lkWarning);
  } else if (TUsagePage parsed = ParseUsagePage(page, searchLimits_); !parsed.Error.empty()) {
    LogMessage(texts::kSpotrebaUnreadable, 45, lkWarning);
  } else {
    LogMessage(texts::kSpotrebaOk, 45, lkSuccess);
    host_.ShowStatementsPanel();
    host_.ShowTab(TStatementView::Vypis);
    ParseSpotreba(std::move(parsed));
  }
  // Every pass consumes one contract, so the chain always ends.
  if (!PendingContracts.empty()) PendingContracts.erase(PendingContracts.begin());
  ScheduleCommand(PendingContracts.empty() ? StepAfterSpotreba() : cmSpotreba2);
}

void TSession::ParseSpotreba(TUsagePage parsed) {
  const auto& number = parsed.Table.front().Value;
  downloaded_.Usage.push_back(
      {parsed.Contract.value_or(number.value_or(std::string())), parsed.Table});
  int entry = -1;
  if (parsed.Contract) {
    entry = host_.AddContract(*parsed.Contract);
    if (entry >= 0) {
      const auto index = static_cast<std::size_t>(entry);
      if (contractTables_.size() <= index) contractTables_.resize(index + 1);
      contractTables_[index] = parsed.Table;
    }
    if (host_.ChosenContract() < 0) host_.ChooseContract(0);
  }
  // A later contract's table is only filed; the user reaches it through the chooser.
  if (entry <= 0) UpdateSpotrebaList(parsed.Table);
}

void TSession::UpdateSpotrebaList(const TUsageTable& table) {
  host_.ClearView(TStatementView::Vypis);
  for (const TUsageRow& row : table) AppendUsageRow(host_, TStatementView::Vypis, row);
}

void TSession::TakeContracts(TContractList list) {
  for (std::string& contract : list.Pending) PendingContracts.push_back(std::move(contract));
  if (list.Customer) CustomerDN = std::move(*list.Customer);
}

void TSession::cbContractChange() {
  if (const TUsageTable* table = ContractTable(host_.ChosenContract())) UpdateSpotrebaList(*table);
}

// ---------------------------------------------------------------------------------------
// Fast internet

void TSession::Rychly() {
  LogMessage(texts::kRychlyStart, 70, lkInfo);
  const int x = random_->Uniform(0, 63);
  const int y = random_->Uniform(0, 18);
  std::string body = "id=" + UrlEncode(Konto.SN);
  body += "&imageField.x=" + std::to_string(x);
  body += "&imageField.y=" + std::to_string(y);
  StartRequest(THttpMethod::Post, texts::kRychlyPath, texts::kRootPath, std::move(body),
               &TSession::RychlyRequestDone);
}

void TSession::RychlyRequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  const std::string& page = Sender.Response;
  switch (ClassifyRychlyPage(page)) {
    case TRychlyPageKind::Rejected:
      LogMessage(texts::kRychlyWrongSn, 80, lkWarning);
      break;
    case TRychlyPageKind::Statement:
      if (TRychlyPage parsed = ParseRychlyPage(page, searchLimits_); !parsed.Error.empty()) {
        LogMessage(texts::kRychlyUnreadable, 80, lkWarning);
      } else {
        LogMessage(texts::kRychlyOk, 80, lkSuccess);
        host_.ShowStatementsPanel();
        host_.ShowTab(TStatementView::Rychly);
        ParseRychly(std::move(parsed.Rows));
      }
      break;
    case TRychlyPageKind::Missing:
      LogMessage(texts::kRychlyFailed, 80, lkWarning);
      break;
  }
  ScheduleCommand(cmLogout);
}

void TSession::ParseRychly(TUsageTable rows) {
  for (const TUsageRow& row : rows) AppendUsageRow(host_, TStatementView::Rychly, row);
  downloaded_.Fast = std::move(rows);
  downloaded_.SerialNumber = Konto.SN;
}

// ---------------------------------------------------------------------------------------
// Invoices

void TSession::Faktury() {
  LogMessage(texts::kFakturyStart, 50, lkInfo);
  StartRequest(THttpMethod::Get, texts::kFakturyPath, texts::kRootPath, {},
               &TSession::FakturyRequestDone);
}

void TSession::FakturyRequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  TRootNode root = FindRootNode(Sender.Response, searchLimits_);
  if (root.Id) {
    RootNode = std::move(*root.Id);
    return ScheduleCommand(cmFakturyData);
  }
  LogMessage(root.Error.empty() ? texts::kFakturyFailed : texts::kFakturyUnreadable, 60, lkWarning);
  ScheduleCommand(StepAfterFaktury());
}

void TSession::FakturyData() {
  // The root node is appended as it stands, without percent-encoding.
  StartRequest(THttpMethod::Get, texts::kFakturyDataPath + RootNode, texts::kRootPath, {},
               &TSession::FakturyDataRequestDone);
}

void TSession::FakturyDataRequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  const std::string& page = Sender.Response;
  if (!Contains(page, texts::kInvoicesMarker)) {
    LogMessage(texts::kFakturyFailed, 60, lkWarning);
  } else if (TInvoiceEntries read = ReadInvoiceEntries(page, searchLimits_); !read.Error.empty()) {
    LogMessage(texts::kFakturyUnreadable, 60, lkWarning);
  } else {
    LogMessage(texts::kFakturyOk, 60, lkSuccess);
    host_.ShowStatementsPanel();
    host_.ShowTab(TStatementView::Faktury);
    for (const TInvoiceEntry& entry : read.Entries) {
      const TInvoiceRow row = InvoiceRow(entry, numberFormat_);
      host_.AppendRow(TStatementView::Faktury, row.Caption(), row.SubItems());
    }
    downloaded_.Invoices = std::move(read.Entries);
  }
  ScheduleCommand(StepAfterFaktury());
}

}  // namespace orvena
