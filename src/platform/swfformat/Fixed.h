#pragma once
// Fixed-point numbers as SWF stores them: 16.16 in matrices, 8.8 in colour transforms and
// (unsigned) in the frame rate. Records keep the raw values so that a value reads back exactly as
// it was written; these convert for callers that think in fractions.

#include <cstdint>

namespace quillo::swfformat {

constexpr std::int32_t kFixedOne = 0x10000; // 1.0 in 16.16
constexpr std::int16_t kFixed8One = 0x100;  // 1.0 in 8.8

std::int32_t ToFixed16(double value); // 16.16, rounded, clamped
std::int16_t ToFixed8(double value);  // 8.8, rounded, clamped
std::uint16_t ToUnsignedFixed8(double value); // unsigned 8.8, rounded, clamped
double FromFixed16(std::int32_t raw);
double FromFixed8(std::int16_t raw);
double FromUnsignedFixed8(std::uint16_t raw);

} // namespace quillo::swfformat
