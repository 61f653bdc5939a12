// How queries become prefix terms, the snippet cut from the original text, and which links a
// notification may carry.
#include <gtest/gtest.h>

#include "modules/notifications/rules.h"
#include "modules/search/rules.h"

namespace search = tesela::modules::search;
namespace notifications = tesela::modules::notifications;

namespace {

// Renders snippet parts as one string with each matching part in square brackets, so a whole
// snippet can be checked in one comparison: parts "Rentar el ", "Camión" (match) and " de carga"
// become "Rentar el [Camión] de carga".
std::string shown(const std::vector<search::Part>& parts) {
  std::string out;
  for (const auto& p : parts) out += p.match ? "[" + p.text + "]" : p.text;
  return out;
}

}  // namespace

// The cases show that terms lowercase and strip accents ("Camión" to "camion", "ß" to "ss"), drop
// repeats after folding, and treat quotes, asterisks, parentheses, percent signs, underscores and
// markup as separators. So "a_b" adds nothing new and "***" gives no terms at all.
TEST(SearchRules, QueryWordsAreFoldedPlainPrefixTerms) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"Camión", {"camion"}},
      {"  PRESU  camion camión ", {"presu", "camion"}},
      {"\"a\" OR b* NEAR(c) 50% a_b", {"a", "or", "b", "near", "c", "50"}},
      {"<b>x</b>", {"b", "x"}},
      {"***", {}},
      {"Año ß", {"ano", "ss"}},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(search::terms(query), expected) << query;
  // The second argument caps the number of terms: ten words with a cap of 3 give 3 terms.
  EXPECT_EQ(search::terms("a b c d e f g h i j", 3).size(), 3u);
  // Each term becomes a quoted prefix term joined by a space, and the word "or" is quoted like any
  // other word.
  EXPECT_EQ(search::matchExpression({"camion", "or"}), "\"camion\"* \"or\"*");
  // Folded words are separated by single spaces, with a space at each end, and punctuation such as
  // ":" or "¡" is dropped.
  EXPECT_EQ(search::foldedWords("Producción: ¡Camión!"), " produccion camion ");
}

// Matching uses folded words, but the parts keep the original text, so the term "camion" marks
// "Camión" with its accent.
TEST(SearchRules, SnippetMarksWholeMatchingWordsOfTheOriginalText) {
  EXPECT_EQ(shown(search::snippet("Rentar el Camión de carga", {"camion"})), "Rentar el [Camión] de carga");
  // A term matches as a prefix but marks the whole word: "pres" marks both "Presupuesto" and
  // "presentación".
  EXPECT_EQ(shown(search::snippet("Presupuesto y presentación", {"pres"})), "[Presupuesto] y [presentación]");
  // Text with no matching word gives no parts at all, not one unmarked part.
  EXPECT_TRUE(search::snippet("Nada que ver", {"camion"}).empty());
  // Markup in the text is left as plain text, and only the word "x" inside it is marked.
  EXPECT_EQ(shown(search::snippet("<b>x</b>", {"x"})), "<b>[x]</b>");
  // With a length of 100, a 608-character text is cut around the match: one part before it that
  // starts with an ellipsis, the match as its own part, and an ellipsis somewhere in the last
  // part.
  const std::string longText = std::string(300, 'a') + " camión " + std::string(300, 'b');
  const auto parts = search::snippet(longText, {"camion"}, 100);
  ASSERT_GE(parts.size(), 3u);
  EXPECT_EQ(parts.front().text.rfind("…", 0), 0u);
  EXPECT_EQ(parts[1].text, "camión");
  EXPECT_TRUE(parts[1].match);
  EXPECT_NE(parts.back().text.find("…"), std::string::npos);
}

// Only root-relative paths pass. An empty path, a bare "/", a missing leading slash, "//", a ".."
// segment, any colon or scheme, a backslash and a newline are each refused.
TEST(NotificationRules, OnlyPlainPathsOfTheScopeAreLinks) {
  for (const char* ok : {"/tareas/abc", "/proyectos/1?tab=notas", "/canal/x/pendiente/y"})
    EXPECT_TRUE(notifications::safeLinkPath(ok)) << ok;
  for (const char* bad : {"", "/", "tareas/1", "//evil.example/x", "/a//b", "/a/../b", "https://x", "/a:b", "/a\\b",
                          "/a\nb", "javascript:alert(1)"})
    EXPECT_FALSE(notifications::safeLinkPath(bad)) << bad;
}

TEST(NotificationRules, MutedKindsAreKeptSortedAndDistinct) {
  // Joining sorts the kinds and drops the repeats, and splitting an empty string gives no kinds
  // rather than one empty kind.
  EXPECT_EQ(notifications::joinKinds({"b", "a", "b"}), "a,b");
  EXPECT_EQ(notifications::splitKinds("a,b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(notifications::splitKinds("").empty());
  // Every kind whose key starts with "approval_" is not mutable, and every other kind is.
  for (const auto& k : notifications::kinds())
    EXPECT_EQ(k.mutableKind, k.key.rfind("approval_", 0) != 0) << k.key;
}
