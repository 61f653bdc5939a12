/*
 * Fills Settings from three sources in order: secrets from the environment map, then each option's
 * TESELA_* variable, then command-line flags. A later source overwrites an earlier one. One Option
 * table pairs each flag with its variable and a validating setter, so both sources go through the
 * same parsing. Any bad value throws SettingsError.
 */
#include "core/settings.h"

#include <charconv>
#include <functional>

#include "core/crypto.h"

// The POSIX environment array read by processEnvironment.
extern char** environ;

namespace tesela {
namespace {

uint16_t parsePort(const std::string& v, const std::string& name) {
  unsigned value = 0;
  // from_chars takes no sign, leading space or '+'. Trailing text fails the end check, so "80x" is
  // refused. 0 is accepted.
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (ec != std::errc() || end != v.data() + v.size() || value > 65535)
    throw SettingsError("valor no válido para " + name + ": \"" + v + "\" (se espera un puerto entre 0 y 65535; 0 elige uno libre)");
  return static_cast<uint16_t>(value);
}

int parsePositive(const std::string& v, const std::string& name, int max) {
  int value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // Accepts only 1 to max, with the same whole-string rule as parsePort.
  if (ec != std::errc() || end != v.data() + v.size() || value <= 0 || value > max)
    throw SettingsError("valor no válido para " + name + ": \"" + v + "\"");
  return value;
}

// Splits on commas, trims spaces, and drops empty items. For example, " a, ,b " gives {"a", "b"}
// and "" gives nothing.
std::vector<std::string> splitList(const std::string& v) {
  std::vector<std::string> out;
  size_t start = 0;
  // Uses "<=" so the text after the last comma is still visited.
  while (start <= v.size()) {
    size_t end = v.find(',', start);
    if (end == std::string::npos) end = v.size();
    std::string item = v.substr(start, end - start);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) out.push_back(item);
    start = end + 1;
  }
  return out;
}

void checkSeed(const std::string& v) {
  // Only an empty value or "demo" passes.
  if (!v.empty() && v != "demo") throw SettingsError("valor no válido para --seed: \"" + v + "\" (solo se admite demo)");
}

std::string parseKey(const std::string& v, const char* name = "TESELA_TOTP_KEY") {
  auto raw = crypto::fromHex(v);
  // Requires exactly 64 hex digits. The decoded 32 raw bytes are stored, not the text.
  if (!raw || raw->size() != 32)
    throw SettingsError(std::string("valor no válido para ") + name + " (se esperan 64 caracteres hexadecimales)");
  return *raw;
}

int64_t parseBytes(const std::string& v, const std::string& name) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // Accepts 1 byte up to 2^40 bytes.
  if (ec != std::errc() || end != v.data() + v.size() || value <= 0 || value > (int64_t(1) << 40))
    throw SettingsError("valor no válido para " + name + ": \"" + v + "\"");
  return value;
}

std::string parseBase32Secret(const std::string& v) {
  auto raw = crypto::fromBase32(v);
  // Decoding only validates: the secret must yield at least 10 bytes.
  if (!raw || raw->size() < 10) throw SettingsError("valor no válido para TESELA_DEMO_TOTP_SECRET (base32 de al menos 16 caracteres)");
  // Stores the original text, including any spaces or padding, not the decoded bytes.
  return v;
}

bool parseBool(const std::string& v, const std::string& name) {
  // Spellings are case-sensitive; "True" is refused.
  if (v == "1" || v == "true" || v == "on") return true;
  if (v == "0" || v == "false" || v == "off") return false;
  throw SettingsError("valor no válido para " + name + ": \"" + v + "\"");
}

// flag and env name the same option. apply validates the text and writes it into Settings,
// throwing SettingsError on a bad value.
struct Option {
  const char* flag;
  const char* env;
  std::function<void(Settings&, const std::string&)> apply;
};

