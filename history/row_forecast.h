// The forecast of one stored row, with the billing period its account's invoices give.
#pragma once

#include "history/forecast.h"
#include "history/history_store.h"

namespace orvena {

TForecast RowForecast(THistoryStore& store, const THistoryRow& row);

}  // namespace orvena
