// Inputs held in a heap block of exactly their own size. A std::vector usually has spare
// capacity behind its end, where AddressSanitizer cannot see a read past the input; a block
// of exactly N bytes ends where the input ends, so the first byte read past it is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

class ExactBytes {
public:
    ExactBytes(const std::uint8_t* data, std::size_t size) : block_(new std::uint8_t[size]), size_(size) {
        if (size != 0) {
            std::memcpy(block_.get(), data, size);
        }
    }

    explicit ExactBytes(const std::vector<std::uint8_t>& bytes) : ExactBytes(bytes.data(), bytes.size()) {}

    // `size` bytes for the caller to fill.
    explicit ExactBytes(std::size_t size) : block_(new std::uint8_t[size]), size_(size) {}

    const std::uint8_t* data() const { return block_.get(); }
    std::uint8_t* data() { return block_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> block_;
    std::size_t size_;
};

// The whole file in an exactly sized block, or nothing if it cannot be read.
inline std::optional<ExactBytes> ReadFileExactly(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const std::streamoff length = in.tellg();
    if (length < 0 || !in.seekg(0)) {
        return std::nullopt;
    }
    ExactBytes bytes(static_cast<std::size_t>(length));
    if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) {
        return std::nullopt;
    }
    return bytes;
}
