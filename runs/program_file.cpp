// SPDX-License-Identifier: MIT
#include "program_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace runs {

namespace {

// Takes two facts from a program file's bytes, held in memory: their SHA-256 digest, and the text
// of an ELF file's .comment section. The digest sends 64-byte blocks through compress, which
// carries eight state words from block to block, so blocks must go in file order. The section
// lookup reads its header numbers through field, which checks no bounds itself, so each range is
// proved before it is read. Both put numbers together byte by byte, so the byte order of the
// machine running this does not matter.
constexpr std::array<std::uint32_t, 64> ROUND_CONSTANTS = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates right by n, which must be 1 to 31: at 0 the left shift would be by 32, undefined for a
// 32-bit value.
constexpr std::uint32_t rotate(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

void compress(std::array<std::uint32_t, 8> &state, const unsigned char *block) {
  std::array<std::uint32_t, 64> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    // Most significant byte first: 61 62 63 80 becomes 0x61626380. The cast comes before the
    // shift, as an unsigned char promotes to int and a shift by 24 could reach its sign bit.
    w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 |
           static_cast<std::uint32_t>(block[4 * i + 3]);
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 =
        rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 =
        rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::array<std::uint32_t, 8> v = state;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t s1 = rotate(v[4], 6) ^ rotate(v[4], 11) ^ rotate(v[4], 25);
    const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const std::uint32_t t1 = v[7] + s1 + choice + ROUND_CONSTANTS[i] + w[i];
    const std::uint32_t s0 = rotate(v[0], 2) ^ rotate(v[0], 13) ^ rotate(v[0], 22);
    const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    // The right side is worked out in full from the old v before it is assigned, so the words can
    // move down one place in a single step.
    v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
  }
  for (std::size_t i = 0; i < 8; ++i) {
    state[i] += v[i];
  }
}

// Reads size bytes, at most 8, as one unsigned number. With little set it starts from the last
// byte, so 34 12 gives 0x12 and then 0x1234. The caller must have checked that at + size lies
// within bytes.
std::uint64_t field(std::string_view bytes, std::uint64_t at, int size,
                    bool little) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(
        bytes[at + static_cast<std::uint64_t>(little ? size - 1 - i : i)]);
    value = value << 8 | byte;
  }
  return value;
}

}  // namespace

std::string sha256(std::string_view bytes) {
  std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                        0xa54ff53a, 0x510e527f, 0x9b05688c,
                                        0x1f83d9ab, 0x5be0cd19};
  // The rest is under a block, which the compiler then knows as well.
  const std::size_t rest = bytes.size() % 64;
  const std::size_t whole = bytes.size() - rest;
  for (std::size_t at = 0; at < whole; at += 64) {
    compress(state, reinterpret_cast<const unsigned char *>(bytes.data() + at));
  }
  // The rest, a 1 bit, zeros, and the length in bits, in one block or two.
  std::array<unsigned char, 128> tail{};
  for (std::size_t i = 0; i < rest; ++i) {
    tail[i] = static_cast<unsigned char>(bytes[whole + i]);
  }
  tail[rest] = 0x80;
  // The 1 bit takes a byte and the length 8, so 55 bytes left over fill one block exactly and 56
  // need a second.
  const std::size_t blocks = rest < 56 ? 1 : 2;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  // Big-endian, ending at the last byte of the last block: 3 bytes of input are 24 bits, so that
  // byte is 0x18.
  for (std::size_t i = 0; i < 8; ++i) {
    tail[blocks * 64 - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  for (std::size_t b = 0; b < blocks; ++b) {
    compress(state, tail.data() + 64 * b);
  }
  std::string hex;
  for (const std::uint32_t word : state) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(word));
    hex += text;
  }
  return hex;
}

// The section headers' table, and in it the names' section, then the one
// named .comment: every offset and size checked against the file.
std::optional<std::string> elf_comment(std::string_view bytes) {
  // The size is tested first, so that no index below passes the end: the furthest header field
  // read ends at byte 64.
  if (bytes.size() < 64 || !bytes.starts_with("\x7f" "ELF") ||
      (bytes[4] != 1 && bytes[4] != 2) || (bytes[5] != 1 && bytes[5] != 2)) {
    return std::nullopt;
  }
  const bool wide = bytes[4] == 2;
  const bool little = bytes[5] == 1;
  const int word = wide ? 8 : 4;
  const std::uint64_t table = field(bytes, wide ? 40 : 32, word, little);
  const std::uint64_t entry = field(bytes, wide ? 58 : 46, 2, little);
  const std::uint64_t entries = field(bytes, wide ? 60 : 48, 2, little);
  const std::uint64_t names_index = field(bytes, wide ? 62 : 50, 2, little);
  const std::uint64_t size = bytes.size();
  // An index below entries also rules out an empty table. The product of two 16-bit numbers cannot
  // overflow 64 bits, and table > size is tested before the subtraction that it would make wrap.
  if (entry < (wide ? 64U : 40U) || names_index >= entries ||
      table > size || entries * entry > size - table) {
    return std::nullopt;
  }
  // A section header's offset and size, within the file.
  const auto section = [&](std::uint64_t i, std::uint64_t &offset,
                           std::uint64_t &length) {
    const std::uint64_t at = table + i * entry;
    offset = field(bytes, at + (wide ? 24 : 16), word, little);
    length = field(bytes, at + (wide ? 32 : 20), word, little);
    // Compared by subtraction, as offset + length from a damaged file could wrap round and pass.
    return offset <= size && length <= size - offset;
  };
  std::uint64_t names = 0;
  std::uint64_t names_length = 0;
  if (!section(names_index, names, names_length)) {
    return std::nullopt;
  }
  const std::string_view all_names = bytes.substr(names, names_length);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t name = field(bytes, table + i * entry, 4, little);
    // Where no zero byte follows, find gives npos and the count is huge; substr then stops at the
    // end of the names.
    if (name >= all_names.size() ||
        all_names.substr(name, all_names.find('\0', name) - name) !=
            ".comment") {
      continue;
    }
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    if (!section(i, offset, length)) {
      return std::nullopt;
    }
    std::string texts;
    std::string_view rest = bytes.substr(offset, length);
    // Texts end in a zero byte, and empty ones are skipped: a, two zero bytes, b and a zero byte
    // give "a; b". The last text may lack its zero byte.
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\0'), rest.size());
      if (end > 0) {
        texts += (texts.empty() ? "" : "; ") + std::string(rest.substr(0, end));
      }
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return texts.empty() ? std::nullopt : std::optional(texts);
  }
  return std::nullopt;
}

}  // namespace runs
