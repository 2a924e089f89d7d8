/*
 * Prices a batch of requests, one JSON object per input line, and writes one result per non-blank
 * line as JSON or CSV. All lines are parsed before the first pricing, since the CSV header needs
 * the largest asset count among the lines that ask for greeks. A faulty line keeps a null method
 * in its Book_Item and still gets a result carrying its error. Price_Book then reports finished
 * items through a callback, which writes them in input order. The texts, lines and items vectors
 * share one index throughout.
 */
#include "batch.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "book.hpp"
#include "command.hpp"
#include "request_object.hpp"

namespace vudeviva::cli {

namespace {

using Json = nlohmann::ordered_json;

// The shell convention for a process ended by an interrupt: 128 plus signal number 2.
constexpr int Exit_Interrupted = 130;

struct Line {
  int number = 0;  // in the file, from 1
  Json id;
  std::string method;
  std::string error;  // the line's own fault: not JSON, an unknown key, ...
};

std::vector<std::pair<int, std::string>> Read_Lines(std::istream &in) {
  std::vector<std::pair<int, std::string>> lines;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    // getline leaves the carriage return of a CRLF line ending in the text.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    lines.emplace_back(number, text);
  }
  return lines;
}

// Indent -1 keeps the document on a single line, and the replace handler substitutes invalid
// UTF-8, which dump would otherwise answer with an exception.
std::string Dump_Line(const Json &j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The result of a line: its id and number, then the document of the run.
Json Line_Document(const Line &line, const Book_Item &item, bool &failed) {
  // The ordered JSON type keeps insertion order, so id and line come first in the output.
  Json doc = {{"id", line.id}, {"line", line.number}};
  if (item.method == nullptr) {
    doc["method"] = line.method.empty() ? Json(nullptr) : Json(line.method);
    doc["error"] = true;
    doc["message"] = line.error;
    failed = true;
    return doc;
  }
  PricingResult view;
  const Run_Report report = Report_Of(item, view);
  failed = Failed(report);
  doc.update(Json_Document(report));
  return doc;
}

// CSV: a field with a comma, a quote or a line break between quotes.
std::string Csv_Field(const std::string &s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  // A quote inside the field is doubled: a"b becomes "a""b".
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// A number that Json_Number turns into null leaves an empty cell.
std::string Csv_Number(double v) { return Json_Number(v).is_null() ? "" : Json_Number(v).dump(); }

// The flat table: the main figures of each line; with greeks, one column
// per asset up to the largest dimension of the lines that ask for them.
class Csv {
 public:
  explicit Csv(int greek_assets) : assets_(greek_assets) {}

  std::string Header() const {
    // The column order here must match the order in which Row pushes its cells. With two assets
    // the greeks add 6 x 2 + 2 = 14 columns to these twelve.
    std::string h =
        "line,id,method,error,repetitions,paths,BPrice_mean,BPrice_se,FPrice_mean,FPrice_se,"
        "seconds,message";
    if (assets_ > 0) {
      for (const char *g : {"delta", "delta_se", "gamma", "gamma_se", "vega", "vega_se"})
        for (int j = 1; j <= assets_; ++j) {
          h += ',';
          h += g;
          h += '_';
          h += std::to_string(j);
        }
      h += ",rho,rho_se";
    }
    return h + "\n";
  }

  // Expects the doc that Line_Document built for the same line, and item.priced not yet cleared.
  std::string Row(const Line &line, const Book_Item &item, const Json &doc) const {
    std::vector<std::string> cells = {
        std::to_string(line.number),
        line.id.is_string() ? line.id.get<std::string>() : line.id.is_null() ? "" : Dump_Line(line.id),
        line.method, doc["error"].get<bool>() ? "true" : "false"};
    std::string message = doc["message"].get<std::string>();
    if (item.method == nullptr) {
      // Seven empty cells stand for repetitions through seconds, so the message stays in its
      // column.
      cells.resize(cells.size() + 7);
    } else {
      cells.push_back(std::to_string(item.priced[0].count));
      cells.push_back(std::to_string(item.request.paths));
      for (const char *field : {"BPrice", "FPrice"}) {
        // doc is const, so [] on a missing key would be undefined behaviour; hence the test before
        // reading.
        const bool has = doc["statistics"].contains(field);
        cells.push_back(has ? Number_Cell(doc["statistics"][field]["mean"]) : "");
        cells.push_back(has ? Number_Cell(doc["statistics"][field]["stderr"]) : "");
      }
      cells.push_back(Number_Cell(doc["seconds"]));
      if (item.greeks && !item.greeks->error.empty()) message += " greeks: " + item.greeks->error;
    }
    cells.push_back(message);
    if (assets_ > 0) {
      const Greeks *g = item.greeks ? &*item.greeks : nullptr;
      // Same order as the names in Header. A line without greeks, or with fewer assets than the
      // widest one, is padded with empty cells to keep every row the same width.
      for (auto member : {&Greeks::delta, &Greeks::delta_se, &Greeks::gamma, &Greeks::gamma_se,
                          &Greeks::vega, &Greeks::vega_se})
        for (int j = 0; j < assets_; ++j)
          cells.push_back(g != nullptr && std::size_t(j) < (g->*member).size()
                              ? Csv_Number((g->*member)[j])
                              : "");
      cells.push_back(g != nullptr ? Csv_Number(g->rho) : "");
      cells.push_back(g != nullptr ? Csv_Number(g->rho_se) : "");
    }
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) row += ',';
      row += Csv_Field(cells[i]);
    }
    return row + "\n";
  }

 private:
  static std::string Number_Cell(const Json &v) { return v.is_null() ? "" : v.dump(); }
  int assets_;
};

}  // namespace

