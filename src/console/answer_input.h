// Answer lines cut from input that arrives in stretches, shared by the consoles of every system.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zephran {

class AnswerInput {
 public:
  // Reads the next stretch of input into its argument; false at the end of input or on an error.
  using Fill = std::function<bool(std::string& into)>;
  // Shows what was read, where the input is not echoed by a terminal or console.
  using Echo = std::function<void(std::string_view bytes)>;

  // Reads up to the next "\n" or the end of input without holding the whole line: only its
  // start is kept, so a line of any length costs no more memory than a short one. One trailing
  // "\r" is dropped. nullopt at the end of input, once no byte of a line is left. `echo` may be
  // empty: nothing is shown then.
  std::optional<std::string> ReadLine(const Fill& fill, const Echo& echo);

 private:
  struct Line {
    std::string Kept;                 // the start of the line
    bool Started = false;             // a byte or the line end has been read
    bool HeldCarriageReturn = false;  // a "\r" that is dropped if the line ends after it
  };
  void Take(std::string_view bytes, Line& line, const Echo& echo) const;
  void Keep(std::string_view bytes, Line& line, const Echo& echo) const;

  std::string Bytes_;  // the stretch read last
  std::size_t Start_ = 0;
  bool Ended_ = false;
};

}  // namespace zephran
