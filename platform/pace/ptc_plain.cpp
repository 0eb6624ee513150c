// The display objects that are plain data on every live console.
#include "ptc.h"

namespace ptc {

Format::Format(int bits_, uint32_t r_, uint32_t g_, uint32_t b_, uint32_t a_)
    : bits(bits_), r(r_), g(g_), b(b_), a(a_) {}
Format::~Format() = default;

Key::Key(int code) : keyCode(code) {}
Key::~Key() = default;

}  // namespace ptc
