/*
 * Builds the report's JSON lines, each by naming an object type to JsonLine, chaining its fields
 * and calling Finish. An absent packer, title or channel count goes through an OrNull call,
 * whereas an empty list of inner streams leaves its key out altogether. The functions keep no
 * state between calls, so the order of the lines and the running totals are the caller's concern.
 */
#include "report/json_objects.h"

#include "report/json_text.h"

namespace zephran {

std::string JsonBeginLine(std::string_view version) {
  return JsonLine("begin").String("version", version).Number("format", JsonFormat).Finish();
}

namespace {

// The "inner" list: one object per stream, from the outermost in.
std::string InnerList(std::span<const InnerLink> inner) {
  std::string list = "[";
  for (const InnerLink& link : inner) {
    // Only the opening bracket is there before the first object, so a length above 1 means that a
    // comma is due. An empty span would give "[]".
    if (list.size() > 1) list += ",";
    std::string object = "{\"container\":" + JsonString(ContainerName(link.Kind)) + ",\"member\":";
    // A link without a member gets a bare null, which a reader can tell from a member whose name
    // is empty.
    object += link.Member ? JsonString(*link.Member) : "null";
    object += ",\"offset\":" + std::to_string(link.Offset) + "}";
    list += object;
  }
  return list + "]";
}

}  // namespace

std::string JsonFileLine(std::string_view path, std::int64_t size,
                         std::span<const InnerLink> inner) {
  JsonLine line("file");
  line.Text("path", "path_bytes", path).Number("size", size);
  // Added only for an inner file; for a listed file the key is missing, not an empty list.
  if (!inner.empty()) line.Json("inner", InnerList(inner));
  return line.Finish();
}

std::string JsonExecutableLine(std::optional<std::string_view> packer) {
  return JsonLine("executable").StringOrNull("packer", packer).Finish();
}

std::string JsonFindLine(const JsonFind& find) {
  // Widens the count to the 64-bit type used for numbers here while keeping "not set" distinct
  // from 0.
  std::optional<std::int64_t> channels;
  if (find.Channels) channels = *find.Channels;
  JsonLine line("find");
  line.Text("path", "path_bytes", find.Path)
      .String("kind", find.Kind)
      .String("extension", find.Extension)
      .Number("offset", find.Offset)
      .Number("size", find.Size)
      .TextOrNull("title", "title_bytes", find.Title)
      .NumberOrNull("channels", channels);
  if (!find.Inner.empty()) line.Json("inner", InnerList(find.Inner));
  return line.Finish();
}

std::string JsonQuestionLine(std::string_view about, std::string_view name) {
  return JsonLine("question").String("about", about).String("name", name).Finish();
}

// Path, offset, kind and inner use the same keys as in JsonFindLine, so a reader can match a copy
// to its find.
std::string JsonSavedLine(const JsonSaved& saved) {
  JsonLine line("saved");
  line.String("name", saved.Name)
      .Boolean("complete", saved.Complete)
      .Text("path", "path_bytes", saved.Path)
      .Number("offset", saved.Offset)
      .String("kind", saved.Kind);
  if (!saved.Inner.empty()) line.Json("inner", InnerList(saved.Inner));
  return line.Finish();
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
