#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesela {

// Operator settings of tesela-api: each one from a flag or, failing that, its TESELA_* variable.
struct Settings {
  std::string host = "127.0.0.1";
  uint16_t port = 8787;
  std::string dbPath = "data/tesela.db";
  std::string webRoot;  // empty: the web build is not served
  std::string seed;     // "" or "demo"
  std::vector<std::string> webOrigins;  // browser origins allowed by CORS besides the server's own
  int threads = 2;                   // I/O threads that own every connection
  int concurrency = 8;               // workers: requests worked on at once (each holds a database connection)
  int queueLimit = 256;              // requests waiting for a worker before the rest get a quick 503
  int headTimeoutSeconds = 10;       // whole request head, from its first byte
  int idleTimeoutSeconds = 30;       // a keep-alive connection with no request
  int bodyTimeoutSeconds = 30;       // longest pause while a body arrives or an answer leaves
  int maxConnectionsPerAddress = 1024;  // open connections of one client address
  int heartbeatSeconds = 20;         // comment lines that keep an idle event stream open
  int stopTimeoutSeconds = 10;       // what running requests get to finish on SIGTERM
  std::string uploadDir;             // bodies streamed to disk; empty: "uploads" beside the database
  std::string filesDir;              // stored document files; empty: "files" beside the database
  int64_t uploadMaxBytes = 50LL * 1024 * 1024;  // largest document file accepted
  int trashRetentionDays = 30;       // how long a document in the trash can be restored
  std::string fileSigningKey;        // 32 raw bytes signing upload addresses; empty: derived from totpKey
  bool testOperations = false;       // the operations the transport's own tests call
  int stepUpSeconds = 900;           // how long an identity confirmation allows sensitive changes
  std::string totpKey;               // 32 raw bytes that encrypt authenticator secrets at rest
  std::string demoPassword;          // empty: generated when the demo data is created
  std::string demoTotpSecret;        // base32; empty: generated likewise
  int loginMaxFailures = 5;          // per account within the rate-limit window
  int addressMaxFailures = 50;       // per client address within the window
  int rateLimitWindowSeconds = 900;
  int64_t clockOffsetSeconds = 0;    // moves the server's clock (tests of expiries)
  int reminderIntervalSeconds = 30;  // how often due agenda reminders are sent
  bool accessLog = true;
};

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses argv (without the program name) over the environment map. Throws SettingsError with
// a one-line message for unknown flags and bad values. Returns false when only help was asked.
bool parseSettings(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   Settings& out);

std::string usage();

std::map<std::string, std::string> processEnvironment();

}  // namespace tesela
