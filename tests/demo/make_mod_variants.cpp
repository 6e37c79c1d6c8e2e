// Writes one module of every "/MODX" tag into a directory, for the players to judge: each plays
// sample 1 in two patterns (orders 0 and 1, or 0 and 2 for "FLT8", whose order table counts the
// 4-channel halves). Prints a line per module: its file name and the channels its tag names.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/mod_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  int written = 0;
  for (const char* tag : {"M!K!", "FLT4", "FLT8", "CD81", "OKTA", "OCTA", "FEST", "M&K!", "TDZ1",
                          "TDZ2", "TDZ3", "CD61"}) {
    zephran::testing::ModFixture module{.Title = std::string("tag ") + tag, .Tag = tag};
    module.SongLength = 2;
    module.OrderTable[1] = module.PairedPatterns() ? 2 : 1;
    const auto bytes = module.Build();
    const std::string name = "variant" + std::to_string(written++) + ".mod";
    std::ofstream out(directory + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
    std::printf("%s %s %d\n", name.c_str(), tag, module.Channels());
  }
  return 0;
}
