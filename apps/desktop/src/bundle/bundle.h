#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesela::bundle {

// One file of the web build as compiled into the program: Brotli bytes and the decoded size.
struct Entry {
  const char* path;  // begins with '/'
  const unsigned char* data;
  size_t size;
  size_t decodedSize;
};

// Read-only table, sorted by path; scriptHashes are CSP sources ('sha256-…'), ending with nullptr.
struct Table {
  const Entry* entries;
  size_t count;
  const char* const* scriptHashes;
};

// The table generated from the web build at compile time.
Table embeddedTable();

struct File {
  std::string name;  // resolved name, without the leading '/'
  std::string contentType;
  std::string body;
  bool html = false;
};

class Bundle {
 public:
  explicit Bundle(Table table);

  const Entry* find(std::string_view path) const;  // exact path with leading '/'
  // Resolves a request path with the start-page fallback and decompresses only that file.
  // nullopt when the table has no start page or the stored bytes are corrupt.
  std::optional<File> serve(std::string_view requestPath) const;
  std::vector<std::string> scriptHashes() const;
  size_t fileCount() const { return table_.count; }

 private:
  Table table_;
};

// Decodes one entry; nullopt when the bytes do not decode to exactly decodedSize bytes.
std::optional<std::string> decompress(const Entry& entry);

}  // namespace tesela::bundle
