/*
 * Keeps the Platform that CurrentPlatform returns: DefaultPlatform until SetCurrentPlatform
 * installs another, returning the previous one to restore.
 */
#include "platform/platform.h"

namespace quillet {
namespace {
Platform* g_current = nullptr;
}

Platform& CurrentPlatform() { return g_current != nullptr ? *g_current : DefaultPlatform(); }

Platform* SetCurrentPlatform(Platform* platform) {
  Platform* previous = g_current;
  g_current = platform;
  return previous;
}

}  // namespace quillet
