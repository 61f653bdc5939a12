// Clients' pure rules: the normal forms duplicate checks compare, masking, and the small checks
// on addresses, tags, instants and history entries.
#include <gtest/gtest.h>

#include "modules/crm/rules.h"

namespace tesela::modules::crm {
namespace {

// Ten national digits gain the +52 prefix, and the +52 1 and 0052 spellings reduce to that same
// form. Other country codes are kept. Nine digits, trailing words, empty input, and a country code
// starting with 0 give nullopt.
TEST(CrmNormalizing, PhonesBecomeE164) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"(55) 1234-5678", "+525512345678"},
      {" 55 1234 5678 ", "+525512345678"},
      {"+52 55 1234 5678", "+525512345678"},
      {"+52 1 55 1234 5678", "+525512345678"},  // the old mobile "1"
      {"0052 55 1234 5678", "+525512345678"},
      {"+1 415 555 0101", "+14155550101"},
      {"55 1234 567", std::nullopt},  // nine digits
      {"5512345678 ext 3", std::nullopt},
      {"", std::nullopt},
      {"+0 123 456 789", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizePhone(in), out) << in;
}

TEST(CrmNormalizing, EmailsRfcsAndNames) {
  // `normalizeEmail` trims and lowercases, and input that is only spaces gives nullopt.
  // `normalizeRfc` drops spaces and hyphens and uppercases, turning ñ into Ñ in its UTF-8 bytes.
  EXPECT_EQ(normalizeEmail("  Ana.Lopez@Example.COM "), "ana.lopez@example.com");
  EXPECT_EQ(normalizeEmail("   "), std::nullopt);
  EXPECT_EQ(normalizeRfc(" ghp-980312 ab1 "), "GHP980312AB1");
  EXPECT_EQ(normalizeRfc("peña800101x1a"), "PE\xC3\x91" "A800101X1A");
  // `foldName` lowercases, strips accents and diaeresis, and collapses runs of spaces, tabs and
  // newlines into single spaces with no edges left.
  EXPECT_EQ(foldName("  José   PÉREZ  Núñez "), "jose perez nunez");
  EXPECT_EQ(foldName("ÁÉÍÓÚ Üñ ç"), "aeiou un c");
  EXPECT_EQ(foldName("Ana\tMaría\n"), "ana maria");
  // The same person written two ways folds to one form.
  EXPECT_EQ(foldName("MARÍA  josé"), foldName("Maria Jose"));
  // The channel kind picks the rule: whatsapp goes through phone normalization and email through
  // email normalization.
  EXPECT_EQ(normalizeChannel("whatsapp", "55 9000 1122"), "+525590001122");
  EXPECT_EQ(normalizeChannel("email", " Ana@X.mx"), "ana@x.mx");
}

TEST(CrmMasking, ShowsOnlyEnoughToRecognise) {
  // `maskEmail` keeps the first character of the local part and of the domain name plus the last
  // dot suffix; without an @ it gives only ***. `maskPhone` shows the +52 prefix and the last four
  // digits, shows only the last four for other codes, and gives *** when too short.
  EXPECT_EQ(maskEmail("juan.perez@gmail.com"), "j***@g***.com");
  EXPECT_EQ(maskEmail("a@b"), "a***@b***");
  EXPECT_EQ(maskEmail("broken"), "***");
  EXPECT_EQ(maskPhone("+525512345678"), "+52 ** **** 5678");
  EXPECT_EQ(maskPhone("+14155550101"), "*** 0101");
  EXPECT_EQ(maskPhone("+12"), "***");
  // Neither the full local part nor the middle digits of the number may survive masking.
  for (const auto& masked : {maskEmail("juan.perez@gmail.com"), maskPhone("+525512345678")}) {
    EXPECT_EQ(masked.find("juan.perez"), std::string::npos);
    EXPECT_EQ(masked.find("1234"), std::string::npos);
  }
}

TEST(CrmMatching, EmailPhoneAndRfcAreStrongNamesAreNot) {
  EXPECT_TRUE(isStrong(Match::Email));
  EXPECT_TRUE(isStrong(Match::Phone));
  EXPECT_TRUE(isStrong(Match::Rfc));
  EXPECT_FALSE(isStrong(Match::Name));
  // `stronger` keeps the higher of the two kinds: Phone over Name, and Email over Phone.
  EXPECT_EQ(stronger(Match::Name, Match::Phone), Match::Phone);
  EXPECT_EQ(stronger(Match::Email, Match::Phone), Match::Email);
  EXPECT_STREQ(reasonOf(Match::Rfc), "rfc");
  EXPECT_STREQ(reasonOf(Match::Name), "name");
}

TEST(CrmChecks, WebAddressesAreHttpOrHttpsWithAHost) {
  // Only the http or https scheme, in any case, with a host is accepted. Other schemes, an empty
  // host, a space in the host, a missing scheme, and a user part before @ are all refused.
  for (const char* ok : {"https://marea.studio", "http://uvc.edu.mx/contacto?x=1", "HTTPS://Example.com"})
    EXPECT_TRUE(isWebAddress(ok)) << ok;
  for (const char* bad : {"javascript:alert(1)", "ftp://x.mx", "https://", "https:// x.mx", "www.x.mx",
                          "https://user@evil.mx", "data:text/html,hi"})
    EXPECT_FALSE(isWebAddress(bad)) << bad;
}

TEST(CrmChecks, LikePatternsEscapeWildcards) {
  EXPECT_EQ(containsPattern("ana"), "%ana%");
  EXPECT_EQ(containsPattern("50%_x\\"), "%50\\%\\_x\\\\%");
}

TEST(CrmChecks, TagsAreTrimmedWithoutEmptiesOrRepeats) {
  // Each tag is trimmed, then empties and later repeats are dropped, keeping first-seen order.
  EXPECT_EQ(cleanTags({" boda", " ", "2027 ", "boda", ""}), (std::vector<std::string>{"boda", "2027"}));
}

TEST(CrmChecks, InstantsNeedAZone) {
  // An offset of -06:00 at 23:30 is 05:30 UTC on the next day, so all three spellings give the
  // same milliseconds, and seconds are optional. A missing zone, a day the month lacks, a space in
  // place of T, or free text gives nullopt.
  EXPECT_EQ(parseInstant("2026-11-13T05:30:00.000Z"), 1794547800000);
  EXPECT_EQ(parseInstant("2026-11-12T23:30:00-06:00"), 1794547800000);
  EXPECT_EQ(parseInstant("2026-11-12T23:30-06:00"), 1794547800000);
  for (const char* bad : {"2026-11-12T23:30:00", "2026-02-30T10:00:00Z", "2026-11-12 23:30Z", "ayer"})
    EXPECT_EQ(parseInstant(bad), std::nullopt) << bad;
}

TEST(CrmChecks, HistoryEntriesEditableByTheirAuthorOrAnAdministrator) {
  struct Case {
    const char* kind;
    bool own, canCreate, canAdmin, readOnly, editable;
  };
  // A call is editable by its author holding canCreate, or by anyone holding canAdmin. A system
  // entry stays locked even with every flag set, and readOnly locks a note despite every right.
  const Case cases[] = {
      {"call", true, true, false, false, true},   {"call", false, true, false, false, false},
      {"call", false, false, true, false, true},  {"call", true, false, false, false, false},
      {"system", true, true, true, false, false}, {"note", true, true, true, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entryEditable(c.kind, c.own, c.canCreate, c.canAdmin, c.readOnly), c.editable)
        << c.kind << c.own << c.canCreate << c.canAdmin << c.readOnly;
}

}  // namespace
}  // namespace tesela::modules::crm
