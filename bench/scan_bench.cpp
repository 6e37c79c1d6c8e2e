// The fast scan against the plain chunked scan on large generated files, and the searches
// themselves on a buffer in memory. Run: zephran_bench [--benchmark_filter=...]
// Inputs are written once into $ZEPHRAN_BENCH_DIR (default: zephran-bench-inputs here).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/posix.h"
#include "inputs.h"
#include "run/file_list.h"
#include "run/signature_table.h"
#include "scan/run_state.h"
#include "scan/scan_file.h"
#include "scan/signature_search.h"
#include "support/reference_scan.h"

namespace zephran::bench {
namespace {

constexpr std::uint64_t MiB = 1 << 20;

// Output goes nowhere; every question meets the end of input.
class NullConsole final : public Console {
 public:
  // Counts the bytes instead of showing them, so that a benchmark can report how much a scan
  // printed.
  void Write(std::string_view bytes) override { Written += bytes.size(); }
  void SetColour(PcColour) override {}
  void RestoreSavedAttribute() override {}
  void FlushProgress() override {}
  std::optional<std::string> ReadLine() override { return std::nullopt; }
  void UseScriptOutput(ScriptEndLine) override {}
  void WriteDiagnostic(std::string_view) override {}
  bool OutputFailed() const override { return false; }
  std::uint64_t Written = 0;
};

// Gives the path of an input and writes the file first when it is missing or has another size. The
// name comes from the size asked for, such as "no-finds-256M.bin" for 256 MiB. The size is
// compared because make_inputs uses the same form of name for files that a scale has made smaller.
std::string InputPath(InputKind kind, std::uint64_t size) {
  const char* configured = std::getenv("ZEPHRAN_BENCH_DIR");
  const std::filesystem::path directory = configured ? configured : "zephran-bench-inputs";
  std::filesystem::create_directories(directory);
  const std::filesystem::path path =
      directory / (std::string(InputName(kind)) + "-" + std::to_string(size / MiB) + "M.bin");
  if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != size) {
    WriteInput(kind, size, path.string());
  }
  return path.string();
}

// A run ready to scan, with the table built from the mask "*.*" alone. The order of the members
// matters: they are built from top to bottom, and Files takes Terminal, then Run takes Con and
// Files, by the time each of those exists.
struct Setup {
  PosixConsole Terminal;  // only for the file layer's keyboard-break check
  PosixFileSystem Files{Terminal};
  NullConsole Con;
  RunState Run{Con, Files};
  Setup() {
    BindRows(Run.Table);
    Run.RunHit = &RunSlotRow;
    const std::string mask = "*.*";
    BuildSignatureTable(Run.Table, std::span<const std::string>(&mask, 1));
  }
};

// Files whose size is asked of the system once: not how the program may scan (a file that
// changes between passes would go unnoticed), only a measure of what reading the size at the
// start of every pass costs.
class SizeReadOnceFile final : public File {
 public:
  explicit SizeReadOnceFile(std::unique_ptr<File> inner) : Inner_(std::move(inner)) {}
  std::int64_t Size() override {
    // -1 stands for a size not yet asked for. The kept value does not follow later writes through
    // WriteAt, so this wrapper suits files that are only read.
    if (Size_ < 0) Size_ = Inner_->Size();
    return Size_;
  }
  std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> into) override {
    return Inner_->ReadAt(position, into);
  }
  std::size_t WriteAt(std::int64_t position, std::span<const std::uint8_t> bytes) override {
    return Inner_->WriteAt(position, bytes);
  }

 private:
  std::unique_ptr<File> Inner_;
  std::int64_t Size_ = -1;
};

// Wraps only the files opened for reading; output, scratch and patched files come straight from
// the inner file system and keep reporting their current size. The inner one is held by reference
// and must outlive this object.
class SizeReadOnceFiles final : public FileSystem {
 public:
  explicit SizeReadOnceFiles(FileSystem& inner) : Inner_(inner) {}
  std::unique_ptr<File> OpenForReading(const std::string& path) override {
    auto file = Inner_.OpenForReading(path);
    // A failed open stays null, so the caller sees the same failure as without the wrapper. Each
    // successful open gets a wrapper of its own and so asks for the size afresh.
    return file ? std::make_unique<SizeReadOnceFile>(std::move(file)) : nullptr;
  }
  bool Exists(const std::string& path) override { return Inner_.Exists(path); }
  std::unique_ptr<File> CreateOutput(const std::string& path, CreateMode mode) override {
    return Inner_.CreateOutput(path, mode);
  }
  std::unique_ptr<File> CreateScratch() override { return Inner_.CreateScratch(); }
  std::unique_ptr<File> OpenForPatching(const std::string& path) override {
    return Inner_.OpenForPatching(path);
  }
  bool IsRegularFile(const std::string& path) override { return Inner_.IsRegularFile(path); }
  std::vector<std::string> ListRegularFiles(const std::string& directory) override {
    return Inner_.ListRegularFiles(directory);
  }

 private:
  FileSystem& Inner_;
};

