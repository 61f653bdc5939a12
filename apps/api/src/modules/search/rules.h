#pragma once
#include <string>
#include <string_view>
#include <vector>

// The pure rules of search: how text and queries become words, and the highlighted snippet.
namespace tesela::modules::search {

// A module's group of results: its key, its Spanish label and the permission that lets one see it.
struct Group {
  std::string key, label, permission;
};
// Every module that indexes, in the order its groups are answered.
const std::vector<Group>& groups();
const Group* groupOf(std::string_view key);

// The words of a text as the index sees them: accents and case folded away, split at anything
// that is not a letter or a digit. Quotes, '*', '%', '_' and operators are never more than that.
std::vector<std::string> words(std::string_view text);

// The terms of a query: its distinct words, at most `max`. Each is a required prefix.
std::vector<std::string> terms(std::string_view query, size_t max = 8);

// SQLite FTS5: every term a quoted prefix, all required.
std::string matchExpression(const std::vector<std::string>& terms);
// The folded text the PostgreSQL index holds: its words between single spaces, with one before
// and after, so that " term" finds a word that starts with it.
std::string foldedWords(std::string_view text);

struct Part {
  std::string text;
  bool match = false;
};
// A piece of `text` of about `width` bytes around its first word that starts with a term, in
// parts cut from the original text; the words matching a term are marked. Nothing when no word
// matches.
std::vector<Part> snippet(std::string_view text, const std::vector<std::string>& terms, size_t width = 160);

}  // namespace tesela::modules::search
