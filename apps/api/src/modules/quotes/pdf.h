#pragma once
#include <optional>
#include <string>

#include "modules/quotes/store.h"

// The printable preview of a quote's current version: a small PDF written here, with no costs and
// no internal notes.
namespace tesela::modules::quotes::pdf {

struct Preview {
  std::string companyName, clientName;
  std::optional<store::Issuer> issuer;
  const store::Quote* quote = nullptr;
};
std::string preview(const Preview& p);

// "1234567.5" → "1,234,567.50": thousands by commas, exactly two decimals (cut, never rounded).
std::string money(const std::string& decimal);
// The four-decimal text without trailing zeros: "2.5000" → "2.5", "3.0000" → "3".
std::string trimZeros(const std::string& decimal);
// "2027-01-15" → "15 ene 2027".
std::string longDate(const std::string& isoDate);

}  // namespace tesela::modules::quotes::pdf
