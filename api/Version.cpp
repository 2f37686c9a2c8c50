// Version.cpp
#include "kelmarix/version.h"

namespace kelmarix {

const char* LibraryVersion() noexcept {
    return KELMARIX_VERSION;
}

}  // namespace kelmarix
