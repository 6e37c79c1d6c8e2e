/*
 * Parses a transcript file line by line into the fields of one expected run. Header lines are
 * matched by field name until "output:" appears; from there to the end of the file each line is
 * decoded as expected output, so that field has to come last. The file name and line number are
 * built once per line and passed down, so that an error in a header or an escape names its place.
 */
#include "support/transcript.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zephran::testing {

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// An output line without its closing "|", its escapes turned into the bytes they stand for.
std::string OutputLine(const std::string& line, const std::string& where) {
  if (line.empty() || line.back() != '|') throw std::runtime_error(where + ": no closing |");
  std::string bytes;
  // The bound stops short of the closing bar: "ab|" gives ab, and a lone "|" gives an empty line.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] != '\\') {
      bytes += line[i];
      continue;
    }
    // A backslash right before the closing bar has nothing to escape; it becomes a zero byte here
    // and so ends in the throw below.
    const char escaped = i + 2 < line.size() ? line[++i] : '\0';
    if (escaped == 'b') {
      bytes += '\b';
    } else if (escaped == 'a') {
      bytes += '\a';
    } else if (escaped == '\\') {
      bytes += '\\';
    } else {
      throw std::runtime_error(where + ": unknown escape");
    }
  }
  // getline has removed the line feed, so it is put back.
  return bytes + "\n";
}

}  // namespace

Transcript ReadTranscript(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path.string() + ": cannot be read");
  Transcript transcript;
  bool inOutput = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    const std::string where = path.filename().string() + ":" + std::to_string(++number);
    // Tested before the blank and comment checks, so that an output line beginning with "#" is
    // kept and an empty one is reported for its lacking bar.
    if (inOutput) {
      transcript.Output += OutputLine(line, where);
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) throw std::runtime_error(where + ": no field");
    const std::string field = line.substr(0, colon);
    const std::string value = line.substr(colon + 1);
    if (field == "input") {
      transcript.Input = Words(value).at(0);
    } else if (field == "run") {
      transcript.Arguments = Words(value);
    } else if (field == "answers") {
      // Appends, so several answers lines add up: "y n" becomes y and n, each with its line feed.
      for (const std::string& answer : Words(value)) transcript.Answers += answer + "\n";
    } else if (field == "exit") {
      transcript.ExitCode = std::stoi(value);
    } else if (field == "files") {
      transcript.Files = Words(value);
      std::ranges::sort(transcript.Files);
    } else if (field == "output") {
      inOutput = true;
    } else {
      throw std::runtime_error(where + ": unknown field " + field);
    }
  }
  // An "output:" with no lines after it passes and means that the run prints nothing.
  if (!inOutput) throw std::runtime_error(path.string() + ": no output");
  return transcript;
}

std::vector<std::filesystem::path> TranscriptFiles(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() == ".transcript") files.push_back(entry.path());
  }
  // A directory iterator promises no order, so sorting keeps the list the same from run to run.
  std::ranges::sort(files);
  return files;
}

}  // namespace zephran::testing
