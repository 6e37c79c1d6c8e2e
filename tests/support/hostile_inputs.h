// Files crafted to make the recognisers' walks as long as their fields allow: shared by the
// tests that bound the work of a walk and by the benchmarks that time the scan on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zephran::testing {

// An extended module of `instruments` instruments 40 bytes apart, each with `samples` sample
// headers; the runs of sample headers slide 40 bytes from one instrument to the next, and
// lengths that wrap lead each instrument to where the next begins. No instrument start comes
// round again. The module's measured size is SlidingXmSize(instruments).
std::vector<std::uint8_t> SlidingXmInstruments(std::uint16_t instruments, std::uint16_t samples);
std::int32_t SlidingXmSize(std::uint16_t instruments);

// Units of a MIDI header chunk followed by a track chunk whose data is the next unit's header,
// so that the walk of every hit runs along the rest of the chain. With `fits` the last track
// ends at the end of the file and every hit is a find; otherwise its length runs past it and
// every hit is dropped.
std::vector<std::uint8_t> MidiChainOfHeaders(std::size_t units, bool fits);

// `headers` Creative Voice headers of 22 bytes back to back, all pointing to one chain of
// `blocks` empty type-1 blocks after them, which a terminator ends: every header is a find.
std::vector<std::uint8_t> VocHeadersIntoOneChain(std::size_t headers, std::size_t blocks);

// A run of "SCRM" hits 8 bytes apart whose counts and parapointer tables differ from hit to
// hit: each names up to `instruments` instrument headers, about half of them distinct.
std::vector<std::uint8_t> S3mDistinctTables(std::size_t size, std::uint16_t instruments);

}  // namespace zephran::testing
