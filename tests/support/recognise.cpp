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

void RunRecogniser(RunState& run, KindRecogniser recognise) { RecogniseHit(run, RowOf(recognise)); }

}  // namespace zephran::testing
