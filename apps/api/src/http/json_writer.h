#pragma once
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesela::http {

// JSON written straight into one string, for answers of many rows: no document tree to build
// and free per field. Invalid UTF-8 in a text becomes U+FFFD, as the tree's own output does.
class JsonWriter {
 public:
  JsonWriter& beginObject() { return open('{'); }
  JsonWriter& endObject() { return close('}'); }
  JsonWriter& beginArray() { return open('['); }
  JsonWriter& endArray() { return close(']'); }
  JsonWriter& key(std::string_view k);

  JsonWriter& null();
  JsonWriter& value(std::nullptr_t) { return null(); }
  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
  JsonWriter& value(bool b);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonWriter& value(T n) {
    return number(static_cast<int64_t>(n));
  }
  template <typename T>
  JsonWriter& value(const std::optional<T>& v) {
    return v ? value(*v) : null();
  }
  JsonWriter& value(const std::vector<std::string>& list);
  // An already encoded JSON value, written as it is.
  JsonWriter& raw(std::string_view json);

  template <typename T>
  JsonWriter& field(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }

  std::string take() { return std::move(out_); }
  // Room for an answer of about this size, so a long one is not copied each time it grows.
  JsonWriter& reserve(size_t bytes) {
    out_.reserve(bytes);
    return *this;
  }

 private:
  JsonWriter& open(char c);
  JsonWriter& close(char c);
  JsonWriter& number(int64_t n);
  void separate();
  void quoted(std::string_view s);

  std::string out_;
  std::vector<bool> first_;  // per open object or array: no member written yet
  bool afterKey_ = false;
};

}  // namespace tesela::http
