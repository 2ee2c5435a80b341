/*
 * Holds an OpenSSL Ed25519 key, either made fresh or derived from a fixed seed, and returns its
 * raw public key and its signatures as bytes or base64.
 */
#include "Support/FeedSigner.h"

#include <openssl/evp.h>

#include "TarvoBase/Base64.h"

namespace tarvo::testing {

// The unique_ptr deleter, so the key is freed with the FeedSigner.
void FeedSigner::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

// A new random key, so each FeedSigner made this way signs differently.
FeedSigner::FeedSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

// Ed25519 signing is deterministic, so one seed always gives the same public key and the same
// signatures.
FeedSigner::FeedSigner(const std::array<unsigned char, 32>& seed)
    : key_(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size())) {}

std::string FeedSigner::publicKey() const {
    // An Ed25519 public key is 32 bytes; length goes in as the room given and comes back as the
    // bytes written.
    unsigned char bytes[32];
    std::size_t length = sizeof bytes;
    EVP_PKEY_get_raw_public_key(key_.get(), bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string FeedSigner::publicKeyBase64() const { return Base64::encode(publicKey()); }

std::string FeedSigner::signatureBase64(std::string_view message) const {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes.
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // No digest is named because Ed25519 signs the whole message in the single EVP_DigestSign call
    // below, with no separate update step.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    return Base64::encode(std::string_view(reinterpret_cast<const char*>(signature), length));
}

} // namespace tarvo::testing
