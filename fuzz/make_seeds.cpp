// Writes the seed corpus of every fuzz target, one directory per target.
// usage: zephran_fuzz_seeds <corpus directory>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "seed_corpus.h"

// Writes each seed to its own file under its target's directory, and stops with exit code 1 at the
// first stream found failed, leaving earlier files in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zephran_fuzz_seeds <corpus directory>\n";
    return 2;
  }
  for (const zephran::fuzzing::SeedInput& seed : zephran::fuzzing::BuildSeedCorpus()) {
    const std::filesystem::path directory = std::filesystem::path(argv[1]) / seed.Target;
    // Opening an ofstream creates no directories, so this must come first; a directory that
    // already exists is no error.
    std::filesystem::create_directories(directory);
    // Binary mode keeps line feed bytes in a seed from being translated on Windows.
    std::ofstream out(directory / seed.Name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.Bytes.data()),
              static_cast<std::streamsize>(seed.Bytes.size()));
    // A failed open also leaves the stream failed, so it is caught here.
    if (!out) {
      std::cerr << "zephran_fuzz_seeds: cannot write " << (directory / seed.Name) << "\n";
      return 1;
    }
  }
  return 0;
}
