// Runs the built program in a fresh temporary directory, as a user would from a script.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

// A fresh directory that is removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return Path_; }
  std::filesystem::path operator/(const std::string& name) const { return Path_ / name; }

  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::optional<std::vector<std::uint8_t>> Read(const std::string& name) const;
  // The names in the directory, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path Path_;
};

struct RunResult {
  std::string Output;  // standard output, byte for byte
  int ExitCode = -1;
};

// Runs the program with the arguments in `directory`, standard input fed from `input` (a pipe;
// nullopt gives /dev/null), standard output captured through a pipe.
RunResult RunProgram(const std::filesystem::path& directory,
                     const std::vector<std::string>& arguments,
                     const std::optional<std::string>& input = std::nullopt);

std::vector<std::uint8_t> ToBytes(const std::string& text);

}  // namespace zephran::testing
