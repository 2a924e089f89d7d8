// The README's command-line examples run as written: every vudeviva-price
// command of its code blocks (a line ending in a backslash goes on with the
// next) exits 0 and prints no "#Error" and no "#Warning". The commands run
// from the top of the source tree with the built tool in place of the
// program name, through the shell, so their quoting is the reader's.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Example {
  int line;             // where the command starts, counted from 1
  std::string program;  // as written: "vudeviva-price", "build/vudeviva-price"
  std::string arguments;
};

// gtest shows a parameter by this, not by its bytes.
void PrintTo(const Example &e, std::ostream *os) {
  *os << "line " << e.line << ": " << e.program << " " << e.arguments;
}

std::string Strip(const std::string &s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool Indented(const std::string &line) {
  return line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0;
}

// The vudeviva-price commands of the code blocks of a Markdown text: fenced
// blocks, and indented blocks opened after a blank line.
std::vector<Example> Examples(const std::string &markdown) {
  std::vector<std::string> lines;
  std::istringstream in(markdown);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  std::vector<Example> examples;
  bool fenced = false, indented = false, after_blank = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string text = Strip(lines[i]);
    if (text.rfind("```", 0) == 0 && !Indented(lines[i])) {
      fenced = !fenced;
      indented = false;
      after_blank = false;
      continue;
    }
    if (!fenced) {
      if (text.empty()) {
        after_blank = true;
        continue;
      }
      indented = Indented(lines[i]) && (indented || after_blank);
      after_blank = false;
      if (!indented) continue;
    }
    std::string command = text.rfind("$ ", 0) == 0 ? Strip(text.substr(2)) : text;
    const std::string program = command.substr(0, command.find_first_of(" \t"));
    const std::string name = "vudeviva-price";
    if (program.size() < name.size() ||
        program.compare(program.size() - name.size(), name.size(), name) != 0 ||
        (program.size() > name.size() && program[program.size() - name.size() - 1] != '/'))
      continue;
    const int first = static_cast<int>(i) + 1;
    while (!command.empty() && command.back() == '\\' && i + 1 < lines.size()) {
      command.pop_back();
      command = Strip(command) + " " + Strip(lines[++i]);
    }
    examples.push_back({first, program, Strip(command.substr(program.size()))});
  }
  return examples;
}

std::vector<Example> Readme_Examples() {
  std::ifstream in(VUDEVIVA_README);
  std::stringstream text;
  text << in.rdbuf();
  return Examples(text.str());
}

// The extraction on a text that holds each kind of block.
TEST(ReadmeExamples, ExtractionFindsEveryCommandAndOnlyCommands) {
  const std::vector<Example> found = Examples(
      "Prose naming vudeviva-price loscb is no command.\n"
      "\n"
      "    $ build/vudeviva-price loscb --quiet\n"
      "    Method   loscb (LoScB_Price)\n"
      "\n"
      "    vudeviva-price tsrob --spot 36 \\\n"
      "          --strike 40 \\\n"
      "          -q\n"
      "a paragraph\n"
      "    vudeviva-price not-code, a paragraph's continuation\n"
      "\n"
      "```sh\n"
      "make price\n"
      "vudeviva-price compare --reps 2 --format json\n"
      "```\n"
      "    my-vudeviva-price loscb\n");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].line, 3);
  EXPECT_EQ(found[0].program, "build/vudeviva-price");
  EXPECT_EQ(found[0].arguments, "loscb --quiet");
  EXPECT_EQ(found[1].line, 6);
  EXPECT_EQ(found[1].arguments, "tsrob --spot 36 --strike 40 -q");
  EXPECT_EQ(found[2].line, 14);
  EXPECT_EQ(found[2].arguments, "compare --reps 2 --format json");
}

class ReadmeExample : public testing::TestWithParam<Example> {};

TEST_P(ReadmeExample, RunsCleanly) {
  const Example &e = GetParam();
  const std::string command = std::string("cd '") + VUDEVIVA_SOURCE_DIR + "' && '" +
                              VUDEVIVA_PRICE + "' " + e.arguments + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int status = pclose(pipe);
  const std::string where = "README.md line " + std::to_string(e.line) + ": " + e.program + " " +
                            e.arguments + "\n" + output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << where;
  EXPECT_EQ(output.find("#Error"), std::string::npos) << where;
  EXPECT_EQ(output.find("#Warning"), std::string::npos) << where;
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExample, testing::ValuesIn(Readme_Examples()),
                         [](const testing::TestParamInfo<Example> &info) {
                           return "Line" + std::to_string(info.param.line);
                         });

}  // namespace
