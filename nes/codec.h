// Byte-stream codecs for packed CHR and nametable data: neslib RLE (unpacked on the
// console by vram_unrle) and one raw LZ4 block (no frame, header, checksum or size prefix).
// Stateless free functions that only build byte vectors; the decoders take hostile bytes.
#pragma once
#include <string>
#include <vector>

namespace nes {

// The RLE decoder's own output limit; packed data that would expand past it is refused.
constexpr unsigned long long kRleOutputLimit = 1048576;

// The neslib RLE stream of in. Empty on failure (all 256 byte values occur, so no byte is
// free to serve as the tag), with the reason put into *message when message is not null.
std::vector<unsigned char> rleEncode(const std::vector<unsigned char>& in, std::string* message);

// Unpacks a neslib RLE stream into out (cleared first). True only when the end marker
// was reached; on false out holds what was produced before the fault.
bool rleDecode(const unsigned char* data, unsigned long long size, std::vector<unsigned char>& out);

// One raw LZ4 block holding in; never fails and never returns an empty vector.
std::vector<unsigned char> lz4Compress(const std::vector<unsigned char>& in);

// Unpacks one raw LZ4 block into out (cleared first), producing at most limit bytes.
// False on any malformed or oversized input; out then holds what was produced so far.
bool lz4Decompress(const unsigned char* data, unsigned long long size, std::vector<unsigned char>& out,
                   unsigned long long limit);

}  // namespace nes
