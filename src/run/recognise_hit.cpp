#include "run/recognise_hit.h"

#include "extract/offer_save.h"
#include "extract/saved_copy_patch.h"
#include "scan/block_io.h"

namespace zephran {

namespace {

// A find as the row and the hit complete it: the row's name, its kind line and extension where
// the recogniser named none, and the start of the find.
class CompletedFinds final : public FindAnnouncer {
 public:
  CompletedFinds(RunState& run, const KindRow& row, std::int64_t start)
      : Report_(*run.Out), Row_(row), Start_(start) {
    Report_.FindBegins();
  }

  void Complete(Find& find) const {
    find.Name = Row_.Name;
    if (find.Kind.empty()) find.Kind = Row_.Kind;
    if (find.Extension.empty()) find.Extension = Row_.Extension;
    find.Start = Start_;
  }
  void Show(const Find& soFar) override {
    Find find = soFar;
    Complete(find);
    Report_.ShowFind(find);
  }
  void ShowCompleted(const Find& find) { Report_.ShowFind(find); }

 private:
  Report& Report_;
  const KindRow& Row_;
  std::int64_t Start_;
};

}  // namespace

void RecogniseHit(RunState& run, const KindRow& row) {
  const std::int64_t start = run.ScanCursor - row.SignatureOffset;
  CompletedFinds finds(run, row, start);
  const OffsetReader readAt = [&run, start](std::int64_t offset, std::span<std::uint8_t> into) {
    return ReadQuiet(run, start + offset, into);
  };
  const ChainMemo::View chains =
      row.Chains ? run.Window.ChainsFrom(*run.SourceFile, run.FileSizeSnapshot, *row.Chains, start)
                 : NoChainMemo();
  Recognised result = row.Recognise({readAt, start, run.FileSizeSnapshot - start, finds, chains});
  if (result.Found) {
    Find& find = *result.Found;
    finds.Complete(find);
    finds.ShowCompleted(find);
    const std::optional<std::string> saved = OfferSave(run, start, *find.Size, find.Extension);
    if (saved && row.PatchAfterSave) PatchSavedCopy(run, *saved, *row.PatchAfterSave);
    if (saved) run.Out->Saved(*saved);
  }
  run.ScanCursor += result.Step.value_or(row.Step);  // to whatever OfferSave left there
}

}  // namespace zephran
