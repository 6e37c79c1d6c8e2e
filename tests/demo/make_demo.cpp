// Writes the demo data file: an executable-like blob that carries one find of every kind,
// with filler between them, the way game data holds its music.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "support/byte_builder.h"
#include "support/midi_fixture.h"
#include "support/mod_fixture.h"
#include "support/mtm_fixture.h"
#include "support/s3m_fixture.h"
#include "support/stm_fixture.h"
#include "support/voc_fixture.h"
#include "support/wav_fixture.h"
#include "support/xm_fixture.h"

namespace {

namespace t = zephran::testing;
using t::ByteBuilder;

// A plain DOS program header: "MZ", two relocation entries, entry point in the code that
// follows, so the scan warns about an executable but names no packer.
std::vector<std::uint8_t> ProgramHeader() {
  return ByteBuilder()
      .Ascii("MZ")
      .Le16(0x90)  // bytes in the last page
      .Le16(3)     // pages
      .Le16(2)     // relocation entries
      .Le16(4)     // header paragraphs
      .PadTo(20)
      .Le16(0)  // IP
      .Le16(0)  // CS
      .PadTo(64)
      .Ascii("demo program code, nothing packed here")
      .Build();
}

// A square wave, a tenth of a second long.
std::vector<std::uint8_t> Wave() {
  ByteBuilder samples;
  for (int i = 0; i < 800; ++i) samples.U8(i % 40 < 20 ? 188 : 68);
  return t::BuildPcmWave(samples.Build());
}

std::vector<std::uint8_t> Module(const char* title, const char* tag) {
  t::ModFixture module;
  module.Title = title;
  module.Tag = tag;
  return module.Build();
}

// One find of every kind, in the order they lie in the file.
std::vector<std::vector<std::uint8_t>> Finds() {
  return {
      Wave(),
      Module("standard four voices", "M.K."),
      Module("six channel tune", "6CHN"),
      Module("twelve channels", "12CH"),
      Module("twilight zone tune", "4TZ "),
      t::S3mFixture{.Title = "scream tracker 3 demo"}.Build(),
      t::StmFixture{.Title = "scream tracker 2"}.Build(),
      t::MtmFixture{.Title = "multitracker demo"}.Build(),
      t::MidiFixture{}.Build(),
      t::VocFixture{}.Build(),
      t::XmFixture{.Title = "fasttracker 2 demo"}.Build(),
  };
}

// Filler between the finds: text-like bytes that hold no signature.
std::vector<std::uint8_t> Filler(std::size_t count) {
  ByteBuilder filler;
  for (std::size_t i = 0; i < count; ++i) filler.U8(static_cast<std::uint8_t>('a' + i % 23));
  return filler.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zephran_demo <output file>\n";
    return 2;
  }
  const std::filesystem::path path = argv[1];
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());

  ByteBuilder blob;
  blob.Append(ProgramHeader());
  for (const auto& find : Finds()) {
    blob.Append(Filler(333)).Append(find);
  }
  blob.Append(Filler(100));

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto& bytes = blob.Bytes();
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "zephran_demo: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}
