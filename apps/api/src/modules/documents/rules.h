#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Pure rules of documents: which files are accepted and how they are served, who may do what.
namespace tesela::modules::documents {

// The lower-case extension of a file name without its dot ("" when it has none).
std::string extensionOf(std::string_view fileName);
bool extensionAllowed(std::string_view extension);
// The served type of an accepted extension.
std::string mimeFor(std::string_view extension);
// Whether the leading bytes of a file are those of its extension's format.
bool leadingBytesMatch(std::string_view extension, std::string_view head);
// Only these are shown in the browser; everything else always downloads.
bool viewable(std::string_view mimeType);

// The uploaded name made safe for a header: no control characters, quotes, backslashes or path
// separators, at most 200 characters; "archivo" when nothing is left.
std::string safeFileName(std::string_view fileName);
// `attachment` or `inline` with an ASCII fallback name and the RFC 5987 UTF-8 one.
std::string contentDisposition(const std::string& disposition, std::string_view fileName);

struct Access {
  bool owner = false;
  bool canRead = false, canCreate = false, canUpdate = false, canAdmin = false;  // in the document's company
  std::optional<std::string> share;  // the person's active share: read | update
};
struct DocumentFlags {
  bool canEdit = false;
  bool canManageShares = false;
};
DocumentFlags flagsFor(const Access& a, bool isTemplate, bool inTrash);
// Whether a person may set this confidentiality on a document (private needs documents:admin).
bool confidentialityAllowed(const std::string& level, bool admin, bool alreadyPrivate);

}  // namespace tesela::modules::documents
