/*
 * Generates benchmark input files and writes them to disk. The plain kinds are streamed: one block
 * of about a MiB is filled from a pseudo-random generator, written and reused until the asked size
 * is reached. That generator lives for the whole file and starts from a fixed seed, so the bytes
 * depend only on the kind and the size. The hostile kinds come ready made from the testing
 * helpers, are held whole in memory and go out in one write. The name functions give the stems
 * from which the callers build file names.
 */
#include "inputs.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "support/hostile_inputs.h"

namespace zephran::bench {

namespace {

constexpr std::uint64_t MiB = 1 << 20;

// A xorshift generator. Its state must never be 0, since shifts and xors of 0 give 0 again for
// ever; the seed is not 0, and each of the three steps can be undone, so no other state leads
// there. Every new object repeats the same sequence.
class Random {
 public:
  std::uint64_t Next() {
    State_ ^= State_ << 13;
    State_ ^= State_ >> 7;
    State_ ^= State_ << 17;
    return State_;
  }

 private:
  std::uint64_t State_ = 0x9E3779B97F4A7C15u;
};

void Put(std::vector<std::uint8_t>& block, std::string_view text) {
  for (char c : text) block.push_back(static_cast<std::uint8_t>(c));
}

void PutLe32(std::vector<std::uint8_t>& block, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    block.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends exactly `count` bytes, taking eight from each word, low byte first. The unused bytes of
// the last word are dropped: a count of 61 draws eight words and uses five bytes of the eighth.
void RandomBytes(Random& random, std::vector<std::uint8_t>& block, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 8) {
    const std::uint64_t word = random.Next();
    for (std::size_t k = 0; k < 8 && i + k < count; ++k) {
      block.push_back(static_cast<std::uint8_t>(word >> (8 * k)));
    }
  }
}

// The second bytes of the two-byte MPEG audio frame signatures that follow FFh.
bool IsMpegSecondByte(std::uint8_t byte) {
  return byte == 0xFB || byte == 0xFA || byte == 0xF3 || byte == 0xF2 || byte == 0xE3 ||
         byte == 0xE2;
}

// One block of about a MiB for the kind; `offset` is where it begins in the file of
// `fileSize` bytes.
void AppendBlock(InputKind kind, Random& random, std::uint64_t offset, std::uint64_t fileSize,
                 std::vector<std::uint8_t>& block) {
  // The block must come in empty, since the cases fill it up to a MiB counting what it already
  // holds. Only NearMisses can go over, by at most 2 bytes, as its pieces are 2 or 3 bytes long;
  // the other kinds end exactly at a MiB.
  switch (kind) {
    case InputKind::NoFinds:
      RandomBytes(random, block, MiB);
      return;
    case InputKind::Finds:
      // True for the blocks at 5, 15, 25 MiB and so on, which gives 102 waves in 1 GiB. The test
      // needs offsets that are whole MiBs, so this kind must keep its blocks exactly 1 MiB long.
      if (offset % (10 * MiB) == 5 * MiB) {
        constexpr std::uint32_t WaveSize = 64 * 1024;
        // A playable wave: a PCM format chunk, then noise as 8-bit mono samples.
        constexpr std::uint32_t HeaderSize = 44;
        Put(block, "RIFF");
        // A RIFF size leaves out the tag and the size field themselves: 65,536 - 8 = 65,528.
        PutLe32(block, WaveSize - 8);
        Put(block, "WAVEfmt ");
        PutLe32(block, 16);
        // Two 16-bit fields in one call. The shift binds tighter than the or, so the value is
        // 00010001h and the bytes are 01 00 01 00.
        PutLe32(block, 1 | 1 << 16);  // PCM, one channel
        PutLe32(block, 8000);         // samples per second
        PutLe32(block, 8000);         // bytes per second
        PutLe32(block, 1 | 8 << 16);  // one byte per sample, 8 bits
        Put(block, "data");
        PutLe32(block, WaveSize - HeaderSize);
        RandomBytes(random, block, WaveSize - HeaderSize);
      }
      // Fills what is left of the MiB: all of it in a block without a wave, 983,040 bytes after a
      // wave of 65,536.
      RandomBytes(random, block, MiB - block.size());
      return;
    // The pieces may meet in any order without completing "MThd" or "RIFF": only "MTh" and "RIF"
    // do not end in x, and no piece begins with d or F.
    case InputKind::NearMisses: {
      // A first byte with a second that no signature has, or a signature's first two or
      // three bytes with the rest wrong.
      static constexpr std::array<std::string_view, 20> Pieces = {
          "Mx",  "Rx",  "Cx",  "Ex",  "Sx",  "Tx",  "1x",  "!x",  "M.x", "MTx",
          "MTh", "RIx", "RIF", "CHx", "Crx", "Exx", "SCx", "!Sx", "10x", "TZx"};
      while (block.size() < MiB) Put(block, Pieces[random.Next() % Pieces.size()]);
      return;
    }
    case InputKind::Dense: {
      // Signatures whose recognisers reject them, with lengths and headers of all ones (a run
      // of "M.K." or "MThd" tags would make real-looking finds of each other).
      static constexpr std::array<std::string_view, 5> Signatures = {"RIFF", "SCRM", "MTM", "CHN",
                                                                     "TZ "};
      for (std::size_t i = 0; block.size() < MiB; ++i) {
        const std::string_view text = Signatures[i % Signatures.size()];
        Put(block, text);
        // Pads every unit to 8 bytes, so "MTM" gets five FFh and "RIFF" four. The order of tags
        // starts again with each block, which makes all blocks of this kind alike.
        block.resize(block.size() + 8 - text.size(), 0xFF);
      }
      return;
    }
    case InputKind::FfRich: {
      bool afterFf = false;
      while (block.size() < MiB) {
        // A quarter of the draws are forced to FFh. After an FFh, a byte that would complete a
        // frame signature is drawn again until it does not; another FFh is allowed, so runs of
        // them occur.
        std::uint8_t byte =
            random.Next() % 4 == 0 ? 0xFF : static_cast<std::uint8_t>(random.Next());
        while (afterFf && IsMpegSecondByte(byte)) byte = static_cast<std::uint8_t>(random.Next());
        block.push_back(byte);
        afterFf = byte == 0xFF;
      }
      return;
    }
    case InputKind::Wave:
      if (offset == 0) {
        Put(block, "RIFF");
        // The header goes into the first block only, but its size covers the whole file:
        // 1,073,741,816 for 1 GiB. What follows "fmt " is noise, the chunk's own length included.
        PutLe32(block, static_cast<std::uint32_t>(fileSize - 8));
        Put(block, "WAVEfmt ");
      }
      RandomBytes(random, block, MiB - block.size());
      return;
    case InputKind::Fragments: {
      static constexpr std::array<std::string_view, 3> Tags = {"MTM", "RIFF", "MThd"};
      for (std::size_t i = 0; block.size() < MiB; ++i) {
        const std::size_t start = block.size();
        Put(block, Tags[i % Tags.size()]);
        RandomBytes(random, block, 64 - (block.size() - start));
      }
      return;
    }
    case InputKind::FfSyncs:
      // Each word gives four pairs, from its bytes 0, 2, 4 and 6. Six of the 256 second bytes make
      // a frame signature, hence one in about 43 pairs, or 85 bytes.
      for (std::size_t i = 0; block.size() < MiB; ++i) {
        const std::uint64_t word = random.Next();
        for (int k = 0; k < 8; k += 2) {
          block.push_back(0xFF);
          block.push_back(static_cast<std::uint8_t>(word >> (8 * k)));
        }
      }
      return;
  }
}

}  // namespace

// The names are part of the file names, so changing one leaves the old file behind and has a new
// one written.
const char* InputName(InputKind kind) {
  switch (kind) {
    case InputKind::NoFinds:
      return "no-finds";
    case InputKind::Finds:
      return "finds";
    case InputKind::NearMisses:
      return "near-misses";
    case InputKind::Dense:
      return "dense";
    case InputKind::Fragments:
      return "fragments";
    case InputKind::FfRich:
      return "ff-rich";
    case InputKind::Wave:
      return "wave";
    case InputKind::FfSyncs:
      return "ff-syncs";
  }
  return "?";
}

const char* HostileName(HostileKind kind) {
  switch (kind) {
    case HostileKind::XmSlidingInstruments:
      return "hostile-xm-sliding";
    case HostileKind::MidiChainDropped:
      return "hostile-midi-chain-dropped";
    case HostileKind::MidiChainFinds:
      return "hostile-midi-chain-finds";
    case HostileKind::VocHeadersIntoChain:
      return "hostile-voc-headers-into-chain";
    case HostileKind::S3mDistinctTables:
      return "hostile-s3m-distinct-tables";
    case HostileKind::ItHeadersIntoChain:
      return "hostile-it-headers-into-chain";
    case HostileKind::OggChainOfStreams:
      return "hostile-ogg-chain-of-streams";
    case HostileKind::Mp3ReservedEmphasis:
      return "hostile-mp3-reserved-emphasis";
    case HostileKind::Id3FramesOfHeaders:
      return "hostile-id3-frames-of-headers";
    case HostileKind::Id3HugeFrames:
      return "hostile-id3-huge-frames";
    case HostileKind::Mp3FramesInApeItems:
      return "hostile-mp3-frames-in-ape-items";
    case HostileKind::Id3TagsBeforeDropped:
      return "hostile-mp3-id3-tags-before-dropped-frames";
    case HostileKind::ItMarksRepeated:
      return "hostile-it-marks-repeated";
    case HostileKind::ItFullCounts:
      return "hostile-it-full-counts";
    case HostileKind::ItSharedSamples:
      return "hostile-it-shared-samples";
    case HostileKind::OggOpenings:
      return "hostile-ogg-openings";
    case HostileKind::OggLongPages:
      return "hostile-ogg-long-pages";
    case HostileKind::FlacFirstFrames:
      return "hostile-flac-first-frames";
    case HostileKind::FlacPaddingStarts:
      return "hostile-flac-padding-starts";
    case HostileKind::FlacLongResiduals:
      return "hostile-flac-long-residuals";
  }
  return "?";
}

// The output is opened only after the bytes are built, so a builder that throws leaves an existing
// file as it was.
void WriteHostileInput(HostileKind kind, const std::string& path) {
  using namespace zephran::testing;
  // Turns a MiB into a number of units: 1,048,576 / 22 gives 47,662.
  constexpr std::size_t MidiUnit = 22;
  std::vector<std::uint8_t> bytes;
  switch (kind) {
    case HostileKind::XmSlidingInstruments:
      bytes = SlidingXmInstruments(65535, 65535);
      break;
    case HostileKind::MidiChainDropped:
      bytes = MidiChainOfHeaders(MiB / MidiUnit, false);
      break;
    case HostileKind::MidiChainFinds:
      bytes = MidiChainOfHeaders(MiB / MidiUnit, true);
      break;
    case HostileKind::VocHeadersIntoChain:
      bytes = VocHeadersIntoOneChain(2978, MiB / 4);
      break;
    case HostileKind::S3mDistinctTables:
      bytes = S3mDistinctTables(MiB, 4096);
      break;
    case HostileKind::ItHeadersIntoChain:
      bytes = ItHeadersIntoOneBlockChain(2600, 131072, false);
      break;
    case HostileKind::OggChainOfStreams:
      bytes = OggChainOfOnePageStreams(MiB / OggOnePageStreamSize);
      break;
    case HostileKind::Mp3ReservedEmphasis:
      bytes = Mp3FramesOfReservedEmphasis(MiB);
      break;
    case HostileKind::Id3FramesOfHeaders:
      bytes = Id3FramesOfTagHeaders(MiB);
      break;
    case HostileKind::Id3HugeFrames:
      bytes = Id3UnsynchronisedHugeFrames(MiB);
      break;
    case HostileKind::Mp3FramesInApeItems:
      bytes = Mp3FramesInApeItems(MiB);
      break;
    case HostileKind::Id3TagsBeforeDropped:
      bytes = Id3TagsBeforeDroppedFrames(MiB);
      break;
    case HostileKind::ItMarksRepeated:
      bytes = ItMarksRepeated(MiB);
      break;
    case HostileKind::ItFullCounts:
      bytes = ItHeadersOfFullCounts(4 * MiB);
      break;
    case HostileKind::ItSharedSamples:
      bytes = ItModulesSharingCompressedSamples(600, 170, 3000);
      break;
    case HostileKind::OggOpenings:
      bytes = OggOpeningsOfDistinctStreams(19418, 4);
      break;
    case HostileKind::OggLongPages:
      bytes = OggCapturesWithLongPages(4 * MiB);
      break;
    case HostileKind::FlacFirstFrames:
      bytes = FlacUnitsOfFirstFrames(MiB);
      break;
    case HostileKind::FlacPaddingStarts:
      bytes = FlacPaddingOfStreamStarts(4 * MiB);
      break;
    case HostileKind::FlacLongResiduals:
      bytes = FlacLongResidualsOfZeros(MiB);
      break;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // One check serves both steps, because a stream that failed to open stays failed and ignores the
  // write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteInput(InputKind kind, std::uint64_t size, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  Random random;
  std::vector<std::uint8_t> block;
  for (std::uint64_t offset = 0; offset < size;) {
    // Without this the kinds that loop up to a MiB would add nothing after the first block, and
    // the same bytes would be written again.
    block.clear();
    AppendBlock(kind, random, offset, size, block);
    // Cuts the last block to what is missing: a size of 107,374,182 takes 102 whole blocks of 1
    // MiB and 419,430 bytes of the next.
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - offset));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count));
    offset += count;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zephran::bench
