// zlib's inflate for the WebAssembly build: the calls the audit's gzip
// reader makes (inflateInit2, inflate, inflateReset, inflateEnd), each
// handed to the page's port of zlib in JavaScript (web/src/inflate.js)
// through the imports of web/src/inflate_imports.js. The stream's fields
// keep zlib's meaning: next_in, avail_in, next_out and avail_out move on
// by what was read and written, and msg names a data error in zlib's words.

#include <zlib.h>

#include <cstring>
#include <new>

extern "C" {
// Starts a stream; returns its handle (above 0), or 0 when it cannot.
int lv_inflate_open(int windowBits);
// Inflates from in[0, availIn) into out[0, availOut); stores the bytes read
// in counts[0] and written in counts[1], and returns zlib's code.
int lv_inflate_run(int handle, const unsigned char* in, unsigned availIn,
                   unsigned char* out, unsigned availOut, int flush,
                   unsigned* counts);
int lv_inflate_reset(int handle);
void lv_inflate_close(int handle);
// Copies the stream's last message into buffer[0, capacity) with its NUL;
// returns its length, 0 when there is none.
int lv_inflate_message(int handle, char* buffer, int capacity);
}

namespace {

// What a stream's `state` points at.
struct WebState {
  int Handle;
  char Message[128];
};

WebState* stateOf(z_streamp strm) {
  return strm == nullptr ? nullptr : reinterpret_cast<WebState*>(strm->state);
}

}  // namespace

extern "C" {

int inflateInit2_(z_streamp strm, int windowBits, const char* version,
                  int streamSize) {
  if (version == nullptr || version[0] != ZLIB_VERSION[0] ||
      streamSize != static_cast<int>(sizeof(z_stream))) {
    return Z_VERSION_ERROR;
  }
  if (strm == nullptr) return Z_STREAM_ERROR;
  strm->msg = nullptr;
  WebState* state = new (std::nothrow) WebState{};
  if (state == nullptr) return Z_MEM_ERROR;
  state->Handle = lv_inflate_open(windowBits);
  if (state->Handle <= 0) {
    delete state;
    return Z_MEM_ERROR;
  }
  strm->state = reinterpret_cast<internal_state*>(state);
  strm->total_in = strm->total_out = 0;
  return Z_OK;
}

int inflate(z_streamp strm, int flush) {
  WebState* state = stateOf(strm);
  if (state == nullptr) return Z_STREAM_ERROR;
  unsigned counts[2] = {0, 0};
  const int code =
      lv_inflate_run(state->Handle, strm->next_in, strm->avail_in,
                     strm->next_out, strm->avail_out, flush, counts);
  strm->next_in += counts[0];
  strm->avail_in -= counts[0];
  strm->total_in += counts[0];
  strm->next_out += counts[1];
  strm->avail_out -= counts[1];
  strm->total_out += counts[1];
  if (lv_inflate_message(state->Handle, state->Message, sizeof state->Message) >
      0) {
    strm->msg = state->Message;
  }
  return code;
}

int inflateReset(z_streamp strm) {
  WebState* state = stateOf(strm);
  if (state == nullptr) return Z_STREAM_ERROR;
  strm->msg = nullptr;
  strm->total_in = strm->total_out = 0;
  return lv_inflate_reset(state->Handle);
}

int inflateEnd(z_streamp strm) {
  WebState* state = stateOf(strm);
  if (state == nullptr) return Z_STREAM_ERROR;
  lv_inflate_close(state->Handle);
  delete state;
  strm->state = nullptr;
  return Z_OK;
}

}  // extern "C"
