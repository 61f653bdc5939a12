/*
 * Starts the API process: parses settings, blocks the stop signals, requires the two-step key,
 * opens the database, seeds demo data when asked, then binds and runs the server. A detached
 * thread waits for SIGINT or SIGTERM and asks the server to stop. If run has not returned within
 * the stop timeout plus five seconds, that thread ends the process.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <thread>

#include "core/settings.h"
#include "db/database.h"
#include "http/server.h"
#include "seed/demo.h"

int main(int argc, char** argv) {
  using namespace tesela;
  Settings settings;
  try {
    // A false return prints the usage and exits with 0; a SettingsError prints its message and the
    // usage and exits with 2.
    if (!parseSettings(std::vector<std::string>(argv + 1, argv + argc), processEnvironment(), settings)) {
      std::cout << usage();
      return 0;
    }
  } catch (const SettingsError& e) {
    std::cerr << "tesela-api: " << e.what() << "\n" << usage();
    return 2;
  }

  // Signals are taken by one waiting thread so that stopping never runs inside a handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The mask is set on this thread before the waiter is created, so the waiter inherits it and the
  // two signals stay pending until sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, writing to a socket the peer closed fails with an error and does not
  // kill the process.
  std::signal(SIGPIPE, SIG_IGN);

  if (settings.totpKey.empty()) {
    std::cerr << "tesela-api: falta TESELA_TOTP_KEY (64 caracteres hexadecimales; por ejemplo: openssl rand -hex 32).\n"
                 "Cifra las claves de verificación en dos pasos guardadas en la base de datos.\n";
    return 2;
  }

  try {
    db::Database database(settings.dbPath);
    if (settings.seed == "demo") seed::seedDemo(database, settings, std::cout);
    http::ApiServer server(settings, database);
    int port = server.bind();
    static std::atomic<bool> stopped{false};  // outlives main's scope for the detached waiter
    std::thread waiter([&] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      server.stop();
      // The stop itself is bounded by its deadline; this only guards against a stop that hangs.
      const auto limit = std::chrono::seconds(settings.stopTimeoutSeconds + 5);
      const auto start = std::chrono::steady_clock::now();
      while (!stopped && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // stopped becomes true only after run returns; _Exit ends the process at once, skipping
      // destructors and exit handlers, so a hung stop cannot block it.
      if (!stopped) std::_Exit(1);
    });
    waiter.detach();
    std::cout << "tesela-api " << "escuchando en http://" << (settings.host == "127.0.0.1" ? "localhost" : settings.host)
              << ":" << port << " (base de datos: " << database.describe() << ")" << std::endl;
    server.run();
    stopped = true;
  } catch (const db::DbError& e) {
    std::cerr << "tesela-api: " << e.what() << "\n";
    return 1;
  } catch (const http::ListenError& e) {
    std::cerr << "tesela-api: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tesela-api: error al iniciar: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
