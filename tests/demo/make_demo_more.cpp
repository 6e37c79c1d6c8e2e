// Writes the second demo data file: one small find of every kind that a run searches only on
// request, taken in the order of the kind table, with filler between them. With a directory
// as well, each find is written there as a file of its own, and the list of them (file name and
// kind, one per line) goes to standard output, so that real players can be given each one.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/kind_table.h"
#include "support/au_fixture.h"
#include "support/byte_builder.h"
#include "support/flac_fixture.h"
#include "support/iff_fixture.h"
#include "support/it_fixture.h"
#include "support/mod_fixture.h"
#include "support/mp3_fixture.h"
#include "support/ogg_fixture.h"
#include "support/wavpack_fixture.h"

namespace {

namespace t = zephran::testing;
using Bytes = std::vector<std::uint8_t>;

// An Ogg Opus stream as players want it: the identification header alone on the first page,
// the comment header alone on the second, then audio packets of one empty 20 ms frame each
// (a TOC byte for CELT, full band, mono, one frame), which decoders play as silence.
Bytes OggOpus() {
  constexpr std::uint32_t Serial = 0x0DE0;
  constexpr std::uint8_t EmptyCeltFrame = 0xF8;
  constexpr std::uint64_t SamplesPerPacket = 960;
  constexpr std::size_t AudioPackets = 50;
  const t::OggStreamFixture stream{
      .Serial = Serial, .Codec = t::OggFixtureCodec::Opus, .Title = "ogg opus demo"};
  const std::vector<Bytes> headers = stream.Packets();
  const auto alone = [](const Bytes& packet) {
    std::vector<std::uint8_t> lacing(packet.size() / 255, 255);
    lacing.push_back(static_cast<std::uint8_t>(packet.size() % 255));
    return lacing;
  };
  const t::OggPage identification{.Flags = t::OggBeginsStream,
                                  .Serial = Serial,
                                  .Lacing = alone(headers[0]),
                                  .Body = headers[0]};
  const t::OggPage comment{
      .Serial = Serial, .Sequence = 1, .Lacing = alone(headers[1]), .Body = headers[1]};
  const t::OggPage audio{.Flags = t::OggEndsStream,
                         .Granule = SamplesPerPacket * AudioPackets,
                         .Serial = Serial,
                         .Sequence = 2,
                         .Lacing = std::vector<std::uint8_t>(AudioPackets, 1),
                         .Body = Bytes(AudioPackets, EmptyCeltFrame)};
  return t::Serialise({identification, comment, audio}).Bytes;
}

Bytes TaggedMp3() {
  const t::Id3v2Fixture tag{.Frames = {t::Id3Text("TIT2", t::Id3TextForm::Latin1, U"mp3 demo")}};
  return t::ByteBuilder().Append(tag.Build()).Append(t::Frames(t::MpegFrame{}, 8)).Build();
}

// A builder for every kind searched only on request, by the kind's name in the table.
const std::map<std::string_view, std::function<Bytes()>>& Builders() {
  static const std::map<std::string_view, std::function<Bytes()>> builders = {
      {"IT", [] { return t::ItFixture{.Title = "impulse tracker demo"}.Build(); }},
      {"AIFF", [] { return t::IffFixture{}.Build(); }},
      {"AU", [] { return t::AuFixture{}.Build(); }},
      {"OGG", OggOpus},
      {"FLAC", [] { return t::FlacFixture{}.Bytes(); }},
      {"MP3", TaggedMp3},
      {"WV", [] { return t::WavPackFixture{}.Build(); }},
      {"MODX", [] { return t::ModFixture{.Title = "startrekker four", .Tag = "FLT4"}.Build(); }},
  };
  return builders;
}

struct DemoFind {
  std::string_view Kind;
  std::string_view Extension;
  Bytes Content;
};

// The kinds after the default slots, each once, in table order. A kind without a builder is an
// error: the file must show every kind.
std::vector<DemoFind> Finds() {
  std::vector<DemoFind> finds;
  for (std::size_t slot = zephran::DefaultSlotCount; slot < zephran::KindTable.size(); ++slot) {
    const zephran::KindRow& row = zephran::KindTable[slot];
    bool seen = false;
    for (const DemoFind& find : finds) seen = seen || find.Kind == row.Name;
    if (seen) continue;
    const auto builder = Builders().find(row.Name);
    if (builder == Builders().end()) {
      std::cerr << "zephran_demo_more: no demo find of kind " << row.Name
                << ": add one to Builders() in tests/demo/make_demo_more.cpp\n";
      std::exit(1);
    }
    finds.push_back({row.Name, row.Extension, builder->second()});
  }
  return finds;
}

Bytes Filler(std::size_t count) {
  t::ByteBuilder filler;
  for (std::size_t i = 0; i < count; ++i) filler.U8(static_cast<std::uint8_t>('a' + i % 23));
  return filler.Build();
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: zephran_demo_more <output file> [directory for each find]\n";
    return 2;
  }
  const std::vector<DemoFind> finds = Finds();
  t::ByteBuilder file;
  file.Append(Filler(300));
  for (std::size_t k = 0; k < finds.size(); ++k) {
    file.Append(finds[k].Content).Append(Filler(200 + 37 * k));
  }
  if (!WriteFile(argv[1], file.Build())) {
    std::cerr << "zephran_demo_more: cannot write " << argv[1] << "\n";
    return 1;
  }
  if (argc == 3) {
    std::filesystem::create_directories(argv[2]);
    for (std::size_t k = 0; k < finds.size(); ++k) {
      const std::string name = "find_" + std::to_string(k) + std::string(finds[k].Extension);
      if (!WriteFile(std::filesystem::path(argv[2]) / name, finds[k].Content)) return 1;
      std::cout << name << " " << finds[k].Kind << "\n";
    }
  }
  return 0;
}
