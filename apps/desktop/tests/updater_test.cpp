// The updater against a real HTTP server on this machine, with files signed by the minisign tool.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "updater/minisign.h"
#include "updater/updater.h"

using namespace tesela::updater;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Reads a whole file as raw bytes, so signatures and installer contents compare byte for byte.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Encodes with libsodium's standard padded alphabet. The computed length counts a trailing NUL, so
// for 3 input bytes the buffer holds 5 characters, and the resize at the end trims it to the 4
// real ones.
std::string b64(const std::string& raw) {
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Runs a shell command with its output discarded; callers treat any nonzero std::system status as
// failure.
int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// Key pairs and signatures are made once per suite with the real minisign tool. Each test gets a
// fresh HTTP server on a loopback port, and shapes its answers through the fields below.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // sodium_init gives 1 when already initialised and a negative value only on failure, hence the
    // comparison with zero.
    ASSERT_EQ(sodium_init() >= 0, true);
    // The process id in the folder name keeps simultaneous runs apart.
    dir_ = fs::temp_directory_path() / ("tesela-updater-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const std::string d = dir_.string();
    // -W writes the secret key without a password, so the signing steps below never wait for
    // input. The second pair exists only to produce a signature from a foreign key.
    ASSERT_EQ(sh("minisign -G -W -p " + d + "/ours.pub -s " + d + "/ours.key"), 0);
    ASSERT_EQ(sh("minisign -G -W -p " + d + "/other.pub -s " + d + "/other.key"), 0);
    // The installer records the arguments it was started with.
    std::ofstream(dir_ / "installer.sh") << "#!/bin/sh\necho \"$@\" > \"" << d << "/started\"\n";
    // Three signatures of the same installer: the default kind with a trusted comment naming the
    // version, a legacy one (-l), and one made with the other key.
    ASSERT_EQ(sh("minisign -S -s " + d + "/ours.key -m " + d + "/installer.sh -t 'tesela 1.0.5' -x " + d + "/good.sig"), 0);
    ASSERT_EQ(sh("minisign -S -l -s " + d + "/ours.key -m " + d + "/installer.sh -x " + d + "/legacy.sig"), 0);
    ASSERT_EQ(sh("minisign -S -s " + d + "/other.key -m " + d + "/installer.sh -x " + d + "/other.sig"), 0);
    // Cached so every test can reset the served file; the public key handed to the updater is the
    // base64 of the whole .pub file.
    installer_ = slurp(dir_ / "installer.sh");
    publicKey_ = b64(slurp(dir_ / "ours.pub"));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  void SetUp() override {
    // Handlers run on the server's threads, so recording the Accept header takes m_. Status and
    // body are read at request time, which lets a test change manifest_, file_ or the statuses
    // between calls.
    server_.Get("/descargas/windows/latest.json", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m_);
      accepts_.push_back(req.get_header_value("Accept"));
      res.status = manifestStatus_;
      res.set_content(manifest_, "application/json");
    });
    server_.Get("/files/tesela-setup.sh", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m_);
      accepts_.push_back(req.get_header_value("Accept"));
      res.status = fileStatus_;
      res.set_content(file_, "application/octet-stream");
    });
    // bind_to_any_port returns the port the system chose, and url() builds every address from it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A previous test may have served altered bytes.
    file_ = installer_;
  }
  void TearDown() override {
    // stop ends listen_after_bind on the server thread, so the join can return.
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The manifest carries one platform entry under key. The default key matches the updater's
  // default platform keys, so offer(v, s) alone is enough for a check to find it.
  void offer(const std::string& version, const std::string& signature, const std::string& key = "linux-x86_64") {
    manifest_ = Json{{"version", version},
                     {"notes", "Mejoras"},
                     {"pub_date", "2026-12-01T10:00:00Z"},
                     {"platforms", {{key, {{"url", url("/files/tesela-setup.sh")}, {"signature", signature}}}}}}
                    .dump();
  }
  // The default current version 1.0.4 makes an offer of 1.0.5 strictly newer.
  Updater updater(const std::string& version = "1.0.4", std::vector<std::string> keys = {"linux-x86_64"}) {
    UpdaterConfig c;
    c.endpoint = url("/descargas/windows/latest.json");
    c.publicKey = publicKey_;
    c.platformKeys = std::move(keys);
    c.currentVersion = version;
    return Updater(c, curlHttpGet());
  }
  std::string sig(const char* name) { return b64(slurp(dir_ / name)); }

  static inline fs::path dir_;
  static inline std::string installer_, publicKey_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex m_;
  std::vector<std::string> accepts_;
  std::string manifest_, file_;
  int manifestStatus_ = 200, fileStatus_ = 200;
};

