// One recogniser per format family; the signature table binds them to its slots.
#pragma once

namespace zephran {

struct RunState;

void RecogniseStm(RunState& run);
void RecogniseS3m(RunState& run);
void RecogniseModMk(RunState& run);
void RecogniseModChn(RunState& run);
void RecogniseMod1xCh(RunState& run);
void RecogniseModTz(RunState& run);
void RecogniseMtm(RunState& run);
void RecogniseWav(RunState& run);
void RecogniseMidi(RunState& run);
void RecogniseVoc(RunState& run);
void RecogniseXm(RunState& run);

}  // namespace zephran
