#pragma once
// A ScoreStream over a byte vector, for record round trips in tests; a
// limit makes writes fail after that many bytes.
#include "model/ScoreStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

class MemoryStream final : public ScoreStream
{
  public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> data) : bytes(std::move(data)) {}

    std::size_t ReadBytes(void* out, std::size_t count) override
    {
        const std::size_t n = std::min(count, bytes.size() - readAt);
        if (n)
            std::memcpy(out, bytes.data() + readAt, n);
        readAt += n;
        return n;
    }
    std::size_t WriteBytes(const void* data, std::size_t count) override
    {
        const std::size_t n = std::min(count, writeLimit - std::min(writeLimit, bytes.size()));
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return n;
    }
    std::size_t Remaining() const { return bytes.size() - readAt; }

    std::vector<std::uint8_t> bytes;
    std::size_t readAt = 0;
    std::size_t writeLimit = SIZE_MAX;
};
