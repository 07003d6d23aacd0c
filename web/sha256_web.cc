// SHA-256 for the WebAssembly build's audit (see wasm_include/openssl/sha.h),
// by the page's hash library through web/src/sha256_imports.js.

#include <openssl/sha.h>

extern "C" {
// Stores SHA-256 of data[0, size) in digest[0, 32).
void lv_sha256(const unsigned char* data, std::size_t size,
               unsigned char* digest);
}

int SHA256_Init(SHA256_CTX* ctx) {
  ctx->Bytes.clear();
  return 1;
}

int SHA256_Update(SHA256_CTX* ctx, const void* data, std::size_t size) {
  ctx->Bytes.append(static_cast<const char*>(data), size);
  return 1;
}

int SHA256_Final(unsigned char* md, SHA256_CTX* ctx) {
  lv_sha256(reinterpret_cast<const unsigned char*>(ctx->Bytes.data()),
            ctx->Bytes.size(), md);
  ctx->Bytes.clear();
  return 1;
}
