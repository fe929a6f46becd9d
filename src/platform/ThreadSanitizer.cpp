#include "platform/ThreadSanitizer.h"

#if defined(QUILLSPAN_THREAD_SANITIZER)

#include <cstdarg>
#include <sched.h>
#include <sys/types.h>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
// ThreadSanitizer's own clone(), which this program's clone() below stands in front of.
extern "C" int __interceptor_clone(int (*function)(void*), void* stack, int flags, void* argument, ...);

namespace quill {

void handedOver(void* channel) { __tsan_release(channel); }
void takenOver(void* channel) { __tsan_acquire(channel); }

} // namespace quill

// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): the child borrows the parent's memory, and the
// parent waits until the child runs its program. ThreadSanitizer's clone() treats every clone as a fork: it does
// its fork bookkeeping on both sides, and with shared memory the child's side lands in the parent's own state. The
// counters it raises before the clone are then lowered twice, so the starting thread is left ignoring every
// intercepted call for good: its locks and unlocks are no longer seen, nothing it hands over under a lock after the
// start (the serial queues') is ordered with what it did before, and the other threads' reads of it are reported
// as races. ThreadSanitizer makes vfork() a fork for this reason; this does the same for a clone that is one: the
// child gets a copy of the memory and the parent goes on at once, which a vfork child's program cannot tell. Other
// clones (threads) pass unchanged.
extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if (flags & CLONE_VFORK)
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return __interceptor_clone(function, stack, flags, argument, parentTid, tls, childTid);
}

#endif
