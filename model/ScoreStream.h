#pragma once
// The byte source and sink that the object records are read from and
// written to. Each returns the number of bytes moved; fewer than asked is a
// failure.
#include <cstddef>

class ScoreStream
{
  public:
    virtual std::size_t ReadBytes(void* out, std::size_t count) = 0;
    virtual std::size_t WriteBytes(const void* data, std::size_t count) = 0;

  protected:
    ~ScoreStream() = default;
};
