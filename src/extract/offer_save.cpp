#include "extract/offer_save.h"

#include <string>

#include "extract/copy_out.h"
#include "extract/output_name.h"

namespace zephran {

std::optional<char> ReadAnswerLetter(RunState& run) {
  const std::optional<std::string> line = run.Con.ReadLine();
  run.Window.DropForAFreshView();  // the file may have been rewritten while the question waited
  if (!line || line->empty()) return std::nullopt;
  return (*line)[0];
}

bool OfferSave(RunState& run, std::int64_t start, std::int64_t size, std::string_view extension) {
  if (run.SkipAllFlag) return false;
  std::optional<char> answer;
  if (!run.SaveAllFlag) {
    run.Con.Write("Изволите записать (Y/N/A/S)? ");
    answer = ReadAnswerLetter(run);
    if (answer == 'S' || answer == 's') {
      run.SkipAllFlag = true;
      run.ScanCursor += 1;
    }
    if (answer == 'A' || answer == 'a') run.SaveAllFlag = true;
  }
  if (answer == 'Y' || answer == 'y' || run.SaveAllFlag) {
    const std::string name = MakeOutputName(run.OutputCounter) + std::string(extension);
    const bool created = CopyOut(run, start, size, name);
    ++run.OutputCounter;
    return created;
  }
  return false;
}

}  // namespace zephran
