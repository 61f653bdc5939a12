#pragma once
// Only the transport includes this: a request body written to a file while its SHA-256 and size are
// taken from the same bytes, so an upload is never read back to be checked.
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/message.hpp>
#include <cstdint>
#include <memory>
#include <openssl/evp.h>
#include <string>

#include "core/crypto.h"

namespace tesela::http {

struct HashingFileBody {
  struct value_type {
    boost::beast::file file;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest{nullptr, EVP_MD_CTX_free};
    uint64_t size = 0;
    std::string sha256;  // lower-case hex, once the whole body arrived
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& ec) {
      body_.digest.reset(EVP_MD_CTX_new());
      if (!body_.digest || EVP_DigestInit_ex(body_.digest.get(), EVP_sha256(), nullptr) != 1)
        ec = boost::beast::errc::make_error_code(boost::beast::errc::not_enough_memory);
      else
        ec = {};
    }

    template <class Buffers>
    std::size_t put(const Buffers& buffers, boost::beast::error_code& ec) {
      std::size_t taken = 0;
      for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
        const boost::asio::const_buffer chunk = *it;
        const std::size_t written = body_.file.write(chunk.data(), chunk.size(), ec);
        if (ec) return taken;
        EVP_DigestUpdate(body_.digest.get(), chunk.data(), written);
        taken += written;
      }
      body_.size += taken;
      return taken;
    }

    void finish(boost::beast::error_code& ec) {
      unsigned char out[EVP_MAX_MD_SIZE];
      unsigned int length = 0;
      EVP_DigestFinal_ex(body_.digest.get(), out, &length);
      body_.sha256 = crypto::hex(std::string_view(reinterpret_cast<const char*>(out), length));
      ec = {};
    }

   private:
    value_type& body_;
  };
};

}  // namespace tesela::http
