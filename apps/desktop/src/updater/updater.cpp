/*
 * Checks for and installs releases. fetch expands the endpoint template, downloads and validates
 * the JSON manifest, and compares its version with the running one. Only when the release is newer
 * does fetch pick the entry for this platform. check reports that result. install repeats fetch,
 * downloads the installer, verifies its minisign signature with the build's public key, writes the
 * bytes to a fresh temporary directory and hands the path to a Launcher. HTTP is injected as an
 * HttpGet: curlHttpGet allows HTTPS, or plain HTTP only to loopback, and detachedLauncher starts
 * the installer in its own session.
 */
#include "updater/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>

#include "updater/minisign.h"
#include "updater/semver.h"

// Declared so that posix_spawn can pass the program's current environment to the installer.
extern char** environ;

namespace tesela::updater {
namespace {

using Json = nlohmann::json;

// The search resumes after the inserted text, so a replacement that contains the placeholder is
// not expanded again.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

// An entry needs string url and signature fields; any other keys are ignored.
std::optional<ReleaseEntry> entryOf(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto url = j.find("url");
  auto sig = j.find("signature");
  if (url == j.end() || sig == j.end() || !url->is_string() || !sig->is_string()) return std::nullopt;
  return ReleaseEntry{url->get<std::string>(), sig->get<std::string>()};
}

bool loopbackHost(const std::string& url) {
  static const std::regex re(R"(^http://(localhost|127\.0\.0\.1|\[::1\])(:\d+)?(/.*)?$)", std::regex::icase);
  return std::regex_match(url, re);
}

// curl's write callback. Returning a count other than size*n makes curl abort the transfer with a
// write error, which stops the body at 1 GiB.
size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  // An installer is tens of MiB; anything near this limit is not one of ours.
  if (out->size() + size * n > (size_t{1} << 30)) return 0;
  out->append(data, size * n);
  return size * n;
}

}  // namespace

Manifest parseManifest(const std::string& body) {
  // Parsing with exceptions off gives a discarded value on malformed JSON instead of throwing.
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw UpdateError(kInvalidReleaseText);
  Manifest m;
  auto version = j.find("version");
  // fetch relies on this check when it dereferences parseVersion(m.version).
  if (version == j.end() || !version->is_string() || !parseVersion(version->get<std::string>())) {
    throw UpdateError(kInvalidReleaseText);
  }
  m.version = version->get<std::string>();
  // A null field is treated like an absent one, both here and for pub_date.
  if (auto notes = j.find("notes"); notes != j.end() && !notes->is_null()) {
    if (!notes->is_string()) throw UpdateError(kInvalidReleaseText);
    m.notes = notes->get<std::string>();
  }
  if (auto date = j.find("pub_date"); date != j.end() && !date->is_null()) {
    // pub_date is only checked for RFC 3339 shape and is not stored.
    static const std::regex rfc3339(R"(^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)");
    if (!date->is_string() || !std::regex_match(date->get<std::string>(), rfc3339)) {
      throw UpdateError(kInvalidReleaseText);
    }
  }
  // A manifest either has a platforms object keyed by platform, where one bad entry rejects the
  // whole manifest, or carries url and signature at the top level as its single entry.
  if (auto platforms = j.find("platforms"); platforms != j.end()) {
    if (!platforms->is_object()) throw UpdateError(kInvalidReleaseText);
    for (auto it = platforms->begin(); it != platforms->end(); ++it) {
      auto e = entryOf(it.value());
      if (!e) throw UpdateError(kInvalidReleaseText);
      m.platforms[it.key()] = *e;
    }
  } else {
    m.single = entryOf(j);
    if (!m.single) throw UpdateError(kInvalidReleaseText);
  }
  return m;
}

// A single entry wins whatever the keys. Otherwise the first key found, in the caller's order,
// wins. When none is found, the error lists the keys tried, e.g. "a, b".
ReleaseEntry platformEntry(const Manifest& manifest, const std::vector<std::string>& keys) {
  if (manifest.single) return *manifest.single;
  for (const auto& k : keys) {
    if (auto it = manifest.platforms.find(k); it != manifest.platforms.end()) return it->second;
  }
  std::string names;
  for (const auto& k : keys) names += (names.empty() ? "" : ", ") + k;
  throw UpdateError("La versión publicada no incluye esta plataforma (se buscó " + names + ")");
}

std::string expandEndpoint(const UpdaterConfig& c) {
  std::string url = c.endpoint;
  replaceAll(url, "{{current_version}}", c.currentVersion);
  replaceAll(url, "{{target}}", c.target);
  replaceAll(url, "{{arch}}", c.arch);
  replaceAll(url, "{{bundle_type}}", c.bundleType);
  return url;
}

