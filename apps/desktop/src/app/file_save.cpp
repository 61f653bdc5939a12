/*
 * Streams a file from the page to a path the person picks in a save dialog, through one
 * `file_save` command registered on the bridge. A `begin` call runs the dialog, opens a hidden
 * partial file beside the target and files a Transfer under a random id in a mutex-guarded map
 * that the handler's lambdas share. `chunk` calls decode base64 and append it. `finish` checks the
 * byte count and renames the partial file onto the target, while `cancel` or any failure deletes
 * the partial file and forgets the id. The handler runs off the window's thread, so every map
 * access takes the lock.
 */
#include "app/file_save.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

namespace tesela::app {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Largest decoded chunk, 1 MiB; the encoded limit checked in `chunk` is derived from it.
constexpr size_t kChunkMax = 1024 * 1024;

// One open transfer: the partial file being written, where it goes on finish, and the bytes
// announced and received so far; `written` is kept at or below `expected`.
struct Transfer {
  fs::path target, partial;
  std::ofstream out;
  uint64_t expected = 0, written = 0;
};

// Decodes standard base64 by shifting six bits per character into `buffer` and emitting a byte
// whenever eight are available. Four characters give 24 bits and three bytes; two characters give
// 12 bits, one byte and four leftover bits that are dropped. Decoding stops at the first '=', and
// any other character outside the alphabet yields nullopt.
std::optional<std::string> fromBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const auto at = alphabet.find(c);
    if (at == std::string::npos) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

// Sixteen lowercase hex digits from two draws of std::random_device; the buffer holds them plus
// the terminating null.
std::string randomTag() {
  std::random_device rd;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
  return buf;
}

}  // namespace

// Drops control characters and the characters reserved in file names, then trims dots and spaces
// from both ends. For example "../a:b." becomes "..ab." and then "ab". A name left empty becomes
// "archivo".
std::string safeSaveName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '"' || c == '*' || c == '?' || c == '<' ||
        c == '>' || c == '|')
      continue;
    out += static_cast<char>(c);
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(0, 1);
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return out.empty() ? "archivo" : out;
}

void registerFileSave(bridge::CommandBridge& b, SaveDialog choose) {
  struct State {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Transfer>> transfers;
  };
  // Shared by the handler and the two helpers, so the map lives as long as the registered command.
  auto state = std::make_shared<State>();
  // Looks up the transfer named by `transferId` and returns its shared pointer, so the Transfer
  // stays alive for this call even if another call drops it from the map.
  auto take = [state](const Json& args) {
    std::lock_guard lock(state->mutex);
    const auto it = state->transfers.find(args.at("transferId").get<std::string>());
    if (it == state->transfers.end()) throw bridge::CommandError("La descarga ya no está en curso.");
    return it->second;
  };
  auto drop = [state](const std::string& id) {
    std::lock_guard lock(state->mutex);
    state->transfers.erase(id);
  };
  b.add(
      "file_save",
      [state, choose, take, drop](const Json& args) -> Json {
        const std::string action = args.at("action").get<std::string>();
        if (action == "begin") {
          // Read as signed so a negative size is refused before the cast to unsigned below.
          const auto size = args.at("size").get<int64_t>();
          if (size < 0) throw bridge::CommandError("Tamaño no válido.");
          const auto chosen = choose(safeSaveName(args.at("fileName").get<std::string>()));
          // A cancelled or empty choice is not an error: the page gets a null id and nothing is
          // written.
          if (!chosen || chosen->empty()) return Json{{"transferId", nullptr}};
          auto t = std::make_shared<Transfer>();
          t->target = *chosen;
          // Beside the target, so the final rename stays on one file system.
          t->partial = t->target.parent_path() / ("." + t->target.filename().string() + "." + randomTag() + ".parcial");
          t->expected = static_cast<uint64_t>(size);
          t->out.open(t->partial, std::ios::binary | std::ios::trunc);
          if (!t->out) throw bridge::CommandError("No se pudo escribir en la carpeta elegida.");
          // The id is published only after the stream is open, so no later call can find a
          // transfer without a file.
          const std::string id = randomTag();
          std::lock_guard lock(state->mutex);
          state->transfers[id] = t;
          return Json{{"transferId", id}};
        }
        const std::string id = args.at("transferId").get<std::string>();
        auto t = take(args);
        // Closes and deletes the partial file, forgets the id and throws, so no statement after a
        // call to it runs.
        auto abandon = [&](const char* why) {
          t->out.close();
          std::error_code ignored;
          fs::remove(t->partial, ignored);
          drop(id);
          throw bridge::CommandError(why);
        };
        if (action == "chunk") {
          const auto& data = args.at("data").get_ref<const std::string&>();
          // Base64 of 1 MiB is at most 1,398,104 characters: 1048576 / 3 = 349525, times 4 is
          // 1398100, plus 4 for the last partial group.
          if (data.size() > kChunkMax / 3 * 4 + 4) abandon("Fragmento demasiado grande.");
          const auto bytes = fromBase64(data);
          if (!bytes) abandon("Fragmento no válido.");
          // Refuses to pass the size announced in `begin`: with expected 10 and written 8, a
          // 3-byte chunk abandons the transfer.
          if (t->written + bytes->size() > t->expected) abandon("El archivo es mayor de lo anunciado.");
          t->out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
          if (!t->out) abandon("No se pudo escribir el archivo.");
          t->written += bytes->size();
          return nullptr;
        }
        if (action == "finish") {
          // A short count abandons instead of renaming, so an incomplete file never appears at the
          // target.
          if (t->written != t->expected) abandon("La descarga llegó incompleta.");
          t->out.close();
          std::error_code ec;
          fs::rename(t->partial, t->target, ec);
          if (ec) abandon("No se pudo guardar el archivo en la carpeta elegida.");
          drop(id);
          return Json{{"path", t->target.string()}};
        }
        if (action == "cancel") {
          t->out.close();
          std::error_code ignored;
          fs::remove(t->partial, ignored);
          drop(id);
          return nullptr;
        }
        throw bridge::CommandError("Acción no válida.");
      },
      bridge::Runs::OffMainThread, {"action"});
}

}  // namespace tesela::app
