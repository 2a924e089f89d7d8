/*
 * Flattens a book of items into one list of pricings, runs them through the worker processes and
 * gathers the results back per item. Parallel vectors tie pricing i to its place: owner[i] is its
 * item and slot[i] its position in that item's priced, while left[k] counts the pricings item k
 * still waits for. When left[k] reaches zero the item's greeks are worked out and item_done is
 * called, so items can finish in another order than they stand in. Report_Of then turns a finished
 * item into a report.
 */
#include "book.hpp"

#include "workers.hpp"

namespace vudeviva::cli {

bool Price_Book(std::vector<Book_Item> &items, const Request &command, std::ostream *progress,
                const std::function<void(std::size_t)> &item_done) {
  // Every pricing of the book, with the item it belongs to.
  std::vector<Request> requests;
  std::vector<std::size_t> owner;
  std::vector<std::size_t> left(items.size(), 0);
  for (std::size_t k = 0; k < items.size(); ++k) {
    Book_Item &item = items[k];
    if (item.method == nullptr) continue;
    // Under the policy the greeks come with the pricing itself.
    std::vector<Request> mine = item.request.greeks && !item.request.greeks_policy
                                    ? Bumped_Requests(item.request)
                                    : std::vector<Request>{item.request};
    item.priced.assign(mine.size(), Priced{});
    left[k] = mine.size();
    for (Request &r : mine) {
      requests.push_back(std::move(r));
      owner.push_back(k);
    }
  }
  const Worker_Shape shape = Shape_For(command, requests.size());
  std::vector<Pricing_Task> tasks;
  std::vector<std::size_t> slot(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    requests[i].threads = shape.threads;
    // The task keeps a pointer into requests, so that vector must not grow or move until the
    // workers are through.
    tasks.push_back({items[owner[i]].method, &requests[i]});
    // Owners 0, 0, 0, 1 give slots 0, 1, 2, 0. The count restarts where the owner changes, which
    // works because the pricings of an item lie next to each other.
    slot[i] = i == 0 || owner[i] != owner[i - 1] ? 0 : slot[i - 1] + 1;
  }

  auto finish = [&](std::size_t k) {
    Book_Item &item = items[k];
    if (item.method != nullptr && item.request.greeks_policy)
      item.greeks = Policy_Greeks_Of(item.request, item.priced.at(0));
    else if (item.method != nullptr && item.request.greeks)
      item.greeks = Compute_Greeks(item.request, item.method, item.priced);
    item.done = true;
    item_done(k);
  };
  for (std::size_t k = 0; k < items.size(); ++k)
    if (items[k].method == nullptr) finish(k);

  Progress_Bar bar(tasks.empty() ? nullptr : progress, tasks.size());
  std::size_t priced = 0;
  bar.Update(0);
  const bool complete = Price_In_Workers(tasks, shape.jobs, [&](std::size_t i, Priced &&p) {
    const std::size_t k = owner[i];
    items[k].priced[slot[i]] = std::move(p);
    bar.Update(++priced);
    if (--left[k] == 0) finish(k);
  });
  bar.Finish();
  return complete;
}

Run_Report Report_Of(const Book_Item &item, PricingResult &view) {
  const Priced &base = item.priced.at(0);
  view = View_Of(base, item.method);
  return {&item.request, item.method, &view, base.seconds,
          base.interval ? &*base.interval : nullptr, item.greeks ? &*item.greeks : nullptr};
}

}  // namespace vudeviva::cli
