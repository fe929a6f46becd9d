#include "model/ApplicationDelegate.h"

namespace quill {

namespace {
ApplicationDelegate* g_current = nullptr;
}

ApplicationDelegate* ApplicationDelegate::current() { return g_current; }

void ApplicationDelegate::setCurrent(ApplicationDelegate* delegate) { g_current = delegate; }

} // namespace quill
