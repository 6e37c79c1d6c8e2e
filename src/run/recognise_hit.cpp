#include "run/recognise_hit.h"

#include "extract/answer.h"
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

// Shows nothing: in a strict run a find is shown only once it has kept its kind's rules, so
// that a hit they drop leaves no line, not even of a kind that announces its finds early.
class Unannounced final : public FindAnnouncer {
 public:
  void Show(const Find&) override {}
};

// True when a find of the row is kept: always, and in a strict run when it keeps the row's
// header rules.
bool KeptByRun(const RunState& run, const KindRow& row, const OffsetReader& readAt,
               const Find& find) {
  return !run.Strict || !row.Strict || !row.Strict(readAt, *find.Size);
}

// What became of a find once it was offered: the file or the run ends after a failure, and
// the next pass begins one byte further on after "S".
HitOutcome AfterOffer(RunState& run, const KindRow& row, const Offer& offer, std::int64_t step) {
  if (offer.Copy.Uncreatable) return EndTheRun(1);
  TransferResult written = offer.Copy.Bytes;
  if (const std::optional<std::string>& saved = offer.Copy.Created) {
    if (row.PatchAfterSave &&
        PatchSavedCopy(run, *saved, *row.PatchAfterSave) == TransferResult::Failed)
      written = TransferResult::Failed;
    run.Out->Saved(*saved);
  }
  if (written == TransferResult::Failed) return EndThisFile();
  return StepOn(AnswerIs(offer.Answer, 'S') ? step + 1 : step);
}

}  // namespace

HitOutcome RecogniseHit(RunState& run, FileScan& scan, const KindRow& row) {
  const std::int64_t start = scan.ScanCursor - row.SignatureOffset;
  ClaimedBytes* const claim =
      row.Claims ? &scan.Claims[static_cast<std::size_t>(*row.Claims)] : nullptr;
  if (claim && claim->Hold(start)) return StepOn(row.Step);  // in a find made: dropped unread
  CompletedFinds finds(run, row, start);
  Unannounced unannounced;
  FindAnnouncer& announce = run.Strict ? static_cast<FindAnnouncer&>(unannounced) : finds;
  const OffsetReader readAt = QuietReaderFrom(scan, start);
  const ChainMemo::View chains =
      row.Chains
          ? scan.Window.ChainsFrom(*scan.SourceFile, scan.FileSizeSnapshot, *row.Chains, start)
          : NoChainMemo();
  Recognised result =
      row.Recognise({readAt, start, scan.FileSizeSnapshot - start, announce, chains});
  const std::int64_t step = result.Step.value_or(row.Step);
  if (!result.Found || !KeptByRun(run, row, readAt, *result.Found)) return StepOn(step);
  Find& find = *result.Found;
  finds.Complete(find);
  finds.ShowCompleted(find);
  if (claim) *claim = {start, start + *find.Size};  // saved or not
  return AfterOffer(run, row, OfferSave(run, scan, start, *find.Size, find.Extension), step);
}

}  // namespace zephran
