#pragma once

// What ThreadSanitizer cannot see by itself, told to it in a build made with it (scripts/test --thread); in any
// other build these are nothing. ThreadSanitizer.cpp also makes the process starts that share the parent's memory
// (QProcess's) plain forks under it; see there.

#if defined(__SANITIZE_THREAD__)
#define QUILLSPAN_THREAD_SANITIZER
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLSPAN_THREAD_SANITIZER
#endif
#endif

namespace quill {

// A hand-off through locks that ThreadSanitizer does not see (Qt's, inside its uninstrumented libraries) on a
// channel, any address: what the sender did before handedOver happens before what the receiver does after
// takenOver.
#if defined(QUILLSPAN_THREAD_SANITIZER)
void handedOver(void* channel);
void takenOver(void* channel);
#else
inline void handedOver(void*) {}
inline void takenOver(void*) {}
#endif

} // namespace quill
