/*
 * Settles one find's save from the run-wide flags or a fresh answer, then names and copies it.
 */
#include "extract/offer_save.h"

#include "extract/answer.h"
#include "extract/copy_out.h"
#include "extract/output_name.h"

namespace zephran {

Offer OfferSave(RunState& run, FileScan& scan, std::int64_t start, std::int64_t size,
                std::string_view extension) {
  if (run.SkipAllFlag) return {};
  Offer offer;
  if (!run.SaveAllFlag) {
    run.Out->SaveQuestion();
    offer.Answer = ReadAnswerLetter(run, scan);
    if (AnswerIs(offer.Answer, 'S')) run.SkipAllFlag = true;
    if (AnswerIs(offer.Answer, 'A')) run.SaveAllFlag = true;
  }
  // Tested after the flags are set, so the "A" just given saves this find too.
  if (AnswerIs(offer.Answer, 'Y') || run.SaveAllFlag) {
    const std::string name = MakeOutputName(run.OutputCounter) + std::string(extension);
    offer.Copy = CopyOut(run, scan, start, size, name);
    // A declined overwrite also uses up the number; an uncreatable file does not.
    if (!offer.Copy.Uncreatable) ++run.OutputCounter;
  }
  return offer;
}

}  // namespace zephran