// Returns the what() text of a std::exception thrown by f, or an empty string when nothing is
// thrown; other exception types pass through.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST_F(UpdaterTest, CheckOffersOnlyAStrictlyNewerRelease) {
  offer("1.0.5", sig("good.sig"));
  auto found = updater().check();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version, "1.0.5");
  EXPECT_EQ(found->notes, "Mejoras");
  // Equal and older versions give an empty result rather than an error.
  EXPECT_FALSE(updater("1.0.5").check());
  EXPECT_FALSE(updater("1.1.0").check());
  // accepts_ records requests in order, and the first one is the manifest fetch.
  EXPECT_EQ(accepts_.front(), "application/json");
}

TEST_F(UpdaterTest, ManifestShapes) {
  // Only windows-x86_64, with the Windows keys.
  offer("2.0.0", "s", "windows-x86_64");
  // Any of the configured keys may match. The placeholder signature "s" is accepted because check
  // does not verify it.
  EXPECT_TRUE(updater("1.0.4", {"windows-x86_64", "windows-x86_64-nsis"}).check());
  offer("2.0.0", "s", "windows-x86_64-nsis");
  EXPECT_TRUE(updater("1.0.4", {"windows-x86_64", "windows-x86_64-nsis"}).check());
  // No entry for this platform: the text names the keys it looked for.
  offer("2.0.0", "s", "darwin-aarch64");
  // The thrown text must name linux-x86_64, the key this updater looked for.
  EXPECT_NE(failure([&] { updater().check(); }).find("linux-x86_64"), std::string::npos);
  // A single platform at the top level.
  manifest_ = Json{{"version", "2.0.0"}, {"url", url("/x")}, {"signature", "s"}}.dump();
  EXPECT_TRUE(updater().check());

  // Each of these is rejected with the same text: not JSON, an array, an incomplete version, a
  // missing signature, an unreadable pub_date, and a platform entry without a signature.
  for (std::string bad : {std::string("no es json"), std::string("[]"), Json{{"version", "2.0"}}.dump(),
                          Json{{"version", "2.0.0"}, {"url", "u"}}.dump(),
                          Json{{"version", "2.0.0"}, {"pub_date", "ayer"}, {"url", "u"}, {"signature", "s"}}.dump(),
                          Json{{"version", "2.0.0"}, {"platforms", {{"linux-x86_64", {{"url", "u"}}}}}}.dump()}) {
    manifest_ = bad;
    EXPECT_EQ(failure([&] { updater().check(); }), kInvalidReleaseText) << bad;
  }
  offer("2.0.0", "s");
  // A server error status, and after stop an unreachable server, both end in the same text as a
  // malformed manifest.
  manifestStatus_ = 500;
  EXPECT_EQ(failure([&] { updater().check(); }), kInvalidReleaseText);
  server_.stop();
  EXPECT_EQ(failure([&] { updater().check(); }), kInvalidReleaseText);
}