HttpGet curlHttpGet() {
  // The function-local static runs curl_global_init exactly once; its result is checked on every
  // request.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return [](const std::string& url, const std::string& accept) {
    if (!initialised) throw UpdateError("No se pudo iniciar el cliente HTTP");
    const bool https = url.rfind("https://", 0) == 0;
    if (!https && !loopbackHost(url)) throw UpdateError("Las actualizaciones solo se descargan por HTTPS: " + url);
    CURL* curl = curl_easy_init();
    if (!curl) throw UpdateError("No se pudo iniciar el cliente HTTP");
    HttpResponse response;
    char error[CURL_ERROR_SIZE] = {};
    std::string header = "Accept: " + accept;
    curl_slist* headers = curl_slist_append(nullptr, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The scheme of the starting URL is the only one allowed, redirects included, so an https
    // download cannot be redirected to http.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // A transfer slower than 1 byte per second for 60 seconds is aborted as stalled.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // Keeps curl from using signals for timeouts, which matters when requests run off the main
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tesela-Updater");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode rc = curl_easy_perform(curl);
    // A non-2xx status is returned, not thrown; callers check it.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
      throw UpdateError(std::string("No se pudo conectar con el servidor de descargas: ") +
                        (error[0] ? error : curl_easy_strerror(rc)));
    }
    return response;
  };
}

Updater::Updater(UpdaterConfig config, HttpGet http) : config_(std::move(config)), http_(std::move(http)) {}

std::optional<Updater::Found> Updater::fetch() {
  HttpResponse r;
  try {
    r = http_(expandEndpoint(config_), "application/json");
  } catch (const UpdateError&) {
    throw UpdateError(kInvalidReleaseText);
  }
  if (r.status < 200 || r.status > 299) throw UpdateError(kInvalidReleaseText);
  Manifest m = parseManifest(r.body);
  auto ours = parseVersion(config_.currentVersion);
  if (!ours) throw UpdateError("La versión del programa no es una versión semántica: " + config_.currentVersion);
  if (compareVersions(*parseVersion(m.version), *ours) <= 0) return std::nullopt;
  ReleaseEntry entry = platformEntry(m, config_.platformKeys);
  return Found{std::move(m), std::move(entry)};
}

std::optional<UpdateFound> Updater::check() {
  auto found = fetch();
  if (!found) return std::nullopt;
  return UpdateFound{found->manifest.version, found->manifest.notes};
}

// The public key is required before anything is downloaded. Download transport errors here
// propagate as thrown, unlike in fetch.
std::optional<UpdateFound> Updater::install(const Launcher& launch) {
  auto found = fetch();
  if (!found) return std::nullopt;
  if (config_.publicKey.empty()) throw UpdateError("Esta compilación no trae la clave pública de las actualizaciones");
  HttpResponse r = http_(found->entry.url, "application/octet-stream");
  if (r.status < 200 || r.status > 299) {
    throw UpdateError("Download request failed with status: " + std::to_string(r.status));
  }
  try {
    verifyMinisign(r.body, found->entry.signature, config_.publicKey);
  } catch (const VerifyError& e) {
    throw UpdateError(std::string("La firma del instalador no es válida: ") + e.what());
  }
  std::string name = found->entry.url;
  name = name.substr(0, name.find_first_of("?#"));
  name = name.substr(name.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == "..") name = "tesela-installer";
  // The bytes that were verified are the bytes that are written: nothing is read back from a URL.
  char dir[] = "/tmp/tesela-update-XXXXXX";
  // mkdtemp replaces the XXXXXX and creates a new directory with mode 0700.
  if (!mkdtemp(dir)) throw UpdateError(std::string("No se pudo crear una carpeta temporal: ") + std::strerror(errno));
  std::string path = std::string(dir) + "/" + name;
  // O_EXCL refuses an existing file, and mode 0700 makes the installer executable by its owner so
  // it can be spawned directly.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) throw UpdateError(std::string("No se pudo guardar el instalador: ") + std::strerror(errno));
  size_t written = 0;
  // Loops over partial writes. errno is saved before close, which may change it.
  while (written < r.body.size()) {
    ssize_t n = ::write(fd, r.body.data() + written, r.body.size() - written);
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      throw UpdateError(std::string("No se pudo guardar el instalador: ") + std::strerror(err));
    }
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  // The launcher runs only after the file is fully written and closed.
  launch(path, name);
  return UpdateFound{found->manifest.version, found->manifest.notes};
}

// The installer path is both the program and argv[0], followed by "--passive" and the captured
// programArgs; the name argument is not used.
Launcher detachedLauncher(std::vector<std::string> programArgs) {
  return [programArgs = std::move(programArgs)](const std::string& installer, const std::string&) {
    std::vector<std::string> args = {installer, "--passive"};
    args.insert(args.end(), programArgs.begin(), programArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // outlives the program it replaces
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc). The child
    // is not waited for.
    int rc = posix_spawn(&pid, installer.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw UpdateError(std::string("No se pudo iniciar el instalador: ") + std::strerror(rc));
  };
}

}  // namespace tesela::updater
