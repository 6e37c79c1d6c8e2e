// Writes the benchmark inputs: zephran_bench_inputs <directory> [scale]
// scale 1 gives the full set (1 GiB files, 100 and 200 MiB dense files); 0.1 a tenth of it.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "inputs.h"

// Writes the three sets one after the other and leaves out files that are already there. A
// writer's exception is not caught here, so a failed write ends the program before the later
// files.
int main(int argc, char** argv) {
  using zephran::bench::InputKind;
  if (argc < 2) {
    std::cerr << "usage: zephran_bench_inputs <directory> [scale]\n";
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  // The scale acts on the first set only; the hostile and deep files have fixed sizes. atof gives
  // 0 for text that is no number, and the first set's files are then empty.
  const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  std::filesystem::create_directories(directory);
  struct Input {
    InputKind Kind;
    std::uint64_t MiB;
  };
  const Input inputs[] = {
      {InputKind::NoFinds, 1024},  {InputKind::Finds, 1024},  {InputKind::NearMisses, 1024},
      {InputKind::Dense, 100},     {InputKind::Dense, 200},   {InputKind::Fragments, 100},
      {InputKind::Fragments, 200}, {InputKind::FfRich, 1024}, {InputKind::Wave, 1024},
      {InputKind::FfSyncs, 100},
  };
  for (const Input& input : inputs) {
    // The cast drops the fraction: 1,024 MiB at scale 0.1 is 107,374,182.4 and becomes 107,374,182
    // bytes.
    const auto size = static_cast<std::uint64_t>(static_cast<double>(input.MiB << 20) * scale);
    // The name keeps the unscaled size, so "dense-100M.bin" holds 10 MiB at scale 0.1.
    const std::string name = std::string(zephran::bench::InputName(input.Kind)) + "-" +
                             std::to_string(input.MiB) + "M.bin";
    const std::filesystem::path path = directory / name;
    // As the name does not tell the scale, the size must match too, or a run at another scale
    // would keep the old file. The existence test comes first because file_size throws for a
    // missing path.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == size) continue;
    std::cout << "writing " << path.string() << "\n" << std::flush;
    zephran::bench::WriteInput(input.Kind, size, path.string());
  }
  using zephran::bench::HostileKind;
  for (const HostileKind kind :
       {HostileKind::XmSlidingInstruments, HostileKind::MidiChainDropped,
        HostileKind::MidiChainFinds,       HostileKind::VocHeadersIntoChain,
        HostileKind::S3mDistinctTables,    HostileKind::ItHeadersIntoChain,
        HostileKind::OggChainOfStreams,    HostileKind::ItMarksRepeated,
        HostileKind::ItFullCounts,         HostileKind::ItSharedSamples,
        HostileKind::OggOpenings,          HostileKind::OggLongPages,
        HostileKind::FlacFirstFrames,      HostileKind::FlacPaddingStarts,
        HostileKind::FlacLongResiduals,    HostileKind::Mp3ReservedEmphasis,
        HostileKind::Id3FramesOfHeaders,   HostileKind::Id3HugeFrames,
        HostileKind::Mp3FramesInApeItems,  HostileKind::Id3TagsBeforeDropped}) {
    const std::filesystem::path path =
        directory / (std::string(zephran::bench::HostileName(kind)) + ".bin");
    // Existence alone decides here, so after a change to a builder or its arguments the old file
    // must be deleted to get the new bytes.
    if (std::filesystem::exists(path)) continue;
    std::cout << "writing " << path.string() << "\n" << std::flush;
    zephran::bench::WriteHostileInput(kind, path.string());
  }
  using zephran::bench::DeepKind;
  for (const DeepKind kind :
       {DeepKind::NestedZipBomb, DeepKind::GzipOfZeros, DeepKind::EndlessEmptyBlocks,
        DeepKind::FalseZlibHeaders, DeepKind::ManyEmptyEntries, DeepKind::HeadersInStoredBlocks}) {
    const std::filesystem::path path =
        directory / (std::string(zephran::bench::DeepName(kind)) + ".bin");
    if (std::filesystem::exists(path)) continue;
    std::cout << "writing " << path.string() << "\n" << std::flush;
    zephran::bench::WriteDeepInput(kind, path.string());
  }
  return 0;
}