const std::vector<Option>& options() {
  // Built once on first use and shared by the environment and flag passes.
  static const std::vector<Option> all = {
      {"--host", "TESELA_HOST", [](Settings& s, const std::string& v) { s.host = v; }},
      {"--port", "TESELA_PORT", [](Settings& s, const std::string& v) { s.port = parsePort(v, "--port"); }},
      {"--db", "TESELA_DB", [](Settings& s, const std::string& v) { s.dbPath = v; }},
      {"--web-root", "TESELA_WEB_ROOT", [](Settings& s, const std::string& v) { s.webRoot = v; }},
      {"--seed", "TESELA_SEED", [](Settings& s, const std::string& v) { checkSeed(v); s.seed = v; }},
      {"--web-origins", "TESELA_WEB_ORIGINS", [](Settings& s, const std::string& v) { s.webOrigins = splitList(v); }},
      {"--threads", "TESELA_THREADS",
       [](Settings& s, const std::string& v) { s.threads = parsePositive(v, "--threads", 64); }},
      {"--concurrency", "TESELA_CONCURRENCY",
       [](Settings& s, const std::string& v) { s.concurrency = parsePositive(v, "--concurrency", 256); }},
      {"--queue-limit", "TESELA_QUEUE_LIMIT",
       [](Settings& s, const std::string& v) { s.queueLimit = parsePositive(v, "--queue-limit", 100000); }},
      {"--head-timeout-seconds", "TESELA_HEAD_TIMEOUT_SECONDS",
       [](Settings& s, const std::string& v) { s.headTimeoutSeconds = parsePositive(v, "--head-timeout-seconds", 3600); }},
      {"--idle-timeout-seconds", "TESELA_IDLE_TIMEOUT_SECONDS",
       [](Settings& s, const std::string& v) { s.idleTimeoutSeconds = parsePositive(v, "--idle-timeout-seconds", 3600); }},
      {"--body-timeout-seconds", "TESELA_BODY_TIMEOUT_SECONDS",
       [](Settings& s, const std::string& v) { s.bodyTimeoutSeconds = parsePositive(v, "--body-timeout-seconds", 3600); }},
      {"--max-connections-per-address", "TESELA_MAX_CONNECTIONS_PER_ADDRESS",
       [](Settings& s, const std::string& v) {
         s.maxConnectionsPerAddress = parsePositive(v, "--max-connections-per-address", 1000000);
       }},
      {"--heartbeat-seconds", "TESELA_HEARTBEAT_SECONDS",
       [](Settings& s, const std::string& v) { s.heartbeatSeconds = parsePositive(v, "--heartbeat-seconds", 3600); }},
      {"--stop-timeout-seconds", "TESELA_STOP_TIMEOUT_SECONDS",
       [](Settings& s, const std::string& v) { s.stopTimeoutSeconds = parsePositive(v, "--stop-timeout-seconds", 3600); }},
      {"--upload-dir", "TESELA_UPLOAD_DIR", [](Settings& s, const std::string& v) { s.uploadDir = v; }},
      {"--files-dir", "TESELA_FILES_DIR", [](Settings& s, const std::string& v) { s.filesDir = v; }},
      {"--upload-max-bytes", "TESELA_UPLOAD_MAX_BYTES",
       [](Settings& s, const std::string& v) { s.uploadMaxBytes = parseBytes(v, "--upload-max-bytes"); }},
      {"--trash-retention-days", "TESELA_TRASH_RETENTION_DAYS",
       [](Settings& s, const std::string& v) { s.trashRetentionDays = parsePositive(v, "--trash-retention-days", 3650); }},
      {"--test-operations", "TESELA_TEST_OPERATIONS",
       [](Settings& s, const std::string& v) { s.testOperations = parseBool(v, "--test-operations"); }},
      {"--step-up-seconds", "TESELA_STEP_UP_SECONDS",
       [](Settings& s, const std::string& v) { s.stepUpSeconds = parsePositive(v, "--step-up-seconds", 86400); }},
      {"--login-max-failures", "TESELA_LOGIN_MAX_FAILURES",
       [](Settings& s, const std::string& v) { s.loginMaxFailures = parsePositive(v, "--login-max-failures", 1000); }},
      {"--address-max-failures", "TESELA_ADDRESS_MAX_FAILURES",
       [](Settings& s, const std::string& v) { s.addressMaxFailures = parsePositive(v, "--address-max-failures", 100000); }},
      {"--rate-limit-window-seconds", "TESELA_RATE_LIMIT_WINDOW_SECONDS",
       [](Settings& s, const std::string& v) {
         s.rateLimitWindowSeconds = parsePositive(v, "--rate-limit-window-seconds", 86400);
       }},
      {"--clock-offset-seconds", "TESELA_CLOCK_OFFSET_SECONDS",
       [](Settings& s, const std::string& v) {
         int64_t value = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
         // Any 64-bit integer, negative included, unlike the positive-only options.
         if (ec != std::errc() || end != v.data() + v.size())
           throw SettingsError("valor no válido para --clock-offset-seconds: \"" + v + "\"");
         s.clockOffsetSeconds = value;
       }},
      {"--reminder-interval-seconds", "TESELA_REMINDER_INTERVAL_SECONDS",
       [](Settings& s, const std::string& v) {
         s.reminderIntervalSeconds = parsePositive(v, "--reminder-interval-seconds", 3600);
       }},
      {"--access-log", "TESELA_ACCESS_LOG",
       [](Settings& s, const std::string& v) { s.accessLog = parseBool(v, "--access-log"); }},
  };
  return all;
}

}  // namespace

