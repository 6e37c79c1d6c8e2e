#include "extract/offer_save.h"

#include "extract/answer.h"
#include "extract/copy_out.h"
#include "extract/output_name.h"

namespace zephran {

std::optional<std::string> OfferSave(RunState& run, std::int64_t start, std::int64_t size,
                                     std::string_view extension) {
  if (run.SkipAllFlag) return std::nullopt;
  std::optional<char> answer;
  if (!run.SaveAllFlag) {
    run.Out->SaveQuestion();
    answer = ReadAnswerLetter(run);
    if (AnswerIs(answer, 'S')) {
      run.SkipAllFlag = true;
      run.ScanCursor += 1;
    }
    if (AnswerIs(answer, 'A')) run.SaveAllFlag = true;
  }
  if (AnswerIs(answer, 'Y') || run.SaveAllFlag) {
    const std::string name = MakeOutputName(run.OutputCounter) + std::string(extension);
    std::optional<std::string> created = CopyOut(run, start, size, name);
    ++run.OutputCounter;
    return created;
  }
  return std::nullopt;
}

}  // namespace zephran
