// The window's key table (app/window_keys.h) and its copies: keyboard()'s dispatch, the manual
// page's Keys section and the fuzzer's key alphabet. Each check names the copy and the entry
// that drifted.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/window_keys.h"

namespace qf {
namespace {

constexpr const char* manual_page = "packaging/man/quellform.1.in";

// The words of a roff request line after the request: blanks separate them, double quotes hold
// blanks together, "\-" is a minus.
std::vector<std::string> roff_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '\\' && k + 1 < line.size() && line[k + 1] == '-') {
      word += '-';
      ++k;
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The keys the manual page's "Keys" section has an entry for: the tag line after each .TP, a .B
// with one name (of one or more words) or a .BR with names alternating with their separators
// (", ").
std::set<std::string> manual_page_keys(const std::string& page) {
  std::istringstream lines(page);
  std::string line;
  bool in_keys = false;
  bool tag_next = false;
  std::set<std::string> keys;
  while (std::getline(lines, line)) {
    if (line.starts_with(".SS ") || line.starts_with(".SH ")) {
      in_keys = line == ".SS Keys";
      continue;
    }
    if (!in_keys) continue;
    if (line == ".TP") {
      tag_next = true;
      continue;
    }
    if (!tag_next) continue;
    tag_next = false;
    const std::vector<std::string> words = roff_words(line);
    if (words.empty()) continue;
    if (words[0] == ".BR") {
      for (std::size_t k = 1; k < words.size(); k += 2) keys.insert(words[k]);
    } else {
      // .B sets all its words in bold as one text: "Up arrow".
      std::string name;
      for (std::size_t k = 1; k < words.size(); ++k) name += (k > 1 ? " " : "") + words[k];
      keys.insert(name);
    }
  }
  return keys;
}

std::string file_text(const std::string& relative) {
  std::ifstream in(std::string(QUELLFORM_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The arrows are special keys, outside the table; the manual page lists them too.
const std::set<std::string> arrow_entries = {"Up arrow", "Down arrow", "Right arrow", "Left arrow"};

TEST(WindowKeyTable, EveryKeyHasOneEntryWithAHandlerAndWordsForItsRow) {
  std::set<unsigned char> codes;
  const auto keys = window_keys();
  ASSERT_FALSE(keys.empty());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const window_key& key = keys[k];
    EXPECT_TRUE(codes.insert(key.code).second) << "key " << key.name << " is in the table twice";
    EXPECT_NE(key.handler, nullptr) << key.name;
    EXPECT_EQ(find_window_key(key.code), &key) << key.name;
    if (k == 0) {
      EXPECT_NE(key.help, nullptr) << key.name << ": the first row needs words";
    }
  }
  EXPECT_EQ(find_window_key('x'), nullptr);
  EXPECT_EQ(find_window_key('F'), nullptr) << "the keys are lower case only";
}

TEST(WindowKeyTable, TheManualPagesKeysSectionNamesEveryKeyAndNoOther) {
  const std::string page = file_text(manual_page);
  ASSERT_FALSE(page.empty()) << manual_page << " cannot be read";
  const std::set<std::string> listed = manual_page_keys(page);
  std::set<std::string> table;
  for (const window_key& key : window_keys()) {
    table.insert(key.name);
    EXPECT_TRUE(listed.contains(key.name))
        << manual_page << ", section Keys: no entry for the key " << key.name
        << " of the window's key table (app/window_keys.cpp)";
  }
  for (const std::string& entry : listed) {
    EXPECT_TRUE(table.contains(entry) || arrow_entries.contains(entry))
        << manual_page << ", section Keys: the entry " << entry
        << " is no key of the window's key table (app/window_keys.cpp)";
  }
}

// The parser finds a key that is there and misses one that is taken out: a drifted copy fails.
TEST(WindowKeyTable, APlantedDriftInTheManualPageIsFound) {
  const std::string page = file_text(manual_page);
  ASSERT_TRUE(manual_page_keys(page).contains("r"));
  std::string drifted = page;
  const std::string entry = ".TP\n.B r\n";
  const std::size_t at = drifted.find(entry);
  ASSERT_NE(at, std::string::npos) << manual_page << " has no entry \".B r\"";
  drifted.erase(at, entry.size());
  EXPECT_FALSE(manual_page_keys(drifted).contains("r"));
  EXPECT_TRUE(manual_page_keys(drifted).contains("p")) << "the other entries stay";
  EXPECT_TRUE(manual_page_keys(page).contains("?")) << "the second name of a .BR entry";
}

// The fuzzer's seeds are written with a copy of the order of the keys it picks from
// (fuzzed_window_keys(), fuzz/make_corpus.py's PROGRAM_KEYS, a Python string): the same keys in
// the same places, so that a seed's key byte picks the key it was written for.
TEST(WindowKeyTable, TheCorpusWritersKeysAreTheTablesInOrder) {
  constexpr const char* writer = "fuzz/make_corpus.py";
  const std::string text = file_text(writer);
  const std::string head = "\nPROGRAM_KEYS = \"";
  const std::size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos) << writer << " has no PROGRAM_KEYS";
  std::string copy;
  for (std::size_t k = at + head.size(); k < text.size() && text[k] != '"'; ++k) {
    if (text[k] != '\\') {
      copy += text[k];
    } else if (text.compare(k, 2, "\\r") == 0) {
      copy += '\r';
      ++k;
    } else if (text.compare(k, 2, "\\x") == 0) {
      copy += static_cast<char>(std::stoi(text.substr(k + 2, 2), nullptr, 16));
      k += 3;
    } else {
      ADD_FAILURE() << writer << ": an escape PROGRAM_KEYS should not need at " << k - at;
    }
  }
  const auto keys = fuzzed_window_keys();
  EXPECT_EQ(copy.size(), keys.size()) << writer << ": PROGRAM_KEYS has another number of keys";
  for (std::size_t k = 0; k < keys.size(); ++k) {
    EXPECT_TRUE(k < copy.size() && static_cast<unsigned char>(copy[k]) == keys[k].code)
        << writer << ", PROGRAM_KEYS: place " << k << " should be the key " << keys[k].name;
  }
}

}  // namespace
}  // namespace qf
