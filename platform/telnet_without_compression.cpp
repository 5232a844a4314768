// The compression entry points libtelnet calls, for the programs, which never compress.
//
// Owns: inflateInit_, inflate, inflateEnd, deflateInit_, deflate, deflateEnd and zError as
// the programs see them: each refuses (zError names the refusal), so that zlib is not loaded into every door.
// Does not own: the telnet line (platform/host/line_telnet.cpp), which drops every
// subnegotiation before libtelnet sees it, the peer's start of compression included, and
// never begins compressing itself: libtelnet has no way to reach these.
//
// zlib costs each waiting door some 10 KiB of its own (its relocated and written pages, and
// the loader's records of one more library) for code it cannot run. Should a later libtelnet
// reach one of them after all, the refusal is what it gets from a zlib that cannot start:
// it reports the error and the line goes on uncompressed.
//
// Linked into the installed programs only (cmake/Linking.cmake): the kit's libraries keep
// the real zlib, since a door that links them may compress for its own reasons.
#include <zlib.h>

extern "C" {

int inflateInit_(z_streamp, const char*, int) { return Z_VERSION_ERROR; }
int inflate(z_streamp, int) { return Z_STREAM_ERROR; }
int inflateEnd(z_streamp) { return Z_STREAM_ERROR; }
int deflateInit_(z_streamp, int, const char*, int) { return Z_VERSION_ERROR; }
int deflate(z_streamp, int) { return Z_STREAM_ERROR; }
int deflateEnd(z_streamp) { return Z_STREAM_ERROR; }
const char* zError(int) { return "no compression in this program"; }

}
