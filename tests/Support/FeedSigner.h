#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace tarvo::testing {

// An Ed25519 key that signs update feeds as the release process does.
class FeedSigner {
public:
    // A key of its own.
    FeedSigner();
    // The key made from `seed`, the same on every run, so that a fuzzer's crash reproduces.
    explicit FeedSigner(const std::array<unsigned char, 32>& seed);

    // The public key's 32 bytes, and the same in base64 as the bundle carries it.
    std::string publicKey() const;
    std::string publicKeyBase64() const;

    // The signature of exactly `message`'s bytes, in base64.
    std::string signatureBase64(std::string_view message) const;
    // The same as the release's signature file holds it: one line.
    std::string signatureLine(std::string_view message) const { return signatureBase64(message) + "\n"; }

private:
    struct Free {
        void operator()(EVP_PKEY* key) const;
    };
    std::unique_ptr<EVP_PKEY, Free> key_;
};

} // namespace tarvo::testing
