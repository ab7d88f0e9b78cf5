// Reads of little-endian integers from a byte buffer at any alignment, for the decoder.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// memcpy straight into an integer needs a little-endian host (both the x86 Windows build and
// the Linux builds are).
static_assert(std::endian::native == std::endian::little);

inline std::uint16_t LoadU16(const std::uint8_t* at) {
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline std::uint32_t LoadU32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline std::int32_t LoadI32(const std::uint8_t* at) {
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
