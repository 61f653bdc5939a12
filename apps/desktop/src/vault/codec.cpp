/*
 * Converts session tokens between the UTF-8 text the program handles and the UTF-16LE bytes kept
 * by the credential stores, and wipes memory that held secret text. encodeSecret first decodes and
 * checks every UTF-8 sequence into code points, counting UTF-16 units as it goes, so the size
 * limit is enforced before the output buffer is allocated. It then writes each unit low byte
 * first, splitting code points above U+FFFF into surrogate pairs. decodeSecret reverses this: it
 * reads two-byte units, joins surrogate pairs and rebuilds UTF-8. Both reject malformed input with
 * VaultError.
 */
#include <cstring>

#include "vault/vault.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tesela::vault {

void secureZero(void* data, size_t size) {
#ifdef _WIN32
  SecureZeroMemory(data, size);
#else
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size--) *p++ = 0;
  // The empty asm takes data as an input and clobbers memory, so the compiler must assume the
  // zeroed bytes are read afterwards and cannot drop the stores.
  __asm__ __volatile__("" : : "r"(data) : "memory");
#endif
}

SecretBytes encodeSecret(std::string_view token) {
  std::vector<char32_t> points;
  const auto* s = reinterpret_cast<const unsigned char*>(token.data());
  const size_t n = token.size();
  size_t units = 0;
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    char32_t cp;
    size_t len;
    // The lead byte gives the sequence length and its payload bits. For example, 'ñ' is C3 B1: C3
    // matches 110xxxxx, so cp = 0x03 and len = 2. The loop below then gives (0x03 << 6) | 0x31 =
    // 0xF1.
    if (c < 0x80) cp = c, len = 1;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, len = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, len = 3;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, len = 4;
    else throw VaultError("El token no es texto UTF-8 válido.");
    // A lead byte that promises more bytes than remain in the token is a truncated sequence.
    if (i + len > n) throw VaultError("El token no es texto UTF-8 válido.");
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) throw VaultError("El token no es texto UTF-8 válido.");
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // kMin is indexed by length and rejects overlong forms; for example, C0 80 decodes to 0, which
    // is below 0x80. Values above U+10FFFF and UTF-16 surrogates are refused too; for example, ED
    // A0 80 decodes to 0xD800.
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      throw VaultError("El token no es texto UTF-8 válido.");
    }
    // Each code point from U+10000 upward needs two UTF-16 units, so units * 2 is the exact size
    // of the output in bytes.
    units += cp >= 0x10000 ? 2 : 1;
    points.push_back(cp);
    i += len;
  }
  // 1280 ASCII characters give 2560 bytes and pass. 1281 give 2562 and throw before anything is
  // written.
  if (units * 2 > kMaxSecretBytes) {
    secureZero(points.data(), points.size() * sizeof(char32_t));
    throw VaultError("El token mide " + std::to_string(units * 2) + " bytes y el almacén de credenciales admite " +
                     std::to_string(kMaxSecretBytes) + " como máximo.");
  }
  SecretBytes out(units * 2);
  size_t o = 0;
  // Writes one 16-bit unit little-endian: the low byte first, then the high byte.
  auto put = [&](unsigned v) {
    out.data()[o++] = static_cast<unsigned char>(v & 0xFF);
    out.data()[o++] = static_cast<unsigned char>(v >> 8);
  };
  for (char32_t cp : points) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // For U+1F600: subtracting 0x10000 gives 0xF600. The high unit is 0xD800 + 0x3D = 0xD83D and
      // the low unit is 0xDC00 + 0x200 = 0xDE00, written as the bytes 3D D8 00 DE.
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  secureZero(points.data(), points.size() * sizeof(char32_t));
  return out;
}

std::string decodeSecret(const unsigned char* data, size_t size) {
  // An odd byte count cannot hold whole units. A size of zero skips the loop, so null data with
  // size 0 yields an empty string.
  if (size % 2 != 0) throw VaultError("El token guardado no es texto UTF-16 válido.");
  std::string out;
  out.reserve(size);
  auto unit = [&](size_t i) { return static_cast<unsigned>(data[i] | (data[i + 1] << 8)); };
  for (size_t i = 0; i < size; i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate must be followed by a low one. When it is the last unit, or the next unit
      // is outside DC00–DFFF, the text is rejected.
      if (i + 2 >= size || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF) {
        secureZero(out.data(), out.size());
        throw VaultError("El token guardado no es texto UTF-16 válido.");
      }
      // 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra i += 2
      // plus the loop's own step consumes both units.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      secureZero(out.data(), out.size());
      throw VaultError("El token guardado no es texto UTF-16 válido.");
    }
    // The code point is rewritten as UTF-8 in 1 to 4 bytes according to its range. Surrogates
    // never reach here, because both surrogate cases above either combine or throw.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace tesela::vault
