#include "run/recognise_hit.h"

#include <utility>

#include "extract/find_report.h"
#include "extract/offer_save.h"
#include "extract/saved_copy_patch.h"
#include "scan/block_io.h"

namespace zephran {

void RecogniseHit(RunState& run, const KindRow& row) {
  const std::int64_t start = run.ScanCursor - row.SignatureOffset;
  const auto complete = [&row, start](Find find) {
    if (find.Kind.empty()) find.Kind = row.Kind;
    if (find.Extension.empty()) find.Extension = row.Extension;
    find.Start = start;
    return find;
  };
  FindReporter reporter(run);
  const std::function<void(const Find&)> show = [&](const Find& soFar) {
    reporter.Show(complete(soFar));
  };
  const OffsetReader readAt = [&run, start](std::int64_t offset, std::span<std::uint8_t> into) {
    return ReadQuiet(run, start + offset, into);
  };
  Recognised result = row.Recognise({readAt, start, run.FileSizeSnapshot - start, show});
  if (result.Found) {
    const Find find = complete(std::move(*result.Found));
    reporter.Show(find);
    const std::optional<std::string> saved = OfferSave(run, start, *find.Size, find.Extension);
    if (saved && row.PatchAfterSave) PatchSavedCopy(run, *saved, *row.PatchAfterSave);
  }
  run.ScanCursor += result.Step.value_or(row.Step);  // to whatever OfferSave left there
}

}  // namespace zephran
