#include "tools/flow/atlas_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "solver/start_profile.h"
#include "util/profile_file.h"
#include "util/quoted_word.h"
#include "util/sha256.h"

namespace qf::flow {

namespace {

std::string quoted(const std::string& text) {
  return quoted_word(text, '\'');
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The lines of `text`, ended by LF, CRLF or CR alone.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else {
      line += c;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

// The directory part of `path` with its slash ("" for a name without one).
std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string atlas_file_place(const std::string& list_path, const atlas_file_member& m) {
  return "--atlas-files " + quoted(list_path) + ": line " + std::to_string(m.line) + ", " +
         quoted(m.name) + ": ";
}

std::string read_atlas_file_list(const std::string& list_path,
                                 std::vector<atlas_file_member>& members,
                                 std::vector<std::string>& notes) {
  const std::string list = "--atlas-files " + quoted(list_path) + ": ";
  struct stat info {};
  const bool listed = ::stat(list_path.c_str(), &info) == 0;
  if (listed && S_ISDIR(info.st_mode)) {
    return list + "is a directory, not a list of curve files";
  }
  // A list from a pipe (--atlas-files <(ls ...)) lives in no directory of its own: /dev/fd is
  // the pipe's, not its curves'.
  const bool has_directory = listed && S_ISREG(info.st_mode);
  std::ifstream in(list_path, std::ios::binary);
  if (!in) {
    return list + "cannot be read (" + std::strerror(errno) + ")";
  }
  std::ostringstream whole;
  whole << in.rdbuf();
  if (in.bad()) {
    return list + "cannot be read";
  }
  // NOTE: the list's own directory, not the working directory, is where its relative paths
  // start: a list written beside its curves names them as "egg.csv" and works from anywhere.
  const std::string base = directory_of(list_path);
  std::vector<atlas_file_member> read;
  std::vector<std::string> read_notes;
  std::map<std::string, std::size_t> by_name;
  std::map<std::pair<dev_t, ino_t>, std::size_t> by_file;
  const auto lines = lines_of(whole.str());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string entry = trimmed(lines[i]);
    if (entry.empty() || entry.front() == '#') {
      continue;
    }
    atlas_file_member m;
    m.name = entry;
    m.line = static_cast<long long>(i + 1);
    m.path = entry.front() == '/' ? entry : base + entry;
    const std::string place = atlas_file_place(list_path, m);
    if (entry.front() != '/' && !has_directory) {
      return place +
             "a list that is not a file in a directory (a pipe) has no directory for a "
             "relative path to start from; name the curve files by absolute paths";
    }
    for (const char c : entry) {
      if (c == ',' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        return place +
               "a file column of the table cannot hold a comma, a double quote or a "
               "control character; rename the file";
      }
    }
    if (const auto [at, fresh] = by_name.emplace(entry, read.size()); !fresh) {
      return place + "named again (first on line " + std::to_string(read[at->second].line) +
             "): each file is one member";
    }
    struct stat file_info {};
    if (::stat(m.path.c_str(), &file_info) == 0) {
      const auto [at, fresh] =
          by_file.emplace(std::pair{file_info.st_dev, file_info.st_ino}, read.size());
      if (!fresh) {
        return place + "the file of line " + std::to_string(read[at->second].line) + ", " +
               quoted(read[at->second].name) + ", again: each file is one member";
      }
    }
    profile_points points = read_profile_file(m.path);
    if (!points.problem.empty()) {
      // The path it was read from too, when the list's directory made it: the name alone would
      // leave the reader to guess where it was looked for.
      return place + points.problem + (m.path != m.name ? " (read as " + quoted(m.path) + ")" : "");
    }
    if (const profile_problem problem = check_profile(points.r, points.z);
        problem != profile_problem::none) {
      return place + refusal_text(problem, points.r, points.z);
    }
    if (std::string size = curve_size_note(points.r, points.z); !size.empty()) {
      read_notes.push_back(place + size);
    }
    for (const std::string& note : points.notes) {
      read_notes.push_back(place + note);
    }
    m.sha256 = sha256_of_file(m.path).value_or("");
    m.r = std::move(points.r);
    m.z = std::move(points.z);
    read.push_back(std::move(m));
  }
  if (read.empty()) {
    return list + "names no curve file (only empty lines and # comments)";
  }
  members = std::move(read);
  notes.insert(notes.end(), read_notes.begin(), read_notes.end());
  return {};
}

}  // namespace qf::flow
