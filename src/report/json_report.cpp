/*
 * Turns the events of a run into JSON lines for the console, keeping just enough state to fill in
 * later ones: the current path, the chain of inner streams, the last measured find, the output
 * name and the totals. A save event carries only a name, so its object is put together from what
 * FileBegins, ShowFind and SaveBegins stored before it. Each change of the totals is followed by
 * KeepBreakLineCurrent, so that the end object a signal would write agrees with the lines already
 * written.
 */
#include "report/json_report.h"

#include <algorithm>
#include <optional>

#include "report/messages.h"
#include "version.h"

namespace zephran {

namespace {

std::string_view PackerName(Packer packer) {
  switch (packer) {
    case Packer::Pklite:
      return "PKLITE";
    case Packer::Diet:
      return "DIET";
    case Packer::Lzexe:
      return "LZEXE";
    case Packer::ProPack:
      return "PRO-PACK";
  }
  return "";
}

// The title field without the zero bytes that pad it.
std::string TitleText(const FindTitle& title) {
  const auto& bytes = title.Bytes;
  // The search runs from the back, so zero bytes inside the title stay: 'A', 0, 'B', 0, 0 gives
  // three bytes. When all are zero, base() equals begin() and the text is empty.
  const auto last =
      std::find_if(bytes.rbegin(), bytes.rend(), [](std::uint8_t b) { return b != 0; });
  return {bytes.begin(), last.base()};
}

// The number of the channel text, which holds one or two digits.
std::optional<int> ChannelCount(const std::string& text) {
  // all_of is true for an empty range, so without the first test an empty text would reach stoi,
  // which throws.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoi(text);
}

}  // namespace

JsonReport::JsonReport(Console& console) : Con_(console) { KeepBreakLineCurrent(); }

void JsonReport::KeepBreakLineCurrent() {
  // The lambda holds a copy of the totals, not a reference, so it goes stale with the next count
  // and must be handed over again.
  Con_.UseScriptOutput([totals = Totals_](int exitCode) { return JsonEndLine(exitCode, totals); });
}

void JsonReport::Banner() { Con_.Write(JsonBeginLine(VersionText)); }

void JsonReport::Error(std::string_view message, std::string_view path) {
  Con_.Write(JsonErrorLine(message, path));
  ++Totals_.Errors;
  KeepBreakLineCurrent();
}

void JsonReport::NoFileFound(std::string_view mask) {
  // The error goes first so that the end object counts it. RunZephran returns straight after this
  // call, so the end must be written here.
  Error(NoFilesMessage, mask);
  RunEnds(1);
}

void JsonReport::RunEnds(int exitCode) {
  Con_.Write(JsonEndLine(exitCode, Totals_));
  // The end object has been written: a signal from now on adds no second one.
  Con_.UseScriptOutput(nullptr);
}

void JsonReport::FileRefused(std::string_view path) { Error(OwnToolMessage, path); }

void JsonReport::FileUnopened(std::string_view path) { Error(CannotOpenFileMessage, path); }

void JsonReport::FileBegins(std::string_view path, std::int64_t size) {
  Path_ = path;
  Inner_.clear();
  InnerDepths_.clear();
  Con_.Write(JsonFileLine(path, size));
  ++Totals_.Files;
  KeepBreakLineCurrent();
}

void JsonReport::InnerFileBegins(std::string_view, std::int64_t size,
                                 std::span<const InnerLink> inner) {
  // `inner` is the whole chain from the listed file, so it replaces Inner_. The length pushed is
  // the holder's: 0 for a listed file, then 1 for an inner file nested in the first. InnerFileEnds
  // cuts back to 1, then 0, which restores the holder's chain because it is a prefix of the longer
  // one.
  InnerDepths_.push_back(Inner_.size());
  Inner_.assign(inner.begin(), inner.end());
  Con_.Write(JsonFileLine(Path_, size, Inner_));
  ++Totals_.Files;
  KeepBreakLineCurrent();
}

void JsonReport::InnerFileEnds() {
  if (InnerDepths_.empty()) return;
  Inner_.resize(InnerDepths_.back());
  InnerDepths_.pop_back();
}

void JsonReport::InnerFileTooLarge(std::string_view) { Error(InnerFileTooLargeMessage, Path_); }

void JsonReport::Executable(const ExecutableNotice& notice) {
  std::optional<std::string_view> packer;
  if (notice.NamedPacker) packer = PackerName(*notice.NamedPacker);
  Con_.Write(JsonExecutableLine(packer));
}

void JsonReport::Failed(Failure failure) {
  switch (failure) {
    case Failure::Read:
      // Makes Saved mark the copy as incomplete; SaveBegins clears it for the next one.
      SaveFellShort_ = true;
      Error(ReadErrorMessage, Path_);
      break;
    case Failure::Write:
      SaveFellShort_ = true;
      Error(WriteErrorMessage, OutputName_);
      break;
    case Failure::Critical:
      Error(CriticalErrorMessage, Path_);
      break;
  }
}

void JsonReport::ShowFind(const Find& find) {
  // An unmeasured find is neither written nor counted, and Find_ keeps the one before it.
  if (!find.Size) return;
  std::optional<std::string> title;
  if (find.Title) title = TitleText(*find.Title);
  std::optional<int> channels;
  if (find.Channels) channels = ChannelCount(*find.Channels);
  Con_.Write(JsonFindLine({.Path = Path_,
                           .Kind = find.Name,
                           .Extension = find.Extension,
                           .Offset = find.Start,
                           .Size = *find.Size,
                           .Title = title,
                           .Channels = channels,
                           .Inner = Inner_}));
  // Kind gets a string of its own, since Saved reads it after this call has returned.
  Find_ = {.Offset = find.Start, .Size = *find.Size, .Kind = std::string(find.Name)};
  ++Totals_.Finds;
  KeepBreakLineCurrent();
}

void JsonReport::SaveBegins(std::string_view name) {
  OutputName_ = name;
  SaveFellShort_ = false;
}

void JsonReport::CannotCreate(std::string_view name) { Error(CannotCreateMessage, name); }

void JsonReport::OverwriteQuestion() { Con_.Write(JsonQuestionLine("overwrite", OutputName_)); }

void JsonReport::Saved(std::string_view name) {
  Con_.Write(JsonSavedLine({.Name = name,
                            .Complete = !SaveFellShort_,
                            .Path = Path_,
                            .Offset = Find_.Offset,
                            .Kind = Find_.Kind,
                            .Inner = Inner_}));
  ++Totals_.Saved;
  // A copy cut short counts as saved but adds no bytes: the size known here is that of the whole
  // find, not of what was written.
  if (!SaveFellShort_) Totals_.BytesSaved += Find_.Size;
  KeepBreakLineCurrent();
}

}  // namespace zephran
