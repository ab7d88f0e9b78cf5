// Checks the real decoder against the reference decoder on one input: the real one runs twice,
// with its vector paths on and off, and both results must keep the decoder's promise and equal
// the reference's byte for byte (the same failure, or the same size and pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bmp/bmp_decoder.h"

struct RgbImageDeleter {
    void operator()(RgbImage* image) const { FreeRgbImage(image); }
};
using OwnedRgbImage = std::unique_ptr<RgbImage, RgbImageDeleter>;

struct OracleReport {
    BmpFailure failure = BmpFailure::None;  // the real decoder's, vector paths on
    OwnedRgbImage image;                    // its picture, null on failure
    std::string problem;                    // empty when everything agreed
};

// `data` should be a block of exactly `size` bytes (ExactBytes), so a read past it is seen.
OracleReport CheckAgainstReference(const std::uint8_t* data, std::size_t size);

// The real decoder's promise: a picture and None, or no picture and one of the listed failures.
bool KeepsDecodePromise(const BmpDecodeResult& result);
