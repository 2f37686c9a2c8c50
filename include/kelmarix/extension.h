// kelmarix/extension.h
// How the library's public structs grow without breaking the programs built against them. Within a
// major version, Options, IndexOptions, StreamOptions, Result and Summary keep their members, their
// order and their size: each ends with an Extension, and what a later minor release adds to one of
// them lives behind that handle, reached through accessors of the struct, with its default while
// the handle is empty. A program built against an earlier minor release passes and receives the
// same bytes as before, and the library gives the added members their defaults. Enumerations may
// gain values at their end; the classes OutputSink and InputSource gain no virtual function.
#pragma once

#include <memory>

#include "kelmarix/version.h"

namespace kelmarix {

namespace detail {
struct ExtensionData;
}

class Extension {
  public:
    Extension() noexcept = default;

  private:
    std::shared_ptr<const detail::ExtensionData> data_;
};

}  // namespace kelmarix
