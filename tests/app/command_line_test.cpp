// The window program's command line, read before any window or display exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace qf {
namespace {

struct parsed {
  command_line line;
  std::vector<std::string> glut;  // glut_arguments as text, without the final null
  bool null_terminated;
};

parsed read(std::vector<std::string> words) {
  words.insert(words.begin(), "quellform");
  static std::vector<std::string> storage;  // keeps the pointers valid for the checks
  storage = words;
  std::vector<char*> argv;
  for (std::string& w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);
  parsed p{read_command_line(static_cast<int>(storage.size()), argv.data()), {}, false};
  for (char* a : p.line.glut_arguments) {
    if (a != nullptr) p.glut.emplace_back(a);
  }
  p.null_terminated = !p.line.glut_arguments.empty() && p.line.glut_arguments.back() == nullptr;
  return p;
}

TEST(CommandLine, OwnOptionsAndGlutOptions) {
  struct case_ {
    std::vector<std::string> words;
    start_action action;
    bool info;
    std::vector<std::string> glut;
  };
  const case_ cases[] = {
      {{}, start_action::run, false, {"quellform"}},
      {{"--info"}, start_action::run, true, {"quellform"}},
      {{"-display", ":3", "--info", "-geometry", "640x480+10+20"},
       start_action::run,
       true,
       {"quellform", "-display", ":3", "-geometry", "640x480+10+20"}},
      {{"-iconic", "-direct", "-indirect", "-gldebug", "-sync"},
       start_action::run,
       false,
       {"quellform", "-iconic", "-direct", "-indirect", "-gldebug", "-sync"}},
      {{"-display", "--help"}, start_action::run, false, {"quellform", "-display", "--help"}},
      {{"--help"}, start_action::help, false, {}},
      {{"-h"}, start_action::help, false, {}},
      {{"--info", "--version", "--bogus"}, start_action::version, true, {}},
      {{"--help", "--version"}, start_action::help, false, {}},
  };
  for (const case_& c : cases) {
    const parsed p = read(c.words);
    const std::string name = testing::PrintToString(c.words);
    EXPECT_EQ(p.line.action, c.action) << name;
    EXPECT_EQ(p.line.info, c.info) << name;
    EXPECT_EQ(p.glut, c.glut) << name;
    EXPECT_TRUE(p.null_terminated) << name;
    EXPECT_TRUE(p.line.message.empty()) << name;
  }
}

TEST(CommandLine, AnythingElseIsOneLineNamingIt) {
  struct case_ {
    std::vector<std::string> words;
    std::string message;
  };
  const case_ cases[] = {
      {{"--bogus"}, "quellform: unknown option \"--bogus\" (quellform --help lists the options)"},
      {{"--info", "-x"}, "quellform: unknown option \"-x\" (quellform --help lists the options)"},
      {{"shape.json"},
       "quellform: unexpected argument \"shape.json\" (quellform --help lists the options)"},
      {{"-geometry"}, "quellform: -geometry needs a value (quellform --help lists the options)"},
      {{"-sync", "-display"},
       "quellform: -display needs a value (quellform --help lists the options)"},
      {{"--bogus", "--help"},
       "quellform: unknown option \"--bogus\" (quellform --help lists the options)"},
      // Control characters in a word are shown as escapes, so that the message stays one line
      // and sends the terminal nothing but text; other bytes (UTF-8 names) as they are.
      {{"a\nb"}, "quellform: unexpected argument \"a\\nb\" (quellform --help lists the options)"},
      {{"-\x1b[2J\r\t\x7f"},
       "quellform: unknown option \"-\\x1b[2J\\r\\t\\x7f\" (quellform --help lists the options)"},
      {{"fl\xc3\xa4" "che\\\""},
       "quellform: unexpected argument \"fl\xc3\xa4" "che\\\\\\\"\" (quellform --help lists the "
       "options)"},
  };
  for (const case_& c : cases) {
    const parsed p = read(c.words);
    EXPECT_EQ(p.line.action, start_action::error) << c.message;
    EXPECT_EQ(p.line.message, c.message);
    for (std::size_t k = 0; k < p.line.message.size(); ++k) {
      const auto byte = static_cast<unsigned char>(p.line.message[k]);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "control character at " << k << ": " << c.message;
    }
  }
}

TEST(CommandLine, HelpAndVersionTexts) {
  const std::string help = help_text();
  EXPECT_TRUE(help.starts_with("Usage: quellform [--info] [GLUT options]\n"));
  for (const char* option : {"--info", "--help", "--version", "-display", "-geometry"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.find("\nspace "), std::string::npos) << "the key table follows";
  EXPECT_TRUE(help.ends_with("\n"));
  EXPECT_EQ(version_text(), "quellform " QUELLFORM_VERSION "\n");
}

}  // namespace
}  // namespace qf