std::string usage() {
  return "uso: tesela-api [--host DIR] [--port N] [--db RUTA] [--web-root CARPETA] [--seed demo]\n"
         "                [--web-origins ORIGEN,...] [--threads N] [--concurrency N] [--queue-limit N]\n"
         "                [--head-timeout-seconds N] [--idle-timeout-seconds N] [--body-timeout-seconds N]\n"
         "                [--max-connections-per-address N] [--heartbeat-seconds N] [--stop-timeout-seconds N]\n"
         "                [--reminder-interval-seconds N]\n"
         "                [--upload-dir CARPETA] [--files-dir CARPETA] [--upload-max-bytes N]\n"
         "                [--trash-retention-days N] [--step-up-seconds N]\n"
         "                [--login-max-failures N] [--address-max-failures N] [--rate-limit-window-seconds N]\n"
         "                [--clock-offset-seconds N] [--access-log on|off] [--test-operations on|off]\n"
         "Cada opción también se toma de su variable TESELA_* (TESELA_PORT, TESELA_DB, ...).\n"
         "Secretos, solo por el entorno: TESELA_TOTP_KEY (64 hex, obligatoria), TESELA_DEMO_PASSWORD,\n"
         "TESELA_DEMO_TOTP_SECRET (base32), TESELA_FILE_SIGNING_KEY (64 hex; sin ella se deriva de TESELA_TOTP_KEY).\n";
}

// Returns false at once on --help or -h; flags before it are already applied and flags after it
// are ignored. Otherwise returns true once dbPath is checked.
bool parseSettings(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   Settings& out) {
  // Secrets come only from the environment: a flag would show them in the process list.
  auto secret = [&](const char* name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  // An empty variable counts as unset and leaves the default.
  if (auto v = secret("TESELA_TOTP_KEY"); !v.empty()) out.totpKey = parseKey(v);
  if (auto v = secret("TESELA_FILE_SIGNING_KEY"); !v.empty()) out.fileSigningKey = parseKey(v, "TESELA_FILE_SIGNING_KEY");
  if (auto v = secret("TESELA_DEMO_PASSWORD"); !v.empty()) {
    // The length is measured in bytes, not characters.
    if (v.size() < 6) throw SettingsError("TESELA_DEMO_PASSWORD debe tener al menos 6 caracteres");
    out.demoPassword = v;
  }
  if (auto v = secret("TESELA_DEMO_TOTP_SECRET"); !v.empty()) out.demoTotpSecret = parseBase32Secret(v);
  for (const auto& option : options()) {
    auto it = env.find(option.env);
    // Empty variables are skipped, so they never trigger validation errors.
    if (it != env.end() && !it->second.empty()) option.apply(out, it->second);
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return false;
    std::string name = arg, value;
    bool inlineValue = false;
    // Splits "--port=8080" at the first '='. Arguments not starting with "--" are never split.
    if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    const Option* match = nullptr;
    for (const auto& option : options())
      if (name == option.flag) match = &option;
    if (!match) throw SettingsError("opción desconocida: " + name);
    if (!inlineValue) {
      if (i + 1 >= args.size()) throw SettingsError("falta el valor de " + name);
      // Takes the next argument as the value even if it looks like a flag: "--host --port" sets
      // the host to "--port".
      value = args[++i];
    }
    match->apply(out, value);
  }
  // Only a flag such as "--db=" can empty dbPath, because empty variables are skipped.
  if (out.dbPath.empty()) throw SettingsError("la ruta de --db no puede estar vacía");
  return true;
}

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    // Keeps only TESELA_ entries and splits at the first '=', so values may contain '='.
    if (eq != std::string::npos && entry.rfind("TESELA_", 0) == 0) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

}  // namespace tesela
