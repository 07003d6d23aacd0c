// The part of OpenSSL's SHA-256 interface that the audit calls, for the
// WebAssembly build, which has no OpenSSL: the bytes of each hash are
// gathered and hashed at SHA256_Final by the page's hash library
// (web/sha256_web.cc, web/src/sha256_imports.js). Each returns 1, as
// OpenSSL's do on success.

#ifndef LOTTERY_VERIFIER_WEB_WASM_INCLUDE_OPENSSL_SHA_H_
#define LOTTERY_VERIFIER_WEB_WASM_INCLUDE_OPENSSL_SHA_H_

#include <cstddef>
#include <string>

#define SHA256_DIGEST_LENGTH 32

struct SHA256_CTX {
  std::string Bytes;  // everything given since SHA256_Init
};

int SHA256_Init(SHA256_CTX* ctx);
int SHA256_Update(SHA256_CTX* ctx, const void* data, std::size_t size);
// Stores the digest of the bytes given in md[0, 32) and empties ctx.
int SHA256_Final(unsigned char* md, SHA256_CTX* ctx);

#endif  // LOTTERY_VERIFIER_WEB_WASM_INCLUDE_OPENSSL_SHA_H_
