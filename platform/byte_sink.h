// Where an encoder's bytes go: a print destination, or memory for the
// tests and for output that is checked before it is sent.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/print_status.h"

namespace zel {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False once the bytes can no longer be delivered; status() says why.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  virtual PrinterStatus status() const = 0;

  bool write(std::string_view text) {
    return write(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  bool put(std::uint8_t byte) { return write(std::span<const std::uint8_t>(&byte, 1)); }
  bool ok() const { return status() == PrinterStatus::Normal; }
};

class MemorySink : public ByteSink {
 public:
  bool write(std::span<const std::uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return true;
  }
  using ByteSink::write;
  PrinterStatus status() const override { return PrinterStatus::Normal; }
  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  std::vector<std::uint8_t> bytes;
};

}  // namespace zel
