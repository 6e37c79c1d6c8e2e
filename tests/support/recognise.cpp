/*
 * Looks up a recogniser's table row by function pointer, runs the hit through RecogniseHit with
 * that row, then advances the ScanCursor from the outcome and the file size snapshot.
 */
#include "support/recognise.h"

#include <algorithm>
#include <stdexcept>

#include "formats/kind_table.h"
#include "run/recognise_hit.h"

namespace zephran::testing {

const KindRow& RowOf(KindRecogniser recognise) {
  const auto row = std::ranges::find(KindTable, recognise, &KindRow::Recognise);
  if (row == KindTable.end()) throw std::logic_error("a recogniser without a row");
  return *row;
}

HitOutcome RunRecogniser(RunState& run, FileScan& scan, KindRecogniser recognise) {
  const HitOutcome outcome = RecogniseHit(run, scan, RowOf(recognise));
  // After EndRun the cursor stays where the hit left it.
  if (outcome.Then != HitOutcome::Next::EndRun) {
    scan.ScanCursor = CursorAfter(scan.ScanCursor, outcome, scan.FileSizeSnapshot);
  }
  return outcome;
}

}  // namespace zephran::testing
