/*
 * Tests the auth and crypto helpers: time-based one-time codes and their replay rule, base64url,
 * base32 and hex round trips, sealing with a key, password hashing, recovery-code normalising, the
 * database-backed rate limiter and the passkey origin rules. The rate limiter tests run once for
 * each location that TestDatabases offers. The parallel test opens two Database handles on the
 * same location, so both limiters share one set of rows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "auth/totp.h"
#include "core/crypto.h"
#include "core/rate_limit.h"
#include "db/database.h"
#include "test_databases.h"
#include "modules/auth/rules.h"

using namespace tesela;

TEST(Totp, MatchesTheSha1VectorsOfRfc6238) {
  const std::string secret = "12345678901234567890";
  const std::pair<int64_t, const char*> vectors[] = {
      {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
      {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
  };
  // The time divided by 30 gives the step, and 8 asks for eight digits. The default length is six,
  // which gives "287082", the last six digits of the eight-digit code for time 59.
  for (const auto& [time, code] : vectors) EXPECT_EQ(auth::totpCode(secret, time / 30, 8), code) << time;
  EXPECT_EQ(auth::totpCode(secret, 59 / 30), "287082");
}

TEST(Totp, AcceptsOneStepEitherSideAndNeverTheSameStepTwice) {
  const std::string secret = "12345678901234567890";
  const int64_t now = 1111111111;  // step 37037037
  const int64_t step = now / 30;
  // verifyTotp takes the last used step, with 0 here meaning none used, and returns the step it
  // accepted. A code is accepted one step either side of now, but not two.
  EXPECT_EQ(auth::verifyTotp(secret, auth::totpCode(secret, step - 1), now, 0), step - 1);
  EXPECT_EQ(auth::verifyTotp(secret, auth::totpCode(secret, step + 1), now, 0), step + 1);
  EXPECT_FALSE(auth::verifyTotp(secret, auth::totpCode(secret, step + 2), now, 0));
  EXPECT_FALSE(auth::verifyTotp(secret, auth::totpCode(secret, step - 2), now, 0));
  // Once a step was used, it and every earlier step are refused.
  EXPECT_FALSE(auth::verifyTotp(secret, auth::totpCode(secret, step), now, step));
  EXPECT_FALSE(auth::verifyTotp(secret, auth::totpCode(secret, step - 1), now, step));
  // A code from a later step still passes after step was used.
  EXPECT_EQ(auth::verifyTotp(secret, auth::totpCode(secret, step + 1), now, step), step + 1);
  // A code is refused when it is empty, too short, too long, holds a letter, or starts with a
  // space.
  for (const char* bad : {"", "12345", "1234567", "12a456", " 12345"})
    EXPECT_FALSE(auth::verifyTotp(secret, bad, now, 0)) << bad;
}

TEST(Encodings, RoundTripAndRefuseForeignCharacters) {
  // Empty, one-, two- and four-byte inputs and 33 random bytes cover every leftover length in each
  // encoding's grouping.
  for (const std::string& raw : {std::string(), std::string("f"), std::string("fo"), std::string("foob"),
                                 crypto::randomBytes(33)}) {
    EXPECT_EQ(crypto::fromBase64url(crypto::base64url(raw)), raw);
    EXPECT_EQ(crypto::fromBase32(crypto::base32(raw)), raw);
    EXPECT_EQ(crypto::fromHex(crypto::hex(raw)), raw);
  }
  EXPECT_EQ(crypto::base32("Hello!\xde\xad\xbe\xef"), "JBSWY3DPEHPK3PXP");
  // Base32 decoding accepts lowercase letters.
  EXPECT_EQ(crypto::fromBase32("jbswy3dpehpk3pxp"), std::string("Hello!\xde\xad\xbe\xef"));
  // A character outside the alphabet, a lone base64url character that cannot carry a whole byte, a
  // 1 in base32 and odd-length hex are all refused.
  EXPECT_FALSE(crypto::fromBase64url("ab$c"));
  EXPECT_FALSE(crypto::fromBase64url("a"));
  EXPECT_FALSE(crypto::fromBase32("ABC1"));
  EXPECT_FALSE(crypto::fromHex("abc"));
}

TEST(Sealing, OpensOnlyWithTheKeyAndUntouchedText) {
  const std::string key = crypto::randomBytes(32);
  const std::string sealed = crypto::seal(key, "secreto");
  EXPECT_EQ(crypto::open(key, sealed), "secreto");
  EXPECT_NE(crypto::seal(key, "secreto"), sealed);  // a fresh nonce every time
  EXPECT_FALSE(crypto::open(crypto::randomBytes(32), sealed));
  // The sealed text is base64url. Flipping one bit of its last raw byte must make opening fail, as
  // must a different key or text too short to be sealed.
  std::string tampered = *crypto::fromBase64url(sealed);
  tampered.back() ^= 1;
  EXPECT_FALSE(crypto::open(key, crypto::base64url(tampered)));
  EXPECT_FALSE(crypto::open(key, "corto"));
}

TEST(Passwords, VerifyOnlyTheRightPassword) {
  const std::string hash = crypto::hashPassword("contraseña-1");
  // The hash is in argon2id string form, and text that is not a hash never verifies.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(crypto::verifyPassword(hash, "contraseña-1"));
  EXPECT_FALSE(crypto::verifyPassword(hash, "contraseña-2"));
  EXPECT_FALSE(crypto::verifyPassword("no es un hash", "contraseña-1"));
}

TEST(RecoveryCodes, NormaliseCaseSpacesAndHyphens) {
  EXPECT_EQ(modules::auth::normalizeRecoveryCode(" abcde-fghjk "), "ABCDEFGHJK");
  EXPECT_EQ(modules::auth::normalizeRecoveryCode("ABCDE FGHJK"), "ABCDEFGHJK");
}

// The window is given in seconds while the times are in milliseconds. Failures at t0, t0+1000 and
// t0+2000 reach the limit of 3. At t0+2000 the oldest failure leaves the window at t0+60000, which
// is 58000 ms, or 58 seconds, away.
TEST(RateLimiter, BlocksAtTheLimitUntilTheOldestFailureLeavesTheWindow) {
  TestDatabases dbs;
  for (const auto& location : dbs.locations) {
    SCOPED_TRACE(location);
    tesela::db::Database db(location);
    RateLimiter limiter(db, 60);
    const int64_t t0 = 1'000'000;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(limiter.blocked("k", 3, t0 + i * 1000));
      limiter.fail("k", t0 + i * 1000);
    }
    auto wait = limiter.blocked("k", 3, t0 + 2000);
    ASSERT_TRUE(wait);
    EXPECT_EQ(*wait, 58);
    // While blocked, attempt returns the same wait as blocked.
    EXPECT_EQ(limiter.attempt("k", 3, t0 + 2000), wait);
    EXPECT_FALSE(limiter.blocked("other", 3, t0 + 2000));
    // At t0+60001 the failure at t0 has left the window, leaving two failures, under the limit.
    EXPECT_FALSE(limiter.blocked("k", 3, t0 + 60'001));
    limiter.fail("k", t0 + 3000);
    limiter.clear("k");
    // clear drops every failure for the key, so even a limit of 1 lets the next try through.
    EXPECT_FALSE(limiter.blocked("k", 1, t0 + 3000));
  }
}

// Every instance and thread counts against the same rows, so parallel tries stop at the limit.
TEST(RateLimiter, ParallelAttemptsFromTwoInstancesTakeExactlyTheLimit) {
  TestDatabases dbs;
  for (const auto& location : dbs.locations) {
    SCOPED_TRACE(location);
    tesela::db::Database first(location), second(location);
    RateLimiter a(first, 900), b(second, 900);
    std::atomic<int> allowed{0};
    std::vector<std::thread> threads;
    // Eight threads make five tries each, alternating between the two limiters, 40 tries in all.
    // attempt returns no wait when it lets a try through, and the test expects exactly the limit
    // of 5 to pass.
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&, i] {
        for (int j = 0; j < 5; ++j)
          if (!(i % 2 ? a : b).attempt("login:x", 5, 1'000'000 + j)) ++allowed;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(allowed, 5);
  }
}

TEST(PasskeyRules, RelyingPartyIsTheHostAndTheCounterMustAdvance) {
  using namespace tesela::modules::auth;
  // The relying party id drops the scheme and port but keeps an IPv6 literal's brackets.
  EXPECT_EQ(rpIdOf("http://localhost:5173"), "localhost");
  EXPECT_EQ(rpIdOf("https://tesela.example.mx"), "tesela.example.mx");
  EXPECT_EQ(rpIdOf("http://[::1]:8080"), "[::1]");
  EXPECT_TRUE(passkeyCapable("http://localhost:8787"));
  EXPECT_TRUE(passkeyCapable("https://tesela.example.mx"));
  EXPECT_FALSE(passkeyCapable("http://127.0.0.1:8787"));  // browsers refuse passkeys at an IP address
  EXPECT_FALSE(passkeyCapable("http://[::1]:8080"));
  EXPECT_TRUE(signCountAdvances(0, 0));  // the authenticator keeps no counter
  EXPECT_TRUE(signCountAdvances(4, 5));
  EXPECT_FALSE(signCountAdvances(5, 5));  // a copied authenticator
  EXPECT_FALSE(signCountAdvances(5, 0));
}
