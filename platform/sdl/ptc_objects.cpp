// The plain display objects: the error's report, the pixel format, the key.
#include <cstdio>

#include "ptc.h"

namespace ptc {

void DynamicError::report() const { std::fprintf(stderr, "display error: %s\n", text); }

Format::Format(int bits_, uint32_t r_, uint32_t g_, uint32_t b_, uint32_t a_)
    : bits(bits_), r(r_), g(g_), b(b_), a(a_) {}
Format::~Format() = default;

Key::Key(int code) : keyCode(code) {}
Key::~Key() = default;

}  // namespace ptc