// Repeats the steps of Setup by hand, because Setup ties its run to its own file system and this
// one needs the wrapper in between. Keep the two alike, or the times no longer differ by the size
// reads alone.
void ScanWithSizeReadOnce(benchmark::State& state, InputKind kind, std::uint64_t size) {
  const std::string path = InputPath(kind, size);
  PosixConsole terminal;
  PosixFileSystem posix(terminal);
  SizeReadOnceFiles files(posix);
  NullConsole con;
  RunState run(con, files);
  BindRows(run.Table);
  run.RunHit = &RunSlotRow;
  const std::string mask = "*.*";
  BuildSignatureTable(run.Table, std::span<const std::string>(&mask, 1));
  for (auto _ : state) ScanFile(run, path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

enum class Engine { Chunked, Fast };

void ScanInput(benchmark::State& state, Engine engine, InputKind kind, std::uint64_t size,
               std::size_t window = ScanWindowSize) {
  const std::string path = InputPath(kind, size);
  Setup setup;
  setup.Run.Window = ScanWindow(window);
  for (auto _ : state) {
    // Reset in every iteration so that the counter below reports the output of one scan and does
    // not grow with the number of iterations.
    setup.Con.Written = 0;
    if (engine == Engine::Fast) {
      ScanFile(setup.Run, path);
    } else {
      testing::reference::ScanFile(setup.Run, path);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["console_bytes"] = static_cast<double>(setup.Con.Written);
}

// Registers 27 benchmarks: two with the size read once, then for each of five inputs one chunked
// scan and four fast ones. UseRealTime has them judged by wall clock, which includes time spent
// waiting for the disk, and not by processor time.
void RegisterScans() {
  for (InputKind kind : {InputKind::Dense, InputKind::Fragments}) {
    benchmark::RegisterBenchmark(
        ("Scan/fast-size-read-once/" + std::string(InputName(kind)) + "/16MiB").c_str(),
        ScanWithSizeReadOnce, kind, 16 * MiB)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  struct Input {
    InputKind Kind;
    std::uint64_t Size;
  };
  const Input inputs[] = {{InputKind::NoFinds, 256 * MiB},
                          {InputKind::Finds, 256 * MiB},
                          {InputKind::NearMisses, 64 * MiB},
                          {InputKind::Fragments, 16 * MiB},
                          {InputKind::Dense, 16 * MiB}};
  for (const Input& input : inputs) {
    const std::string name =
        std::string(InputName(input.Kind)) + "/" + std::to_string(input.Size / MiB) + "MiB";
    benchmark::RegisterBenchmark(("Scan/chunked/" + name).c_str(), ScanInput, Engine::Chunked,
                                 input.Kind, input.Size, ScanWindowSize)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // The default window is measured among smaller and larger ones. The shift by 10 puts KiB in
    // the name, so 4 MiB reads "window:4096KiB".
    for (std::size_t window :
         {std::size_t{128} << 10, std::size_t{256} << 10, ScanWindowSize, std::size_t{4} << 20}) {
      benchmark::RegisterBenchmark(
          ("Scan/fast/" + name + "/window:" + std::to_string(window >> 10) + "KiB").c_str(),
          ScanInput, Engine::Fast, input.Kind, input.Size, window)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

// ---- The search alone, over a buffer in memory ----

std::vector<std::uint8_t> BufferOf(InputKind kind) {
  // Only the first window of the 64 MiB file is read, before any timing starts, so the searches
  // are measured without file access.
  const std::string path = InputPath(kind, 64 * MiB);
  std::vector<std::uint8_t> bytes(ScanWindowSize);
  Setup setup;
  auto file = setup.Files.OpenForReading(path);
  (void)file->ReadAt(0, bytes);
  return bytes;
}

// The table for the mask alone, which the searches below count as 17 slots. It is returned by
// value, as the Setup that holds it ends here.
SignatureTable AllSlots() {
  Setup setup;
  return setup.Run.Table;
}

// The chunked scan's search: a memchr scan per slot over every chunk, up to the first hit.
void SearchPerSlot(benchmark::State& state, InputKind kind) {
  const std::vector<std::uint8_t> bytes = BufferOf(kind);
  const SignatureTable table = AllSlots();
  for (auto _ : state) {
    std::size_t found = 0;
    // Stops once a whole buffer no longer fits, since each search is handed a full ScanBufferSize
    // bytes.
    for (std::size_t from = 0; from + ScanBufferSize <= bytes.size();) {
      const auto hit = testing::reference::SearchChunk(
          table, std::span(bytes).subspan(from, ScanBufferSize), ScanChunkSize);
      // The position counts from the start of the span, so it is added to `from`: a hit at 10 in a
      // span from 4,096 continues at 4,107. Without a hit the search moves on by a chunk, not by
      // the whole buffer.
      from += hit ? hit->Position + 1 : ScanChunkSize;
      found += hit ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The slots of "/ALL": the 17 of the original kinds and the 12 of the further kinds (IT, IFF
// FORM, AU, Ogg, FLAC, ID3 and the six MPEG audio frame syncs), every row of the kind table.
SignatureTable AllTwentyNineSlots() {
  Setup setup;
  const std::vector<std::string> arguments = {"*.*", "/ALL"};
  BuildSignatureTable(setup.Run.Table, arguments);
  return setup.Run.Table;
}

enum class Slots { Seventeen, TwentyNine };

void SearchAllAtOnce(benchmark::State& state, InputKind kind, SearchKernel kernel, Slots slots) {
  // The kernel is tested before anything is built or run with it. SkipWithError only marks the
  // benchmark as skipped and does not leave the function, so the return is needed.
  if (!KernelRuns(kernel)) {
    state.SkipWithError("this processor lacks the kernel's instructions");
    return;
  }
  const std::vector<std::uint8_t> bytes = BufferOf(kind);
  const SignatureTable seventeen = AllSlots();
  const SignatureTable twentyNine = AllTwentyNineSlots();
  const SignatureSearch search(slots == Slots::Seventeen ? seventeen : twentyNine, kernel);
  for (auto _ : state) {
    std::size_t found = 0;
    for (std::size_t from = 0; from < bytes.size();) {
      const auto hit = search.FindFirst(bytes, from, bytes.size());
      if (!hit) break;
      // Here the position counts from the start of the whole buffer, unlike in SearchPerSlot, and
      // replaces `from`. Going on one byte after the start of a hit also finds signatures that
      // overlap it.
      from = hit->Position + 1;
      ++found;
    }
    // Makes the count look used, so the compiler cannot drop the searches that produce it.
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Building the search, once for every file scanned: the buckets of the fingerprint are chosen
// then.
void BuildSearch(benchmark::State& state, Slots slots) {
  // Both tables are built before the loop, so the time covers only making and destroying the
  // search and one call on it. The reference picks one of the two without a copy.
  const SignatureTable seventeen = AllSlots();
  const SignatureTable twentyNine = AllTwentyNineSlots();
  const SignatureTable& table = slots == Slots::Seventeen ? seventeen : twentyNine;
  for (auto _ : state) {
    const SignatureSearch search(table);
    benchmark::DoNotOptimize(search.LongestSignature());
  }
}

void RegisterSearches() {
  benchmark::RegisterBenchmark("Search/build/17-slots", BuildSearch, Slots::Seventeen);
  benchmark::RegisterBenchmark("Search/build/29-slots", BuildSearch, Slots::TwentyNine);
  for (InputKind kind : {InputKind::NoFinds, InputKind::NearMisses, InputKind::Dense}) {
    const std::string name = InputName(kind);
    benchmark::RegisterBenchmark(("Search/memchr-per-slot/" + name).c_str(), SearchPerSlot, kind);
    benchmark::RegisterBenchmark(("Search/scalar/" + name).c_str(), SearchAllAtOnce, kind,
                                 SearchKernel::Scalar, Slots::Seventeen);
    benchmark::RegisterBenchmark(("Search/avx2/" + name).c_str(), SearchAllAtOnce, kind,
                                 SearchKernel::Avx2, Slots::Seventeen);
  }
  // The 17-slot runs for random bytes and near misses repeat measurements registered above, under
  // names that pair them with the 29-slot runs. The AVX2 ones are registered on every processor;
  // SearchAllAtOnce skips them where they cannot run.
  for (InputKind kind : {InputKind::NoFinds, InputKind::NearMisses, InputKind::FfRich}) {
    const std::string name = InputName(kind);
    for (Slots slots : {Slots::Seventeen, Slots::TwentyNine}) {
      const std::string count = slots == Slots::Seventeen ? "/17-slots" : "/29-slots";
      benchmark::RegisterBenchmark(("Search/scalar/" + name + count).c_str(), SearchAllAtOnce, kind,
                                   SearchKernel::Scalar, slots);
      benchmark::RegisterBenchmark(("Search/avx2/" + name + count).c_str(), SearchAllAtOnce, kind,
                                   SearchKernel::Avx2, slots);
    }
  }
}

// The names a shell hands over for `zephran *` in a folder of 100,000 files, each new one
// checked against the list so far.
void AppendShellNames(benchmark::State& state) {
  std::vector<std::string> names;
  // The names run from FILE0 to FILE99999 for an argument of 100,000 and none occurs twice, so no
  // check against the list finds a duplicate.
  for (std::int64_t i = 0; i < state.range(0); ++i) names.push_back("FILE" + std::to_string(i));
  for (auto _ : state) {
    // A new list in each iteration; with one kept from the last, every name would already be
    // there.
    std::vector<std::string> list;
    AppendNewPaths(list, names);
    benchmark::DoNotOptimize(list.data());
  }
}

}  // namespace
}  // namespace zephran::bench

BENCHMARK(zephran::bench::AppendShellNames)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Registration must come before the run, which chooses among the registered benchmarks by the
  // filter. It writes no inputs: the files are made inside the benchmark functions, so a filtered
  // run creates only those it needs.
  zephran::bench::RegisterScans();
  zephran::bench::RegisterSearches();
  benchmark::Initialize(&argc, argv);
  // Initialize takes the flags it knows out of argv; anything still left is reported and ends the
  // program with 1 before a benchmark starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
