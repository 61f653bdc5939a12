/*
 * Turns text into the words the index holds, and cuts highlighted snippets out of text. A word is
 * a run of ASCII letters and digits and of bytes at or above 0x80, so multi-byte characters stay
 * inside words. words folds the text first and then splits it; terms, matchExpression and
 * foldedWords build on those words. snippet splits the original, unfolded text and folds each span
 * on its own to test it against the terms.
 */
#include "modules/search/rules.h"

#include <algorithm>

#include "db/search.h"

namespace tesela::modules::search {
namespace {

// Letters and digits of ASCII, and every byte of a multi-byte character: a word's own.
bool wordByte(unsigned char c) { return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Span {
  size_t begin, end;
};
// Skips separator bytes, then takes a run of word bytes; a trailing separator run adds no empty
// span. For "a-b " the spans are {0,1} and {2,3}.
std::vector<Span> spans(std::string_view text) {
  std::vector<Span> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !wordByte(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && wordByte(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.push_back({start, i});
  }
  return out;
}

bool startsWithAny(const std::string& word, const std::vector<std::string>& terms) {
  for (const auto& t : terms)
    if (word.compare(0, t.size(), t) == 0) return true;
  return false;
}

// Moves a cut back to the start of a character.
size_t charStart(std::string_view text, size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

const std::vector<Group>& groups() {
  static const std::vector<Group> all = {
      {"projects", "Proyectos", "projects:read"},
      {"tasks", "Tareas", "tasks:read"},
  };
  return all;
}

const Group* groupOf(std::string_view key) {
  for (const auto& g : groups())
    if (g.key == key) return &g;
  return nullptr;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  const std::string folded = db::search::fold(text);
  for (const auto& s : spans(folded)) out.emplace_back(folded.substr(s.begin, s.end - s.begin));
  return out;
}

// Words keep the order of their first appearance, and a repeated word does not count toward max; a
// query of ten distinct words keeps its first eight.
std::vector<std::string> terms(std::string_view query, size_t max) {
  std::vector<std::string> out;
  for (auto& w : words(query)) {
    if (std::find(out.begin(), out.end(), w) != out.end()) continue;
    out.push_back(std::move(w));
    if (out.size() == max) break;
  }
  return out;
}

// Each term is quoted, with inner quotes doubled, and followed by *, which FTS5 reads as a prefix;
// terms separated by spaces are all required. {"casa","plan"} becomes "casa"* "plan"*.
std::string matchExpression(const std::vector<std::string>& terms) {
  std::string out;
  for (const auto& t : terms) {
    out += out.empty() ? "\"" : " \"";
    for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += "\"*";
  }
  return out;
}

// The leading space lets a LIKE pattern with " term" match only at the start of a word. "Plan
// Anual" becomes " plan anual ".
std::string foldedWords(std::string_view text) {
  std::string out = " ";
  for (const auto& w : words(text)) out += w + " ";
  return out;
}

std::vector<Part> snippet(std::string_view text, const std::vector<std::string>& terms, size_t width) {
  const auto all = spans(text);
  // A span matches when its first folded word starts with a term; first keeps the earliest
  // matching span.
  std::vector<bool> matched(all.size());
  size_t first = all.size();
  for (size_t k = 0; k < all.size(); ++k) {
    const auto w = words(text.substr(all[k].begin, all[k].end - all[k].begin));
    matched[k] = !w.empty() && startsWithAny(w.front(), terms);
    if (matched[k] && first == all.size()) first = k;
  }
  if (first == all.size()) return {};
  // A little of what comes before the first match, then as much as fits after it.
  size_t from = all[first].begin > width / 4 ? charStart(text, all[first].begin - width / 4) : 0;
  size_t to = std::min(text.size(), from + width);
  // A first match longer than the window still ends inside it.
  if (to < all[first].end) to = all[first].end;
  to = charStart(text, to);
  std::vector<Part> out;
  // Plain text is appended to the last part when that part is plain too, so two plain parts never
  // stand side by side.
  auto plain = [&](size_t a, size_t b) {
    if (b <= a) return;
    if (!out.empty() && !out.back().match) out.back().text.append(text.substr(a, b - a));
    else out.push_back({std::string(text.substr(a, b - a)), false});
  };
  // The opening ellipsis is itself a plain part, so the text that follows merges into it.
  if (from > 0) out.push_back({"…", false});
  size_t at = from;
  for (size_t k = 0; k < all.size(); ++k) {
    // A matched word that crosses the end of the window is not marked; plain(at, to) then takes
    // its cut beginning as plain text.
    if (!matched[k] || all[k].begin < from || all[k].end > to) continue;
    plain(at, all[k].begin);
    out.push_back({std::string(text.substr(all[k].begin, all[k].end - all[k].begin)), true});
    at = all[k].end;
  }
  plain(at, to);
  if (to < text.size()) {
    if (!out.empty() && !out.back().match) out.back().text += "…";
    else out.push_back({"…", false});
  }
  return out;
}

}  // namespace tesela::modules::search
