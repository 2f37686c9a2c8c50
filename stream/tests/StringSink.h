// StringSink.h
// A byte sink that keeps every byte written to it, for the tests of the runner and the run.
#pragma once

#include <string>
#include <string_view>

#include "stream/BatchRunner.h"

namespace kelmarix::testing {

class StringSink : public ByteSink {
  public:
    int Write(std::string_view bytes) override {
        bytes_.append(bytes);
        return 0;
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

}  // namespace kelmarix::testing
