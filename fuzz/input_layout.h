// How a fuzz input is split into the parts of a run: the answers typed at the questions, the
// switches or the signature, the hit position, and the scanned file's bytes. Shared by the
// harnesses, which decode inputs, and the seed generator, which encodes fixtures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zephran::fuzzing {

// The lines an answer byte stands for: the four letters in both cases, an empty line, a line
// that begins with a blank, and a long one.
inline constexpr std::array<std::string_view, 12> AnswerLines = {
    "y", "n", "a", "s", "Y", "N", "A", "S", "", " y", "yes please", "\r"};
// At most this many answers; after them input has ended, which answers no.
inline constexpr std::size_t MaxAnswers = 15;

// The switches a whole-run input can give, one bit each; none at all enables every slot.
inline constexpr std::array<std::string_view, 8> SwitchTexts = {"/STM", "/S3M", "/MOD", "/MTM",
                                                                "/WAV", "/MID", "/VOC", "/xm"};
// The switch bits of the whole run of the kinds beyond the eight, in two mask bytes.
inline constexpr auto NewKindSwitchTexts = std::to_array<std::string_view>(
    {"/IT", "/aiff", "/AU", "/ogg", "/FLAC", "/mp3", "/ALL", "/STRICT", "/wv", "/MODX"});

// The switch bits of the whole run with "/DEEP" (which it always gives), in one mask byte.
inline constexpr std::array<std::string_view, 8> DeepSwitchTexts = {
    "/ALL", "/WAV", "/ogg", "/MOD", "/xm", "/STRICT", "/mp3", "/deep"};

// The mask bytes a whole run reads for `switchCount` switches, one bit each.
constexpr std::size_t SwitchMaskBytes(std::size_t switchCount) { return (switchCount + 7) / 8; }

// Reads the input front to back; past its end every byte reads as zero.
class InputReader {
 public:
  explicit InputReader(std::span<const std::uint8_t> input) : Input_(input) {}

  std::uint8_t Byte() { return At_ < Input_.size() ? Input_[At_++] : 0; }
  std::uint16_t Le16() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  std::vector<std::string> Answers() {
    std::vector<std::string> answers(Byte() % (MaxAnswers + 1));
    for (std::string& answer : answers) answer = AnswerLines[Byte() % AnswerLines.size()];
    return answers;
  }
  std::vector<std::uint8_t> Rest() {
    std::vector<std::uint8_t> rest(Input_.begin() + static_cast<std::ptrdiff_t>(At_), Input_.end());
    At_ = Input_.size();
    return rest;
  }

 private:
  std::span<const std::uint8_t> Input_;
  std::size_t At_ = 0;
};

// Answer bytes, as indexes into AnswerLines.
using AnswerScript = std::vector<std::uint8_t>;

inline void AppendAnswers(std::vector<std::uint8_t>& input, const AnswerScript& answers) {
  input.reserve(input.size() + 1 + answers.size());
  input.push_back(static_cast<std::uint8_t>(answers.size()));
  input.insert(input.end(), answers.begin(), answers.end());
}

// Whole run: answers, the switch mask (little-endian, `maskBytes` long), then the scanned file.
inline std::vector<std::uint8_t> EncodeWholeRun(const AnswerScript& answers,
                                                std::uint16_t switchMask,
                                                std::span<const std::uint8_t> file,
                                                std::size_t maskBytes = 1) {
  std::vector<std::uint8_t> input;
  AppendAnswers(input, answers);
  for (std::size_t k = 0; k < maskBytes; ++k) {
    input.push_back(static_cast<std::uint8_t>(switchMask >> (8 * k)));
  }
  input.insert(input.end(), file.begin(), file.end());
  return input;
}

// One recogniser: answers, which of its signatures, the hit position (16 bits, taken modulo
// the file size), then the scanned file; the signature is written into the file at the hit.
inline std::vector<std::uint8_t> EncodeRecogniserCall(const AnswerScript& answers,
                                                      std::uint8_t signatureIndex,
                                                      std::uint16_t hitPosition,
                                                      std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> input;
  AppendAnswers(input, answers);
  input.push_back(signatureIndex);
  input.push_back(static_cast<std::uint8_t>(hitPosition & 0xFF));
  input.push_back(static_cast<std::uint8_t>(hitPosition >> 8));
  input.insert(input.end(), file.begin(), file.end());
  return input;
}

// Mask matcher: the pattern, a zero byte, then the name.
inline std::vector<std::uint8_t> EncodePatternAndName(std::string_view pattern,
                                                      std::string_view name) {
  std::vector<std::uint8_t> input(pattern.begin(), pattern.end());
  input.push_back(0);
  input.insert(input.end(), name.begin(), name.end());
  return input;
}

}  // namespace zephran::fuzzing
