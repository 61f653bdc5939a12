/*
 * Checks `JsonWriter`, a builder whose chained calls open and close objects and arrays, write
 * keys, fields, values and raw fragments, and whose `take()` returns the finished text. Its output
 * is compared with what nlohmann::json writes for the same value.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/json_writer.h"

using tesela::http::JsonWriter;

namespace {

std::string asTree(std::string_view text) {
  // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing, and non-ASCII text is
  // left unescaped; the writer must match both.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonWriter, WritesTextsAsTheDocumentTreeDoes) {
  // The texts cover quotes, backslashes, control characters, an embedded NUL kept by the explicit
  // length 11, multibyte characters, cut, stray, overlong, surrogate and out-of-range sequences,
  // and an unescaped slash.
  const std::vector<std::string> texts = {
      "", "plain", "comillas \" y \\ barra", "línea\nnueva\r\tfin", std::string("nulo\0dentro", 11), "\x01\x1f",
      "acentos: áéíóú ñ €  𝄞", "corte \xC3", "suelto \x80 byte", "sobrelargo \xC0\xAF", "sustituto \xED\xA0\x80",
      "fuera \xF4\x90\x80\x80", "/ no se escapa"};
  for (const auto& t : texts) {
    JsonWriter w;
    w.value(t);
    EXPECT_EQ(w.take(), asTree(t)) << t;
  }
}

TEST(JsonWriter, NestsObjectsAndArraysWithTheirCommas) {
  JsonWriter w;
  // Commas between siblings come from the writer. An empty optional is written as null.
  w.beginObject()
      .field("id", "a1")
      .field("n", int64_t{-42})
      .field("ok", true)
      .field("none", std::optional<std::string>{})
      .field("some", std::optional<int64_t>{7})
      .field("list", std::vector<std::string>{"x", "y"});
  w.key("rows").beginArray();
  for (int i = 0; i < 2; ++i) w.beginObject().field("i", i).endObject();
  w.endArray();
  w.key("empty").beginArray().endArray();
  // `raw` puts its text in as the value unchanged.
  w.key("inner").raw(R"({"a":[]})");
  w.endObject();
  const auto text = w.take();
  EXPECT_EQ(text, R"({"id":"a1","n":-42,"ok":true,"none":null,"some":7,"list":["x","y"],"rows":[{"i":0},{"i":1}],)"
                  R"("empty":[],"inner":{"a":[]}})");
  EXPECT_NO_THROW((void)nlohmann::json::parse(text));
}

}  // namespace
