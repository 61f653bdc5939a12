#pragma once
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesela::updater {

inline constexpr const char* kInvalidReleaseText = "Could not fetch a valid release JSON from the remote";

struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct UpdaterConfig {
  std::string endpoint;   // may hold {{current_version}}, {{target}}, {{arch}}, {{bundle_type}}
  std::string publicKey;  // base64 of a minisign public-key file
  std::vector<std::string> platformKeys;
  std::string currentVersion;
  std::string target = "linux", arch = "x86_64", bundleType = "installer";
};

struct ReleaseEntry {
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

struct Manifest {
  std::string version;
  std::optional<std::string> notes;
  std::map<std::string, ReleaseEntry> platforms;
  std::optional<ReleaseEntry> single;  // top-level url/signature
};

struct UpdateFound {
  std::string version;
  std::optional<std::string> notes;
};

// Throws UpdateError(kInvalidReleaseText) when the body is not a release manifest.
Manifest parseManifest(const std::string& body);
// The entry for this program; throws UpdateError naming the keys when there is none.
ReleaseEntry platformEntry(const Manifest& manifest, const std::vector<std::string>& keys);
std::string expandEndpoint(const UpdaterConfig& config);

struct HttpResponse {
  long status = 0;
  std::string body;
};
// GET with the given Accept header; throws UpdateError when no answer arrives.
using HttpGet = std::function<HttpResponse(const std::string& url, const std::string& accept)>;
// Verified TLS; plain HTTP only towards this machine (local builds), never to other hosts.
HttpGet curlHttpGet();

// Starts the verified installer detached; throws UpdateError with the system's reason.
using Launcher = std::function<void(const std::string& installer, const std::string& fileName)>;

class Updater {
 public:
  Updater(UpdaterConfig config, HttpGet http);

  // The newer release, or nullopt when the manifest's version is not greater than ours.
  std::optional<UpdateFound> check();
  // Checks again; when still newer downloads, verifies and hands the installer to `launch`.
  // nullopt when there is no newer version any more (nothing else happens).
  std::optional<UpdateFound> install(const Launcher& launch);

 private:
  struct Found {
    Manifest manifest;
    ReleaseEntry entry;
  };
  std::optional<Found> fetch();
  UpdaterConfig config_;
  HttpGet http_;
};

// Writes the installer into a fresh private folder and starts it in its own session with
// "--passive" and the program's own arguments, so that it can start the program again.
Launcher detachedLauncher(std::vector<std::string> programArgs);

}  // namespace tesela::updater
