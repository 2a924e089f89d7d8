// A book of requests priced in worker processes: each request, and the
// bumped states of those that ask for greeks by repricings, is one pricing
// of the pool.
// Used by a batch, and by a single pricing or a comparison with --greeks.
#ifndef VUDEVIVA_CLI_BOOK_HPP
#define VUDEVIVA_CLI_BOOK_HPP

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "greeks.hpp"
#include "options.hpp"
#include "pricing.hpp"
#include "report.hpp"

namespace vudeviva::cli {

struct Book_Item {
  const PricingMethod *method = nullptr;  // null: nothing to price (a bad batch line)
  Request request;
  // Filled by Price_Book: the pricings, base first (Bumped_Requests with
  // greeks), and the greeks from them.
  std::vector<Priced> priced;
  std::optional<Greeks> greeks;
  bool done = false;
};

// Prices the items in the workers that `command` (--jobs, --threads) asks
// for. `item_done(k)` runs as soon as item k has all its pricings (at once
// for an item without a method); the progress bar counts pricings on
// `progress` unless it is null. False when SIGINT stopped the run, which
// leaves the unfinished items not done.
bool Price_Book(std::vector<Book_Item> &items, const Request &command, std::ostream *progress,
                const std::function<void(std::size_t)> &item_done);

// The report of a done item with a method; its result record is `view`,
// which must outlive the report.
Run_Report Report_Of(const Book_Item &item, PricingResult &view);

}  // namespace vudeviva::cli

#endif
