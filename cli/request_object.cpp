/*
 * Turns one JSON object into a Request by way of the command line's own forms. Each value is
 * rewritten as the text its option would take and stored over a copy of the command's options;
 * Build_Request then does the rest, so both ways in share one set of rules. Faults are thrown as
 * exceptions inside and come out as text in the result's error field, so one bad object does not
 * stop the caller.
 */
#include "request_object.hpp"

#include <new>

namespace vudeviva::cli {

namespace {

using Json = nlohmann::ordered_json;

// The text the option would take on the command line; false: leave the
// default.
bool Text_Of(const Option_Entry &entry, const std::string &key, const Json &value,
             std::string &text) {
  if (value.is_null()) return false;
  if (entry.shape == Shape::Flag) {
    if (!value.is_boolean()) throw Usage_Error("'" + key + "' takes true or false");
    // A flag needs no text: true means given, and false makes the caller take the flag back.
    return value.get<bool>();
  }
  auto scalar = [&](const Json &v) {
    if (v.is_string()) return v.get<std::string>();
    // The shortest text that reads back as the same double.
    if (v.is_number()) return v.dump();
    throw Usage_Error("'" + key + "' takes a number, a text" +
                      (entry.shape == Shape::Scalar ? std::string() : " or an array of numbers") +
                      ", not " + v.dump());
  };
  // An array becomes the comma form of the command line: [100, 90] gives "100,90". Only numbers
  // are allowed inside, so a text with a comma of its own cannot add elements.
  if (value.is_array()) {
    if (entry.shape == Shape::Scalar) throw Usage_Error("'" + key + "' takes one value");
    if (value.empty()) throw Usage_Error("'" + key + "': empty array");
    text.clear();
    for (const Json &v : value) {
      if (!v.is_number()) throw Usage_Error("'" + key + "': " + v.dump() + " is not a number");
      if (!text.empty()) text += ',';
      text += v.dump();
    }
    return true;
  }
  text = scalar(value);
  return true;
}

}  // namespace

bool Command_Only(const std::string &option) {
  for (const char *own : {"--threads", "--jobs", "--methods", "--format", "--quiet"})
    if (option == own) return true;
  return false;
}

Object_Request Request_From_Text(const std::string &text, const Command_Line &command) {
  Object_Request out;
  try {
    Json object;
    try {
      object = Json::parse(text);
    } catch (const Json::parse_error &e) {
      throw Usage_Error(std::string("not valid JSON: ") + e.what());
    }
    if (!object.is_object()) throw Usage_Error("a request is a JSON object, not " + object.dump());
    // Taken before the other keys are checked, so that an error in one of them can still be
    // reported under the object's id.
    if (object.contains("id")) out.id = object["id"];

    const std::vector<Option_Entry> &table = Option_Table();
    // A copy, so that what one object sets does not reach the next.
    Command_Line line = command;
    line.file.clear();
    // texts and given run parallel to the option table and are indexed by its rows, so both need
    // its full size.
    line.texts.resize(table.size());
    line.given.resize(table.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
      const std::string &key = it.key();
      if (key == "id") continue;
      if (key == "method") {
        if (!it.value().is_string()) throw Usage_Error("'method' takes a text");
        out.method = it.value().get<std::string>();
        continue;
      }
      // "basis-dim" as on the command line, or "basis_dim" as in Python.
      std::string option = "--" + key;
      // Only the lookup uses the changed spelling; messages quote the key as it was written.
      for (char &c : option)
        if (c == '_') c = '-';
      std::size_t row = table.size();
      for (std::size_t i = 0; i < table.size(); ++i)
        if (Long_Name(table[i]) == option) row = i;
      if (row == table.size() || Command_Only(option))
        throw Usage_Error("unknown key '" + key + "'" +
                          (row == table.size() ? "" : " (an option of the whole batch)"));
      std::string value;
      if (Text_Of(table[row], key, it.value(), value)) {
        line.texts[row] = value;
        line.given[row] = true;
      } else if (table[row].shape == Shape::Flag || it.value().is_null()) {
        // Also withdraws an option given on the command line, so null or false in the object has
        // the last word.
        line.given[row] = false;
      }
    }
    if (out.method.empty()) throw Usage_Error("no 'method'");
    line.method = out.method;
    out.request = Build_Request(line, out.method);
  } catch (const std::bad_alloc &) {
    // Has to stand before the handler below, which would catch bad_alloc as well and report it as
    // a fault of the object.
    throw;
  } catch (const std::exception &e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace vudeviva::cli
