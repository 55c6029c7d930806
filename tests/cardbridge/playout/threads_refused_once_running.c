/* Loaded into the bridge (LD_PRELOAD) by a process test: once the bridge has written its
 * "running" line, no thread it asks for is started (pthread_create fails with EAGAIN), as
 * on a system out of threads. The card's own threads, started before that line, run on.
 * Status lines go out through writev, so that is where the line is seen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <string.h>
#include <sys/uio.h>

static atomic_int refusing;

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  static const char kRunning[] = "{\"state\":\"running\"";
  ssize_t (*next)(int, const struct iovec*, int) =
      (ssize_t (*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
  if (fd == 1 && count > 0 && pieces[0].iov_len >= sizeof kRunning - 1 &&
      memcmp(pieces[0].iov_base, kRunning, sizeof kRunning - 1) == 0) {
    atomic_store(&refusing, 1);
  }
  return next(fd, pieces, count);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
  int (*next)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) =
      (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(
          RTLD_NEXT, "pthread_create");
  if (atomic_load(&refusing)) return EAGAIN;
  return next(thread, attr, start, arg);
}