TEST_F(UpdaterTest, InstallsOnlyWhatOurKeySigned) {
  std::string editedComment = slurp(dir_ / "good.sig");
  // 12 is the length of the trusted comment being replaced. Changing it must break verification
  // even though the file itself is untouched.
  editedComment.replace(editedComment.find("tesela 1.0.5"), 12, "tesela 9.9.9");
  std::string flipped = installer_;
  // Flips the lowest bit of the middle byte, leaving the size unchanged.
  flipped[flipped.size() / 2] ^= 0x01;
  struct Case {
    const char* name;
    std::string signature, file;
    bool accepted;
  } cases[] = {
      {"prehashed signature", sig("good.sig"), installer_, true},
      {"legacy signature", sig("legacy.sig"), installer_, true},
      {"another key", sig("other.sig"), installer_, false},
      {"flipped byte", sig("good.sig"), flipped, false},
      {"edited trusted comment", b64(editedComment), installer_, false},
      {"not a signature", b64("hola"), installer_, false},
  };
  for (const auto& c : cases) {
    offer("1.0.5", c.signature);
    file_ = c.file;
    std::string launched;
    std::string error = failure([&] {
      // The launcher records the downloaded file's bytes, so launched stays empty unless install
      // got as far as starting it.
      auto r = updater().install([&](const std::string& path, const std::string&) { launched = slurp(path); });
      // Reached only when install returns without throwing.
      EXPECT_TRUE(r) << c.name;
    });
    if (c.accepted) {
      EXPECT_EQ(error, "") << c.name;
      EXPECT_EQ(launched, installer_) << c.name;
    } else {
      // Rejected cases must throw before the launcher runs.
      EXPECT_NE(error, "") << c.name;
      EXPECT_EQ(launched, "") << c.name << ": nothing may start";
    }
  }
  // The last request of the loop is a download, asked for as raw bytes.
  EXPECT_EQ(accepts_.back(), "application/octet-stream");
}

TEST_F(UpdaterTest, InstallWithoutNewerReleaseOrWithFailedDownload) {
  offer("1.0.4", sig("good.sig"));
  bool launched = false;
  // With no newer release, install returns false and never reaches the launcher.
  EXPECT_FALSE(updater().install([&](const std::string&, const std::string&) { launched = true; }));
  offer("1.0.5", sig("good.sig"));
  fileStatus_ = 404;
  // A failing download throws with the server's status in the text.
  EXPECT_EQ(failure([&] { updater().install([&](const std::string&, const std::string&) { launched = true; }); }),
            "Download request failed with status: 404");
  EXPECT_FALSE(launched);
}

TEST_F(UpdaterTest, StartsTheInstallerDetachedWithTheProgramArguments) {
  offer("1.0.5", sig("good.sig"));
  fs::remove(dir_ / "started");
  // The script written in SetUpTestSuite echoes its arguments into started. The updater puts
  // --passive before the program's own arguments.
  ASSERT_TRUE(updater().install(detachedLauncher({"--perfil", "oficina"})));
  // The launch is detached, so the file is polled for up to 4 s (200 × 20 ms), then given 50 ms
  // more for the write to finish.
  for (int i = 0; i < 200 && !fs::exists(dir_ / "started"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(slurp(dir_ / "started"), "--passive --perfil oficina\n");
}

TEST(Minisign, RejectsKeysThatAreNotMinisignKeys) {
  // Keys that are not minisign public keys are refused with VerifyError rather than any other
  // exception.
  EXPECT_THROW(verifyMinisign("x", "", ""), VerifyError);
  EXPECT_THROW(verifyMinisign("x", "AAAA", "AAAA"), VerifyError);
}

TEST(Endpoint, PlaceholdersAreReplaced) {
  UpdaterConfig c;
  c.endpoint = "https://api.tesela.mx/descargas/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}/latest.json";
  c.currentVersion = "1.0.4";
  // On this build the placeholders expand to linux, x86_64, installer and the current version. An
  // endpoint without placeholders is returned unchanged.
  EXPECT_EQ(expandEndpoint(c), "https://api.tesela.mx/descargas/linux/x86_64/installer/1.0.4/latest.json");
  c.endpoint = "https://api.tesela.mx/descargas/windows/latest.json";
  EXPECT_EQ(expandEndpoint(c), c.endpoint);
}
