/*
 * Runs one pricing and copies what it gave out of the library's record into a Priced that owns its
 * memory. The record is freed on leaving, also by an exception. A Priced can then go two ways:
 * View_Of lends it back as a library record for the reports, and Serialise and Deserialise carry
 * it between processes as bytes. Those two must list the same fields in the same order, so a
 * change to one needs the same change in the other.
 */
#include "pricing.hpp"

#include <chrono>
#include <cstdint>
#include <cstring>

#include "bytes.hpp"

namespace vudeviva::cli {

namespace {

// Frees the price vectors whatever happens next.
struct Result_Guard {
  // Zeroed first, so that the destructor finds null vectors if the pricing throws before the
  // record is assigned.
  PricingResult result{};
  ~Result_Guard() { Free_PricingResult(&result); }
};

}  // namespace

Priced Price(const PricingMethod *method, const Request &request, ProgressSink progress,
             void *context) {
  // The runs below take the addresses of these records, so they have to live until the last run
  // has returned.
  const Records records = Make_Records(request);
  Set_Number_Threads(request.threads);
  Result_Guard guard;
  Priced p;
  const auto start = std::chrono::steady_clock::now();
  // With both asked for, the interval's run comes first and gives the reported prices; the greeks
  // then follow in a run of their own, after the clock has stopped.
  if (request.interval) {
    p.interval.emplace();
    const IntervalSettings settings{request.lower_paths, request.outer, request.inner, 0};
    guard.result = Run_Interval(method, &records.method, &records.model, &records.option,
                                &settings, &*p.interval, progress, context);
  } else if (request.greeks_policy) {
    p.greeks.emplace();
    guard.result =
        Price_With_Policy_Greeks(method, request, records, progress, context, *p.greeks);
  } else {
    guard.result = Run_Repetitions(method, &records.method, &records.model, &records.option,
                                   progress, context);
  }
  const auto stop = std::chrono::steady_clock::now();
  // The pricing's time: the interval's parts and the greeks are timed on
  // their own.
  p.seconds = std::chrono::duration<double>(stop - start).count() -
              (p.interval ? p.interval->Seconds : 0.0) - (p.greeks ? p.greeks->seconds : 0.0);
  if (request.interval && request.greeks_policy) {
    // Each keeps its own policy: the pricing again (the same draws, the
    // same prices), for the greeks alone.
    p.greeks.emplace();
    // A second guard, since this run returns a record of its own: its prices are freed unread and
    // only the greeks stay.
    Result_Guard again;
    again.result = Price_With_Policy_Greeks(method, request, records, nullptr, nullptr, *p.greeks);
  }
  const PricingResult &r = guard.result;
  p.count = r.Number_Prices > 0 ? r.Number_Prices : 0;
  p.has_bprice = method->Has_BPrice != 0;
  p.has_fprice = method->Has_FPrice != 0;
  // A null vector leaves the copy empty, which the size check below then catches.
  if (p.has_bprice && r.BPrice != nullptr) p.bprice.assign(r.BPrice, r.BPrice + p.count);
  if (p.has_fprice && r.FPrice != nullptr) p.fprice.assign(r.FPrice, r.FPrice + p.count);
  // A vector the loop could not fill counts no price.
  if ((p.has_bprice && p.bprice.size() != std::size_t(p.count)) ||
      (p.has_fprice && p.fprice.size() != std::size_t(p.count))) {
    // All or nothing: if one of the two fields is short, the other is dropped too, so that count
    // holds for both.
    p.count = 0;
    p.bprice.clear();
    p.fprice.clear();
  }
  // strnlen stops at the end of the array, so a message that fills it without a terminator is
  // still read within bounds.
  p.message.assign(r.Message, strnlen(r.Message, sizeof r.Message));
  return p;
}

PricingResult View_Of(const Priced &p, const PricingMethod *method) {
  PricingResult r{};
  r.Type_Name = method->Type_Name;
  r.Number_Prices = p.count;
  // The record's pointers are not const; the cast is only for reading, and nothing may be freed
  // through this view.
  r.BPrice = p.has_bprice ? const_cast<double *>(p.bprice.data()) : nullptr;
  r.FPrice = p.has_fprice ? const_cast<double *>(p.fprice.data()) : nullptr;
  // A message too long for the record is cut to leave room for the terminator.
  const std::size_t n = p.message.size() < sizeof r.Message ? p.message.size()
                                                            : sizeof r.Message - 1;
  std::memcpy(r.Message, p.message.data(), n);
  r.Message[n] = '\0';
  return r;
}

std::string Serialise(const Priced &p) {
  std::string out;
  Put(out, std::int64_t(p.count));
  Put(out, std::uint8_t(p.has_bprice));
  Put(out, std::uint8_t(p.has_fprice));
  Put(out, p.seconds);
  Put_Text(out, p.message);
  for (const std::vector<double> *v : {&p.bprice, &p.fprice}) Put_Doubles(out, *v);
  Put(out, std::uint8_t(p.interval.has_value()));
  if (p.interval) Put(out, *p.interval);
  Put(out, std::uint8_t(p.greeks.has_value()));
  if (p.greeks) Serialise_Greeks(*p.greeks, out);
  return out;
}

// Reads in the order Serialise wrote. On failure p may already be partly filled, so it is of use
// only when this returns true.
bool Deserialise(const std::string &in, Priced &p) {
  std::size_t at = 0;
  std::int64_t count = 0;
  std::uint8_t b = 0, f = 0;
  // The range check comes before the conversion to int, which could otherwise change the value.
  if (!Take(in, at, count) || !Take(in, at, b) || !Take(in, at, f) || !Take(in, at, p.seconds) ||
      !Take_Text(in, at, p.message) || count < 0 || count > INT32_MAX)
    return false;
  p.count = int(count);
  p.has_bprice = b != 0;
  p.has_fprice = f != 0;
  for (std::vector<double> *v : {&p.bprice, &p.fprice})
    if (!Take_Doubles(in, at, *v)) return false;
  std::uint8_t has_interval = 0;
  if (!Take(in, at, has_interval)) return false;
  p.interval.reset();
  if (has_interval != 0) {
    PriceInterval interval;
    if (!Take(in, at, interval)) return false;
    // The struct arrives as raw bytes; ending its text here keeps later readers of Message inside
    // the array.
    interval.Message[sizeof interval.Message - 1] = '\0';
    p.interval = interval;
  }
  std::uint8_t has_greeks = 0;
  if (!Take(in, at, has_greeks)) return false;
  p.greeks.reset();
  if (has_greeks != 0) {
    Greeks greeks;
    if (!Deserialise_Greeks(in, at, greeks)) return false;
    p.greeks = std::move(greeks);
  }
  // Bytes left over mean that the two sides disagree about the layout, so they count as a failure.
  return at == in.size();
}

}  // namespace vudeviva::cli
