#include "report/json_objects.h"

#include "report/json_text.h"

namespace zephran {

std::string JsonBeginLine(std::string_view version) {
  return JsonLine("begin").String("version", version).Number("format", JsonFormat).Finish();
}

std::string JsonFileLine(std::string_view path, std::int64_t size) {
  return JsonLine("file").Text("path", "path_bytes", path).Number("size", size).Finish();
}

std::string JsonExecutableLine(std::optional<std::string_view> packer) {
  return JsonLine("executable").StringOrNull("packer", packer).Finish();
}

std::string JsonFindLine(const JsonFind& find) {
  std::optional<std::int64_t> channels;
  if (find.Channels) channels = *find.Channels;
  return JsonLine("find")
      .Text("path", "path_bytes", find.Path)
      .String("kind", find.Kind)
      .String("extension", find.Extension)
      .Number("offset", find.Offset)
      .Number("size", find.Size)
      .TextOrNull("title", "title_bytes", find.Title)
      .NumberOrNull("channels", channels)
      .Finish();
}

std::string JsonQuestionLine(std::string_view about, std::string_view name) {
  return JsonLine("question").String("about", about).String("name", name).Finish();
}

std::string JsonSavedLine(const JsonSaved& saved) {
  return JsonLine("saved")
      .String("name", saved.Name)
      .Boolean("complete", saved.Complete)
      .Text("path", "path_bytes", saved.Path)
      .Number("offset", saved.Offset)
      .String("kind", saved.Kind)
      .Finish();
}

std::string JsonErrorLine(std::string_view message, std::string_view path) {
  return JsonLine("error").String("message", message).Text("path", "path_bytes", path).Finish();
}

std::string JsonEndLine(int exitCode, const JsonTotals& totals) {
  return JsonLine("end")
      .Number("exit", exitCode)
      .Number("files", totals.Files)
      .Number("finds", totals.Finds)
      .Number("saved", totals.Saved)
      .Number("bytes_saved", totals.BytesSaved)
      .Number("errors", totals.Errors)
      .Finish();
}

}  // namespace zephran
