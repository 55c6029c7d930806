// Lock rules written on the code: which mutex guards which field, which function needs a
// lock held and which must be called without it. Clang checks them (-Wthread-safety;
// scripts/check-thread-safety turns every such warning into an error); on a compiler
// without these attributes every macro is empty and the rules stay as documentation.
//
// Promises: the macros expand to clang's capability attributes, or to nothing; they change
// no generated code.
#pragma once

#if defined(__has_attribute)
#if __has_attribute(capability) && __has_attribute(guarded_by)
#define BASE_THREAD_ANNOTATION(x) __attribute__((x))
#endif
#endif
#ifndef BASE_THREAD_ANNOTATION
#define BASE_THREAD_ANNOTATION(x)
#endif

// On a class: its objects are locks (`name` appears in the warnings).
#define CAPABILITY(name) BASE_THREAD_ANNOTATION(capability(name))
// On a class: an object that holds a lock from its construction to its destruction.
#define SCOPED_CAPABILITY BASE_THREAD_ANNOTATION(scoped_lockable)
// On a field: read or written only with the lock held.
#define GUARDED_BY(lock) BASE_THREAD_ANNOTATION(guarded_by(lock))
// On a pointer: what it points to is read or written only with the lock held.
#define PT_GUARDED_BY(lock) BASE_THREAD_ANNOTATION(pt_guarded_by(lock))
// On a function: the caller holds the locks, and they are still held on return.
#define REQUIRES(...) BASE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// On a function: the caller must not hold the locks (the function takes them itself).
#define EXCLUDES(...) BASE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// On a function: it takes the locks (on a scoped lock's member: the lock it manages).
#define ACQUIRE(...) BASE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// On a function: it gives the locks up.
#define RELEASE(...) BASE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// On a function: it takes the locks when it returns `result` (true or false).
#define TRY_ACQUIRE(...) BASE_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// On a function: it returns a reference to this lock.
#define RETURN_CAPABILITY(lock) BASE_THREAD_ANNOTATION(lock_returned(lock))
// On a function: its body is not checked. Only for the lock wrappers themselves and code
// whose rule the analysis cannot express; say why beside it.
#define NO_THREAD_SAFETY_ANALYSIS BASE_THREAD_ANNOTATION(no_thread_safety_analysis)
