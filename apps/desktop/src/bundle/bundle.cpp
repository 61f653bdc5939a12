/*
 * Serves files of the web build compiled into the program. serve resolves a request path through
 * webpath::resolve, which asks find whether each candidate exists. It then decodes only the chosen
 * entry with Brotli and marks it as HTML by its extension. find is a binary search over the
 * table's entries.
 */
#include "bundle/bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "webpath.h"

namespace tesela::bundle {

Bundle::Bundle(Table table) : table_(table) {}

const Entry* Bundle::find(std::string_view path) const {
  const Entry* end = table_.entries + table_.count;
  // lower_bound needs the entries ordered by path; a hit is then confirmed by exact comparison.
  const Entry* it = std::lower_bound(table_.entries, end, path,
                                     [](const Entry& e, std::string_view p) { return std::string_view(e.path) < p; });
  return it != end && std::string_view(it->path) == path ? it : nullptr;
}

std::optional<File> Bundle::serve(std::string_view requestPath) const {
  // Only the table is consulted, so no request can reach the file system.
  std::string name = webpath::resolve(requestPath, [this](const std::string& candidate) {
    return find("/" + candidate) != nullptr;
  });
  const Entry* entry = find("/" + name);
  if (!entry) return std::nullopt;
  auto body = decompress(*entry);
  if (!body) return std::nullopt;
  File file;
  file.contentType = std::string(webpath::contentType(name));
  // Files ending in ".html" get the content-security policy headers when served.
  file.html = name.size() >= 5 && name.compare(name.size() - 5, 5, ".html") == 0;
  file.name = std::move(name);
  file.body = std::move(*body);
  return file;
}

std::vector<std::string> Bundle::scriptHashes() const {
  std::vector<std::string> out;
  // Stops at the terminating null; a null array gives no hashes.
  for (auto h = table_.scriptHashes; h && *h; ++h) out.emplace_back(*h);
  return out;
}

std::optional<std::string> decompress(const Entry& entry) {
  std::string out(entry.decodedSize, '\0');
  size_t decoded = entry.decodedSize;
  // Decodes into a one-byte buffer: success with zero bytes written shows the stream is valid and
  // empty.
  if (entry.decodedSize == 0) {
    // An empty file still has a valid (tiny) stream; decode into a scratch byte to check it.
    uint8_t scratch = 0;
    decoded = 1;
    auto r = BrotliDecoderDecompress(entry.size, entry.data, &decoded, &scratch);
    if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != 0) return std::nullopt;
    return std::string();
  }
  auto r = BrotliDecoderDecompress(entry.size, entry.data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  // The output buffer is exactly decodedSize bytes; any other count or result counts as corrupt
  // data.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.decodedSize) return std::nullopt;
  return out;
}

}  // namespace tesela::bundle
