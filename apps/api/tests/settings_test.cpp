/*
 * Checks parseSettings, which reads command-line flags and an environment map into Settings. Flags
 * win over environment values, and values that neither gives keep their defaults. Each bad input
 * throws SettingsError with a single-line message, and --help returns false instead of throwing.
 */
#include <gtest/gtest.h>

#include "core/settings.h"

using tesela::parseSettings;
using tesela::Settings;
using tesela::SettingsError;

TEST(Settings, FlagsOverrideEnvironment) {
  Settings s;
  // Both "--port 9000" and "--db=/tmp/x.db" forms are accepted. TESELA_PORT 8000 loses to the
  // flag, while TESELA_WEB_ROOT has no flag and is used.
  ASSERT_TRUE(parseSettings({"--port", "9000", "--db=/tmp/x.db", "--seed", "demo"},
                            {{"TESELA_PORT", "8000"}, {"TESELA_WEB_ROOT", "/srv/web"}}, s));
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.dbPath, "/tmp/x.db");
  EXPECT_EQ(s.webRoot, "/srv/web");
  EXPECT_EQ(s.seed, "demo");
  // The host is given by neither source, so it keeps its default.
  EXPECT_EQ(s.host, "127.0.0.1");
}

TEST(Settings, BadInputIsOneClearLine) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--nope"}, "opción desconocida: --nope"},
      {{"--port"}, "falta el valor de --port"},
      {{"--port", "80a"}, "valor no válido para --port"},
      {{"--port", "70000"}, "valor no válido para --port"},
      {{"--seed", "prod"}, "valor no válido para --seed"},
      {{"--db", ""}, "la ruta de --db no puede estar vacía"},
  };
  for (const auto& c : cases) {
    Settings s;
    try {
      parseSettings(c.args, {}, s);
      // ADD_FAILURE does not end the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted " << c.args[0];
    } catch (const SettingsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // The message must fit on one line.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

TEST(Settings, HelpIsNotAnError) {
  Settings s;
  // Help returns false instead of throwing, so the caller can stop without reporting an error.
  EXPECT_FALSE(parseSettings({"--help"}, {}, s));
}