// Returns 130 when interrupted, else the run error code if a line failed or the output could not
// be written. An unreadable input file throws Usage_Error before anything is written.
int Run_Batch(const Parse_Outcome &parsed, const Method_List &methods, std::istream &in,
              std::ostream &out, std::ostream &err) {
  const Request &command = parsed.request;
  const std::string &file = parsed.line.file;
  std::vector<std::pair<int, std::string>> texts;
  if (file == "-") {
    texts = Read_Lines(in);
  } else {
    std::ifstream stream(file);
    if (!stream) throw Usage_Error("batch: cannot read '" + file + "'");
    texts = Read_Lines(stream);
  }

  std::vector<Line> lines(texts.size());
  std::vector<Book_Item> items(texts.size());
  int greek_assets = 0;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    Object_Request o = Request_From_Text(texts[k].second, parsed.line);
    Line &line = lines[k];
    line.number = texts[k].first;
    line.id = o.id;
    line.method = o.method;
    line.error = o.error;
    if (line.error.empty()) {
      try {
        // If this throws, the method stays null, which is how Line_Document and Row recognise a
        // faulty line.
        items[k].method = Method_Named(methods, o.method, "");
        items[k].request = std::move(o.request);
        if (items[k].request.greeks && items[k].request.dimension() > greek_assets)
          greek_assets = items[k].request.dimension();
      } catch (const Usage_Error &e) {
        line.error = e.what();
      }
    }
  }

  const bool csv = command.format == Output_Format::Csv;
  const Csv table(greek_assets);
  std::size_t next = 0;
  bool failed = false, unwritable = false;
  if (csv) unwritable = !Write_Output(out, err, table.Header());
  std::vector<bool> written(items.size(), false);
  // A line that cannot be written fails the batch; none is written after it.
  auto write = [&](std::size_t k) {
    bool line_failed = false;
    const Json doc = Line_Document(lines[k], items[k], line_failed);
    // After a write failure the document is still built above, as it also tells whether the line
    // failed.
    if (!unwritable)
      unwritable = !Write_Output(out, err, csv ? table.Row(lines[k], items[k], doc)
                                               : Dump_Line(doc) + "\n");
    failed = failed || line_failed;
    written[k] = !unwritable;
    // The figures are released once the line is handled, so memory does not grow with the finished
    // lines; Row reads them and has to run first.
    items[k].priced.clear();
  };
  // The lines in the order of the input, each as soon as those before it.
  auto item_done = [&](std::size_t) {
    while (next < items.size() && items[next].done) write(next++);
  };
  // Items may finish out of order: if 2 ends first nothing is written, then 0 writes itself, then
  // 1 writes both 1 and 2.
  const bool complete = Price_Book(items, command, command.quiet ? nullptr : &err, item_done);
  if (!complete) {
    // Every finished line, even those after a line that never finished.
    std::size_t finished = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
      // The written flags keep lines already output in sequence from appearing twice.
      if (items[k].done && !written[k]) write(k);
      finished += written[k];
    }
    err << "vudeviva-price: interrupted; " << finished << " of " << items.size()
        << " requests written\n";
    return Exit_Interrupted;
  }
  return failed || unwritable ? Exit_Run_Error : Exit_Success;
}

}  // namespace vudeviva::cli
